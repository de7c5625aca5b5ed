// The database utility's program object, without a window: the command line, the system
// INI file and the paths of the server directory, the database objects and the engine's
// settings, the program's end, the handler of the exceptions that reach the event loop,
// and the run log "Database.log" with the messages written into it. One per process; the
// utility's window (backupform.h) is made on a host whose start-up went through and shows
// what the host knows.
#pragma once

#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/ui/hostservices.h"
#include <memory>

class Exception;
class TDatabase;
class TIniMemo;
class TVeskParam;
class TZorvSQLConnect;

// Values every job of the utility reads, set by the start-up.
struct TUtilityPaths
{
    int DatabaseLevel = 0;       // [Settings] DatabaseLevel; 0 the two-directory layout
    bool UseSQL = false;         // [Settings] UseSQL
    QString ServerPath;          // the server directory, no trailing "/"
    QString SystemIniFile;       // the system INI file
    QString DatabaseDir;         // "Database", or "Log" for level 0
    QString LookupsDir;          // level 0 only
    QString MainAlias;           // "Zorvane_Vesk_" (the SQL alias in SQL mode)
    QString LookupsAlias;        // "Lookups" for level 0
    QString NetFileDir;          // the network control directory
    QString HelpFile;
};

// The utility's host is the program's host (platform/ui/hostservices.h) from its start-up
// on until it goes: it handles the exceptions; the utility has no help text, no start-up
// status line, no login and does not start itself.
class TUtilityHost : public QObject, public IProgramHost
{
    Q_OBJECT
public:
    // Runs the start-up with the program's arguments (without the program itself) and the
    // program file. A start-up that stops the program leaves Halted() set with its exit
    // code; no window is then to be made.
    TUtilityHost(const QStringList& Arguments, const QString& ProgramFile, QObject* Parent = nullptr);
    ~TUtilityHost() override;

    // --- the program's end
    bool Halted() const { return m_halted; }
    int ExitCode() const { return m_exitCode; }
    // Stops the program with Code: while starting (the host's start-up and its window's)
    // by raising EAbort, afterwards through HaltHook, else by ending the event loop.
    void Halt(int Code);
    // --- the program's host
    void ApplicationException(const Exception& Error) override { HandleAppException(Error); }
    void ShowHelp(int) override {}
    // Ends the process at once.
    void HaltProgram() override;
    void ShowOpenStatus(const QString&) override {}
    bool CanRunDatabaseUtility() const override { return false; }
    void RunDatabaseUtility(int, const QString&) override {}
    void RecreateDatabases() override {}
    int ExecuteLogin(const QString&, bool) override;

    // The start-up is over (the window calls this once it stands).
    void EndStartUp() { m_starting = false; }
    bool Starting() const { return m_starting; }
    // What stopping the program does once it runs (unset: the event loop ends with the
    // code). Tests set it.
    static std::function<void(int Code)> HaltHook;

    // --- the command line
    bool Autorun() const { return m_autorun; }
    bool DailyBackup() const { return m_daily; }
    bool CompactFlag() const { return m_compact; }
    bool RepairFlag() const { return m_repair; }
    bool StopOnError() const { return m_stopOnError; }
    int StartPage() const { return m_startPage; }
    // The backup directory "/Backupdir" named, as given.
    bool BackupDirGiven() const { return m_backupDirGiven; }
    QString BackupDirArgument() const { return m_backupDir; }

    // --- the configuration and the databases
    const TUtilityPaths& Paths() const { return m_paths; }
    TIniMemo* SystemIni() const { return m_systemIni.get(); }
    // The main database, then "Lookups" for level 0 (one SQL database in SQL mode).
    const QList<TDatabase*>& Databases() const { return m_databases; }
    // The SQL connection settings: the program's own in SQL mode, else those the upload
    // would use.
    TZorvSQLConnect* SQLConnect() const { return m_sqlConnect; }

    // --- messages and the run log
    // Shows Text (Caption when empty) on the work line, writes it into the open run log
    // (stamped with the time when Stamp), and for a box type shows the box unless the run
    // is unattended; an unattended run writes a box's text into the log, open or not.
    void ShowMessageAndLog(const QString& Caption, const QString& Text, int DialogType, bool Stamp);
    // The window's work line; until it is set, the last line waits for it.
    void SetWorkLine(const std::function<void(const QString& Line)>& WorkLine);
    // Shows the message, and on the standard error for an unattended run, then stops.
    void ReportFatal(const QString& Caption, const QString& Text);
    // Handles an exception that reached the event loop.
    void HandleAppException(const Exception& Error);
    QString LogFileName() const { return m_logFileName; }
    bool LogOpen() const { return m_logFile.isOpen(); }
    // Opens the run log for appending; a log that cannot be opened is given up (the name
    // is cleared, LogLost runs) with an information message.
    void OpenLog();
    void CloseLog();
    std::function<void()> LogLost;

private:
    void Start(const QStringList& Arguments, const QString& ProgramFile);
    void ParamMatch(bool& Continue);
    void InitDatabasePaths(QString& ServerPath);
    TDatabase* OpenStandardDatabase(const QString& AliasName, const QString& Directory);
    void EngineMissing(const QString& Message);

    TUtilityPaths m_paths;
    QString m_programDir;
    QString FindServerDirectory();
    QString m_iniFileArgument;
    QString m_backupDir;
    bool m_backupDirGiven = false;
    bool m_autorun = false;
    bool m_daily = false;
    bool m_compact = false;
    bool m_repair = false;
    bool m_stopOnError = false;
    int m_startPage = 1;
    bool m_halted = false;
    int m_exitCode = 0;
    bool m_starting = true;
    TVeskParam* m_param = nullptr;
    std::unique_ptr<TIniMemo> m_systemIni;
    TZorvSQLConnect* m_sqlConnect = nullptr;
    QList<TDatabase*> m_databases;
    QString m_logFileName;
    QFile m_logFile;
    std::function<void(const QString& Line)> m_workLine;
    QString m_waitingLine;
    bool m_lineWaits = false;
};
