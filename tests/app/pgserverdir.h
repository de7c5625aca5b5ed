// A server directory whose settings send the program to the PostgreSQL server the test
// command starts: the whole schema made in a schema of its own by the SQL path of the
// table creation, two people of the server (ADMIN "a" System, USER1 "pw" User), and the
// data source and settings a desktop's user has.
#pragma once

#include "app/startup/programhost.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "data/stringcipher.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include "pgschema.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <memory>

namespace vesktest {

class PgServerDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The local database of the directory, made before the SQL dialect is set, is not used.
        server = newTempDir("sql") + "/server";
        TProgramHost::CreateEmbeddedServerDirectory(server);
        IsSQL = true;
        SetSQLDialect(DriverOracle);
        ResetSchemaNames();
        BuildSchemaNames();
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName("PGFIXTURE");
        db->SetDriverName("ODBC");
        db->Params() << "ODBC CONNECT STRING=" + pgConnectionString();
        db->Open();
        pg = std::make_unique<PgSchema>(*db, "vesk_pg_");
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
        pg.reset();
        db->Close();
        IsSQL = false;
        SetSQLDialect(0);
        ResetSchemaNames();
    }

    // Writes the data source "VeskPG" of this fixture's schema into OdbcIni and sets the
    // directory's settings to use it.
    void UseServer(const QString& OdbcIni)
    {
        pg->WriteDataSource("VeskPG", OdbcIni);
        TIniMemo ini(server + "/VeskSys.ini");
        ini.WriteBool("Settings", "UseSQL", true);
        ini.WriteInteger("Settings", "DriverType", DriverOracle);
        ini.WriteInteger("Settings", "SQLLoaded", 1);
        ini.WriteString("ORACLE", "ServerName", "VeskPG");
        ini.WriteString("ORACLE", "UserName", pgConnectionPart("UID"));
        ini.WriteString("ORACLE", "Password", EncryptHexString(pgConnectionPart("PWD")));
    }

    // Rows of a table of the fixture's schema, whatever the connection's search path.
    int Rows(const QString& table) { return pg->Rows(table); }

    QString server;
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<PgSchema> pg;
};

} // namespace vesktest
