// The windows that ask for the database client software, and the client set-up. The
// program is installed and updated through the system's package manager: the set-up
// says so and starts nothing; its callers then stop the program.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Set-up modes: 1 update, 2 automatic, 3 manual (0 counts as 3).
extern int ClientSetupMode;

class TDBInstallForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDBInstallForm(QWidget* Parent = nullptr);

    QLabel* TitleLabel = nullptr;
    QLabel* MessageLabel = nullptr;
    QPushButton* AutomaticButton = nullptr;
    QPushButton* ManualButton = nullptr;
    QPushButton* CancelButton = nullptr;
};

// "Install Vesk Client": Automatic or Manual runs the set-up in that mode.
void ShowClientInstallPrompt();
// "<driver> Client Software Required": the SQL client comes from the server's vendor.
void ShowSQLClientRequired();
// Tells the user how to install or update the program; starts nothing.
void RunClientSetup();
