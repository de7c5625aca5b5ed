// The connection settings of an SQL server database, kept in the system INI.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class TDatabase;
class TIniMemo;

// The engine alias of the data connection on an SQL server.
extern const QString SQLDataAliasName; // "Zorvane_Vesk_"
// [Settings] "SQLLoaded" of the system INI: the SQL client links were installed.
extern bool SQLLoaded;

// Reads the driver and connection settings of the system INI and applies them to a
// database object; writes them back for the database utility, the only writer.
//
//   [Settings]        Driver (written only), DriverType (0 MSSQL, 1 ORACLE), SQLLoaded
//   [MSSQL]/[ORACLE]  ServerName UserName HostName Password DatabaseName UseLangDriver
//                     LangDriver
//
// The password is kept in memory in clear text but stored only in the string cipher's
// hex form; it is never traced or shown (the database object keeps it as a parameter).
class TZorvSQLConnect : public QObject
{
    Q_OBJECT
public:
    // The alias name becomes SQLDataAliasName.
    explicit TZorvSQLConnect(QObject* owner = nullptr);

    // "MSSQL" for driver type 0, "ORACLE" for 1.
    QString GetDriverName() const;
    // Reads [Settings] DriverType and ForceTransactions through the dialect
    // (LoadDriverSettings), takes the driver type, reads SQLLoaded and the keys of the
    // driver's section (the password deciphered), then ApplyParams. A stored password that
    // cannot be deciphered raises the cipher's exception; empty host and server names
    // raise from ApplyParams.
    void LoadFromIniMemo(TIniMemo* Settings);
    // Puts the settings on Database: driver name, database name (the alias) and the
    // connection parameters: MSSQL "HOST NAME", "SERVER NAME", "USER NAME", "PASSWORD",
    // with "LANGDRIVER" when UseLangDriver is 1; ORACLE "SERVER NAME", "USER NAME",
    // "PASSWORD", "ENABLE BCD=TRUE", "ENABLE INTEGERS=TRUE". Parameters with empty values
    // are left out; a non-empty ServerDatabaseName is passed as "DATABASE NAME". Raises
    // Exception "SQL settings are not valid or not initialized." when host and server name
    // are both empty. Nothing happens without a database object.
    void ApplyParams();
    // Writes [Settings] Driver and DriverType, then ServerName, UserName, HostName and
    // the enciphered Password in the driver's section; the other keys are not written.
    void SaveToIniMemo(TIniMemo* Settings) const;
    // Runs "select " + Expression on the alias; the first column of each row, line feeds
    // made carriage returns and tabs removed, is split into lines: the first line is added
    // as Label + LF + line, every further one as LF + line. A failed query adds
    // Label + LF + "unknown".
    void AddServerInfo(QStringList& List, const QString& Label, const QString& Expression) const;

    TDatabase* Database = nullptr;
    int DriverType = 0;
    QString DatabaseName;      // the alias, SQLDataAliasName
    QString ServerDatabaseName;
    QString HostName;
    QString ServerName;
    QString UserName;
    QString Password;          // clear text, in memory only
    int UseLangDriver = 0;
    QString LangDriver = QStringLiteral("Borland ENG Latin-1");
};

class TQuery;

// The blank default of the Contact table's company column on an ORACLE server ("ALTER
// TABLE Contact modify (company_ default ' ')", errors ignored), on the query's database
// whenever the dialect is ORACLE: the upload runs it before the program uses the server
// (FixOracleContactDefault of schemanames.h runs it on the program's data database). A
// PostgreSQL server spoken to in the dialect gets the same default in its own form.
void FixOracleContactDefault(TQuery* Query);
