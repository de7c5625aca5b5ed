// The dataset layer on PostgreSQL through ODBC, at 100,000 rows, each figure next to the
// form the layer used to take, measured in the same run on the same server:
//  - a fill of 100,000 rows in one transaction through TDatabase::Execute (one statement
//    reused) next to a fresh statement prepared for every row, and next to one bare
//    prepared QODBC statement on a connection of its own without a savepoint per
//    statement (fill/bare: the layer's fill should take at most twice as long);
//  - opening the table and moving to its last page: ordering by the NOT NULL key without
//    NULLS FIRST/LAST (the index serves it) next to the same SELECT with the clause;
//  - opening a table whose structure this connection has read, next to reading the
//    structure again on every open;
//  - a list view of 100,000 requests (filter on two fields, sort on two) from open to its
//    first page, next to a plain libpq program's work on a connection of its own: the same
//    filter sent to the server, the ID and sort columns of the rows it keeps read in the
//    view's order (sorted by the server, or by the program as the view sorts: the faster
//    of the two is the round's floor), then every column of the first page's 25 rows.
//    Beside it the driver's own floor: the same work by a plain program through the ODBC C
//    API on a connection of its own (columns bound to arrays, a block of rows per fetch),
//    so that the gap between the view and libpq splits into the driver's share and the
//    view's. Beside that the ODBC program doing the part of the view's work the floors
//    leave out: the server tests the priority's range by its own text comparison, the
//    view lists a row only when the program's comparison keeps it, so it reads the
//    priority of every row the server sends and tests it (and, as the view, takes the
//    dates as the server's text). The sides run in turn, after one warm-up each; the last
//    lines give the median of the rounds' ratios with min and max. For the reader of the
//    figures also the three columns through bare QODBC and through the driver's row
//    reader (which the view's scan uses).
// Run: build/bin/odbc_bench "<ODBC connection string>" (or VESK_TEST_PG_ODBC set, as
// scripts/pg-server.sh start prints it). Plain main: the figures are printed in ms.
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "platform/db/database.h"
#include "platform/db/dbimpl.h"
#include "platform/db/rowreader.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <vector>

namespace {

constexpr int Rows = 100000;
// Rounds of the list view and its floors: the figures of one round scatter by a third
// and more on a shared machine, so the medians take many.
constexpr int Rounds = 21;

double Ms(const std::function<void()>& work, int repeat = 1)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repeat; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1e6 / repeat;
}

// The libpq connection of the ODBC connection string's server, database and account; the
// values are passed as parameters, never pasted into a connection text.
PGconn* ConnectLibpq(const QString& OdbcConnect)
{
    QByteArray host = "127.0.0.1", port = "5432", dbname, user, password;
    for (const QString& part : OdbcConnect.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed().toUpper();
        const QByteArray value = part.mid(eq + 1).trimmed().toUtf8();
        if (key == QLatin1String("SERVER"))
            host = value;
        else if (key == QLatin1String("PORT"))
            port = value;
        else if (key == QLatin1String("DATABASE"))
            dbname = value;
        else if (key == QLatin1String("UID"))
            user = value;
        else if (key == QLatin1String("PWD"))
            password = value;
    }
    const char* keys[] = {"host", "port", "dbname", "user", "password", nullptr};
    const char* values[] = {host.constData(), port.constData(), dbname.constData(), user.constData(),
                            password.constData(), nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq connection: %s\n", PQerrorMessage(c));
        PQfinish(c);
        return nullptr;
    }
    return c;
}

// The driver's floor: a plain C program's work through the ODBC C API on a connection of
// its own (the same connection string, so the same driver), with the same SQL text as the
// libpq floor. The ID and the two sort columns are bound to arrays and come a block of rows
// per fetch; every column of the first page's rows is read as text.
// Text comes as SQL_C_WCHAR: SQL_C_CHAR measured the same (within 1%, either way from run
// to run), and this is the Unicode driver's own form and the one the layer's reader binds.
// The open date is bound as the driver's timestamp structure: bound as text, the driver
// parses the server's text into that structure and formats it again, and the floor took
// about a third longer.
class TOdbcFloor
{
public:
    explicit TOdbcFloor(const QString& Connect)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, SQLPOINTER(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        QByteArray text = Connect.toUtf8();
        const SQLRETURN r = SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr,
                                             0, nullptr, SQL_DRIVER_NOPROMPT);
        m_open = SQL_SUCCEEDED(r);
        if (!m_open)
            Report("ODBC connection", SQL_HANDLE_DBC, m_dbc);
    }
    ~TOdbcFloor()
    {
        if (m_open)
            SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    bool IsOpen() const { return m_open; }

    // As libpqFloor: ServerSort, the server orders the rows; otherwise they are sorted
    // here as the view sorts them (the owner ignoring case, the open date, the ID). The
    // time from the query to the first page's text.
    double Run(const QString& View, int& Count, bool ServerSort)
    {
        // Rows a fetch brings: 256 to 4096 measured the same, 16384 slower.
        constexpr SQLULEN Block = 1024;
        constexpr SQLLEN OwnerUnits = 41;   // varchar(40) and the terminator
        QElapsedTimer t;
        t.start();
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
        std::vector<SQLINTEGER> ids(Block);
        std::vector<SQLWCHAR> owners(Block * OwnerUnits);
        std::vector<SQL_TIMESTAMP_STRUCT> dates(Block);
        std::vector<SQLLEN> idLengths(Block), ownerLengths(Block), dateLengths(Block);
        SQLULEN fetched = 0;
        SQLSetStmtAttr(s, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQL_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(Block), 0);
        SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        QByteArray sql = QStringLiteral("SELECT ID_, OWNER_, OPEN_DATE_ FROM %1 WHERE Closed_ = 0 AND "
                                        "UPPER(PRIORITY_) >= '1' AND SUBSTRING(UPPER(PRIORITY_),1,1) <= '3'%2")
                             .arg(View, ServerSort ? QStringLiteral(" ORDER BY OWNER_, OPEN_DATE_, ID_") : QString())
                             .toUtf8();
        if (!SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
            Report("ODBC query", SQL_HANDLE_STMT, s);
            SQLFreeHandle(SQL_HANDLE_STMT, s);
            return 0;
        }
        SQLBindCol(s, 1, SQL_C_SLONG, ids.data(), 0, idLengths.data());
        SQLBindCol(s, 2, SQL_C_WCHAR, owners.data(), OwnerUnits * SQLLEN(sizeof(SQLWCHAR)), ownerLengths.data());
        SQLBindCol(s, 3, SQL_C_TYPE_TIMESTAMP, dates.data(), sizeof(SQL_TIMESTAMP_STRUCT), dateLengths.data());
        struct Row
        {
            std::u16string Owner;
            qint64 Date;   // microseconds in the order of the date and time, -1 for none
            int Id;
        };
        std::vector<int> order;
        std::vector<Row> rows;
        // The driver holds the whole result once the query ran, and knows its rows.
        SQLLEN expected = 0;
        if (SQL_SUCCEEDED(SQLRowCount(s, &expected)) && expected > 0) {
            if (ServerSort)
                order.reserve(size_t(expected));
            else
                rows.reserve(size_t(expected));
        }
        qint64 bytes = 0;
        while (SQL_SUCCEEDED(SQLFetch(s))) {
            for (SQLULEN i = 0; i < fetched; ++i) {
                bytes += ownerLengths[i] + dateLengths[i];
                if (ServerSort) {
                    order.push_back(ids[i]);
                    continue;
                }
                const SQLWCHAR* owner = &owners[i * OwnerUnits];
                const SQLLEN ownerUnits = std::max<SQLLEN>(ownerLengths[i], 0) / SQLLEN(sizeof(SQLWCHAR));
                Row& row = rows.emplace_back();
                row.Owner.resize(size_t(ownerUnits));
                for (SQLLEN k = 0; k < ownerUnits; ++k)
                    row.Owner[size_t(k)] = char16_t(owner[k] < 128 ? std::tolower(owner[k]) : owner[k]);
                const SQL_TIMESTAMP_STRUCT& d = dates[i];
                row.Date = dateLengths[i] == SQL_NULL_DATA
                    ? -1
                    : ((((qint64(d.year) * 13 + d.month) * 32 + d.day) * 24 + d.hour) * 60 + d.minute) * 60000000
                        + qint64(d.second) * 1000000 + d.fraction / 1000;
                row.Id = ids[i];
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        if (!ServerSort) {
            std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                if (const int c = a.Owner.compare(b.Owner); c != 0)
                    return c < 0;
                if (a.Date != b.Date)
                    return a.Date < b.Date;
                return a.Id < b.Id;
            });
            order.reserve(rows.size());
            for (const Row& row : rows)
                order.push_back(row.Id);
        }
        Count = int(order.size());
        ReadPage(View, order);
        return bytes > 0 ? double(t.nsecsElapsed()) / 1e6 : 0.0;
    }

    // Every column of the first page's 25 rows, as text.
    void ReadPage(const QString& View, const std::vector<int>& order)
    {
        QByteArray page;
        for (size_t i = 0; i < order.size() && i < 25; ++i)
            page += (i ? "," : "") + QByteArray::number(order[i]);
        const QByteArray sql = "SELECT * FROM " + View.toUtf8() + " WHERE ID_ IN (" + page + ")";
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
        QString text;
        SQLSMALLINT columns = 0;
        if (SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.constData())), SQL_NTS))
            && SQL_SUCCEEDED(SQLNumResultCols(s, &columns))) {
            SQLWCHAR value[1024];
            constexpr SQLLEN Room = sizeof(value) - sizeof(SQLWCHAR);
            while (SQL_SUCCEEDED(SQLFetch(s)))
                for (SQLUSMALLINT c = 1; c <= columns; ++c) {
                    text.clear();
                    SQLLEN length = 0;
                    SQLRETURN r;
                    // A value longer than the buffer comes in pieces.
                    while (SQL_SUCCEEDED(r = SQLGetData(s, c, SQL_C_WCHAR, value, sizeof(value), &length))
                           && length != SQL_NULL_DATA) {
                        const SQLLEN got = length == SQL_NO_TOTAL || length > Room ? Room : length;
                        text += QStringView(reinterpret_cast<const char16_t*>(value), qsizetype(got / SQLLEN(sizeof(SQLWCHAR))));
                        if (r == SQL_SUCCESS)
                            break;
                    }
                }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    }

    // The view's own work, which Run leaves out: the server's filter keeps the rows whose
    // priority lies in the range by the server's text comparison (its collation), but the
    // view lists a row only when the program's comparison (ASCII capitals, byte order)
    // keeps it, so it reads the priority too and tests the range on every row the server
    // sends. The dates come as the server's ISO text (the cast the view sends) and are
    // turned into a number here; the rows are sorted here, as the view sorts them. Then
    // the first page's 25 rows as in Run.
    double RunViewsWork(const QString& View, int& Count)
    {
        constexpr SQLULEN Block = 1024;
        constexpr SQLLEN PriorityUnits = 11;   // varchar(10) and the terminator
        constexpr SQLLEN OwnerUnits = 41;
        constexpr SQLLEN DateUnits = 33;       // "yyyy-MM-dd HH:mm:ss.zzzzzz" and more
        QElapsedTimer t;
        t.start();
        SQLHSTMT s = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &s);
        std::vector<SQLWCHAR> priorities(Block * PriorityUnits), owners(Block * OwnerUnits), dates(Block * DateUnits);
        std::vector<SQLINTEGER> ids(Block);
        std::vector<SQLLEN> priorityLengths(Block), idLengths(Block), ownerLengths(Block), dateLengths(Block);
        SQLULEN fetched = 0;
        SQLSetStmtAttr(s, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQL_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(Block), 0);
        SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        QByteArray sql = QStringLiteral("SELECT PRIORITY_, ID_, OWNER_, CAST(OPEN_DATE_ AS varchar) FROM %1 WHERE Closed_ = 0 "
                                        "AND UPPER(PRIORITY_) >= '1' AND SUBSTRING(UPPER(PRIORITY_),1,1) <= '3'")
                             .arg(View)
                             .toUtf8();
        if (!SQL_SUCCEEDED(SQLExecDirect(s, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS))) {
            Report("ODBC query", SQL_HANDLE_STMT, s);
            SQLFreeHandle(SQL_HANDLE_STMT, s);
            return 0;
        }
        SQLBindCol(s, 1, SQL_C_WCHAR, priorities.data(), PriorityUnits * SQLLEN(sizeof(SQLWCHAR)), priorityLengths.data());
        SQLBindCol(s, 2, SQL_C_SLONG, ids.data(), 0, idLengths.data());
        SQLBindCol(s, 3, SQL_C_WCHAR, owners.data(), OwnerUnits * SQLLEN(sizeof(SQLWCHAR)), ownerLengths.data());
        SQLBindCol(s, 4, SQL_C_WCHAR, dates.data(), DateUnits * SQLLEN(sizeof(SQLWCHAR)), dateLengths.data());
        struct Row
        {
            std::u16string Owner;
            qint64 Date;   // the date's digits as one number, -1 for none
            int Id;
        };
        std::vector<Row> rows;
        SQLLEN expected = 0;
        if (SQL_SUCCEEDED(SQLRowCount(s, &expected)) && expected > 0)
            rows.reserve(size_t(expected));
        // The text upper-cased (ASCII) against a bound, in the order of their units.
        auto compare = [](const SQLWCHAR* text, SQLLEN units, const char* bound) {
            const SQLLEN boundUnits = SQLLEN(std::strlen(bound));
            for (SQLLEN k = 0; k < units && k < boundUnits; ++k) {
                const SQLWCHAR c = text[k] >= 'a' && text[k] <= 'z' ? SQLWCHAR(text[k] - ('a' - 'A')) : text[k];
                if (c != SQLWCHAR(bound[k]))
                    return c < SQLWCHAR(bound[k]) ? -1 : 1;
            }
            return units == boundUnits ? 0 : (units < boundUnits ? -1 : 1);
        };
        qint64 bytes = 0;
        while (SQL_SUCCEEDED(SQLFetch(s))) {
            for (SQLULEN i = 0; i < fetched; ++i) {
                bytes += ownerLengths[i] + dateLengths[i];
                const SQLWCHAR* priority = &priorities[i * PriorityUnits];
                const SQLLEN priorityUnits = std::max<SQLLEN>(priorityLengths[i], 0) / SQLLEN(sizeof(SQLWCHAR));
                if (compare(priority, priorityUnits, "1") < 0 || compare(priority, std::min<SQLLEN>(priorityUnits, 1), "3") > 0)
                    continue;
                const SQLWCHAR* owner = &owners[i * OwnerUnits];
                const SQLLEN ownerUnits = std::max<SQLLEN>(ownerLengths[i], 0) / SQLLEN(sizeof(SQLWCHAR));
                Row& row = rows.emplace_back();
                row.Owner.resize(size_t(ownerUnits));
                for (SQLLEN k = 0; k < ownerUnits; ++k)
                    row.Owner[size_t(k)] = char16_t(owner[k] < 128 ? std::tolower(owner[k]) : owner[k]);
                row.Date = -1;
                if (dateLengths[i] != SQL_NULL_DATA) {
                    const SQLWCHAR* date = &dates[i * DateUnits];
                    const SQLLEN units = std::min<SQLLEN>(dateLengths[i] / SQLLEN(sizeof(SQLWCHAR)), DateUnits - 1);
                    qint64 digits = 0;
                    for (SQLLEN k = 0; k < units && k < 19; ++k)
                        if (date[k] >= '0' && date[k] <= '9')
                            digits = digits * 10 + (date[k] - '0');
                    row.Date = digits;
                }
                row.Id = ids[i];
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (const int c = a.Owner.compare(b.Owner); c != 0)
                return c < 0;
            if (a.Date != b.Date)
                return a.Date < b.Date;
            return a.Id < b.Id;
        });
        std::vector<int> order;
        order.reserve(rows.size());
        for (const Row& row : rows)
            order.push_back(row.Id);
        Count = int(order.size());
        ReadPage(View, order);
        return bytes > 0 ? double(t.nsecsElapsed()) / 1e6 : 0.0;
    }

private:
    static void Report(const char* What, SQLSMALLINT HandleType, SQLHANDLE Handle)
    {
        SQLCHAR state[6] = {}, message[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(HandleType, Handle, 1, state, &native, message, sizeof(message), &length);
        std::fprintf(stderr, "%s: %s %s\n", What, reinterpret_cast<const char*>(state), reinterpret_cast<const char*>(message));
    }

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_open = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString connect = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("VESK_TEST_PG_ODBC");
    if (connect.isEmpty()) {
        std::fprintf(stderr, "usage: odbc_bench <ODBC connection string>\n");
        return 2;
    }
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("ODBCBENCH"));
    db.SetDriverName(QStringLiteral("ODBC"));
    db.Params() << QStringLiteral("ODBC CONNECT STRING=") + connect;
    db.Open();
    const QString table = QStringLiteral("BenchRequests");
    db.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
    db.Execute(QStringLiteral("CREATE TABLE %1 (ID_ integer NOT NULL, Title_ varchar(60), Status_ integer, "
                              "OPEN_DATE_ timestamp, PRIMARY KEY (ID_))").arg(table));
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?)").arg(table);
    auto row = [](int i) -> QVariantList {
        return {i, QStringLiteral("Request %1").arg(i), i % 7, QDateTime(QDate(2020, 1, 1).addDays(i % 900), QTime(9, 30))};
    };
    const double fillReused = Ms([&] {
        db.StartTransaction();
        for (int i = 1; i <= Rows; ++i)
            db.Execute(insert, row(i));
        db.Commit();
    });
    db.Execute(QStringLiteral("TRUNCATE TABLE %1").arg(table));
    const double fillFresh = Ms([&] {
        db.StartTransaction();
        for (int i = 1; i <= Rows; ++i) {
            QSqlQuery q(db.Connection());
            q.prepare(insert);
            const QVariantList v = row(i);
            for (int k = 0; k < v.size(); ++k)
                q.bindValue(k, v[k]);
            q.exec();
        }
        db.Commit();
    });
    db.Execute(QStringLiteral("TRUNCATE TABLE %1").arg(table));
    double fillBare = 0;
    {
        QSqlDatabase bare = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("odbc_bench_bare"));
        bare.setDatabaseName(connect + QStringLiteral(";Protocol=7.4-0"));
        if (!bare.open()) {
            std::fprintf(stderr, "bare connection: %s\n", qPrintable(bare.lastError().text()));
            return 1;
        }
        fillBare = Ms([&] {
            bare.transaction();
            QSqlQuery q(bare);
            q.prepare(insert);
            for (int i = 1; i <= Rows; ++i) {
                const QVariantList v = row(i);
                for (int k = 0; k < v.size(); ++k)
                    q.bindValue(k, v[k]);
                q.exec();
            }
            bare.commit();
        });
    }
    QSqlDatabase::removeDatabase(QStringLiteral("odbc_bench_bare"));
    db.Execute(QStringLiteral("ANALYZE %1").arg(table));

    auto lastPage = [&](const QString& nulls) {
        QSqlQuery q(db.Connection());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT ID_, Title_, Status_, OPEN_DATE_ FROM %1 ORDER BY ID_ DESC%2 LIMIT 64").arg(table, nulls));
        while (q.next()) {
        }
    };
    const double lastWith = Ms([&] { lastPage(QStringLiteral(" NULLS LAST")); }, 20);
    const double lastWithout = Ms([&] { lastPage(QString()); }, 20);

    TTable t;
    t.SetDatabaseName(QStringLiteral("ODBCBENCH"));
    t.SetTableName(table);
    const double openLast = Ms([&] {
        t.Open();
        t.Last();
        t.Close();
    }, 20);
    const double openReread = Ms([&] {
        db.Internal()->Forget(table);
        t.Open();
        t.Last();
        t.Close();
    }, 20);
    db.Execute(QStringLiteral("DROP TABLE %1").arg(table));

    // The list view: the requests filled on the server in one statement (values as the
    // local benchmark's: five states, priorities 1 to 5 as text, ten owners).
    const QString view = QStringLiteral("ViewRequests");
    db.Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(view));
    db.Execute(QStringLiteral("CREATE TABLE %1 (ID_ integer NOT NULL, Title_ varchar(80), STATUS_ varchar(40), "
                              "PRIORITY_ varchar(10), OWNER_ varchar(40), OPEN_DATE_ timestamp, Closed_ smallint, "
                              "Description_ text, PRIMARY KEY (ID_))").arg(view));
    db.Execute(QStringLiteral(
        "INSERT INTO %1 SELECT i, 'Request number ' || i || ' about something', "
        "(ARRAY['Open','Pending','Review','Hold','Closed'])[1 + (i * 7919) %% 5], ((i * 104729) %% 5 + 1)::text, "
        "(ARRAY['ANNA','BERT','CARL','DORA','EMIL','FAYE','GUS','HANS','IDA','JON'])[1 + (i * 15485863) %% 10], "
        "timestamp '2009-07-08' + ((i * 2654435761) %% 3000000) * interval '1 minute', "
        "CASE WHEN (i * 7919) %% 5 = 4 THEN 1 ELSE 0 END, repeat('A description of the request. ', 8) "
        "FROM generate_series(1::bigint, %2) AS i").arg(view).arg(Rows).replace(QStringLiteral("%%"), QStringLiteral("%")));
    db.Execute(QStringLiteral("ANALYZE %1").arg(view));
    auto openView = [&](int& count) {
        TFilterTable v;
        v.SetDatabaseName(QStringLiteral("ODBCBENCH"));
        v.SetTableName(view);
        v.Sorts = QStringList{QStringLiteral("OWNER_"), QStringLiteral("OPEN_DATE_")};
        v.Filters->AddValue(QStringLiteral("Closed_"), QStringLiteral("0"))->MatchWhole = true;
        v.Filters->AddRange(QStringLiteral("PRIORITY_"), QStringLiteral("1"), QStringLiteral("3"));
        QElapsedTimer t;
        t.start();
        v.Open();
        int n = 0;
        QString text;
        for (v.First(); !v.Eof() && n < 25; v.Next(), ++n)
            for (int i = 0; i < v.FieldCount(); ++i)
                text = v.Fields(i)->DisplayText();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        count = v.RecNum();
        return ms;
    };
    // The floor: a plain libpq program on a connection of its own sends the same filter,
    // reads the ID and sort columns of the rows the filter keeps in the view's order (the
    // server sorts), then every column of the first page's 25 rows.
    PGconn* pq = ConnectLibpq(connect);
    if (!pq)
        return 1;
    // ServerSort: the server orders the rows; otherwise they are sorted here, as the view
    // sorts them (the owner ignoring case, the open date, the ID).
    auto libpqFloor = [&](int& count, bool ServerSort) {
        QElapsedTimer t;
        t.start();
        const QByteArray sql = QStringLiteral("SELECT ID_, OWNER_, OPEN_DATE_ FROM %1 WHERE Closed_ = 0 AND "
                                              "UPPER(PRIORITY_) >= '1' AND SUBSTRING(UPPER(PRIORITY_),1,1) <= '3'%2")
                                   .arg(view, ServerSort ? QStringLiteral(" ORDER BY OWNER_, OPEN_DATE_, ID_") : QString())
                                   .toUtf8();
        PGresult* r = PQexec(pq, sql.constData());
        std::vector<int> ids;
        qint64 bytes = 0;
        const int n = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : 0;
        ids.reserve(size_t(n));
        if (ServerSort) {
            for (int i = 0; i < n; ++i) {
                ids.push_back(std::atoi(PQgetvalue(r, i, 0)));
                bytes += PQgetlength(r, i, 1) + PQgetlength(r, i, 2);
            }
        } else {
            struct Row
            {
                std::string Owner;
                const char* Date;
                int Id;
            };
            std::vector<Row> rows;
            rows.reserve(size_t(n));
            for (int i = 0; i < n; ++i) {
                std::string owner = PQgetvalue(r, i, 1);
                for (char& ch : owner)
                    ch = char(std::tolower(static_cast<unsigned char>(ch)));
                rows.push_back({std::move(owner), PQgetvalue(r, i, 2), std::atoi(PQgetvalue(r, i, 0))});
                bytes += PQgetlength(r, i, 1) + PQgetlength(r, i, 2);
            }
            std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                if (const int c = a.Owner.compare(b.Owner); c != 0)
                    return c < 0;
                if (const int c = std::strcmp(a.Date, b.Date); c != 0)
                    return c < 0;
                return a.Id < b.Id;
            });
            for (const Row& row : rows)
                ids.push_back(row.Id);
        }
        PQclear(r);
        count = int(ids.size());
        QByteArray page;
        for (size_t i = 0; i < ids.size() && i < 25; ++i)
            page += (i ? "," : "") + QByteArray::number(ids[i]);
        r = PQexec(pq, ("SELECT * FROM " + view.toUtf8() + " WHERE ID_ IN (" + page + ")").constData());
        QString text;
        if (PQresultStatus(r) == PGRES_TUPLES_OK)
            for (int i = 0; i < PQntuples(r); ++i)
                for (int c = 0; c < PQnfields(r); ++c)
                    text = QString::fromUtf8(PQgetvalue(r, i, c), PQgetlength(r, i, c));
        PQclear(r);
        return bytes > 0 ? double(t.nsecsElapsed()) / 1e6 : 0.0;
    };
    TOdbcFloor odbc(connect);
    if (!odbc.IsOpen())
        return 1;
    auto odbcFloor = [&](int& count, bool ServerSort) { return odbc.Run(view, count, ServerSort); };
    int odbcViewCount = 0;
    auto odbcViewsWork = [&] { return odbc.RunViewsWork(view, odbcViewCount); };
    // What QODBC alone needs for the three columns the view reads (ID and the two sort
    // fields; the server tests the filter), for the reader of the figures.
    auto bareColumns = [&]() {
        QElapsedTimer t;
        t.start();
        QSqlQuery q(db.Connection());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT ID_, OWNER_, OPEN_DATE_ FROM %1 WHERE Closed_ = 0 AND UPPER(PRIORITY_) >= '1' AND "
                              "SUBSTRING(UPPER(PRIORITY_),1,1) <= '3'").arg(view));
        QVariant id, owner, date;
        while (q.next()) {
            id = q.value(0);
            owner = q.value(1);
            date = q.value(2);
        }
        return double(t.nsecsElapsed()) / 1e6;
    };
    // The same three columns through the driver's row reader, which the view's scan uses.
    auto readerColumns = [&]() {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<TRowReader> reader = db.OpenRowReader(
            QStringLiteral("SELECT ID_, OWNER_, OPEN_DATE_ FROM %1 WHERE Closed_ = 0 AND UPPER(PRIORITY_) >= '1' AND "
                           "SUBSTRING(UPPER(PRIORITY_),1,1) <= '3'").arg(view));
        TRawValue values[3];
        qint64 sum = 0;
        while (reader && reader->Next(values))
            sum += values[0].Int + values[1].Length;
        return sum > 0 ? double(t.nsecsElapsed()) / 1e6 : 0.0;
    };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    int viewCount = 0, floorCount = 0, odbcCount = 0;
    openView(viewCount);
    libpqFloor(floorCount, true);
    libpqFloor(floorCount, false);
    odbcFloor(odbcCount, true);
    odbcFloor(odbcCount, false);
    odbcViewsWork();
    bareColumns();
    readerColumns();
    // In turn, the side that goes first alternating, and the two reads for the reader of
    // the figures outside the pairs. The floor of a round is the faster of the libpq
    // program's two ways (the server sorts, or the program sorts as the view does); the
    // ODBC program's the same, in the same rounds.
    std::vector<double> viewMs, floorMs, serverSortMs, clientSortMs, columnsMs, readerMs, ratio;
    std::vector<double> odbcMs, odbcServerMs, odbcClientMs, viewOdbcRatio, odbcLibpqRatio;
    std::vector<double> odbcViewMs, viewOdbcViewRatio;
    for (int round = 0; round < Rounds; ++round) {
        auto floorRound = [&] {
            serverSortMs.push_back(libpqFloor(floorCount, true));
            clientSortMs.push_back(libpqFloor(floorCount, false));
            floorMs.push_back(std::min(serverSortMs.back(), clientSortMs.back()));
        };
        auto odbcRound = [&] {
            odbcServerMs.push_back(odbcFloor(odbcCount, true));
            odbcClientMs.push_back(odbcFloor(odbcCount, false));
            odbcMs.push_back(std::min(odbcServerMs.back(), odbcClientMs.back()));
            odbcViewMs.push_back(odbcViewsWork());
        };
        if (round % 2 == 0) {
            viewMs.push_back(openView(viewCount));
            floorRound();
            odbcRound();
        } else {
            odbcRound();
            floorRound();
            viewMs.push_back(openView(viewCount));
        }
        ratio.push_back(viewMs.back() / floorMs.back());
        viewOdbcRatio.push_back(viewMs.back() / odbcMs.back());
        viewOdbcViewRatio.push_back(viewMs.back() / odbcViewMs.back());
        odbcLibpqRatio.push_back(odbcMs.back() / floorMs.back());
        columnsMs.push_back(bareColumns());
        readerMs.push_back(readerColumns());
    }
    PQfinish(pq);
    db.Execute(QStringLiteral("DROP TABLE %1").arg(view));
    if (odbcCount != floorCount)
        std::fprintf(stderr, "the ODBC floor kept %d rows, the libpq floor %d\n", odbcCount, floorCount);
    if (odbcViewCount != viewCount)
        std::fprintf(stderr, "the ODBC floor of the view's work kept %d rows, the view %d\n", odbcViewCount, viewCount);

    std::printf("PostgreSQL through ODBC, %d rows\n", Rows);
    std::printf("fill, TDatabase::Execute (statement reused)   %9.1f ms\n", fillReused);
    std::printf("fill, a statement prepared per row            %9.1f ms   (%.2fx)\n", fillFresh, fillFresh / fillReused);
    std::printf("fill, one bare QODBC statement, no savepoints %9.1f ms\n", fillBare);
    std::printf("fill/bare: %.2f (target at most 2)\n", fillReused / fillBare);
    std::printf("last page, ORDER BY key DESC                  %9.2f ms\n", lastWithout);
    std::printf("last page, ORDER BY key DESC NULLS LAST       %9.2f ms   (%.1fx)\n", lastWith, lastWith / lastWithout);
    std::printf("TTable Open+Last, structure read once         %9.2f ms\n", openLast);
    std::printf("TTable Open+Last, structure read every open   %9.2f ms   (%.1fx)\n", openReread, openReread / openLast);
    std::printf("list view of %d of %d requests, open to first page %9.1f ms\n", viewCount, Rows, median(viewMs));
    std::printf("libpq, same filter, order and page (%d rows), server sorts %9.1f ms\n", floorCount, median(serverSortMs));
    std::printf("libpq, same filter, order and page, program sorts   %9.1f ms\n", median(clientSortMs));
    std::printf("bare QODBC query of the three columns it reads %9.1f ms\n", median(columnsMs));
    std::printf("the same three columns through the row reader  %9.1f ms\n", median(readerMs));
    std::printf("plain ODBC C API, same filter, order and page %9.1f ms\n", median(odbcMs));
    std::printf("plain ODBC C API, also the priority read and tested %9.1f ms\n", median(odbcViewMs));
    auto spread = [&](const char* Name, const std::vector<double>& v) {
        std::printf("%s: %.2f (min %.2f, max %.2f, %d pairs)\n", Name, median(v), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()), int(v.size()));
    };
    spread("view/odbc floor", viewOdbcRatio);
    spread("odbc floor/libpq", odbcLibpqRatio);
    spread("view/odbc floor of the view's work", viewOdbcViewRatio);
    std::printf("view/libpq: %.2f (min %.2f, max %.2f, %d pairs)\n", median(ratio),
                *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()),
                int(ratio.size()));
    return 0;
}
