// "Customize Work Request" on a new server directory with the program started in process:
// the warning for a field the table lacks, the layout keys Apply writes and reads back, the
// question before a field that can be required leaves the form, and when Apply is offered
// (autosize, a width edit holding text).
#include "admin/custworkform.h"

#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/shell/shellservices.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"

#include "../app/inprocessvesk.h"
#include "peoplerows.h"
#include "pictures.h"
#include "rulerows.h"
#include "testenv.h"
#include "valuescope.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// The widget at 100% and at 150% (rendered at a device pixel ratio of 1.5).
void KeepBoth(QWidget* Widget, const QString& Base)
{
    for (const qreal ratio : {1.0, 1.5}) {
        // The image is sized in device pixels: a 200 x 100 widget gives 300 x 150 at ratio 1.5.
        // Setting the same ratio on the image lets the widget draw in its usual coordinates and
        // fill it.
        QImage image(Widget->size() * ratio, QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        Widget->render(&image);
        vesktest::KeepPicture(image, Base + (ratio > 1 ? "-150.png" : "-100.png"));
    }
}

// Captions of the messages shown since the last seam reset, in order. Comparing with a one-element
// list therefore also checks that there was exactly one message.
QStringList Captions()
{
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption;
    return captions;
}

// SetUp only prepares the server directory and its ADMIN user; the program is not started yet, so
// a test can still change the database first. Start then runs the program and loads the dialog,
// while a test that must alter the layout beforehand calls road.Start itself.
class CustWorkFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir("custwork") + "/server";
        TProgramHost::CreateEmbeddedServerDirectory(server);
        AddTestPeople(server + "/Database", {{.id = "ADMIN", .group = "System"}});
    }
    void TearDown() override
    {
        // The dialog goes before the program stops, because it was loaded from the program's form
        // definition.
        form.reset();
        road.Stop();
        TDialogSeam::Reset();
    }
    // A failed ASSERT only leaves this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(900, 600), "ADMIN"));
        ASSERT_NE(FormDefs, nullptr);
        Reload();
    }
    // Replaces the dialog with a new one on the current default layout; changes not applied in the
    // old one are lost.
    void Reload()
    {
        form = std::make_unique<TCustWorkForm>();
        form->LoadLayout(FormDefs->DefaultFormDef());
    }
    // Selects the entry of the field in column (or the available list with -1).
    bool Select(int Column, const QString& Field)
    {
        // The field name is kept in the item's user data and compared without case. False means
        // the list lacks the field, and the selection is then left as it was.
        QListWidget* list = Column < 0 ? form->AvailListBox : form->ListBox[Column];
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toString().compare(Field, Qt::CaseInsensitive) == 0) {
                list->setCurrentRow(i);
                return true;
            }
        return false;
    }

    QString server;
    vesktest::InProcessVesk road;
    std::unique_ptr<TCustWorkForm> form;
};

} // namespace

TEST_F(CustWorkFormTest, AFieldTheTableLacksIsReportedOnce)
{
    // Not Start, which would load the dialog before the layout names the unknown field.
    ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(900, 600), "ADMIN"));
    vesktest::ValueScope keep(CustomizableFields);
    CustomizableFields << "Gone_Field";
    TZorvFormDef* def = FormDefs->DefaultFormDef();
    const QString stored = def->Columns[1];
    // The field is now named twice, in the customizable list and in column 2, with different case.
    // One message must result, with the spelling of the list.
    def->Columns[1] = stored + ";gone_field";
    form = std::make_unique<TCustWorkForm>();
    form->LoadLayout(def);
    // The definition belongs to the running program, so its column is put back as soon as the
    // dialog has read it.
    def->Columns[1] = stored;
    EXPECT_EQ(Captions(), QStringList{"Database Warning"});
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Text,
              "The 'Gone_Field' field has not been found.\r\n\r\nYou database may need repair.\r\n"
              "Contact technical support for assistance.\r\n");
    EXPECT_FALSE(form->ColumnFields(1).contains("gone_field", Qt::CaseInsensitive));
}

TEST_F(CustWorkFormTest, ApplyWritesTheLayoutKeysAndAReloadShowsTheSame)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(form->windowTitle(), "Customize Work Request");
    EXPECT_FALSE(form->ApplyButton->isEnabled());
    // A user field goes to column 2, the status moves down one place, fixed widths.
    ASSERT_TRUE(Select(-1, "Text1_"));
    // Queued before the click, because the column dialog runs inside it. Row 1 of the four columns
    // is column 2, which is index 1 in ColumnFields.
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
        auto& add = static_cast<TAddColForm&>(dialog);
        EXPECT_EQ(add.ColList->count(), 4);
        add.ColList->setCurrentRow(1);
        add.OKButton->click();
        return add.result();
    });
    form->Addbutton->click();
    EXPECT_EQ(form->ColumnFields(1).last(), "Text1_");
    ASSERT_TRUE(Select(0, fn_STATUS));
    form->MoveDownButton->click();
    form->AutoSizeCheckBox->setChecked(false);
    form->Col[0]->setText("40");
    form->Col[1]->setText("20");
    ASSERT_TRUE(form->ApplyButton->isEnabled());
    KeepBoth(form.get(), "custworkform-columns");
    form->ApplyButton->click();
    EXPECT_FALSE(form->ApplyButton->isEnabled());

    TIniMemo ini(server + "/VeskSys.ini");
    const QString section = FormDefs->DefaultFormDef()->Name;
    QStringList expected;
    // The expected text is built from the dialog's own columns: names in lower case joined by
    // semicolons, one key for each column from Col0 to Col3. The fallback "?" makes a missing key
    // fail.
    for (int i = 0; i < 4; ++i) {
        QStringList names = form->ColumnFields(i);
        for (QString& n : names)
            n = n.toLower();
        expected << names.join(";");
        EXPECT_EQ(ini.ReadString(section, "Col" + QString::number(i), "?"), expected.last()) << i;
    }
    EXPECT_TRUE(expected[1].endsWith(";text1_"));
    EXPECT_FALSE(expected[0].startsWith(fn_STATUS.toLower()));
    EXPECT_EQ(ini.ReadInteger(section, "ColSize0", 0), 40);
    EXPECT_EQ(ini.ReadInteger(section, "ColSize1", 0), 20);
    // This width was never edited, yet it is written too: the fallback 0 would show up if the key
    // were absent.
    EXPECT_EQ(ini.ReadInteger(section, "ColSize2", 0), 25);
    // The fallback is true, so only a stored false passes.
    EXPECT_FALSE(ini.ReadBool(section, "Autosize", true));

    // A fresh dialog on the saved layout shows the same and offers no Apply.
    QList<QStringList> before;
    // Copied first, since Reload destroys the dialog these lists come from.
    for (int i = 0; i < 4; ++i)
        before << form->ColumnFields(i);
    Reload();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form->ColumnFields(i), before[i]) << i;
    EXPECT_EQ(form->Col[0]->text(), "40");
    EXPECT_FALSE(form->AutoSizeCheckBox->isChecked());
    EXPECT_FALSE(form->ApplyButton->isEnabled());
}

TEST_F(CustWorkFormTest, RemovingAFieldThatCanBeRequiredAsksFirst)
{
    {
        // The rule is made required before the program starts, and the block closes the table
        // again by then.
        TTable rules;
        rules.SetDatabaseName(server + "/Database");
        rules.SetTableName(tnRules);
        rules.Open();
        EditRuleRow(rules, "LOG", fn_Ext_Status);
        rules.FieldByName(rkRequired)->SetAsInteger(1);
        rules.Post();
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    // The column is looked up, so the test does not depend on where the default layout puts the
    // field; -1 means it is in none.
    int column = -1;
    for (int i = 0; i < 4; ++i)
        if (form->ColumnFields(i).contains(fn_Ext_Status, Qt::CaseInsensitive))
            column = i;
    ASSERT_GE(column, 0);
    struct Case { int answer; bool removed; };
    // No comes first because it must leave the field in its column, where the second pass selects
    // it again for Yes.
    for (const Case c : {Case{mrNo, false}, Case{mrYes, true}}) {
        TDialogSeam::Reset();
        ASSERT_TRUE(Select(column, fn_Ext_Status));
        ASSERT_TRUE(form->RemoveButton->isEnabled());
        TDialogSeam::QueueMessageAnswer(c.answer);
        form->RemoveButton->click();
        ASSERT_EQ(Captions(), QStringList{"Removing Required Field(s)"});
        EXPECT_TRUE(TDialogSeam::ShownMessages().first().Text.contains(
            "The following field(s) will no longer be required:\r\n"));
        EXPECT_EQ(form->ColumnFields(column).contains(fn_Ext_Status, Qt::CaseInsensitive), !c.removed);
    }
    // The removed field has moved to the available list and is selected there.
    EXPECT_EQ(form->AvailListBox->currentItem()->data(Qt::UserRole).toString(), fn_Ext_Status);
    // A field without a rule goes without a question.
    TDialogSeam::Reset();
    ASSERT_TRUE(Select(column, form->ColumnFields(column).first()));
    form->RemoveButton->click();
    EXPECT_TRUE(Captions().isEmpty());
}

TEST_F(CustWorkFormTest, ApplyIsOfferedOnlyForRealChanges)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // With autosize a width does not count.
    ASSERT_TRUE(form->AutoSizeCheckBox->isChecked());
    form->Col[2]->setText("60");
    EXPECT_FALSE(form->ApplyButton->isEnabled());
    EXPECT_FALSE(form->Col[2]->isEnabled());
    // A width holding text is saved as 25, after which nothing is pending.
    form->Col[2]->setText("25");
    form->AutoSizeCheckBox->setChecked(false);
    // Turning autosize off is itself a change, so Apply can be clicked; from here on the widths
    // are compared with saved ones.
    form->ApplyButton->click();
    form->Col[1]->setText("wide");
    EXPECT_FALSE(form->ApplyButton->isEnabled()) << "text in a width edit is 25, as saved";
    form->Col[1]->setText("30");
    EXPECT_TRUE(form->ApplyButton->isEnabled());
    // On its own "abc" would leave nothing to save, as it reads as 25. The 35 in column 4 gives
    // Apply a real change, and saving then also replaces the text with "25".
    form->Col[1]->setText("abc");
    form->Col[3]->setText("35");
    form->ApplyButton->click();
    EXPECT_EQ(FormDefs->DefaultFormDef()->GetColSize(1), 25);
    EXPECT_EQ(form->Col[1]->text(), "25");
    EXPECT_FALSE(form->ApplyButton->isEnabled());
    // Closing without changes asks nothing.
    TDialogSeam::Reset();
    form->reject();
    EXPECT_TRUE(Captions().isEmpty());
}

TEST_F(CustWorkFormTest, ASingleEntryOffersNeitherMoveNorRemove)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Empty column 4 but for one field by moving the others away.
    while (form->ColumnFields(3).size() > 1) {
        ASSERT_TRUE(Select(3, form->ColumnFields(3).first()));
        // A handler is queued in each pass, one for each dialog the move opens. Each pass takes
        // one field out of column 4, so the loop ends with a single field left.
        TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
            auto& move = static_cast<TAddColForm&>(dialog);
            EXPECT_EQ(move.ColList->count(), 3) << "its own column is not offered";
            move.ColList->setCurrentRow(0);
            move.OKButton->click();
            return move.result();
        });
        form->MoveButton->click();
    }
    ASSERT_TRUE(Select(3, form->ColumnFields(3).first()));
    EXPECT_FALSE(form->MoveButton->isEnabled());
    EXPECT_FALSE(form->RemoveButton->isEnabled());
    // Unapplied changes: closing asks; Cancel keeps the dialog.
    TDialogSeam::Reset();
    // The dialog must be visible first, or the checks of whether reject closed it would mean
    // nothing.
    form->show();
    TDialogSeam::QueueMessageAnswer(mrCancel);
    form->reject();
    EXPECT_EQ(Captions(), QStringList{"Confirm Save Changes"});
    EXPECT_TRUE(form->isVisible());
    form->Notebook->setCurrentIndex(1);
    KeepBoth(form.get(), "custworkform-tabs");
    // The changes are still pending after Cancel, so closing asks again; No lets the dialog close.
    TDialogSeam::QueueMessageAnswer(mrNo);
    form->reject();
    EXPECT_FALSE(form->isVisible());
}
