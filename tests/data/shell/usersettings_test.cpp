// The settings memo keys and the "_Profile_Type" bits the User Setup dialog owns, on a
// real People table, and the rule of who may change a person's password.
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/usersettings.h"
#include "platform/db/table.h"

#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a new server directory with the row of ANN in a real People table. The memo is
// tied to the settings field of that open table, so a change passes from the memo to the field on
// Save and to the database on Post.
class UserSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsSQL = false;
        people.SetDatabaseName(CreateNewServerDirectory(vesktest::newTempDir("server")));
        people.SetTableName(tnPeople);
        people.Open();
        people.Append();
        people.FieldByName(fnPerson_)->SetAsString(QStringLiteral("ANN"));
        // The row is posted before a test starts, so each test must call Edit before it changes a
        // field.
        people.Post();
        memo.MemoField = people.FieldByName(fn_Settings);
    }
    // The row as stored, read back through a table of its own.
    QVariant Stored(const QString& Field)
    {
        // A second table sees only what was posted; reading through the fixture's own table could
        // show the edit buffer instead. No row is searched for, so the value comes from the row on
        // which a newly opened table stands.
        TTable table;
        table.SetDatabaseName(people.DatabaseName());
        table.SetTableName(tnPeople);
        table.Open();
        return table.FieldByName(Field)->Value();
    }

    TTable people;
    // Holds a pointer to a field of the table above. Declared after it, the memo is destroyed
    // first.
    TIniMemo memo;
};

} // namespace

TEST_F(UserSettingsTest, AbsentKeysReadTheirDefaultsAndWrittenOnesComeBack)
{
    memo.Load();
    // Nothing has been written yet, so the hints must equal a default-constructed TUserHints, and
    // a private setting counts as off.
    EXPECT_EQ(ReadUserHints(&memo), TUserHints{});
    EXPECT_FALSE(ReadPrivateSettings(&memo, QStringLiteral("Mail")));
    EXPECT_FALSE(ReadPrivateSettings(&memo, QStringLiteral("Templates")));

    // Save writes into the field of the current row, so the order is Edit, change the memo, Save,
    // Post.
    people.Edit();
    WriteUserHints(&memo, TUserHints{false, true, false});
    WritePrivateSettings(&memo, QStringLiteral("Mail"), true);
    memo.Save();
    people.Post();
    const QString text = Stored(fn_Settings).toString();
    // A switch is stored as a number, 0 for off and -1 for on, and each line ends with CR LF.
    EXPECT_TRUE(text.contains(QStringLiteral("ToolBarHints=0\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("FieldHints=-1\r\n"))) << text.toStdString();

    // A fresh memo has to parse the field again, so the values cannot come from what the first
    // memo still holds in memory.
    TIniMemo again;
    again.MemoField = people.FieldByName(fn_Settings);
    again.Load();
    EXPECT_EQ(ReadUserHints(&again), (TUserHints{false, true, false}));
    EXPECT_TRUE(ReadPrivateSettings(&again, QStringLiteral("Mail")));
    // Only "Mail" was written; a section without the key keeps its default even when another
    // section has it.
    EXPECT_FALSE(ReadPrivateSettings(&again, QStringLiteral("Templates")));
}

TEST_F(UserSettingsTest, EachBitWriterLeavesTheOtherBitsAlone)
{
    struct Case { QVariant before; const char* writer; int arg; int after; };
    // The tab source takes the low four bits and replaces them: 0xA003 with 2 becomes 0xA002,
    // where merely adding bits would leave 3. The notify switch is bit 0x8000 alone: 0x2003 turns
    // into 0xA003 and back. A null field counts as 0.
    const Case cases[] = {
        {QVariant(), "tabs", 3, 0x0003},
        {0x2000 | 0x8000 | 0x0001, "tabs", 1, 0xA001},
        {0x2000 | 0x8000 | 0x0003, "tabs", 2, 0xA002},
        {0x1000 | 0x0040 | 0x0002, "tabs", 3, 0x1043},
        {0x2000 | 0x0003, "notify", 1, 0xA003},
        {0xA003, "notify", 0, 0x2003},
        {QVariant(), "notify", 1, 0x8000},
        {0x3002, "notify", 0, 0x3002},
    };
    for (const Case& c : cases) {
        people.Edit();
        people.FieldByName(fn_Profile_Type)->SetValue(c.before);
        if (QLatin1String(c.writer) == QLatin1String("tabs"))
            WriteProfileBits(people.FieldByName(fn_Profile_Type), c.arg, ptTabSource);
        else
            WriteNotifySwitchesBit(people.FieldByName(fn_Profile_Type), c.arg != 0);
        people.Post();
        // Compares the whole stored number, so a writer that disturbs a foreign bit such as 0x0040
        // or 0x1000 fails here.
        EXPECT_EQ(Stored(fn_Profile_Type).toInt(), c.after) << c.writer << " " << c.arg << " on " << c.before.toInt();
        // The reader masks the same four bits: 0x1043 gives 3.
        EXPECT_EQ(TabSourceBits(people.FieldByName(fn_Profile_Type)), c.after & 15);
    }
    people.Edit();
    people.FieldByName(fn_Profile_Type)->Clear();
    EXPECT_EQ(TabSourceBits(people.FieldByName(fn_Profile_Type)), 0);
    // The cleared value was needed only in the edit buffer, so the edit is dropped and not stored.
    people.Cancel();
}

TEST(PersonAccess, PasswordNeedsAGroupLevelAtLeastTheRowsOnAnotherPersonsRow)
{
    // Levels: Guest -1, User 0, Admin 1, System 2; rights: User 1, Admin 3, System 7.
    struct Case { const char* what; quint8 rights; int level; bool tableAccess; bool own; bool readOnly; int rowLevel;
                  // The two expected results are separate because a row may be open for editing
                  // while its password is not: a user with table access may edit an admin's row,
                  // but level 0 is below 1 and the password stays closed.
                  bool editable; bool password; };
    const Case cases[] = {
        {"user on his own row", 1, 0, false, true, false, 0, true, true},
        {"user on another's row without table access", 1, 0, false, false, false, 0, false, false},
        {"admin with table access on a user", 3, 1, true, false, false, 0, true, true},
        {"admin with table access on an admin", 3, 1, true, false, false, 1, true, true},
        {"admin with table access on the system row", 3, 1, true, false, false, 2, true, false},
        {"user with table access on an admin", 1, 0, true, false, false, 1, true, false},
        {"system on the system row", 7, 2, false, false, false, 2, true, true},
        {"system on anybody", 7, 2, false, false, false, 1, true, true},
        {"guest on his own row", 0, -1, false, true, false, -1, false, false},
        {"own row of a read-only table", 1, 0, false, true, true, 0, false, false},
        {"rules right alone reaches no higher row", 4, 0, false, false, false, 1, true, false},
    };
    // Own row and read-only pull against each other in one case, and read-only wins. A guest gets
    // neither result even on his own row.
    for (const Case& c : cases) {
        TPersonAccess access;
        access.Rights = c.rights;
        access.Level = c.level;
        access.CanUsePeopleTable = c.tableAccess;
        access.OwnRow = c.own;
        access.ReadOnly = c.readOnly;
        access.RowLevel = c.rowLevel;
        EXPECT_EQ(PersonEditable(access), c.editable) << c.what;
        // An equal level is enough: an admin may set another admin's password (1 against 1), but
        // not that of the system row (1 against 2).
        EXPECT_EQ(PasswordEditable(access), c.password) << c.what;
    }
}
