// The two ends of a desktop road through the real program. The way in: the login dialog
// answered as ADMIN with no password, up to the main window. The way out: the welcome screen
// of a first run closed when it comes, File > Exit by the menu's accelerators, the backup
// reminder cancelled when it comes, and the program ended with exit code 0.
#pragma once

#include "desktop.h"

#include <QProcess>
#include <gtest/gtest.h>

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
    for (const QString& key : {QStringLiteral("Tab"), QStringLiteral("Return")}) {
        if (desktop.XDoTool({"windowactivate", "--sync", target}) && desktop.XDoTool({"key", "--window", target, key}))
            continue;
        target = desktop.WaitForWindow("Zorvane Vesk Login", 10000);
        ASSERT_FALSE(target.isEmpty()) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.XDoTool({"windowactivate", "--sync", target}));
        ASSERT_TRUE(desktop.XDoTool({"key", "--window", target, key}));
    }
    main = desktop.WaitForWindow("My Work - Zorvane Vesk", timeoutMs);
    ASSERT_FALSE(main.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
}

// Closes the welcome screen when it comes (Alt+F4 through the window manager).
inline void CloseWelcome(vesktest::Desktop& desktop)
{
    const QString welcome = desktop.WaitForWindow("Zorvane Vesk Welcome!", 20000);
    if (!welcome.isEmpty()) {
        ASSERT_TRUE(desktop.XDoTool({"windowactivate", "--sync", welcome}));
        ASSERT_TRUE(desktop.XDoTool({"key", "alt+F4"}));
    }
}

inline void CloseWelcomeAndExit(vesktest::Desktop& desktop, QProcess& vesk, const QString& main,
                                const QString& stuckPicture)
{
    CloseWelcome(desktop);
    ASSERT_TRUE(desktop.XDoTool({"windowactivate", "--sync", main}));
    ASSERT_TRUE(desktop.XDoTool({"key", "--window", main, "alt+f"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "--window", main, "x"}));
    if (!vesk.waitForFinished(5000)) {
        ASSERT_FALSE(desktop.WaitForWindow("Backup Reminder!").isEmpty()) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.XDoTool({"key", "Escape"}));
    }
    ASSERT_TRUE(vesk.state() == QProcess::NotRunning || vesk.waitForFinished(60000))
        << desktop.Grab(stuckPicture).toStdString();
    EXPECT_EQ(vesk.exitCode(), 0) << vesk.readAllStandardError().toStdString();
}
