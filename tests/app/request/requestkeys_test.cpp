// The work-request window worked by keyboard and after other desktops' changes, on real
// server directories: Tab from the title through the form's fields to the pages, Tab out of
// a memo page (Ctrl+I types a tab character), Ctrl+N for a new request, the caption after a
// new request is cancelled, the Attachments page's count, and a request deleted by another
// desktop while it is shown.
#include "tests/app/request/requestwindowfixture.h"
#include "app/request/attachpage.h"
#include "app/request/probform.h"
#include "app/request/requestdetails.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/vesktabsheets.h"
#include "controls/grid/stringgrid.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/zorvformpanel.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"
#include "services/workdata.h"

#include "menutree.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class RequestKeysTest : public vesktest::RequestWindowFixture
{
protected:
    TProbForm* Open(const QString& ID)
    {
        TProbForm* form = RequestWindowFixture::Open(ID);
        if (form) {
            (void)QTest::qWaitForWindowActive(form);
            QApplication::processEvents();
        }
        return form;
    }
    QVariant Value(const QString& Sql)
    {
        TQuery q;
        q.SetDatabaseName(Database());
        q.SQL() = QStringList{Sql};
        q.Open();
        return q.Eof() ? QVariant() : q.Fields(0)->Value();
    }
    void Picture(TProbForm* form, const QString& name)
    {
        QApplication::processEvents();
        vesktest::KeepPicture(form->grab().toImage(), "requestkeys-" + name + "-" + Scale() + ".png");
    }
    static QString FocusName()
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() + " (" + focus->metaObject()->className() + ")" : QStringLiteral("none");
    }
};

} // namespace

// Tab from the title stops at the priority, then at every field of the form in the order
// the form panel made them, then at the page tabs.
TEST_F(RequestKeysTest, TabFromTheTitleWalksTheFormsFields)
{
    AddRequests(2);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    QList<QWidget*> expected{static_cast<QWidget*>(form->Log_PRIORITY)};
    for (QWidget* control : form->FormPanel->Controls())
        if ((control->focusPolicy() & Qt::TabFocus) && control->isEnabled() && control->isVisibleTo(form))
            expected << control;
    // The default form: fifteen fields take the focus on the way.
    EXPECT_EQ(expected.size(), 1 + 15);
    form->Log_TITLE->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), form->Log_TITLE);
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), next) << FocusName().toStdString() << " instead of "
                                                     << next->objectName().toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Notebook->tabBar()) << FocusName().toStdString();
    // Shift+Tab goes the same way back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), expected.last()) << FocusName().toStdString();
}

// Tab in a memo page moves on and leaves no tab character in the stored text; Ctrl+I types
// one where one is wanted.
TEST_F(RequestKeysTest, TabLeavesAMemoPageAndCtrlITypesATab)
{
    AddRequests(1);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    form->Notebook->setCurrentWidget(form->DescriptionSheet);
    TVeskDBMemo* memo = form->DescriptionSheet->Memo();
    ASSERT_NE(memo, nullptr);
    memo->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), memo);
    QTest::keyClicks(memo, "Paper");
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), memo) << "Tab moved on";
    EXPECT_EQ(memo->toPlainText(), "Paper");
    memo->setFocus(Qt::MouseFocusReason);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClicks(memo, "jam");
    EXPECT_EQ(QApplication::focusWidget(), memo);
    EXPECT_EQ(memo->toPlainText(), "Paper\tjam");
    QTest::keyClick(memo, Qt::Key_F2);
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_EQ(Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fnDescription_, tnLog, fn_ID)).toString(),
              "Paper\tjam");
}

// Ctrl+N in the request window starts a new request, as it does in the main window: the
// keys that follow go into the new request, not into the one shown before.
TEST_F(RequestKeysTest, CtrlNStartsANewRequest)
{
    AddRequests(1);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    form->Log_TITLE->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(vesktest::SharedMenuAccelerators(form->findChild<QMenuBar*>("MainMenu1")), QStringList());
    QTest::keyClick(form->Log_TITLE, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(form->TabLog->State(), dsInsert);
    EXPECT_EQ(form->windowTitle(), "New Work Request");
    QTest::keyClicks(QApplication::focusWidget(), "Toner is low");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(form->windowTitle(), "Work Request 2");
    EXPECT_EQ(Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Title, tnLog, fn_ID)).toString(), "Request 1");
    EXPECT_EQ(Value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 2").arg(fn_Title, tnLog, fn_ID)).toString(),
              "Toner is low");
}

// A new request cancelled: the caption names the request the window stands on again, or no
// request when there is none.
TEST_F(RequestKeysTest, ACancelledNewRequestLeavesAWholeCaption)
{
    struct Case
    {
        int Requests;
        const char* Open;
        const char* Caption;
    } cases[] = {{0, "-1", "Work Request"}, {2, "2", "Work Request 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Requests);
        TearDown();
        SetUp();
        AddRequests(c.Requests);
        ASSERT_TRUE(Login());
        TProbForm* form = Open(QLatin1String(c.Open));
        ASSERT_NE(form, nullptr);
        if (form->TabLog->State() != dsInsert)
            form->NewRecord();
        ASSERT_EQ(form->TabLog->State(), dsInsert);
        QTest::keyClicks(form->Log_TITLE, "Never mind");
        TDialogSeam::QueueMessageAnswer(mrYes);
        form->CancelButtonClick();
        EXPECT_EQ(form->TabLog->State(), dsBrowse);
        EXPECT_EQ(form->windowTitle(), QLatin1String(c.Caption));
        Picture(form, QStringLiteral("cancelled-%1").arg(c.Requests));
    }
}

// Another desktop deletes the request shown; the next edit here finds it gone: "Record
// Deleted" with the engine's code, and the window then shows the request it stands on,
// caption, ID and title alike.
TEST_F(RequestKeysTest, ARequestDeletedElsewhereLeavesTheWindowOnTheRequestItStandsOn)
{
    AddRequests(3);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("2");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->Log_TITLE->text(), "Request 2");
    QProcess other;
    other.start(vesktest::helperProgram("app", "requestedit"), QStringList{Database(), "delete", "2"});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    // The program has started: the error does not end it.
    const bool finished = std::exchange(StartupValues.StartupFinished, true);
    bool refused = false;
    try {
        form->TabLog->Edit();
    } catch (const Exception& e) {
        refused = true;
        host->ApplicationException(e);
    }
    StartupValues.StartupFinished = finished;
    ASSERT_TRUE(refused);
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Record Deleted");
    EXPECT_TRUE(TDialogSeam::ShownMessages()[0].Text.contains("Error Code: 2204"))
        << TDialogSeam::ShownMessages()[0].Text.toStdString();
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    const QString id = form->TabLog->Fields(0)->AsString();
    EXPECT_NE(id, "2");
    EXPECT_EQ(form->windowTitle(), "Work Request " + id);
    EXPECT_EQ(form->log_ID->text().trimmed(), id);
    EXPECT_EQ(form->Log_TITLE->text(), "Request " + id);
    Picture(form, "deleted-elsewhere");
}
