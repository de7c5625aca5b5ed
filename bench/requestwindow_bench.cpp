// Speed of the work-request window with 1,000 requests whose lookup values are all in
// their lookup tables, and 20 notification rules of which none matches:
//  - saving an edited request in-process on the offscreen platform (field rules, one
//    history row, the rules evaluated), with the server directory on a RAM file system
//    (/dev/shm) and on disk (TMPDIR); each save on disk is followed by the floor of a save:
//    the same rows (the request's changed fields and stamps, a change-history row with the
//    next change ID) written through SQLite's C API in one transaction on a connection of
//    its own, with the program's journal and synchronous settings. "save/floor" is the
//    median of the ratios of the pairs; the durable syncs (fsync, fdatasync) of a save and
//    of its floor are counted too;
//  - Next from one request to the next with its display refresh;
//  - the save as a user meets it on a desktop: the program started as Vesk starts (host,
//    login, the main window with its list shown), the request opened from it, typed into,
//    F2 pressed as a key and the time taken until the program has nothing left to do (the
//    change poll's refresh of the main window and every paint done). It runs in a child
//    process on an X server of its own (Xvfb), where the windows are real X windows, with
//    the server directory on the RAM file system.
// No other process runs inside a timed region. 100 runs each after 10 not counted (20
// after 5 on the desktop); saves, floors and moves take turns. Run by hand:
// build/bin/requestwindow_bench. The first save of a session, which the figures above leave
// out, is measured in sessions of their own (a fresh process each, in RAM and on disk in
// turn), and the save in the real program "Vesk" on a desktop from F2 to the caption that
// names the saved request (see RunProgramDesktop). Prints each figure as "<name> ms: <median> (min <lowest>,
// max <highest>)": "save", "save on disk", "save floor", "next", "desktop save" and
// "desktop save key" (the key's own handling, without what it left queued), and
// "save/floor: <median> (min, max)" and "durable syncs per save on disk: <n>, per floor: <n>".
#include "app/program/programwindows.h"
#include "app/request/probform.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "benchsupport.h"
#include "data/schema/dbengine.h"
#ifdef VESK_BENCH_DESKTOP
#include "desktop.h"
#include "testenv.h"
#endif
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/stringcipher.h"
#include "data/shell/appglobals.h"
#include "mail/notifications.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/program/programhooks.h"
#include "controls/data/veskdbedit.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QPushButton>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <cstdio>
#include <memory>

#include <sqlite3.h>

namespace {

// The lookup values the requests hold (benchsupport::FillRequests), so that the save's
// lookup checks accept them as they do on a kept database.
void FillLookupValues(TDatabase* db, const QString& Directory)
{
    db->StartTransaction();
    const QStringList statuses{"Open", "Pending", "Review", "Hold", "Closed"};
    for (const QString& status : statuses)
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, 0)").arg(tnStatus, fn_STATUS, fn_Action, fn_Inactive),
                    {status, status == QStringLiteral("Closed") ? 1 : 0});
    for (int p = 1; p <= 5; ++p)
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, 0)").arg(tnPriority, fn_PRIORITY, fn_Inactive),
                    {QString::number(p)});
    for (int p = 0; p < 20; ++p)
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, 0)").arg(tnProject, fn_Project, fn_Inactive),
                    {QStringLiteral("Project %1").arg(p)});
    db->Commit();
    // The owners, ANNA the administrator the bench logs in as (no password).
    TTable people;
    people.SetDatabaseName(Directory);
    people.SetTableName(tnPeople);
    people.Open();
    for (const char* person : {"ANNA", "BERT", "CARL", "DORA", "EMIL", "FAYE", "GUS", "HANS", "IDA", "JON"}) {
        people.Append();
        people.FieldByName(fnPerson_)->SetAsString(QString::fromLatin1(person));
        people.FieldByName(fn_First_Name)->SetAsString(QString::fromLatin1(person).toLower());
        people.FieldByName(fn_Last_Name)->SetAsString(QStringLiteral("Tester"));
        people.FieldByName(fn_Perm)->SetAsString(QLatin1String(person) == QLatin1String("ANNA") ? QStringLiteral("System")
                                                                                                  : QStringLiteral("User"));
        StoreStringHash(QString(), people.FieldByName(fn_Password));
        people.FieldByName(fn_Inactive)->SetAsInteger(0);
        people.FieldByName(fn_Profile_Type)->SetAsInteger(1);
        people.Post();
    }
}

// The lowest, middle and highest of a set of timings.
struct TSpread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

TSpread Spread(std::vector<double> Times)
{
    std::sort(Times.begin(), Times.end());
    return {Times.front(), benchsupport::Median(Times), Times.back()};
}

struct TRun
{
    double firstSave = 0;   // the first save of the session, not counted in save
    TSpread save;
    TSpread next;
    TSpread floor;
    TSpread ratio;
    double saveSyncs = 0;   // durable syncs per counted save
    double floorSyncs = 0;  // and per floor
};

// Durable syncs made by every library of this process (SQLite's journal, its file and its
// folder), counted so that a save and its floor can be compared by how often each waits
// for the disk as well as by time.
std::atomic<long> syncCount{0};

// The floor of a save: the rows a save writes, through SQLite's C API on a connection of
// its own to the server's file, with the journal and synchronous settings the program
// uses. One transaction: the request's title and update stamps, and a change-history row
// with the next change ID and a text as long as the program's.
class TSaveFloor
{
public:
    explicit TSaveFloor(const QString& File)
    {
        if (sqlite3_open_v2(File.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            Fail("open");
        sqlite3_busy_timeout(m_db, 15000);
        Exec("PRAGMA journal_mode=DELETE");
        Exec("PRAGMA synchronous=FULL");
        m_update = Prepare(QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ? WHERE %5 = ?")
                               .arg(tnLog, fn_Title, fn_UPDATED, fn_UPDATED_BY, fn_ID));
        m_next = Prepare(QStringLiteral("SELECT coalesce(max(%1), 0) + 1 FROM %2").arg(fn_Change_ID, tnLogChg));
        m_insert = Prepare(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (?, ?, ?, ?, ?)")
                               .arg(tnLogChg, fn_ID, fn_Change_ID, fn_UPDATED, fn_UPDATED_BY, fn_Change_Info));
    }
    ~TSaveFloor()
    {
        for (sqlite3_stmt* s : {m_update, m_next, m_insert})
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }

    void Save(int Id, const QByteArray& Title)
    {
        const double now = 46000.5;
        Exec("BEGIN");
        sqlite3_bind_text(m_update, 1, Title.constData(), int(Title.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(m_update, 2, now);
        sqlite3_bind_text(m_update, 3, "ANNA", 4, SQLITE_STATIC);
        sqlite3_bind_int(m_update, 4, Id);
        Step(m_update);
        if (sqlite3_step(m_next) != SQLITE_ROW)
            Fail("next change ID");
        const qint64 change = sqlite3_column_int64(m_next, 0);
        sqlite3_reset(m_next);
        const QByteArray info = "Log " + QByteArray::number(Id) + "\r\n_TITLE.1=" + Title + "\r\n_TITLE.2=" + Title + "\r\n";
        sqlite3_bind_int(m_insert, 1, Id);
        sqlite3_bind_int64(m_insert, 2, change);
        sqlite3_bind_double(m_insert, 3, now);
        sqlite3_bind_text(m_insert, 4, "ANNA", 4, SQLITE_STATIC);
        sqlite3_bind_text(m_insert, 5, info.constData(), int(info.size()), SQLITE_TRANSIENT);
        Step(m_insert);
        Exec("COMMIT");
    }

private:
    [[noreturn]] void Fail(const char* What)
    {
        std::fprintf(stderr, "save floor: %s: %s\n", What, m_db ? sqlite3_errmsg(m_db) : "no connection");
        std::exit(1);
    }
    void Exec(const char* Sql)
    {
        if (sqlite3_exec(m_db, Sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail(Sql);
    }
    sqlite3_stmt* Prepare(const QString& Sql)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(m_db, Sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            Fail("prepare");
        return stmt;
    }
    void Step(sqlite3_stmt* Stmt)
    {
        if (sqlite3_step(Stmt) != SQLITE_DONE)
            Fail("step");
        sqlite3_reset(Stmt);
    }

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_update = nullptr;
    sqlite3_stmt* m_next = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

constexpr int Warm = 10;
constexpr int Runs = 100;

// The server directory of the measurements: 1,000 requests, their lookup values and the
// twenty rules.
QString MakeServer(const QString& Root)
{
    const QString server = Root + QStringLiteral("/server");
    TProgramHost::CreateEmbeddedServerDirectory(server);
    {
        TDatabase db;
        db.SetDirectory(server + QStringLiteral("/Database"));
        db.Open();
        benchsupport::FillRequests(&db, 1000);
        FillLookupValues(&db, server + QStringLiteral("/Database"));
    }
    {
        // Twenty rules, none of which matches a request of the table.
        TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
        TZorvNotifications rules;
        for (int i = 1; i <= 20; ++i) {
            TZorvNotify* rule = rules.AddNotify();
            rule->ID = QStringLiteral("R%1").arg(i);
            rule->Subject = QStringLiteral("Rule %1").arg(i);
            rule->SetMailTo(QStringLiteral("nobody@example.org"));
            rule->Conditions->AddValue(fn_STATUS, QStringLiteral("Never %1").arg(i));
        }
        rules.Enabled = true;
        rules.SaveToIniMemo(&ini);
    }
    return server;
}

// Logs in as ANNA through the login dialog, answered by the dialog seam.
void LogIn()
{
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
        auto& login = static_cast<TLoginForm&>(dialog);
        login.LoginID->setText(QStringLiteral("ANNA"));
        login.PassWord->clear();
        login.okButton->click();
        return dialog.result();
    });
    ExecuteLogin(QStringLiteral("Software\\Zorvane\\Vesk"), false);
}

TRun Measure(const QString& Root, bool WithFloor, int WarmRuns = Warm, int CountedRuns = Runs)
{
    const QString server = MakeServer(Root);
    // The floor writes a copy of the server's file beside it (same file system, same
    // rows), so that its commits do not make the program read its pages again.
    std::unique_ptr<TSaveFloor> floor;
    if (WithFloor) {
        const QString copy = Root + QStringLiteral("/floor.sqlite");
        QFile::copy(server + QStringLiteral("/Database/") + QLatin1String(LocalDatabaseFileName), copy);
        floor = std::make_unique<TSaveFloor>(copy);
    }
    TRegIniFile().EraseSection(QStringLiteral("Login"));
    loginInformation = TLoginInformation();
    auto host = std::make_unique<TProgramHost>(QStringList{QStringLiteral("/P"), server, QStringLiteral("/Hidesplash")},
                                              server + QStringLiteral("/Vesk"));
    auto work = std::make_unique<TWorkData>();
    LogIn();
    ShowWorkRequest(nullptr, QStringLiteral("1"), true);
    TProbForm* form = ProbForm;
    form->resize(760, 600);
    QCoreApplication::processEvents();

    TRun result;
    // The first saves and moves fill the caches and the file system's pages; they are run
    // and not counted. Saves and moves then take turns, so that a busy moment of the
    // machine falls on both alike.
    std::vector<double> saves, nexts, floors, ratios;
    long saveSyncs = 0, floorSyncs = 0;
    for (int i = 0; i < WarmRuns + CountedRuns; ++i) {
        QElapsedTimer clock;
        const long syncsBefore = syncCount;
        clock.start();
        form->TabLog->Edit();
        form->TabLog->FieldByName(fn_Title)->SetAsString(QStringLiteral("Edited %1").arg(i));
        form->SaveButtonClick(true);
        const double save = clock.nsecsElapsed() / 1e6;
        if (i == 0)
            result.firstSave = save;
        const long syncsAfterSave = syncCount;
        double floorTime = 0;
        if (floor) {
            // Another request than the one shown, so that the window has nothing to read again.
            clock.restart();
            floor->Save(500 + i % 400, QByteArray("Floor ") + QByteArray::number(i));
            floorTime = clock.nsecsElapsed() / 1e6;
        }
        if (i >= WarmRuns) {
            saveSyncs += syncsAfterSave - syncsBefore;
            floorSyncs += syncCount - syncsAfterSave;
        }
        clock.restart();
        form->Navigate(2);
        QCoreApplication::processEvents();
        const double next = clock.nsecsElapsed() / 1e6;
        if (i >= WarmRuns) {
            saves.push_back(save);
            nexts.push_back(next);
            if (floor) {
                floors.push_back(floorTime);
                ratios.push_back(save / floorTime);
            }
        }
    }
    result.save = Spread(saves);
    result.next = Spread(nexts);
    result.saveSyncs = double(saveSyncs) / CountedRuns;
    result.floorSyncs = double(floorSyncs) / CountedRuns;
    if (floor) {
        result.floor = Spread(floors);
        result.ratio = Spread(ratios);
    }
    delete form;
    work.reset();
    host.reset();
    return result;
}

// Runs the program's events until it has nothing left to do: what the key left queued (the
// main window's refresh after the change poll, the paints) and what the X server sent back.
void UntilIdle()
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer clock;
    clock.start();
    for (int idle = 0; idle < 2 && clock.elapsed() < 30000;) {
        if (dispatcher->processEvents(QEventLoop::AllEvents)) {
            idle = 0;
        } else {
            ++idle;
            QThread::yieldCurrentThread();
        }
    }
}

struct TDesktopRun
{
    TSpread key;
    TSpread save;
    double firstSave = 0;  // the first of the session, not counted in save
};

constexpr int DesktopWarm = 5;
constexpr int DesktopRuns = 20;

// The save on the desktop: the program as Vesk starts it, the main window's list shown, the
// request opened from it and typed into, and F2 pressed.
TDesktopRun MeasureDesktop(const QString& Root)
{
    const QString server = MakeServer(Root);
    TRegIniFile().EraseSection(QStringLiteral("Login"));
    loginInformation = TLoginInformation();
    InstallProgramHooks();
    auto host = std::make_unique<TProgramHost>(QStringList{QStringLiteral("/P"), server, QStringLiteral("/Hidesplash")},
                                              server + QStringLiteral("/Vesk"));
    auto work = std::make_unique<TWorkData>();
    LogIn();
    auto main = std::make_unique<TTimForm>();
    main->resize(900, 600);
    main->show();
    UntilIdle();
    if (IntroForm())
        IntroForm()->close();
    UntilIdle();
    ShowWorkRequest(nullptr, QStringLiteral("1"), true);
    TProbForm* form = ProbForm;
    form->resize(760, 600);
    form->activateWindow();
    QApplication::setActiveWindow(form);
    UntilIdle();

    std::vector<double> keys, saves;
    double first = 0;
    for (int i = 0; i < DesktopWarm + DesktopRuns; ++i) {
        form->Log_TITLE->setFocus();
        form->Log_TITLE->selectAll();
        QTest::keyClicks(form->Log_TITLE, QStringLiteral("Edited %1").arg(i));
        UntilIdle();
        if (form->TabLog->State() != dsEdit) {
            std::fprintf(stderr, "the typed title did not start an edit\n");
            std::exit(1);
        }
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(form->Log_TITLE, Qt::Key_F2);
        const double key = clock.nsecsElapsed() / 1e6;
        UntilIdle();
        const double save = clock.nsecsElapsed() / 1e6;
        if (form->TabLog->State() != dsBrowse) {
            std::fprintf(stderr, "F2 did not save the request\n");
            std::exit(1);
        }
        if (i == 0)
            first = save;
        if (i >= DesktopWarm) {
            keys.push_back(key);
            saves.push_back(save);
        }
    }
    TDesktopRun result{Spread(keys), Spread(saves), first};
    delete form;
    main.reset();
    work.reset();
    host.reset();
    return result;
}

void PrintSpread(const char* Name, const TSpread& Times)
{
    std::printf("%s ms: %.2f (min %.2f, max %.2f)\n", Name, Times.median, Times.min, Times.max);
}

// An X server of its own for the desktop measurement, on a free display; the display
// name, empty when it did not start.
QString StartXServer(QProcess& Server)
{
    Server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp")});
    if (!Server.waitForStarted(10000))
        return QString();
    QByteArray number;
    QElapsedTimer clock;
    clock.start();
    while (!number.contains('\n') && clock.elapsed() < 20000 && Server.state() == QProcess::Running) {
        Server.waitForReadyRead(500);
        number += Server.readAllStandardOutput();
    }
    return number.contains('\n') ? QLatin1Char(':') + QString::fromLatin1(number.trimmed()) : QString();
}

// The desktop measurement in a child process of this program on its own X server.
void RunDesktopChild(const QString& Program)
{
    QProcess server;
    const QString display = StartXServer(server);
    if (display.isEmpty()) {
        std::printf("desktop save ms: not measured (Xvfb did not start)\n");
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(Program, {QStringLiteral("--desktop")});
    if (!child.waitForFinished(600000))
        child.kill();
    server.terminate();
    server.waitForFinished(5000);
}

// The first save of a session against the saves after it: this program started again as a
// child per session (--session ram|disk), the two kinds in turn, each child's first save and
// the median of its next five. Printed with their spread and the number of sessions.
constexpr int Sessions = 5;
constexpr int SessionSaves = 5;

void RunSessions(const QString& Program)
{
    std::vector<double> firstRam, firstDisk, ratioRam, ratioDisk;
    for (int i = 0; i < Sessions; ++i) {
        for (const char* where : {"ram", "disk"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(Program, {QStringLiteral("--session"), QString::fromLatin1(where)});
            if (!child.waitForFinished(300000) || child.exitCode() != 0) {
                std::printf("session child (%s) failed\n", where);
                return;
            }
            double first = 0, later = 0;
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                if (line.startsWith("first save ms:"))
                    first = line.mid(14).trimmed().toDouble();
                else if (line.startsWith("later saves ms:"))
                    later = line.mid(15).trimmed().toDouble();
            }
            const bool ram = where[0] == 'r';
            (ram ? firstRam : firstDisk).push_back(first);
            (ram ? ratioRam : ratioDisk).push_back(later > 0 ? first / later : 0);
        }
    }
    benchsupport::PrintMedianSpread("first save of a session ms", firstRam);
    benchsupport::PrintMedianSpread("first save of a session on disk ms", firstDisk);
    benchsupport::PrintMedianSpread("first save/later saves of the session", ratioRam);
    benchsupport::PrintMedianSpread("first save/later saves of the session on disk", ratioDisk);
}

// The save in the real program on a desktop (--program): Vesk started on an X server with
// a window manager, logging in automatically; for each run a new request opened from the
// main window (Ctrl+N), a title typed, and F2 sent; the time runs from the key's sending
// until the window's caption names the saved request ("Work Request <n>"), which the
// program sets once the save has committed. The caption is watched by xprop as the X
// server announces it. The key's own delivery (xdotool sending a key that does nothing)
// is timed beside it.
constexpr int ProgramRuns = 8;

int RunProgramDesktop()
{
#ifndef VESK_BENCH_DESKTOP
    std::printf("program desktop save ms: not measured (built without the tests' desktop)\n");
    return 0;
#else
    vesktest::initTestEnvironment();
    vesktest::Desktop desktop;
    if (!desktop.Ok()) {
        std::printf("program desktop save ms: not measured (%s)\n", qPrintable(desktop.Error()));
        return 0;
    }
    // The program's registry: the automatic login of ANNA, whose row names this desktop.
    qputenv("HOME", desktop.Home().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (desktop.Home() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (desktop.Home() + QStringLiteral("/.local/share")).toLocal8Bit());
    QTemporaryDir ram(QStringLiteral("/dev/shm/vesk-bench-XXXXXX"));
    const QString server = MakeServer(ram.isValid() ? ram.path() : desktop.Home());
    {
        TDatabase db;
        db.SetDirectory(server + QStringLiteral("/Database"));
        db.Open();
        db.Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(tnPeople, fn_Net_Login, fnPerson_),
                   {GetNetworkUserName(), QStringLiteral("ANNA")});
    }
    {
        TRegIniFile registry;
        registry.WriteString(QStringLiteral("Login"), QStringLiteral("LoginID"), QStringLiteral("ANNA"));
        registry.WriteBool(QStringLiteral("Login"), QStringLiteral("AutomaticLogin"), true);
    }
    QProcess& vesk = desktop.Start(QCoreApplication::applicationDirPath() + QStringLiteral("/Vesk"),
                                   {QStringLiteral("/P"), server, QStringLiteral("/Hidesplash")});
    const QString main = desktop.WaitForWindowOf(vesk.processId(), QStringLiteral(" - Zorvane Vesk$"), 60000);
    if (main.isEmpty()) {
        std::printf("program desktop save ms: not measured (no main window: %s)\n", vesk.readAllStandardError().constData());
        return 0;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), desktop.Display());
    std::vector<double> saves, keys;
    double first = 0;
    for (int i = 0; i < ProgramRuns; ++i) {
        const QString form = desktop.KeyForWindow(main, {QStringLiteral("ctrl+n")}, QStringLiteral("^New Work Request$"),
                                                  vesk.processId());
        if (form.isEmpty() || !desktop.Keys(form, {})
            || !desktop.XDoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"),
                                 QStringLiteral("Bench request %1").arg(i)})) {
            std::printf("program desktop save ms: not measured (no request window: %s)\n", qPrintable(desktop.Error()));
            return 0;
        }
        QProcess spy;
        spy.setProcessEnvironment(env);
        spy.start(QStringLiteral("xprop"), {QStringLiteral("-spy"), QStringLiteral("-id"), form, QStringLiteral("_NET_WM_NAME")});
        QByteArray seen;
        // The spy prints the caption it starts with: it is listening.
        while (!seen.contains('\n') && spy.waitForReadyRead(10000))
            seen += spy.readAllStandardOutput();
        seen.clear();
        // The key's delivery alone.
        QElapsedTimer clock;
        clock.start();
        QProcess::execute(QStringLiteral("env"), {QStringLiteral("DISPLAY=") + desktop.Display(), QStringLiteral("xdotool"),
                                                  QStringLiteral("key"), QStringLiteral("--window"), form, QStringLiteral("shift")});
        keys.push_back(clock.nsecsElapsed() / 1e6);
        const QRegularExpression saved(QStringLiteral("\"Work Request \\d+\""));
        QProcess key;
        key.setProcessEnvironment(env);
        clock.restart();
        key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), form, QStringLiteral("F2")});
        double save = -1;
        while (clock.elapsed() < 60000 && spy.state() == QProcess::Running) {
            if (spy.waitForReadyRead(5))
                seen += spy.readAllStandardOutput();
            if (saved.match(QString::fromUtf8(seen)).hasMatch()) {
                save = clock.nsecsElapsed() / 1e6;
                break;
            }
        }
        key.waitForFinished(10000);
        spy.kill();
        spy.waitForFinished(5000);
        if (save < 0) {
            std::printf("program desktop save ms: not measured (the caption did not name the request: %s)\n", seen.constData());
            return 0;
        }
        if (i == 0)
            first = save;
        else
            saves.push_back(save);
        desktop.Keys(form, {QStringLiteral("alt+F4")});
        desktop.WaitForWindowGone(QStringLiteral("^Work Request \\d+$"), 20000);
    }
    std::printf("program desktop first save of the session ms (F2 to the caption): %.2f\n", first);
    PrintSpread("program desktop save (F2 to the caption)", Spread(saves));
    PrintSpread("program desktop key delivery alone", Spread(keys));
    vesk.kill();
    vesk.waitForFinished(10000);
    return 0;
#endif
}

} // namespace

// This program's own fsync and fdatasync, which every library in it calls, count each call
// and hand it on to the C library's.
extern "C" int fdatasync(int Fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    ++syncCount;
    return real(Fd);
}

extern "C" int fsync(int Fd)
{
    static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    ++syncCount;
    return real(Fd);
}

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--program") {
        QApplication app(argc, argv);
        return RunProgramDesktop();
    }
    if (argc > 2 && QByteArray(argv[1]) == "--session") {
        QTemporaryDir home;
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        TVeskApplication app(argc, argv);
        InstallProgramWindows();
        QTemporaryDir ram(QStringLiteral("/dev/shm/vesk-bench-XXXXXX"));
        QTemporaryDir disk;
        const bool inRam = QByteArray(argv[2]) == "ram" && ram.isValid();
        // The first save is the one not counted.
        const TRun run = Measure(inRam ? ram.path() : disk.path(), false, 1, SessionSaves);
        std::printf("first save ms: %.3f\nlater saves ms: %.3f\n", run.firstSave, run.save.median);
        return 0;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--desktop") {
        TVeskApplication app(argc, argv);
        InstallProgramWindows();
        QTemporaryDir ram(QStringLiteral("/dev/shm/vesk-bench-XXXXXX"));
        QTemporaryDir disk;
        const TDesktopRun run = MeasureDesktop(ram.isValid() ? ram.path() : disk.path());
        PrintSpread("desktop save", run.save);
        PrintSpread("desktop save key", run.key);
        std::printf("desktop first save of the session ms: %.2f\n", run.firstSave);
        return 0;
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TVeskApplication app(argc, argv);
    InstallProgramWindows();
    QTemporaryDir ram(QStringLiteral("/dev/shm/vesk-bench-XXXXXX"));
    const TRun inRam = Measure(ram.isValid() ? ram.path() : home.path() + QStringLiteral("/ram"), false);
    QTemporaryDir disk;
    const TRun onDisk = Measure(disk.path(), true);
    PrintSpread("save", inRam.save);
    PrintSpread("save on disk", onDisk.save);
    PrintSpread("save floor", onDisk.floor);
    std::printf("save/floor: %.2f (min %.2f, max %.2f)\n", onDisk.ratio.median, onDisk.ratio.min, onDisk.ratio.max);
    std::printf("durable syncs per save on disk: %.1f, per floor: %.1f\n", onDisk.saveSyncs, onDisk.floorSyncs);
    PrintSpread("next", inRam.next);
    std::fflush(stdout);
    RunSessions(QCoreApplication::applicationFilePath());
    std::fflush(stdout);
    RunDesktopChild(QCoreApplication::applicationFilePath());
    std::fflush(stdout);
    {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--program")});
        if (!program.waitForFinished(600000))
            program.kill();
    }
    std::printf("load (1, 5, 15 min): %s\n", qPrintable(benchsupport::LoadAverage()));
    return 0;
}
