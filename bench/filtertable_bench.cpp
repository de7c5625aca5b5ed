// Speed of the filtered table on a local database of 100,000 work requests:
//  1. a view filtered on two fields and sorted on two, from open to the first page,
//     against the sqlite3 command-line program running the equivalent
//     SELECT ... WHERE ... ORDER BY on the same file, measured in the same run;
//  2. ApplyChangedRecords of 10 changed IDs in a view of 100,000 records, and in one of
//     1,000,000 (a second, leaner database; its cost must not grow with the view);
//  3. memory of the ID list per record;
//  4. the floor: a plain program on SQLite's C API that reads the same five columns of
//     every row, tests the filter and sorts in memory (what the view cannot do with less);
//  5. a walk of three fields of the table (First/Next) against a bare prepared statement
//     reading the same three columns in the same order.
// Run by hand: build/bin/filtertable_bench [records [large records]]
#include "benchsupport.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <random>
#include <vector>

#include <sqlite3.h>

namespace {

using benchsupport::Median;
using benchsupport::FillRequests;

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The floor of the view: the five columns of every row through the C API, the filter
// (closed = 0, priority text from "1" to "3") and an in-memory sort by owner ignoring case,
// open date and ID. Fixed-size rows: nothing is allocated per row.
double FloorMs(const QString& dbFile, int& count)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    struct Row
    {
        char owner[24];
        double date;
        int id;
    };
    std::vector<Row> rows;
    QElapsedTimer t;
    t.start();
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QStringLiteral("SELECT %1, %2, %3, %4, %5 FROM %6")
                               .arg(fn_ID, fnClosed_, fn_PRIORITY, fn_OWNER, fn_OPEN_DATE, tnLog)
                               .toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (sqlite3_column_int(stmt, 1) != 0)
            continue;
        const unsigned char* pri = sqlite3_column_text(stmt, 2);
        if (!pri || pri[0] < '1' || pri[0] > '3')
            continue;
        Row r;
        const unsigned char* owner = sqlite3_column_text(stmt, 3);
        int n = 0;
        for (; owner && owner[n] && n < 23; ++n)
            r.owner[n] = char(owner[n] >= 'A' && owner[n] <= 'Z' ? owner[n] + 32 : owner[n]);
        r.owner[n] = 0;
        r.date = sqlite3_column_double(stmt, 4);
        r.id = sqlite3_column_int(stmt, 0);
        rows.push_back(r);
    }
    sqlite3_finalize(stmt);
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        const int c = std::strcmp(a.owner, b.owner);
        if (c != 0)
            return c < 0;
        if (a.date != b.date)
            return a.date < b.date;
        return a.id < b.id;
    });
    const double ms = double(t.nsecsElapsed()) / 1e6;
    count = int(rows.size());
    sqlite3_close(db);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    // VESK_BENCH_DIR keeps the server directory between runs (made and filled once).
    QTemporaryDir tmp;
    const QString keep = qEnvironmentVariable("VESK_BENCH_DIR");
    const QString server = keep.isEmpty() ? tmp.path() + QStringLiteral("/server") : keep;
    const bool fresh = !QFileInfo::exists(server + QStringLiteral("/VeskSys.ini"));
    const QString dbDir = fresh ? CreateNewServerDirectory(server) : server + QStringLiteral("/Database");
    if (!fresh)
        BuildSchemaNames();

    TFilterTable loader;
    loader.SetDatabaseName(dbDir);
    loader.SetTableName(tnLog);
    TDatabase* db = loader.Database();
    if (fresh) {
        QElapsedTimer fillTimer;
        fillTimer.start();
        FillRequests(db, records);
        std::printf("filled %d requests in %.0f ms\n", records, double(fillTimer.elapsed()));
    }

    const QString dbFile = db->DatabaseFile();
    const QString select = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 0 AND UPPER(%4) >= '1' AND UPPER(%4) <= '3' ORDER BY %5, %6, %1;")
                               .arg(fn_ID, tnLog, fnClosed_, fn_PRIORITY, fn_OWNER, fn_OPEN_DATE);
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));

    auto runCli = [&](const QString& statement) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(sqlite3, {dbFile, statement});
        p.waitForFinished(-1);
        return double(t.nsecsElapsed()) / 1e6;
    };

    auto openView = [&](int& count) {
        TFilterTable view;
        view.SetDatabaseName(dbDir);
        view.SetTableName(tnLog);
        view.Sorts = QStringList{fn_OWNER, fn_OPEN_DATE};
        view.Filters->AddValue(fnClosed_, QStringLiteral("0"))->MatchWhole = true;
        view.Filters->AddRange(fn_PRIORITY, QStringLiteral("1"), QStringLiteral("3"));
        QElapsedTimer t;
        t.start();
        view.Open();
        // The first page of a list: 25 rows with their fields read.
        int n = 0;
        QString text;
        for (view.First(); !view.Eof() && n < 25; view.Next(), ++n)
            for (int i = 0; i < 8; ++i)
                text = view.Fields(i)->DisplayText();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        count = view.RecNum();
        return ms;
    };

    if (!sqlite3.isEmpty()) {
        runCli(select); // warm the file cache for both sides
        // Same rows in the same order as the command line gives them.
        QProcess p;
        p.start(sqlite3, {dbFile, select});
        p.waitForFinished(-1);
        const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
        TFilterTable view;
        view.SetDatabaseName(dbDir);
        view.SetTableName(tnLog);
        view.Sorts = QStringList{fn_OWNER, fn_OPEN_DATE};
        view.Filters->AddValue(fnClosed_, QStringLiteral("0"))->MatchWhole = true;
        view.Filters->AddRange(fn_PRIORITY, QStringLiteral("1"), QStringLiteral("3"));
        view.Open();
        int same = 0;
        for (int i = 0; i < view.IDList.Count() && i < lines.size(); ++i)
            same += lines[i].trimmed().toLongLong() == view.IDList.ID(i) ? 1 : 0;
        std::printf("order check: %d of %d view entries equal the command line's rows (%d)\n", same,
                    view.IDList.Count(), int(lines.size()) - 1);
    }
    int count = 0;
    openView(count);
    int floorCount = 0;
    FloorMs(dbFile, floorCount);
    std::vector<double> ours, cli, cliStart, floor;
    for (int round = 0; round < 5; ++round) {
        ours.push_back(openView(count));
        floor.push_back(FloorMs(dbFile, floorCount));
        if (!sqlite3.isEmpty()) {
            cli.push_back(runCli(select));
            cliStart.push_back(runCli(QStringLiteral("SELECT 1;")));
        }
    }
    std::printf("view of %d of %d requests, open to first page: %.1f ms (median of 5)\n", count, records, Median(ours));
    if (!sqlite3.isEmpty()) {
        const double cliNet = Median(cli) - Median(cliStart);
        std::printf("sqlite3 command line, same SELECT: %.1f ms wall, %.1f ms without its start-up (%.1f ms)\n",
                    Median(cli), cliNet, Median(cliStart));
        std::printf("ratio to sqlite3 wall: %.2f; to sqlite3 without start-up: %.2f (target at most 1.5)\n",
                    Median(ours) / Median(cli), Median(ours) / cliNet);
    } else {
        std::printf("sqlite3 command line not found: no comparison\n");
    }
    std::printf("floor (C API: read 5 columns, filter, sort in memory): %.1f ms for %d rows (median of 5)\n",
                Median(floor), floorCount);
    std::printf("RATIO view open to first page / floor: %.2f (target at most 1.3)\n", Median(ours) / Median(floor));
    if (!cli.empty())
        std::printf("RATIO view / sqlite3 command line: %.2f\n", Median(ours) / Median(cli));

    // The table walk of three fields against a bare prepared statement of the same columns.
    {
        std::vector<double> walk, bare;
        for (int round = 0; round < 5; ++round) {
            TTable t;
            t.SetDatabaseName(dbDir);
            t.SetTableName(tnLog);
            QElapsedTimer w;
            w.start();
            t.Open();
            TField* id = t.FieldByName(fn_ID);
            TField* owner = t.FieldByName(fn_OWNER);
            TField* date = t.FieldByName(fn_OPEN_DATE);
            qint64 sum = 0;
            int rows = 0;
            for (t.First(); !t.Eof(); t.Next(), ++rows)
                sum += id->AsInteger() + owner->AsString().size() + qint64(date->AsDateTime());
            walk.push_back(double(w.nsecsElapsed()) / 1e6);
            QElapsedTimer b;
            b.start();
            QSqlQuery q(db->Connection());
            q.setForwardOnly(true);
            q.prepare(QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %1").arg(fn_ID, fn_OWNER, fn_OPEN_DATE, tnLog));
            q.exec();
            qint64 sum2 = 0;
            int rows2 = 0;
            while (q.next()) {
                sum2 += q.value(0).toInt() + q.value(1).toString().size() + qint64(q.value(2).toDouble());
                ++rows2;
            }
            bare.push_back(double(b.nsecsElapsed()) / 1e6);
            if (rows != rows2 || sum != sum2)
                std::printf("walk check failed: %d/%d rows, sums %lld/%lld\n", rows, rows2, (long long)sum, (long long)sum2);
        }
        std::printf("table walk of 3 fields over %d rows: %.1f ms; bare prepared statement: %.1f ms (medians of 5)\n",
                    records, Median(walk), Median(bare));
        std::printf("RATIO table walk / bare statement: %.2f (target at most 1.3)\n", Median(walk) / Median(bare));
    }


    // A view of every record, sorted: change 10 records and apply them.
    auto measureApply = [](const QString& dir, TDatabase* target, int size) {
        TFilterTable all;
        all.SetDatabaseName(dir);
        all.SetTableName(tnLog);
        all.Sorts = QStringList{fn_OWNER};
        all.SetSortOrFilter(true);
        QElapsedTimer openTimer;
        openTimer.start();
        all.Open();
        std::printf("view of all: %d records (opened in %.0f ms), ID list %.1f bytes per record\n", all.RecNum(),
                    double(openTimer.elapsed()), double(all.IDList.MemoryBytes()) / std::max(1, all.RecNum()));
        std::vector<double> apply, applyCpu, again;
        std::mt19937 rng(7);
        for (int round = 0; round < 21; ++round) {
            QList<int> ids;
            for (int i = 0; i < 10; ++i) {
                const int id = 1 + int(rng() % unsigned(size));
                ids << id;
                target->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(tnLog, fn_OWNER, fn_ID),
                                {QStringLiteral("ZED%1").arg(round), id});
            }
            QElapsedTimer t;
            const double cpu0 = ThreadCpuMs();
            t.start();
            all.ApplyChangedRecords(ids);
            apply.push_back(double(t.nsecsElapsed()) / 1e6);
            applyCpu.push_back(ThreadCpuMs() - cpu0);
            // The same IDs again, with no write in between: what the view itself costs,
            // without the database re-reading pages after the write.
            t.restart();
            all.ApplyChangedRecords(ids);
            again.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        // CPU time of this thread is given beside the wall time: on a busy machine the
        // wall time also counts the waits for a core.
        std::printf("ApplyChangedRecords of 10 IDs in %d: %.3f ms wall, %.3f ms CPU (medians of 21; target under 0.2 ms);"
                    " applied again without a write: %.3f ms\n",
                    all.RecNum(), Median(apply), Median(applyCpu), Median(again));
    };
    measureApply(dbDir, db, records);

    // The same in a view of a million records: a second database holding only the columns
    // the view reads, filled once.
    const int large = argc > 2 ? std::max(1000, atoi(argv[2])) : 1000000;
    const QString largeServer = server + QStringLiteral("-large");
    const bool largeFresh = !QFileInfo::exists(largeServer + QStringLiteral("/VeskSys.ini"));
    const QString largeDir = largeFresh ? CreateNewServerDirectory(largeServer) : largeServer + QStringLiteral("/Database");
    TTable largeTable;
    largeTable.SetDatabaseName(largeDir);
    largeTable.SetTableName(tnLog);
    TDatabase* largeDb = largeTable.Database();
    if (largeFresh) {
        QElapsedTimer fillTimer;
        fillTimer.start();
        static const char* owners[] = {"ANNA", "BERT", "CARL", "DORA", "EMIL", "FAYE", "GUS", "HANS", "IDA", "JON"};
        std::mt19937 rng(43);
        const QString sql = QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(tnLog, fn_ID, fn_OWNER, fn_Title);
        largeDb->StartTransaction();
        for (int id = 1; id <= large; ++id)
            largeDb->Execute(sql, {id, QString::fromLatin1(owners[rng() % 10]), QStringLiteral("Request %1").arg(id)});
        largeDb->Commit();
        std::printf("filled %d requests (lean) in %.0f ms\n", large, double(fillTimer.elapsed()));
    }
    measureApply(largeDir, largeDb, large);
    return 0;
}
