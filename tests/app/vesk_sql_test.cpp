// The real program in SQL mode on the PostgreSQL server the test command starts, reached
// through ODBC by a data source name as the settings file names it: on a real desktop a
// user of the server's People (the local database of the directory has none) logs in with
// a password: the main window opens, the server holds the Login row while the user is
// logged in, and File > Exit removes it.
#include "data/schema/schemanames.h"

#include "desktop.h"
#include "leavevesk.h"
#include "pgserverdir.h"

using VeskSqlTest = vesktest::PgServerDirTest;

TEST_F(VeskSqlTest, UserOfTheServerLogsIn)
{
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();

    UseServer(desktop.Home() + "/.odbc.ini");
    if (HasFatalFailure())
        return;

    QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", {"/P", server});
    const QString login = desktop.WaitForWindow("Zorvane Vesk Login", 60000);
    ASSERT_FALSE(login.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    desktop.Grab("desktop-sql-login-100.png");
    ASSERT_TRUE(desktop.TypeInto(login, "USER1", 20));
    ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", "pw"}));

    const QString main = PressLoginOK(desktop, login);
    ASSERT_FALSE(main.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    desktop.Grab("desktop-sql-mainwindow-100.png");
    EXPECT_EQ(Rows(tnLogin), 1) << "USER1 is logged in on the server";
    CloseWelcomeAndExit(desktop, vesk, main, "desktop-sql-stuck.png");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Rows(tnLogin), 0) << "the logout removed the Login row";
}
