// What the engine underneath reports reaches the program: a damaged database file raises
// instead of ending a walk early, key violations name the violated key's columns, and the
// settings a local database depends on hold when it opens.
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/query.h"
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
