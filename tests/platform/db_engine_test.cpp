// What the engine underneath reports reaches the program: a damaged database file raises
// instead of ending a walk early, key violations name the violated key's columns, the
// settings a local database depends on hold when it opens, and the statements kept for the
// row readers give the rows of their own values, also after the structure changed.
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/query.h"
#include "platform/db/rowreader.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <memory>

namespace {

int counter = 0;

std::unique_ptr<TDatabase> OpenLocal(const QString& dir)
{
    auto db = std::make_unique<TDatabase>();
    db->SetDatabaseName(QStringLiteral("ENG%1").arg(++counter));
    db->SetDirectory(dir);
    db->Open();
    return db;
}

// Log(ID_ integer primary key, Text_ string 200), rows with long texts so that they
// spread over many pages of the file.
void MakeLog(TDatabase& db, int rows)
{
    TTable t;
    t.SetDatabaseName(db.DatabaseName());
    t.SetTableName(QStringLiteral("Log"));
    t.FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
    t.FieldDefs().Add(QStringLiteral("Text_"), ftString, 200);
    t.IndexDefs().Add(QString(), QStringLiteral("ID_"), ixPrimary | ixUnique);
    t.CreateTable();
    db.StartTransaction();
    for (int i = 1; i <= rows; ++i)
        db.Execute(QStringLiteral("INSERT INTO Log VALUES (?, ?)"), {i, QString(150, QChar(u'a' + i % 26))});
    db.Commit();
}

} // namespace

// Garbage over the middle of the file: the walk, a query and a count raise the engine's
// error; none of them ends early as if the rows were all there.
TEST(DbEngine, DamagedPagesRaiseInsteadOfEndingTheWalk)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("damaged"));
    QString file;
    {
        auto db = OpenLocal(dir);
        MakeLog(*db, 2000);
        file = db->DatabaseFile();
    }
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint64 size = f.size();
        ASSERT_GT(size, 64 * 1024);
        f.seek((size / 2) & ~qint64(4095));
        QByteArray garbage(4096, '\0');
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 7919 + 13) & 0xFF);
        f.write(garbage);
    }
    auto db = OpenLocal(dir);
    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(QStringLiteral("Log"));
    int seen = 0;
    try {
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            ++seen;
        FAIL() << "the walk ended after " << seen << " rows without an error";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_FILECORRUPT) << e.Message().toStdString();
    }
    t.Close();

    TQuery q;
    q.SetDatabaseName(db->DatabaseName());
    q.SetSQLText(QStringLiteral("SELECT ID_, Text_ FROM Log"));
    EXPECT_THROW(q.Open(), EDBEngineError);
}

// A key violation carries the columns of the key it broke, whichever key that was.
TEST(DbEngine, KeyViolationNamesTheKeyColumns)
{
    auto db = OpenLocal(vesktest::newTempDir(QStringLiteral("keys")));
    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(QStringLiteral("Notes"));
    t.FieldDefs().Add(QStringLiteral("Master_"), ftString, 10, true);
    t.FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
    t.FieldDefs().Add(QStringLiteral("Code_"), ftString, 10);
    t.IndexDefs().Add(QString(), QStringLiteral("Master_;ID_"), ixPrimary | ixUnique);
    t.IndexDefs().Add(QStringLiteral("ByCode"), QStringLiteral("Code_"), ixUnique);
    t.CreateTable();
    t.Open();
    auto add = [&](const char* master, int id, const char* code) {
        t.Insert();
        t.FieldByName(QStringLiteral("Master_"))->SetAsString(QString::fromLatin1(master));
        t.FieldByName(QStringLiteral("ID_"))->SetAsInteger(id);
        t.FieldByName(QStringLiteral("Code_"))->SetAsString(QString::fromLatin1(code));
        t.Post();
    };
    add("A", 1, "c1");
    struct Case { const char* master; int id; const char* code; QStringList columns; };
    const Case cases[] = {
        {"A", 1, "c2", {QStringLiteral("Master_"), QStringLiteral("ID_")}},
        {"B", 1, "c1", {QStringLiteral("Code_")}},
    };
    for (const Case& c : cases) {
        try {
            add(c.master, c.id, c.code);
            ADD_FAILURE() << "no key violation for " << c.master << c.id;
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), DBIERR_KEYVIOL);
            EXPECT_EQ(e.KeyColumns(), c.columns);
            EXPECT_EQ(ViolatedKeyColumns(e), c.columns);
        }
        t.Cancel();
    }
}

// The file is shared over network folders only with a rollback journal: when another
// program holds it in WAL mode, the journal setting cannot take and opening fails with the
// engine's error instead of working on in a mode the sharing does not survive.
TEST(DbEngine, OpenChecksTheJournalSetting)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("journal"));
    QString file;
    {
        auto db = OpenLocal(dir);
        MakeLog(*db, 3);
        file = db->DatabaseFile();
    }
    const QString other = QStringLiteral("wal-holder");
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
        raw.setDatabaseName(file);
        ASSERT_TRUE(raw.open());
        QSqlQuery q(raw);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) && q.next());
        ASSERT_EQ(q.value(0).toString(), QStringLiteral("wal"));
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Log")) && q.next());
        q.finish();
        try {
            OpenLocal(dir);
            ADD_FAILURE() << "opened while the file is in WAL mode";
        } catch (const EDBEngineError& e) {
            EXPECT_NE(e.ErrorCode(), 0);
            EXPECT_TRUE(e.Message().contains(QStringLiteral("journal_mode"))) << e.Message().toStdString();
        }
        raw.close();
    }
    QSqlDatabase::removeDatabase(other);
}

namespace {

QList<qint64> ReadIDs(TRowReader& reader, int limit = -1)
{
    QList<qint64> ids;
    std::vector<TRawValue> raw(size_t(reader.ColumnCount()));
    while (limit-- != 0 && reader.Next(raw.data()))
        ids << raw[0].Int;
    return ids;
}

} // namespace

// A reader's statement is kept and run again by the next reader of the same text: that one
// starts from the first row with its own values, even when the one before stopped early,
// and two readers of one text at once do not share a statement.
TEST(DbEngine, KeptReaderStatementsStartOverWithTheirOwnValues)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("kept"));
    auto db = OpenLocal(dir);
    MakeLog(*db, 20);
    const QString sql = QStringLiteral("SELECT ID_ FROM Log WHERE ID_ <= ? ORDER BY ID_");
    {
        auto first = db->OpenRowReader(sql, {5});
        ASSERT_TRUE(first);
        EXPECT_EQ(ReadIDs(*first, 2), (QList<qint64>{1, 2}));
    }
    {
        auto again = db->OpenRowReader(sql, {3});
        EXPECT_EQ(ReadIDs(*again), (QList<qint64>{1, 2, 3}));
        EXPECT_EQ(ReadIDs(*again), QList<qint64>());
    }
    auto a = db->OpenRowReader(sql, {2});
    auto b = db->OpenRowReader(sql, {4});
    std::vector<TRawValue> raw(1);
    QList<qint64> fromA, fromB;
    for (int i = 0; i < 4; ++i) {
        if (a->Next(raw.data()))
            fromA << raw[0].Int;
        if (b->Next(raw.data()))
            fromB << raw[0].Int;
    }
    EXPECT_EQ(fromA, (QList<qint64>{1, 2}));
    EXPECT_EQ(fromB, (QList<qint64>{1, 2, 3, 4}));
    a.reset();
    b.reset();
    // The database closes and opens again with statements kept.
    db->Close();
    db->Open();
    auto reopened = db->OpenRowReader(sql, {1});
    EXPECT_EQ(ReadIDs(*reopened), (QList<qint64>{1}));
}

// A structure change by another program: a kept statement is prepared again by the
// engine; one whose columns changed under it raises instead of reading past its reader's
// values, and the same text then reads the new columns. A change through the layer drops
// the kept statements.
TEST(DbEngine, KeptReaderStatementsFollowStructureChanges)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("keptddl"));
    auto db = OpenLocal(dir);
    MakeLog(*db, 3);
    const QString named = QStringLiteral("SELECT ID_ FROM Log ORDER BY ID_");
    const QString star = QStringLiteral("SELECT * FROM Log ORDER BY ID_");
    EXPECT_EQ(ReadIDs(*db->OpenRowReader(named)), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(db->OpenRowReader(star)->ColumnCount(), 2);
    const QString other = QStringLiteral("ddl-elsewhere");
    {
        QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), other);
        raw.setDatabaseName(db->DatabaseFile());
        ASSERT_TRUE(raw.open());
        QSqlQuery q(raw);
        ASSERT_TRUE(q.exec(QStringLiteral("ALTER TABLE Log ADD COLUMN Extra_ INTEGER")));
        q.finish();
        raw.close();
    }
    QSqlDatabase::removeDatabase(other);
    EXPECT_EQ(ReadIDs(*db->OpenRowReader(named)), (QList<qint64>{1, 2, 3}));
    {
        auto stale = db->OpenRowReader(star);
        std::vector<TRawValue> raw(size_t(stale->ColumnCount()));
        EXPECT_THROW(stale->Next(raw.data()), EDBEngineError);
    }
    EXPECT_EQ(db->OpenRowReader(star)->ColumnCount(), 3);
    db->Execute(QStringLiteral("CREATE TABLE Other_ (A_ INTEGER)"));
    db->Execute(QStringLiteral("ALTER TABLE Log ADD COLUMN More_ INTEGER"));
    EXPECT_EQ(db->OpenRowReader(star)->ColumnCount(), 4);
    EXPECT_EQ(ReadIDs(*db->OpenRowReader(named)), (QList<qint64>{1, 2, 3}));
}

// A read of every row of a database larger than the page cache runs with the engine's
// small cache, and the large one comes back after it (writes need it); inside a
// transaction, or on a database the cache holds, nothing changes.
TEST(DbEngine, LargeScanTakesTheSmallCacheOnlyWhileItRuns)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("largescan"));
    auto db = OpenLocal(dir);
    MakeLog(*db, 3);
    auto cacheSize = [&db] {
        std::unique_ptr<TRowReader> r = db->OpenRowReader(QStringLiteral("PRAGMA cache_size"));
        TRawValue v;
        return r && r->Next(&v) ? v.Int : 0;
    };
    const qint64 large = cacheSize();
    ASSERT_LT(large, -2000);
    {
        const TDatabase::TLargeScanScope scan(*db);
        EXPECT_EQ(cacheSize(), large) << "a database the cache holds";
    }
    db->Execute(QStringLiteral("CREATE TABLE Big (B BLOB)"));
    db->Execute(QStringLiteral("INSERT INTO Big VALUES (zeroblob(?))"), {70 * 1024 * 1024});
    {
        const TDatabase::TLargeScanScope scan(*db);
        EXPECT_EQ(cacheSize(), -2000);
        std::unique_ptr<TRowReader> rows = db->OpenRowReader(QStringLiteral("SELECT ID_ FROM Log ORDER BY ID_"));
        EXPECT_EQ(ReadIDs(*rows), (QList<qint64>{1, 2, 3}));
    }
    EXPECT_EQ(cacheSize(), large);

    db->StartTransaction();
    {
        const TDatabase::TLargeScanScope scan(*db);
        EXPECT_EQ(cacheSize(), large) << "inside a transaction";
    }
    db->Commit();

    {
        const TDatabase::TLargeScanScope scan(*db);
        db->StartTransaction();
        EXPECT_EQ(cacheSize(), large) << "a transaction begun in the middle of a scan";
        db->Execute(QStringLiteral("INSERT INTO Log VALUES (4, 'd')"));
        db->Commit();
    }
    EXPECT_EQ(cacheSize(), large);
}
