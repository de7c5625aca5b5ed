/*
 * Logs a user in and loads what the session needs from that user's People row. ExecuteLogin opens
 * People, tries the remembered automatic login and, failing that, runs TLoginForm, whose OkClick
 * looks up the row, checks the password and ends in FinishLogin. Once a row is found, both ways go
 * through LoadUserSessionAndRecord, which reads the row People stands on, so the search must come
 * first. The outcome is shared through the global loginInformation: LoginDone says that the login
 * is over, LoggedIn whether it succeeded. ReloadUserSession repeats the loading later without
 * recording a login.
 */
#include "app/startup/loginform.h"

#include "controls/dialogs/dlgbuttons.h"
#include "services/workdata.h"
#include "controls/dialogs/errorform.h"
#include "controls/shell/peopletable.h"
#include "controls/window/zorvform.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/schema/dbengine.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/logins.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "data/stringcipher.h"
#include "data/trace.h"
#include "mail/mailinfo.h"
#include "mail/notifications.h"
#include "platform/core/registry.h"
#include "platform/core/exception.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/application.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString LoginSection = QStringLiteral("Login");

bool IsAdmin(const QString& ID)
{
    return ID.compare(QStringLiteral("Admin"), Qt::CaseInsensitive) == 0;
}

TFilterTable* People()
{
    return loginInformation.People;
}

// The one row of People (whatever its inactive flag): its login ID and whether it has
// no password.
struct TSoleUser
{
    QString ID;
    bool NoPassword = true;
};

TSoleUser SoleUser()
{
    // Reads through a table of its own, opened on the same session, database and table name as
    // People, so neither a filter on People nor its current row plays a part. The caller has to
    // make sure that a row exists. A table without a password column counts as having no password.
    TFilterTable* people = People();
    TTable all;
    all.SetSessionName(people->SessionName());
    all.SetDatabaseName(people->DatabaseName());
    all.SetTableName(people->TableName());
    all.Open();
    all.First();
    TSoleUser user;
    user.ID = all.Fields(0)->AsString().trimmed();
    TField* password = all.FindField(fn_Password);
    user.NoPassword = !password || password->AsString().trimmed().isEmpty();
    return user;
}

// A People table that is already open is left as it is, so each step of the login may call this
// again without losing the current row.
void OpenPeopleOrHalt()
{
    if (People() && People()->Active())
        return;
    if (!OpenPeopleTable())
        HaltUnlessTerminating();
}

// The name must match one of the known groups, ignoring case. Any other name selects Guest and
// shows a message, and the login itself goes on; a missing field counts as an empty name.
// GroupName is read back from the permission object, so it fits whichever branch ran.
void SelectUserGroup(TField* perm)
{
    TZorvPermission* permission = ProgramPermission;
    if (!permission)
        return;
    const QString name = perm ? perm->AsString().trimmed() : QString();
    bool known = false;
    for (const QString& group : permission->GroupNames())
        known = known || group.compare(name, Qt::CaseInsensitive) == 0;
    if (known) {
        permission->SelectGroup(name);
    } else {
        WriteTrace(QStringLiteral("Login Group"), QStringLiteral("Exception"));
        permission->SelectGroup(QStringLiteral("Guest"));
        MessageBoxDlg(QStringLiteral("Unknown Group"),
                      QStringLiteral("The user is registered with in unknown group name: ") + name
                          + QStringLiteral("\r\r") + QStringLiteral("An administrator must change the users permission.")
                          + QStringLiteral("\r") + QStringLiteral("The user will be treated as a guest user.")
                          + QStringLiteral("\r") + QStringLiteral("Contact your database administrator for more information."),
                      mtError, mbOK);
    }
    loginInformation.GroupName = permission->GroupName();
}

// A column that the table lacks reads as empty text, so callers need no test of their own.
QString FieldText(TDataSet* table, const QString& name)
{
    TField* field = table->FindField(name);
    return field ? field->AsString() : QString();
}

// Positions People on the active user of the ID (any user of it when none is active);
// true when found.
bool FindLoginUser(QString ID)
{
    OpenPeopleOrHalt();
    TFilterTable* people = People();
    WriteTrace(QStringLiteral("TabPeople"), QStringLiteral("Count=") + QString::number(people->RecordCount()));
    // IDs are looked up in upper case except on Oracle, where the text is used as typed: elsewhere
    // "admin" becomes "ADMIN".
    if (!IsOracle())
        ID = ID.toUpper();
    // The two-part keys below need this index. The search with 0 in the first part goes first and
    // wins; only when it fails is an empty value tried there. On success People stands on the row,
    // which the password check and LoadUserSession then use.
    UseInactiveKeyIndex(people);
    bool found = people->FindKey({0, ID});
    if (!found)
        found = people->FindKey({QVariant(), ID});
    WriteTrace(QStringLiteral("Login ") + ID, QStringLiteral("Found=") + (found ? QStringLiteral("true") : QStringLiteral("false")));
    return found;
}

// What the desktop keeps of a user's login for the next start (Admin's is never kept).
void RememberLogin(TRegIniFile* Registry, bool Automatic)
{
    // For Admin, or without a registry, nothing is written, so the values of an earlier user stay
    // in place. ExecuteLogin reads both back at the next start.
    if (!IsAdmin(loginInformation.LoginID) && Registry) {
        Registry->WriteBool(LoginSection, QStringLiteral("AutomaticLogin"), Automatic);
        Registry->WriteString(LoginSection, QStringLiteral("LoginID"), loginInformation.LoginID);
    }
}

} // namespace

TLoginForm::TLoginForm(TRegIniFile* Registry, QWidget* Parent)
    : QDialog(Parent), m_registry(Registry)
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(ApplicationTitle + QStringLiteral(" Login"));
    // Above every window, with its own taskbar entry.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    LoginGIF = new QLabel(this);
    LoginGIF->setObjectName(QStringLiteral("LoginGIF"));
    LoginGIF->setText(QStringLiteral("<b><font size=\"+3\" color=\"#1f4e8c\">Vesk</font></b>"));
    LoginGIF->setAlignment(Qt::AlignCenter);
    LoginGIF->setMinimumWidth(110);
    LoginGIF->setFrameShape(QFrame::Panel);
    LoginGIF->setFrameShadow(QFrame::Sunken);

    NoteLabel = new QLabel(this);
    NoteLabel->setObjectName(QStringLiteral("NoteLabel"));
    NoteLabel->setWordWrap(true);
    NoteLabel->setVisible(false);

    LoginID = new QLineEdit(this);
    LoginID->setObjectName(QStringLiteral("LoginID"));
    PassWord = new QLineEdit(this);
    PassWord->setObjectName(QStringLiteral("PassWord"));
    PassWord->setEchoMode(QLineEdit::Password);
    AutoLoginButton = new QCheckBox(QStringLiteral(" Log In Automatically"), this);
    AutoLoginButton->setObjectName(QStringLiteral("AutoLoginButton"));

    // Enter is handled by the dialog itself (see keyPressEvent): no default button.
    const TDlgButtons buttons = AddDlgButtonRow(this, QStringLiteral("Help"), dbNoAutoDefault);
    okButton = buttons.OK;
    okButton->setObjectName(QStringLiteral("okButton"));
    CancelButton = buttons.Cancel;
    HelpButton = buttons.Help;

    auto* idLabel = new QLabel(QStringLiteral("&Login ID:"), this);
    idLabel->setBuddy(LoginID);
    auto* passwordLabel = new QLabel(QStringLiteral("&Password:"), this);
    passwordLabel->setBuddy(PassWord);

    auto* fields = new QGridLayout;
    fields->addWidget(idLabel, 0, 0);
    fields->addWidget(LoginID, 0, 1);
    fields->addWidget(passwordLabel, 1, 0);
    fields->addWidget(PassWord, 1, 1);
    fields->addWidget(AutoLoginButton, 2, 1);
    fields->setColumnStretch(1, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(LoginGIF);
    top->addLayout(fields, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(NoteLabel);
    layout->addLayout(buttons.Row);
    LoginID->setMinimumWidth(fontMetrics().averageCharWidth() * 24);

    setTabOrder(LoginID, PassWord);
    setTabOrder(PassWord, AutoLoginButton);
    setTabOrder(AutoLoginButton, okButton);
    setTabOrder(okButton, CancelButton);
    setTabOrder(CancelButton, HelpButton);

    connect(okButton, &QPushButton::clicked, this, &TLoginForm::OkClick);
    connect(CancelButton, &QPushButton::clicked, this, &TLoginForm::CancelClick);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(233); });
    connect(LoginID, &QLineEdit::textChanged, this, [this] { AdminTest(); });
    // clicked comes from the user and not from setChecked(), so Prepare can set the box without
    // changing AutoLoginChoice.
    connect(AutoLoginButton, &QCheckBox::clicked, this, [this](bool on) { AutoLoginChoice = on; });
    PassWord->installEventFilter(this);
}

// Enter in the password edit presses OK; anywhere else it moves the focus on, so Enter in the
// Login ID leads to the password. The key is not passed to QDialog, which would look for a default
// button.
void TLoginForm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        if (PassWord->hasFocus())
            okButton->click();
        else
            focusNextChild();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// The selection is queued because a mouse click that gives the focus is handled after the FocusIn
// event and would clear it again.
bool TLoginForm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Entering the password edit selects its text.
    if (Watched == PassWord && Event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(PassWord, &QLineEdit::selectAll, Qt::QueuedConnection);
    return QDialog::eventFilter(Watched, Event);
}

void TLoginForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // ExecuteLogin calls FormShow before the dialog is shown; without this test the show event
    // would run it a second time, and each later show would reset the failure count.
    if (!m_prepared)
        FormShow();
}

bool TLoginForm::IsAdminEntry() const
{
    return IsAdmin(LoginID->text());
}

void TLoginForm::AdminTest()
{
    AutoLoginButton->setEnabled(!IsAdminEntry() && !m_autoRefused);
}

void TLoginForm::Prepare()
{
    setWindowTitle(ApplicationTitle + QStringLiteral(" Login"));
    m_failures = 0;
    loginInformation.LoggedIn = false;
    LoginID->setCursorPosition(LoginID->text().length());
    AutoLoginButton->setChecked(AutoLoginChoice);
    LoginID->selectAll();
    LoginID->setFocus();
}

void TLoginForm::FormShow()
{
    // Set before processEvents(), so a show event handled there does not call this method again.
    m_prepared = true;
    QApplication::processEvents();
    PassWord->clear();
    okButton->setEnabled(true);
    CancelButton->setEnabled(true);
    Prepare();
    AdminTest();
    adjustSize();
}

bool TLoginForm::FindUser()
{
    return FindLoginUser(LoginID->text());
}

// The first three failures return false; the fourth makes the count 4 and returns true, which ends
// the dialog in OkClick.
bool TLoginForm::CountFailure()
{
    ++m_failures;
    return m_failures > 3;
}

// Used by OkClick when People has no rows, so the values that LoadUserSession would take from a
// row are set directly here, with the group System.
void TLoginForm::LogInAsAdministrator()
{
    loginInformation.LoginID = QStringLiteral("ADMIN");
    loginInformation.UserName = QStringLiteral("ADMIN");
    loginInformation.DefaultProject.clear();
    // No row is his: his private tabs, once saved, come from their file in the server
    // directory; until then the shared default tabs.
    LoggedInWithoutPeopleRow = true;
    if (ReadAdminTabSettings().trimmed().isEmpty()) {
        loginInformation.ProfileType = 1;
        loginInformation.ProfileName = DefaultTabSettingsFile;
    } else {
        loginInformation.ProfileType = 2;
        loginInformation.ProfileName.clear();
    }
    if (ProgramPermission) {
        ProgramPermission->SelectGroup(QStringLiteral("System"));
        loginInformation.GroupName = ProgramPermission->GroupName();
    }
    loginInformation.LoggedIn = true;
    if (WorkData)
        WorkData->RecordLogin();
}

namespace {

// Both NotTried and Refused lead to the dialog; after Refused the automatic login box is disabled
// in it as well.
enum class TAutomaticLogin
{
    NotTried,  // no remembered automatic login for this user, or not one that can be
    Refused,   // the user's People row names another desktop
    LoggedIn,
};

// The automatic login by the desktop's network user name, when this desktop remembers one
// for the user and the user's People row names this desktop's login.
TAutomaticLogin TryAutomaticLogin(TRegIniFile* Registry, const QString& LoginID, bool Remembered)
{
    loginInformation.NetUser = GetNetworkUserName();
    if (loginInformation.NetUser.isEmpty() || !Remembered)
        return TAutomaticLogin::NotTried;
    OpenPeopleOrHalt();
    if (!FindLoginUser(LoginID))
        return TAutomaticLogin::NotTried;
    const QString netLogin = FieldText(People(), fn_Net_Login).trimmed().toUpper();
    // Admin logs in automatically only when his is the only row in People.
    const bool adminAllowed = !IsAdmin(LoginID) || PeopleRowCount() == 1;
    // Only a People row that names this desktop's login logs in without a password.
    if (!adminAllowed || netLogin.isEmpty())
        return TAutomaticLogin::NotTried;
    // Case does not matter: a row with DESK1 accepts the network name desk1, while desk2 gets the
    // message and Refused.
    if (netLogin.compare(loginInformation.NetUser, Qt::CaseInsensitive) != 0) {
        ShowErrorDialog(QStringLiteral("Cannot Autologin"),
                        QStringLiteral("Cannot autologin user.\r\r") + LoginID
                            + QStringLiteral(" can only autologin from a PC with a network name: ") + netLogin
                            + QStringLiteral("."),
                        633);
        return TAutomaticLogin::Refused;
    }
    // FindLoginUser has left People on the user's row. LoggedIn is set only after the loading, so
    // an exception there does not leave the user marked as logged in.
    LoadUserSessionAndRecord();
    loginInformation.LoggedIn = true;
    // The remembered choice stands.
    RememberLogin(Registry, true);
    loginInformation.LoginDone = true;
    return TAutomaticLogin::LoggedIn;
}

} // namespace

void TLoginForm::RefuseAutomaticLogin()
{
    m_autoRefused = true;
    AutoLoginButton->setEnabled(false);
}

void TLoginForm::OkClick()
{
    // The form is disabled while the table is read, so a second click cannot start another
    // attempt. It is enabled again on both paths, and before the focus is set below, since a
    // disabled widget takes no focus.
    setEnabled(false);
    bool failed = false;
    try {
        OpenPeopleOrHalt();
        if (FindUser()) {
            // The password is checked before anything of the user is loaded or recorded.
            if (CheckStringHash(PassWord->text(), People()->FindField(fn_Password))) {
                LoadUserSessionAndRecord();
                loginInformation.LoggedIn = true;
            } else {
                failed = CountFailure();
            }
        } else if (PeopleRowCount() == 0) {
            LogInAsAdministrator();
        } else {
            failed = CountFailure();
        }
    } catch (...) {
        setEnabled(true);
        throw;
    }
    setEnabled(true);
    if (loginInformation.LoggedIn) {
        FinishLogin();
        done(QDialog::Accepted);
        return;
    }
    // Reached on the fourth failure. FinishLogin finds LoggedIn false and falls back to Guest, and
    // LoginReadFailed tells the caller that this was not a cancel.
    if (failed) {
        LoginID->clear();
        FinishLogin();
        done(LoginReadFailed);
        return;
    }
    if (!LoginID->text().isEmpty()) {
        MessageBoxDlg(QStringLiteral("Invalid Login"), QStringLiteral("Please Re-enter your Password."), mtError, mbOK);
        PassWord->selectAll();
        PassWord->setFocus();
    } else {
        LoginID->setFocus();
    }
}

void TLoginForm::CancelClick()
{
    loginInformation.LoggedIn = false;
    loginInformation.LoginDone = true;
    okButton->setEnabled(false);
    CancelButton->setEnabled(false);
    done(QDialog::Rejected);
}

void TLoginForm::FinishLogin()
{
    // LoggedIn, set by OkClick, decides the branch. A failed login wipes the identity and selects
    // Guest, so the group of an earlier user does not remain; a successful one stores the box's
    // state for the next start.
    if (!loginInformation.LoggedIn) {
        LoggedInWithoutPeopleRow = false;
        loginInformation.LoginID.clear();
        loginInformation.UserName.clear();
        loginInformation.DefaultProject.clear();
        if (ProgramPermission) {
            ProgramPermission->SelectGroup(QStringLiteral("Guest"));
            loginInformation.GroupName = ProgramPermission->GroupName();
        }
        setWindowTitle(QStringLiteral("Invalid Password"));
    } else {
        RememberLogin(m_registry, AutoLoginButton->isChecked());
    }
    loginInformation.LoginDone = true;
}

// Returns 1, the value of QDialog::Accepted, for an automatic login, the dialog's own result
// otherwise, and LoginReadFailed when an Exception stops the login. ForceDialog skips the
// automatic login even when one is remembered.
int ExecuteLogin(const QString& RegistryKey, bool ForceDialog)
{
    QApplication::processEvents();
    TRegIniFile registry(RegistryKey);
    int result = 0;
    try {
        OpenPeopleOrHalt();
        // With one person in People the dialog offers that person, who is often the first
        // one added on a new server directory, and not always named ADMIN.
        const bool soleUser = PeopleRowCount() == 1;
        const TSoleUser sole = soleUser ? SoleUser() : TSoleUser();
        const QString loginID =
            soleUser ? sole.ID : registry.ReadString(LoginSection, QStringLiteral("LoginID"), QString());
        const bool remembered = registry.ReadBool(LoginSection, QStringLiteral("AutomaticLogin"), false);
        const TAutomaticLogin automatic =
            ForceDialog ? TAutomaticLogin::NotTried : TryAutomaticLogin(&registry, loginID, remembered);
        if (automatic == TAutomaticLogin::LoggedIn) {
            // The dialog is not needed, so it is not made.
            result = 1;
        } else {
            TLoginForm form(&registry);
            form.LoginID->setText(loginID);
            if (soleUser && sole.NoPassword) {
                form.NoteLabel->setText(QStringLiteral("Note: There is no password for the ") + sole.ID
                                        + QStringLiteral(" user, press OK to log in."));
                form.NoteLabel->setVisible(true);
            }
            // The choice and the refusal have to be in place before FormShow, where Prepare copies
            // AutoLoginChoice to the box and AdminTest reads the refusal.
            form.AutoLoginChoice = remembered;
            if (automatic == TAutomaticLogin::Refused)
                form.RefuseAutomaticLogin();
            form.FormShow();
            result = TDialogSeam::ExecModal(form);
        }
        QApplication::processEvents();
        loginInformation.LoginDone = true;
        // Other desktops that meet this session's locks are told who holds them.
        if (loginInformation.LoggedIn)
            Session().SetLoginName(loginInformation.LoginID);
    } catch (const Exception& e) {
        // LoggedIn is cleared below because the error may come after it was set, for instance from
        // SetLoginName.
        TraceIgnored(QStringLiteral("Login"), e);
        loginInformation.LoggedIn = false;
        result = LoginReadFailed;
        MessageBoxDlg(QStringLiteral("Database Error"), QStringLiteral("Cannot read user information"), mtError, mbOK);
    }
    return result;
}

void ReloadUserSession()
{
    // People may stand on any row, or on none when it was empty at the login.
    TFilterTable* people = People();
    // The refresh is left out while People is in any state other than browsing, so a record being
    // edited is not disturbed.
    if (people && people->Active() && people->State() == dsBrowse)
        people->Refresh();
    // LoadUserSession reads whatever row is current, so it runs only when the user's own row was
    // found; otherwise the session keeps its values.
    if (SeekUserRow())
        LoadUserSession();
}

// People must stand on the user's row. The order matters: the system settings are loaded first,
// and the user's own mail and template settings replace them only when the matching Private switch
// is on.
void LoadUserSession()
{
    TFilterTable* people = People();
    LoggedInWithoutPeopleRow = false;
    loginInformation.LoginID = people->Fields(0)->AsString();
    loginInformation.UserName = FieldText(people, fn_First_Name) + QLatin1Char(' ') + FieldText(people, fn_Last_Name);
    WriteTrace(QStringLiteral("Login"), QStringLiteral("Username=") + loginInformation.UserName);
    SelectUserGroup(people->FindField(fn_Perm));
    loginInformation.DefaultProject = FieldText(people, fn_Default_Project);
    WriteTrace(QStringLiteral("Login"), QStringLiteral("Get Profile Fields"));
    TField* profileType = people->FindField(fn_Profile_Type);
    TField* profileInfo = people->FindField(fn_Profile_Info);
    TField* profile = people->FindField(fn_Profile);
    // Only the low four bits are the type: 18 gives 2. A result of 0, as from 16, and a missing
    // column both count as 1.
    int type = profileType ? (profileType->AsInteger() & 15) : 1;
    if (type == 0)
        type = 1;
    WriteTrace(QStringLiteral("Login"), QStringLiteral("Load profile"));
    loginInformation.ProfileName = profile ? profile->AsString() : QString();
    // Type 2 may have an empty name. Any other type without a name falls back to the default
    // settings file and type 1, so type 3 with no name ends as 1.
    if (loginInformation.ProfileName.isEmpty() && type != 2) {
        loginInformation.ProfileName = DefaultTabSettingsFile;
        type = 1;
    }
    loginInformation.ProfileType = type;
    WriteTrace(QStringLiteral("Login"), QStringLiteral("ProfileFld=%1, profileInfoFld=%2, profileType=%3")
                                            .arg(profile ? 1 : 0).arg(profileInfo ? 1 : 0).arg(type));
    if (SystemIniMemo) {
        SystemIniMemo->Refresh();
        ReadTemplateInfo(SystemIniMemo, TemplateInfo);
        MailInfo->LoadFromIni(SystemIniMemo);
    }
    if (UserSettings) {
        TField* settings = people->FindField(fn_Settings);
        if (settings) {
            // The field has to be attached before Load() is called, and the user's switches
            // further down are read only when one is attached.
            UserSettings->MemoField = settings;
            UserSettings->Load();
            WriteTrace(QStringLiteral("Login"), QStringLiteral("Settings Field Loaded"));
        } else {
            WriteTrace(QStringLiteral("Login"), QStringLiteral("No Settings Field"));
        }
    }
    if (SystemIniMemo && CommonNotifications()) {
        CommonNotifications()->LoadFromIniMemo(SystemIniMemo);
        WriteTrace(QStringLiteral("Login"), QStringLiteral("Loaded From Memo"));
    }
    if (UserSettings && UserSettings->MemoField) {
        // A switch absent from the settings counts as on for the three hints and as off for
        // private mail and templates.
        ToolBarHints = UserSettings->ReadBool(QStringLiteral("Settings"), QStringLiteral("ToolBarHints"), true);
        FieldHints = UserSettings->ReadBool(QStringLiteral("Settings"), QStringLiteral("FieldHints"), true);
        LongHints = UserSettings->ReadBool(QStringLiteral("Settings"), QStringLiteral("LongHints"), true);
        loginInformation.MailPrivate = UserSettings->ReadBool(QStringLiteral("Mail"), QStringLiteral("Private"), false);
        if (loginInformation.MailPrivate)
            MailInfo->LoadFromIni(UserSettings);
        loginInformation.TemplatesPrivate =
            UserSettings->ReadBool(QStringLiteral("Templates"), QStringLiteral("Private"), false);
        if (loginInformation.TemplatesPrivate)
            ReadTemplateInfo(UserSettings, TemplateInfo);
        WriteTrace(QStringLiteral("Login"), QStringLiteral("Load User Settings complete"));
        if (ProgramUserOptions)
            ProgramUserOptions->LoadFromIni(UserSettings, ProgramPermission);
        if (ProgramExtraFilters)
            ProgramExtraFilters->LoadFromIni(UserSettings, QStringLiteral("Restriction"));
    }
}

void LoadUserSessionAndRecord()
{
    // Loading first means that an exception there leaves no login recorded.
    LoadUserSession();
    if (WorkData)
        WorkData->RecordLogin();
}
