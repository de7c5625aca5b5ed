// The System Information window: the program, the database engine, the logged-in users
// and the maintenance state, one label/value grid that moves to the page shown; an
// administrator may clear the active-user list or start the database utility.
#pragma once

#include <QDialog>

class QPushButton;
class TZorvLinkLabel;
class QTabWidget;
class QWidget;
class TInfoGrid;

class TAboutInfoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutInfoForm(QWidget* Parent = nullptr);

    QTabWidget* PageControl = nullptr;
    QWidget* GeneralPage = nullptr;
    QWidget* DatabasePage = nullptr;
    QWidget* UsersPage = nullptr;
    QWidget* MaintenancePage = nullptr;
    TInfoGrid* InfoGrid = nullptr;
    QWidget* ButtonColumn = nullptr;
    QPushButton* PeopleButton = nullptr;
    QPushButton* UtilityButton = nullptr;
    QPushButton* ClearUsersButton = nullptr;
    QPushButton* RefreshButton = nullptr;
    QPushButton* ReadmeButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QPushButton* OKButton = nullptr;
    // The maker's web page.
    TZorvLinkLabel* WebLink = nullptr;

    // Refills the page shown (the system INI re-read first).
    void FillPage();
    // The grid's rows as "label|value" lines.
    QStringList Rows() const;
    void ClearUsersClick();

private:
    void PageChanged();
    void FillGeneral();
    void FillDatabase();
    void FillUsers();
    void FillMaintenance();
};

// Shows the window modally; it is freed when it closes.
void ShowSystemInformation();
// The memory present and the share in use, from the kernel's MemTotal and MemAvailable
// (KB, percent); 0 when they cannot be read.
void ReadMemoryStatus(qint64& TotalKB, int& LoadPercent);
