// The program's host on real server directories: the command line and configuration it
// reads, the directories it derives, how it stops, and its timer: the shutdown check and
// the change poll that tells the windows of requests saved by another desktop.
#include "app/program/programhooks.h"
#include "app/startup/programhost.h"
#include "app/startup/splashform.h"

#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/shell/appglobals.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/refreshevent.h"
#include "services/printdetail.h"

#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A window that records code 6 and, like the real ones, marks the notice handled.
class ChangeWatcher : public QObject
{
public:
    ChangeWatcher(TWindowKind kind, bool* handledFlag) : handled(handledFlag) { RegisterWindow(this, kind); }
    bool event(QEvent* e) override
    {
        if (e->type() != TRefreshEvent::EventType())
            return QObject::event(e);
        if (static_cast<TRefreshEvent*>(e)->Code() == rcRecordsChangedElsewhere) {
            notices << *ChangedRecords;
            if (handled)
                *handled = true;
        }
        e->accept();
        return true;
    }
    bool* handled;
    QList<QList<int>> notices;
};

class ProgramHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        root = vesktest::newTempDir("vesk");
        server = root + "/server";
        TProgramHost::CreateEmbeddedServerDirectory(server);
    }
    void TearDown() override
    {
        host.reset();
        loginInformation.LoggedIn = false;
        TDialogSeam::Reset();
    }
    // Starts the host; the exit code when start-up stopped the program, else -1.
    int Start(const QStringList& arguments, const QString& programFile = QString())
    {
        try {
            InstallProgramHooks();
            host = std::make_unique<TProgramHost>(arguments, programFile.isEmpty() ? root + "/bin/Vesk" : programFile);
        } catch (const EProgramStop& stop) {
            return stop.Code;
        }
        return -1;
    }
    void SetIni(const QString& section, const QString& key, const QString& value, QString file = QString())
    {
        TIniMemo ini(file.isEmpty() ? server + "/VeskSys.ini" : file);
        ini.WriteString(section, key, value);
    }
    QStringList Captions()
    {
        QStringList captions;
        for (const TShownMessage& m : TDialogSeam::ShownMessages())
            captions << m.Caption;
        return captions;
    }
    void Tick(int count)
    {
        for (int i = 0; i < count; ++i)
            host->TimerTick();
    }
    void SaveElsewhere(const QStringList& ids)
    {
        QProcess other;
        other.start(vesktest::helperProgram("app", "changes"), QStringList{server + "/Database"} + ids);
        ASSERT_TRUE(other.waitForFinished(60000));
        ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    }

    QString root, server;
    std::unique_ptr<TProgramHost> host;
};

} // namespace

TEST_F(ProgramHostTest, CommandLineSwitches)
{
    struct Case
    {
        const char* name;
        QStringList arguments; // after "/P <server>"
        int stop;              // -1: start-up goes on
        QStringList boxes;
        int haltStage;
        bool sql = false;
    };
    const QList<Case> cases{
        {"good", {"/Hidesplash", "/Halt", "4"}, -1, {}, 4},
        {"case ignored", {"/HIDESPLASH", "/halt", "6"}, -1, {}, 6},
        {"halt not a number", {"/Hidesplash", "/Halt", "x"}, -1, {}, 0},
        {"unknown switch", {"/Hidesplash", "/Bogus"}, -1, {"Invalid Argument"}, 0},
        {"file without value", {"/Hidesplash", "/File"}, 1, {"Required Argument Missing"}, 0},
        {"halt without value", {"/Hidesplash", "/Halt"}, 1, {"Required Argument Missing"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDialogSeam::Reset();
        host.reset();
        StartupValues = TStartupValues();
        EXPECT_EQ(Start(QStringList{"/P", server} + c.arguments), c.stop);
        EXPECT_EQ(Captions(), c.boxes);
        if (c.stop < 0) {
            EXPECT_EQ(StartupValues.HaltStage, c.haltStage);
            EXPECT_TRUE(StartupValues.HideSplash);
            EXPECT_TRUE(loginInformation.People->Active());
        }
    }
}

TEST_F(ProgramHostTest, ConfigurationGivesTheDirectories)
{
    // The embedded default starts without a single box.
    ASSERT_EQ(Start({"/P", server, "/Hidesplash"}), -1);
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    EXPECT_EQ(StartupValues.DatabaseLevel, 14);
    EXPECT_EQ(StartupValues.DatabaseDir, server + "/Database");
    EXPECT_EQ(StartupValues.NetFileDir, server + "/Database");
    EXPECT_EQ(DefaultTabSettingsFile, server + "/Default.zvp");
    EXPECT_EQ(AttachFolder, server + "/Attach/");
    EXPECT_TRUE(QFileInfo(AttachFolder).isDir());
    EXPECT_EQ(QFileInfo(StartupValues.PrivateDir).permissions() & 0x0077, 0) << "private folder is the user's";
    host.reset();

    // "Vesk.ini" beside the program names the server unless "/P" did.
    const QString other = root + "/other";
    TProgramHost::CreateEmbeddedServerDirectory(other);
    QDir().mkpath(root + "/bin");
    SetIni("Settings", "ServerPath", other, root + "/bin/Vesk.ini");
    StartupValues = TStartupValues();
    ASSERT_EQ(Start({"/Hidesplash"}), -1);
    EXPECT_EQ(StartupValues.ServerDir, other);
    host.reset();
    StartupValues = TStartupValues();
    ASSERT_EQ(Start({"/P", server, "/Hidesplash"}), -1);
    EXPECT_EQ(StartupValues.ServerDir, server);
    host.reset();

    // Level 0: the database directory is derived from the log directory.
    QDir().mkpath(server + "/Data/Lookups");
    ASSERT_TRUE(QDir().rename(server + "/Database", server + "/Data/Log"));
    SetIni("Settings", "DatabaseLevel", "0");
    SetIni("Log", "Path", "Data/Log");
    SetIni("Lookups", "Path", "Data/Lookups");
    SetIni("Settings", "NetFileDir", "Data/Log");
    StartupValues = TStartupValues();
    // The old level asks for the upgrade before People opens; declined, the program stops.
    bool upgradeShown = false;
    TDialogSeam::QueueDialogHandler([&](QDialog&) {
        upgradeShown = true;
        return 0;
    });
    EXPECT_EQ(Start({"/P", server, "/Hidesplash"}), 0) << Captions().join(", ").toStdString();
    EXPECT_TRUE(upgradeShown);
    EXPECT_EQ(StartupValues.DatabaseLevel, 0);
    EXPECT_EQ(StartupValues.LogDir, server + "/Data/Log");
    EXPECT_EQ(StartupValues.LookupsDir, server + "/Data/Lookups");
    EXPECT_EQ(StartupValues.DatabaseDir, server + "/Data/Database");
}

TEST_F(ProgramHostTest, StartUpStopsWithItsBox)
{
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        QString programFile;
        QString caption;
        QString text;
    };
    const QList<Case> cases{
        {"program name", [] {}, "/opt/vesk/vesk-client", "Invalid File Name", "Zorvane Vesk must be named Vesk to run."},
        {"no locking directory", [this] { SetIni("Settings", "NetFileDir", ""); }, QString(), "Initialization Error",
         "Initialization Error\rNetwork locking directory is not defined."},
        {"shut down before login", [this] { SetIni("Database Admin", "ShutDown", "1"); }, QString(), "System Shutdown",
         "Zorvane Vesk is currently shutdown for administration.\r\rContact your database administrator for more "
         "information.\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange();
        StartupValues = TStartupValues();
        EXPECT_GE(Start({"/P", server, "/Hidesplash"}, c.programFile), 0);
        ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1) << Captions().join(", ").toStdString();
        EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, c.caption);
        EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, c.text);
    }
}

TEST_F(ProgramHostTest, ShutdownIsAnnouncedThenObeyedAtTheNextMinute)
{
    ASSERT_EQ(Start({"/P", server, "/Hidesplash"}), -1);
    loginInformation.LoggedIn = true;
    // Three quarters of a minute: nothing is read yet.
    SetIni("Database Admin", "ShutDown", "1");
    Tick(3);
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    Tick(1);
    ASSERT_EQ(Captions(), QStringList{"System Shutdown"});
    EXPECT_TRUE(TDialogSeam::ShownMessages()[0].Text.contains("\rVesk will shutdown in one minute.\r"));
    EXPECT_FALSE(host->Stopped());
    // Cleared before the next minute: nothing happens, and a later flag announces again.
    SetIni("Database Admin", "ShutDown", "0");
    Tick(4);
    EXPECT_FALSE(host->Stopped());
    EXPECT_FALSE(host->Warned());
    SetIni("Database Admin", "ShutDown", "1");
    Tick(4);
    EXPECT_EQ(Captions(), (QStringList{"System Shutdown", "System Shutdown"}));
    EXPECT_FALSE(host->Stopped());
    Tick(4);
    EXPECT_TRUE(host->Stopped());
}

// Nobody answers the box: the timer goes on while it is open, and the next check stops
// the program with the box still up (the real box, on the real event loop).
TEST_F(ProgramHostTest, AnUnansweredShutdownBoxDoesNotHoldTheShutdown)
{
    vesktest::ValueScope interval(TProgramHost::TimerInterval, 40);
    vesktest::ValueScope minute(TProgramHost::ShutdownCheckInterval, 160);
    ASSERT_EQ(Start({"/P", server, "/Hidesplash"}), -1);
    loginInformation.LoggedIn = true;
    TDialogSeam::SetRealDialogsWhenHeadless(true);
    SetIni("Database Admin", "ShutDown", "1");

    bool boxSeen = false, answeredByTest = false;
    QElapsedTimer clock;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box && box->windowTitle() == "System Shutdown" && !boxSeen) {
            boxSeen = true;
            clock.start();
        }
        // Five seconds without an end: the box is answered, so the test ends either way.
        if (box && boxSeen && clock.elapsed() > 5000) {
            answeredByTest = true;
            static_cast<QDialog*>(box)->reject();
        }
    });
    watch.start();
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
    // The application's own loop: the stop ends it, and every loop above it.
    const int code = QCoreApplication::exec();
    TDialogSeam::SetRealDialogsWhenHeadless(false);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(host->Stopped());
    EXPECT_FALSE(answeredByTest) << "the program waited for the box";
    EXPECT_LT(clock.elapsed(), 3000);
}

// The detail templates a fresh server directory offers (notification rules, options) are
// the ones shipped with the program; a server directory with templates of its own offers
// those.
TEST_F(ProgramHostTest, TemplatesAreTheServersOwnElseTheShippedOnes)
{
    ASSERT_EQ(Start({"/P", server, "/Hidesplash"}), -1);
    ASSERT_FALSE(InstalledTemplateDir().isEmpty());
    EXPECT_EQ(StartupValues.TemplateDir, InstalledTemplateDir());
    QStringList offered;
    ListTemplateFiles(offered, StartupValues.TemplateDir);
    EXPECT_TRUE(offered.contains("Default.htm")) << offered.join(", ").toStdString();
    host.reset();

    QDir().mkpath(server + "/Template");
    QFile(server + "/Template/Ours.txt").open(QIODevice::WriteOnly);
    ASSERT_EQ(Start({"/P", server, "/Hidesplash"}), -1);
    ListTemplateFiles(offered, StartupValues.TemplateDir);
    EXPECT_EQ(offered, QStringList{"Ours.txt"});
}

TEST_F(ProgramHostTest, ShutdownCheckKeepsCountingAfterMonths)
{
    ASSERT_EQ(Start({"/P", server, "/Hidesplash"}), -1);
    loginInformation.LoggedIn = true;
    SetIni("Database Admin", "ShutDown", "1");
    // Just below what 32 bits of milliseconds hold (24.8 days), on a minute boundary.
    host->SetElapsedMilliseconds(qint64(35791) * 60000);
    Tick(4);
    EXPECT_GT(host->ElapsedMilliseconds(), qint64(INT32_MAX));
    EXPECT_EQ(Captions(), QStringList{"System Shutdown"});
    host->SetElapsedMilliseconds(qint64(100) * 24 * 3600 * 1000);
    Tick(4);
    EXPECT_TRUE(host->Stopped());
}

TEST_F(ProgramHostTest, ShutdownWatchWarnsThenStopsAndHoldsThePoll)
{
    // The host alone, its splash never shown: each case starts it, writes the
    // administrator's settings, lets the timer run whole minutes, then has another desktop
    // save a request and runs one more tick.
    const int hour = QTime::currentTime().hour();
    const QString inWindow[2] = {QString::number(hour), QString::number((hour + 2) % 24)};
    const QString pastWindow[2] = {QString::number((hour + 2) % 24), QString::number((hour + 3) % 24)};
    const QString manual = "Zorvane Vesk is currently shutdown for administration.";
    const QString scheduled = "Zorvane Vesk is shutdown due to a scheduled shutdown.";
    struct Case
    {
        const char* name;
        QList<QPair<QString, QString>> settings; // [Database Admin]
        bool loggedIn;
        int minutes;
        QString box; // the first sentence of the one "System Shutdown" box; empty: none
        bool warned, due, stopped;
        bool polled; // the save elsewhere reached the main window
    };
    const QList<Case> cases{
        {"nothing ordered", {}, true, 2, {}, false, false, false, true},
        {"manual, first minute", {{"ShutDown", "1"}}, true, 1, manual, true, true, false, false},
        // The minute's read clears the state before the stop.
        {"manual, next minute", {{"ShutDown", "1"}}, true, 2, manual, false, false, true, false},
        {"manual, nobody logged in", {{"ShutDown", "1"}}, false, 1, manual, true, true, true, false},
        {"scheduled, in its window", {{"ShutdownActive", "1"}, {"DisableHour", inWindow[0]}, {"EnableHour", inWindow[1]}},
         true, 1, scheduled, true, true, false, false},
        {"scheduled, next minute", {{"ShutdownActive", "1"}, {"DisableHour", inWindow[0]}, {"EnableHour", inWindow[1]}},
         true, 2, scheduled, true, true, true, false},
        {"scheduled, nobody logged in",
         {{"ShutdownActive", "1"}, {"DisableHour", inWindow[0]}, {"EnableHour", inWindow[1]}}, false, 1, scheduled, true,
         true, true, false},
        {"scheduled, not yet", {{"ShutdownActive", "1"}, {"DisableHour", pastWindow[0]}, {"EnableHour", pastWindow[1]}},
         true, 2, {}, false, false, false, true},
        {"schedule switched off", {{"ShutdownActive", "0"}, {"DisableHour", inWindow[0]}, {"EnableHour", inWindow[1]}},
         true, 2, {}, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        StartupValues = TStartupValues();
        ASSERT_EQ(Start({"/P", server, "/Hidesplash"}), -1);
        ChangeWatcher mainWindow(TWindowKind::Main, &RefreshListWindows);
        loginInformation.LoggedIn = c.loggedIn;
        for (const auto& [key, value] : c.settings)
            SetIni("Database Admin", key, value);
        Tick(4 * c.minutes);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
        } else {
            ASSERT_EQ(Captions(), QStringList{"System Shutdown"});
            const QString text = TDialogSeam::ShownMessages()[0].Text;
            EXPECT_TRUE(text.startsWith(c.box)) << text.toStdString();
            EXPECT_EQ(text.contains("Vesk will shutdown in one minute."), c.loggedIn);
        }
        EXPECT_EQ(host->Warned(), c.warned);
        EXPECT_EQ(host->Due(), c.due);
        EXPECT_EQ(host->Stopped(), c.stopped);
        EXPECT_EQ(host->StopCode(), 0);
        EXPECT_FALSE(host->Splash()->isVisible());
        ASSERT_NO_FATAL_FAILURE(SaveElsewhere({"3"}));
        Tick(1);
        EXPECT_EQ(mainWindow.notices, c.polled ? QList<QList<int>>{{3}} : QList<QList<int>>{});
    }
}

TEST_F(ProgramHostTest, ChangesSavedElsewhereAreAnnouncedOnce)
{
    vesktest::ValueScope interval(TProgramHost::TimerInterval, 40);
    vesktest::ValueScope minute(TProgramHost::ShutdownCheckInterval, 160);
    ASSERT_EQ(Start({"/P", server, "/Hidesplash"}), -1);
    ChangeWatcher mainWindow(TWindowKind::Main, &RefreshListWindows);
    auto request = std::make_unique<ChangeWatcher>(TWindowKind::Request, nullptr);
    ChangeWatcher list(TWindowKind::List, nullptr);

    SaveElsewhere({"5", "9"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow.notices.isEmpty(); }, 5000));
    EXPECT_EQ(mainWindow.notices, (QList<QList<int>>{{5, 9}}));
    EXPECT_EQ(list.notices, mainWindow.notices);
    EXPECT_EQ(request->notices, mainWindow.notices);

    // The request window closes without having handled the notice: it is not announced
    // again on the following ticks.
    request.reset();
    Tick(5);
    EXPECT_EQ(mainWindow.notices.size(), 1);
    SaveElsewhere({"12"});
    Tick(1);
    EXPECT_EQ(mainWindow.notices, (QList<QList<int>>{{5, 9}, {12}}));
}

TEST_F(ProgramHostTest, PictureOfTheSplash)
{
    ASSERT_EQ(Start({"/P", server, "/Splashnormal"}), -1);
    QApplication::processEvents();
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
    vesktest::KeepPicture(host->Splash()->grab().toImage(), "splash-plain-" + scale + ".png");
    EXPECT_TRUE(host->Splash()->isVisible());
}
