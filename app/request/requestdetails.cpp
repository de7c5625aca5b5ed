/*
 * Joins the notes, attachments, relations, time and memo tools to the request window and passes
 * the window's events on to them. The constructor builds the pages and fills their callbacks,
 * through which they reach the window and each other. The window then drives this object:
 * RefreshDisplay shows a request, AfterPost stores what waited for the save, DiscardChanges drops
 * it, and RunCommand with CommandEnabled serves the menu commands. Two tool panels are placed by
 * hand beside the inner panels of their sheets, so the event filter repositions them on resize.
 */
#include "app/request/requestdetails.h"

#include "app/detail/viewmemoform.h"
#include "app/request/attachpage.h"
#include "app/request/dateinfoform.h"
#include "controls/shell/lookupcheck.h"
#include "app/request/notespage.h"
#include "app/request/relatedpage.h"
#include "app/request/timepanel.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/vesktabsheets.h"
#include "controls/grid/stringgrid.h"
#include "controls/buttons/speedbtn.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "services/myapputils.h"
#include "services/relations.h"
#include "services/rules.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QUrl>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The layout belongs to Page and makes Content follow its size, less a margin of 6 on each side.
void Fill(QWidget* Page, QWidget* Content)
{
    auto* layout = new QHBoxLayout(Page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(Content);
}

} // namespace

TRequestDetails::TRequestDetails(TProbForm* Window) : QObject(nullptr), TProbFormDetail(Window)
{
    Notes = new TNotesPage(Form->TabLog, Form->DataLog, Form->TabComments, Form->NotesPage);
    Fill(Form->NotesPage, Notes);
    Attachments = new TAttachPage(Form->TabLog, Form->DataLog, Form->TabAttach, Form->AttachPage);
    Fill(Form->AttachPage, Attachments);
    // Without a services object the page gets a null relation list, which it shows as no
    // relations.
    Related = new TRelatedPage(Form->TabLog, Form->Services() ? Form->Services()->Related() : nullptr, Form->Rules,
                               Form->RelatedPage);
    Fill(Form->RelatedPage, Related);

    // The pages know nothing of the window; what they need from it comes through these callbacks.
    // Notes and Attachments also call each other this way, and the pointers are looked up at the
    // time of the call, so the order in which they were created does not matter.
    Notes->SetCaption = [this](const QString& Caption) { SetPageCaption(Form->NotesPage, Caption); };
    Notes->ShowNotesPage = [this] { Form->Notebook->setCurrentWidget(Form->NotesPage); };
    Notes->RefreshDisplay = [this] { Form->RefreshDisplay(); };
    Notes->ShowFlags = [this] {
        Form->ShowFlags();
        Form->ShowDiscussState();
    };
    Notes->ChildRowsChanged = [this] { return Form->ChildRowsChanged(); };
    Notes->IsSaving = [this] { return Form->Saving(); };
    Notes->UpdateAttachments = [this] { Attachments->CountAttachments(); };
    Notes->UpdateResolutionCaption = [this] { Form->UpdateResolutionCaption(); };
    Attachments->UpdateNoteTabs = [this] { Notes->UpdateNoteTabs(); };
    Attachments->SetCaption = [this](const QString& Caption) { SetPageCaption(Form->AttachPage, Caption); };
    Attachments->ShowPage = [this] { Form->Notebook->setCurrentWidget(Form->AttachPage); };
    Related->SetCaption = [this](const QString& Caption) { SetPageCaption(Form->RelatedPage, Caption); };
    Related->NewRecord = [this] { Form->NewRecord(); };
    // The Notes page, once chosen in the shown window, hands the focus to its memo.
    QObject::connect(Form->Notebook, &QTabWidget::currentChanged, this, [this] {
        if (Form->isVisible() && Form->Notebook->currentWidget() == Form->NotesPage && Notes->Com_COMMENT->isEnabled())
            Notes->Com_COMMENT->setFocus(Qt::OtherFocusReason);
    });

    // The memo pages' tools: Show and Help, 65 by 22 as on the other pages.
    MemoTools = new QWidget(Form);
    MemoTools->setObjectName(QStringLiteral("MemoToolPanel"));
    MemoTools->hide();
    auto* memoLayout = new QVBoxLayout(MemoTools);
    memoLayout->setContentsMargins(3, 0, 0, 0);
    memoLayout->setSpacing(3);
    ShowMemoBtn = new QPushButton(QStringLiteral("Show"), MemoTools);
    ShowMemoBtn->setObjectName(QStringLiteral("ShowMemoBtn"));
    ShowMemoBtn->setFixedSize(65, 22);
    MemoHelpBtn = new QPushButton(QStringLiteral("Help"), MemoTools);
    MemoHelpBtn->setObjectName(QStringLiteral("MemoHelpBtn"));
    MemoHelpBtn->setFixedSize(65, 22);
    memoLayout->addWidget(ShowMemoBtn);
    memoLayout->addSpacing(8);
    memoLayout->addWidget(MemoHelpBtn);
    memoLayout->addStretch(1);
    QObject::connect(ShowMemoBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { ShowMemo(); }); });
    QObject::connect(MemoHelpBtn, &QPushButton::clicked, this, [] { ShowHelpContext(0); });
    // Connected after the focus handler above, so on a page change the focus is dealt with first
    // and the docking second.
    QObject::connect(Form->Notebook, &QTabWidget::currentChanged, this, [this] { DockMemoTools(); });
    // The signal reports changes only, so the page already showing is docked by this direct call.
    DockMemoTools();

    Form->setAcceptDrops(true);
    // One filter serves the window, the date field and, later, the sheets and panels that get
    // docked. eventFilter tells them apart by the watched object.
    Form->installEventFilter(this);
    Form->Log_Days_Open->installEventFilter(this);
    QObject::connect(Form->DateInfoBtn, &QAbstractButton::clicked, this, [this] { RunGuarded([this] { ShowDateInfo(); }); });
}

// The viewers and the panel are held by guarded pointers, which turn null when their object is
// destroyed elsewhere. Deleting one that has already gone therefore does nothing.
TRequestDetails::~TRequestDetails()
{
    for (const QPointer<TViewMemoForm>& viewer : std::as_const(m_memoViewers))
        delete viewer.data();
    delete MemoTools.data();
}

// A page that is not in the notebook has index -1 and its caption is dropped.
void TRequestDetails::SetPageCaption(QWidget* Page, const QString& Caption)
{
    // A tab's new text lays the tab bar out again, even the same text.
    const int index = Form->Notebook->indexOf(Page);
    if (index >= 0 && Form->Notebook->tabText(index) != Caption)
        Form->Notebook->setTabText(index, Caption);
}

// The callback receives the combo box that needs attention and gives it the focus. Its list drops
// down only while the window is the active one. The leading :: picks the free function of the same
// name; without it the method would find itself.
bool TRequestDetails::CheckLookupValues()
{
    return ::CheckLookupValues(Form->Rules, Form, [this](TVeskDBComboEdit* Combo) {
        Combo->setFocus();
        if (Form->isActiveWindow())
            Combo->DropDown(ddButton);
    });
}

void TRequestDetails::RememberLookupValues()
{
    ::RememberLookupValues(Form);
}

// Reads the Changed flag on the services' relation list, which ClearChildRowFlags resets. Without
// services there is nothing to report, so the answer is false.
bool TRequestDetails::ChildRowsChanged() const
{
    return Form->Services() && Form->Services()->Related() && Form->Services()->Related()->Changed;
}

void TRequestDetails::ClearChildRowFlags()
{
    if (Form->Services() && Form->Services()->Related())
        Form->Services()->Related()->Changed = false;
}

// Follows the window's current time sheet. The same sheet again returns at once, so this can be
// called on each refresh; a different one gets a new panel, and the panel of the old sheet is
// deleted.
void TRequestDetails::DockTimeTools()
{
    if (m_timeSheet == Form->TimeSheet)
        return;
    m_timeSheet = Form->TimeSheet;
    delete TimeTools;
    if (!m_timeSheet)
        return;
    TimeTools = new TTimePanel(Form->TabLog, m_timeSheet, m_timeSheet);
    if (QWidget* grid = m_timeSheet->Grid())
        grid->installEventFilter(this);
    if (m_timeSheet->InnerPanel()) {
        const QRect inner = m_timeSheet->InnerPanel()->geometry();
        // The gaps between the inner panel and the sheet's edges are measured once, here, and
        // PlaceTimeTools works from them, so they must be set before it is called. QRect::right is
        // the last column inside: a panel at x 10, 300 wide, ends at 309, which in a sheet 400
        // wide gives a gap of 91.
        m_timeRightGap = m_timeSheet->width() - inner.right();
        m_timeBottomGap = m_timeSheet->height() - inner.bottom();
    }
    m_timeSheet->installEventFilter(this);
    PlaceTimeTools();
    TimeTools->show();
}

void TRequestDetails::PlaceTimeTools()
{
    if (!TimeTools || !m_timeSheet || !m_timeSheet->InnerPanel())
        return;
    // Worked out from the sheet's size: this may run before the inner panel has followed it.
    const QRect inner = m_timeSheet->InnerPanel()->geometry();
    // With a gap of 91 and the sheet now 500 wide, the inner panel will end at 409 and the tools
    // start at 417.
    const int right = m_timeSheet->width() - m_timeRightGap;
    const int bottom = m_timeSheet->height() - m_timeBottomGap;
    // The + 1 is there because QRect::bottom names the last row inside. From y 10 to bottom 259
    // the height is 250. A sheet too low for its gap gives 0, not a negative height.
    TimeTools->setGeometry(right + 8, inner.y(), TimeTools->sizeHint().width(), std::max(0, bottom - inner.y() + 1));
}

// Null when the current page is not a memo sheet; callers take that as nothing to do.
TVeskTabSheet* TRequestDetails::ShownMemoSheet() const
{
    return qobject_cast<TVeskTabSheet*>(Form->Notebook->currentWidget());
}

void TRequestDetails::DockMemoTools()
{
    if (!MemoTools)
        return;
    // Sheets that already share the panel are passed over, so repeated calls reach only sheets
    // added since the last one.
    for (int i = 0; i < Form->Notebook->count(); ++i)
        if (auto* sheet = qobject_cast<TVeskTabSheet*>(Form->Notebook->widget(i)); sheet && sheet->SharedPanel() != MemoTools) {
            sheet->SetSharedPanel(MemoTools);
            if (sheet->InnerPanel())
                sheet->InnerPanel()->installEventFilter(this);
        }
    TVeskTabSheet* sheet = ShownMemoSheet();
    if (!sheet)
        return;
    // Without the focus: the page change gives it to the memo when the window shows.
    sheet->ActivatePage(false);
    PlaceMemoTools();
}

void TRequestDetails::PlaceMemoTools()
{
    // Goes by the panel's current parent, not by the notebook's current page. While the window
    // itself is the parent the cast gives null and nothing is moved.
    TVeskTabSheet* sheet = MemoTools ? qobject_cast<TVeskTabSheet*>(MemoTools->parentWidget()) : nullptr;
    if (!sheet || !sheet->InnerPanel())
        return;
    const QRect inner = sheet->InnerPanel()->geometry();
    MemoTools->setGeometry(inner.right() + 8, inner.y(), MemoTools->sizeHint().width(), inner.height());
}

void TRequestDetails::ShowMemo()
{
    TVeskTabSheet* sheet = ShownMemoSheet();
    if (!sheet || !sheet->Memo())
        return;
    // The viewers are kept by memo field name, so each memo field has its own slot. The index
    // operator creates an empty slot the first time a field is shown.
    ShowMemoViewer(m_memoViewers[sheet->MemoFieldName()], sheet->Memo(), Form->TabLog->FindField(fn_ID));
}

// Closes the viewers but keeps their slots; a viewer that no longer exists leaves a null pointer,
// which is passed over.
void TRequestDetails::CloseMemoViewers()
{
    for (const QPointer<TViewMemoForm>& viewer : std::as_const(m_memoViewers))
        if (viewer)
            viewer->close();
}

void TRequestDetails::RefreshDisplay()
{
    // Right after a save that did not change them, the relations, notes and time records
    // shown stay as they are until the save has returned (ReadPageRows).
    const bool current = Form->PagesCurrent();
    if (!current)
        Related->LoadRelations();
    Notes->UpdateNoteTabs(!current);
    // Comes before the time records are loaded, because it may replace the panel that loads them.
    DockTimeTools();
    DockMemoTools();
    if (TimeTools) {
        // With current pages only the command states are renewed, and the records are not read
        // again.
        if (current)
            TimeTools->EnableTimeCommands();
        else
            TimeTools->LoadTimeRecords();
    }
}

// Reads unconditionally what RefreshDisplay leaves out while the pages count as current.
void TRequestDetails::ReadPageRows()
{
    Related->LoadRelations();
    Notes->UpdateNoteTabs();
    if (TimeTools)
        TimeTools->LoadTimeRecords();
}

void TRequestDetails::UpdateNotesSummary()
{
    Form->SetNotesSummaryRunning(true);
    // The destructor takes the running mark back on every way out, including an exception from the
    // update. Otherwise the window would go on believing that a summary is running.
    struct Reset
    {
        TProbForm* form;
        ~Reset() { form->SetNotesSummaryRunning(false); }
    } reset{Form};
    Notes->UpdateNotesSummary();
}

// The tables are told apart by identity; a post in any other table is ignored.
void TRequestDetails::ChildTablePosted(TFilterTable* Table)
{
    if (Table == Form->TabComments)
        Notes->ChildTablePosted();
    else if (Table == Form->TabAttach)
        Attachments->CountAttachments();
}

// Runs after the request itself is stored, because the relation needs the new request's row and
// ID. The steps are not guarded one by one: an exception from the note keeps the deletes and the
// relation from being handled in this call.
void TRequestDetails::AfterPost()
{
    // The note being written is stored with its request.
    Notes->PostPendingNote();
    Attachments->CommitPendingDeletes();
    Related->StorePendingRelation();
}

// The counterpart of AfterPost for an abandoned edit: the relation and the attachment deletes that
// waited for a save are dropped, so the next save does not carry them out.
void TRequestDetails::DiscardChanges()
{
    Related->ClearPendingRelation();
    Attachments->ForgetPendingDeletes();
}

void TRequestDetails::EnableRecordCommands(bool On)
{
    // Stored before the command states are updated, because CommandEnabled answers from this
    // member.
    m_recordCommands = On;
    UpdateCommandStates(Form, {TCommandId::Discuss, TCommandId::Flags});
    Notes->AddCommentButton->setEnabled(On);
    Notes->Com_COMMENT->setReadOnly(!On);
    // The end of a save's edit: the save shows the request again, attachments too, once
    // its rows are written.
    if (Form->Saving() && Form->TabLog->State() == dsBrowse)
        Attachments->UpdateButtons();
    else
        Attachments->CountAttachments();
    if (TimeTools)
        TimeTools->EnableTimeCommands();
}

namespace {
// The new related requests (peer, child, parent) and the duplicates (plain, as peer, as
// child, as parent) by the kind of relation Related takes; -1 a plain duplicate.
int NewRelatedKind(TCommandId Id)
{
    // Child gives 1 and parent 2 because the kind names what the existing request is to the new
    // one: for a new child it is the parent. Other commands give -2, since -1 already means a
    // plain duplicate in DuplicateKind.
    switch (Id) {
    case TCommandId::NewPeer:
        return 0;
    case TCommandId::NewChild:
        return 1;
    case TCommandId::NewParent:
        return 2;
    default:
        return -2;
    }
}
int DuplicateKind(TCommandId Id)
{
    // Here -1 is a valid answer, so callers test for >= -1, while those of NewRelatedKind test for
    // >= 0.
    switch (Id) {
    case TCommandId::DuplicateRequest:
        return -1;
    case TCommandId::DuplicateAsPeer:
        return 0;
    case TCommandId::DuplicateAsChild:
        return 1;
    case TCommandId::DuplicateAsParent:
        return 2;
    default:
        return -2;
    }
}
} // namespace

// True means that the command belongs here, not that it succeeded: a duplicate the user declines
// still returns true. DuplicateRequest, for example, gets -2 from the first test and -1 from the
// second, and so runs as a plain duplicate.
bool TRequestDetails::RunCommand(TCommandId Id)
{
    if (const int kind = NewRelatedKind(Id); kind >= 0) {
        RunGuarded([this, kind] {
            Related->NewRelated(kind);
            // In the same guarded block as the call above, so an exception from that call skips
            // the refresh.
            Form->RefreshDisplay();
        });
        return true;
    }
    if (const int kind = DuplicateKind(Id); kind >= -1) {
        RunGuarded([this, kind] {
            Related->Duplicate1Click(kind);
            Form->RefreshDisplay();
        });
        return true;
    }
    switch (Id) {
    case TCommandId::Discuss:
        RunGuarded([this] { Notes->DiscussBtnClick(); });
        return true;
    case TCommandId::Flags:
        RunGuarded([this] { Notes->FlagButtonClick(); });
        return true;
    default:
        return false;
    }
}

// An empty result means that the command is not one of these, which differs from false, a known
// command that is disabled now.
std::optional<bool> TRequestDetails::CommandEnabled(TCommandId Id) const
{
    switch (Id) {
    case TCommandId::Discuss:
        // The rules may protect the discussion marker from this user.
        return m_recordCommands && !(Form->Rules && Form->Rules->IsProtected(fn_Discuss));
    case TCommandId::Flags:
        return m_recordCommands;
    default:
        break;
    }
    if (NewRelatedKind(Id) >= 0 || DuplicateKind(Id) >= -1)
        return m_editCommands;
    return std::nullopt;
}

void TRequestDetails::EnableEditCommands(bool On)
{
    // Kept apart from m_recordCommands: this one governs the new related requests and the
    // duplicates, the other Discuss and Flags. It is set before the update for the same reason.
    m_editCommands = On;
    UpdateCommandStates(Form, {TCommandId::NewPeer, TCommandId::NewChild, TCommandId::NewParent,
                               TCommandId::DuplicateRequest, TCommandId::DuplicateAsPeer, TCommandId::DuplicateAsChild,
                               TCommandId::DuplicateAsParent});
}

// Only a request still being inserted shows the pending relation; in any other table state the
// caption is empty even if one is still held.
QString TRequestDetails::PendingCaption() const
{
    return Form->TabLog->State() == dsInsert ? Related->PendingCaption() : QString();
}

void TRequestDetails::ShowDateInfo()
{
    ::ShowDateInfo(Form->Log_Days_Open, Form->DataLog, Form->Rules);
    // Comes after the dialog call, so the hint is made from the dates as they stand then.
    Form->UpdateDateHint();
}

bool TRequestDetails::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Form->Log_Days_Open
        && (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::KeyPress)) {
        // The press or key is consumed, so the field does not act on it as well.
        RunGuarded([this] { ShowDateInfo(); });
        return true;
    }
    if (TimeTools && m_timeSheet && Watched == static_cast<QObject*>(m_timeSheet->Grid()) && Event->type() == QEvent::MouseButtonDblClick) {
        RunGuarded([this] { TimeTools->ShowTimeBtnClick(false); });
        return true;
    }
    if (m_timeSheet && Watched == static_cast<QObject*>(m_timeSheet.data()) && Event->type() == QEvent::Resize) {
        // Returns false so that the sheet still receives its own resize.
        PlaceTimeTools();
        return false;
    }
    if (auto* sheet = MemoTools ? qobject_cast<TVeskTabSheet*>(MemoTools->parentWidget()) : nullptr;
        sheet && Watched == static_cast<QObject*>(sheet->InnerPanel()) && Event->type() == QEvent::Resize) {
        PlaceMemoTools();
        return false;
    }
    // The memo viewers close with the window.
    if (Watched == Form && Event->type() == QEvent::Hide && !Event->spontaneous())
        CloseMemoViewers();
    // Accepts a drag whatever it carries, because Qt delivers the drop only where the drag was
    // accepted. The choice of usable items is made at the drop.
    if (Watched == Form && Event->type() == QEvent::DragEnter) {
        Event->accept();
        return true;
    }
    if (Watched == Form && Event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(Event);
        QStringList paths;
        // Only local files count. A drop of one local file and one web link passes on a single
        // path; a drop with no local file is consumed without calling the attachments page.
        for (const QUrl& url : drop->mimeData()->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
        drop->acceptProposedAction();
        if (!paths.isEmpty())
            RunGuarded([this, paths] { Attachments->DropFiles(paths); });
        return true;
    }
    // Events not consumed above go to the base class, whose answer lets the watched object handle
    // them.
    return QObject::eventFilter(Watched, Event);
}
