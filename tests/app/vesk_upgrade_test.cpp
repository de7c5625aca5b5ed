// A server directory of the level before the current one, opened by the real program on a
// real desktop: the upgrade window comes before the login. Cancel ends the run with the
// directory as it was; Upgrade, with the backup question answered Yes, converts it
// ("Update Complete"), and the login follows (a wrong password first: the "Invalid Login"
// box, then the right one).
#include "app/startup/programhost.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/stringcipher.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include "desktop.h"
#include "leavevesk.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Level 13 lacked the contact table.
void MakeLevel13(const QString& server)
{
    const QString database = server + "/Database";
    TQuery drop;
    drop.SetDatabaseName(database);
    drop.SetSQLText("DROP TABLE " + tnContact);
    drop.ExecSQL();
    TIniMemo(server + "/VeskSys.ini").WriteInteger("Settings", "DatabaseLevel", 13);
}

void AddPerson(const QString& database, const QString& id, const QString& password, const QString& group)
{
    TTable people;
    people.SetDatabaseName(database);
    people.SetTableName(tnPeople);
    people.Open();
    people.Append();
    people.FieldByName(fnPerson_)->SetAsString(id);
    people.FieldByName(fn_First_Name)->SetAsString(id.toLower());
    people.FieldByName(fn_Last_Name)->SetAsString("Tester");
    people.FieldByName(fn_Perm)->SetAsString(group);
    StoreStringHash(password, people.FieldByName(fn_Password));
    people.FieldByName(fn_Inactive)->SetAsInteger(0);
    people.Post();
}

bool HasContactTable(const QString& database)
{
    QStringList names;
    Session().GetTableNames(database, QString(), false, false, names);
    return names.contains(tnContact, Qt::CaseInsensitive);
}

int Level(const QString& server)
{
    return TIniMemo(server + "/VeskSys.ini").ReadInteger("Settings", "DatabaseLevel", 0);
}

int LoginRows(const QString& database)
{
    TTable login;
    login.SetDatabaseName(database);
    login.SetTableName(tnLogin);
    login.Open();
    return login.RecordCount();
}

} // namespace

TEST(VeskUpgrade, Level13GoesThroughTheUpgradeWindowBeforeTheLogin)
{
    BuildSchemaNames();
    const QString server = vesktest::newTempDir("upgrade") + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
    const QString database = server + "/Database";
    AddPerson(database, "ADMIN", "a", "System");
    AddPerson(database, "USER1", "pw", "User");
    MakeLevel13(server);
    ASSERT_FALSE(HasContactTable(database));

    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();
    const QStringList arguments{"/P", server, "/Hidesplash"};

    // Cancel: nothing is converted and the program ends before the login.
    {
        QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", arguments);
        const QString window = desktop.WaitForWindow("Upgrade Database", 60000);
        ASSERT_FALSE(window.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
        desktop.Grab("desktop-upgrade-window-100.png");
        ASSERT_TRUE(desktop.KeyToClose(window, {"alt+c"})) << desktop.Error().toStdString();
        ASSERT_TRUE(vesk.state() == QProcess::NotRunning || vesk.waitForFinished(60000))
        << desktop.Grab("desktop-upgrade-stuck.png").toStdString();
        EXPECT_EQ(Level(server), 13);
        EXPECT_FALSE(HasContactTable(database));
    }

    // Upgrade: the backup question (Yes is its default), the conversion and its box, then
    // the login.
    QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", arguments);
    const QString window = desktop.WaitForWindow("Upgrade Database", 60000);
    ASSERT_FALSE(window.isEmpty()) << desktop.Error().toStdString();
    const QString backup = desktop.KeyForWindow(window, {"alt+u"}, "Backup", vesk.processId());
    ASSERT_FALSE(backup.isEmpty()) << desktop.Grab("desktop-upgrade-stuck.png").toStdString();
    desktop.Grab("desktop-upgrade-backup-question-100.png");
    const QString complete = desktop.KeyForWindow(backup, {"Return"}, "Update Complete", vesk.processId());
    ASSERT_FALSE(complete.isEmpty()) << desktop.Grab("desktop-upgrade-stuck.png").toStdString();
    desktop.Grab("desktop-upgrade-complete-100.png");
    const QString login = desktop.KeyForWindow(complete, {"Return"}, "Zorvane Vesk Login", vesk.processId());
    ASSERT_FALSE(login.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    EXPECT_EQ(Level(server), CurrentDatabaseLevel);
    EXPECT_TRUE(HasContactTable(database));

    // The ID edit is empty and focused (nobody logged in on this desktop yet).
    ASSERT_TRUE(desktop.TypeInto(login, "USER1", 20));
    ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", "wrong"}));
    // Enter again only while the dialog stands with the focus and no answer came.
    const QString invalid = desktop.KeyForWindow(login, {"Return"}, "Invalid Login", vesk.processId());
    ASSERT_FALSE(invalid.isEmpty()) << desktop.Grab("desktop-upgrade-stuck.png").toStdString();
    desktop.Grab("desktop-invalid-login-100.png");
    ASSERT_TRUE(desktop.KeyToClose(invalid, {"Return"})) << desktop.Error().toStdString();
    // The password is selected again: typing replaces it.
    ASSERT_TRUE(desktop.TypeInto(login, "pw", 20));
    const QString main = PressLoginOK(desktop, login);
    ASSERT_FALSE(main.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    // The login is recorded once the first list is on the screen (an empty list: shortly
    // after the start).
    QElapsedTimer recorded;
    recorded.start();
    while (LoginRows(database) == 0 && !recorded.hasExpired(20000))
        QThread::msleep(50);
    EXPECT_EQ(LoginRows(database), 1) << "USER1 is logged in";
    CloseWelcomeAndExit(desktop, vesk, main, "desktop-upgrade-stuck.png");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(LoginRows(database), 0) << "the logout removed the Login row";
}
