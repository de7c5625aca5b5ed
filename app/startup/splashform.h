// The start-up host of the main program: created first, it reads the command line and
// the configuration, creates the database objects and the program-wide objects, sets
// every program-wide hook (the one composition root), opens People, and runs the timer
// that polls for requests changed elsewhere and obeys an administrative shutdown. It
// lives until the program ends; destroying it records the logout and frees the
// program-wide objects.
#pragma once

#include "services/shutdownschedule.h"

#include <QStringList>
#include <QWidget>
#include <memory>

class Exception;
class QLabel;
class QTimer;
class TDatabase;
class TFilterTable;
class TVeskParam;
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

class TSplashForm : public QWidget
{
    Q_OBJECT
public:
    // Arguments: the command line without the program; ProgramFile: the program's file.
    // Raises EProgramStop when start-up stopped the program.
    TSplashForm(const QStringList& Arguments, const QString& ProgramFile, QWidget* Parent = nullptr);
    ~TSplashForm() override;

    // The timer's period and the period of the shutdown check; tests shorten both.
    static int TimerInterval;
    static int ShutdownCheckInterval;
    // The folder of the embedded default server directory (the user's data folder).
    static QString EmbeddedServerDirectory();
    // Makes Directory a new server directory the program can start on without warnings.
    static void CreateEmbeddedServerDirectory(const QString& Directory);

    QLabel* ProductName = nullptr;
    QLabel* Desc1 = nullptr;
    QLabel* VerLabel = nullptr;
    QLabel* CopyLabel = nullptr;
    QLabel* StatusLabel = nullptr;
    TZorvPermission* ZorvPermission = nullptr;
    TFilterTable* TabPeople = nullptr;
    TFilterTable* TabLog = nullptr;
    TZorvNotifications* CommonNotifications = nullptr;
    TZorvNotifyList* ZorvNotifyList = nullptr;

    // The SQL connection settings in SQL mode (null otherwise).
    TZorvSQLConnect* SqlConnect() const { return m_sqlConnect; }
    // (Re)creates the database objects of the configuration.
    void CreateDatabases();

    // The timer.
    void StartTimer();
    void TimerTick();
    void CheckShutdown();
    void ReadShutdownState();
    void PollChanges();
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

protected:
    void mousePressEvent(QMouseEvent* Event) override;

private:
    void FormCreate(const QStringList& Arguments, const QString& ProgramFile);
    void FormDestroy();
    void ParseCommandLine(const QStringList& Arguments);
    void LoadConfiguration();
    void ShowSplash();
    TDatabase* CreateLocalDatabase(const QString& Name, const QString& Directory);
    void ShowShutdownBox(const QString& FirstSentence);

    QTimer* m_timer = nullptr;
    qint64 m_totalMs = 0;
    bool m_warned = false;
    bool m_due = false;
    bool m_creating = true;
    bool m_stopped = false;
    int m_stopCode = 0;
    TShutdownSchedule m_schedule;
    QString m_systemIniArgument;
    QList<TDatabase*> m_databases;
    TZorvSQLConnect* m_sqlConnect = nullptr;
};

// The start-up host while it lives.
extern TSplashForm* SplashForm;
