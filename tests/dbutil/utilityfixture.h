// Server directories for the utility's tests: a current one (level 14), one of the old
// two-directory layout (level 0) and one whose system uses an SQL server.
#pragma once

#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextStream>

namespace utilitytest {

inline void CreateTable(const QString& Directory, const QString& Name)
{
    TTable table;
    table.SetDatabaseName(Directory);
    table.SetTableName(Name);
    table.FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
    table.FieldDefs().Add(QStringLiteral("Text"), ftString, 20);
    table.IndexDefs().Add(QStringLiteral("IDX_0_") + Name.toUpper(), QStringLiteral("_ID"), ixPrimary | ixUnique);
    table.CreateTable();
}

// A level-14 server directory with every table of the schema; the network control
// directory is "Database" and no help file is named.
inline QString NewServer(const QString& Hint = QStringLiteral("Srv Data"))
{
    const QString dir = vesktest::newTempDir(Hint);
    CreateNewServerDirectory(dir);
    TIniMemo ini(dir + QStringLiteral("/VeskSys.ini"));
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("NetFileDir"), QStringLiteral("Database"));
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("HelpFile"), QString());
    return dir;
}

// The two-directory layout: "Log" (Log, LogCmt) and "Lookups" (Status, Priority).
inline QString NewLevel0Server()
{
    const QString dir = vesktest::newTempDir(QStringLiteral("Old Srv"));
    QDir(dir).mkpath(QStringLiteral("Log"));
    QDir(dir).mkpath(QStringLiteral("Lookups"));
    CreateTable(dir + QStringLiteral("/Log"), QStringLiteral("Log"));
    CreateTable(dir + QStringLiteral("/Log"), QStringLiteral("LogCmt"));
    CreateTable(dir + QStringLiteral("/Lookups"), QStringLiteral("Status"));
    CreateTable(dir + QStringLiteral("/Lookups"), QStringLiteral("Priority"));
    TIniMemo ini(dir + QStringLiteral("/VeskSys.ini"));
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("DatabaseLevel"), 0);
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("NetFileDir"), QStringLiteral("Log"));
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("HelpFile"), QString());
    return dir;
}

// A system on an SQL server: UseSQL set, the connection settings of an MS-SQL server, a
// network control directory "Net".
inline QString NewSQLServer()
{
    const QString dir = vesktest::newTempDir(QStringLiteral("Sql Srv"));
    QDir(dir).mkpath(QStringLiteral("Net"));
    TIniMemo ini(dir + QStringLiteral("/VeskSys.ini"));
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("DatabaseLevel"), 14);
    ini.WriteBool(QStringLiteral("Settings"), QStringLiteral("UseSQL"), true);
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("NetFileDir"), QStringLiteral("Net"));
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("HelpFile"), QString());
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("Driver"), QStringLiteral("MSSQL"));
    ini.WriteString(QStringLiteral("MSSQL"), QStringLiteral("ServerName"), QStringLiteral("vesksrv"));
    ini.WriteString(QStringLiteral("MSSQL"), QStringLiteral("HostName"), QStringLiteral("dbhost"));
    return dir;
}

// A runtime folder of its own, so the one-copy-per-desktop lock of one test never meets
// another's.
inline QProcessEnvironment UtilityEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString runtime = vesktest::newTempDir(QStringLiteral("runtime"));
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

// "100", or "150" when the run is scaled (QT_SCALE_FACTOR=1.5): the suffix of pictures.
inline QString PictureScale()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
}

inline QStringList ReadLines(const QString& File)
{
    QFile file(File);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace utilitytest
