// INI text kept in rows of the revisions table.
#include "data/schema/newserverdir.h"
#include "data/shared/revinimemo.h"
#include "data/shared/revisions.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// Fixture with a new server directory whose local revisions table holds the INI texts. The tests
// write through one memo or list and check the result through a second one, or through StoredText.
class RevisionMemoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsSQL = false;
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
        revisions.DatabaseName = databaseDir;
    }

    // The Info_ text of the row of a key, "<none>" when there is no row.
    QString StoredText(const QString& key)
    {
        // Opens a table of its own, so it sees what was really stored and not the lines a memo
        // holds.
        TTable table;
        table.SetDatabaseName(databaseDir);
        table.SetTableName(tnRevTable);
        table.Open();
        if (!table.FindKey({key}))
            return QStringLiteral("<none>");
        return table.FieldByName(fnInfo_)->AsString();
    }

    QString databaseDir;
    TZorvRevisions revisions;
};

} // namespace

TEST_F(RevisionMemoTest, KeyWithoutRowLoadsEmpty)
{
    TIniRevisionList list(QStringLiteral("Knowledge"), QStringLiteral("Keywords"), &revisions);
    // The row key is the file name and the section joined by "$", in lower case.
    EXPECT_EQ(list.Key(), QStringLiteral("knowledge$keywords"));
    // An item from before the load has to go, even though there is no row to replace it.
    list.Items << QStringLiteral("stale");
    list.LoadSection();
    EXPECT_TRUE(list.Items.isEmpty());
    EXPECT_TRUE(list.Lines.isEmpty());
    EXPECT_EQ(list.ReadString(QStringLiteral("keywords"), QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST_F(RevisionMemoTest, ListRoundTripsAndKeepsThePlainTextForm)
{
    TIniRevisionList list(QStringLiteral("knowledge"), QStringLiteral("keywords"), &revisions);
    list.Items = QStringList{QStringLiteral("printer"), QStringLiteral("network"), QStringLiteral("mail")};
    list.SaveSection();
    EXPECT_EQ(StoredText(QStringLiteral("knowledge$keywords")),
              QStringLiteral("[keywords]\r\nprinter\r\nnetwork\r\nmail\r\n"));
    EXPECT_TRUE(revisions.IsUpToDate(QStringLiteral("knowledge$keywords"))) << "the writer's copy is current";

    // This list shares only the tracker with the writer, so its items must come from the row.
    TIniRevisionList other(QStringLiteral("knowledge"), QStringLiteral("keywords"), &revisions);
    other.LoadSection();
    EXPECT_EQ(other.Items, list.Items);
}

TEST_F(RevisionMemoTest, ItemsThatTheIniFormWouldChangeComeBackUnchanged)
{
    // Plain INI text would change several of these: "a=b" looks like a key with a value,
    // "[bracket]" like a section header, and the item with a line break would come back as two.
    const QStringList items{QStringLiteral("a=b"),  QStringLiteral(" leading blank"), QStringLiteral("[bracket]"),
                            QString(),              QStringLiteral("%percent"),        QStringLiteral("'quoted'"),
                            QStringLiteral("two\r\nlines"), QStringLiteral("plain")};
    TIniRevisionList list(QStringLiteral("knowledge"), QStringLiteral("keywords"), &revisions);
    list.Items = items;
    list.SaveSection();

    TIniRevisionList other(QStringLiteral("knowledge"), QStringLiteral("keywords"), &revisions);
    other.LoadSection();
    EXPECT_EQ(other.Items, items);
}

TEST_F(RevisionMemoTest, TextWrittenWithoutEscapesReadsAsWritten)
{
    TIniRevisionMemo memo(QStringLiteral("knowledge"), QStringLiteral("keywords"), &revisions);
    // The memo writes its lines as they are, without the escapes of TIniRevisionList, into the
    // same row the list reads.
    memo.Lines = QStringList{QStringLiteral("[keywords]"), QStringLiteral("x=y"), QStringLiteral("word")};
    memo.Save();

    TIniRevisionList list(QStringLiteral("knowledge"), QStringLiteral("keywords"), &revisions);
    list.LoadSection();
    // "x=y" stays one whole item, and the section header is not counted as one.
    EXPECT_EQ(list.Items, (QStringList{QStringLiteral("x=y"), QStringLiteral("word")}));
}

TEST_F(RevisionMemoTest, MemoReadsAndWritesKeysInItsRow)
{
    TIniRevisionMemo memo(QStringLiteral("VeskSys.ini"), QStringLiteral("Layouts"), &revisions);
    memo.WriteString(QStringLiteral("Layouts"), QStringLiteral("Width"), QStringLiteral("40"));
    memo.WriteBool(QStringLiteral("Layouts"), QStringLiteral("Wide"), true);
    memo.Save();

    TIniRevisionMemo other(QStringLiteral("VeskSys.ini"), QStringLiteral("Layouts"), &revisions);
    // No load call comes first: the memo fetches its row by itself.
    EXPECT_EQ(other.ReadString(QStringLiteral("Layouts"), QStringLiteral("Width"), QString()), QStringLiteral("40"));
    EXPECT_TRUE(other.ReadBool(QStringLiteral("Layouts"), QStringLiteral("Wide"), false));
    // A true value is stored as -1. The row key is in lower case, while the section and the key
    // names keep their spelling.
    EXPECT_EQ(StoredText(QStringLiteral("vesksys.ini$layouts")), QStringLiteral("[Layouts]\r\nWidth=40\r\nWide=-1\r\n"));
}

TEST_F(RevisionMemoTest, SaveWhoseRevisionCannotBeStoredRaisesButKeepsTheText)
{
    // The list has to be built before the tracker moves to another database, since it stays with
    // the one it started from.
    TIniRevisionList list(QStringLiteral("knowledge"), QStringLiteral("keywords"), &revisions);
    // The memo keeps its row in this database; the tracker now writes revisions into a
    // database without RevTable, so the new revision cannot be stored.
    revisions.DatabaseName = vesktest::newTempDir("empty");
    list.Items = QStringList{QStringLiteral("one")};
    // The exception comes after the text is written, so a caller that catches it must not take the
    // row to be unchanged.
    EXPECT_THROW(list.SaveSection(), Exception);
    EXPECT_EQ(StoredText(QStringLiteral("knowledge$keywords")), QStringLiteral("[keywords]\r\none\r\n"));
    // The tracker does not keep a revision that was never stored.
    EXPECT_EQ(revisions.GetCachedRevision(QStringLiteral("knowledge$keywords")), QStringLiteral("-1"));
}
