// The "Notification Properties" dialog: one notification rule's condition, mail subject,
// recipients, template, attach flag and importance. A user without the rules right sees
// the rule read-only.
#pragma once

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
class QTreeWidget;
class TFilterList;
class TFilterTable;
class TZorvAddrBox;
class TZorvNotify;
class TZorvCondition;
class TZorvListBox;
class TZorvPermission;
class TMyAppUtils;

// Lets the user pick recipients into the box.
using TSendToAction = std::function<void(TZorvAddrBox* Box)>;

class TNotifyForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNotifyForm(QWidget* parent = nullptr);
    ~TNotifyForm() override;

    static constexpr int HelpContext = 794;

    QLineEdit* SubjectEdit = nullptr;
    QCheckBox* AppendTitleCheck = nullptr;
    QPushButton* SendToBtn = nullptr;
    TZorvAddrBox* MailToMemo = nullptr;
    QComboBox* NotifyTempCombo = nullptr;
    QCheckBox* ForceNotifyAttachBox = nullptr;
    QComboBox* ImportEdit = nullptr;
    TZorvListBox* FieldList = nullptr;
    TZorvCondition* ZorvCondition = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* ModifyButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* ClearButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // Set up before FormShow.
    bool MayEdit = false;
    TSendToAction SendToAction;
    QStringList PeopleNames;
    TFilterTable* Table = nullptr;
    TZorvPermission* Permission = nullptr;
    TZorvNotify* Rule = nullptr;
    QObject* RuleOwner = nullptr;
    TZorvNotify* Working() const { return m_working.get(); }
    // The recipients of the last OK.
    QStringList RecipientList;

    void FormShow();
    void SetButtons();
    void AddClick();
    void ModifyButtonClick();
    void RemoveFilter();
    void ClearButtonClick();
    void SendToBtnClick();
    void OKButtonClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    bool Differs() const;

    std::unique_ptr<TZorvNotify> m_working;
    // The dialog's own services: the lookup tables of the condition's fields.
    TMyAppUtils* m_services = nullptr;
    bool m_shown = false;
};

// Runs the dialog on Rule (null: a new rule, owned by Owner when OK made one). Returns the
// rule OK filled, or null after Cancel.
TZorvNotify* ShowNotifyForm(QObject* Owner, TZorvPermission* Permission, bool MayEdit, const TSendToAction& SendTo,
                            const QStringList& PeopleNames, const QStringList& RecipientFields, TFilterTable* Table,
                            TZorvNotify* Rule);
