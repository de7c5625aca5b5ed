// The login of the main program: automatic by the desktop's network user name when this
// desktop remembers an automatic login and the user's People row names that login,
// otherwise through the login dialog. A successful login loads the user's group,
// default project, tab profile and settings into loginInformation and records the login.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRegIniFile;

// Modal results of the login besides OK and Cancel.
constexpr int LoginReadFailed = 3;

class TLoginForm : public QDialog
{
    Q_OBJECT
public:
    explicit TLoginForm(TRegIniFile* Registry, QWidget* Parent = nullptr);

    QLabel* LoginGIF = nullptr;
    QLabel* NoteLabel = nullptr;
    QLineEdit* LoginID = nullptr;
    QLineEdit* PassWord = nullptr;
    QCheckBox* AutoLoginButton = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // The remembered automatic-login choice (the check box stores every click here).
    bool AutoLoginChoice = false;

    // The remembered automatic login was refused on this desktop: its check box is off
    // limits in this dialog.
    void RefuseAutomaticLogin();
    // What showing the dialog does first: password emptied, size fitted, buttons enabled,
    // the dialog prepared.
    void FormShow();
    // The OK and Cancel buttons.
    void OkClick();
    void CancelClick();
    // Wrong entries since the dialog was last prepared.
    int Failures() const { return m_failures; }

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void Prepare();
    bool IsAdminEntry() const;
    void AdminTest();
    // Positions People on the active user of the entered ID; true when found.
    bool FindUser();
    // Counts a wrong entry; true when that was one too many (the login has failed).
    bool CountFailure();
    void FinishLogin();
    void LogInAsAdministrator();

    TRegIniFile* m_registry;
    int m_failures = 0;
    bool m_autoRefused = false;
    bool m_prepared = false;
};

// Runs the login ("Software\Zorvane\Vesk" style registry key; ForceDialog shows the
// dialog even when an automatic login is possible). Returns 1 after an automatic login,
// LoginReadFailed when the user data could not be read, else the dialog's result; the
// outcome is loginInformation.LoggedIn.
int ExecuteLogin(const QString& RegistryKey, bool ForceDialog);
// Loads the current People row's user into loginInformation and the program's settings.
void LoadUserSession();
// The same, then records the login.
void LoadUserSessionAndRecord();
// After the user's own People row was saved elsewhere (the People window, the options):
// People read again and the user's row loaded; nothing changes when the user has no row.
void ReloadUserSession();
