// The Date Information popup on a request of a real server directory: which dates are
// editable, the closing checks, and what Cancel puts back.
#include "app/request/dateinfoform.h"
#include "controls/data/controlroutines.h"
#include "controls/data/zorvcontrols.h"

#include "controls/data/veskdbedit.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/core/datetime.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"

#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Dates are day counts with the time as a fraction, so the tests shift them by whole days: Closed
// + 1 is 21 February 17:00. The order Created, Opened, Closed is valid as it stands, and a test
// has to break it on purpose.
const TDateTime Created = EncodeDate(2026, 2, 1) + EncodeTime(8, 0, 0, 0);
const TDateTime Opened = EncodeDate(2026, 2, 2) + EncodeTime(9, 30, 0, 0);
const TDateTime Closed = EncodeDate(2026, 2, 20) + EncodeTime(17, 0, 0, 0);

// Each test gets a fresh server directory with two requests that differ only in the close date:
// request 1 has none, request 2 has one. The popup and the test work on the same table through
// source, so a value set on log is what the popup checks or puts back.
class DateInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seam's list of shown messages outlives a test, and the tests count its entries, so
        // it has to start empty.
        TDialogSeam::Reset();
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
        permission.SelectGroup("User");
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        log.Open();
        for (int id : {1, 2}) {
            log.Append();
            log.FieldByName(fn_ID)->SetAsInteger(id);
            log.FieldByName(fn_Title)->SetAsString("dates");
            log.FieldByName(fn_CREATE_DATE)->SetAsDateTime(Created);
            log.FieldByName(fn_OPEN_DATE)->SetAsDateTime(Opened);
            if (id == 2)
                log.FieldByName(fn_CLOSE_DATE)->SetAsDateTime(Closed);
            log.Post();
        }
        // The appends leave the cursor on request 2; this puts it on request 1 before the source
        // is attached.
        log.First();
        source.SetDataSet(&log);
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so the source is detached while the table still
        // exists.
        source.SetDataSet(nullptr);
        TDialogSeam::Reset();
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on with the record it
    // had.
    void GoTo(int id) { ASSERT_TRUE(log.Locate(fn_ID, id, {})); }
    TDateTime Value(const QString& field) { return log.FieldByName(field)->AsDateTime(); }

    TZorvPermission permission;
    // Declared after permission and so destroyed before it: the object outlives the scope that
    // holds its address.
    vesktest::ValueScope<TZorvPermission*> rights{ProgramPermission, &permission};
    QString databaseDir;
    TTable log;
    TDataSource source;
};

} // namespace

TEST_F(DateInfoTest, TheCloseDateIsEditableOnlyOnceSetAndNothingWithoutTheEditRight)
{
    // The flags say editable, the reverse of IsReadOnly. The Guest row uses request 2, whose close
    // date is set, so only the missing right can explain its false.
    struct Case
    {
        const char* group;
        int id;
        bool create, open, close;
    } cases[] = {{"User", 1, true, true, false}, {"User", 2, true, true, true}, {"Guest", 2, false, false, false}};
    for (const Case& c : cases) {
        permission.SelectGroup(c.group);
        GoTo(c.id);
        // A new popup for each case, made once the group and the record are chosen; FormShow is
        // called directly because the form is not shown here.
        TDateInfoForm form(&source, nullptr);
        form.FormShow();
        EXPECT_EQ(!form.Log_Create_Date->IsReadOnly(), c.create) << c.group << c.id;
        EXPECT_EQ(!form.Log_Open_Date->IsReadOnly(), c.open) << c.group << c.id;
        EXPECT_EQ(!form.Log_Close_Date->IsReadOnly(), c.close) << c.group << c.id;
        EXPECT_TRUE(form.Log_LastUpdate->IsReadOnly());
        EXPECT_TRUE(form.Log_Days_Open->IsReadOnly());
        EXPECT_EQ(form.Open_DateLabel->text(), log.FieldByName(fn_OPEN_DATE)->DisplayLabel() + ":");
        if (c.id == 2 && QString(c.group) == "User") {
            const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
            form.show();
            vesktest::KeepPicture(form.grab().toImage(), "dateinfo-closed-" + scale + ".png");
        }
    }
}

TEST_F(DateInfoTest, TheLastUpdateShowsItsValueAndNothingMakesItEditable)
{
    permission.SelectGroup("System");
    GoTo(2);
    log.Edit();
    log.FieldByName(fn_UPDATED)->SetAsDateTime(Closed + 1);
    log.Post();
    TDateInfoForm form(&source, nullptr);
    form.FormShow();
    // Without this the comparison below would also pass with two empty texts.
    ASSERT_FALSE(log.FieldByName(fn_UPDATED)->DisplayText().isEmpty());
    EXPECT_EQ(form.Log_LastUpdate->text(), log.FieldByName(fn_UPDATED)->DisplayText());
    EXPECT_EQ(form.UpdatedLabel->text(), log.FieldByName(fn_UPDATED)->DisplayLabel() + ":");
    // What the field rules do to a control they may edit.
    form.Log_LastUpdate->SetReadOnly(false);
    SetControlEditable(form.Log_LastUpdate, true);
    // Two separate states: the control's own IsReadOnly and the isReadOnly of the line edit, which
    // decides whether typing works.
    EXPECT_TRUE(form.Log_LastUpdate->IsReadOnly());
    EXPECT_TRUE(form.Log_LastUpdate->isReadOnly());
}

TEST_F(DateInfoTest, AnOpenDateAfterTheCloseDateKeepsThePopupOpen)
{
    GoTo(2);
    TDateInfoForm form(&source, nullptr);
    form.FormShow();
    log.Edit();
    // 21 February against a close date of 20 February, one day too late.
    log.FieldByName(fn_OPEN_DATE)->SetAsDateTime(Closed + 1);
    form.accept();
    EXPECT_NE(form.result(), QDialog::Accepted);
    // An ASSERT because the next lines index the first message.
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Invalid DateTime");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, "Invalid DateTime.\rThe Close date cannot be before the open date.");

    // The refused accept left the edit open, so the date can be corrected without another Edit: 19
    // February is before the close.
    log.FieldByName(fn_OPEN_DATE)->SetAsDateTime(Closed - 1);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The count is cumulative; still 1 means the second accept showed no box.
    EXPECT_EQ(TDialogSeam::ShownMessages().size(), 1);
}

TEST_F(DateInfoTest, CancelPutsBackEveryDateOrTheWholeEditItStarted)
{
    // An edit begun before: the title change stays, every date goes back.
    GoTo(2);
    // Begun before FormShow, which is why WasEditing is true below.
    log.Edit();
    log.FieldByName(fn_Title)->SetAsString("retitled");
    {
        // The block destroys this popup before the table is checked and a second popup is made on
        // the same source.
        TDateInfoForm form(&source, nullptr);
        form.FormShow();
        EXPECT_TRUE(form.WasEditing());
        log.FieldByName(fn_CREATE_DATE)->SetAsDateTime(Created - 10);
        log.FieldByName(fn_OPEN_DATE)->SetAsDateTime(Opened - 10);
        log.FieldByName(fn_CLOSE_DATE)->SetAsDateTime(Closed + 10);
        form.CancelClick();
        EXPECT_EQ(form.result(), QDialog::Rejected);
    }
    EXPECT_EQ(log.State(), dsEdit);
    EXPECT_EQ(log.FieldByName(fn_Title)->AsString(), "retitled");
    EXPECT_DOUBLE_EQ(Value(fn_CREATE_DATE), Created);
    EXPECT_DOUBLE_EQ(Value(fn_OPEN_DATE), Opened);
    EXPECT_DOUBLE_EQ(Value(fn_CLOSE_DATE), Closed);
    // Ends the edit, so that the second half starts from browsing.
    log.Post();

    // No edit before: Cancel cancels the edit the popup began.
    GoTo(1);
    TDateInfoForm form(&source, nullptr);
    form.FormShow();
    EXPECT_FALSE(form.WasEditing());
    log.Edit();
    log.FieldByName(fn_OPEN_DATE)->SetAsDateTime(Opened + 3);
    // Closes through reject where the first half used CancelClick; both ways have to undo the
    // changes.
    form.reject();
    EXPECT_EQ(log.State(), dsBrowse);
    EXPECT_DOUBLE_EQ(Value(fn_OPEN_DATE), Opened);
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
}
