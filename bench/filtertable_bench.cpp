// Speed of the filtered table on a local database of work requests (100,000 by default):
//  1. the first list of a session: a view filtered on two fields and sorted on two, from
//     the open of the view to its first page in a fresh process, against the floor in a
//     fresh process: a plain program on SQLite's C API with the engine's default cache that
//     reads the same five columns of every row, tests the filter and sorts in memory; the
//     two run in turn, the side that goes first alternating, and each side's process
//     start-up and exit are reported apart;
//  2. the steady state: the same view opened again in this process, against the same floor
//     on a connection kept open in this process with the cache the view's scan uses, in
//     turn as above, with no other process running during the pairs;
//  3. after those, the sqlite3 command-line program running the equivalent SELECT on the
//     same file;
//  4. a walk of three fields of the table (First/Next) against a plain sqlite3_step loop
//     reading the same three columns in the same order;
//  5. ApplyChangedRecords of 10 changed IDs in a view of every record, and in one of
//     1,000,000 (a second, leaner database; its cost must not grow with the view), each
//     beside its floor: the 10 rows read by key on a kept connection after the same writes
//     (whose cache the writer's commit drops), and the same reads on the program's own
//     connection, which wrote the rows and whose cache stays ("apply/own-connection read
//     floor", per size);
//  6. memory of the ID list per record, and the peak memory of each fresh process.
// The ratio lines come last. Pairs run in turn and a ratio is the median of the pairs'
// ratios, so a machine whose speed drifts during the run still compares like with like.
// Run by hand: build/bin/filtertable_bench [records [large records]]; VESK_BENCH_DIR keeps
// the filled server directory (and "<dir>-large") between runs.
#include "benchsupport.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/sqlite/sqlitedriver.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <random>
#include <string>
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

// Median of the ratios a[i] / b[i] of runs made in turn.
double PairRatio(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(a[i] / b[i]);
    return r.empty() ? 0 : Median(r);
}

// "min x, max y" of the pairs' ratios.
std::string RatioSpread(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(a[i] / b[i]);
    if (r.empty())
        return std::string();
    const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
    char text[64];
    std::snprintf(text, sizeof text, "min %.2f, max %.2f", *lo, *hi);
    return text;
}

// Resident memory of this process now (VmRSS) and its peak so far (VmHWM), in KiB. Not
// getrusage: its peak survives exec, so a child would report its parent's.
long StatusKiB(const char* name)
{
    long kib = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t n = std::strlen(name);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, name, n) == 0 && line[n] == ':')
                kib = std::atol(line + n + 1);
        std::fclose(f);
    }
    return kib;
}

long PeakKiB()
{
    return StatusKiB("VmHWM");
}

long ResidentKiB()
{
    return StatusKiB("VmRSS");
}

// The floor of the view's scan: the five columns of every row through the C API, the
// filter (closed = 0, priority text from "1" to "3") and an in-memory sort by owner
// ignoring case, open date and ID. Fixed-size rows: nothing is allocated per row.
double FloorScan(sqlite3* db, int& count)
{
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
    count = int(rows.size());
    return double(t.nsecsElapsed()) / 1e6;
}

// The view's first page after its open: the view filtered and sorted as in use, then 25
// rows with their fields read, as a list shows them.
double OpenView(const QString& dbDir, int& count)
{
    QElapsedTimer t;
    t.start();
    TFilterTable view;
    view.SetDatabaseName(dbDir);
    view.SetTableName(tnLog);
    view.Sorts = QStringList{fn_OWNER, fn_OPEN_DATE};
    view.Filters->AddValue(fnClosed_, QStringLiteral("0"))->MatchWhole = true;
    view.Filters->AddRange(fn_PRIORITY, QStringLiteral("1"), QStringLiteral("3"));
    view.Open();
    int n = 0;
    QString text;
    for (view.First(); !view.Eof() && n < 25; view.Next(), ++n)
        for (int i = 0; i < 8; ++i)
            text = view.Fields(i)->DisplayText();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    count = view.RecNum();
    return ms;
}

// One side of the first list of a session, run in a process of its own: prints the time
// from the open to the first page, the rows listed, the resident memory before the open
// and the process's peak, and ends.
int FirstOpenChild(const char* side, const char* path)
{
    BuildSchemaNames();
    const long before = ResidentKiB();
    double ms = 0;
    int count = 0;
    if (std::strcmp(side, "--first-view") == 0) {
        ms = OpenView(QString::fromLocal8Bit(path), count);
    } else {
        QElapsedTimer t;
        t.start();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr);
        FloorScan(db, count);
        ms = double(t.nsecsElapsed()) / 1e6;
        sqlite3_close(db);
    }
    std::printf("%.3f %d %ld %ld %ld\n", ms, count, before, PeakKiB(), StatusKiB("RssFile"));
    std::fflush(stdout);
    return 0;
}

struct ChildRun
{
    double Ms = 0;       // open to first page, as the process measured it
    double OutsideMs = 0; // the rest of the process's wall time: start-up and exit
    int Count = 0;
    long BeforeKiB = 0, PeakKiB = 0, FileKiB = 0;
};

ChildRun RunChild(const char* side, const QString& path)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(side), path});
    p.waitForFinished(-1);
    const double wall = double(t.nsecsElapsed()) / 1e6;
    ChildRun r;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() == 5) {
        r.Ms = f[0].toDouble();
        r.Count = f[1].toInt();
        r.BeforeKiB = f[2].toLong();
        r.PeakKiB = f[3].toLong();
        r.FileKiB = f[4].toLong();
    } else {
        std::printf("%s failed: %s\n", side, p.readAllStandardError().constData());
    }
    r.OutsideMs = wall - r.Ms;
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && (std::strcmp(argv[1], "--first-view") == 0 || std::strcmp(argv[1], "--first-floor") == 0))
        return FirstOpenChild(argv[1], argv[2]);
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
    const QString sqlite3Cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));

    auto runCli = [&](const QString& statement) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(sqlite3Cli, {dbFile, statement});
        p.waitForFinished(-1);
        return double(t.nsecsElapsed()) / 1e6;
    };

    if (!sqlite3Cli.isEmpty()) {
        runCli(select); // warm the file cache for both sides
        // Same rows in the same order as the command line gives them.
        QProcess p;
        p.start(sqlite3Cli, {dbFile, select});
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
    const int rounds = 7;

    // 1. The first list of a session: each side in a fresh process, in turn.
    std::vector<double> firstView, firstFloor, outsideView, outsideFloor;
    std::vector<double> viewBefore, viewPeak, viewFile, floorBefore, floorPeak, floorFile;
    int firstViewCount = 0, firstFloorCount = 0;
    RunChild("--first-view", dbDir);
    RunChild("--first-floor", dbFile);
    for (int round = 0; round < rounds; ++round) {
        // The side that goes first alternates.
        ChildRun v, f;
        if (round % 2 == 0) {
            v = RunChild("--first-view", dbDir);
            f = RunChild("--first-floor", dbFile);
        } else {
            f = RunChild("--first-floor", dbFile);
            v = RunChild("--first-view", dbDir);
        }
        firstView.push_back(v.Ms);
        firstFloor.push_back(f.Ms);
        outsideView.push_back(v.OutsideMs);
        outsideFloor.push_back(f.OutsideMs);
        viewBefore.push_back(double(v.BeforeKiB));
        viewPeak.push_back(double(v.PeakKiB));
        viewFile.push_back(double(v.FileKiB));
        floorFile.push_back(double(f.FileKiB));
        floorBefore.push_back(double(f.BeforeKiB));
        floorPeak.push_back(double(f.PeakKiB));
        firstViewCount = v.Count;
        firstFloorCount = f.Count;
    }
    std::printf("first list of a session (fresh processes, in turn, medians of %d):\n", rounds);
    std::printf("  view open to first page %.1f ms (%d of %d requests); start-up and exit apart: %.1f ms\n",
                Median(firstView), firstViewCount, records, Median(outsideView));
    std::printf("  floor (C API, default cache: open, read 5 columns, filter, sort) %.1f ms (%d rows); start-up and exit "
                "apart: %.1f ms\n",
                Median(firstFloor), firstFloorCount, Median(outsideFloor));
    // Resident memory counts the pages of files mapped into the process, the libraries'
    // and a database file read through a map: those are the system's file cache, shared,
    // and given back without a write; the rest is the process's own.
    std::printf("  peak memory: view process %.1f MB (%.1f MB before the open; file pages mapped at the end %.1f MB),"
                " floor process %.1f MB (%.1f MB before; file pages %.1f MB)\n",
                Median(viewPeak) / 1024, Median(viewBefore) / 1024, Median(viewFile) / 1024, Median(floorPeak) / 1024,
                Median(floorBefore) / 1024, Median(floorFile) / 1024);

    // 2. The steady state: the view opened again in this process (its database stays open
    // through the loader), against the floor on a connection kept open here with the cache
    // the view's scan reads through: the connection's 64 MB, or the engine's default for a
    // database larger than that (see TSqliteDriver::BeginLargeScan).
    sqlite3* kept = nullptr;
    sqlite3_open_v2(dbFile.toUtf8().constData(), &kept, SQLITE_OPEN_READONLY, nullptr);
    const bool largeFile = QFileInfo(dbFile).size() > 65536LL * 1024;
    sqlite3_exec(kept, largeFile ? "PRAGMA cache_size=-2000" : "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    int count = 0, floorCount = 0;
    OpenView(dbDir, count);
    FloorScan(kept, floorCount);
    // The two sides in turn, the one that goes first alternating; no other process runs
    // during the pairs (the command line's runs come after them).
    std::vector<double> ours, floor, cli, cliStart;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            ours.push_back(OpenView(dbDir, count));
            floor.push_back(FloorScan(kept, floorCount));
        } else {
            floor.push_back(FloorScan(kept, floorCount));
            ours.push_back(OpenView(dbDir, count));
        }
    }
    sqlite3_close(kept);
    if (!sqlite3Cli.isEmpty())
        for (int round = 0; round < rounds; ++round) {
            cli.push_back(runCli(select));
            cliStart.push_back(runCli(QStringLiteral("SELECT 1;")));
        }
    std::printf("steady state (this process, in turn, medians of %d):\n", rounds);
    std::printf("  view open to first page %.1f ms (%d of %d requests)\n", Median(ours), count, records);
    std::printf("  floor, same cache, connection kept: %.1f ms (%d rows)\n", Median(floor), floorCount);
    if (!sqlite3Cli.isEmpty()) {
        const double cliNet = Median(cli) - Median(cliStart);
        std::printf("  sqlite3 command line, same SELECT: %.1f ms wall, %.1f ms without its start-up (%.1f ms);"
                    " view / command line %.2f\n",
                    Median(cli), cliNet, Median(cliStart), Median(ours) / Median(cli));
    } else {
        std::printf("  sqlite3 command line not found: no comparison\n");
    }

    // 4. The table walk of three fields against a plain sqlite3_step loop over the same
    // columns on the same connection (same cache), in turn.
    std::vector<double> walk, raw;
    {
        sqlite3* handle = *static_cast<sqlite3**>(db->Connection().driver()->handle().data());
        const QByteArray rawSql =
            QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %1").arg(fn_ID, fn_OWNER, fn_OPEN_DATE, tnLog).toUtf8();
        for (int round = 0; round < rounds; ++round) {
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
            sqlite3_stmt* stmt = nullptr;
            sqlite3_prepare_v2(handle, rawSql.constData(), -1, &stmt, nullptr);
            qint64 sum2 = 0;
            int rows2 = 0;
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                sum2 += sqlite3_column_int64(stmt, 0);
                sqlite3_column_text(stmt, 1);
                sum2 += sqlite3_column_bytes(stmt, 1);
                sum2 += qint64(sqlite3_column_double(stmt, 2));
                ++rows2;
            }
            sqlite3_finalize(stmt);
            raw.push_back(double(b.nsecsElapsed()) / 1e6);
            if (rows != rows2 || sum != sum2)
                std::printf("walk check failed: %d/%d rows, sums %lld/%lld\n", rows, rows2, (long long)sum, (long long)sum2);
        }
        std::printf("table walk of 3 fields over %d rows: %.1f ms; plain sqlite3_step loop: %.1f ms (medians of %d);"
                    " walk/raw %.2f\n",
                    records, Median(walk), Median(raw), rounds, PairRatio(walk, raw));
    }

    // A view of every record, sorted: change 10 records and apply them.
    auto measureApply = [](const QString& dir, TDatabase* target, int size) -> double {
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
        std::vector<double> apply, applyCpu, again, floorRead;
        // The floor of an apply: the changed rows' key and sort field read by key, on a
        // connection of its own kept open (with the program's cache) and prepared
        // once, after the same writes: a reader must read the rows again after another
        // connection's write, whatever it keeps of them.
        sqlite3* kept = nullptr;
        sqlite3_open_v2(target->DatabaseFile().toUtf8().constData(), &kept, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(kept, QStringLiteral("PRAGMA cache_size=-%1").arg(SqlitePageCacheKiB).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* byKey = nullptr;
        sqlite3_prepare_v2(kept, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 = ?").arg(fn_ID, fn_OWNER, tnLog).toUtf8().constData(),
                           -1, &byKey, nullptr);
        // The floor a reader of the program's own connection has: the same reads, prepared
        // once, on the connection that wrote the rows and that the view reads through, whose
        // page cache the writes leave in place.
        sqlite3* own = *static_cast<sqlite3**>(target->Connection().driver()->handle().data());
        sqlite3_stmt* ownByKey = nullptr;
        sqlite3_prepare_v2(own, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 = ?").arg(fn_ID, fn_OWNER, tnLog).toUtf8().constData(),
                           -1, &ownByKey, nullptr);
        std::vector<double> ownRead;
        qint64 floorCheck = 0, ownCheck = 0;
        auto readBy = [](sqlite3_stmt* stmt, const QList<int>& ids, qint64& check) {
            for (int id : ids) {
                sqlite3_bind_int(stmt, 1, id);
                if (sqlite3_step(stmt) == SQLITE_ROW)
                    check += sqlite3_column_int(stmt, 0) + sqlite3_column_bytes(stmt, 1);
                sqlite3_reset(stmt);
            }
        };
        auto readRows = [&](const QList<int>& ids) { readBy(byKey, ids, floorCheck); };
        auto readOwn = [&](const QList<int>& ids) { readBy(ownByKey, ids, ownCheck); };
        readRows({1, 2, 3});
        readOwn({1, 2, 3});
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
            // The floor reads before the view in every other round.
            if (round % 2 == 1) {
                t.start();
                readRows(ids);
                floorRead.push_back(double(t.nsecsElapsed()) / 1e6);
                t.start();
                readOwn(ids);
                ownRead.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            const double cpu0 = ThreadCpuMs();
            t.start();
            all.ApplyChangedRecords(ids);
            apply.push_back(double(t.nsecsElapsed()) / 1e6);
            applyCpu.push_back(ThreadCpuMs() - cpu0);
            if (round % 2 == 0) {
                t.start();
                readOwn(ids);
                ownRead.push_back(double(t.nsecsElapsed()) / 1e6);
                t.start();
                readRows(ids);
                floorRead.push_back(double(t.nsecsElapsed()) / 1e6);
            }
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
        sqlite3_finalize(byKey);
        sqlite3_close(kept);
        std::printf("the same 10 rows read by key on a kept connection after the same writes: %.3f ms (medians of 21);"
                    " apply/read floor %.2f (%s)%s\n",
                    Median(floorRead), PairRatio(apply, floorRead), RatioSpread(apply, floorRead).c_str(),
                    floorCheck > 0 ? "" : " (the floor read no rows)");
        sqlite3_finalize(ownByKey);
        std::printf("the same 10 rows read by key on the program's own connection after the same writes: %.3f ms"
                    " (medians of 21)%s\n",
                    Median(ownRead), ownCheck > 0 ? "" : " (the floor read no rows)");
        std::vector<double> ownRatios;
        for (size_t i = 0; i < apply.size() && i < ownRead.size(); ++i)
            ownRatios.push_back(apply[i] / ownRead[i]);
        std::printf("%d records, load (1, 5, 15 min) %s\n", all.RecNum(), qPrintable(benchsupport::LoadAverage()));
        benchsupport::PrintMedianSpread("apply/own-connection read floor", ownRatios);
        return Median(apply);
    };
    const double applyMain = measureApply(dbDir, db, records);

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
    const double applyLarge = measureApply(largeDir, largeDb, large);

    std::printf("first open/floor: %.2f (%s; %d requests)\n", PairRatio(firstView, firstFloor),
                RatioSpread(firstView, firstFloor).c_str(), records);
    std::printf("steady/floor: %.2f (%s; %d requests)\n", PairRatio(ours, floor), RatioSpread(ours, floor).c_str(),
                records);
    std::printf("apply 1M ms: %.3f (%d records; %.3f ms at %d, ratio %.2f)\n", applyLarge, large, applyMain, records,
                applyLarge / applyMain);
    return 0;
}
