// Speed of reaching the main window: the real program "Vesk /Halt 5" on the offscreen
// platform, logging in automatically, on a server directory with 100,000 requests; from
// the process's start to its exit, with the main window made and its first page filled
// (median of five runs).
// Run by hand: build/bin/mainwindow_bench (VESK_BENCH_REQUESTS=n fills n requests instead).
// Prints "start to main window ms: <median>".
#include "app/startup/splashform.h"
#include "benchsupport.h"
#include "data/schema/dbengine.h"
#include "data/schema/schemanames.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/ui/application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir tmp;
    const QString home = tmp.path() + QStringLiteral("/home");
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TVeskApplication app(argc, argv);
    const QString server = tmp.path() + QStringLiteral("/server");
    TSplashForm::CreateEmbeddedServerDirectory(server);
    {
        TDatabase db;
        db.SetDirectory(server + QStringLiteral("/Database"));
        db.Open();
        benchsupport::FillRequests(&db, qEnvironmentVariableIntValue("VESK_BENCH_REQUESTS") > 0 ? qEnvironmentVariableIntValue("VESK_BENCH_REQUESTS") : 100000);
        // Two users: with a single row the login offers ADMIN instead of the remembered ID.
        db.StartTransaction();
        for (int i = 1; i <= 2; ++i)
            db.Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, ?, ?, ?, ?, 0)")
                           .arg(tnPeople, fnPerson_, fn_First_Name, fn_Last_Name, fn_Perm, fn_Net_Login, fn_Inactive),
                       {QStringLiteral("USER000%1").arg(i), QStringLiteral("User"), QString::number(i),
                        QStringLiteral("System"), i == 1 ? GetNetworkUserName() : QStringLiteral("PC2")});
        db.Commit();
    }
    {
        // The program reads the same registry file (same XDG_CONFIG_HOME).
        TRegIniFile registry;
        registry.WriteString(QStringLiteral("Login"), QStringLiteral("LoginID"), QStringLiteral("USER0001"));
        registry.WriteBool(QStringLiteral("Login"), QStringLiteral("AutomaticLogin"), true);
    }
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Vesk");
    const QStringList arguments{QStringLiteral("/P"), server, QStringLiteral("/Hidesplash"), QStringLiteral("/Halt"),
                                QStringLiteral("5")};
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        QProcess vesk;
        QElapsedTimer clock;
        clock.start();
        vesk.start(program, arguments);
        if (!vesk.waitForFinished(120000) || vesk.exitCode() != 0) {
            vesk.kill();
            vesk.waitForFinished(5000);
            std::printf("Vesk did not end well (%d): %s\n", vesk.exitCode(), vesk.readAllStandardError().constData());
            return 1;
        }
        runs.push_back(clock.nsecsElapsed() / 1e6);
        const QByteArray err = vesk.readAllStandardError();
        if (err.contains("Unanswered message box")) {
            std::printf("Vesk asked: %s\n", err.constData());
            return 1;
        }
    }
    std::printf("start to main window ms: %.1f\n", benchsupport::Median(runs));
    return 0;
}
