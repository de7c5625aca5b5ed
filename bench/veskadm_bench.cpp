// Speed of the utility's window: TBackupForm created with "/T 3" on a level-14 server
// directory of 100,000 requests while eight other processes hold Log open, shown and
// painted offscreen; median of five.
// Run by hand: build/bin/veskadm_bench   (last line: "median ms <number>")
#include "benchsupport.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "dbutil/backupform.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

// One program plays two parts. Started plainly, it fills a server directory in a temporary folder,
// starts itself eight times with "--hold", and waits for each child's "ready" before timing five
// forms in turn. The children keep their table open until the parent closes their input after the
// last run, so all five runs meet the same load.
int main(int argc, char** argv)
{
    // "--hold <user> <database dir>": one of the other users, holding Log open until its
    // standard input closes.
    if (argc == 4 && std::string(argv[1]) == "--hold") {
        QCoreApplication app(argc, argv);
        Session().SetUserName(QString::fromLocal8Bit(argv[2]));
        Session().SetNetFileDir(QString::fromLocal8Bit(argv[3]));
        TTable log;
        log.SetDatabaseName(QString::fromLocal8Bit(argv[3]));
        log.SetTableName(QStringLiteral("Log"));
        log.Open();
        std::printf("ready\n");
        // Standard output to a pipe is buffered in full: without the flush "ready" would stay here
        // while the loop below blocks, and the parent would give up after 30 seconds.
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        return 0;
    }

    QTemporaryDir tmp;
    // Set before the application object exists and before any holder starts; the holders inherit
    // both folders and so share them with this process.
    qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (tmp.path() + QStringLiteral("/runtime")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TVeskApplication app(argc, argv);
    const QString server = tmp.path() + QStringLiteral("/server");
    const QString database = CreateNewServerDirectory(server);
    {
        TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
        ini.WriteString(QStringLiteral("Settings"), QStringLiteral("NetFileDir"), QStringLiteral("Database"));
        ini.WriteString(QStringLiteral("Settings"), QStringLiteral("HelpFile"), QString());
        TDatabase db;
        db.SetDirectory(database);
        db.Open();
        benchsupport::FillRequests(&db, 100000);
        // Closed before the first holder starts, so the filling connection is not open during the
        // timed runs.
        db.Close();
    }
    std::vector<std::unique_ptr<QProcess>> holders;
    for (int i = 0; i < 8; ++i) {
        auto holder = std::make_unique<QProcess>();
        holder->start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--hold"), QStringLiteral("USER%1").arg(i + 1), database});
        if (!holder->waitForReadyRead(30000) || !holder->readAll().contains("ready")) {
            std::fprintf(stderr, "holder %d did not start\n", i + 1);
            // Returning destroys the QProcess objects, which kills the holders already running.
            return 1;
        }
        holders.push_back(std::move(holder));
    }

    std::vector<double> times;
    QString state;
    for (int run = 0; run < 5; ++run) {
        TDialogSeam::Reset();
        QElapsedTimer clock;
        clock.start();
        auto form = std::make_unique<TBackupForm>(QStringList{QStringLiteral("/P"), server, QStringLiteral("/T"), QStringLiteral("3")},
                                                  QCoreApplication::applicationFilePath());
        form->show();
        // Paints at once instead of leaving it to a later event, so the painting falls inside the
        // measured time.
        form->repaint();
        QCoreApplication::processEvents();
        const double ms = clock.nsecsElapsed() / 1e6;
        times.push_back(ms);
        state = form->StateLabel->text();
        std::printf("run %d: %.1f ms\n", run + 1, ms);
        // Destroyed after the clock was read: closing the form is not counted, and the next run
        // starts without it.
        form.reset();
    }
    for (auto& holder : holders) {
        // End of input ends the holder's getline loop, and it leaves by itself.
        holder->closeWriteChannel();
        holder->waitForFinished(10000);
    }
    std::printf("state: %s\n", qPrintable(QString(state).replace(QLatin1Char('\n'), QLatin1Char('|'))));
    std::printf("median ms %.1f\n", benchsupport::Median(times));
    return 0;
}
