// Lookup checks on the real lookup tables of a server directory, through the lookup cache
// and the bad-value dialog (answered through the dialog seam).
#include "controls/shell/lookupcheck.h"

#include "controls/data/veskcomboedit.h"
#include "controls/dialogs/badvalueform.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"

#include "lookuprows.h"
#include "testenv.h"
#include "testwindows.h"
#include "valuescope.h"

#include <QProcess>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Plain values copied from a row of the status table, so they stay usable after the table that
// read them is closed.
struct StatusRow
{
    QString code;
    int inactive;
};

// Gives each test its own server directory with Open active, Hold inactive and High as a priority.
// The log stands on record 1 in edit mode, with two combos bound to it. Tests type into a combo,
// queue an answer and call Check().
class LookupCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
        // The global name is put back by the ValueScope member below, not by TearDown().
        DataDatabaseName = databaseDir;
        revisions.DatabaseName = databaseDir;
        SetZorvRevisions(&revisions);
        // The last argument is the inactive flag: Open is active with 0, Hold is archived with 1.
        AddLookupRow(databaseDir, tnStatus, {"Open"}, 0);
        AddLookupRow(databaseDir, tnStatus, {"Hold"}, 1);
        AddLookupRow(databaseDir, tnPriority, {"High"}, 0);
        permission.SelectGroup("Admin");
        SetZorvLookupCache(&lookups);
        // The cache needs its database before Combo() asks it for a table cache further down.
        lookups.Database = Session().OpenDatabase(databaseDir);
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        log.Open();
        for (int id : {1, 2}) {
            log.Append();
            log.FieldByName(fn_ID)->SetAsInteger(id);
            log.FieldByName(fn_Title)->SetAsString("request");
            // Record 1 holds the inactive Hold and record 2 the active Open, so a test can compare
            // a record that already had the archived value with one that did not.
            log.FieldByName(fn_STATUS)->SetAsString(id == 1 ? "Hold" : "Open");
            log.Post();
        }
        // Back to record 1 after the appends, so that Hold is the value remembered for the status.
        log.First();
        source.SetDataSet(&log);
        status = Combo(fn_STATUS, tnStatus);
        priority = Combo(fn_PRIORITY, tnPriority);
        // Comes after both combos exist in the window and the record is in place, because it notes
        // the values they had on loading. Those notes decide later whether an inactive value may
        // stay.
        RememberLookupValues(&window);
        // The checks write the accepted spelling into the field, which needs the record in edit
        // mode.
        log.Edit();
    }
    void TearDown() override
    {
        // The combos go first, while the data source, the log and the lookup cache they were bound
        // to are still there.
        delete status;
        delete priority;
        source.SetDataSet(nullptr);
        log.Close();
        SetZorvLookupCache(nullptr);
        SetZorvRevisions(nullptr);
        TDialogSeam::Reset();
    }
    TVeskDBComboEdit* Combo(const QString& field, const QString& lookup)
    {
        auto* combo = new TVeskDBComboEdit(&window);
        combo->SetDataSource(&source);
        combo->SetDataField(field);
        combo->SetTableCache(lookups.GetTableCache(lookup));
        return combo;
    }
    void Type(TVeskDBComboEdit* combo, const QString& text) { combo->setText(text); }
    // Reads the table through a fresh TTable instead of the lookup cache, so the tests see what
    // was really stored.
    QList<StatusRow> StatusRows()
    {
        TTable t;
        t.SetDatabaseName(databaseDir);
        t.SetTableName(tnStatus);
        t.Open();
        QList<StatusRow> rows;
        for (t.First(); !t.Eof(); t.Next())
            rows.append({t.Fields(0)->AsString(), t.FieldByName(fn_Inactive)->AsInteger()});
        return rows;
    }
    // Compares without regard to case, so a second row that differs only in spelling counts as a
    // duplicate: Waiting and waiting would give 2.
    int CountOf(const QString& code)
    {
        int n = 0;
        for (const StatusRow& row : StatusRows())
            n += row.code.compare(code, Qt::CaseInsensitive) == 0;
        return n;
    }
    // Answers the next bad-value dialog with Choice; records its caption and text.
    void Answer(int choice, const std::function<void()>& meanwhile = {})
    {
        // The handler runs after Answer() has returned, so choice and meanwhile are captured by
        // value.
        TDialogSeam::QueueDialogHandler([this, choice, meanwhile](QDialog& d) {
            auto& form = static_cast<TBadValueForm&>(d);
            asked << form.windowTitle();
            buttons << form.FixChoiceBtn->text();
            // Runs while the dialog is open and before the choice is made, which lets a test
            // change the table between the question and the answer.
            if (meanwhile)
                meanwhile();
            form.Choice = choice;
            // Not Found and Inactive stand for leaving the value refused, so they end the dialog
            // as rejected; the other choices accept it.
            return choice == bvNotFound || choice == bvInactive ? int(QDialog::Rejected) : int(QDialog::Accepted);
        });
    }
    // The value handed back is dropped here, since with a combo the tests read the result from the
    // field.
    int Check(TVeskDBComboEdit* combo)
    {
        QString value;
        return CheckFieldLookupValue(nullptr, nullptr, combo, value);
    }

    vesktest::ValueScope<QString> database{DataDatabaseName};
    TZorvPermission permission;
    // Declared after permission, so it is destroyed first and the global pointer is restored
    // before the object it points to goes away.
    vesktest::ValueScope<TZorvPermission*> rights{ProgramPermission, &permission};
    QString databaseDir;
    TZorvRevisions revisions;
    TZorvLookupCache lookups;
    TFilterTable log;
    TDataSource source;
    QWidget window;
    TVeskDBComboEdit* status = nullptr;
    TVeskDBComboEdit* priority = nullptr;
    QStringList asked, buttons;
};

} // namespace

TEST_F(LookupCheckTest, KnownValuesAreTakenAsTheTableSpellsThemAndAKeptInactiveValuePasses)
{
    struct Case
    {
        const char* typed;
        int result;
        const char* stored;
    } cases[] = {{"open", lcAccepted, "Open"}, {"OPEN", lcAccepted, "Open"}, {"hold", lcAccepted, "Hold"}};
    EXPECT_EQ(LoadedLookupValues, (QStringList{fn_STATUS + "=Hold", fn_PRIORITY + "="}));
    // The record stays in edit mode through all cases. Storing Open in the first two does not
    // change the remembered Hold, so the inactive value still passes in the third.
    for (const Case& c : cases) {
        Type(status, c.typed);
        EXPECT_EQ(Check(status), c.result) << c.typed;
        EXPECT_EQ(log.FieldByName(fn_STATUS)->AsString(), c.stored) << c.typed;
    }
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);
    // Drops the edit, so moving on does not save the values typed above into record 1.
    log.Cancel();

    // Another record never had "Hold": choosing it asks, and Cancel refuses it.
    log.Next();
    // Remembered values belong to one record and must be taken again after a move. Now Open is
    // noted, so Hold counts as a new choice.
    RememberLookupValues(&window);
    log.Edit();
    Type(status, "Hold");
    Answer(bvInactive);
    EXPECT_EQ(Check(status), lcInactive);
    EXPECT_EQ(asked, QStringList{log.FieldByName(fn_STATUS)->DisplayLabel() + " Is Inactive"});
    EXPECT_EQ(buttons, QStringList{"Make Active"});
    EXPECT_EQ(LastLookupCheck(status), lcInactive);
}

TEST_F(LookupCheckTest, WithoutAComboNothingIsAskedAndTheCodeComesBack)
{
    TField* field = log.FieldByName(fn_STATUS);
    struct Case
    {
        const char* value;
        int result;
        const char* back;
    } cases[] = {{"open", lcAccepted, "Open"}, {"nope", lcMissing, "nope"}, {"HOLD", lcAccepted, "Hold"}};
    // Without a combo the value goes in and out through the reference: open comes back as Open,
    // while the unknown nope comes back unchanged. HOLD is accepted only because record 1 was
    // loaded with it.
    for (const Case& c : cases) {
        QString value = c.value;
        EXPECT_EQ(CheckLookupTableValue("status", field, nullptr, value), c.result) << c.value;
        EXPECT_EQ(value, c.back) << c.value;
    }
    // An inactive value that is not the record's own stays inactive.
    LoadedLookupValues.clear();
    QString value = "hold";
    EXPECT_EQ(CheckLookupTableValue("status", field, nullptr, value), lcInactive);
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);
    EXPECT_EQ(log.FieldByName(fn_STATUS)->AsString(), "Hold") << "the field is left alone";
}

TEST_F(LookupCheckTest, QuickAddStoresTheValueOnceAndMakeActiveRevivesIt)
{
    Type(status, "Waiting");
    // Check() opens the dialog itself, so the answer is queued first.
    Answer(bvQuickAdd);
    EXPECT_EQ(Check(status), lcAccepted);
    EXPECT_EQ(asked, QStringList{log.FieldByName(fn_STATUS)->DisplayLabel() + " Not Found"});
    EXPECT_EQ(buttons, QStringList{"Quick Add"});
    EXPECT_EQ(CountOf("Waiting"), 1);
    EXPECT_EQ(log.FieldByName(fn_STATUS)->AsString(), "Waiting");
    // The cache knows it now: the next check asks nothing.
    Type(status, "waiting");
    EXPECT_EQ(Check(status), lcAccepted);
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);

    // With Hold still remembered for record 1 the value would pass without a question, and the
    // queued answer would stay unused.
    LoadedLookupValues.clear();
    Type(status, "hold");
    Answer(bvMakeActive);
    EXPECT_EQ(Check(status), lcAccepted);
    for (const StatusRow& row : StatusRows())
        if (row.code == "Hold")
            EXPECT_EQ(row.inactive, 0);
    EXPECT_EQ(log.FieldByName(fn_STATUS)->AsString(), "Hold");
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
}

// A person added by Quick Add is a guest, unless that would leave the team without an
// active person in the System group; the name plays no part, "ADMIN" included.
TEST_F(LookupCheckTest, QuickAddOfAPersonKeepsTheTeamsSystemGroup)
{
    // Lists each person with the group as "name=group", read anew from the table after each step.
    auto groups = [this] {
        TTable t;
        t.SetDatabaseName(databaseDir);
        t.SetTableName(tnPeople);
        t.Open();
        QStringList rows;
        for (t.First(); !t.Eof(); t.Next())
            rows << t.Fields(0)->AsString() + "=" + t.FieldByName(fn_Perm)->AsString();
        return rows;
    };
    TVeskDBComboEdit* owner = Combo(fn_OWNER, tnPeople);
    const struct { const char* typed; const char* deactivate; QStringList after; } steps[] = {
        // The first person of a new People table holds the System group's rights.
        {"ANN", nullptr, {"ANN=System"}},
        {"ADMIN", nullptr, {"ADMIN=Guest", "ANN=System"}},
        // Nobody active in the System group any more: the next person is put there.
        {"BOB", "ANN", {"ADMIN=Guest", "ANN=System", "BOB=System"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        // ANN keeps her System entry but is no longer active, so the group has no active person
        // left and BOB has to be put there.
        if (step.deactivate)
            Session().OpenDatabase(databaseDir)->Execute(
                QStringLiteral("UPDATE %1 SET %2 = 1 WHERE %3 = ?").arg(tnPeople, fn_Inactive, fnPerson_),
                {QString::fromLatin1(step.deactivate)});
        Type(owner, QString::fromLatin1(step.typed));
        Answer(bvQuickAdd);
        EXPECT_EQ(Check(owner), lcAccepted);
        QStringList rows = groups();
        // Sorted so that the comparison does not depend on the order of the rows in the table.
        rows.sort();
        EXPECT_EQ(rows, step.after);
    }
    // TearDown() deletes only the status and priority combos, so this one is removed here, before
    // the log closes.
    delete owner;
}

TEST_F(LookupCheckTest, QuickAddOfAValueAnotherDesktopJustArchivedIsRefused)
{
    Type(status, "Parked");
    // A separate program archives Parked while the dialog is open, after the check has already
    // failed to find the value. Quick Add therefore has to notice a row that was not there when it
    // asked.
    Answer(bvQuickAdd, [this] {
        QProcess other;
        other.start(vesktest::helperProgram("app", "lookuparchive"), {databaseDir, tnStatus, "Parked"});
        // A failed ASSERT leaves only this lambda; the test itself goes on with the checks below.
        ASSERT_TRUE(other.waitForFinished(30000));
        ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    });
    EXPECT_EQ(Check(status), lcQuickAdd);
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Cannot Add Value");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, "Parked has been archvived by another user.");
    // The single row is the one from the other program; Quick Add must not store a second.
    EXPECT_EQ(CountOf("Parked"), 1);
}

TEST_F(LookupCheckTest, SetupOpensTheEditorAndTheSaveStaysRefused)
{
    QStringList opened;
    Type(status, "Nowhere");
    Answer(bvSetup);
    EXPECT_EQ(Check(status), lcEditor) << "no editor installed";
    {
        // The editor hook is installed only within this block, so the check before it runs without
        // an editor and still ends in lcEditor.
        vesktest::TestWindows windows;
        windows.OnShowLookupEditor = [&](const QString& table, QWidget*, const QString& value) { opened << table + ":" + value; };
        Answer(bvSetup);
        EXPECT_EQ(Check(status), lcEditor);
    }
    // One entry for two Setup answers: the first had no editor to open.
    EXPECT_EQ(opened, QStringList{"status:Nowhere"});
    EXPECT_EQ(CountOf("Nowhere"), 0);
}

TEST_F(LookupCheckTest, TheSaveCheckStopsAtTheFirstRefusedComboOfTheWindow)
{
    // Holds an unknown value in another window. No answer is queued for it, and the check of the
    // first window must not reach it.
    QWidget otherWindow;
    auto* elsewhere = new TVeskDBComboEdit(&otherWindow);
    elsewhere->SetTableCache(lookups.GetTableCache(tnStatus));
    elsewhere->setText("not checked here");

    Type(status, "open");
    Type(priority, "Urgent");
    QList<TVeskDBComboEdit*> shown;
    // One answer is enough: open is accepted and stored without a question, then Urgent is refused
    // and its combo is passed to the callback.
    Answer(bvNotFound);
    EXPECT_FALSE(CheckLookupValues(nullptr, &window, [&](TVeskDBComboEdit* c) { shown << c; }));
    EXPECT_EQ(shown, QList<TVeskDBComboEdit*>{priority});
    EXPECT_EQ(log.FieldByName(fn_STATUS)->AsString(), "Open");
    EXPECT_EQ(asked.size(), 1);

    Type(priority, "high");
    EXPECT_TRUE(CheckLookupValues(nullptr, &window, [&](TVeskDBComboEdit* c) { shown << c; }));
    // Still 1 from the first pass, as an accepted save reports no combo.
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(log.FieldByName(fn_PRIORITY)->AsString(), "High");
    // An empty value passes without a question, although the table has no such code.
    Type(priority, "");
    EXPECT_TRUE(CheckComboValue(nullptr, priority));
}
