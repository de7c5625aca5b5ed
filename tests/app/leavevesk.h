// The steps of a desktop road through the real program. The way in: a server directory
// with generated requests, the program started on it, the login dialog answered as ADMIN
// with no password up to the main window, the welcome screen of a first run closed. On the
// way: menu items chosen by the accelerators of their menus and their own. The way out: the
// welcome screen closed when it comes, File > Exit by the menu's accelerators, the backup
// reminder cancelled when it comes, and the program ended with exit code 0.
#pragma once

#include "app/startup/programhost.h"
#include "bench/benchsupport.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include "desktop.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

// A server directory made by the program's own routine with the generated requests of the
// list benchmarks, all of them the administrator's when AdminOwnsAll.
inline void MakeRequestServer(const QString& server, int requests, bool adminOwnsAll = false)
{
    TProgramHost::CreateEmbeddedServerDirectory(server);
    TTable log;
    log.SetDatabaseName(server + QStringLiteral("/Database"));
    log.SetTableName(tnLog);
    benchsupport::FillRequests(log.Database(), requests);
    if (adminOwnsAll)
        log.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = 'ADMIN'").arg(tnLog, fn_OWNER), {});
}

// Presses OK on the filled-in login dialog with Enter and returns the main window "My
// Work". Enter is sent again while the dialog still stands and no main window came: on a
// busy machine the focus can reach the dialog after the key, and a repeated Enter is the
// same OK whichever edit has the focus. A dialog gone took the key: nothing more is sent.
inline QString PressLoginOK(vesktest::Desktop& desktop, const QString& login)
{
    return desktop.KeyForWindow(login, {QStringLiteral("Return")}, QStringLiteral("My Work - Zorvane Vesk"));
}

// Waits for the login dialog (grabbed as loginPicture when one is named), leaves the focused
// ID empty, tabs to the password and presses OK with Enter; main gets the main window "My Work".
inline void LogInAsAdmin(vesktest::Desktop& desktop, QProcess& vesk, QString& main,
                         const QString& loginPicture = QString(), int timeoutMs = 90000)
{
    const QString login = desktop.WaitForWindow("Zorvane Vesk Login", timeoutMs);
    ASSERT_FALSE(login.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    if (!loginPicture.isEmpty())
        desktop.Grab(loginPicture);
    // The dialog's window can be made again while it comes up (a new window ID): a key
    // refused by the window found is sent once more to the one found again.
    QString target = login;
    if (!desktop.Keys(target, {QStringLiteral("Tab")})) {
        target = desktop.WaitForWindow("Zorvane Vesk Login", 10000);
        ASSERT_FALSE(target.isEmpty()) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.Keys(target, {QStringLiteral("Tab")}));
    }
    main = PressLoginOK(desktop, target);
    ASSERT_FALSE(main.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
}

// Closes the welcome screen when it comes (Alt+F4 through the window manager).
inline void CloseWelcome(vesktest::Desktop& desktop)
{
    const QString welcome = desktop.WaitForWindow("Zorvane Vesk Welcome!", 20000);
    if (!welcome.isEmpty()) {
        ASSERT_TRUE(desktop.KeyToClose(welcome, {"alt+F4"})) << desktop.Error().toStdString();
    }
}

// The whole way in: the real program started on the desktop with the server directory,
// logged in as ADMIN, the welcome screen of a first run closed. vesk gets the program's
// process, main its main window.
inline void StartAsAdmin(vesktest::Desktop& desktop, const QString& server, QProcess*& vesk, QString& main)
{
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    vesk = &desktop.Start(vesktest::binDir() + QStringLiteral("/Vesk"), {QStringLiteral("/P"), server});
    ASSERT_EQ(vesk->state(), QProcess::Running) << vesk->errorString().toStdString();
    ASSERT_NO_FATAL_FAILURE(LogInAsAdmin(desktop, *vesk, main));
    ASSERT_NO_FATAL_FAILURE(CloseWelcome(desktop));
}

// Waits until the window's title is Title; false when it is not by the time out.
inline bool WaitForTitle(vesktest::Desktop& desktop, const QString& Window, const QString& Title, int TimeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (desktop.WindowName(Window) != Title) {
        if (clock.elapsed() > TimeoutMs)
            return false;
        QTest::qWait(100);
    }
    return true;
}

// The request window opened from the main window (Ctrl+W) and moved to request ID by Go To
// (Ctrl+G, the ID, Enter); request gets the window.
inline void OpenRequestWindow(vesktest::Desktop& desktop, const QString& main, QProcess& vesk, int ID, QString& request)
{
    request = desktop.KeyForWindow(main, {"ctrl+w"}, "^Work Request [0-9]+$", vesk.processId());
    ASSERT_FALSE(request.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    ASSERT_TRUE(desktop.Keys(request, {"ctrl+g"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", QString::number(ID)}));
    ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));
    ASSERT_TRUE(WaitForTitle(desktop, request, QStringLiteral("Work Request %1").arg(ID)))
        << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
}

// A menu item by the accelerators of its menu and its own: the window activated, the
// menu's key, a wait for the menu to open, the item's key. True when every key went in.
inline bool MenuCommand(vesktest::Desktop& desktop, const QString& window, const QString& menu, const QString& key)
{
    return desktop.Menu(window, menu, key);
}

// File > Exit, the backup reminder cancelled when it comes; the program ends with code 0.
inline void ExitVesk(vesktest::Desktop& desktop, QProcess& vesk, const QString& main, const QString& stuckPicture)
{
    ASSERT_TRUE(desktop.Menu(main, "alt+f", "x")) << desktop.Grab(stuckPicture).toStdString();
    if (!vesk.waitForFinished(5000)) {
        const QString reminder = desktop.WaitForWindowOf(vesk.processId(), "Backup Reminder!", 30000);
        ASSERT_FALSE(reminder.isEmpty()) << desktop.Grab(stuckPicture).toStdString();
        ASSERT_TRUE(desktop.KeyToClose(reminder, {"Escape"})) << desktop.Error().toStdString();
    }
    ASSERT_TRUE(vesk.state() == QProcess::NotRunning || vesk.waitForFinished(60000))
        << desktop.Grab(stuckPicture).toStdString();
    EXPECT_EQ(vesk.exitCode(), 0) << vesk.readAllStandardError().toStdString();
}

inline void CloseWelcomeAndExit(vesktest::Desktop& desktop, QProcess& vesk, const QString& main,
                                const QString& stuckPicture)
{
    ASSERT_NO_FATAL_FAILURE(CloseWelcome(desktop));
    ASSERT_NO_FATAL_FAILURE(ExitVesk(desktop, vesk, main, stuckPicture));
}
