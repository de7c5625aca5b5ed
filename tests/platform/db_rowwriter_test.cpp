// Rows written straight to the engine: every kind of value lands as a statement would
// write it, across the groups the writer forms; deferred indexes come back exactly as
// declared, also when the load fails; and the writer refuses to work outside a
// transaction or on columns the table does not have.
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/rowwriter.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

namespace {

int counter = 0;

std::unique_ptr<TDatabase> OpenLocal()
{
    auto db = std::make_unique<TDatabase>();
    db->SetDatabaseName(QStringLiteral("RW%1").arg(++counter));
    db->SetDirectory(vesktest::newTempDir(QStringLiteral("rowwriter")));
    db->Open();
    return db;
}

// Pairs(Key_ string 20, Part_ integer, Value_ float, Note_ memo, Data_ blob), primary key
// Key_, Part_; a unique index by Part_ and Key_ and a case-insensitive one by Note_.
void MakePairs(TDatabase& db)
{
    TTable t;
    t.SetDatabaseName(db.DatabaseName());
    t.SetTableName(QStringLiteral("Pairs"));
    t.FieldDefs().Add(QStringLiteral("Key_"), ftString, 20, true);
    t.FieldDefs().Add(QStringLiteral("Part_"), ftInteger, 0, true);
    t.FieldDefs().Add(QStringLiteral("Value_"), ftFloat);
    t.FieldDefs().Add(QStringLiteral("Note_"), ftMemo);
    t.FieldDefs().Add(QStringLiteral("Data_"), ftBlob);
    t.IndexDefs().Add(QString(), QStringLiteral("Key_;Part_"), ixPrimary | ixUnique);
    t.IndexDefs().Add(QStringLiteral("BY_PART"), QStringLiteral("Part_;Key_"), ixUnique);
    t.IndexDefs().Add(QStringLiteral("BY_NOTE"), QStringLiteral("Note_"), ixCaseInsensitive);
    t.CreateTable();
}

QStringList Schema(TDatabase& db)
{
    QSqlQuery q(db.Connection());
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT type || ' ' || name || ': ' || coalesce(sql, '') FROM sqlite_master "
                                      "WHERE tbl_name = 'Pairs' ORDER BY type, name")));
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

QStringList Rows(TDatabase& db)
{
    QSqlQuery q(db.Connection());
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT Key_, Part_, typeof(Value_), Value_, Note_, hex(Data_) FROM Pairs "
                                      "ORDER BY Key_, Part_")));
    QStringList rows;
    while (q.next()) {
        QStringList cols;
        for (int c = 0; c < 6; ++c)
            cols << (q.value(c).isNull() ? QStringLiteral("null") : q.value(c).toString());
        rows << cols.join(QLatin1Char('|'));
    }
    return rows;
}

TRawValue Text(const std::string& text)
{
    TRawValue v;
    v.Storage = TRawValue::Text;
    v.Data = text.data();
    v.Length = int(text.size());
    return v;
}

TRawValue Integer(qint64 value)
{
    TRawValue v;
    v.Storage = TRawValue::Integer;
    v.Int = value;
    return v;
}

// Row i of the test load, written by the writer and, for comparison, by a statement.
struct TestRow {
    std::string Key, Note, Data;
    int Part;
    double Value;
    bool NullValue;
};

TestRow MakeRow(int i)
{
    TestRow r;
    r.Key = "k" + std::to_string(i / 3) + (i % 7 == 0 ? "\xc3\xa9" : "");   // some keys not ASCII
    r.Part = i % 3;
    r.Value = i * 0.5;
    r.NullValue = i % 5 == 0;
    r.Note = (i % 4 == 0 ? "Note " : "note ") + std::to_string(i % 11);
    r.Data = std::string("\0\x01\xff", 3) + std::to_string(i);
    return r;
}

void WriteRows(TRowWriter& writer, int from, int to)
{
    for (int i = from; i < to; ++i) {
        const TestRow r = MakeRow(i);
        TRawValue values[5];
        values[0] = Text(r.Key);
        values[1] = Integer(r.Part);
        if (!r.NullValue) {
            values[2].Storage = TRawValue::Float;
            values[2].Real = r.Value;
        }
        values[3] = Text(r.Note);
        values[4].Storage = TRawValue::Blob;
        values[4].Data = r.Data.data();
        values[4].Length = int(r.Data.size());
        writer.Add(values);
    }
}

void ExecuteRows(TDatabase& db, int from, int to)
{
    for (int i = from; i < to; ++i) {
        const TestRow r = MakeRow(i);
        db.Execute(QStringLiteral("INSERT INTO Pairs VALUES (?, ?, ?, ?, ?)"),
                   {QString::fromStdString(r.Key), r.Part, r.NullValue ? QVariant() : QVariant(r.Value),
                    QString::fromStdString(r.Note), QByteArray(r.Data.data(), qsizetype(r.Data.size()))});
    }
}

const QStringList Columns = {"Key_", "Part_", "Value_", "Note_", "Data_"};

} // namespace

// Several full groups and a rest, with and without deferred indexes: the same rows as
// statements write, and the same indexes as declared at creation.
TEST(RowWriter, WritesWhatStatementsWrite)
{
    auto expected = OpenLocal();
    MakePairs(*expected);
    expected->StartTransaction();
    ExecuteRows(*expected, 0, 1000);
    expected->Commit();

    for (bool defer : {false, true}) {
        SCOPED_TRACE(defer);
        auto db = OpenLocal();
        MakePairs(*db);
        const QStringList schema = Schema(*db);
        ASSERT_EQ(schema.size(), 4);   // table, primary key and the two indexes
        db->StartTransaction();
        ExecuteRows(*db, 0, 10);
        std::unique_ptr<TRowWriter> writer = db->OpenRowWriter(QStringLiteral("Pairs"), Columns, defer);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(Schema(*db).size(), defer ? 2 : 4);
        WriteRows(*writer, 10, 1000);
        writer->Finish();
        writer.reset();
        db->Commit();
        EXPECT_EQ(Schema(*db), schema);
        EXPECT_EQ(Rows(*db), Rows(*expected));
        TTable table;
        table.SetDatabaseName(db->DatabaseName());
        table.SetTableName(QStringLiteral("Pairs"));
        table.IndexDefs().Update();
        EXPECT_EQ(table.IndexDefs().Count(), 3);
        EXPECT_TRUE(db->VerifyTable(QStringLiteral("Pairs")).isEmpty());
        // The connection's settings are as they were.
        QSqlQuery q(db->Connection());
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA temp_store")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 2);
    }
}

// Writers one after another in a transaction (articles saved in turn), each with its own
// number of rows and some putting the indexes aside: every row lands, whatever the number,
// also when a writer runs statements kept from the one before it.
TEST(RowWriter, WritersInTurnWriteEveryRow)
{
    const int counts[] = {1, 2, 3, 0, 31, 64, 65, 63, 129, 1, 200, 7};
    int total = 0;
    for (int n : counts)
        total += n;
    auto expected = OpenLocal();
    MakePairs(*expected);
    expected->StartTransaction();
    ExecuteRows(*expected, 0, total);
    expected->Commit();

    auto db = OpenLocal();
    MakePairs(*db);
    const QStringList schema = Schema(*db);
    db->StartTransaction();
    int from = 0;
    for (int k = 0; k < int(std::size(counts)); ++k) {
        SCOPED_TRACE(counts[k]);
        std::unique_ptr<TRowWriter> writer = db->OpenRowWriter(QStringLiteral("Pairs"), Columns, k % 4 == 3);
        WriteRows(*writer, from, from + counts[k]);
        writer->Finish();
        from += counts[k];
    }
    db->Commit();
    EXPECT_EQ(Schema(*db), schema);
    EXPECT_EQ(Rows(*db), Rows(*expected));
    EXPECT_TRUE(db->VerifyTable(QStringLiteral("Pairs")).isEmpty());
}

// A load that fails (a key the table holds already) raises the engine's key violation;
// the indexes put aside are back whether the caller rolls back or commits what it had.
TEST(RowWriter, FailedLoadKeepsTheIndexes)
{
    for (bool rollback : {true, false}) {
        SCOPED_TRACE(rollback);
        auto db = OpenLocal();
        MakePairs(*db);
        const QStringList schema = Schema(*db);
        db->StartTransaction();
        ExecuteRows(*db, 0, 10);
        db->Commit();
        db->StartTransaction();
        try {
            std::unique_ptr<TRowWriter> writer = db->OpenRowWriter(QStringLiteral("Pairs"), Columns, true);
            WriteRows(*writer, 10, 300);
            WriteRows(*writer, 5, 6);
            writer->Finish();
            ADD_FAILURE() << "a duplicate key was written";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), DBIERR_KEYVIOL) << e.Message().toStdString();
        }
        if (rollback)
            db->Rollback();
        else
            db->Commit();
        EXPECT_EQ(Schema(*db), schema);
        EXPECT_TRUE(db->VerifyTable(QStringLiteral("Pairs")).isEmpty());
        if (rollback)
            EXPECT_EQ(Rows(*db).size(), 10);
    }
}

TEST(RowWriter, NeedsATransactionAndKnownColumns)
{
    auto db = OpenLocal();
    MakePairs(*db);
    EXPECT_THROW(db->OpenRowWriter(QStringLiteral("Pairs"), Columns), EDatabaseError);
    db->StartTransaction();
    try {
        db->OpenRowWriter(QStringLiteral("Pairs"), {"Key_", "Nothing_"});
        ADD_FAILURE() << "an unknown column was accepted";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_INVALIDFIELDNAME);
    }
    try {
        db->OpenRowWriter(QStringLiteral("NoSuchTable"), Columns);
        ADD_FAILURE() << "a missing table was accepted";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_NOSUCHTABLE);
    }
    db->Rollback();
}
