/*
 * Builds and runs the dialog in which one notification rule is edited: subject, recipients,
 * template, importance and conditions. ShowNotifyForm sets the form's public members, keeps a
 * working copy of the rule for comparison, has FormShow load the controls and then runs the
 * dialog. Changes in the controls lead to SetButtons, which allows OK only for a complete rule
 * that differs from that copy. The rule's own settings are written in OKButtonClick, after the
 * recipients were checked, so Cancel leaves them as they were. The members must be set before
 * FormShow, since it reads them.
 */
#include "admin/notifyform.h"

#include "controls/data/vesklookuplist.h"
#include "controls/data/zorvcontrols.h"
#include "controls/dialogs/dlgbuttons.h"
#include "controls/filter/zorvcondition.h"
#include "controls/mail/mailcompose.h"
#include "data/filter/filteritem.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/messagebox.h"
#include "data/shell/recordlists.h"
#include "data/shell/shellservices.h"
#include "mail/notifications.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "services/fieldchoices.h"
#include "services/myapputils.h"
#include "services/printdetail.h"
#include "services/rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Builds the controls and connects them, but loads no rule: the members that FormShow reads are
// set only after construction.
TNotifyForm::TNotifyForm(QWidget* parent)
    : QDialog(parent), m_working(std::make_unique<TZorvNotify>())
{
    setObjectName(QStringLiteral("NotifyForm"));
    setWindowTitle(QStringLiteral("Notification Properties"));
    setMinimumSize(610, 480);
    resize(610, 480);

    SubjectEdit = new QLineEdit(this);
    SubjectEdit->setObjectName(QStringLiteral("SubjectEdit"));
    auto* subjectLabel = new QLabel(QStringLiteral("Mail &Subject:"), this);
    subjectLabel->setBuddy(SubjectEdit);
    AppendTitleCheck = new QCheckBox(QStringLiteral("&Append Title to Subject"), this);
    AppendTitleCheck->setChecked(true);
    SendToBtn = new QPushButton(QStringLiteral("Send To&..."), this);
    MailToMemo = new TZorvAddrBox(this);
    MailToMemo->setObjectName(QStringLiteral("MailToMemo"));
    MailToMemo->setFixedHeight(40);
    NotifyTempCombo = new QComboBox(this);
    auto* templateLabel = new QLabel(QStringLiteral("&Notification Template:"), this);
    templateLabel->setBuddy(NotifyTempCombo);
    ForceNotifyAttachBox = new QCheckBox(QStringLiteral("Force A&ttachment"), this);
    ImportEdit = new QComboBox(this);
    // The position in this list is the number stored as the rule's Importance: Low is 0, Normal 1
    // and High 2. Sorting or extending the list at the front would change the meaning of saved
    // rules.
    ImportEdit->addItems({QStringLiteral("Low"), QStringLiteral("Normal"), QStringLiteral("High")});
    auto* importLabel = new QLabel(QStringLiteral("&Importance:"), this);
    importLabel->setBuddy(ImportEdit);
    FieldList = new TZorvListBox(this);
    FieldList->setObjectName(QStringLiteral("FieldList"));
    FieldList->setSortingEnabled(true);
    // Columns can be dragged out but nothing can be dropped here, and the copy action keeps a
    // dragged column in the list.
    FieldList->setDragEnabled(true);
    FieldList->setDragDropMode(QAbstractItemView::DragOnly);
    FieldList->setDefaultDropAction(Qt::CopyAction);
    FieldList->setFixedWidth(160);
    auto* fieldsLabel = new QLabel(QStringLiteral("A&vailable Columns"), this);
    fieldsLabel->setBuddy(FieldList);
    ZorvCondition = new TZorvCondition(this);
    ZorvCondition->setObjectName(QStringLiteral("ZorvCondition"));
    ZorvCondition->setHeaderLabel(QStringLiteral("Notify Condition"));
    ZorvCondition->FieldList = FieldList;
    ZorvCondition->ShowChanged = true;
    ZorvCondition->OnDblClick = [](TZorvCondition*) {};
    ZorvCondition->OnChanged = [this](TZorvCondition*) { SetButtons(); };
    auto* conditionLabel = new QLabel(QStringLiteral("Notify &Condition"), this);
    conditionLabel->setBuddy(ZorvCondition);
    AddButton = new QPushButton(QStringLiteral("A&dd Condition"), this);
    ModifyButton = new QPushButton(QStringLiteral("&Modify"), this);
    RemoveButton = new QPushButton(QStringLiteral("&Remove"), this);
    ClearButton = new QPushButton(QStringLiteral("C&lear"), this);
    const TDlgButtons okRow = AddDlgButtonRow(this, QStringLiteral("&Help"), dbDefaultOK | dbWide);
    OKButton = okRow.OK;
    CancelButton = okRow.Cancel;
    HelpButton = okRow.Help;

    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, 138);
    grid->addWidget(subjectLabel, 0, 0);
    grid->addWidget(SubjectEdit, 0, 1, 1, 2);
    grid->addWidget(AppendTitleCheck, 1, 1, 1, 2);
    grid->addWidget(SendToBtn, 2, 0, Qt::AlignTop);
    grid->addWidget(MailToMemo, 2, 1, 1, 2);
    grid->addWidget(templateLabel, 3, 0);
    grid->addWidget(NotifyTempCombo, 3, 1);
    grid->addWidget(ForceNotifyAttachBox, 3, 2);
    grid->addWidget(importLabel, 4, 0);
    grid->addWidget(ImportEdit, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("(SMTP only)"), this), 4, 2);
    grid->setColumnStretch(1, 1);

    auto* captions = new QHBoxLayout;
    // The caption has the width of the list, and both rows have the same gap of 30, so each
    // caption stands above its own list.
    fieldsLabel->setFixedWidth(FieldList->width());
    captions->addWidget(fieldsLabel);
    captions->addSpacing(30);
    captions->addWidget(conditionLabel, 1);
    auto* lists = new QHBoxLayout;
    lists->addWidget(FieldList);
    lists->addSpacing(30);
    lists->addWidget(ZorvCondition, 1);
    auto* treeButtons = new QHBoxLayout;
    // 190 is the list's width of 160 plus the gap of 30, which starts the buttons under the
    // conditions.
    treeButtons->addSpacing(190);
    for (QPushButton* b : {AddButton, ModifyButton, RemoveButton, ClearButton})
        treeButtons->addWidget(b);
    treeButtons->addStretch(1);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(12, 10, 10, 10);
    main->addLayout(grid);
    main->addLayout(captions);
    main->addLayout(lists, 1);
    main->addLayout(treeButtons);
    main->addSpacing(10);
    main->addLayout(okRow.Row);

    // A template folder set in the startup values wins; without one, the folder is derived from
    // the server directory.
    QStringList templates;
    ListTemplateFiles(templates, StartupValues.TemplateDir.isEmpty() ? ServerTemplateDir(StartupValues.ServerDir)
                                                                     : StartupValues.TemplateDir);
    NotifyTempCombo->addItems(templates);

    // The connections come after the combos are filled. Adding the first item to an empty combo
    // changes its current index, which would run SetButtons on a form that is still being built.
    connect(SubjectEdit, &QLineEdit::textChanged, this, &TNotifyForm::SetButtons);
    connect(AppendTitleCheck, &QCheckBox::toggled, this, &TNotifyForm::SetButtons);
    connect(MailToMemo, &QTextEdit::textChanged, this, &TNotifyForm::SetButtons);
    connect(NotifyTempCombo, &QComboBox::currentIndexChanged, this, &TNotifyForm::SetButtons);
    connect(ForceNotifyAttachBox, &QCheckBox::toggled, this, &TNotifyForm::SetButtons);
    connect(ImportEdit, &QComboBox::currentIndexChanged, this, &TNotifyForm::SetButtons);
    connect(FieldList, &QListWidget::itemSelectionChanged, this, &TNotifyForm::SetButtons);
    // Activating a column works like the Add button. The test is needed because the signal does
    // not depend on the button's state, and AddClick relies on a current column.
    connect(FieldList, &QListWidget::itemActivated, this, [this] {
        if (AddButton->isEnabled())
            AddClick();
    });
    connect(ZorvCondition, &QTreeWidget::itemSelectionChanged, this, &TNotifyForm::SetButtons);
    connect(AddButton, &QPushButton::clicked, this, &TNotifyForm::AddClick);
    connect(ModifyButton, &QPushButton::clicked, this, &TNotifyForm::ModifyButtonClick);
    connect(RemoveButton, &QPushButton::clicked, this, &TNotifyForm::RemoveFilter);
    connect(ClearButton, &QPushButton::clicked, this, &TNotifyForm::ClearButtonClick);
    connect(SendToBtn, &QPushButton::clicked, this, &TNotifyForm::SendToBtnClick);
    connect(OKButton, &QPushButton::clicked, this, &TNotifyForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
}

// Defined here, where TZorvNotify is a complete type, as the unique_ptr needs in order to delete
// it.
TNotifyForm::~TNotifyForm() = default;

// Loads the form on its first showing if that was not done yet. ShowNotifyForm calls FormShow
// itself, and m_shown then prevents a second load, which would overwrite what the user has
// entered.
void TNotifyForm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    if (!m_shown)
        FormShow();
}

void TNotifyForm::FormShow()
{
    m_shown = true;
    // Created once, with the form as its owner. Without a table there is no service, and the
    // lookup function below then returns null.
    if (!m_services && Table) {
        TRules* rules = ProgramRuleControl() ? ProgramRuleControl()->GetRules(Table) : nullptr;
        m_services = new TMyAppUtils(this, rules, Permission, QString());
    }
    ZorvCondition->FindTableCache = [this](const QString& TableName, const QString& FieldName) {
        return m_services ? m_services->FindFieldLookup(TableName, FieldName) : nullptr;
    };
    ZorvCondition->LookupListLoaded = [](TVeskLookupList* List) {
        QStringList items = List->Items();
        AddCurrentUserChoice(List->TableCache(), items, true);
        // The list is filled again only if the call above changed the items.
        if (items != List->Items())
            List->SetItems(items);
    };
    ZorvCondition->DataSet = Table;
    ZorvCondition->Editable = MayEdit;
    if (Rule && Rule->Conditions)
        ZorvCondition->LoadFilters(Rule->Conditions.get());
    FieldList->clear();
    if (Table) {
        TFieldLabelList labels;
        LoadFieldLabels(Table, nullptr, &labels, -2);
        // Each entry carries its field along with the label, and AddClick reads it back with
        // ListEntryField. The order of the labels does not matter, as the list sorts itself.
        for (const auto& entry : labels)
            SetListEntryField(new QListWidgetItem(entry.first, FieldList), entry.second);
    }

    for (QWidget* w : {static_cast<QWidget*>(SubjectEdit), static_cast<QWidget*>(AppendTitleCheck),
                       static_cast<QWidget*>(FieldList), static_cast<QWidget*>(ZorvCondition),
                       static_cast<QWidget*>(ForceNotifyAttachBox), static_cast<QWidget*>(ImportEdit)})
        w->setEnabled(MayEdit);
    // Recipients and template need a SendToAction as well as the right to edit. The address box is
    // made read-only instead of disabled, so its text can still be selected and copied.
    const bool sendTo = MayEdit && bool(SendToAction);
    SendToBtn->setEnabled(sendTo);
    MailToMemo->setReadOnly(!sendTo);
    NotifyTempCombo->setEnabled(sendTo);

    // Reads the subject box, so the caller must have filled it by now; an empty one gives the
    // title for a new rule.
    setWindowTitle(QStringLiteral("Notification Properties - ") +
                   (SubjectEdit->text().isEmpty() ? QStringLiteral("New") : SubjectEdit->text()));

    if (SendToAction) {
        // The names are read back from the combo, so that a position found in this list is also
        // the right index in the combo.
        QStringList templates;
        for (int i = 0; i < NotifyTempCombo->count(); ++i)
            templates << NotifyTempCombo->itemText(i);
        if (Rule) {
            MailToMemo->SetRecipients(Rule->MailTo());
            NotifyTempCombo->setCurrentIndex(IndexOfText(templates, Rule->Template));
            ForceNotifyAttachBox->setChecked(Rule->Attach);
            ImportEdit->setCurrentIndex(Rule->Importance);
        } else {
            MailToMemo->clear();
            NotifyTempCombo->setCurrentIndex(IndexOfText(templates, QStringLiteral("Default.htm")));
            ForceNotifyAttachBox->setChecked(false);
            // Index 1 is Normal.
            ImportEdit->setCurrentIndex(1);
        }
    }
    // Loading must not count as a change by the user. The flag is cleared after the conditions are
    // loaded and before SetButtons, which reads it through Differs.
    ZorvCondition->Modified = false;
    SetButtons();
}

// Compares the controls with the working copy, not with Rule. Setting a value back to what it was
// makes the form count as unchanged again; for the conditions, the Modified flag decides instead.
// The template name is compared without regard to case.
bool TNotifyForm::Differs() const
{
    const TZorvNotify& copy = *m_working;
    return ZorvCondition->Modified || SubjectEdit->text() != copy.Subject || MailToMemo->GetRecipients() != copy.MailTo() ||
           AppendTitleCheck->isChecked() != copy.AddTitle ||
           NotifyTempCombo->currentText().compare(copy.Template, Qt::CaseInsensitive) != 0 ||
           ForceNotifyAttachBox->isChecked() != copy.Attach || ImportEdit->currentIndex() != copy.Importance;
}

// Works out the state of the buttons from scratch, so it can be called after any change and in any
// order.
void TNotifyForm::SetButtons()
{
    // A list can keep a current item after its selection is gone, so both are tested.
    AddButton->setEnabled(FieldList->currentItem() && FieldList->currentItem()->isSelected() && MayEdit);
    const bool selected = ZorvCondition->SelectedRow() >= 0;
    ModifyButton->setEnabled(selected && MayEdit);
    RemoveButton->setEnabled(selected && MayEdit);
    ClearButton->setEnabled(ZorvCondition->RowCount() > 0 && MayEdit);
    // OK needs at least one condition, a subject, a recipient, the right to edit and a real
    // difference. Opening a rule and changing nothing therefore leaves it disabled.
    OKButton->setEnabled(ZorvCondition->RowCount() > 0 && !SubjectEdit->text().isEmpty() &&
                         !MailToMemo->GetRecipients().isEmpty() && MayEdit && Differs());
}

// Needs a current column, which the state of the button ensures. The null first argument means
// there is no condition to start from; the selected row is passed along and is negative if none is
// selected.
void TNotifyForm::AddClick()
{
    ZorvCondition->EditCondition(nullptr, ListEntryField(FieldList->currentItem()), ZorvCondition->SelectedRow());
    SetButtons();
}

void TNotifyForm::ModifyButtonClick()
{
    ZorvCondition->ModifySelected();
    SetButtons();
}

void TNotifyForm::RemoveFilter()
{
    ZorvCondition->RemoveSelected();
    SetButtons();
}

void TNotifyForm::ClearButtonClick()
{
    ZorvCondition->Clear();
    // With no rows left, SetButtons disables the Clear button just pressed, so the focus is moved
    // to the conditions first.
    ZorvCondition->setFocus();
    SetButtons();
}

// The action gets the address box itself and works on it directly, so the buttons are set again
// afterwards.
void TNotifyForm::SendToBtnClick()
{
    if (SendToAction)
        SendToAction(MailToMemo);
    SetButtons();
}

// Checks the recipients, then writes the controls into the rule and closes the form. Unknown names
// keep the form open with nothing written.
void TNotifyForm::OKButtonClick()
{
    SplitToStringList(RecipientList, MailToMemo->GetRecipients());
    QStringList unknown;
    for (const QString& entry : RecipientList) {
        // Only the part after the first equals sign is looked up: "Office=Team" is checked as
        // "Team", and an entry without the sign is checked whole.
        const int eq = entry.indexOf(QLatin1Char('='));
        const QString name = (eq >= 0 ? entry.mid(eq + 1) : entry).trimmed();
        // Blank names, entries that start with a bracket and entries with an @ are not names of
        // people, so they are not looked up in PeopleNames.
        if (name.isEmpty() || name.startsWith(QLatin1Char('[')) || name.contains(QLatin1Char('@')))
            continue;
        bool known = false;
        for (const QString& person : PeopleNames)
            known = known || person.compare(name, Qt::CaseInsensitive) == 0;
        if (!known)
            unknown << name.toLower();
    }
    if (!unknown.isEmpty()) {
        MailToMemo->setFocus();
        MessageBoxDlg(QStringLiteral("Unknown Recipients"),
                      QStringLiteral("The following names are not valid users:\r\r") + unknown.join(QStringLiteral(", ")) +
                          QStringLiteral("\r\r") + QStringLiteral("These users cannot be included.\r\r"),
                      mtWarning, mbOK);
        return;
    }
    // A new rule is created only now, so cancelling leaves no unused object. It is given RuleOwner
    // and not this form, because the caller uses it after the form is gone.
    if (!Rule)
        Rule = new TZorvNotify(RuleOwner);
    Rule->Subject = SubjectEdit->text();
    Rule->SetMailTo(MailToMemo->GetRecipients());
    Rule->AddTitle = AppendTitleCheck->isChecked();
    Rule->Template = NotifyTempCombo->currentText();
    Rule->Attach = ForceNotifyAttachBox->isChecked();
    Rule->Importance = ImportEdit->currentIndex();
    ZorvCondition->SaveFilters(Rule->Conditions.get());
    accept();
}

// Returns the rule after OK and null after Cancel. A rule passed in is changed in place and the
// same pointer comes back; with a null Rule, the result is a new one made for Owner.
TZorvNotify* ShowNotifyForm(QObject* Owner, TZorvPermission* Permission, bool MayEdit, const TSendToAction& SendTo,
                            const QStringList& PeopleNames, const QStringList& RecipientFields, TFilterTable* Table,
                            TZorvNotify* Rule)
{
    // The cast gives null if Owner is not a widget; the dialog then has no parent window, while
    // Owner still becomes the owner of a new rule.
    TNotifyForm form(qobject_cast<QWidget*>(Owner));
    form.Permission = Permission;
    form.MayEdit = MayEdit;
    form.SendToAction = SendTo;
    form.MailToMemo->FieldLabels = RecipientFields;
    form.PeopleNames = PeopleNames;
    form.Table = Table;
    form.Rule = Rule;
    form.RuleOwner = Owner;
    if (Rule) {
        // The working copy is filled before the controls, because setting the subject already runs
        // SetButtons, which compares with it.
        form.Working()->Assign(*Rule);
        form.SubjectEdit->setText(Rule->Subject);
        form.AppendTitleCheck->setChecked(Rule->AddTitle);
    } else {
        form.Working()->SetDefaults();
        form.SubjectEdit->clear();
        form.MailToMemo->clear();
    }
    // Loads the controls before the dialog is run, while the subject and the members are already
    // in place.
    form.FormShow();
    const int result = TDialogSeam::ExecModal(form);
    return result == QDialog::Accepted ? form.Rule : nullptr;
}
