// The real program in SQL mode on the PostgreSQL server the test command starts, reached
// through ODBC by a data source name as the settings file names it: on a real desktop a
// user of the server's People (the local database of the directory has none) logs in with
// a password: the main window opens, the server holds the Login row while the user is
// logged in, and File > Exit removes it.
#include "app/startup/splashform.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "data/stringcipher.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include "desktop.h"
#include "leavevesk.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One part ("PWD", "PORT" ...) of the test server's ODBC connection string.
QString ConnectionPart(const QString& name)
{
    const QRegularExpression part("(?:^|;)" + name + "=([^;]*)", QRegularExpression::CaseInsensitiveOption);
    return part.match(vesktest::pgConnectionString()).captured(1);
}

class VeskSqlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A server directory whose settings will name the server; its local database,
        // made before the SQL dialect is set, is not used.
        server = vesktest::newTempDir("sql") + "/server";
        TSplashForm::CreateEmbeddedServerDirectory(server);
        IsSQL = true;
        SetSQLDialect(DriverOracle);
        ResetSchemaNames();
        BuildSchemaNames();
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName("H47PG");
        db->SetDriverName("ODBC");
        db->Params() << "ODBC CONNECT STRING=" + vesktest::pgConnectionString();
        db->Open();
        db->Execute("CREATE SCHEMA " + schema);
        db->Execute("SET search_path TO " + schema);
        db->Execute("CREATE DOMAIN blob AS bytea");
        db->Execute("CREATE DOMAIN clob AS text");
        // The whole schema, as the SQL path of the table creation makes it.
        TQuery query;
        query.SetDatabaseName(db->DatabaseName());
        TTableCreate creator;
        creator.Query = &query;
        for (const QString& name : SchemaTableNames()) {
            if (name.compare(tnContact, Qt::CaseInsensitive) == 0) {
                ASSERT_TRUE(CreateContactTable(db->DatabaseName(), QString()));
                continue;
            }
            TTable table;
            table.SetDatabaseName(db->DatabaseName());
            table.SetTableName(name);
            DefineSchemaTable(&table, name);
            creator.CreateTable(&table, name, false, true, QString(), name);
            creator.CreateIndexes(&table, name, true, QString());
        }
        TTable people;
        people.SetDatabaseName(db->DatabaseName());
        people.SetTableName(tnPeople);
        people.Open();
        for (const QStringList& p : {QStringList{"ADMIN", "a", "System"}, QStringList{"USER1", "pw", "User"}}) {
            people.Append();
            people.FieldByName(fnPerson_)->SetAsString(p[0]);
            people.FieldByName(fn_First_Name)->SetAsString(p[0].toLower());
            people.FieldByName(fn_Last_Name)->SetAsString("Tester");
            people.FieldByName(fn_Perm)->SetAsString(p[2]);
            StoreStringHash(p[1], people.FieldByName(fn_Password));
            people.FieldByName(fn_Inactive)->SetAsInteger(0);
            people.Post();
        }
        people.Close();
    }
    void TearDown() override
    {
        db->Execute("SET search_path TO public");
        db->Execute("DROP SCHEMA " + schema + " CASCADE");
        db->Close();
        IsSQL = false;
        SetSQLDialect(0);
        ResetSchemaNames();
    }

    int Rows(const QString& table)
    {
        TQuery count;
        count.SetDatabaseName(db->DatabaseName());
        count.SetSQLText("SELECT COUNT(*) FROM " + table);
        count.Open();
        const int rows = count.Fields(0)->AsInteger();
        count.Close();
        return rows;
    }

    const QString schema = "h47_vesk_" + QString::number(QCoreApplication::applicationPid());
    QString server;
    std::unique_ptr<TDatabase> db;
};

} // namespace

TEST_F(VeskSqlTest, UserOfTheServerLogsIn)
{
    vesktest::Desktop desktop;
    ASSERT_TRUE(desktop.Ok()) << desktop.Error().toStdString();

    // The data source of the desktop's user (the driver manager finds the user's file by
    // ODBCINI, not by HOME): the test server, in the schema made above, with the options
    // the layer gives the PostgreSQL driver when it is named directly.
    const QString odbcIni = desktop.Home() + "/.odbc.ini";
    QFile odbc(odbcIni);
    ASSERT_TRUE(odbc.open(QIODevice::WriteOnly));
    odbc.write(QStringLiteral("[VeskPG]\nDriver=PostgreSQL Unicode\nServername=%1\nPort=%2\nDatabase=%3\n"
                              "ByteaAsLongVarBinary=1\nProtocol=7.4-0\nConnSettings=SET search_path TO %4\n")
                   .arg(ConnectionPart("SERVER"), ConnectionPart("PORT"), ConnectionPart("DATABASE"), schema)
                   .toUtf8());
    odbc.close();
    qputenv("ODBCINI", odbcIni.toLocal8Bit());

    {
        TIniMemo ini(server + "/VeskSys.ini");
        ini.WriteBool("Settings", "UseSQL", true);
        ini.WriteInteger("Settings", "DriverType", DriverOracle);
        ini.WriteInteger("Settings", "SQLLoaded", 1);
        ini.WriteString("ORACLE", "ServerName", "VeskPG");
        ini.WriteString("ORACLE", "UserName", ConnectionPart("UID"));
        ini.WriteString("ORACLE", "Password", EncryptHexString(ConnectionPart("PWD")));
    }

    QProcess& vesk = desktop.Start(vesktest::binDir() + "/Vesk", {"/P", server});
    const QString login = desktop.WaitForWindow("Zorvane Vesk Login", 60000);
    ASSERT_FALSE(login.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    desktop.Grab("desktop-sql-login-100.png");
    ASSERT_TRUE(desktop.XDoTool({"windowactivate", "--sync", login}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", "USER1"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "Tab"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", "pw"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));

    const QString main = desktop.WaitForWindow("My Work - Zorvane Vesk", 60000);
    ASSERT_FALSE(main.isEmpty()) << desktop.Error().toStdString() << vesk.readAllStandardError().toStdString();
    desktop.Grab("desktop-sql-mainwindow-100.png");
    EXPECT_EQ(Rows(tnLogin), 1) << "USER1 is logged in on the server";
    CloseWelcomeAndExit(desktop, vesk, main, "desktop-sql-stuck.png");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Rows(tnLogin), 0) << "the logout removed the Login row";
}
