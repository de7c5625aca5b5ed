// Shared set-up of the crosstab and CSV tests: a new server directory whose Log table is
// filled by the test, a directory for result tables, and a typed "Jobs" table.
#pragma once

#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "fixedlocale.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <memory>

namespace crosstabtest {

// The program runs on local tables while it lives; what was in force comes back after.
class LocalDialectScope
{
public:
    LocalDialectScope() : m_isSQL(IsSQL), m_driver(DriverType) { IsSQL = false; }
    ~LocalDialectScope()
    {
        IsSQL = m_isSQL;
        SetSQLDialect(m_driver);
    }

private:
    bool m_isSQL;
    int m_driver;
};

// Registers a field kind of a table for the test's lifetime.
class FieldTypeScope
{
public:
    FieldTypeScope(const QString& Table, const QString& Field, TFieldType Type) : m_table(Table)
    {
        ZorvTables().SetFieldType(Table, Field, Type, Type == ftTime ? 8 : 0);
    }
    ~FieldTypeScope() { ZorvTables().RemoveTableDef(m_table); }

private:
    QString m_table;
};

class CrosstabFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = vesktest::newTempDir(QStringLiteral("server"));
        databaseDir = CreateNewServerDirectory(server);
        resultDir = vesktest::newTempDir(QStringLiteral("results"));
        db = Session().OpenDatabase(databaseDir);
    }

    // One request of Log.
    void AddRequest(int ID, const QString& Owner, const QString& Status, const QVariant& Effort = QVariant(),
                    const QString& Priority = QStringLiteral("Low"), TDateTime Opened = 45000)
    {
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, ?, ?, ?, ?, ?)")
                        .arg(tnLog, fn_ID, fn_OWNER, fn_STATUS, fn_Est_Effort, fn_PRIORITY, fn_OPEN_DATE),
                    {ID, Owner.isNull() ? QVariant() : QVariant(Owner), Status.isNull() ? QVariant() : QVariant(Status),
                     Effort, Priority, QDateTimeFromDateTime(Opened)});
    }

    std::unique_ptr<TFilterTable> OpenLog()
    {
        auto t = std::make_unique<TFilterTable>();
        t->SetDatabaseName(databaseDir);
        t->SetTableName(tnLog);
        t->Open();
        return t;
    }

    // Jobs: ID_ key, Name_ text, Num_ integer, Amt_ float, Day_ date, Time_ duration
    // (a float registered as hours and minutes), Note_ memo.
    void CreateJobs()
    {
        TTable t;
        t.SetDatabaseName(databaseDir);
        t.SetTableName(QStringLiteral("Jobs"));
        t.FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
        t.FieldDefs().Add(QStringLiteral("Name_"), ftString, 30);
        t.FieldDefs().Add(QStringLiteral("Num_"), ftInteger);
        t.FieldDefs().Add(QStringLiteral("Amt_"), ftFloat);
        t.FieldDefs().Add(QStringLiteral("Day_"), ftDate);
        t.FieldDefs().Add(QStringLiteral("Time_"), ftFloat);
        t.FieldDefs().Add(QStringLiteral("Note_"), ftMemo);
        t.IndexDefs().Add(QString(), QStringLiteral("ID_"), ixPrimary | ixUnique);
        t.CreateTable();
    }

    void AddJob(int ID, const QVariant& Name, const QVariant& Num, const QVariant& Amt, const QVariant& Day,
                const QVariant& Time, const QVariant& Note = QVariant())
    {
        db->Execute(QStringLiteral("INSERT INTO Jobs (ID_, Name_, Num_, Amt_, Day_, Time_, Note_) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {ID, Name, Num, Amt, Day, Time, Note});
    }

    std::unique_ptr<TFilterTable> OpenJobs()
    {
        auto t = std::make_unique<TFilterTable>();
        t->SetDatabaseName(databaseDir);
        t->SetTableName(QStringLiteral("Jobs"));
        t->Open();
        return t;
    }

    LocalDialectScope dialect;
    vesktest::USFormatScope formats;
    QString server, databaseDir, resultDir;
    TDatabase* db = nullptr;
};

} // namespace crosstabtest
