// People and statuses of a server directory's database, as tests need them: each person
// with the first name of his ID in lower case and the last name "Tester", active.
#pragma once

#include "data/schema/tablecreate.h"
#include "data/stringcipher.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <QList>
#include <QPair>
#include <QString>

struct TestPerson
{
    QString id;
    QString group = QStringLiteral("User");
    int profileType = 1;
    QString profile;     // _Profile
    QString profileInfo; // _Profile_Info
    QString password;    // kept as its hash; empty: no password
    QString settings;    // _Settings; empty: left null
};

inline void AddTestPeople(const QString& DatabaseDir, const QList<TestPerson>& People)
{
    TTable table;
    table.SetDatabaseName(DatabaseDir);
    table.SetTableName(tnPeople);
    table.Open();
    for (const TestPerson& p : People) {
        table.Append();
        table.FieldByName(fnPerson_)->SetAsString(p.id);
        table.FieldByName(fn_First_Name)->SetAsString(p.id.toLower());
        table.FieldByName(fn_Last_Name)->SetAsString(QStringLiteral("Tester"));
        table.FieldByName(fn_Perm)->SetAsString(p.group);
        StoreStringHash(p.password, table.FieldByName(fn_Password));
        table.FieldByName(fn_Inactive)->SetAsInteger(0);
        table.FieldByName(fn_Profile_Type)->SetAsInteger(p.profileType);
        if (!p.profile.isEmpty())
            table.FieldByName(fn_Profile)->SetAsString(p.profile);
        if (!p.profileInfo.isEmpty())
            table.FieldByName(fn_Profile_Info)->SetAsString(p.profileInfo);
        if (!p.settings.isEmpty())
            table.FieldByName(fn_Settings)->SetAsString(p.settings);
        table.Post();
    }
}

// Statuses with their action (1: a closing status), active.
inline void AddTestStatuses(const QString& DatabaseDir, const QList<QPair<QString, int>>& Statuses)
{
    TTable table;
    table.SetDatabaseName(DatabaseDir);
    table.SetTableName(tnStatus);
    table.Open();
    for (const auto& [status, action] : Statuses) {
        table.Append();
        table.FieldByName(fn_STATUS)->SetAsString(status);
        table.FieldByName(fn_Action)->SetAsInteger(action);
        table.FieldByName(fn_Inactive)->SetAsInteger(0);
        table.Post();
    }
}

// The statuses of Statuses the Status table lacks, added as AddTestStatuses adds them: the
// requests a fixture writes carry statuses the field rules find in the table.
inline void AddMissingTestStatuses(const QString& DatabaseDir, const QList<QPair<QString, int>>& Statuses)
{
    TTable table;
    table.SetDatabaseName(DatabaseDir);
    table.SetTableName(tnStatus);
    table.Open();
    QList<QPair<QString, int>> missing;
    for (const auto& status : Statuses) {
        bool found = false;
        for (table.First(); !table.Eof() && !found; table.Next())
            found = table.FieldByName(fn_STATUS)->AsString().compare(status.first, Qt::CaseInsensitive) == 0;
        if (!found)
            missing.append(status);
    }
    table.Close();
    AddTestStatuses(DatabaseDir, missing);
}
