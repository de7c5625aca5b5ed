/*
 * Keeps the notes of one request: a memo bound to the current note, a strip of tabs to move
 * between notes, and buttons to add, delete and unmark them. TabComments is the table being
 * edited; NotesSource is a second, read-only view of the same rows, walked to build the tabs
 * without moving the current note. UpdateNoteTabs redraws the strip after nearly every action, and
 * ComtabChange moves TabComments to the chosen note. The request's own record holds the IDs of its
 * discussion and flag notes, so changes to those notes also edit m_log. While the request is being
 * edited, note transactions are left for its save to finish.
 */
#include "app/request/notespage.h"

#include "services/workdata.h"
#include "controls/data/controlroutines.h"
#include "controls/data/fielddatalink.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/window/zorvtabcontrol.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "data/shared/zorvuniqueid.h"
#include "data/shell/appglobals.h"
#include "data/shell/logins.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "services/datasettransactions.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* ToolButton(const QString& Caption, const QString& Name, QWidget* Parent)
{
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(Name);
    button->setFixedSize(65, 22);
    return button;
}

bool HasEditRight()
{
    return ProgramPermission && (ProgramPermission->Rights() & RightEditRecords);
}

// Draws the tab pictures in code: a black pole with a red cloth for a flag, a green oval for a
// discussion.
QPixmap MarkImage(bool Flag)
{
    QPixmap p(13, 15);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    if (Flag) {
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(QPointF(2, 1), QPointF(2, 14));
        painter.setBrush(QColor(0xd3, 0x2f, 0x2f));
        painter.setPen(Qt::NoPen);
        painter.drawRect(QRectF(3, 1, 9, 7));
    } else {
        painter.setBrush(QColor(0x2e, 0x7d, 0x32));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(1.5, 3.5, 10, 8));
    }
    return p;
}

} // namespace

TNotesPage::TNotesPage(TFilterTable* Log, TDataSource* DataLog, TFilterTable* Comments, QWidget* Parent)
    : QWidget(Parent), m_log(Log), m_dataLog(DataLog)
{
    setObjectName(QStringLiteral("NotesPanel"));
    DiscussImage = MarkImage(false);
    FlagImage = MarkImage(true);

    TabComments = Comments;
    // Without a table from the caller the page makes its own, linked to the request as its master,
    // so that it holds only the current request's notes.
    if (!TabComments) {
        TabComments = new TFilterTable(this);
        TabComments->SetName(QStringLiteral("TabComments"));
        TabComments->SetDatabaseName(DataDatabaseName);
        TabComments->SetTableName(tnLogCmt);
        TabComments->SetIndexFieldNames(fn_ID + QLatin1Char(';') + fn_Comment_ID);
        TabComments->SetMasterSource(DataLog);
        TabComments->SetMasterFields(fn_ID);
        if (WorkData)
            WorkData->HookChildTable(TabComments);
    }
    // The page's steps around the data module's child-table handlers.
    // A note posted while the request is being edited belongs to that edit: it is kept by
    // the request's save, in the edit's transaction, which holds the request's row lock on
    // an SQL server until then (a commit here would free the row half-way through the edit).
    auto childAfterPost = TabComments->AfterPost;
    TabComments->AfterPost = [this, childAfterPost](TDataSet* d) {
        if (!RequestEditing())
            CommitDataSetTransaction(d);
        if (childAfterPost)
            childAfterPost(d);
    };
    auto childBeforeDelete = TabComments->BeforeDelete;
    // The page's step runs before the earlier handler, while the note's ID can still be read and
    // compared with the request's markers.
    TabComments->BeforeDelete = [this, childBeforeDelete](TDataSet* d) {
        TabCommentsBeforeDelete(d);
        if (childBeforeDelete)
            childBeforeDelete(d);
    };
    auto childNewRecord = TabComments->OnNewRecord;
    // Here the earlier handler runs first, so the author and date set by the page are the ones
    // that stay.
    TabComments->OnNewRecord = [this, childNewRecord](TDataSet* d) {
        if (childNewRecord)
            childNewRecord(d);
        TabCommentsNewRecord(d);
    };
    TabComments->BeforePost = [this](TDataSet* d) { TabCommentsBeforePost(d); };
    TabComments->AfterCancel = [this](TDataSet* d) {
        // Inside a request edit the transaction also holds the request's other changes; rolling it
        // back for one cancelled note would lose them.
        if (!RequestEditing())
            RollbackDataSetTransaction(d);
        if (RefreshDisplay)
            RefreshDisplay();
    };
    Datacomments = new TDataSource(this);
    Datacomments->SetDataSet(TabComments);

    CmtUniqueID = new TZorvUniqueID(this);
    CmtUniqueID->SetDataset(TabComments);
    // Note IDs run downwards, for example -1, -2, -3, so the newest note has the lowest ID. The
    // tab order, the summary's search and the flagID < 0 tests all depend on this; 0 is left to
    // mean "no note".
    CmtUniqueID->SetNegativeID(true);
    CmtUniqueID->IDFieldName = fn_Comment_ID;
    CmtUniqueID->IndexFieldNames = fn_ID + QLatin1Char(';') + fn_Comment_ID;
    CmtUniqueID->MasterFieldName = fn_ID;
    CmtUniqueID->MasterTable = m_log;
    CmtUniqueID->BeforeInsert = [](TDataSet* d) { StartDataSetTransaction(d); };

    // The SQL query reads just the columns the tabs and the summary need, without the note text,
    // and gets its request ID in ReadNotesSource. The Paradox table follows the request through
    // its master link instead.
    if (IsSQL) {
        auto* query = new TQuery(this);
        query->SetDatabaseName(DataDatabaseName);
        query->SetSQLText(QStringLiteral("Select ")
                          + QStringList{fn_ID, fn_Comment_ID, fn_Comment_Type, fn_Comment_Date, fn_Recipients}.join(QLatin1Char(','))
                          + QStringLiteral(" FROM ") + tnLogCmt + QStringLiteral(" WHERE ") + fn_ID + QStringLiteral("=:ID")
                          + QStringLiteral(" ORDER BY ") + fn_Comment_ID);
        NotesSource = query;
    } else {
        auto* table = new TTable(this);
        table->SetDatabaseName(DataDatabaseName);
        table->SetTableName(tnLogCmt);
        table->SetTableType(ttParadox);
        table->SetReadOnly(true);
        table->SetIndexFieldNames(fn_ID + QLatin1Char(';') + fn_Comment_ID);
        table->SetMasterSource(DataLog);
        table->SetMasterFields(fn_ID);
        NotesSource = table;
    }

    MemoLabel = new QLabel(QStringLiteral("Note for Request"), this);
    MemoLabel->setObjectName(QStringLiteral("MemoLabel"));
    Com_COMMENT = new TVeskDBMemo(this);
    Com_COMMENT->setObjectName(QStringLiteral("Com_COMMENT"));
    Com_COMMENT->SetDataSource(Datacomments);
    Com_COMMENT->SetDataField(fn_Comments);
    MemoLabel->setBuddy(Com_COMMENT);
    Com_COMMENT->installEventFilter(this);
    // Tab leaves the memo, so that the page's buttons can be reached from it by keyboard.
    Com_COMMENT->setTabChangesFocus(true);
    Com_UPDATED_BY = new TVeskDBEdit(this);
    Com_UPDATED_BY->setObjectName(QStringLiteral("Com_UPDATED_BY"));
    Com_UPDATED_BY->SetDataSource(Datacomments);
    Com_UPDATED_BY->SetDataField(fn_Updated_By);
    Com_UPDATED_BY->SetReadOnly(true);
    Com_DATE = new TVeskDBEdit(this);
    Com_DATE->setObjectName(QStringLiteral("Com_DATE"));
    Com_DATE->SetDataSource(Datacomments);
    Com_DATE->SetDataField(fn_Comment_Date);
    Com_DATE->SetReadOnly(true);
    Comtab = new TZorvTabSet(this);
    Comtab->setObjectName(QStringLiteral("Comtab"));
    Comtab->setShape(QTabBar::RoundedSouth);
    Comtab->setExpanding(false);
    Comtab->setDrawBase(false);
    // The strip keeps its height while it has no tabs, so that the first one shows.
    Comtab->setMinimumHeight(Comtab->fontMetrics().height() + 12);

    ShowDescButton = ToolButton(QStringLiteral("Show"), QStringLiteral("ShowDescButton"), this);
    AddCommentButton = ToolButton(QStringLiteral("Add"), QStringLiteral("AddCommentButton"), this);
    DeleteMemoButton = ToolButton(QStringLiteral("Delete"), QStringLiteral("DeleteMemoButton"), this);
    ClearMarkButton = ToolButton(QStringLiteral("Clear"), QStringLiteral("ClearMarkButton"), this);
    CommentHelpButton = ToolButton(QStringLiteral("Help"), QStringLiteral("CommentHelpButton"), this);

    auto* authorRow = new QHBoxLayout;
    auto* authorLabel = new QLabel(QStringLiteral("Note Author:"), this);
    auto* dateLabel = new QLabel(QStringLiteral("Comment Written:"), this);
    authorRow->addWidget(authorLabel);
    authorRow->addWidget(Com_UPDATED_BY, 1);
    authorRow->addWidget(dateLabel);
    authorRow->addWidget(Com_DATE, 1);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(MemoLabel);
    left->addWidget(Com_COMMENT, 1);
    left->addWidget(Comtab);
    left->addLayout(authorRow);
    auto* tools = new QVBoxLayout;
    tools->setSpacing(3);
    tools->addWidget(ShowDescButton);
    tools->addWidget(AddCommentButton);
    tools->addWidget(DeleteMemoButton);
    tools->addWidget(ClearMarkButton);
    tools->addSpacing(8);
    tools->addWidget(CommentHelpButton);
    tools->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(left, 1);
    layout->addLayout(tools);

    connect(Comtab, &QTabBar::currentChanged, this, [this](int index) { RunGuarded([&] { ComtabChange(index); }); });
    connect(AddCommentButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { AddComment(); }); });
    connect(DeleteMemoButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { DeleteMemoButtonClick(); }); });
    connect(ClearMarkButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { ClearMarkButtonClick(); }); });
    connect(CommentHelpButton, &QPushButton::clicked, this, [] { ShowHelpContext(0); });
    // Moving to another note or changing its data may change whether its marker can be cleared.
    Datacomments->OnDataChange = [this](TDataSource*, TField*) { EnableClearMarker(); };
    // Typing a note begins the edit of the request.
    Datacomments->OnStateChange = [this](TDataSource*) {
        const TDataSetState state = TabComments->State();
        if ((state == dsEdit || state == dsInsert) && m_log && m_log->State() == dsBrowse)
            m_log->Edit();
    };
}

TNotesPage::~TNotesPage()
{
    // The tab bar tells of its tabs going while it is freed.
    Comtab->disconnect(this);
    // With this set, UpdateNoteTabs and ComtabChange return at once, so late calls do not touch a
    // page that is being taken down.
    m_updatingTabs = true;
    delete CmtUniqueID;
    CmtUniqueID = nullptr;
}

// The request's ID is the first field of its table. The result is 0 while no request is open.
int TNotesPage::RequestID() const
{
    if (!m_log || !m_log->Active() || m_log->FieldCount() == 0)
        return 0;
    return m_log->Fields(0)->AsInteger();
}

bool TNotesPage::Inserting() const
{
    return m_log && m_log->State() == dsInsert;
}

bool TNotesPage::RequestEditing() const
{
    return m_log && (m_log->State() == dsEdit || m_log->State() == dsInsert);
}

// A missing field and a stored 0 both give 0, which is why callers test an ID against 0 before
// comparing it.
int TNotesPage::LogInt(const QString& Field) const
{
    TField* field = m_log ? m_log->FindField(Field) : nullptr;
    return field ? field->AsInteger() : 0;
}

int TNotesPage::DiscussNoteID() const
{
    return LogInt(fn_Discuss_Cmt);
}

int TNotesPage::FlagNoteID() const
{
    return LogInt(fn_Flag_Cmt);
}

// Puts the request, and then its current note, into edit state; does nothing if the request is
// already being edited or inserted. The request goes first: the note's state change would
// otherwise begin the request's edit through OnStateChange.
void TNotesPage::EditRequest()
{
    if (!m_log || m_log->State() != dsBrowse)
        return;
    m_log->Edit();
    if (TabComments->Active() && TabComments->State() == dsBrowse && !TabComments->IsEmpty())
        TabComments->Edit();
}

// The query does not follow the request by itself, so it is closed and reopened with the current
// ID. The table does follow it and needs only a refresh to see newly stored rows.
void TNotesPage::ReadNotesSource()
{
    if (auto* query = dynamic_cast<TQuery*>(NotesSource)) {
        query->Close();
        query->ParamByName(QStringLiteral("ID"))->SetAsInteger(RequestID());
        query->Open();
    } else if (!NotesSource->Active()) {
        NotesSource->Open();
    } else {
        NotesSource->Refresh();
    }
}

void TNotesPage::UpdateNoteTabs()
{
    UpdateNoteTabs(true);
}

// Rebuilds the whole strip: counts the stored notes, adds the one being written, makes the tabs
// and selects the current note's. With ReadNotes false the last count is used again, provided it
// belongs to this request and the source is still open.
void TNotesPage::UpdateNoteTabs(bool ReadNotes)
{
    if (m_updatingTabs)
        return;
    // Clearing, adding and selecting tabs makes the strip send currentChanged. The flag makes
    // ComtabChange ignore those signals, and the guard clears it on every way out, exceptions
    // included.
    m_updatingTabs = true;
    struct Guard
    {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m_updatingTabs};

    if (UpdateResolutionCaption)
        UpdateResolutionCaption();
    int stored = 0;
    if (m_log && m_log->Active() && !Inserting()) {
        if (!ReadNotes && m_storedNotesOf == RequestID() && NotesSource->Active()) {
            // The notes read last are this request's as stored.
            stored = m_storedNotes;
        } else {
            ReadNotesSource();
            if (auto* query = dynamic_cast<TQuery*>(NotesSource)) {
                // The list query has just read this request's notes: its rows are the count.
                // Counting through the table routine would put a count in place of its text.
                for (query->First(); !query->Eof(); query->Next())
                    ++stored;
            } else {
                stored = CountDataSetRecords(NotesSource, tnLogCmt, fn_ID, QString::number(RequestID()));
            }
            m_storedNotes = stored;
            m_storedNotesOf = RequestID();
        }
    } else {
        // No request has the ID -1 here, so the next call without ReadNotes cannot take an old
        // count for a current one.
        m_storedNotesOf = -1;
    }
    // An unsaved note counts as soon as the memo has the focus or holds text. With 3 stored notes
    // and one being written, NoteCount is 4 and the new tab reads 4; an empty note that loses the
    // focus drops out again.
    const bool newNote = TabComments->Active() && TabComments->State() == dsInsert && m_log
                         && m_log->State() == dsEdit
                         && (Com_COMMENT->hasFocus() || !Com_COMMENT->toPlainText().isEmpty());
    NoteCount = stored + (newNote ? 1 : 0);
    Comtab->ClearTabs();
    Caption = QStringLiteral(" Notes - ") + QString::number(NoteCount) + QLatin1Char(' ');
    if (SetCaption)
        SetCaption(Caption);
    const int discussID = DiscussNoteID();
    const int flagID = FlagNoteID();
    auto imageFor = [&](int id) -> QPixmap* {
        if (id != 0 && id == discussID)
            return &DiscussImage;
        if (id != 0 && id == flagID)
            return &FlagImage;
        return nullptr;
    };
    if (stored > 0) {
        int n = 1;
        // Walks backwards because the IDs descend with age: for -3, -2, -1 the last row is -1, the
        // oldest note, and it gets tab 1.
        NotesSource->Last();
        while (!NotesSource->Bof() && n <= stored) {
            const int id = NotesSource->FieldByName(fn_Comment_ID)->AsInteger();
            QPixmap* image = imageFor(id);
            // A marked note shows its picture in place of a number but still uses the number up:
            // with the second of three notes flagged, the tabs read 1, flag, 3.
            Comtab->AddTab(image ? QString() : QStringLiteral(" %1 ").arg(n), image, id);
            ++n;
            NotesSource->Prior();
            if (NotesSource->Bof())
                break;
        }
    }
    if (newNote) {
        const int id = TabComments->FieldByName(fn_Comment_ID)->AsInteger();
        QPixmap* image = imageFor(id);
        Comtab->AddTab(image ? QString() : QStringLiteral(" %1 ").arg(NoteCount), image, id);
    }
    DeleteMemoButton->setEnabled(NoteCount > 0 && HasEditRight());
    // Stays -1 when there is no current note, which leaves no tab selected and gives the label its
    // plain text.
    int selected = -1;
    if (NoteCount > 0 && TabComments->Active() && !TabComments->IsEmpty())
        selected = Comtab->IndexOfID(TabComments->FieldByName(fn_Comment_ID)->AsInteger());
    Comtab->setCurrentIndex(selected);
    MemoLabel->setText(selected < 0 ? QStringLiteral("Note for Request")
                                    : QStringLiteral("Note ") + QString::number(selected + 1) + QStringLiteral(" of Request"));
    if (UpdateAttachments)
        UpdateAttachments();
}

// Moves to the note behind a tab in a fixed order: end the edit of the old note, find the new one
// by request and note ID, put it into edit state if the request is being edited, then lay the tabs
// out again.
void TNotesPage::ComtabChange(int Index)
{
    if (m_updatingTabs || Index < 0 || !TabComments->Active())
        return;
    const TZorvTabInfo* info = Comtab->GetTabInfo(Index);
    if (!info)
        return;
    // Ending the note being written may lay the tabs out again (an empty new note is
    // deleted as it is posted), which frees the tab's information: take its note first.
    const int noteID = info->Value.toInt();
    info = nullptr;
    if (TabComments->State() == dsEdit || TabComments->State() == dsInsert)
        TabComments->CheckBrowseMode();
    TabComments->FindKey({RequestID(), noteID});
    // During a save the note is left in browse state, since a new edit would be pending again
    // behind the save.
    const bool saving = IsSaving && IsSaving();
    if (m_log && m_log->State() == dsEdit && !saving && TabComments->State() == dsBrowse)
        TabComments->Edit();
    UpdateNoteTabs();
}

// An unknown note falls back to the first tab. With no tabs the second step gives min(0, -1) = -1
// and nothing is selected.
void TNotesPage::SelectNoteTab(int NoteID)
{
    UpdateNoteTabs();
    int index = std::max(0, Comtab->IndexOfID(NoteID));
    index = std::min(index, Comtab->count() - 1);
    if (index >= 0) {
        Comtab->setCurrentIndex(index);
        // Called directly because the strip sends no signal when the index is already the current
        // one, as it usually is for the note UpdateNoteTabs has just selected.
        ComtabChange(index);
    }
    if (ShowNotesPage)
        ShowNotesPage();
}

void TNotesPage::TabCommentsNewRecord(TDataSet* DataSet)
{
    DataSet->FieldByName(fn_Comment_Date)->SetAsDateTime(Now());
    DataSet->FieldByName(fn_Updated_By)->SetAsString(loginInformation.LoginID);
    // Queued, so that the strip is rebuilt after the insert has finished and not from inside the
    // table's own event.
    QMetaObject::invokeMethod(this, [this] { UpdateNoteTabs(); }, Qt::QueuedConnection);
}

// Opens the transaction and stamps a new note just before it is stored. While the request itself
// is still being inserted the stamping is skipped, and only m_lastPostedInsert is set.
void TNotesPage::TabCommentsBeforePost(TDataSet* DataSet)
{
    // By the time ChildTablePosted runs the table is back in browse state, so whether this was a
    // new note has to be remembered now.
    m_lastPostedInsert = DataSet->State() == dsInsert;
    if (Inserting())
        return;
    try {
        StartDataSetTransaction(DataSet);
        if (DataSet->State() == dsInsert) {
            // The first field is the note's link to its request, the leading part of its key.
            DataSet->Fields(0)->SetAsInteger(RequestID());
            DataSet->FieldByName(fn_Comment_Date)->SetAsDateTime(Now());
            DataSet->FieldByName(fn_Updated_By)->SetAsString(loginInformation.LoginID);
        }
    } catch (const Exception& e) {
        // A note is never stored without its request, author or date.
        MessageBoxDlg(QStringLiteral("Cannot Save Note"), e.Message(), mtError, TMsgDlgButtons(mbOK));
        // Abort raises a silent exception: it stops the post and leaves the note in its edit, with
        // no second message after the box above.
        Abort();
    }
}

// Takes the request's marker away along with its note, within one transaction, so that the request
// does not keep the ID of a deleted note.
void TNotesPage::TabCommentsBeforeDelete(TDataSet* DataSet)
{
    StartDataSetTransaction(DataSet);
    const int id = DataSet->FieldByName(fn_Comment_ID)->AsInteger();
    if (id != 0 && id == DiscussNoteID()) {
        ClearDiscussMarker();
    } else if (id != 0 && id == FlagNoteID() && m_log->FindField(fn_Flag_Cmt)) {
        // If the request was only being viewed, the change gets an edit and post of its own; in a
        // running edit it waits for that edit's save.
        const bool wasEditing = m_log->State() != dsBrowse;
        if (!wasEditing)
            m_log->Edit();
        m_log->FieldByName(fn_Flag_Cmt)->SetAsInteger(0);
        if (!wasEditing)
            m_log->Post();
    }
}

// Removes a note that was added but never written. Only a fresh insert is removed: an older note
// whose text was emptied stays. Text of nothing but spaces or line breaks counts as empty.
void TNotesPage::ChildTablePosted()
{
    if (m_lastPostedInsert && TabComments->Active() && !TabComments->IsEmpty()
        && TabComments->FieldByName(fn_Comments)->AsString().trimmed().isEmpty()) {
        try {
            TabComments->Delete();
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Empty Note"), e);
        }
    }
    m_lastPostedInsert = false;
    EnableClearMarker();
    if (RefreshDisplay)
        RefreshDisplay();
}

void TNotesPage::PostPendingNote()
{
    if (TabComments->Active() && (TabComments->State() == dsEdit || TabComments->State() == dsInsert))
        TabComments->Post();
}

void TNotesPage::CancelPendingNote()
{
    if (TabComments->Active() && (TabComments->State() == dsEdit || TabComments->State() == dsInsert))
        TabComments->Cancel();
}

// Opens the table if needed, begins the request's edit, and appends an empty note.
void TNotesPage::AddComment()
{
    if (!TabComments->Active())
        TabComments->Open();
    EditRequest();
    // EditRequest may have put the current note into edit state; it is stored before the append
    // leaves it.
    if (TabComments->State() == dsEdit)
        TabComments->Post();
    TabComments->Append();
    // The focus has to come before the tabs are laid out: the new note is still empty, and the
    // focus is what makes UpdateNoteTabs give it a tab.
    Com_COMMENT->setFocus();
    UpdateNoteTabs();
}

bool TNotesPage::eventFilter(QObject* Watched, QEvent* Event)
{
    // The strip depends on whether the memo has the focus. The update is queued so that it reads
    // the focus after the change is complete.
    if (Watched == Com_COMMENT && (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut))
        QMetaObject::invokeMethod(this, [this] { RunGuarded([this] { UpdateNoteTabs(); }); }, Qt::QueuedConnection);
    return QWidget::eventFilter(Watched, Event);
}

QString TNotesPage::DeletePrompt() const
{
    const int id = TabComments->Active() && !TabComments->IsEmpty() ? TabComments->FieldByName(fn_Comment_ID)->AsInteger() : 0;
    if (id != 0 && id == FlagNoteID())
        return QStringLiteral("Delete note and clear flag?\r\rThis operation cannot be undone.");
    if (id != 0 && id == DiscussNoteID())
        return QStringLiteral("Delete note and clear discuss?\r\rThis operation cannot be undone.");
    return QStringLiteral("Delete Note?\r\rThis operation cannot be undone.");
}

// Returns true only when the user confirmed and the note is gone.
bool TNotesPage::DeleteMemoButtonClick()
{
    EditRequest();
    bool deleted = false;
    if (TabComments->Active() && !TabComments->IsEmpty()
        && MessageBoxDlg(QStringLiteral("Confirm Delete"), DeletePrompt(), mtConfirmation, mbYesNo) == mrYes) {
        // A note still being inserted has no stored row to delete, so cancelling the insert is
        // enough. For a stored one the pending edit is dropped first, so that its text is not
        // posted on the way to the delete.
        if (TabComments->State() == dsInsert) {
            TabComments->Cancel();
        } else {
            if (TabComments->State() == dsEdit)
                TabComments->Cancel();
            TabComments->Delete();
        }
        deleted = true;
    }
    if (ShowFlags)
        ShowFlags();
    UpdateNoteTabs();
    return deleted;
}

// Clears the author, note ID and discuss flag on the request, skipping fields its table does not
// have, and then turns the current note back into a plain one.
void TNotesPage::ClearDiscussMarker()
{
    EditRequest();
    if (TField* by = m_log->FindField(fn_DISCUSS_BY))
        by->Clear();
    if (TField* cmt = m_log->FindField(fn_Discuss_Cmt))
        cmt->SetAsInteger(0);
    if (TField* discuss = m_log->FindField(fn_Discuss))
        discuss->SetAsInteger(0);
    // The note keeps its text as a plain note (unless it is the one being deleted).
    if (TabComments->Active() && !TabComments->IsEmpty() && TabComments->FindField(fn_Comment_Type)
        && TabComments->State() != dsInactive) {
        // An edit that was already open is left open for its owner to post. One begun here is
        // posted here, or cancelled if that fails, so the table ends in the state it was found in.
        const bool wasEditing = TabComments->State() == dsEdit || TabComments->State() == dsInsert;
        if (TabComments->FieldByName(fn_Comment_Type)->AsInteger() == ctDiscuss) {
            try {
                if (!wasEditing)
                    TabComments->Edit();
                TabComments->FieldByName(fn_Comment_Type)->SetAsInteger(ctNote);
                if (!wasEditing)
                    TabComments->Post();
            } catch (const Exception& e) {
                TraceIgnored(QStringLiteral("Discuss Note"), e);
                if (!wasEditing && TabComments->State() == dsEdit)
                    TabComments->Cancel();
            }
        }
    }
    if (ShowFlags)
        ShowFlags();
    UpdateNoteTabs();
}

// The button is on only when the current note's type and the request's marker agree. A note of
// type ctFlag with ID -4 enables it if the request's flag note is -4 and the flag is set; an older
// flag note, -2, does not.
void TNotesPage::EnableClearMarker()
{
    if (!TabComments->Active() || !TabComments->FindField(fn_Comment_Type) || !m_log || !m_log->Active()
        || !m_log->FindField(fn_Flag_Cmt)) {
        ClearMarkButton->setEnabled(false);
        return;
    }
    if (CalcFields && m_log->State() != dsBrowse)
        CalcFields();
    bool enable = false;
    if (!m_log->ReadOnly() && !TabComments->IsEmpty()) {
        const int id = TabComments->FieldByName(fn_Comment_ID)->AsInteger();
        const int type = TabComments->FieldByName(fn_Comment_Type)->AsInteger();
        TField* flag = m_log->FindField(fn_Flag);
        // Where the request has no flag field, having a flag note at all counts as flagged.
        const bool flagged = flag ? flag->AsInteger() > 0 : FlagNoteID() < 0;
        enable = (type == ctDiscuss && id == DiscussNoteID()) || (type == ctFlag && flagged && id == FlagNoteID());
    }
    ClearMarkButton->setEnabled(enable);
}

// Serves two cases. On the discussion note it removes the discuss marker and returns; otherwise it
// takes the current user off the flag note's recipients, and the others stay flagged.
void TNotesPage::ClearMarkButtonClick()
{
    const int id = TabComments->Active() && !TabComments->IsEmpty() ? TabComments->FieldByName(fn_Comment_ID)->AsInteger() : 0;
    if (id != 0 && id == DiscussNoteID()) {
        if (MessageBoxDlg(QStringLiteral("Confirm Remove Discuss"),
                          QStringLiteral("Do you want to remove the discuss marker from the current note?"),
                          mtConfirmation, mbYesNo) == mrYes)
            ClearDiscussMarker();
        if (ShowFlags)
            ShowFlags();
        EnableClearMarker();
        return;
    }
    if (MessageBoxDlg(QStringLiteral("Confirm Remove Flag"),
                      QStringLiteral("Do you want to remove your name from the flagged user list?"), mtConfirmation,
                      mbYesNo) == mrYes) {
        EditRequest();
        const int flagID = FlagNoteID();
        // An ID of 0 means there is no flag note. FindKey also makes the flag note the current
        // one, which the field writes below rely on.
        if (flagID < 0 && TabComments->FindKey({RequestID(), flagID})) {
            QStringList recipients;
            SplitToStringList(recipients, TabComments->FieldByName(fn_Recipients)->AsString());
            QString entry;
            ExtractListEntry(loginInformation.LoginID, recipients, true, entry);
            // The entry stays empty when the user is not on the list, and then nothing is changed.
            if (!entry.isEmpty()) {
                if (TabComments->State() == dsBrowse)
                    TabComments->Edit();
                TabComments->FieldByName(fn_Recipients)->SetAsString(recipients.join(QStringLiteral("\r\n")));
                QString notFound;
                QStringList lines;
                FormatCommentHeader(TabComments->FieldByName(fn_Comments),
                                    TabComments->FieldByName(fn_Updated_By)->AsString(), loginInformation.LoginID,
                                    notFound, recipients, nullptr, lines);
                // The request lets go of its flag note only when no recipient is left. If ANN and
                // BOB were flagged and BOB clears his name, the note stays the flag note for ANN.
                if (recipients.isEmpty())
                    m_log->FieldByName(fn_Flag_Cmt)->SetAsInteger(0);
                // A calculated flag is worked out from other data and cannot be assigned.
                if (TField* flag = m_log->FindField(fn_Flag); flag && !flag->Calculated())
                    flag->SetAsInteger(0);
            }
        }
    }
    UpdateNoteTabs();
    if (ShowFlags)
        ShowFlags();
    EnableClearMarker();
    if (CalcFields && m_log->State() != dsBrowse)
        CalcFields();
}

// Names the current user as the discussion's author before the dialog opens, so that ShowFlags can
// already show it, but sets the discuss flag only after OK.
void TNotesPage::DiscussBtnClick()
{
    EditRequest();
    TField* by = m_log->FindField(fn_DISCUSS_BY);
    TField* discuss = m_log->FindField(fn_Discuss);
    // Cancel puts both back as they were.
    const QVariant oldBy = by ? by->Value() : QVariant();
    const QVariant oldDiscuss = discuss ? discuss->Value() : QVariant();
    if (by)
        by->SetAsString(loginInformation.LoginID);
    if (ShowFlags)
        ShowFlags();
    if (ShowNotesPage)
        ShowNotesPage();
    const int result = ShowDiscussNote(this, m_log, window());
    if (result == mrOk) {
        if (discuss)
            discuss->SetAsInteger(1);
        if (by)
            by->SetAsString(loginInformation.LoginID);
    } else {
        if (by)
            by->SetValue(oldBy);
        if (discuss)
            discuss->SetValue(oldDiscuss);
    }
    UpdateNoteTabs();
    if (ShowFlags)
        ShowFlags();
    EnableClearMarker();
}

// Runs the flag dialog on the request's flag note. The request's flag tells whether the current
// user is flagged, so flagging only other people sets it to 0.
void TNotesPage::FlagButtonClick()
{
    EditRequest();
    if (ShowNotesPage)
        ShowNotesPage();
    bool isRecipient = false;
    const int result = ShowFlagNote(this, m_log, window(), isRecipient);
    EnableClearMarker();
    if (result == mrOk)
        if (TField* flag = m_log->FindField(fn_Flag))
            flag->SetAsInteger(isRecipient ? 1 : 0);
    if (ShowFlags)
        ShowFlags();
    UpdateNoteTabs();
    // Puts the cursor after the last character, so that typing goes on below the note's header.
    QTextCursor cursor = Com_COMMENT->textCursor();
    cursor.movePosition(QTextCursor::End);
    Com_COMMENT->setTextCursor(cursor);
}

// Brings the marker IDs on the request into line with the notes actually stored, and edits the
// request only if something differs.
void TNotesPage::UpdateNotesSummary()
{
    if (NotesSummaryRunning || !m_log || !m_log->Active() || Inserting())
        return;
    // Editing and posting the request below can lead back to this method; the flag makes such a
    // call return at once.
    NotesSummaryRunning = true;
    struct Guard
    {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{NotesSummaryRunning};
    ReadNotesSource();
    int discussID = 0, flagID = 0;
    const bool typed = NotesSource->FindField(fn_Comment_Type) != nullptr;
    // Ascending note IDs: the newest note first.
    for (NotesSource->First(); typed && !NotesSource->Eof() && (discussID == 0 || flagID == 0); NotesSource->Next()) {
        const int type = NotesSource->FieldByName(fn_Comment_Type)->AsInteger();
        const int id = NotesSource->FieldByName(fn_Comment_ID)->AsInteger();
        if (type == ctDiscuss && discussID == 0)
            discussID = id;
        else if (type == ctFlag && flagID == 0 && !NotesSource->FieldByName(fn_Recipients)->IsNull())
            flagID = id;
    }
    TField* discussCmt = m_log->FindField(fn_Discuss_Cmt);
    TField* flagCmt = m_log->FindField(fn_Flag_Cmt);
    const bool discussDiffers = discussCmt && discussCmt->AsInteger() != discussID;
    const bool flagDiffers = flagCmt && flagCmt->AsInteger() != flagID;
    const bool childChanged = ChildRowsChanged && ChildRowsChanged();
    if (!discussDiffers && !flagDiffers && !childChanged)
        return;
    // Changed child rows alone also bring the request through an edit and post here, even with
    // both IDs right. In an edit that is already open the values are only set, and that edit's own
    // save stores them.
    const bool wasEditing = m_log->State() != dsBrowse;
    if (!wasEditing)
        m_log->Edit();
    if (discussDiffers)
        discussCmt->SetAsInteger(discussID);
    if (flagDiffers)
        flagCmt->SetAsInteger(flagID);
    if (!wasEditing)
        m_log->Post();
}
