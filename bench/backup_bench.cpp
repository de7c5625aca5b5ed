// Speed of the backup's copy: TDatabase::BackupTo (the engine's online backup, in the
// utility's steps) of a level-14 server directory of 100,000 requests, against the sqlite3
// shell's ".backup" of the same file, in the same run; medians of five each, taken in turns.
// Run by hand: build/bin/backup_bench   (last line: "ratio <number>", ours / sqlite3's)
#include "benchsupport.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "platform/db/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString server = tmp.path() + QStringLiteral("/server");
    const QString database = CreateNewServerDirectory(server);
    TDatabase db;
    db.SetDirectory(database);
    db.Open();
    benchsupport::FillRequests(&db, 100000);
    const QString file = db.DatabaseFile();
    std::printf("database file %lld bytes\n", static_cast<long long>(QFileInfo(file).size()));

    const QString ours = tmp.path() + QStringLiteral("/ours.sqlite");
    const QString theirs = tmp.path() + QStringLiteral("/theirs.sqlite");
    std::vector<double> oursMs, theirsMs;
    for (int run = 0; run < 5; ++run) {
        QFile::remove(ours);
        QElapsedTimer timer;
        timer.start();
        db.BackupTo(ours);
        oursMs.push_back(timer.nsecsElapsed() / 1e6);

        QFile::remove(theirs);
        timer.restart();
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {file, QStringLiteral(".backup '") + theirs + QStringLiteral("'")});
        if (!shell.waitForFinished(120000) || shell.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 .backup failed: %s\n", shell.readAllStandardError().constData());
            return 1;
        }
        theirsMs.push_back(timer.nsecsElapsed() / 1e6);
        std::printf("run %d: BackupTo %.1f ms, sqlite3 .backup %.1f ms\n", run + 1, oursMs.back(), theirsMs.back());
    }
    const double a = benchsupport::Median(oursMs);
    const double b = benchsupport::Median(theirsMs);
    std::printf("median BackupTo %.1f ms, median sqlite3 .backup %.1f ms\n", a, b);
    std::printf("ratio %.2f\n", a / b);
    return 0;
}
