// The program's host: made first and living until the program ends, one per process. It
// reads the command line and the configuration, creates the database objects and the
// program-wide objects (permissions, notifications, rules, People and the request table
// that is the change-poll table), sets every program-wide hook (the one composition root),
// opens People, and runs the timer that polls for requests changed elsewhere and obeys an
// administrative shutdown. It handles the exceptions that reach the event loop. It owns
// the splash window, which only draws: the host shows it while the program starts and
// gives it its status line. Destroying the host records the logout and frees the
// program-wide objects.
#pragma once

#include "controls/shell/changepoll.h"
#include "services/shutdownschedule.h"

#include <QObject>
#include <QStringList>
#include <memory>

class Exception;
class QTimer;
class TDatabase;
class TFilterTable;
class TSplashForm;
class TZorvNotifications;
class TZorvNotifyList;
class TZorvPermission;
class TZorvSQLConnect;

// Thrown while the host is being created when start-up stops the program; Code is the
// process's exit code.
struct EProgramStop
{
    int Code = 0;
};

class TProgramHost : public QObject, public IChangePoll
{
    Q_OBJECT
public:
    // Arguments: the command line without the program; ProgramFile: the program's file.
    // Raises EProgramStop when start-up stopped the program.
    TProgramHost(const QStringList& Arguments, const QString& ProgramFile, QObject* Parent = nullptr);
    ~TProgramHost() override;

    // The timer's period and the period of the shutdown check; tests shorten both.
    static int TimerInterval;
    static int ShutdownCheckInterval;
    // The folder of the embedded default server directory (the user's data folder).
    static QString EmbeddedServerDirectory();
    // Makes Directory a new server directory the program can start on without warnings.
    static void CreateEmbeddedServerDirectory(const QString& Directory);

    TZorvPermission* ZorvPermission = nullptr;
    TFilterTable* TabPeople = nullptr;
    TFilterTable* TabLog = nullptr;
    TZorvNotifications* CommonNotifications = nullptr;
    TZorvNotifyList* ZorvNotifyList = nullptr;

    // The splash window (shown only while the program starts, unless "/Hidesplash").
    TSplashForm* Splash() const { return m_splash.get(); }
    // Writes Text on the splash's status line while it is shown.
    void ShowStatus(const QString& Text);
    // The start-up is complete: the splash goes.
    void HideSplash();

    // The SQL connection settings in SQL mode (null otherwise).
    TZorvSQLConnect* SqlConnect() const { return m_sqlConnect; }
    // (Re)creates the database objects of the configuration.
    void CreateDatabases();

    // The timer.
    void StartTimer();
    void TimerTick();
    void CheckShutdown();
    void ReadShutdownState();
    void PollChanges(QObject* Except = nullptr) override;
    // The timer's running total in milliseconds (64-bit: a desktop may run for months).
    qint64 ElapsedMilliseconds() const { return m_totalMs; }
    void SetElapsedMilliseconds(qint64 Value) { m_totalMs = Value; }
    QTimer* Timer() const { return m_timer; }
    // A shutdown has been announced / is in force at the last check.
    bool Warned() const { return m_warned; }
    bool Due() const { return m_due; }
    // The program was told to stop while running (the event loop quits with StopCode()).
    bool Stopped() const { return m_stopped; }
    int StopCode() const { return m_stopCode; }
    // Stops the program: while the host is created by raising EProgramStop, afterwards by
    // ending the event loop.
    void Stop(int Code);

    // The application's exception handler.
    void ApplicationException(const Exception& Error);
    // The box of a lost connection to the database server (the caption below); shown once
    // by the polls until one of them reaches the server again, and by every action of the
    // user that fails for it.
    static const char* const ConnectionLostCaption;
    void ShowConnectionLost();

private:
    void FormCreate(const QStringList& Arguments, const QString& ProgramFile);
    void FormDestroy();
    void ParseCommandLine(const QStringList& Arguments);
    void LoadConfiguration();
    void ShowSplash();
    TDatabase* CreateLocalDatabase(const QString& Name, const QString& Directory);
    void ShowShutdownBox(const QString& FirstSentence);
    // Closes the shutdown's box while it is up (the shutdown was lifted).
    void CloseShutdownBox();
    // Reads the shutdown again: true while one is in force.
    bool ShutdownInForce();

    std::unique_ptr<TSplashForm> m_splash;
    QTimer* m_timer = nullptr;
    qint64 m_totalMs = 0;
    bool m_warned = false;
    bool m_due = false;
    bool m_creating = true;
    bool m_stopped = false;
    bool m_connectionLostShown = false;
    bool m_boxOpen = false;
    int m_stopCode = 0;
    TShutdownSchedule m_schedule;
    QString m_systemIniArgument;
    QList<TDatabase*> m_databases;
    TZorvSQLConnect* m_sqlConnect = nullptr;
};

// The program's host while it lives.
extern TProgramHost* ProgramHost;
