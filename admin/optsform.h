// The "User Setup" dialog: one person's password, tab source, mail and template choices,
// the notification rules he receives (and, for a user with the rules right, the shared
// rules themselves), pop-up hints, the restriction filter and a few preferences. Most of
// it lives in the row's settings memo "_Settings" (data/shell/usersettings.h).
//
// Each save step puts the People table into edit; with the post flag each step posts at
// once and the logged-in user's settings are loaded again at the end, without it the row
// stays in edit for the caller, which reads TabsChanged and RestrictionChanged.
#pragma once

#include "data/shell/logins.h"
#include "data/shell/usersettings.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TFilterList;
class TFilterTable;
class TIniMemo;
class TVeskUserOptions;
class TZorvCondition;
class TZorvListBox;
class TZorvMailInfo;
class TZorvNotifications;
class TZorvNotify;

class TOptsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOptsForm(QWidget* parent = nullptr);
    ~TOptsForm() override;

    // Page indexes, carried by the category items.
    enum { pgPassword, pgTabSettings, pgMail, pgNotices, pgTemplates, pgHints, pgRestriction, pgPreferences };
    static int PageHelpContext(int Page);

    // Shows the dialog on the row of LoginID (empty: the logged-in user) of People and
    // returns when it closes. A login ID not in the table gives "Invalid Login" and no
    // dialog.
    void ShowUserSetup(TFilterTable* People, const QString& LoginID, bool PostAndReload);

    // What the caller reads afterwards.
    bool TabsChanged = false;
    bool RestrictionChanged = false;

    // The rule editor the Notices page opens: (rule copy or null for a new one) -> the
    // rule OK filled, or null. Unset: the notification dialog.
    std::function<TZorvNotify*(TZorvNotify* Rule)> EditRuleHook;

    // --- controls
    QListWidget* ItemList = nullptr;
    QStackedWidget* Notebook = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;
    // Password
    QLineEdit* newPass = nullptr;
    QLineEdit* NewPassConfirm = nullptr;
    QPushButton* ClearButton = nullptr;
    // Tab Settings
    QLabel* TabSourceLabel = nullptr;
    QRadioButton* DefaultRadio = nullptr;
    QRadioButton* PrivateRadio = nullptr;
    QRadioButton* FileRadio = nullptr;
    QLineEdit* ProfilePath = nullptr;
    QPushButton* LoadButton = nullptr;
    QPushButton* SaveButton = nullptr;
    // Mail Settings
    QTableWidget* MailInfoGrid = nullptr;
    QCheckBox* PrivateMailCheck = nullptr;
    QLabel* EmailLabel = nullptr;
    QComboBox* EmailCombo = nullptr;
    QLabel* NotifyLabel = nullptr;
    QComboBox* NotifyCombo = nullptr;
    QLabel* SMTPServerLabel = nullptr;
    QLineEdit* SMTPServerEdit = nullptr;
    QPushButton* MailDefaultButton = nullptr;
    // Notices
    QCheckBox* SendNotificationBox = nullptr;
    QCheckBox* UseCommonBox = nullptr;
    QTreeWidget* ComNotifListView = nullptr;
    QPushButton* NewNotifButton = nullptr;
    QPushButton* ModifyNotifButton = nullptr;
    QPushButton* RemoveNotifButton = nullptr;
    QPushButton* UpNotifButton = nullptr;
    QPushButton* DownNotifButton = nullptr;
    // Templates
    QTableWidget* TemplateInfoGrid = nullptr;
    QCheckBox* PrivateTemplateCheck = nullptr;
    QLabel* PrintTempLabel = nullptr;
    QComboBox* PrintTempCombo = nullptr;
    QLabel* MailTempLabel = nullptr;
    QComboBox* MailTempCombo = nullptr;
    QCheckBox* SendMailImagesBox = nullptr;
    QCheckBox* ForceMailAttachBox = nullptr;
    QPushButton* TemplDefaultButton = nullptr;
    // Hints
    QCheckBox* ToolBarHintsBox = nullptr;
    QCheckBox* FieldHintsBox = nullptr;
    QCheckBox* LongHintsBox = nullptr;
    // Restriction
    TZorvListBox* FieldList = nullptr;
    TZorvCondition* RestrictionTree = nullptr;
    QPushButton* AddFilterButton = nullptr;
    QPushButton* ModifyFilterButton = nullptr;
    QPushButton* RemoveFilterButton = nullptr;
    QPushButton* ClearFilterButton = nullptr;
    // Preferences
    QCheckBox* PrivateColumnsBox = nullptr;
    QCheckBox* AutoSaveTabsBox = nullptr;
    QCheckBox* ConfirmWorkSaveBox = nullptr;
    QCheckBox* CloseWorkOnSaveBox = nullptr;

    // --- handlers (public for the tests)
    void SelectCategory(int Row);
    void HelpButtonClick();
    void OKButtonClick();
    void ClearButtonClick();
    void LoadButtonClick();
    void SaveButtonClick();
    void MailDefaultButtonClick();
    void TemplDefaultButtonClick();
    void NewRuleClick();
    void ModifyRuleClick();
    void RemoveRuleClick();
    void MoveRule(int Delta);
    void PrivateColumnsClick();
    void AddFilterClick();
    // Recomputes the password state, the enabling and OK.
    void EditChange();

    // The state the enabling works from.
    bool IsOwnRow() const { return m_ownRow; }
    QString LoginID() const { return m_loginID; }
    bool PasswordPending() const;
    bool IsModified() const;
    // The condition text of a rule's list item.
    static QString ConditionText(const TZorvNotify& Rule);
    // Column widths of the rule list (40 percent for the subject).
    void SizeListView();
    // The recipient fields (label=field name pairs) the rule editor gets.
    QStringList RecipientFields() const { return m_recipientFields; }

protected:
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void done(int Result) override;

private:
    QWidget* BuildPasswordPage();
    QWidget* BuildTabSettingsPage();
    QWidget* BuildMailPage();
    QWidget* BuildNoticesPage();
    QWidget* BuildTemplatesPage();
    QWidget* BuildHintsPage();
    QWidget* BuildRestrictionPage();
    QWidget* BuildPreferencesPage();
    void BuildRecipientFields();
    void UpdateCaption();
    bool FindRow();
    void LoadSettings();
    void FillTabSettings();
    void FillMailGrid();
    void FillTemplateGrid();
    void UpdateEnabling();
    void SetRuleItem(QTreeWidgetItem* Item, TZorvNotify* Rule);
    void BeginEdit();
    void PostRow();
    bool SavePassword();
    void SaveHints();
    void SaveMail();
    void SaveTemplates();
    void SavePreferences();
    void SaveNotices();
    void SaveRestriction();
    bool SaveTabSettings();
    bool MailChanged() const;
    bool TemplatesChanged() const;
    bool NoticesChanged() const;
    bool RuleSetChanged() const;
    bool TabSettingsDiffer() const;
    TZorvNotifications* Rules() const;

    TFilterTable* m_table = nullptr;
    QString m_loginID;
    bool m_post = false;
    bool m_ownRow = false;
    bool m_found = false;
    bool m_showing = false;
    bool m_loading = false;
    std::unique_ptr<TIniMemo> m_memo;
    std::unique_ptr<TVeskUserOptions> m_loadedOptions;
    std::unique_ptr<TVeskUserOptions> m_editedOptions;
    std::unique_ptr<TZorvMailInfo> m_mailInfo;
    std::unique_ptr<TFilterList> m_restriction;
    std::unique_ptr<TZorvNotifications> m_ownRules;
    QStringList m_peopleNames;
    QStringList m_recipientFields;
    int m_loadedType = 1;
    int m_type = 1;
    QString m_loadedPath;
    QString m_loadedPrivateText;
    QString m_privateText;
    bool m_passwordCleared = false;
    bool m_hintsChanged = false;
    TUserHints m_loadedHints;
    bool m_loadedSendNotify = false;
    bool m_loadedUseCommon = true;
    bool m_rulesEdited = false;
    bool m_switchesChanged = false;
    bool m_restrictionEdited = false;
    bool m_loadedMailPrivate = false;
    bool m_loadedTemplPrivate = false;
};

// The Options command of the main window: the dialog on the logged-in user's row; after
// changed tab settings the main window's tabs are reloaded through ReloadTabs.
void OpenUserSetup(const std::function<void()>& ReloadTabs);
