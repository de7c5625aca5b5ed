// The table properties dialog on the lookup cache of a new server directory: what may be
// changed by whom, when OK is enabled, what OK stores, the duplicate label, and a revision
// that cannot be stored.
#include "admin/tablepropform.h"

#include "data/stringcipher.h"
#include "lookupfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace lookuptest;

namespace {

// Runs each test on the lookup cache the fixture provides. The tests hand a table's cache to the
// dialog, drive its widgets directly, then read the outcome back through the same cache pointer.
class TablePropFormTest : public LookupFixture
{
protected:
    TZorvTableCache* Cache(const QString& name) { return lookups.GetTableCache(name); }
};

TEST_F(TablePropFormTest, EnablingFollowsTheTableTheRightAndRealChanges)
{
    struct Case
    {
        const char* name;
        QString table;
        QString group;
        // Applied to the finished dialog before any state is checked, so the four flags below
        // describe the dialog after the edit.
        std::function<void(TTablePropForm&)> change;
        bool labelsEditable;
        bool accessEditable;
        bool defaultEnabled;
        bool ok;
    };
    const auto none = [](TTablePropForm&) {};
    // Both labels change in letter case only, which must not count as a change: OK stays disabled.
    const auto caseOnly = [](TTablePropForm& f) {
        f.TableEdit->setText(f.TableEdit->text().toLower());
        f.FieldEdit->setText(f.FieldEdit->text().toUpper());
    };
    const auto relabel = [](TTablePropForm& f) { f.TableEdit->setText("States"); };
    const auto level = [](TTablePropForm& f) { f.AccessEdit->setCurrentIndex(0); };
    // The level moves to 2 as well, so there is a real change to store and only the empty field
    // label can be what keeps OK disabled.
    const auto empty = [](TTablePropForm& f) {
        f.AccessEdit->setCurrentIndex(2);
        f.FieldEdit->clear();
    };
    const auto defaults = [](TTablePropForm& f) { f.SetToDefaults(); };
    // The People row separates the rights: its labels and Default are locked even for System, yet
    // the level stays editable, and moving it to 0 enables OK.
    const QList<Case> cases = {
        {"nothing changed", tnStatus, "System", none, true, true, true, false},
        {"case only", tnStatus, "System", caseOnly, true, true, true, false},
        {"new label", tnStatus, "System", relabel, true, true, true, true},
        {"new level", tnStatus, "System", level, true, true, true, true},
        {"empty label", tnStatus, "System", empty, true, true, true, false},
        {"default, same values", tnStatus, "System", defaults, true, true, true, false},
        {"People", tnPeople, "System", level, false, true, false, true},
        {"without right 4", tnStatus, "Admin", none, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selected before the dialog is constructed, and again for each row, because the group
        // would otherwise carry over from the row before.
        permission.SelectGroup(c.group);
        TTablePropForm form(Cache(c.table));
        c.change(form);
        EXPECT_EQ(form.TableEdit->isEnabled(), c.labelsEditable);
        EXPECT_EQ(form.FieldEdit->isEnabled(), c.labelsEditable);
        EXPECT_EQ(form.AccessEdit->isEnabled(), c.accessEditable);
        EXPECT_EQ(form.DefaultButton->isEnabled(), c.defaultEnabled);
        EXPECT_EQ(form.OKButton->isEnabled(), c.ok);
    }
}

TEST_F(TablePropFormTest, DefaultEnablesOkWhenTheStoredValuesDiffer)
{
    TZorvTableCache* status = Cache(tnStatus);
    // The stored label now differs from the default, so going back to the default is itself a
    // change that OK has to store.
    status->SetTableLabel("States");
    TTablePropForm labelled(status);
    labelled.SetToDefaults();
    EXPECT_EQ(labelled.TableEdit->text(), status->DefaultTableLabel());
    EXPECT_TRUE(labelled.OKButton->isEnabled());

    // The label goes back first, leaving the level as the only difference: stored 0 against the
    // default 1.
    status->SetTableLabel(status->DefaultTableLabel());
    status->SetLevel(0);
    TTablePropForm levelled(status);
    levelled.SetToDefaults();
    EXPECT_EQ(levelled.AccessEdit->currentIndex(), 1);
    EXPECT_TRUE(levelled.OKButton->isEnabled());
}

TEST_F(TablePropFormTest, OkStoresTheLabelsTheLevelAndANewRevision)
{
    TZorvTableCache* status = Cache(tnStatus);
    // A nonzero start value makes the later check meaningful: OK must bring the display type back
    // to 0.
    status->SetDisplayType(1);
    const QString revision = PropertiesRevisionName(tnStatus);
    // Read before OK, since the test only requires that the stored revision becomes a different
    // one.
    const QString before = revisions.ReadStoredRevision(revision);
    CodeWindow window;
    TTablePropForm form(status);
    form.setWindowTitle(form.windowTitle());
    EXPECT_EQ(form.windowTitle(), "Status - Table Properties");
    EXPECT_EQ(form.DispLabel->text(), "'Status' Table");
    form.TableEdit->setText("States");
    form.FieldEdit->setText("State");
    form.AccessEdit->setCurrentIndex(0);
    vesktest::KeepPicture(form.grab().toImage(), PictureName("tablepropform-status"));
    form.OKButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(status->GetTableLabel(), "States");
    EXPECT_EQ(status->GetFieldLabel(), "State");
    EXPECT_EQ(status->Level(), 0);
    EXPECT_EQ(status->DisplayType(), 0);
    EXPECT_NE(revisions.ReadStoredRevision(revision), before);

    // Another desktop reads the same values from the INI.
    TIniMemo ini(server + "/VeskSys.ini");
    // A second cache with its own memo on the same file shares no objects with the first, so the
    // values it returns must have been written to the INI.
    TZorvLookupCache other;
    other.SettingsMemo = &ini;
    TZorvTableCache* copy = other.GetTableCache(tnStatus);
    EXPECT_EQ(copy->GetTableLabel(), "States");
    EXPECT_EQ(copy->Level(), 0);
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
}

TEST_F(TablePropFormTest, ALabelAnotherTableUsesIsRefusedAndNothingIsStored)
{
    TZorvTableCache* status = Cache(tnStatus);
    TTablePropForm form(status);
    // Surrounding spaces and lower case do not get a label past the duplicate check.
    form.TableEdit->setText(" target ");
    form.OKButtonClick();
    EXPECT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Caption, "Duplicate Table Name");
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The old label is still in the cache, so the refusal comes before the new one is applied.
    EXPECT_EQ(status->GetTableLabel(), "Status");
}

TEST_F(TablePropFormTest, ARevisionThatCannotBeStoredWarnsAndStillClosesWithOk)
{
    TZorvTableCache* status = Cache(tnStatus);
    TTablePropForm form(status);
    // Stands in for a failed write of the revision by reporting false.
    form.StoreRevisionHook = [](const QString&) { return false; };
    form.AccessEdit->setCurrentIndex(2);
    form.OKButtonClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // An assertion, because taking the first message of an empty list is not valid.
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Icon, miExclamation);
    // The new level stays in the cache although the revision failed; the failure costs a warning,
    // not the edit.
    EXPECT_EQ(status->Level(), 2);
}

} // namespace
