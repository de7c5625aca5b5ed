// The row reader of the ODBC driver on the PostgreSQL server the test command starts on
// loopback: every value it hands over (raw and through Value) must be what the Qt
// driver reads from the same row, across fetch blocks, for texts longer than the bound
// buffer, with bound parameters; a failed statement or fetch raises the mapped engine
// error and never reads as the end of the rows.
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/rowreader.h"
#include "testenv.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture that gives each test its own open ODBC database on the PostgreSQL test server and
// removes the one table the test may have made. Connect is static, so a test can also open a
// second database with a different connection string.
class OdbcReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { db = Connect(vesktest::pgConnectionString()); }
    void TearDown() override
    {
        // The table name stays empty in tests that never call NewTable, and db is null when
        // Connect threw in SetUp, so both are checked before dropping. A failed drop is recorded
        // as a test failure, and the database is still released afterwards.
        if (!table.isEmpty() && db && db->Connected()) {
            try {
                db->Execute(QStringLiteral("DROP TABLE %1").arg(table));
            } catch (const EDBEngineError& e) {
                ADD_FAILURE() << e.Message().toStdString();
            }
        }
        db.reset();
    }

    static std::unique_ptr<TDatabase> Connect(const QString& conn)
    {
        auto d = std::make_unique<TDatabase>();
        // The counter gives every TDatabase in the run a different name, including two that are
        // alive in the same test.
        d->SetDatabaseName(QStringLiteral("ODBCREADER%1").arg(++counter));
        d->SetDriverName(QStringLiteral("ODBC"));
        d->Params() << QStringLiteral("ODBC CONNECT STRING=") + conn;
        d->Open();
        return d;
    }

    // Makes a name of R plus 12 hex digits, which starts with a letter and so needs no quotes in
    // SQL. It also stores the name for TearDown, which drops only the last one: a second call in
    // the same test would leave the first table behind.
    QString NewTable()
    {
        table = QStringLiteral("R%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        return table;
    }

    static int counter;
    std::unique_ptr<TDatabase> db;
    QString table;
};

int OdbcReaderTest::counter = 0;

// The field type whose canonical value (FromStorage) a raw date or time stands for.
TFieldType DateTypeOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    default: return ftDateTime;
    }
}

} // namespace

TEST_F(OdbcReaderTest, ReadsEveryValueAsTheQtDriverDoes)
{
    const QString t = NewTable();
    db->Execute(QStringLiteral("CREATE TABLE %1 (ID_ integer PRIMARY KEY, Small_ smallint, Big_ bigint, Real8_ double precision, "
                               "Num_ numeric(12,2), Real4_ real, Name_ varchar(12), Notes_ text, Day_ date, At_ time, "
                               "Stamp_ timestamp, Data_ bytea)").arg(t));
    // Over two fetch blocks, with every column NULL in some rows, non-ASCII texts, texts
    // and bytes far beyond the bound buffer next to short ones, an empty text.
    db->Execute(QStringLiteral(
        "INSERT INTO %1 SELECT i, CASE WHEN i %% 11 = 0 THEN NULL ELSE (i %% 300) - 150 END, "
        "CASE WHEN i %% 13 = 0 THEN NULL ELSE i * 10000000000 END, CASE WHEN i %% 7 = 0 THEN NULL ELSE i / 3.0 END, "
        "CASE WHEN i %% 5 = 0 THEN NULL ELSE i * 1.25 END, CASE WHEN i %% 9 = 0 THEN NULL ELSE i / 7.0 END, "
        "CASE WHEN i %% 17 = 0 THEN NULL WHEN i %% 3 = 0 THEN 'Zoë ' || i WHEN i %% 3 = 1 THEN '' ELSE 'N' || i END, "
        "CASE WHEN i %% 19 = 0 THEN NULL WHEN i %% 97 = 1 THEN repeat('Ärger über € ', 400) || i "
        "     WHEN i %% 101 = 2 THEN repeat('x', 5000) ELSE 'note ' || i END, "
        "CASE WHEN i %% 23 = 0 THEN NULL ELSE date '1899-12-01' + i * 37 END, "
        "CASE WHEN i %% 29 = 0 THEN NULL ELSE time '00:00:00' + i * interval '37 seconds' END, "
        "CASE WHEN i %% 31 = 0 THEN NULL ELSE timestamp '1850-03-01 10:11:12.345' + i * interval '17 days 1 hour 3.217 seconds' END, "
        "CASE WHEN i %% 37 = 0 THEN NULL WHEN i %% 41 = 1 THEN decode(repeat('00ff10', 900), 'hex') ELSE decode('00ff', 'hex') END "
        "FROM generate_series(1, 1300) AS i").arg(t).replace(QStringLiteral("%%"), QStringLiteral("%")));

    // ORDER BY on the primary key fixes the row order. The comparison relies on it, because the
    // reader and the Qt query run the statement separately and are then stepped in pairs.
    const QString sql = QStringLiteral("SELECT ID_, Small_, Big_, Real8_, Num_, Real4_, Name_, Notes_, Day_, At_, Stamp_, Data_ "
                                       "FROM %1 ORDER BY ID_").arg(t);
    std::unique_ptr<TRowReader> reader = db->OpenRowReader(sql);
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->ColumnCount(), 12);
    QSqlQuery q(db->Connection());
    q.setForwardOnly(true);
    ASSERT_TRUE(q.exec(sql));

    TRawValue raw[12];
    int rows = 0;
    while (q.next()) {
        // Every third row only through Value, as a walk reads it.
        const bool rawToo = rows % 3 != 0;
        // A null argument moves to the next row without filling raw, so on those rows only Value
        // can be checked. The assertion ends the test if the reader runs out before the Qt query
        // does.
        ASSERT_TRUE(reader->Next(rawToo ? raw : nullptr)) << rows;
        ++rows;
        for (int c = 0; c < 12; ++c) {
            SCOPED_TRACE(testing::Message() << "row " << rows << " column " << c);
            const QVariant expected = q.value(c);
            const QVariant got = reader->Value(c);
            // The type is compared as well as the value, since QVariant equality may convert
            // between numeric types and would let an int pass for a qint64.
            EXPECT_EQ(got.metaType(), expected.metaType());
            EXPECT_EQ(got.isNull(), expected.isNull());
            EXPECT_EQ(got, expected);
            if (!rawToo)
                continue;
            // A NULL must be marked in Storage. The payload fields are not looked at for it, so
            // the switch below sees only real values.
            if (expected.isNull()) {
                EXPECT_EQ(raw[c].Storage, TRawValue::Null);
                continue;
            }
            switch (expected.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
                // Storage is asserted before the payload is read, because it tells which member
                // holds the value. Both integer widths share Int, hence the comparison as qint64.
                ASSERT_EQ(raw[c].Storage, TRawValue::Integer);
                EXPECT_EQ(raw[c].Int, expected.toLongLong());
                break;
            case QMetaType::Double:
                ASSERT_EQ(raw[c].Storage, TRawValue::Float);
                // The comparison is exact, without a tolerance: i / 3.0 must arrive as the same
                // double through both drivers.
                EXPECT_EQ(raw[c].Real, expected.toDouble());
                break;
            case QMetaType::QString:
                ASSERT_EQ(raw[c].Storage, TRawValue::Text);
                // Raw text is UTF-8 and Length counts bytes, not characters: 'Zoë 3' has 5
                // characters but 6 bytes. Building the array with the length also makes a cut-off
                // long text fail.
                EXPECT_EQ(QByteArray(raw[c].Data, raw[c].Length), expected.toString().toUtf8());
                break;
            case QMetaType::QByteArray:
                ASSERT_EQ(raw[c].Storage, TRawValue::Blob);
                EXPECT_EQ(QByteArray(raw[c].Data, raw[c].Length), expected.toByteArray());
                break;
            default:
                // Dates and times: the value the layer reads from the Qt driver's.
                ASSERT_EQ(raw[c].Storage, TRawValue::Float);
                EXPECT_EQ(raw[c].Real, FromStorage(DateTypeOf(expected), expected).toDouble());
                break;
            }
        }
    }
    EXPECT_EQ(rows, 1300);
    // Asked twice, since the end must be stable: a further call after the last row has to return
    // false again.
    EXPECT_FALSE(reader->Next(raw));
    EXPECT_FALSE(reader->Next(raw));
}

TEST_F(OdbcReaderTest, BindsParametersAsTheQtDriverDoes)
{
    const QString t = NewTable();
    db->Execute(QStringLiteral("CREATE TABLE %1 (ID_ integer, Name_ varchar(20), Amount_ double precision, Stamp_ timestamp, "
                               "Day_ date)").arg(t));
    const QDateTime stamp(QDate(2024, 2, 29), QTime(23, 59, 58, 125));
    db->Execute(QStringLiteral("INSERT INTO %1 VALUES (1, 'Zoë', 1.5, ?, ?)").arg(t), {stamp, QDate(2024, 3, 1)});
    db->Execute(QStringLiteral("INSERT INTO %1 VALUES (2, 'B', NULL, NULL, NULL)").arg(t));
    db->Execute(QStringLiteral("INSERT INTO %1 VALUES (3000000, 'C', 2, NULL, NULL)").arg(t));

    struct Case
    {
        QString where;
        QVariantList binds;
        std::vector<qint64> ids;
    };
    // Rows 1, 2 and 3000000 have the amounts 1.5, NULL and 2, so Amount_ > 1.75 finds only
    // 3000000. A null bound to Name_ = ? matches nothing, not even a NULL name, which leaves row 2
    // to the ID_ half of the OR.
    const std::vector<Case> cases = {
        {QStringLiteral("ID_ IN (?, ?)"), {qint64(1), qint64(3000000)}, {1, 3000000}},
        {QStringLiteral("ID_ = ?"), {2}, {2}},
        {QStringLiteral("Name_ = ?"), {QStringLiteral("Zoë")}, {1}},
        {QStringLiteral("Amount_ > ?"), {1.75}, {3000000}},
        {QStringLiteral("Stamp_ = ?"), {stamp}, {1}},
        {QStringLiteral("Day_ = ?"), {QDate(2024, 3, 1)}, {1}},
        {QStringLiteral("Name_ = ? OR ID_ = ?"), {QVariant(QMetaType::fromType<QString>()), 2}, {2}},
        {QStringLiteral("? IS NULL AND ID_ = ?"), {QVariant(QMetaType::fromType<int>()), 3000000}, {3000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where.toStdString());
        std::unique_ptr<TRowReader> reader =
            db->OpenRowReader(QStringLiteral("SELECT ID_ FROM %1 WHERE %2 ORDER BY ID_").arg(t, c.where), c.binds);
        ASSERT_TRUE(reader);
        std::vector<qint64> ids;
        TRawValue id;
        while (reader->Next(&id))
            ids.push_back(id.Int);
        EXPECT_EQ(ids, c.ids);
    }
    // A statement without rows, and one without a result set at all.
    std::unique_ptr<TRowReader> none = db->OpenRowReader(QStringLiteral("SELECT ID_ FROM %1 WHERE ID_ < 0").arg(t));
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->Next(nullptr));
    std::unique_ptr<TRowReader> update = db->OpenRowReader(QStringLiteral("UPDATE %1 SET ID_ = ID_ WHERE ID_ < 0").arg(t));
    // A statement without a result set still yields a reader, one that is at its end from the
    // start. Null has another meaning, as the SQLite test shows.
    ASSERT_TRUE(update);
    EXPECT_FALSE(update->Next(nullptr));
}

TEST_F(OdbcReaderTest, FailuresRaiseTheMappedEngineError)
{
    struct Case
    {
        QString sql;
        int code;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("SELEC 1"), DBIERR_SQLSYNTAX},
        {QStringLiteral("SELECT * FROM NoSuchTable_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8)),
         DBIERR_NOSUCHTABLE},
        {QStringLiteral("SELECT NoSuchColumn_ FROM generate_series(1, 2)"), DBIERR_INVALIDFIELDNAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        try {
            // The error has to come from opening the reader, before any Next. Reaching the
            // following line means that the statement was accepted.
            db->OpenRowReader(c.sql, {}, QStringLiteral("Reader test"));
            ADD_FAILURE() << "no error";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code) << e.Message().toStdString();
        }
    }

    // The server fails in the middle of the rows: with a server-side cursor read a few
    // rows at a time, the failure comes with a later fetch, after rows were read.
    auto cursor = Connect(vesktest::pgConnectionString() + QStringLiteral(";UseDeclareFetch=1;Fetch=4"));
    // PostgreSQL keeps an ordinary declared cursor only inside a transaction, so one is opened
    // before the reader and rolled back after it is released.
    cursor->StartTransaction();
    std::unique_ptr<TRowReader> reader =
        cursor->OpenRowReader(QStringLiteral("SELECT 100 / (600 - i) FROM generate_series(1, 2000) AS i"));
    ASSERT_TRUE(reader);
    int read = 0;
    try {
        TRawValue v;
        while (reader->Next(&v))
            ++read;
        ADD_FAILURE() << "the failure read as the end of the rows after " << read;
    } catch (const EDBEngineError& e) {
        EXPECT_NE(e.ErrorCode(), 0);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("division by zero"))) << e.Message().toStdString();
    }
    // The divisor 600 - i is zero at i = 600, so at most 599 rows can be read before the error.
    // Zero rows would mean that the failure came with the first fetch and the later-fetch case was
    // not exercised.
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 600);
    reader.reset();
    cursor->Rollback();
}

TEST_F(OdbcReaderTest, OtherServersKeepTheQtDriver)
{
    auto sqlite = Connect(vesktest::sqliteOdbcConnectionString(vesktest::newTempDir(QStringLiteral("odbcr")) + QStringLiteral("/d.sqlite")));
    // A null reader, not an exception, tells the caller that this server has no row reader, even
    // though the connection also goes through ODBC.
    EXPECT_FALSE(sqlite->OpenRowReader(QStringLiteral("SELECT 1")));
}
