// Speed of the backup's copy: TDatabase::BackupTo (the engine's online backup in the
// utility's steps of 1,024 pages) of a server directory of 100,000 requests, against the
// same copy written straight through SQLite's C API in this process: a source connection
// kept open with the cache the layer's connection has, the destination a scratch file with
// the same journal and sync settings, the pages copied in one step, the file flushed once
// and renamed into place. Both sides copy from a warm connection onto the same disk, in
// turn, the side that goes first alternating, after one warm-up each; the ratio is the
// median of the pairs' ratios.
// Run by hand: build/bin/backup_bench [rounds]   (last line: "backup/C API <ratio>")
#include "benchsupport.h"
#include "data/schema/newserverdir.h"
#include "platform/db/database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 7;
    QTemporaryDir tmp;
    const QString server = tmp.path() + QStringLiteral("/server");
    const QString database = CreateNewServerDirectory(server);
    TDatabase db;
    db.SetDirectory(database);
    db.Open();
    benchsupport::FillRequests(&db, 100000);
    const QString file = db.DatabaseFile();
    std::printf("database file %lld bytes\n", static_cast<long long>(QFileInfo(file).size()));

    // The C API side: a source connection of its own with the layer's cache size.
    QString cacheSize;
    {
        QSqlQuery q(db.Connection());
        q.exec(QStringLiteral("PRAGMA cache_size"));
        cacheSize = q.next() ? q.value(0).toString() : QStringLiteral("-2000");
    }
    sqlite3* source = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &source, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(source, ("PRAGMA cache_size=" + cacheSize.toUtf8()).constData(), nullptr, nullptr, nullptr);
    auto cCopy = [&](const QString& target) {
        const QByteArray part = QFile::encodeName(target + QStringLiteral(".part"));
        sqlite3* dest = nullptr;
        sqlite3_open_v2(part.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(dest, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", source, "main");
        const int rc = b ? sqlite3_backup_step(b, -1) : SQLITE_ERROR;
        sqlite3_backup_finish(b);
        sqlite3_close_v2(dest);
        const int fd = ::open(part.constData(), O_RDONLY);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        std::rename(part.constData(), QFile::encodeName(target).constData());
        return rc == SQLITE_DONE;
    };

    const QString ours = tmp.path() + QStringLiteral("/ours.sqlite");
    const QString theirs = tmp.path() + QStringLiteral("/theirs.sqlite");
    auto timeOurs = [&] {
        QFile::remove(ours);
        QElapsedTimer timer;
        timer.start();
        db.BackupTo(ours);
        return timer.nsecsElapsed() / 1e6;
    };
    auto timeTheirs = [&] {
        QFile::remove(theirs);
        QElapsedTimer timer;
        timer.start();
        if (!cCopy(theirs)) {
            std::fprintf(stderr, "C API backup failed: %s\n", sqlite3_errmsg(source));
            std::exit(1);
        }
        return timer.nsecsElapsed() / 1e6;
    };
    timeOurs();
    timeTheirs();
    std::vector<double> oursMs, theirsMs, ratio;
    for (int run = 0; run < rounds; ++run) {
        if (run % 2 == 0) {
            oursMs.push_back(timeOurs());
            theirsMs.push_back(timeTheirs());
        } else {
            theirsMs.push_back(timeTheirs());
            oursMs.push_back(timeOurs());
        }
        ratio.push_back(oursMs.back() / theirsMs.back());
        std::printf("run %d: BackupTo %.1f ms, C API %.1f ms\n", run + 1, oursMs.back(), theirsMs.back());
    }
    sqlite3_close_v2(source);
    if (QFileInfo(ours).size() != QFileInfo(theirs).size())
        std::printf("the copies differ in size: %lld against %lld bytes\n", static_cast<long long>(QFileInfo(ours).size()),
                    static_cast<long long>(QFileInfo(theirs).size()));
    std::sort(ratio.begin(), ratio.end());
    std::printf("median BackupTo %.1f ms, median C API %.1f ms\n", benchsupport::Median(oursMs),
                benchsupport::Median(theirsMs));
    std::printf("backup/C API %.2f (min %.2f, max %.2f)\n", benchsupport::Median(ratio), ratio.front(), ratio.back());
    return 0;
}
