// The change-history writer on a new server directory: the change text of saves, deletes
// and detail rows, memo excerpts, and what stays behind when a write fails.
#include "services/changehistory.h"

#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include "fixedlocale.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// One row of the change table, copied out so that tests can compare it after the table is closed.
struct ChangeRow
{
    int id = 0;
    int changeId = 0;
    double updated = 0;
    QString updatedBy;
    QString info;
};

// Each test saves or deletes a record, passes its earlier values and its table to the writer, and
// reads the stored rows back with ChangeRows.
class ChangeHistoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The returned directory serves as the database name for the tables opened here.
        dir = CreateNewServerDirectory(vesktest::newTempDir("history"));
        changeTable.SetDatabaseName(dir);
        changeTable.SetTableName(tnLogChg);
        writer.SetChangeTable(&changeTable);
        writer.LoginId = "USER1";
    }

    void OpenTable(TTable& table, const QString& name)
    {
        table.SetDatabaseName(dir);
        table.SetTableName(name);
        table.Open();
    }

    std::vector<ChangeRow> ChangeRows()
    {
        // A table of its own, so reading doesn't open or move changeTable, whose closed state the
        // tests check.
        TTable t;
        OpenTable(t, tnLogChg);
        std::vector<ChangeRow> rows;
        for (t.First(); !t.Eof(); t.Next()) {
            // The values must stand in the order of ChangeRow's members, as the braces assign them
            // by position.
            rows.push_back({t.FieldByName(fn_ID)->AsInteger(), t.FieldByName(fn_Change_ID)->AsInteger(),
                            t.FieldByName(fn_UPDATED)->AsDateTime(), t.FieldByName(fn_UPDATED_BY)->AsString(),
                            t.FieldByName(fn_Change_Info)->AsString()});
        }
        return rows;
    }

    // name=value of every field, as the work-request window records them.
    static QStringList OrigValues(TDataSet& data)
    {
        // Reads the current record, so it must be called after the first Post and before the edit
        // that is to be recorded.
        QStringList values;
        for (int i = 0; i < data.FieldCount(); ++i)
            values << data.Fields(i)->FieldName() + "=" + TZorvChangeHistory::GetFieldValueText(data.Fields(i));
        return values;
    }

    // The stored text ends with a line break too: {"a", "b"} becomes "a\r\nb\r\n".
    static QString Lines(const QStringList& lines) { return lines.join("\r\n") + "\r\n"; }

    vesktest::USFormatScope format;
    // The fixed time shows where a row's stamp comes from: a deletion gets 45000.5, while a save
    // gets the record's own stamp, such as 39002.75.
    vesktest::FixedNowScope now{45000.5};
    QString dir;
    TTable changeTable;
    TZorvChangeHistory writer;
};

TEST_F(ChangeHistoryTest, SavedRequestListsChangedFieldsAndMemoExcerpts)
{
    TTable log;
    OpenTable(log, tnLog);
    log.Insert();
    log.FieldByName(fn_ID)->SetAsInteger(7);
    log.FieldByName(fn_STATUS)->SetAsString("Open");
    log.FieldByName(fn_Discuss_Cmt)->SetAsInteger(5);
    log.FieldByName("Date1_")->SetAsDateTime(39000.5);
    log.FieldByName("Number1_")->SetAsFloat(1.5);
    // A stored zero counts as empty, so the later change to 1 gives only a .2 line.
    log.FieldByName("Marker1_")->SetAsInteger(0);
    log.FieldByName(fnResolution_)->SetAsString("the quick brown fox jumps over the lazy dog today");
    log.FieldByName(fn_UPDATED)->SetAsDateTime(39000);
    log.FieldByName(fn_UPDATED_BY)->SetAsString("OLD");
    log.Post();
    // The first state is complete here: fnDescription_ and Date2_ are still empty, which makes
    // their later values first entries.
    const QStringList orig = OrigValues(log);

    log.Edit();
    log.FieldByName(fn_STATUS)->SetAsString("Closed");
    log.FieldByName(fn_Discuss_Cmt)->SetAsInteger(0);
    // A date that is cleared leaves only its .1 line, and Date2_, filled for the first time, only
    // its .2 line.
    log.FieldByName("Date1_")->Clear();
    log.FieldByName("Date2_")->SetAsDateTime(39001.25);
    log.FieldByName("Number1_")->SetAsFloat(2.25);
    log.FieldByName("Marker1_")->SetAsInteger(1);
    log.FieldByName(fnDescription_)->SetAsString("Hello\r\nWorld");
    // Only the middle of one word differs. "jumps" and "leaps" share "ps", so the excerpt shows
    // "jum" as removed and "lea" as added.
    log.FieldByName(fnResolution_)->SetAsString("the quick brown fox leaps over the lazy dog today");
    log.FieldByName(fn_UPDATED)->SetAsDateTime(39002.75);
    log.FieldByName(fn_UPDATED_BY)->SetAsString("USER1");
    log.Post();

    writer.WriteChangedRecord(7, &orig, false, "", "", "Log", &log);
    EXPECT_TRUE(writer.Posted());
    EXPECT_FALSE(changeTable.Active());

    const auto rows = ChangeRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 7);
    EXPECT_EQ(rows[0].changeId, 1);
    // The stamp is the one saved with the record, not the fixed current time.
    EXPECT_EQ(rows[0].updated, 39002.75);
    EXPECT_EQ(rows[0].updatedBy, "USER1");
    // The changed fields come first, in one section, and each changed memo follows in a section of
    // its own. The ID, which stayed the same, and the two stamps, which did change, are not
    // listed.
    EXPECT_EQ(rows[0].info, Lines({
        "[Log.Edits]",
        "STATUS_.1=Open", "STATUS_.2=Closed",
        // Zero counts as empty: the new value line stays, with nothing after "=".
        "Discuss_Cmt_.1=5", "Discuss_Cmt_.2=",
        "Date1_.1=39000.5",
        "Date2_.2=39001.25",
        "Number1_.1=1.5", "Number1_.2=2.25",
        "Marker1_.2=1",
        "[Log.Description_]", "Inf=-1,-1,,,,2,,", "Hello", "World",
        "[Log.Resolution_]", "Inf=0,0,16,3,3,1,,", "quick brown fox jumleaps over",
    }));

    // The next row of the table takes the next change ID.
    writer.WriteChangedRecord(7, &orig, false, "", "", "Log", &log);
    // The row is read in the table's own order, where the newest comes last.
    EXPECT_EQ(ChangeRows().back().changeId, 2);
}

// A save that changed nothing the writer records leaves no row (an empty row would stand in
// the history as a change without information); the next real change takes the next ID.
TEST_F(ChangeHistoryTest, NothingChangedWritesNoRow)
{
    TTable log;
    OpenTable(log, tnLog);
    log.Insert();
    log.FieldByName(fn_ID)->SetAsInteger(3);
    log.FieldByName(fn_Title)->SetAsString("Same");
    log.FieldByName(fn_UPDATED)->SetAsDateTime(45001);
    log.Post();
    // The record isn't touched after this, so old and new values are equal.
    QStringList orig = OrigValues(log);
    writer.WriteChangedRecord(3, &orig, false, "", "", "Log", &log);
    EXPECT_FALSE(writer.Posted());
    // Posted() alone could be false with an empty row left behind, so the table is read as well.
    EXPECT_TRUE(ChangeRows().empty());
    EXPECT_FALSE(changeTable.Active());

    log.Edit();
    log.FieldByName(fn_Title)->SetAsString("Other");
    log.Post();
    writer.WriteChangedRecord(3, &orig, false, "", "", "Log", &log);
    EXPECT_TRUE(writer.Posted());
    const auto rows = ChangeRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 3);
    // This test puts no user name in the record; USER1 is the writer's LoginId.
    EXPECT_EQ(rows[0].updatedBy, "USER1");
    // The second save leaves the stamp alone, so the value from the insert is still the one used.
    EXPECT_EQ(rows[0].updated, 45001);
    EXPECT_TRUE(rows[0].info.contains("Other"));
}

// A time record as the relation and time tables record it, on a desktop whose decimal
// separator is ",": the stored text still has "." and unchanged dates are no change.
TEST_F(ChangeHistoryTest, TimeRecordEditWithKeyLinesOnACommaDesktop)
{
    // Set in the test body, after the fixture's US format is in place, so the comma applies while
    // the writer runs.
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = '.';
    TFilterTable time;
    // Here the table itself keeps the old values, in OrigValues, in place of the list that
    // OrigValues() builds for the other tests.
    time.SetUseOrigValues(true);
    OpenTable(time, tnLogTime);
    time.Insert();
    time.FieldByName(fnID_)->SetAsInteger(7);
    time.FieldByName(fnTime_ID_)->SetAsInteger(1);
    time.FieldByName(fnPerson_)->SetAsString("USER1");
    time.FieldByName(fnStart_Time_)->SetAsDateTime(39000.375);
    time.FieldByName(fnEnd_Time_)->SetAsDateTime(39000.5);
    time.FieldByName(fnDescription_)->SetAsString("fixed the printer");
    time.FieldByName(fnUpdated_)->SetAsDateTime(39000.25);
    time.Post();

    // Taken after the insert is posted and before the edit; later it would hold the new values and
    // the writer would find no difference.
    time.SaveOrigValues();
    time.Edit();
    // 13.0 / 24 has no finite decimal form. The expected text carries it to 15 significant digits,
    // 39000.5416666667.
    time.FieldByName(fnEnd_Time_)->SetAsDateTime(39000 + 13.0 / 24);
    time.FieldByName(fnDescription_)->SetAsString("fixed the big printer");
    time.FieldByName(fnUpdated_)->SetAsDateTime(39000.625);
    time.Post();
    writer.WriteChangedRecord(7, time.OrigValues.get(), false, "", "", "LogTime", &time);

    // Person_ and Start_Time_ didn't change. They appear without .1 or .2 to tell which time
    // record was edited. In the memo, 10 letters precede the change, none are removed and the 4 of
    // "big " are added.
    EXPECT_EQ(ChangeRows().at(0).info, Lines({
        "[LogTime.Edits]",
        "Person_=USER1",
        "Start_Time_=39000.375",
        "End_Time_.1=39000.5", "End_Time_.2=39000.5416666667",
        "[LogTime.Description_]", "Inf=1,1,10,0,4,1,,", "fixed the big printer",
    }));
    EXPECT_EQ(ChangeRows().at(0).updated, 39000.625);
}

TEST_F(ChangeHistoryTest, DeletedRecordListsOnlyOldValues)
{
    TFilterTable time;
    time.SetUseOrigValues(true);
    OpenTable(time, tnLogTime);
    time.Insert();
    time.FieldByName(fnID_)->SetAsInteger(7);
    time.FieldByName(fnTime_ID_)->SetAsInteger(2);
    time.FieldByName(fnPerson_)->SetAsString("USER2");
    time.FieldByName(fnStart_Time_)->SetAsDateTime(39000.5);
    time.FieldByName(fnUpdated_)->SetAsDateTime(39000.25);
    time.Post();
    // Must come before Delete, after which the record's values can't be read from the table.
    time.SaveOrigValues();
    time.Delete();
    // With true for a deletion, the text is built from the saved values alone, hence only .1
    // lines.
    writer.WriteChangedRecord(7, time.OrigValues.get(), true, "", "", "LogTime", &time);

    const auto rows = ChangeRows();
    ASSERT_EQ(rows.size(), 1u);
    // The deleted record's own stamp, 39000.25, is not used: it tells when the record was last
    // saved, not when it was deleted.
    EXPECT_EQ(rows[0].updated, 45000.5);
    // The end time was never filled. It still gets a line, without a suffix and with nothing after
    // the equals sign.
    EXPECT_EQ(rows[0].info, Lines({
        "[LogTime.Edits]",
        "ID_.1=7", "Time_ID_.1=2", "Person_.1=USER2", "Start_Time_.1=39000.5",
        "End_Time_=",
    }));
}

TEST_F(ChangeHistoryTest, KeyFieldsAreFoundWhateverTheLetterCase)
{
    TTable notes;
    OpenTable(notes, tnLogCmt);
    notes.Insert();
    notes.FieldByName(fn_ID)->SetAsInteger(7);
    notes.FieldByName(fn_Comment_ID)->SetAsInteger(3);
    notes.FieldByName(fn_Comments)->SetAsString("first");
    notes.Post();
    const QStringList orig = OrigValues(notes);
    notes.Edit();
    notes.FieldByName(fn_Comments)->SetAsString("second");
    notes.Post();
    // "first" and "second" share no letters at either end, so the change starts at 0, removes 5
    // letters and adds 6, and the excerpt is the two words run together.
    writer.WriteChangedRecord(7, &orig, false, "", "", "LogCmt", &notes);
    // The list holds "Comment_id_"; the column is "Comment_ID_".
    EXPECT_EQ(ChangeRows().at(0).info, Lines({
        "[LogCmt.Edits]", "Comment_ID_=3",
        "[LogCmt.Comments_]", "Inf=1,1,0,5,6,1,,", "firstsecond",
    }));
}

// A write that fails leaves no half-filled row, and the writer works again afterwards.
TEST_F(ChangeHistoryTest, FailedWriteLeavesNoRow)
{
    TTable log;
    OpenTable(log, tnLog);
    log.Insert();
    log.FieldByName(fn_ID)->SetAsInteger(9);
    log.FieldByName(fn_Title)->SetAsString("Nine");
    log.Post();
    // An empty list means that there are no old values, so each filled field counts as new and is
    // listed with .2 only.
    const QStringList orig;
    // SQLite runs the trigger before the insert, and RAISE(ABORT) makes the statement fail. The
    // error thus comes from the database while the writer is posting its row.
    log.Database()->Execute("CREATE TRIGGER no_history BEFORE INSERT ON " + tnLogChg
                            + " BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    EXPECT_THROW(writer.WriteChangedRecord(9, &orig, false, "", "", "Log", &log), Exception);
    EXPECT_FALSE(writer.Posted());
    // The writer must close the table after an error as well, or the next write would start on a
    // table left in insert state.
    EXPECT_FALSE(changeTable.Active());
    EXPECT_TRUE(ChangeRows().empty());

    // The same writer object is used again, without being set up anew.
    log.Database()->Execute("DROP TRIGGER no_history");
    writer.WriteChangedRecord(9, &orig, false, "", "", "Log", &log);
    EXPECT_TRUE(writer.Posted());
    ASSERT_EQ(ChangeRows().size(), 1u);
    // The refused row took no number, so the first stored change has ID 1.
    EXPECT_EQ(ChangeRows().at(0).changeId, 1);
    EXPECT_EQ(ChangeRows().at(0).info, Lines({"[Log.Edits]", "ID_.2=9", "Title_.2=Nine"}));
}

// One call of BuildMemoExcerpt with its expected lines; a and b are the two texts that it passes
// through to the Inf line.
struct ExcerptCase
{
    const char* name;
    QString oldText, newText, a, b;
    QStringList expected;
};

// After the first two values, Inf gives the offset of the change within the excerpt, the letters
// removed and the letters added. The sixth value equals the number of text lines that follow in
// each case here. The removed letters stand directly before the added ones.
TEST(MemoExcerpt, WordsAroundTheChange)
{
    // In the long sentence the excerpt starts at "quick", so the offset is 16 and not 20, and the
    // leading 0,0 goes with text cut off at both ends; 1,1 goes with an excerpt that covers the
    // whole text. An empty old text gives -1,-1 and the full new text. In the second-line case the
    // line break counts as two: 10 + 2 + 7 = 19. The texts "A" and "B" come out in reverse order,
    // B first.
    const ExcerptCase cases[] = {
        {"first fill", "", "line one\r\nline two", "", "", {"Inf=-1,-1,,,,2,,", "line one", "line two"}},
        {"one word in a long sentence", "the quick brown fox jumps over the lazy dog today",
         "the quick brown fox leaps over the lazy dog today", "", "",
         {"Inf=0,0,16,3,3,1,,", "quick brown fox jumleaps over"}},
        {"short text, pass-through texts", "abc", "abd", "A", "B", {"Inf=1,1,2,1,1,1,B,A", "abcd"}},
        {"cleared", "old text", "", "", "", {"Inf=1,1,0,8,0,1,,", "old text"}},
        {"second line", "first line\r\nsecond line here", "first line\r\nsecond row here", "", "",
         {"Inf=1,1,19,4,3,2,,", "first line", "second linerow here"}},
        {"appended", "abc def", "abc def ghi", "", "", {"Inf=1,1,7,0,4,1,,", "abc def ghi"}},
    };
    // The case name is printed on a failure, since the line number is the same for each case.
    for (const ExcerptCase& c : cases)
        EXPECT_EQ(BuildMemoExcerpt(c.newText, c.oldText, c.a, c.b), c.expected) << c.name;
}

} // namespace
