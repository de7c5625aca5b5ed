// The first road of a new user on a real desktop: the real program starts with empty
// folders, makes its embedded server directory, shows the splash and the login dialog;
// OK logs in as ADMIN (People is empty); the main window opens with its one tab and the
// welcome screen over it; About and System Information are looked at; File > Exit and the
// backup reminder end the run. The database is read after.
#include "app/startup/programhost.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "platform/core/datetime.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include "desktop.h"
#include "leavevesk.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

TEST(StartupEndToEnd, NewUserLogsInOnTheEmbeddedDefault)
{
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", {});
    ASSERT_EQ(vesk.state(), QProcess::Running) << vesk.errorString().toStdString();

    // The ID is empty and focused: Tab to the password, Enter presses OK.
    QString main;
    ASSERT_NO_FATAL_FAILURE(LogInAsAdmin(desktop, vesk, main, "desktop-splash-login-100.png", 30000));
    // The welcome screen over it; closed as any window is (Alt+F4 through the window manager).
    const QString welcome = desktop.WaitForWindow("Zorvane Vesk Welcome!");
    ASSERT_FALSE(welcome.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-mainwindow-welcome-100.png");
    ASSERT_TRUE(desktop.KeyToClose(welcome, {"alt+F4"})) << desktop.Error().toStdString();
    // Help > About, then Help > System Information, each closed with Escape.
    const QString about = desktop.MenuForWindow(main, "alt+h", "a", "^About$");
    ASSERT_FALSE(about.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-about-100.png");
    ASSERT_TRUE(desktop.KeyToClose(about, {"Escape"})) << desktop.Error().toStdString();
    const QString info = desktop.MenuForWindow(main, "alt+h", "i", "^System Information$");
    ASSERT_FALSE(info.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-systeminformation-100.png");
    ASSERT_TRUE(desktop.KeyToClose(info, {"Escape"})) << desktop.Error().toStdString();
    // File > Exit; the backup reminder follows (no backup was ever made) and is cancelled.
    const QString reminder = desktop.MenuForWindow(main, "alt+f", "x", "Backup Reminder!", vesk.processId());
    ASSERT_FALSE(reminder.isEmpty()) << desktop.Grab("desktop-stuck.png").toStdString();
    desktop.Grab("desktop-backupreminder-100.png");
    ASSERT_TRUE(desktop.KeyToClose(reminder, {"Escape"})) << desktop.Error().toStdString();

    ASSERT_TRUE(vesk.waitForFinished(60000)) << desktop.Grab("desktop-stuck.png").toStdString();
    EXPECT_EQ(vesk.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vesk.exitCode(), 0) << vesk.readAllStandardError().toStdString();

    const QString database = desktop.Home() + "/.local/share/Vesk/Server/Database";
    ASSERT_TRUE(QFileInfo(database).isDir());
    BuildSchemaNames();
    TTable loginTable;
    loginTable.SetDatabaseName(database);
    loginTable.SetTableName(tnLogin);
    loginTable.Open();
    EXPECT_EQ(loginTable.RecordCount(), 0) << "the logout removed the Login row";
}

namespace {
// The program's windows as the window manager stacks them, lowest first (X window IDs).
QList<qulonglong> StackingOrder(const vesktest::Desktop& desktop)
{
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", desktop.Display());
    xprop.setProcessEnvironment(env);
    xprop.start("xprop", {"-root", "-notype", "_NET_CLIENT_LIST_STACKING"});
    EXPECT_TRUE(xprop.waitForFinished(20000));
    const QString text = QString::fromLatin1(xprop.readAllStandardOutput());
    QList<qulonglong> ids;
    for (const QString& part : text.section('#', 1).split(',', Qt::SkipEmptyParts))
        ids << part.trimmed().toULongLong(nullptr, 16);
    return ids;
}
} // namespace

// A question is never behind another of the program's windows: Tabs > Tab Display... with
// the welcome screen (kept on top) open stands in front of it.
TEST(StartupEndToEnd, ADialogStandsInFrontOfTheWelcomeScreen)
{
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", {});
    ASSERT_EQ(vesk.state(), QProcess::Running) << vesk.errorString().toStdString();
    QString main;
    ASSERT_NO_FATAL_FAILURE(LogInAsAdmin(desktop, vesk, main, QString(), 30000));
    const QString welcome = desktop.WaitForWindow("Zorvane Vesk Welcome!");
    ASSERT_FALSE(welcome.isEmpty()) << desktop.Error().toStdString();
    const QString display = desktop.MenuForWindow(main, "alt+b", "t", "^Tab Display Settings$");
    ASSERT_FALSE(display.isEmpty()) << desktop.Grab("desktop-tabdisplay-stuck.png").toStdString();
    desktop.Grab("desktop-tabdisplay-over-welcome-100.png");
    const QList<qulonglong> order = StackingOrder(desktop);
    const qsizetype dialogAt = order.indexOf(display.toULongLong());
    const qsizetype welcomeAt = order.indexOf(welcome.toULongLong());
    ASSERT_GE(dialogAt, 0);
    ASSERT_GE(welcomeAt, 0);
    EXPECT_GT(dialogAt, welcomeAt) << "the dialog is stacked under the welcome screen";
    ASSERT_TRUE(desktop.KeyToClose(display, {"Escape"})) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.KeyToClose(welcome, {"alt+F4"})) << desktop.Error().toStdString();
    ASSERT_NO_FATAL_FAILURE(ExitVesk(desktop, vesk, main, "desktop-tabdisplay-stuck.png"));
}

TEST(StartupEndToEnd, TheListShowsTheRequestsOfTheServer)
{
    const QString server = vesktest::newTempDir("e2e") + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
    BuildSchemaNames();
    {
        TTable log;
        log.SetDatabaseName(server + "/Database");
        log.SetTableName(tnLog);
        TDatabase* db = log.Database();
        db->StartTransaction();
        for (int id = 1; id <= 300; ++id)
            db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(tnLog, fn_ID, fn_Title, fn_STATUS),
                        {id, QStringLiteral("Request %1").arg(id), id % 3 ? QStringLiteral("Open") : QStringLiteral("Closed")});
        db->Commit();
    }
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", {"/P", server});
    QString main;
    ASSERT_NO_FATAL_FAILURE(LogInAsAdmin(desktop, vesk, main, QString(), 30000));
    desktop.Grab("desktop-mainwindow-requests-100.png");
    ASSERT_TRUE(desktop.Keys(main, {"F5"}));
    desktop.Grab("desktop-mainwindow-refreshed-100.png");
    const QString reminder = desktop.MenuForWindow(main, "alt+f", "x", "Backup Reminder!", vesk.processId());
    ASSERT_FALSE(reminder.isEmpty()) << desktop.Grab("desktop-stuck.png").toStdString();
    ASSERT_TRUE(desktop.KeyToClose(reminder, {"Escape"})) << desktop.Error().toStdString();
    ASSERT_TRUE(vesk.waitForFinished(60000)) << desktop.Grab("desktop-stuck.png").toStdString();
    EXPECT_EQ(vesk.exitCode(), 0) << vesk.readAllStandardError().toStdString();
}

// Started while an administrator's manual shutdown is on: "System Shutdown" shows before
// the login. Answered, the program ends; left alone, it ends at its next check of the
// shutdown all the same, cleanly with code 0 either way. The program's clock runs twenty
// times as fast: its minute to that check passes in three seconds.
TEST(StartupEndToEnd, AStartDuringAShutdownEndsCleanlyWhetherTheBoxIsAnsweredOrNot)
{
    const QString server = vesktest::newTempDir("e2e") + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
    {
        TIniMemo ini(server + "/VeskSys.ini");
        ini.WriteString("Database Admin", "ShutDown", "1");
    }
    const QString fastClock = vesktest::binDir() + "/vesk_fastclock.so";
    ASSERT_TRUE(QFileInfo::exists(fastClock));
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    for (const bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "left alone");
        QProcess& vesk = desktop.Start("/usr/bin/env", {"LD_PRELOAD=" + fastClock, "FASTCLOCK_RATE=20",
                                                        vesktest::binDir() + "/Vesk", "/P", server, "/Hidesplash"});
        const QString box = desktop.WaitForWindowOf(vesk.processId(), "^System Shutdown$", 60000);
        ASSERT_FALSE(box.isEmpty()) << desktop.Grab("desktop-shutdown-stuck.png").toStdString();
        QElapsedTimer clock;
        clock.start();
        if (answered) {
            desktop.Grab("desktop-shutdown-start-100.png");
            ASSERT_TRUE(desktop.KeyToClose(box, {"Return"})) << desktop.Error().toStdString();
        }
        ASSERT_TRUE(vesk.waitForFinished(60000))
            << clock.elapsed() / 1000 << " s " << desktop.Grab("desktop-shutdown-stuck.png").toStdString();
        EXPECT_EQ(vesk.exitStatus(), QProcess::NormalExit) << vesk.readAllStandardError().toStdString();
        EXPECT_EQ(vesk.exitCode(), 0) << vesk.readAllStandardError().toStdString();
        // Left alone, it ended at the check a minute of its own clock on.
        if (!answered)
            EXPECT_GE(clock.elapsed(), 1500);
    }
}

// Started while an administrator's manual shutdown is on, which is lifted (as the utility's
// Shutdown page lifts it) while "System Shutdown" stands: at the program's next check the
// box goes by itself and the start goes on to the login and the main window. The program's
// clock runs three times as fast: its minute to that check passes in twenty seconds, and the
// shutdown is lifted as soon as the box is seen, well before.
TEST(StartupEndToEnd, AShutdownLiftedWhileItsBoxStandsLetsTheStartGoOn)
{
    const QString server = vesktest::newTempDir("e2e") + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
    const QString systemIni = server + "/VeskSys.ini";
    {
        TIniMemo ini(systemIni);
        ini.WriteBool("Database Admin", "Shutdown", true);
        ini.WriteFloat("Database Admin", "ShutDownTime", Now());
    }
    const QString fastClock = vesktest::binDir() + "/vesk_fastclock.so";
    ASSERT_TRUE(QFileInfo::exists(fastClock));
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    QProcess& vesk = desktop.Start("/usr/bin/env", {"LD_PRELOAD=" + fastClock, "FASTCLOCK_RATE=3",
                                                    vesktest::binDir() + "/Vesk", "/P", server, "/Hidesplash"});
    const QString box = desktop.WaitForWindowOf(vesk.processId(), "^System Shutdown$", 60000);
    ASSERT_FALSE(box.isEmpty()) << desktop.Grab("desktop-shutdown-lifted-stuck.png").toStdString();
    {
        TIniMemo ini(systemIni);
        ini.WriteBool("Database Admin", "Shutdown", false);
        ini.WriteString("Database Admin", "ShutDownTime", QString());
    }
    desktop.Grab("desktop-shutdown-lifted-box-100.png");
    ASSERT_TRUE(desktop.WaitForHidden(box, 60000))
        << "the box stayed " << desktop.Grab("desktop-shutdown-lifted-stuck.png").toStdString();
    QString main;
    ASSERT_NO_FATAL_FAILURE(LogInAsAdmin(desktop, vesk, main, "desktop-shutdown-lifted-login-100.png", 60000));
    desktop.Grab("desktop-shutdown-lifted-main-100.png");
    ASSERT_NO_FATAL_FAILURE(CloseWelcomeAndExit(desktop, vesk, main, "desktop-shutdown-lifted-stuck.png"));
}
