// The window that converts an older database at start-up: it explains the upgrade, offers
// the database utility for a backup first and runs the conversion with its progress, then
// closes. The start-up check shows it as the program's upgrade window (IUpgradeWindow).
#pragma once

#include <QDialog>

class QLabel;
class TZorvMemo;
class QProgressBar;
class QPushButton;
class TDatabaseUpgrade;
class TVeskImage;

class TUpdateDBForm : public QDialog
{
    Q_OBJECT
public:
    // SQL: the variant for a database on an SQL server (backups are the server's).
    TUpdateDBForm(TDatabaseUpgrade& Upgrade, bool SQL, QWidget* parent = nullptr);

    TVeskImage* VeskImage1 = nullptr;
    QLabel* UprageLabel = nullptr;
    TZorvMemo* UpradeMemo = nullptr;
    QPushButton* BackupBtn = nullptr;
    QPushButton* UpdateButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QLabel* StatusLabel = nullptr;
    QProgressBar* progbar = nullptr;

    void BackupBtnClick();
    void UpdateButtonClick();
    void SetButtonsEnabled(bool Enabled);

private:
    // Whether the conversion may begin: after the backup button, or when the user
    // confirms that a backup exists.
    bool ConfirmBackup();

    TDatabaseUpgrade& m_upgrade;
    bool m_sql = false;
    bool m_backupStarted = false;
};

// Shows the window for Upgrade (what the start-up check's upgrade window does).
void ShowUpgradeWindow(TDatabaseUpgrade& Upgrade);
// Makes this window the program's upgrade window, which the start-up check shows.
void InstallUpgradeWindow();
