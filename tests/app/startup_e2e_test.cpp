// The first road of a new user on a real desktop: the real program starts with empty
// folders, makes its embedded server directory, shows the splash and the login dialog;
// OK logs in as ADMIN (People is empty); the main window opens with its one tab; File >
// Exit ends the run. The database is read after.
#include "data/schema/schemanames.h"
#include "platform/db/table.h"

#include "desktop.h"
#include "testenv.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(StartupEndToEnd, NewUserLogsInOnTheEmbeddedDefault)
{
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", {});
    ASSERT_EQ(vesk.state(), QProcess::Running) << vesk.errorString().toStdString();

    const QString login = desktop.WaitForWindow("Zorvane Vesk Login");
    ASSERT_FALSE(login.isEmpty()) << desktop.Error().toStdString()
                                  << vesk.readAllStandardError().toStdString();
    desktop.Grab("desktop-splash-login-100.png");
    // The ID is empty and focused: Tab to the password, Enter presses OK.
    ASSERT_TRUE(desktop.XDoTool({"windowactivate", "--sync", login}));
    ASSERT_TRUE(desktop.XDoTool({"key", "--window", login, "Tab"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "--window", login, "Return"}));

    const QString main = desktop.WaitForWindow("My Work - Zorvane Vesk");
    ASSERT_FALSE(main.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    desktop.Grab("desktop-mainwindow-100.png");
    // File > Exit by the menu's accelerators.
    ASSERT_TRUE(desktop.XDoTool({"windowactivate", "--sync", main}));
    ASSERT_TRUE(desktop.XDoTool({"key", "--window", main, "alt+f"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "--window", main, "x"}));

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
