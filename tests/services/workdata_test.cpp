// The work data module on a real database: one change-history row per posted or deleted
// note, each compared with that note's own start values, and who is told.
#include "services/workdata.h"

#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/refreshbroadcast.h"
#include "platform/db/table.h"
#include "platform/ui/refreshevent.h"

#include "testenv.h"
#include "valuescope.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Stands in for an open window and keeps the codes of the refresh events it receives, in order of
// arrival. Registering in the constructor means that a window counts as open from the moment a
// test declares it.
class RecordingWindow : public QObject
{
public:
    explicit RecordingWindow(TWindowKind kind) { RegisterWindow(this, kind); }
    bool event(QEvent* e) override
    {
        // The type must be checked before the cast below, which is unchecked; other events keep
        // their normal QObject handling.
        if (e->type() != TRefreshEvent::EventType())
            return QObject::event(e);
        codes << static_cast<TRefreshEvent*>(e)->Code();
        e->accept();
        return true;
    }
    QList<int> codes;
};

// A window of the request kind that also takes the direct calls of a child table host. All three
// calls go into one list, so a test can check their order as well as their number.
class RequestWindow : public RecordingWindow, public TChildTableHost
{
public:
    RequestWindow() : RecordingWindow(TWindowKind::Request) {}
    void ChildTablePosted(TFilterTable*) override { calls << "posted"; }
    void UpdateNotesSummary() override { calls << "summary"; }
    void RefreshDisplay() override { calls << "refresh"; }
    QStringList calls;
};

// A history row: request ID, user and change text.
struct ChangeRow
{
    int id;
    QString user;
    QString text;
};

// Gives each test a new database directory, a login name and a notes table hooked to the work data
// module. Members are destroyed in reverse order, so the notes table goes before the module it is
// hooked to.
class WorkDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
        // The global database name and login are set before the module is made and before anything
        // is posted; the history rows carry this login as their user.
        DataDatabaseName = databaseDir;
        loginInformation.LoginID = QStringLiteral("USER1");
        work = std::make_unique<TWorkData>();
        notes.SetDatabaseName(databaseDir);
        notes.SetTableName(tnLogCmt);
        // Hooked before the table is opened, so that no post or deletion can happen without the
        // module hearing of it.
        work->HookChildTable(&notes);
        notes.Open();
    }
    void TearDown() override { notes.Close(); }

    void AddNote(int request, int noteID, const QString& text)
    {
        notes.Append();
        notes.FieldByName(fn_ID)->SetAsInteger(request);
        notes.FieldByName(fn_Comment_ID)->SetAsInteger(noteID);
        notes.FieldByName(fn_Comments)->SetAsString(text);
        notes.Post();
    }
    void GoToNote(int noteID)
    {
        ASSERT_TRUE(notes.Locate(fn_Comment_ID, noteID, {}));
    }
    // Reads the history through a table object of its own, which leaves the current record of the
    // notes table alone. Sorting by change number lets the tests address rows in the order the
    // changes were made.
    QList<ChangeRow> Changes()
    {
        TTable change;
        change.SetDatabaseName(databaseDir);
        change.SetTableName(tnLogChg);
        change.SetIndexFieldNames(fn_Change_ID);
        change.Open();
        QList<ChangeRow> rows;
        for (change.First(); !change.Eof(); change.Next())
            rows.append({change.FieldByName(fn_ID)->AsInteger(), change.FieldByName(fn_UPDATED_BY)->AsString(),
                         change.FieldByName(fn_Change_Info)->AsString()});
        return rows;
    }

    vesktest::ValueScope<QString> database{DataDatabaseName};
    vesktest::ValueScope<QString> login{loginInformation.LoginID};
    QString databaseDir;
    std::unique_ptr<TWorkData> work;
    TFilterTable notes;
};

} // namespace

TEST_F(WorkDataTest, EachNotePostedEditedOrDeletedLeavesOneRowAgainstItsOwnValues)
{
    // Nothing in the fixture sets this global; creating the module does.
    EXPECT_EQ(WorkData, work.get());
    AddNote(7, 1, "first note");
    AddNote(7, 2, "second note");
    GoToNote(1);
    notes.Delete();
    // The next edit is of another note: it must be compared with that note, not the
    // deleted one.
    GoToNote(2);
    notes.Edit();
    notes.FieldByName(fn_Comments)->SetAsString("second note edited");
    notes.Post();

    const QList<ChangeRow> rows = Changes();
    // Two posts, one deletion and one edit, in that order, are rows 0 to 3. A wrong count must
    // stop the test here, as the checks below index the rows directly.
    ASSERT_EQ(rows.size(), 4);
    for (const ChangeRow& row : rows) {
        EXPECT_EQ(row.id, 7);
        EXPECT_EQ(row.user, "USER1");
        EXPECT_TRUE(row.text.startsWith("[Logcmt.Edits]")) << row.text.toStdString();
    }
    // Splitting into lines makes contains() compare whole lines, so "Comment_ID_.2=1" cannot be
    // satisfied by a number such as 12. Checks for absence search the whole text instead, to rule
    // out any value.
    auto lines = [&](int i) { return rows[i].text.split(QRegularExpression("\r?\n")); };
    EXPECT_TRUE(lines(0).contains("Comment_ID_.2=1")) << rows[0].text.toStdString();
    EXPECT_TRUE(lines(1).contains("Comment_ID_.2=2")) << rows[1].text.toStdString();
    // Deleted: only the old values.
    EXPECT_TRUE(lines(2).contains("Comment_ID_.1=1")) << rows[2].text.toStdString();
    EXPECT_FALSE(rows[2].text.contains("Comment_ID_.2=")) << rows[2].text.toStdString();
    // Edited: compared with the note itself, its number did not change; only its text did.
    EXPECT_TRUE(lines(3).contains("Comment_ID_=2")) << rows[3].text.toStdString();
    // A changed value is written with ".1" for old and ".2" for new, an unchanged one once without
    // a suffix. Had the edit been compared with deleted note 1, the number would show as changed
    // from 1 to 2.
    EXPECT_FALSE(rows[3].text.contains("ID_.")) << rows[3].text.toStdString();
    EXPECT_TRUE(lines(3).contains("[Logcmt.Comments_]")) << rows[3].text.toStdString();
    EXPECT_TRUE(lines(3).contains("second note edited")) << rows[3].text.toStdString();
    EXPECT_TRUE(notes.Changed);
    // The start values are dropped once the post is done, so they cannot serve for the next
    // record.
    EXPECT_TRUE(notes.OrigValues->isEmpty());
}

TEST_F(WorkDataTest, WithoutARequestWindowTheListWindowsHearOfTheChange)
{
    RecordingWindow mainWindow(TWindowKind::Main), list(TWindowKind::List);
    AddNote(3, 1, "note");
    GoToNote(1);
    notes.Delete();
    // One code for the post and one for the deletion.
    EXPECT_EQ(mainWindow.codes, (QList<int>{rcRecordsChangedElsewhere, rcRecordsChangedElsewhere}));
    EXPECT_EQ(list.codes, mainWindow.codes);

    // With the request window open, it alone is told.
    RequestWindow request;
    // Both lists still hold the two codes from the first half, so they are emptied before the same
    // steps run again.
    mainWindow.codes.clear();
    list.codes.clear();
    AddNote(3, 2, "note");
    GoToNote(2);
    notes.Delete();
    // These are all the calls for the post and the deletion together.
    EXPECT_EQ(request.calls, (QStringList{"posted", "summary", "refresh"}));
    EXPECT_TRUE(mainWindow.codes.isEmpty());
    EXPECT_TRUE(list.codes.isEmpty());
    // Two posts and two deletions over the whole test: the history is written whichever windows
    // are told.
    EXPECT_EQ(Changes().size(), 4);
}
