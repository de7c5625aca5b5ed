// The branches of the lookup window for the People table (groups, the User Setup dialog,
// web access, the ADMIN row) and for the knowledge base (article files and keywords).
#include "admin/lookupform.h"
#include "controls/window/popuptextmenu.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/veskdbedit.h"

#include "controls/data/controlroutines.h"

#include "admin/optsform.h"
#include "admin/wordpickform.h"
#include "controls/data/tabledetail.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdatacontrol.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/shell/mainwindowtabs.h"
#include "controls/shell/programwindows.h"
#include "controls/window/recordstates.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/logins.h"
#include "data/shell/permission.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shelldocs.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "mail/notifications.h"
#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/screencursor.h"
#include "services/knowbase.h"
#include "services/rules.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

namespace {

// Keeps a button just below a label, flush with the label's right edge, as the label moves
// and resizes; goes with the label.
class TLabelFollower : public QObject
{
public:
    // The label is the follower's parent and its only owner, so m_label cannot outlive the object
    // it points to and needs no guard.
    TLabelFollower(QWidget* Label, QPushButton* Button) : QObject(Label), m_label(Label), m_button(Button)
    {
        Label->installEventFilter(this);
        // The button is not a child of the label, so it has to be told when the label goes.
        // deleteLater waits until the running event is done.
        QObject::connect(Label, &QObject::destroyed, Button, &QObject::deleteLater);
    }
    // The label's geometry is in its parent's coordinates, so the button lands in the right place
    // only while both have the same parent.
    void Place()
    {
        if (!m_button)
            return;
        const QSize size(m_button->fontMetrics().horizontalAdvance(m_button->text()) + 16, m_label->height() + 2);
        // QRect::right() and bottom() name the last pixel inside the label. With a label at x 10
        // and 100 wide, right() is 109; a button 50 wide gets x 60 and covers 60 to 109. The +3
        // leaves two free pixels below the label.
        const QRect at = m_label->geometry();
        m_button->setGeometry(at.right() + 1 - size.width(), at.bottom() + 3, size.width(), size.height());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            Place();
        // False lets the label handle the event itself; true would swallow its moves and resizes.
        return false;
    }

private:
    QWidget* m_label;
    QPointer<QPushButton> m_button;
};

// Two bits of the profile type hold the web access. Only the pattern 0x2000 denies it; the other
// three patterns show as a ticked box.
constexpr int WebAccessMask = 0x3000;
constexpr int WebAccessDenied = 0x2000;

const QStringList& AllGroups()
{
    static const QStringList groups{QStringLiteral("Guest"), QStringLiteral("User"), QStringLiteral("Admin"),
                                    QStringLiteral("System")};
    return groups;
}

// Falls back to a permission object of its own while ProgramPermission is null, so group names can
// be ranked before a user's permission exists.
int GroupLevel(const QString& Group)
{
    static TZorvPermission fixedGroups;
    const TZorvPermission* groups = ProgramPermission ? ProgramPermission : &fixedGroups;
    return groups->GetGroupLevel(Group);
}

// Ignores case and surrounding blanks, so a stored " system " still counts as the System group.
bool IsSystemGroup(const QString& Group)
{
    return Group.trimmed().compare(QStringLiteral("System"), Qt::CaseInsensitive) == 0;
}

// A null dataset counts as not editing, so callers need no check of their own.
bool Editing(const TDataSet* d)
{
    return d && (d->State() == dsEdit || d->State() == dsInsert);
}

} // namespace

// Keeps the groups whose level is not above the limit, in the order of AllGroups. The limit is the
// user's own level, or -1 without a ProgramPermission. The list only serves the combo;
// CheckGroupChange applies the rule again when a row is posted.
QStringList TLookupForm::AllowedGroups() const
{
    // While nobody active is in the System group, whoever may edit People may put a person
    // there: else the team could never edit its rules again.
    const int own = OtherSystemPeople(QString()) == 0 ? GroupLevel(QStringLiteral("System"))
                    : ProgramPermission                ? ProgramPermission->Level()
                                                       : -1;
    QStringList groups;
    for (const QString& group : AllGroups())
        if (GroupLevel(group) <= own)
            groups << group;
    return groups;
}

// Picks the kind of editor before the detail builds a field. EditorType is left as it came in when
// no case applies. The People group and the article text return early, so a lookup table named in
// the rules cannot replace their editors.
void TLookupForm::BeforeFieldCreate(TField* Field, int& EditorType, int&)
{
    if (IsPeople() && Field->FieldName().compare(fn_Perm, Qt::CaseInsensitive) == 0) {
        EditorType = detLookupComboEdit;
        return;
    }
    if (IsKnowBase() && Field->FieldName().compare(fnPlain_Text_, Qt::CaseInsensitive) == 0) {
        // The article's plain text, read-only: a memo (the field rules take no rich edits).
        EditorType = detDataMemo;
        return;
    }
    if (!m_rules)
        return;
    const QString lookup = m_rules->GetLookupTable(Field->FieldName());
    if (!lookup.isEmpty())
        EditorType = detDataLookupCombo;
}

// Finishes a control the detail has just built and adds the extra controls that belong beside it.
// These exist only if their field is in the detail, so other methods test the pointers before
// using them.
void TLookupForm::AfterFieldCreate(TField* Field, QWidget* Control, int& Position)
{
    const QString name = Field->FieldName();
    if (EditPopup && (qobject_cast<TVeskDBEdit*>(Control) || qobject_cast<TVeskDBMemo*>(Control)
                      || qobject_cast<TVeskDBComboEdit*>(Control)))
        EditPopup->AttachTo(Control);
    // This has to run before a check box or button is added below, because AddMemoButton looks for
    // the control in the last entry of the detail.
    if (const TFieldType kind = EffectiveFieldType(Field); kind == ftMemo || kind == ftFmtMemo || kind == ftOraClob)
        AddMemoButton(Control);
    if (auto* combo = qobject_cast<TVeskComboEdit*>(Control)) {
        if (IsPeople() && name.compare(fn_Perm, Qt::CaseInsensitive) == 0) {
            PermCombo = combo;
            PermCombo->setObjectName(QStringLiteral("PermCombo"));
            // Only the groups up to the user's own are offered.
            PermCombo->SetItems(AllowedGroups());
        } else if (m_rules) {
            if (TZorvLookupCache* lookups = ZorvLookupCache())
                combo->SetTableCache(lookups->GetTableCache(m_rules->GetLookupTable(name)));
        }
    }
    // The cast gives null if the field was built as something other than a check box; then nothing
    // is connected, and UpdatePeopleControls skips it.
    if (IsPeople() && name.compare(fn_Inactive, Qt::CaseInsensitive) == 0)
        if ((InactiveBox = qobject_cast<QCheckBox*>(Control)))
            connect(InactiveBox.data(), &QCheckBox::toggled, this, [this] { UpdatePeopleControls(); });
    if (IsPeople() && name.compare(fn_Title, Qt::CaseInsensitive) == 0) {
        WebAccessBox = TableDetail->AddCheckBox(QStringLiteral("Can Access Vesk-Web"), Position);
        WebAccessBox->setObjectName(QStringLiteral("WebAccessBox"));
        // The signal clicked comes from the user and not from setChecked, so filling the box from
        // a row does not run the handler. With toggled, showing a record could start an edit.
        connect(WebAccessBox.data(), &QCheckBox::clicked, this, [this] { WebAccessBoxClick(); });
    }
    if (IsKnowBase() && name.compare(fnKeyWords_, Qt::CaseInsensitive) == 0) {
        Control->setFixedHeight(40);
        KeywordsButton = TableDetail->AddButton(QStringLiteral("Keywords..."), Position);
        KeywordsButton->setObjectName(QStringLiteral("KeywordsButton"));
        connect(KeywordsButton.data(), &QPushButton::clicked, this, [this] { KeywordsButtonClick(); });
        EditDocButton = TableDetail->AddButton(QStringLiteral("Edit Document..."), Position);
        EditDocButton->setObjectName(QStringLiteral("EditDocButton"));
        connect(EditDocButton.data(), &QPushButton::clicked, this, [this] { EditDocButtonClick(); });
    }
}

// Gives a memo field a small button that opens its text in a separate window. It must be called
// right after the field is added: the label is taken from the last entry, and if that entry holds
// another control, no button is made.
void TLookupForm::AddMemoButton(QWidget* Control)
{
    QWidget* label = TableDetail->EntryCount() > 0 ? TableDetail->GetEntry(TableDetail->EntryCount() - 1) : nullptr;
    if (!label || TableDetail->GetEntryControl(TableDetail->EntryCount() - 1) != Control)
        return;
    auto* button = new QPushButton(QStringLiteral("Show"), TableDetail->Content());
    button->setObjectName(QStringLiteral("ShowMemoButton"));
    button->setToolTip(QStringLiteral("Show Memo Window"));
    // Keeps the button out of the tab order, so the Tab key still goes from field to field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setEnabled(bool(ProgramWindows()));
    // The memo can be deleted before the button, so the handler holds a guarded pointer and does
    // nothing once it is null.
    QPointer<QWidget> memo = Control;
    connect(button, &QPushButton::clicked, this, [this, memo] {
        if (memo)
            ShowMemoWindow(memo);
    });
    // Below the label, at the right of the label column, wherever the detail lays it out.
    auto* follower = new TLabelFollower(label, button);
    follower->Place();
    button->show();
}

// Opens the viewer with a function for the title instead of a fixed text, so that the title can be
// worked out again from the current row. With the value "Printer" it gives "Printer Notes"; for a
// new row, whose value may still be blank, it uses the field's label, as in "New Name Notes".
void TLookupForm::ShowMemoWindow(QWidget* Control)
{
    if (!ProgramWindows() || !Control)
        return;
    // The viewer keeps the title function and may call it after this form is gone; the guarded
    // pointer then makes it return an empty title.
    QPointer<TLookupForm> self = this;
    ProgramWindows()->ShowMemoViewer(MemoViewer, Control, [self]() -> QString {
        if (!self || !self->Looktab->Active())
            return QString();
        TField* value = self->ValueField();
        if (self->Looktab->State() == dsInsert)
            return QStringLiteral("New ") + (value ? value->DisplayLabel() : QString()) + QStringLiteral(" Notes");
        return (value ? value->AsString() : QString()) + QStringLiteral(" Notes");
    });
}

void TLookupForm::AddPeopleControls(int& Position)
{
    OptionsButton = TableDetail->AddButton(QStringLiteral("Options..."), Position);
    OptionsButton->setObjectName(QStringLiteral("OptionsButton"));
    connect(OptionsButton.data(), &QPushButton::clicked, this, [this] { OptionsButtonClick(); });
    // Comes last, when the field controls and the Options button exist, so that their first state
    // fits the current row.
    UpdatePeopleControls();
}

void TLookupForm::AddKnowBaseControls(int&)
{
    SetAdminFieldAccess();
}

// Sets what may be changed in the current People row, from the user's rights, the field rules and
// the row itself. It reads the row's fields, so it needs an open table, and it can be called again
// whenever the row or the Inactive box changes.
void TLookupForm::UpdatePeopleControls()
{
    if (!IsPeople() || !Looktab->Active())
        return;
    const bool protectedPerm = m_rules && m_rules->IsProtected(fn_Perm);
    if (PermCombo)
        PermCombo->SetReadOnly(!m_mayEdit || protectedPerm);
    if (InactiveBox)
        InactiveBox->setEnabled(!IsAdminRow() && m_mayEdit && !(m_rules && m_rules->IsProtected(fn_Inactive)));
    // The first field is the login. On the ADMIN row it stays locked even for users who may edit,
    // because CheckGroupChange knows that row by its login.
    if (TField* id = Looktab->Fields(0))
        SetControlReadOnly(TableDetail->FindFieldControl(id->FieldName()), IsAdminRow() || !m_mayEdit);
    if (OptionsButton) {
        TField* flag = Looktab->FindField(fn_Inactive);
        const bool inactive = flag && flag->AsInteger() == 1;
        OptionsButton->setEnabled(!inactive && ProgramPermission && ProgramPermission->Level() >= 0 && m_mayEdit
                                  && !Looktab->IsEmpty());
    }
    UpdateWebAccessBox();
}

// Shows the two access bits of the current row. A missing Profile_Type field gives 0, which shows
// as ticked.
void TLookupForm::UpdateWebAccessBox()
{
    if (!WebAccessBox)
        return;
    TField* type = Looktab->FindField(fn_Profile_Type);
    const int bits = type ? (type->AsInteger() & WebAccessMask) : 0;
    m_settingWebBox = true;
    WebAccessBox->setChecked(bits != WebAccessDenied);
    WebAccessBox->setEnabled(ProgramPermission && (ProgramPermission->Rights() & RightEditTables) && m_mayEdit);
    m_settingWebBox = false;
}

// Writes the box into the two access bits and keeps the other bits of the profile type. Clearing
// the box on 0x1005 gives 0x2005; ticking it again gives 0x0005, as 0x1000 is not brought back.
void TLookupForm::WebAccessBoxClick()
{
    if (m_settingWebBox || !WebAccessBox->isEnabled() || !Looktab->Active())
        return;
    TField* type = Looktab->FindField(fn_Profile_Type);
    if (!type)
        return;
    const int wanted = WebAccessBox->isChecked() ? 0 : WebAccessDenied;
    const int value = type->AsInteger();
    // Leaves early when the bits are already right, so that the row is not put into edit mode for
    // nothing.
    if ((value & WebAccessMask) == wanted)
        return;
    if (!Editing(Looktab))
        BeginEditRecord(this);
    type->SetAsInteger((value & ~WebAccessMask) | wanted);
}

// Checks the group in the row about to be posted. The Admin login is put back to System instead of
// being refused; for others, a changed group must not lie above the user's own level, and neither
// must the group the person had before.
void TLookupForm::CheckGroupChange()
{
    TField* perm = Looktab->FindField(fn_Perm);
    if (!perm)
        return;
    if (Looktab->Fields(0)->AsString().compare(QStringLiteral("Admin"), Qt::CaseInsensitive) == 0
        && perm->AsString() != QStringLiteral("System")) {
        MessageBoxDlg(QStringLiteral("Repairing Admin Access"),
                      QStringLiteral("ADMIN user must have system access. Reseting access."), mtError,
                      TMsgDlgButtons(mbOK));
        perm->SetAsString(QStringLiteral("System"));
        return;
    }
    const QString group = perm->AsString();
    // A new row has no earlier group, so its group counts as changed.
    const bool changed = Looktab->State() == dsInsert || group.compare(m_editGroup, Qt::CaseInsensitive) != 0;
    if (!changed)
        return;
    // The combo offers only the allowed groups, but a value can reach the field in other
    // ways: the rule holds for every post. Nobody active in the System group: any group.
    const QString except = Looktab->State() == dsEdit ? m_rememberedLogin : QString();
    // The free choice does not hold when this very row was the last active System person.
    // Otherwise a user of lower level could move that person to another group just because no
    // other one is left.
    if (OtherSystemPeople(except) == 0 && !(Looktab->State() == dsEdit && IsSystemGroup(m_editGroup) && !m_editInactive))
        return;
    const int own = ProgramPermission ? ProgramPermission->Level() : -1;
    // Both groups are tested. Someone below the System level who moves a System person down to
    // User passes the first test, as User is low enough, but is stopped by the second.
    const bool above = GroupLevel(group) > own
                       || (Looktab->State() == dsEdit && !m_editGroup.isEmpty() && GroupLevel(m_editGroup) > own);
    if (!above)
        return;
    MessageBoxDlg(QStringLiteral("Group Not Allowed"),
                  QStringLiteral("You cannot give a group above your own, nor change the group of a person "
                                 "above you."),
                  mtError, TMsgDlgButtons(mbOK));
    Abort();
}

// Callers that change a row pass its login as Except, so the result tells who would remain without
// that person. It is 0 if the window is not on an open People table.
int TLookupForm::OtherSystemPeople(const QString& Except) const
{
    if (!IsPeople() || !Looktab->Active())
        return 0;
    return ActiveSystemPeople(Looktab->SessionName(), Looktab->DatabaseName(), Looktab->TableName(), Except);
}

// Refuses a post or delete that would leave the team without an active System person. With two of
// them, A and B, moving A to User passes because B is counted; doing the same to B then finds
// nobody else and is refused.
void TLookupForm::KeepSystemPerson(bool Deleting)
{
    const bool editing = Looktab->State() == dsEdit || Deleting;
    // The row as it was: in the System group and active?
    TField* perm = Looktab->FindField(fn_Perm);
    TField* inactive = Looktab->FindField(fn_Inactive);
    if (!perm)
        return;
    // On a delete the fields still hold the old row. On an edit they already hold the new values,
    // so the old state comes from m_editGroup and m_editInactive. A new row has no old state.
    const bool wasSystem = Deleting ? IsSystemGroup(perm->AsString()) && !(inactive && inactive->AsInteger() != 0)
                           : editing ? IsSystemGroup(m_editGroup) && !m_editInactive
                                     : false;
    const bool isSystem = !Deleting && IsSystemGroup(perm->AsString()) && !(inactive && inactive->AsInteger() != 0);
    if (isSystem)
        return;
    // On an edit the login itself may have been changed, so the person is left out of the count by
    // the login remembered from before.
    const QString self = Deleting ? Looktab->Fields(0)->AsString() : editing ? m_rememberedLogin : QString();
    if (OtherSystemPeople(self) > 0)
        return;
    // Only the change that takes the last such person away (or a first person outside the
    // group) is refused; other rows of a team that has none stay editable.
    const bool firstPerson = Looktab->State() == dsInsert && !Deleting && PeopleCount() == 0;
    if (!wasSystem && !firstPerson)
        return;
    MessageBoxDlg(QStringLiteral("System Group Required"),
                  QStringLiteral("At least one active person must stay in the System group.\r\r"
                                 "Only the System group may edit the rules, customize the work request and set up "
                                 "notifications; without such a person nobody could do it any more."),
                  mtError, TMsgDlgButtons(mbOK));
    Abort();
}

// Opens a second table object on the same data, so counting does not move Looktab or disturb a row
// being edited.
int TLookupForm::PeopleCount() const
{
    TTable all;
    all.SetSessionName(Looktab->SessionName());
    all.SetDatabaseName(Looktab->DatabaseName());
    all.SetTableName(Looktab->TableName());
    try {
        all.Open();
        return all.RecordCount();
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("People"), e);
        // One stands for "not empty": if the table can't be read, a new row is not taken for the
        // first person and is not refused on that ground.
        return 1;
    }
}

// Runs the User Setup dialog on the current row. UserSetupHook, when set, takes the place of the
// dialog and reports the same two flags.
void TLookupForm::OptionsButtonClick()
{
    if (!IsPeople() || !Looktab->Active() || Looktab->IsEmpty())
        return;
    // Must be noted before the dialog runs, because the dialog may put the row into edit mode
    // itself; the choice to save at the end depends on it.
    const bool wasEditing = Editing(Looktab);
    if (wasEditing)
        Looktab->UpdateRecord();
    const QString login = Looktab->Fields(0)->AsString();
    bool tabs = false;
    bool restriction = false;
    if (UserSetupHook) {
        UserSetupHook(Looktab, login, tabs, restriction);
    } else {
        TOptsForm form(this);
        form.ShowUserSetup(Looktab, login, false);
        tabs = form.TabsChanged;
        restriction = form.RestrictionChanged;
    }
    // The flags add up over several visits to the dialog, since a row already in edit may be
    // posted much later. PeopleAfterPost acts on them.
    m_tabsChanged = m_tabsChanged || tabs;
    m_restrictionChanged = m_restrictionChanged || restriction;
    // The dialog leaves its changes in the row. A row that was only shown is saved at once,
    // as by Save: a password set there is not left waiting in a row the window shows as
    // not being edited. A row already being edited keeps them with its other changes.
    if (!wasEditing && Editing(Looktab))
        SaveButtonClick();
    EnableButtons();
}

// Carries a saved People row over to the running program. A changed login is passed on to the
// notification rules whoever it belongs to; the rest is done only for the logged-in user's own
// row.
void TLookupForm::PeopleAfterPost()
{
    const QString login = Looktab->Fields(0)->AsString();
    // A change of case alone, such as "bob" to "Bob", is not a new login.
    if (!m_rememberedLogin.isEmpty() && m_rememberedLogin.compare(login, Qt::CaseInsensitive) != 0
        && SystemIniMemo) {
        // Every running copy rebuilds the per-user switches of the notification rules.
        TZorvNotifications rules;
        rules.MarkUpdated(SystemIniMemo);
    }
    // Cleared before the return below, so that the old login is not compared again after a later
    // post.
    m_rememberedLogin.clear();
    if (login.compare(loginInformation.LoginID, Qt::CaseInsensitive) != 0)
        return;
    if (MainWindowTabs())
        MainWindowTabs()->ReloadUserSession();
    if (m_tabsChanged) {
        m_tabsChanged = false;
        if (MainWindowTabs())
            MainWindowTabs()->ReloadTabs();
    }
    if (m_restrictionChanged) {
        // The request windows read their records again under the new restriction.
        TTable log;
        log.SetTableName(tnLog);
        BroadcastTableChange(&log, rcRecordSetChanged);
    }
}

// ---------------------------------------------------------------------------------
// Knowledge base.

void TLookupForm::SetupKnowledge(bool KnowBase)
{
    if (!KnowBase) {
        m_knowledge.reset();
        return;
    }
    if (m_knowledge)
        return;
    try {
        m_knowledge = std::make_unique<TZorvKnowledge>(nullptr, StartupValues.ServerDir, QString(), DataDatabaseName);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Knowledge Base"), e);
    }
}

// Lets the user pick keywords and puts them into the row. Cancelling leaves the words as they
// were, though the row may by then be in edit mode.
void TLookupForm::KeywordsButtonClick()
{
    if (!IsKnowBase() || !Looktab->Active())
        return;
    if (Editing(Looktab))
        Looktab->UpdateRecord();
    else
        BeginEditRecord(this);
    TField* words = Looktab->FieldByName(fnKeyWords_);
    QString result = words->AsString();
    bool ok;
    if (PickKeywordsHook)
        ok = PickKeywordsHook(result);
    else
        ok = PickKeywords(this, QStringLiteral("Select Keywords"), QStringLiteral("Keywords"), result, words->AsString(),
                          QStringLiteral("Selected Keywords"), QStringLiteral("Available Keywords"),
                          QStringLiteral("Select the words from the appropriate list.\rIf the word is not in the "
                                         "list, click 'New Word'."));
    // The state is tested again because the row may have left edit mode while the dialog was open.
    if (!ok || !Editing(Looktab))
        return;
    // The field may be closed to typing, so it is opened just for this assignment and then gets
    // back the setting it had.
    const bool readOnly = words->ReadOnly();
    words->SetReadOnly(false);
    words->SetAsString(result);
    words->SetReadOnly(readOnly);
}

void TLookupForm::EditDocButtonClick()
{
    if (!IsKnowBase() || !Looktab->Active() || Looktab->IsEmpty())
        return;
    if (!Editing(Looktab))
        BeginEditRecord(this);
    const QString file = Looktab->FieldByName(fnFile_Path_)->AsString();
    if (file.isEmpty())
        return;
    // The separator is added only where it is missing: "articles" and "a.htm" give
    // "articles/a.htm". With an empty ArticlePath the stored file name is used alone, without a
    // leading slash.
    QString path = ArticlePath;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // No "edit" verb here: the article opens in the desktop's program for its type.
    OpenDocument(this, path + file, QString());
}

// Returns false if the user cancels the file choice or loading raises an Exception, whose message
// is shown here.
bool TLookupForm::InstallArticle()
{
    const QString file = PromptOpenFileName(this, QStringLiteral("Select Knowledge Base Article to Install"), QString(),
                                             QStringLiteral("HTML Files (*.htm *.html);;Text Files (*.txt)"));
    if (file.isEmpty())
        return false;
    SetScreenCursor(crHourGlass);
    try {
        if (m_knowledge)
            m_knowledge->LoadArticleFile(file);
    } catch (const Exception& e) {
        // The normal cursor comes back before the message box, so the user does not answer it
        // under an hourglass.
        SetScreenCursor(crDefault);
        MessageBoxDlg(QStringLiteral("Knowledge Base Error"), e.Message(), mtError, TMsgDlgButtons(mbOK));
        return false;
    }
    SetScreenCursor(crDefault);
    return true;
}
