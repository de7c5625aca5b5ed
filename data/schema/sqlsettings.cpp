/*
 * Carries the SQL server connection settings between the system INI and a database object. Loading
 * settles the driver type first, reads the INI section named after that driver, deciphers the
 * password and then hands the values to the database object as connection parameters. Saving
 * writes part of the same keys back with the password enciphered. A separate query helper collects
 * server properties as report lines and turns a failure into an "unknown" entry.
 */
#include "data/schema/sqlsettings.h"

#include "data/inimemo.h"
#include "data/stringcipher.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "data/trace.h"

const QString SQLDataAliasName = QStringLiteral("Zorvane_Vesk_");
bool SQLLoaded = false;

namespace {

const QString secSettings = QStringLiteral("Settings");

void AddParam(QStringList& params, const QString& name, const QString& value)
{
    if (!value.isEmpty())
        params.append(name + QLatin1Char('=') + value);
}

} // namespace

TZorvSQLConnect::TZorvSQLConnect(QObject* owner) : QObject(owner), DatabaseName(SQLDataAliasName) {}

QString TZorvSQLConnect::GetDriverName() const
{
    // A driver type other than 1 counts as MSSQL. The result is also the INI section name, so
    // loading and saving meet the same keys only under the same DriverType.
    return DriverType == 1 ? QStringLiteral("ORACLE") : QStringLiteral("MSSQL");
}

void TZorvSQLConnect::LoadFromIniMemo(TIniMemo* Settings)
{
    // Must come first: it settles the global DriverType, which the next line copies into the
    // member of the same name, and GetDriverName picks the section from that member.
    LoadDriverSettings(Settings);
    DriverType = ::DriverType;
    SQLLoaded = Settings->ReadInteger(secSettings, QStringLiteral("SQLLoaded"), 0) == 1;
    const QString section = GetDriverName();
    ServerName = Settings->ReadString(section, QStringLiteral("ServerName"), QString());
    UserName = Settings->ReadString(section, QStringLiteral("UserName"), QString());
    HostName = Settings->ReadString(section, QStringLiteral("HostName"), QString());
    // If deciphering throws, the server, user and host names are already replaced, while the
    // password and the fields after it keep their old values and ApplyParams does not run.
    Password = DecryptHexString(Settings->ReadString(section, QStringLiteral("Password"), QString()));
    ServerDatabaseName = Settings->ReadString(section, QStringLiteral("DatabaseName"), QString());
    UseLangDriver = Settings->ReadInteger(section, QStringLiteral("UseLangDriver"), 0);
    LangDriver = Settings->ReadString(section, QStringLiteral("LangDriver"), QStringLiteral("Borland ENG Latin-1"));
    ApplyParams();
}

void TZorvSQLConnect::ApplyParams()
{
    if (!Database)
        return;
    Database->SetDriverName(GetDriverName());
    Database->SetDatabaseName(DatabaseName);
    // Checked after the driver and alias are set, so when this throws those two are already
    // changed and the old parameters remain. One of the two names is enough, for either driver.
    if (HostName.isEmpty() && ServerName.isEmpty())
        throw Exception(QStringLiteral("SQL settings are not valid or not initialized."));
    QStringList params;
    if (DriverType == 1) {
        AddParam(params, QStringLiteral("SERVER NAME"), ServerName);
        AddParam(params, QStringLiteral("USER NAME"), UserName);
        AddParam(params, QStringLiteral("PASSWORD"), Password);
        params.append(QStringLiteral("ENABLE BCD=TRUE"));
        params.append(QStringLiteral("ENABLE INTEGERS=TRUE"));
    } else {
        AddParam(params, QStringLiteral("HOST NAME"), HostName);
        AddParam(params, QStringLiteral("SERVER NAME"), ServerName);
        AddParam(params, QStringLiteral("USER NAME"), UserName);
        AddParam(params, QStringLiteral("PASSWORD"), Password);
        if (UseLangDriver == 1)
            AddParam(params, QStringLiteral("LANGDRIVER"), LangDriver);
    }
    AddParam(params, QStringLiteral("DATABASE NAME"), ServerDatabaseName);
    // Replaces the whole list, so parameters put on the database object earlier are lost.
    Database->Params() = params;
}

void TZorvSQLConnect::SaveToIniMemo(TIniMemo* Settings) const
{
    const QString section = GetDriverName();
    Settings->WriteString(secSettings, QStringLiteral("Driver"), section);
    Settings->WriteInteger(secSettings, QStringLiteral("DriverType"), DriverType);
    Settings->WriteString(section, QStringLiteral("ServerName"), ServerName);
    Settings->WriteString(section, QStringLiteral("UserName"), UserName);
    Settings->WriteString(section, QStringLiteral("HostName"), HostName);
    Settings->WriteString(section, QStringLiteral("Password"), EncryptHexString(Password));
}

// The label appears once for the whole result, not once per row: rows "A\r\nB" and "C" add Label +
// "\nA", "\nB" and "\nC". Empty lines are skipped, so a result without text adds nothing, not even
// the label. If a later row fails, the lines added so far stay and the "unknown" entry follows
// them.
void TZorvSQLConnect::AddServerInfo(QStringList& List, const QString& Label, const QString& Expression) const
{
    try {
        TQuery query;
        query.SetDatabaseName(DatabaseName);
        if (Database)
            query.SetSessionName(Database->SessionName());
        query.SetSQLText(QStringLiteral("select ") + Expression);
        query.Open();
        bool first = true;
        for (; !query.Eof(); query.Next()) {
            QString text = query.Fields(0)->AsString();
            text.replace(QLatin1Char('\n'), QLatin1Char('\r'));
            text.remove(QLatin1Char('\t'));
            const QStringList lines = text.split(QLatin1Char('\r'), Qt::SkipEmptyParts);
            for (const QString& line : lines) {
                List.append(first ? Label + QLatin1Char('\n') + line : QStringLiteral("\n") + line);
                first = false;
            }
        }
    } catch (const Exception& e) {
        // A setting the server will not show is listed as "unknown" in the report.
        TraceIgnored(QStringLiteral("SQL Settings"), e);
        List.append(Label + QStringLiteral("\nunknown"));
    }
}
