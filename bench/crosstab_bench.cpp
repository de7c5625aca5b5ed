// Crosstab and CSV export of 100,000 requests against the sqlite3 command-line program on
// the same file, in the same run:
//   1. rows owner, columns status, count       vs  GROUP BY owner, status
//   2. rows owner, columns month, sum of effort vs  GROUP BY owner, strftime month
//   3. CSV export of six columns                vs  sqlite3 -csv of the same columns
// and, when VESK_TEST_PG_ODBC names a PostgreSQL server, crosstab 1 there (figure only).
// Each figure is the best of five runs. Usage: crosstab_bench [requests]
#include "analysis/crosstab.h"
#include "analysis/csvexport.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

double BestOf(int Runs, const std::function<void()>& Work)
{
    double best = 1e99;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer t;
        t.start();
        Work();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void RunSqlite(const QString& File, const QStringList& Options, const QString& Sql, const QString& Out)
{
    QProcess p;
    p.setStandardOutputFile(Out);
    p.start(QStringLiteral("sqlite3"), QStringList(Options) << File << Sql);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
}

void Fill(TDatabase* Db, int Count)
{
    static const char* const statuses[] = {"Open", "Closed", "Waiting", "Testing", "Deferred", "Rejected"};
    Db->StartTransaction();
    for (int i = 1; i <= Count; ++i) {
        const TDateTime opened = EncodeDate(2023, 1, 1) + (i * 7919) % 730 + 0.375;
        Db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, ?, ?, ?, ?, ?)")
                        .arg(tnLog, fn_ID, fn_Title, fn_OWNER, fn_STATUS, fn_Est_Effort, fn_OPEN_DATE),
                    {i, QStringLiteral("Request %1, \"item\" %2").arg(i).arg(i % 97),
                     QStringLiteral("USER%1").arg(i % 50, 2, 10, QLatin1Char('0')),
                     QString::fromLatin1(statuses[i % 6]), (i % 40) * 0.25,
                     QDateTimeFromDateTime(opened)});
    }
    Db->Commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    IsSQL = false;
    FormatSettings = USFormatSettings();
    QTemporaryDir tmp;
    const QString databaseDir = CreateNewServerDirectory(tmp.filePath(QStringLiteral("server")));
    const QString resultDir = tmp.filePath(QStringLiteral("results"));
    QDir().mkpath(resultDir);
    TDatabase* db = Session().OpenDatabase(databaseDir);
    Fill(db, count);
    const QString file = db->DatabaseFile();

    // The program's set-up of calculated fields on scan queries: the month needs the
    // opening date, and the query gets the field and its calculation.
    CalcColumnsHook = [](TDataSet*, QStringList& Columns, int) {
        if (Columns.contains(QStringLiteral("Month_"), Qt::CaseInsensitive))
            Columns << fn_OPEN_DATE;
    };
    auto month = [](TDataSet* D) {
        D->FieldByName(QStringLiteral("Month_"))->SetAsString(FormatDateTime(QStringLiteral("yyyy-mm"), D->FieldByName(fn_OPEN_DATE)->AsDateTime()));
    };
    QueryOpenProc = [month](const QString&, TQuery* Q) {
        Q->CreateField(QStringLiteral("Month_"), ftString, 7, fkCalculated);
        Q->OnCalcFields = month;
    };
    TFilterTable log;
    log.SetDatabaseName(databaseDir);
    log.SetTableName(tnLog);
    RecreateFieldsFromDefs(&log);
    log.CreateField(QStringLiteral("Month_"), ftString, 7, fkCalculated);
    log.OnCalcFields = month;
    log.Open();

    TCrosstab xt;
    xt.SetDatabaseName(resultDir);
    xt.SetSourceDataSet(&log);
    xt.RowFieldName = fn_OWNER;
    auto build = [&] {
        if (!xt.Build()) {
            std::fprintf(stderr, "build failed: %s\n", qPrintable(xt.BuildError));
            std::exit(1);
        }
    };

    std::printf("requests: %d\n", count);
    // 1. Count by owner and status.
    xt.SetColumnFieldName(fn_STATUS);
    xt.SummaryType = xtCount;
    const double count1 = BestOf(5, build);
    const double sql1 = BestOf(5, [&] {
        RunSqlite(file, {}, QStringLiteral("SELECT %1, %2, count(*) FROM %3 GROUP BY %1, %2;").arg(fn_OWNER, fn_STATUS, tnLog),
                  tmp.filePath(QStringLiteral("g1.txt")));
    });
    std::printf("count owner x status: crosstab %.1f ms, sqlite3 GROUP BY %.1f ms, ratio %.2f (%d cells)\n", count1, sql1,
                count1 / sql1, xt.RecordCount());

    // 2. Sum of effort by owner and month (a calculated month field).
    xt.SetColumnFieldName(QStringLiteral("Month_"));
    xt.SummaryType = xtSum;
    xt.SummaryFieldName = fn_Est_Effort;
    const double count2 = BestOf(5, build);
    const double sql2 = BestOf(5, [&] {
        RunSqlite(file, {},
                  QStringLiteral("SELECT %1, strftime('%Y-%m', %2), sum(%3) FROM %4 GROUP BY %1, strftime('%Y-%m', %2);")
                      .arg(fn_OWNER, fn_OPEN_DATE, fn_Est_Effort, tnLog),
                  tmp.filePath(QStringLiteral("g2.txt")));
    });
    std::printf("sum effort owner x month: crosstab %.1f ms, sqlite3 GROUP BY %.1f ms, ratio %.2f (%d columns)\n", count2,
                sql2, count2 / sql2, int(xt.ColumnValues.size()));

    // 3. CSV export of six columns.
    TFilterTable list;
    list.SetDatabaseName(databaseDir);
    list.SetTableName(tnLog);
    list.Open();
    const QStringList shown{fn_ID, fn_Title, fn_OWNER, fn_STATUS, fn_Est_Effort, fn_OPEN_DATE};
    for (int i = 0; i < list.FieldCount(); ++i)
        list.Fields(i)->SetVisible(shown.contains(list.Fields(i)->FieldName(), Qt::CaseInsensitive));
    const double csv = BestOf(5, [&] { WriteTableCSV(&list, tmp.filePath(QStringLiteral("list.csv"))); });
    const double sqlcsv = BestOf(5, [&] {
        RunSqlite(file, {QStringLiteral("-csv"), QStringLiteral("-header")},
                  QStringLiteral("SELECT %1 FROM %2;").arg(shown.join(QStringLiteral(", ")), tnLog),
                  tmp.filePath(QStringLiteral("sqlite.csv")));
    });
    std::printf("CSV export: WriteTableCSV %.1f ms, sqlite3 .mode csv %.1f ms, ratio %.2f\n", csv, sqlcsv, csv / sqlcsv);

    // 4. PostgreSQL through ODBC, when a server is named.
    const QByteArray pg = qgetenv("VESK_TEST_PG_ODBC");
    if (!pg.isEmpty()) {
        IsSQL = true;
        SetSQLDialect(DriverMSSQL);
        TDatabase server;
        server.SetDatabaseName(QStringLiteral("BENCHPG"));
        server.SetDriverName(QStringLiteral("ODBC"));
        server.Params() << QStringLiteral("ODBC CONNECT STRING=") + QString::fromUtf8(pg);
        server.Open();
        server.Execute(QStringLiteral("DROP TABLE IF EXISTS benchlog"));
        server.Execute(QStringLiteral("CREATE TABLE benchlog (id_ integer primary key, owner_ varchar(40), status_ varchar(40))"));
        server.StartTransaction();
        QStringList values;
        for (int i = 1; i <= count; ++i) {
            static const char* const statuses[] = {"Open", "Closed", "Waiting", "Testing", "Deferred", "Rejected"};
            values << QStringLiteral("(%1,'USER%2','%3')").arg(i).arg(i % 50, 2, 10, QLatin1Char('0')).arg(QLatin1String(statuses[i % 6]));
            if (values.size() == 1000 || i == count) {
                server.Execute(QStringLiteral("INSERT INTO benchlog VALUES ") + values.join(QLatin1Char(',')));
                values.clear();
            }
        }
        server.Commit();
        TFilterTable remote;
        remote.SetDatabaseName(server.DatabaseName());
        remote.SetTableName(QStringLiteral("benchlog"));
        remote.Open();
        TCrosstab pxt;
        pxt.SetDatabaseName(resultDir);
        pxt.SetSourceDataSet(&remote);
        pxt.RowFieldName = QStringLiteral("owner_");
        pxt.SetColumnFieldName(QStringLiteral("status_"));
        QElapsedTimer t;
        t.start();
        if (!pxt.Build())
            std::fprintf(stderr, "PostgreSQL build failed: %s\n", qPrintable(pxt.BuildError));
        std::printf("PostgreSQL through ODBC, count owner x status: %.1f ms\n", t.nsecsElapsed() / 1e6);
        remote.Close();
        pxt.Close();
        server.Execute(QStringLiteral("DROP TABLE benchlog"));
        IsSQL = false;
    }
    return 0;
}
