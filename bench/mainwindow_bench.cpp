// Speed of reaching the main window as the user waits for it: the real program "Vesk" on the
// offscreen platform, logging in automatically, on a server directory with 100,000
// requests; from the process's start until its main window's list has been painted with
// its first page (the program reports it on standard error when VESK_REPORT_FIRST_LIST is
// set; it is ended then, and its shutdown is not timed). The floor is mainwindow_floor, a
// plain Qt program that opens the same database file and shows the same first page in a
// table, timed the same way. The two run in turn, the side that goes first alternating,
// after one warm-up each; besides the times, each side's peak memory at the moment its
// list was painted. In the same rounds, the load of each side's libraries alone:
// startup_linked_floor (linked as Vesk) and startup_qt_floor (linked as the floor) report
// at the top of their main, so their times are the process start, the dynamic loader and
// the libraries' static initialisation; "start/qt floor after the load" is each round's
// (Vesk - its load) / (floor - its load).
// Run by hand: build/bin/mainwindow_bench [rounds]  (VESK_BENCH_REQUESTS=n fills n requests;
// VESK_BENCH_DIR=folder keeps the server directory and the home folder there)
// Prints "start to main window ms: <median>" and "start/qt floor: <median of the pairs' ratios>",
// each with min and max.
#include "app/startup/programhost.h"
#include "benchsupport.h"
#include "data/schema/dbengine.h"
#include "data/schema/schemanames.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/ui/application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

struct TRun
{
    double Ms = -1;
    double PeakMB = 0;
};

double PeakMB(qint64 Pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(Pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// Starts the program and waits for its report of the painted list; the time runs from
// the start to the report. Then the program is ended (not timed).
TRun TimeFirstList(const QString& Program, const QStringList& Arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VESK_REPORT_FIRST_LIST"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setReadChannel(QProcess::StandardError);
    p.setStandardOutputFile(QProcess::nullDevice());
    TRun run;
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    p.start(Program, Arguments);
    while (p.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
        if (err.contains("first list painted")) {
            run.Ms = double(clock.nsecsElapsed()) / 1e6;
            run.PeakMB = PeakMB(p.processId());
            break;
        }
    }
    if (run.Ms < 0) {
        err += p.readAllStandardError();
        std::printf("%s gave no painted list: %s\n", qPrintable(Program), err.constData());
    }
    p.kill();
    p.waitForFinished(10000);
    return run;
}

void PrintSpread(const char* Name, std::vector<double> v, int Decimals)
{
    std::sort(v.begin(), v.end());
    std::printf("%s: %.*f (min %.*f, max %.*f)\n", Name, Decimals, benchsupport::Median(v), Decimals, v.front(),
                Decimals, v.back());
}

} // namespace

int main(int argc, char** argv)
{
    // VESK_BENCH_DIR names a folder to keep the server directory and home in (made anew).
    QTemporaryDir tmp;
    const QString root = qEnvironmentVariableIsSet("VESK_BENCH_DIR") ? qEnvironmentVariable("VESK_BENCH_DIR") : tmp.path();
    const QString home = root + QStringLiteral("/home");
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TVeskApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 7;
    const int requests =
        qEnvironmentVariableIntValue("VESK_BENCH_REQUESTS") > 0 ? qEnvironmentVariableIntValue("VESK_BENCH_REQUESTS") : 100000;
    const QString server = root + QStringLiteral("/server");
    TProgramHost::CreateEmbeddedServerDirectory(server);
    QString databaseFile;
    {
        TDatabase db;
        db.SetDirectory(server + QStringLiteral("/Database"));
        db.Open();
        databaseFile = db.DatabaseFile();
        benchsupport::FillRequests(&db, requests);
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
    const QStringList arguments{QStringLiteral("/P"), server, QStringLiteral("/Hidesplash")};
    // The main window's first tab on a new server directory: every request by ID, the
    // default columns.
    const QString firstPage = QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7 ORDER BY %1 LIMIT 40")
                                  .arg(fn_ID, fn_Title, fn_STATUS, fn_PRIORITY, fn_OWNER, fn_OPEN_DATE, tnLog);
    const QString floor = QCoreApplication::applicationDirPath() + QStringLiteral("/mainwindow_floor");
    const QStringList floorArguments{databaseFile, firstPage};
    const QString veskLoad = QCoreApplication::applicationDirPath() + QStringLiteral("/startup_linked_floor");
    const QString floorLoad = QCoreApplication::applicationDirPath() + QStringLiteral("/startup_qt_floor");

    TimeFirstList(program, arguments);
    TimeFirstList(floor, floorArguments);
    TimeFirstList(veskLoad, {});
    TimeFirstList(floorLoad, {});
    std::vector<double> vesk, plain, ratio, veskMB, plainMB, veskLoadMs, floorLoadMs, ratioAfterLoad;
    for (int round = 0; round < rounds; ++round) {
        TRun a, b, la, lb;
        if (round % 2 == 0) {
            a = TimeFirstList(program, arguments);
            b = TimeFirstList(floor, floorArguments);
            la = TimeFirstList(veskLoad, {});
            lb = TimeFirstList(floorLoad, {});
        } else {
            lb = TimeFirstList(floorLoad, {});
            la = TimeFirstList(veskLoad, {});
            b = TimeFirstList(floor, floorArguments);
            a = TimeFirstList(program, arguments);
        }
        if (a.Ms < 0 || b.Ms < 0 || la.Ms < 0 || lb.Ms < 0)
            return 1;
        vesk.push_back(a.Ms);
        plain.push_back(b.Ms);
        veskMB.push_back(a.PeakMB);
        plainMB.push_back(b.PeakMB);
        ratio.push_back(a.Ms / b.Ms);
        std::printf("round %d: Vesk %.1f ms (%.1f MB), Qt floor %.1f ms (%.1f MB)\n", round + 1, a.Ms, a.PeakMB, b.Ms,
                    b.PeakMB);
        veskLoadMs.push_back(la.Ms);
        floorLoadMs.push_back(lb.Ms);
        ratioAfterLoad.push_back((a.Ms - la.Ms) / (b.Ms - lb.Ms));
        std::printf("round %d: libraries loaded, Vesk's %.1f ms, Qt floor's %.1f ms\n", round + 1, la.Ms, lb.Ms);
    }
    std::printf("%d requests, %d rounds in turn\n", requests, rounds);
    PrintSpread("peak memory at the painted list MB, Vesk", veskMB, 1);
    PrintSpread("peak memory at the painted list MB, Qt floor", plainMB, 1);
    PrintSpread("qt floor ms", plain, 1);
    PrintSpread("start to main window ms", vesk, 1);
    PrintSpread("libraries loaded ms, Vesk's libraries", veskLoadMs, 1);
    PrintSpread("libraries loaded ms, Qt floor's libraries", floorLoadMs, 1);
    PrintSpread("start/qt floor after the load", ratioAfterLoad, 2);
    PrintSpread("start/qt floor", ratio, 2);
    return 0;
}
