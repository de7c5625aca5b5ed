// The usage notes window on a real server directory: notes of a field from the rules
// table, a field without notes, the shared lookup table, and the window without a dataset.
#include "controls/window/notesform.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "platform/core/registry.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {
// Each test works on a new server directory, and DataDatabaseName is pointed at it so that the
// notes window finds the rules table there. The directory has to be declared first, because
// dataName takes its value from it.
struct NotesFixture : ::testing::Test
{
    QString databaseDir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("server")));
    vesktest::ValueScope<QString> dataName{DataDatabaseName, databaseDir};
    TRegIniFile registry{QStringLiteral("Software\\Zorvane\\NotesTest")};
    vesktest::ValueScope<TRegIniFile*> settings{RegistrySettings, &registry};

    void SetUp() override
    {
        TTable rules;
        rules.SetDatabaseName(databaseDir);
        rules.SetTableName(tnRules);
        rules.Open();
        // The rows hold table and field names in upper case, while the first test opens the table
        // as Log and still gets its note, so the match does not depend on that case.
        for (const auto& [table, field, help] : {std::tuple{QStringLiteral("LOG"), fn_Title.toUpper(), QStringLiteral("Short summary of the problem.")},
                                                 std::tuple{QStringLiteral("PRIORITY"), QStringLiteral("PRIORITY_"), QStringLiteral("How urgent.")}}) {
            rules.Append();
            rules.FieldByName(rkTableName)->SetAsString(table);
            rules.FieldByName(rkFieldName)->SetAsString(field);
            rules.FieldByName(rkHelp)->SetAsString(help);
            rules.Post();
        }
    }
    void TearDown() override
    {
        // The tests share one window through NotesForm(). It is removed here so that its text,
        // table name and visibility do not carry over. If no window was made, deleting null does
        // nothing.
        delete NotesForm();
    }
};
} // namespace

TEST_F(NotesFixture, ShowsTheNotesOfAFieldAndFollowsTheFocus)
{
    TTable log;
    log.SetDatabaseName(databaseDir);
    log.SetTableName(QStringLiteral("Log"));
    log.Open();
    TField* title = log.FindField(fn_Title);
    ASSERT_NE(title, nullptr);
    // The caption is built from the display label, so it is fixed here to make the expected title
    // independent of the schema.
    title->SetDisplayLabel(QStringLiteral("Title"));
    ShowUsageNotes(&log, title);
    TNotesForm* form = NotesForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Title Usage Notes"));
    EXPECT_EQ(form->NoteText->toPlainText(), QStringLiteral("Short summary of the problem."));
    vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("notes-window.png"));

    // A field without a rules row: empty memo, new caption, same window.
    TField* other = log.Fields(0);
    ShowUsageNotes(&log, other);
    // Compares the pointers: the second call refills the open window and does not create another.
    EXPECT_EQ(NotesForm(), form);
    EXPECT_TRUE(form->NoteText->toPlainText().isEmpty());
    EXPECT_EQ(form->windowTitle(), other->DisplayLabel() + QStringLiteral(" Usage Notes"));
}

TEST_F(NotesFixture, SharedLookupTableUsesTheLookupName)
{
    TTable lookups;
    lookups.SetDatabaseName(databaseDir);
    lookups.SetTableName(tnLookups);
    lookups.Open();
    TField* field = lookups.Fields(lookups.FieldCount() - 1);
    // Not bound to a lookup: the call ends, the window stays hidden.
    ShowUsageNotes(&lookups, field);
    // The window exists even though the call stopped early; only showing it was skipped. Both
    // facts are checked, as a missing window would otherwise be dereferenced.
    ASSERT_NE(NotesForm(), nullptr);
    EXPECT_FALSE(NotesForm()->isVisible());
    // Many lookups share one table, so its own name does not say whose notes are meant. Once
    // bound, the window works under the lookup's name, Priority.
    SetLookupNameOfDataSet(&lookups, QStringLiteral("Priority"));
    ShowUsageNotes(&lookups, field);
    EXPECT_TRUE(NotesForm()->isVisible());
    EXPECT_EQ(NotesForm()->TableName, QStringLiteral("Priority"));
}

TEST_F(NotesFixture, WithoutADatasetOnlyShowsTheWindow)
{
    ShowUsageNotes(nullptr, nullptr);
    ASSERT_NE(NotesForm(), nullptr);
    EXPECT_TRUE(NotesForm()->isVisible());
    // With no field there is no label to put in front, and the caption is the bare word.
    EXPECT_EQ(NotesForm()->windowTitle(), QStringLiteral("Notes"));
}
