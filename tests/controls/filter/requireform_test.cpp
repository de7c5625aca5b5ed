// The required-field dialog over the real request table: OK waits for a real change (the
// message's outer blanks are none), Modify and Remove need a selected condition, Add
// builds the condition in the tree.
#include "controls/data/veskdblist.h"
#include "controls/filter/filterdefform.h"
#include "controls/filter/requireform.h"
#include "controls/filter/zorvcondition.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/field.h"
#include "platform/ui/dialogseam.h"

#include "pictures.h"
#include "testenv.h"

#include <QListWidgetItem>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test starts with a shown dialog over a newly created request table. One condition, status
// Closed, is loaded and no row is selected. The tests then press the dialog's own buttons and read
// the results back from its properties and its condition tree.
class RequireFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Queued answers and recorded messages are shared by the tests of the program, so they are
        // cleared before and after each one.
        TDialogSeam::Reset();
        RegisterSchema();
        log.SetDatabaseName(CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("require"))));
        log.SetTableName(tnLog);
        log.Open();
        form.FieldDataSet = &log;
        form.FieldLabel = QStringLiteral("Resolution");
        // The outer blanks are there on purpose: showing the dialog has to trim them.
        form.RequiredMessage = QStringLiteral("  Enter the resolution.  ");
        form.ZorvCondition->DataSet = &log;
        form.ZorvCondition->TitleSuffix = QStringLiteral("Required Condition");
        TFilterList current;
        current.AddFirstValue(fn_STATUS, QStringLiteral("Closed"));
        form.ZorvCondition->LoadFilters(&current);
        // Loading leaves a row selected. Clearing the selection lets the tests start with Modify
        // and Remove disabled.
        form.ZorvCondition->SelectRow(-1);
        form.show();
    }
    void TearDown() override { TDialogSeam::Reset(); }

    // Looks entries up by their field and not by the text shown, so the tests do not depend on the
    // display labels. Gives null when the field is not listed.
    QListWidgetItem* Entry(const QString& FieldName)
    {
        for (int i = 0; i < form.FieldList->count(); ++i)
            if (ListEntryField(form.FieldList->item(i))->FieldName() == FieldName)
                return form.FieldList->item(i);
        return nullptr;
    }

    // Declared before the form, which points at it: members are destroyed in reverse order, so the
    // table outlives the dialog.
    TFilterTable log;
    TRequireForm form;
};

TEST_F(RequireFormTest, ShowingFillsTheFieldsLabelsAndTrimmedMessage)
{
    EXPECT_EQ(form.windowTitle(), "Requirement - Resolution");
    EXPECT_EQ(form.RequiredMessage, "Enter the resolution.");
    EXPECT_EQ(form.MessageMemo->toPlainText(), "Enter the resolution.");
    EXPECT_TRUE(Entry(fn_STATUS));
    EXPECT_GE(form.width(), 580);
    EXPECT_GE(form.height(), 510);
}

TEST_F(RequireFormTest, OkWaitsForARealChange)
{
    EXPECT_FALSE(form.OKButton->isEnabled());
    // Differs from the stored message only in outer blanks and a line end, which is not a change
    // that enables OK.
    form.MessageMemo->setPlainText(QStringLiteral("   Enter the resolution.\n"));
    EXPECT_FALSE(form.OKButton->isEnabled());
    form.MessageMemo->setPlainText(QStringLiteral("Enter how it was solved."));
    EXPECT_TRUE(form.OKButton->isEnabled());
    form.OKButton->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.RequiredMessage, "Enter how it was solved.");
}

TEST_F(RequireFormTest, ModifyAndRemoveNeedASelectedRowAndAddBuildsTheCondition)
{
    EXPECT_FALSE(form.ModifyButton->isEnabled());
    EXPECT_FALSE(form.RemoveButton->isEnabled());
    EXPECT_TRUE(form.ClearBtn->isEnabled());
    EXPECT_FALSE(form.AddButton->isEnabled());

    form.FieldList->setCurrentItem(Entry(fn_PRIORITY));
    EXPECT_TRUE(form.AddButton->isEnabled());
    // Has to be queued before the click on Add, because the click opens the filter dialog and the
    // handler plays the user inside it.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& f = static_cast<TFilterDefForm&>(d);
        // Compares the title with its own first part plus the suffix, which checks TitleSuffix
        // without fixing the name of the field.
        EXPECT_EQ(f.windowTitle(), f.windowTitle().section(" - ", 0, 0) + " - Required Condition");
        f.ValueList->SetCells(0, 0, QStringLiteral("1"));
        f.OKButton->click();
        return d.result();
    });
    form.AddButton->click();
    ASSERT_EQ(form.ZorvCondition->RowCount(), 2);
    EXPECT_EQ(form.ZorvCondition->RowItem(1)->FieldName, fn_PRIORITY);
    // Level 2 means the new condition is joined by AND below the loaded one at level 1.
    EXPECT_EQ(form.ZorvCondition->RowItem(1)->Level, 2);
    EXPECT_TRUE(form.ModifyButton->isEnabled());
    // The message is untouched here, so a changed condition alone is enough to enable OK.
    EXPECT_TRUE(form.OKButton->isEnabled());

    form.RemoveButton->click();
    EXPECT_EQ(form.ZorvCondition->RowCount(), 1);
    form.ClearBtn->click();
    EXPECT_EQ(form.ZorvCondition->RowCount(), 0);
    EXPECT_FALSE(form.ClearBtn->isEnabled());
    EXPECT_FALSE(form.RemoveButton->isEnabled());
}

TEST_F(RequireFormTest, Picture)
{
    QTest::qWait(20);
    // Only the presence of the variable picks the file name; its value is not read.
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
    vesktest::KeepPicture(form.grab().toImage(), QStringLiteral("requireform-condition-%1.png").arg(scale));
}

} // namespace
