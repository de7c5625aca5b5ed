// The database utility's only main window, made on the utility's host (utilityhost.h),
// which holds the start-up, the configuration, the databases and the run log: four pages
// chosen from a list on the left (backup, compact and repair, shutdown, SQL setup), and
// one main button that runs the page's job in a common frame.
#pragma once

#include "dbutil/utilityhost.h"
#include "dbutil/utilityjob.h"
#include "services/shutdownschedule.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class TDatabase;
class TDlgButtonPanel;
class TExec;
class TIniMemo;
class TSpeedBtn;
class TTable;
class TZorvFrame;
class TZorvIncCombo;
class TZorvListBox;
class TZorvSQLConnect;
class TTabFixForm;
class TBtnBottomDlg;
class QComboBox;
class Exception;

class TBackupForm : public QWidget
{
    Q_OBJECT
public:
    // The window of Host, whose start-up went through; the window's own start-up (the
    // backup options, the table list, the shutdown schedule, the first page) may still
    // stop the program, which leaves Halted() set.
    explicit TBackupForm(TUtilityHost& Host, QWidget* parent = nullptr);
    // Makes its own host with the program's arguments (without the program itself) and
    // the program file, then the window on it. A start-up that stops the program leaves
    // Halted() set with its exit code; the window is then not to be shown.
    TBackupForm(const QStringList& Arguments, const QString& ProgramFile, QWidget* parent = nullptr);
    ~TBackupForm() override;

    static constexpr const char* WindowCaption = "Zorvane Vesk Database Utility";

    TUtilityHost& Host() const { return *m_host; }

    // --- the program's end
    bool Halted() const { return m_host->Halted(); }
    int ExitCode() const { return m_host->ExitCode(); }
    // What stopping the program does once the window runs (the host's).
    static inline std::function<void(int Code)>& HaltHook = TUtilityHost::HaltHook;
    // Jobs of the backup (0) and compact and repair (1) pages; a page without a job
    // keeps its main button disabled. Set before the window is created.
    static TUtilityJob* PageJobs[2];

    // --- start-up settings
    const TUtilityPaths& Paths() const { return m_host->Paths(); }
    bool Autorun() const { return m_host->Autorun(); }
    bool DailyBackup() const { return m_host->DailyBackup(); }
    bool CompactFlag() const { return m_host->CompactFlag(); }
    bool RepairFlag() const { return m_host->RepairFlag(); }
    int StartPage() const { return m_host->StartPage(); }
    TIniMemo* SystemIni() const { return m_host->SystemIni(); }

    // --- the window
    void SelectPage(int Page);
    int CurrentPage() const;
    void RebuildChoices();
    void UpdateTitle();
    void ShowMessageAndLog(const QString& Caption, const QString& Text, int DialogType, bool Stamp);
    void OpenLog();
    void CloseLog();
    bool LogOpen() const { return m_host->LogOpen(); }
    QString LogFileName() const { return m_host->LogFileName(); }
    void ShowLastDates();
    void SetControlsEnabled(bool Enabled);
    bool ControlsEnabled() const { return m_controlsEnabled; }
    void ShowProgress(bool Visible);
    void ClearTableSelection();
    // The frame the page jobs run in (utilityjob.h).
    TUtilityJobFrame& Jobs() const { return *m_jobs; }
    bool Running() const { return m_jobs->Running(); }
    bool Done() const { return m_jobs->Done(); }
    bool LastJobCompleted() const { return m_jobs->LastJobCompleted(); }
    void CancelButtonClick();
    void ShowLogButtonClick();
    void TimerTick();
    // Brings the window to the front (a second start asked for it).
    void BringToFront();
    // Handles an exception that reached the event loop.
    void HandleAppException(const Exception& Error);

    // --- the shutdown page
    void ReloadShutdownSchedule();
    void RefreshShutdownPage();
    bool ScheduleChanged() const;
    void ApplyShutdown();
    void ShutActiveClick();
    void DayComboBoxChange();
    void SetTime();
    void ManualShutdownClick();
    void EnableButtonClick();
    void DisableButtonClick();
    void ShutTimerTimer();
    // 1 green, 2 yellow, 3 red.
    int Light() const { return m_light; }
    bool Flashing() const { return m_flashing; }
    const TShutdownSchedule& EditedSchedule() const { return m_edited; }
    // Count of the other users connected and the text naming them (ending in "\r"), from
    // netconnections.h; a failure to count is shown once (until a count succeeds) and
    // counts none.
    void CountNetworkConnections(int& Count, QString& Text);

    // Runs the job of a page: a test job when one is set, else the page's own.
    void RunPageJob(int Page);

    // --- backup
    void DoBackup();
    // The backup directory with or without today's day suffix, as BackupDaysBox says
    // (TBackupJob::DailyDirectory).
    void SetBackupDir();
    void BrowseDestClick();
    // The current backup directory without its day suffix.
    QString GetBaseBackupDir() const;
    // Keeps the backup out of the server directory itself.
    void CheckBackupPath();
    // Folder dialog stand-in for tests: returns the chosen directory, empty for Cancel.
    static std::function<QString(const QString& Start)> BrowseDirectoryHook;

    // --- compact and repair
    void DoPack();
    TTabFixForm* TabFixForm = nullptr;
    TBtnBottomDlg* BtnBottomDlg = nullptr;

    // --- SQL setup and upload
    void SQLEditChange();
    void TestConnectBtnClick();
    void SetActiveDatabase(bool SQL);
    void UploadSQLDatabase();
    void UpdateSQLControls(bool Enabled);
    void UpdateDatabaseButtons(bool Enabled);
    bool SQLLoaded() const { return m_sqlLoaded; }
    TZorvSQLConnect* SQLConnect() const { return m_host->SQLConnect(); }
    QComboBox* ServerTypeCombo = nullptr;
    QLabel* SQLHostLabel = nullptr;
    QLineEdit* SQLHostEdit = nullptr;
    QLabel* SQLServerLabel = nullptr;
    QLineEdit* SQLServerEdit = nullptr;
    QLineEdit* SQLUserEdit = nullptr;
    QLineEdit* SQLPassEdit = nullptr;
    QPushButton* TestConnectBtn = nullptr;
    QLineEdit* ConnectedEdit = nullptr;
    QPushButton* StandardBtn = nullptr;
    QPushButton* SQLBtn = nullptr;
    TDatabase* DestDatabase = nullptr;

    // --- controls (named as the window's components)
    TZorvFrame* TitlePanel = nullptr;
    QListWidget* Choices = nullptr;
    // Under the choices while the SQL database is active: why Backup and Compact/Repair
    // are not among them.
    QLabel* ServerModeNote = nullptr;
    QStackedWidget* Notebook = nullptr;
    QWidget* BackPage = nullptr;
    QWidget* CompRepPage = nullptr;
    QWidget* ShutPage = nullptr;
    QWidget* SQLPage = nullptr;
    TDlgButtonPanel* DlgButtonPanel = nullptr;
    QPushButton* ShowLogButton = nullptr;
    QPushButton* DoitButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QLabel* TablesLabel = nullptr;
    TZorvListBox* TableList = nullptr;
    QProgressBar* Progbar = nullptr;
    QLabel* WorkLabel = nullptr;
    QCheckBox* HaltOnErrorBox = nullptr;
    QLabel* LogFileLabel = nullptr;
    QLineEdit* RunLogEdit = nullptr;
    QLineEdit* LastBackupEdit = nullptr;
    QLineEdit* PathEdit = nullptr;
    QPushButton* BrowseDestButton = nullptr;
    QCheckBox* BackupDaysBox = nullptr;
    QLineEdit* LastCompactEdit = nullptr;
    QCheckBox* CompactCheck = nullptr;
    QLabel* StateLabel = nullptr;
    QLabel* GIFImage = nullptr;
    QCheckBox* ManualShutdown = nullptr;
    QLabel* ShutNoteLabel = nullptr;
    QCheckBox* ShutActiveCheckBox = nullptr;
    TZorvIncCombo* DayComboBox = nullptr;
    TZorvIncCombo* ShutHourBox = nullptr;
    TZorvIncCombo* ShutMinBox = nullptr;
    TZorvIncCombo* AP1 = nullptr;
    TZorvIncCombo* StartHourBox = nullptr;
    TZorvIncCombo* StartMinBox = nullptr;
    TZorvIncCombo* AP2 = nullptr;
    QLabel* DurationPanel = nullptr;
    QList<QWidget*> ScheduleControls;
    TExec* Exec = nullptr;
    QTimer* Timer = nullptr;
    QTimer* ShutTimer = nullptr;
    QTimer* FlashTimer = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:

    void BuildSQLSettings(QWidget* Area);
    void LoadSQLSettings();
    void BuildWindow();
    void BuildBackupPage();
    void BuildCompactPage();
    void BuildShutdownPage();
    void BuildSQLPage();
    void PlaceSharedControls(int Page);
    void FormCreate();
    void FillTableList();
    void FillShutdownLists();
    void FormShow();
    void ChoicesChange();
    bool PageHasJob(int Page) const;
    void PathEditChange();
    void Halt(int Code) { m_host->Halt(Code); }
    void ReportFatal(const QString& Caption, const QString& Text) { m_host->ReportFatal(Caption, Text); }
    void ShowLight(int Light, bool Lit = true);
    bool NewlyShutsDown() const;
    int ComboHour(TZorvIncCombo* HourBox, TZorvIncCombo* AmPm) const;
    void ShowHour(int Hour, TZorvIncCombo* HourBox, TZorvIncCombo* AmPm);

    // The host the window made for itself (the two-argument constructor), else null.
    std::unique_ptr<TUtilityHost> m_ownHost;
    TUtilityHost* m_host = nullptr;
    bool m_destroying = false;
    bool m_shown = false;

    bool m_controlsEnabled = true;
    // What the page jobs ask of the window, and their frame.
    class JobWindow;
    std::unique_ptr<JobWindow> m_jobWindow;
    std::unique_ptr<TUtilityJobFrame> m_jobs;
    bool m_sqlMode = false;
    QString m_firstCaptions[2];
    QWidget* m_shared = nullptr;
    QWidget* m_sharedLogRow = nullptr;
    QVBoxLayout* m_slots[4] = {};

    TShutdownSchedule m_edited;
    TShutdownSchedule m_applied;
    bool m_filling = false;
    int m_shutTicks = 0;
    bool m_flashing = false;
    int m_light = 0;
    bool m_lampLit = true;
    QString m_networkUser;
    bool m_countFailureShown = false;

    // SQL page.
    bool m_sqlLoaded = false;
    bool m_uploadAllowed = false;
    bool m_upperCaseOracle = false;
};

// The text a scheduled shutdown in force shows.
QString GetScheduledShutdownText();
