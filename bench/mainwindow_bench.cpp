// Speed of reaching the main window as the user waits for it: the real program "Vesk" on the
// offscreen platform, logging in automatically, on a server directory with 10,000 or more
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
// A second floor runs the same plain program counting the whole list (SELECT COUNT(*)) for
// its status bar, as the program counts it: "start/qt counting floor".
// Run by hand: build/bin/mainwindow_bench [rounds] [requests ...]  (the sizes of the request
// table measured in turn, by default 10,000 and 100,000, or VESK_BENCH_REQUESTS=n;
// VESK_BENCH_DIR=folder keeps the server directories and the home folder there)
// Prints for each size "start to main window ms: <median>" and "start/qt floor: <median of
// the pairs' ratios>", each with min and max, and the load. Both the program and the floor
// report their stages' ends ("stage <name> <monotonic ns>"), so the start also splits into
// stages: until main (the dynamic loader and static initialisation), the host (settings,
// database, field definitions, People), the login (the user's settings and the recorded
// login), the main window's building and its first page until painted; for the floor,
// until main and from main to its painted table.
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
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

namespace {

struct TRun
{
    double Ms = -1;
    double PeakMB = 0;
    // Each reported stage's end, in ms from the start, and the peak memory then (MB).
    std::map<QByteArray, double> Stages;
    std::map<QByteArray, double> StagePeakMB;
    // The process's processor time at each stage's end (ms).
    std::map<QByteArray, double> StageCpuMs;
};

qint64 MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void ReadStages(const QByteArray& Err, qint64 StartNs, TRun& Run)
{
    for (const QByteArray& line : Err.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() >= 3 && parts[0] == "stage") {
            Run.Stages[parts[1]] = double(parts[2].toLongLong() - StartNs) / 1e6;
            if (parts.size() >= 4)
                Run.StagePeakMB[parts[1]] = parts[3].toDouble() / 1024;
            if (parts.size() >= 5)
                Run.StageCpuMs[parts[1]] = parts[4].toDouble() / 1e6;
        }
    }
}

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
    const qint64 startNs = MonotonicNs();
    p.start(Program, Arguments);
    while (p.state() != QProcess::NotRunning && clock.elapsed() < 120000) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
        if (err.contains("first list painted")) {
            run.Ms = double(clock.nsecsElapsed()) / 1e6;
            run.PeakMB = PeakMB(p.processId());
            ReadStages(err, startNs, run);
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

// The rounds at one size of the request table: the program, the two floors and the two
// programs of the libraries' load, in turn.
bool MeasureSize(const QString& Root, int Requests, int Rounds)
{
    const QString server = Root + QStringLiteral("/server-%1").arg(Requests);
    // A server directory kept from an earlier run (VESK_BENCH_DIR) is measured as it is.
    const bool fresh = !QFileInfo::exists(server + QStringLiteral("/VeskSys.ini"));
    if (fresh)
        TProgramHost::CreateEmbeddedServerDirectory(server);
    else
        BuildSchemaNames();
    QString databaseFile;
    {
        TDatabase db;
        db.SetDirectory(server + QStringLiteral("/Database"));
        db.Open();
        databaseFile = db.DatabaseFile();
        if (fresh) {
            benchsupport::FillRequests(&db, Requests);
            // Two users: with a single row the login offers ADMIN instead of the remembered ID.
            db.StartTransaction();
            for (int i = 1; i <= 2; ++i)
                db.Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, ?, ?, ?, ?, 0)")
                               .arg(tnPeople, fnPerson_, fn_First_Name, fn_Last_Name, fn_Perm, fn_Net_Login, fn_Inactive),
                           {QStringLiteral("USER000%1").arg(i), QStringLiteral("User"), QString::number(i),
                            QStringLiteral("System"), i == 1 ? GetNetworkUserName() : QStringLiteral("PC2")});
            db.Commit();
        }
    }
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Vesk");
    const QStringList arguments{QStringLiteral("/P"), server, QStringLiteral("/Hidesplash")};
    // The main window's first tab on a new server directory: every request by ID, the
    // default columns.
    const QString firstPage = QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7 ORDER BY %1 LIMIT 40")
                                  .arg(fn_ID, fn_Title, fn_STATUS, fn_PRIORITY, fn_OWNER, fn_OPEN_DATE, tnLog);
    const QString floor = QCoreApplication::applicationDirPath() + QStringLiteral("/mainwindow_floor");
    const QStringList floorArguments{databaseFile, firstPage};
    // The same floor counting the whole list for its status bar, as the program counts it.
    const QStringList countFloorArguments{databaseFile, firstPage, QStringLiteral("SELECT COUNT(*) FROM %1").arg(tnLog)};
    const QString veskLoad = QCoreApplication::applicationDirPath() + QStringLiteral("/startup_linked_floor");
    const QString floorLoad = QCoreApplication::applicationDirPath() + QStringLiteral("/startup_qt_floor");

    TimeFirstList(program, arguments);
    TimeFirstList(floor, floorArguments);
    TimeFirstList(floor, countFloorArguments);
    TimeFirstList(veskLoad, {});
    TimeFirstList(floorLoad, {});
    std::vector<double> vesk, plain, counting, ratio, countRatio, veskMB, plainMB, countingMB, veskLoadMB, floorLoadMB,
        veskLoadMs, floorLoadMs,
        ratioAfterLoad;
    // Each stage's length: the time from the stage before it (or from the start) to its end.
    const std::vector<QByteArray> veskStageNames{"main", "host", "login", "window", "painted"};
    const std::vector<QByteArray> floorStageNames{"main", "painted"};
    std::map<QByteArray, std::vector<double>> veskStages, floorStages, veskStageMB, floorStageMB, veskStageCpu,
        floorStageCpu;
    std::vector<double> cpuRatio;
    auto addStages = [](const TRun& Run, const std::vector<QByteArray>& Names,
                        std::map<QByteArray, std::vector<double>>& Into,
                        std::map<QByteArray, std::vector<double>>& IntoMB,
                        std::map<QByteArray, std::vector<double>>& IntoCpu) {
        double before = 0, cpuBefore = 0;
        for (const QByteArray& name : Names) {
            const auto it = Run.Stages.find(name);
            if (it == Run.Stages.end())
                return;
            Into[name].push_back(it->second - before);
            before = it->second;
            if (const auto mb = Run.StagePeakMB.find(name); mb != Run.StagePeakMB.end())
                IntoMB[name].push_back(mb->second);
            if (const auto cpu = Run.StageCpuMs.find(name); cpu != Run.StageCpuMs.end()) {
                IntoCpu[name].push_back(cpu->second - cpuBefore);
                cpuBefore = cpu->second;
            }
        }
    };
    for (int round = 0; round < Rounds; ++round) {
        TRun a, b, c, la, lb;
        if (round % 2 == 0) {
            a = TimeFirstList(program, arguments);
            b = TimeFirstList(floor, floorArguments);
            c = TimeFirstList(floor, countFloorArguments);
            la = TimeFirstList(veskLoad, {});
            lb = TimeFirstList(floorLoad, {});
        } else {
            lb = TimeFirstList(floorLoad, {});
            la = TimeFirstList(veskLoad, {});
            c = TimeFirstList(floor, countFloorArguments);
            b = TimeFirstList(floor, floorArguments);
            a = TimeFirstList(program, arguments);
        }
        if (a.Ms < 0 || b.Ms < 0 || c.Ms < 0 || la.Ms < 0 || lb.Ms < 0)
            return false;
        vesk.push_back(a.Ms);
        plain.push_back(b.Ms);
        counting.push_back(c.Ms);
        veskMB.push_back(a.PeakMB);
        plainMB.push_back(b.PeakMB);
        countingMB.push_back(c.PeakMB);
        ratio.push_back(a.Ms / b.Ms);
        countRatio.push_back(a.Ms / c.Ms);
        std::printf("round %d: Vesk %.1f ms (%.1f MB), Qt floor %.1f ms (%.1f MB), Qt counting floor %.1f ms (%.1f MB)\n",
                    round + 1, a.Ms, a.PeakMB, b.Ms, b.PeakMB, c.Ms, c.PeakMB);
        veskLoadMs.push_back(la.Ms);
        floorLoadMs.push_back(lb.Ms);
        veskLoadMB.push_back(la.PeakMB);
        floorLoadMB.push_back(lb.PeakMB);
        ratioAfterLoad.push_back((a.Ms - la.Ms) / (b.Ms - lb.Ms));
        addStages(a, veskStageNames, veskStages, veskStageMB, veskStageCpu);
        addStages(b, floorStageNames, floorStages, floorStageMB, floorStageCpu);
        // Processor time from main to the painted list: what a busy machine disturbs least.
        if (a.StageCpuMs.count("painted") && b.StageCpuMs.count("painted") && b.StageCpuMs.at("painted") > 0)
            cpuRatio.push_back(a.StageCpuMs.at("painted") / b.StageCpuMs.at("painted"));
        std::printf("round %d: libraries loaded, Vesk's %.1f ms, Qt floor's %.1f ms\n", round + 1, la.Ms, lb.Ms);
    }
    std::printf("%d requests, %d rounds in turn\n", Requests, Rounds);
    PrintSpread("peak memory at the painted list MB, Vesk", veskMB, 1);
    PrintSpread("peak memory at the painted list MB, Qt floor", plainMB, 1);
    PrintSpread("peak memory at the painted list MB, Qt counting floor", countingMB, 1);
    // The memory of the libraries alone, taken when they are loaded (before any Qt object).
    PrintSpread("peak memory with the libraries loaded MB, Vesk's libraries", veskLoadMB, 1);
    PrintSpread("peak memory with the libraries loaded MB, Qt floor's libraries", floorLoadMB, 1);
    PrintSpread("qt floor ms", plain, 1);
    PrintSpread("qt counting floor ms", counting, 1);
    PrintSpread("start to main window ms", vesk, 1);
    PrintSpread("libraries loaded ms, Vesk's libraries", veskLoadMs, 1);
    PrintSpread("libraries loaded ms, Qt floor's libraries", floorLoadMs, 1);
    PrintSpread("start/qt floor after the load", ratioAfterLoad, 2);
    const std::map<QByteArray, const char*> stageTitles{
        {"main", "until main"}, {"host", "host started"}, {"login", "logged in"},
        {"window", "main window built"}, {"painted", "first page painted"}};
    for (const QByteArray& name : veskStageNames)
        if (veskStages[name].size() == vesk.size())
            PrintSpread(qPrintable(QStringLiteral("Vesk stage ms, %1").arg(QLatin1String(stageTitles.at(name)))),
                        veskStages[name], 1);
    for (const QByteArray& name : floorStageNames)
        if (floorStages[name].size() == plain.size())
            PrintSpread(qPrintable(QStringLiteral("Qt floor stage ms, %1")
                                       .arg(QLatin1String(name == "main" ? "until main" : "main to painted"))),
                        floorStages[name], 1);
    // The processor time of each stage (from main on, the process's own: the time before
    // main is the loader's, counted from main's first clock reading).
    for (const QByteArray& name : veskStageNames)
        if (veskStageCpu[name].size() == vesk.size())
            PrintSpread(qPrintable(QStringLiteral("Vesk stage processor ms, %1").arg(QLatin1String(stageTitles.at(name)))),
                        veskStageCpu[name], 1);
    for (const QByteArray& name : floorStageNames)
        if (floorStageCpu[name].size() == plain.size())
            PrintSpread(qPrintable(QStringLiteral("Qt floor stage processor ms, %1")
                                       .arg(QLatin1String(name == "main" ? "until main" : "main to painted"))),
                        floorStageCpu[name], 1);
    if (cpuRatio.size() == vesk.size())
        PrintSpread("start/qt floor, processor time to the painted list", cpuRatio, 2);
    // The peak memory at each stage's end: what each stage adds.
    for (const QByteArray& name : veskStageNames)
        if (veskStageMB[name].size() == vesk.size())
            PrintSpread(qPrintable(QStringLiteral("Vesk peak memory MB at the end of: %1").arg(QLatin1String(stageTitles.at(name)))),
                        veskStageMB[name], 1);
    for (const QByteArray& name : floorStageNames)
        if (floorStageMB[name].size() == plain.size())
            PrintSpread(qPrintable(QStringLiteral("Qt floor peak memory MB at the end of: %1")
                                       .arg(QLatin1String(name == "main" ? "until main" : "main to painted"))),
                        floorStageMB[name], 1);
    PrintSpread("start/qt floor", ratio, 2);
    PrintSpread("start/qt counting floor", countRatio, 2);
    std::printf("load (1, 5, 15 min): %s\n", qPrintable(benchsupport::LoadAverage()));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // VESK_BENCH_DIR names a folder to keep the server directories and home in.
    QTemporaryDir tmp;
    const QString root = qEnvironmentVariableIsSet("VESK_BENCH_DIR") ? qEnvironmentVariable("VESK_BENCH_DIR") : tmp.path();
    const QString home = root + QStringLiteral("/home");
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TVeskApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 7;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(1, atoi(argv[i])));
    if (sizes.empty() && qEnvironmentVariableIntValue("VESK_BENCH_REQUESTS") > 0)
        sizes.push_back(qEnvironmentVariableIntValue("VESK_BENCH_REQUESTS"));
    if (sizes.empty())
        sizes = {10000, 100000};
    {
        // The program reads the same registry file (same XDG_CONFIG_HOME).
        TRegIniFile registry;
        registry.WriteString(QStringLiteral("Login"), QStringLiteral("LoginID"), QStringLiteral("USER0001"));
        registry.WriteBool(QStringLiteral("Login"), QStringLiteral("AutomaticLogin"), true);
    }
    for (int requests : sizes)
        if (!MeasureSize(root, requests, rounds))
            return 1;
    return 0;
}
