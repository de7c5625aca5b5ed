/*
 * Edits a request's flag note or discuss note in one modal dialog, with a bool choosing the mode.
 * RunAttention builds the form, and Setup finds the existing note or appends a new one, so the
 * dialog works on a live table row. Edits to the names pass through RecipientsChanged into the
 * note's comment header. On OK, accept fills the remaining fields and links the request row to the
 * note; reject cancels the note's edit. Setup must run before the dialog is shown, since the
 * button states and the OK handling rely on the row it prepared.
 */
#include "app/request/attentionform.h"

#include "controls/data/fielddatalink.h"
#include "controls/data/veskdbmemo.h"
#include "controls/dialogs/dlgbuttons.h"
#include "controls/mail/mailcompose.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/zorvuniqueid.h"
#include "data/shell/appglobals.h"
#include "data/shell/logins.h"
#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int SelectNamesHelpContext = 378;

// The current user is one of the names.
bool IsRecipient(const QStringList& Recipients)
{
    // Case and surrounding blanks are ignored, so " anna " matches the login "ANNA".
    for (const QString& name : Recipients)
        if (name.trimmed().compare(loginInformation.LoginID, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

TAttentionForm::TAttentionForm(bool FlagMode, TAttentionNotes* Notes, TFilterTable* Log, QWidget* Parent)
    : QDialog(Parent), m_flagMode(FlagMode), m_notes(Notes), m_log(Log)
{
    setObjectName(QStringLiteral("AttentionForm"));
    setWindowTitle(QStringLiteral("Attention"));
    IconLabel = new QLabel(this);
    IconLabel->setObjectName(QStringLiteral("IconLabel"));
    IconLabel->setPixmap(Notes->AttentionImage(FlagMode).scaled(26, 30));
    RecipientsPanel = new QWidget(this);
    RecipientsPanel->setObjectName(QStringLiteral("RecipientsPanel"));
    AddrBox = new TZorvAddrBox(RecipientsPanel);
    AddrBox->setObjectName(QStringLiteral("AddrBox"));
    // Room for two text lines plus 10 pixels: a font height of 16 gives 42.
    AddrBox->setFixedHeight(fontMetrics().height() * 2 + 10);
    SelectNamesButton = new QPushButton(QStringLiteral("Select Names&..."), RecipientsPanel);
    SelectNamesButton->setObjectName(QStringLiteral("SelectNamesButton"));
    // Keeps Enter in the dialog from triggering the name selection.
    SelectNamesButton->setAutoDefault(false);
    auto* recipients = new QHBoxLayout(RecipientsPanel);
    recipients->setContentsMargins(0, 0, 0, 0);
    recipients->addWidget(SelectNamesButton, 0, Qt::AlignTop);
    recipients->addWidget(AddrBox, 1);
    RecipientsPanel->setVisible(FlagMode);

    DBMemo = new TVeskDBMemo(this);
    DBMemo->setObjectName(QStringLiteral("DBMemo"));
    // The memo is bound to the note's comment field, so its text reaches the row through the data
    // link and not through code in accept that copies it.
    DBMemo->SetDataSource(Notes->AttentionSource());
    DBMemo->SetDataField(fn_Comments);

    // A column at the right: the icon, then the buttons.
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(IconLabel, 0, Qt::AlignHCenter);
    buttons->addSpacing(6);
    const TDlgButtons dlgButtons = AddDlgButtons(this, buttons, QStringLiteral("&Help"), dbNoAutoDefault);
    OKButton = dlgButtons.OK;
    CancelButton = dlgButtons.Cancel;
    HelpButton = dlgButtons.Help;
    buttons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(RecipientsPanel);
    left->addWidget(DBMemo, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    // Without a lookup cache m_people stays empty, and LoadRecipients then matches none of the
    // stored names.
    if (TZorvLookupCache* lookups = ZorvLookupCache())
        lookups->GetTableCache(tnPeople)->FillList(m_people, -1);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpButton, &QPushButton::clicked, this, [this] { ShowHelpContext(m_helpContext); });
    connect(SelectNamesButton, &QPushButton::clicked, this, [this] { SelectNames(AddrBox, 0, SelectNamesHelpContext); });
    connect(AddrBox, &QTextEdit::textChanged, this, [this] { RunGuarded([this] { RecipientsChanged(); }); });
    connect(DBMemo, &QPlainTextEdit::textChanged, this, [this] { SetButtons(); });
}

// The child widgets are freed only in the base destructors, after the form's own members are gone.
// A textChanged raised by then, or by detaching the memo here, would run the form's handlers on a
// half-destroyed object, so the signals are cut first.
TAttentionForm::~TAttentionForm()
{
    // The memo leaves the notes' data source while its neighbours are being freed.
    DBMemo->disconnect(this);
    AddrBox->disconnect(this);
    DBMemo->SetDataSource(nullptr);
}

void TAttentionForm::Setup()
{
    TFilterTable* notes = m_notes->AttentionTable();
    if (!notes->Active())
        notes->Open();
    // Zero means the request has no such note, so the search is skipped and a new note is started.
    const int marker = m_flagMode ? m_notes->FlagNoteID() : m_notes->DiscussNoteID();
    bool found = false;
    if (marker != 0) {
        // FindKey moves the cursor, so a pending edit or insert is settled first.
        if (notes->State() == dsEdit || notes->State() == dsInsert)
            notes->CheckBrowseMode();
        found = notes->FindKey({m_notes->RequestID(), marker});
    }
    m_newNote = !found;
    if (found) {
        m_notes->UpdateNoteTabs();
        // Done before the row enters edit; the box's signals are blocked meanwhile, so loading the
        // names does not rewrite the comment header.
        if (m_flagMode)
            LoadRecipients(notes->FieldByName(fn_Recipients)->AsString());
        if (notes->State() == dsBrowse)
            notes->Edit();
        setWindowTitle(m_flagMode ? QStringLiteral(" Edit Flag") : QStringLiteral(" Edit Discuss Note"));
        m_helpContext = m_flagMode ? 377 : 109;
    } else {
        setWindowTitle(m_flagMode ? QStringLiteral(" New Flag") : QStringLiteral(" New Discuss Note"));
        m_helpContext = m_flagMode ? 386 : 329;
    }
    // What the window shows first.
    setMinimumSize(455, m_flagMode ? 300 : 250);
    resize(minimumSize());
    // accept writes the note's ID into the request row, which must be in edit state for that.
    if (m_log && m_log->State() == dsBrowse)
        m_log->Edit();
    if (m_newNote)
        StartNewNote();
    SetButtons();
}

void TAttentionForm::StartNewNote()
{
    TFilterTable* notes = m_notes->AttentionTable();
    // With a zero marker Setup has skipped CheckBrowseMode, so another row may still be in edit;
    // it is stored before Append leaves it.
    if (notes->State() == dsEdit)
        notes->Post();
    notes->Append();
    const QString kind = m_flagMode ? QStringLiteral("Flagged") : QStringLiteral("Discussed");
    // For the login ANNA a new flag starts with "--- [Flagged by ANNA] ---" and a line break.
    notes->FieldByName(fn_Comments)->SetAsString(QStringLiteral("--- [") + kind + QStringLiteral(" by ")
                                                 + loginInformation.LoginID + QStringLiteral("] ---\r\n"));
    if (m_flagMode)
        AddrBox->setFocus();
    else
        DBMemo->setFocus();
}

// Shows the stored names that still match a known person, in the spelling of m_people: a stored
// "anna" appears as "Anna", and an unknown name is left out.
void TAttentionForm::LoadRecipients(const QString& Stored)
{
    QStringList lines;
    SplitToStringList(lines, Stored);
    // Otherwise each added name would fire RecipientsChanged. Since that is suppressed, Recipients
    // is refilled by hand at the end.
    const QSignalBlocker block(AddrBox);
    for (const QString& line : lines) {
        for (const QString& person : std::as_const(m_people)) {
            if (person.compare(line.trimmed(), Qt::CaseInsensitive) == 0) {
                AddrBox->AddAddress(person);
                // One stored line adds at most one person, even if m_people holds the name twice.
                break;
            }
        }
    }
    SplitToStringList(Recipients, AddrBox->toPlainText());
}

// A new flag needs at least one name and a discuss note needs non-blank text. An existing flag can
// be confirmed even with no names, which is how its recipients are cleared.
void TAttentionForm::SetButtons()
{
    DBMemo->setReadOnly(false);
    bool ok = m_flagMode || !DBMemo->toPlainText().trimmed().isEmpty();
    if (m_flagMode && m_newNote)
        ok = !AddrBox->toPlainText().trimmed().isEmpty();
    OKButton->setEnabled(ok);
}

void TAttentionForm::RecipientsChanged()
{
    SplitToStringList(Recipients, AddrBox->toPlainText());
    for (QString& name : Recipients)
        name = name.trimmed();
    // Entries left blank by trimming are dropped: " Anna", " " and "Bob " become "Anna" and "Bob".
    Recipients.removeAll(QString());
    const TDataSetState state = m_notes->AttentionTable()->State();
    // Rewriting the header sets a field of the note, which is possible only while the row is in
    // edit or insert.
    if (m_flagMode && (state == dsEdit || state == dsInsert))
        UpdateMemo();
    SetButtons();
}

void TAttentionForm::UpdateMemo()
{
    TFilterTable* notes = m_notes->AttentionTable();
    // Moves typed text from the memo into the field first, because the header is formatted from
    // the field; text not yet moved would be missed.
    DBMemo->DataLink()->UpdateRecord();
    // A copy is passed, so the call cannot alter m_people.
    QStringList known = m_people;
    QStringList lines;
    FormatCommentHeader(notes->FieldByName(fn_Comments), notes->FieldByName(fn_Updated_By)->AsString(),
                        loginInformation.LoginID, NotFound, Recipients, &known, lines);
}

// Fills the note and request rows but posts neither. Declining the warning about unknown names
// returns early, with the dialog still open and the link fields untouched.
void TAttentionForm::accept()
{
    TFilterTable* notes = m_notes->AttentionTable();
    DBMemo->DataLink()->UpdateRecord();
    if (m_flagMode)
        UpdateMemo();
    if (!NotFound.isEmpty()
        && MessageBoxDlg(QStringLiteral("Unknown Recipients"),
                         QStringLiteral("The following names are not valid users:\r\r") + NotFound
                             + QStringLiteral("\r\rThese users will not be included.\r\r"),
                         mtWarning, mbOKCancel) != mrOk)
        return;
    if (notes->State() == dsBrowse)
        notes->Edit();
    // The request row refers to the note by this ID, so it is read while the note is still the
    // current row.
    const int noteID = notes->FieldByName(fn_Comment_ID)->AsInteger();
    if (m_flagMode) {
        notes->FieldByName(fn_Recipients)->SetAsString(Recipients.join(QStringLiteral("\r\n")));
        UserIsRecipient = IsRecipient(Recipients);
        if (TField* type = notes->FindField(fn_Comment_Type))
            type->SetAsInteger(ctFlag);
        // A flag without recipients is unlinked: note 57 with an empty list stores 0, with any
        // name it stores 57.
        if (TField* flagCmt = m_log->FindField(fn_Flag_Cmt))
            flagCmt->SetAsInteger(Recipients.isEmpty() ? 0 : noteID);
    } else {
        if (TField* type = notes->FindField(fn_Comment_Type))
            type->SetAsInteger(ctDiscuss);
        if (TField* discussCmt = m_log->FindField(fn_Discuss_Cmt))
            discussCmt->SetAsInteger(noteID);
    }
    if (notes->State() == dsEdit && notes->FieldByName(fn_Comments)->AsString().trimmed().isEmpty()) {
        // Drops the pending edit first, so that Delete acts on the stored row.
        notes->Cancel();
        notes->Delete();
    }
    QDialog::accept();
}

// Esc and the window's close button also arrive here. Only the note's changes are dropped; Log
// keeps the state Setup gave it.
void TAttentionForm::reject()
{
    TFilterTable* notes = m_notes->AttentionTable();
    if (notes->State() == dsEdit || notes->State() == dsInsert)
        notes->Cancel();
    QDialog::reject();
}

namespace {

int RunAttention(bool FlagMode, TAttentionNotes* Notes, TFilterTable* Log, QWidget* Parent, bool& UserIsRecipient)
{
    TAttentionForm form(FlagMode, Notes, Log, Parent);
    form.Setup();
    const int result = TDialogSeam::ExecModal(form);
    // Only accept sets this, so after Cancel it still has the form's initial value.
    UserIsRecipient = form.UserIsRecipient;
    return result == QDialog::Accepted ? int(mrOk) : int(mrCancel);
}

} // namespace

// After mrOk the note and Log can still hold unposted changes, which remain for the caller to
// post.
int ShowFlagNote(TAttentionNotes* Notes, TFilterTable* Log, QWidget* Parent, bool& UserIsRecipient)
{
    return RunAttention(true, Notes, Log, Parent, UserIsRecipient);
}

int ShowDiscussNote(TAttentionNotes* Notes, TFilterTable* Log, QWidget* Parent)
{
    // RunAttention requires an output for it, but discuss mode has no recipients and leaves it
    // unset in accept.
    bool unused = false;
    return RunAttention(false, Notes, Log, Parent, unused);
}
