// The end of a desktop road through the real program: the welcome screen of a first run
// closed when it comes, File > Exit by the menu's accelerators, the backup reminder cancelled
// when it comes, and the program ended with exit code 0.
#pragma once

#include "desktop.h"

#include <QProcess>
#include <gtest/gtest.h>

inline void CloseWelcomeAndExit(vesktest::Desktop& desktop, QProcess& vesk, const QString& main,
                                const QString& stuckPicture)
{
    const QString welcome = desktop.WaitForWindow("Zorvane Vesk Welcome!", 20000);
    if (!welcome.isEmpty()) {
        ASSERT_TRUE(desktop.XDoTool({"windowactivate", "--sync", welcome}));
        ASSERT_TRUE(desktop.XDoTool({"key", "alt+F4"}));
    }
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
