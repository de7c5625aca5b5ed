/*
 * Shows the attachments of one work request as icons and lets the user attach, open, save and
 * delete them. CountAttachments rebuilds the list and puts each row's attachment ID into its item;
 * the commands take that ID from the chosen item and look the row up again. Adding and deleting go
 * through TabAttach, while listing, opening and saving read the rows separately. The commands
 * branch on the kind of attachment: a link, contents in the row, or a file in the attachment
 * folder. Files of deleted rows may wait in PendingFileDeletes until CommitPendingDeletes runs.
 */
#include "app/request/attachpage.h"

#include "app/request/attachdialog.h"
#include "services/workdata.h"
#include "controls/data/controlroutines.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/messagebox.h"
#include "data/pathroutines.h"
#include "data/shell/userfiles.h"
#include "data/schema/schemanames.h"
#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "data/shared/zorvuniqueid.h"
#include "data/shell/appglobals.h"
#include "data/shell/logins.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "data/shell/shelldocs.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/rowreader.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/screencursor.h"
#include "services/datasettransactions.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int AttachHelpContext = 172;
constexpr int AttachListHelpContext = 334;

QString CannotOpen() { return QStringLiteral("Cannot Open Attachment"); }

QString FileGoneText(const QString& Path)
{
    return QStringLiteral("The file cannot be found.\rIt may have been deleted or removed.\r\rFile: ") + Path;
}

// The system's reason a file to attach cannot be read, with the file named.
QString CannotReadText(const QFile& File)
{
    return File.errorString() + QStringLiteral("\r\rFile: ") + File.fileName();
}

// Copies everything of In into Out, both open. Raises with the system's text when either
// cannot be read or written.
void CopyThrough(QFile& In, QFile& Out)
{
    // The buffer holds 1 << 20 = 1,048,576 bytes, so memory use does not grow with the file. A
    // file of 2,500,000 bytes normally takes reads of 1,048,576, 1,048,576 and 402,848 bytes, then
    // one of 0 that ends the loop.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = In.read(buffer.data(), buffer.size());
        if (got < 0)
            throw Exception(In.errorString());
        if (got == 0)
            break;
        // A short write counts as a failure too, so a block written in part is not taken for a
        // finished one.
        if (Out.write(buffer.constData(), got) != got)
            throw Exception(Out.errorString());
    }
    // QFile buffers what is written, so an error such as a full disk may show only here. Without
    // the flush it would be lost when the file closes.
    if (!Out.flush())
        throw Exception(Out.errorString());
}

// The box for a folder copy whose stored name or file leads out of the attachment folder:
// nothing of it is opened, copied or deleted.
void ShowOutsideCopy(const QString& Caption, const QString& Display, const QString& StoredName)
{
    MessageBoxDlg(Caption,
                  QStringLiteral("The attachment \"") + Display
                      + QStringLiteral("\" does not name a file of the attachment folder, so it is left alone.\r\rFile: ")
                      + StoredName,
                  mtError, TMsgDlgButtons(mbOK));
}

// The state of a folder copy for its icon and its delete, where an error of the file
// system counts as a missing file (traced).
TAttachmentCopyState CheckCopyQuietly(const QString& Name)
{
    try {
        return ResolveAttachmentCopy(Name);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Attachment File"), e);
        return acsMissing;
    }
}

bool HasEditRight()
{
    // Without a ProgramPermission object the answer is no, which keeps the commands that change
    // attachments disabled.
    return ProgramPermission && (ProgramPermission->Rights() & RightEditRecords);
}

QPushButton* ToolButton(const QString& Caption, const QString& Name, QWidget* Parent)
{
    auto* button = new QPushButton(Caption, Parent);
    button->setObjectName(Name);
    button->setFixedSize(65, 22);
    return button;
}

// The name of the private copy the desktop opens: Own made safe, else Other made safe (the
// stored file's own name). Empty when neither is left, and the copy is refused.
QString PrivateCopyName(const QString& Own, const QString& Other)
{
    const QString name = SafeCopyName(Own);
    return name.isEmpty() ? SafeCopyName(Other) : name;
}

} // namespace

TAttachPage::TAttachPage(TFilterTable* Log, TDataSource* DataLog, TFilterTable* Attach, QWidget* Parent)
    : QWidget(Parent), m_log(Log), m_dataLog(DataLog)
{
    setObjectName(QStringLiteral("AttachPanel"));
    setAcceptDrops(true);

    TabAttach = Attach;
    // Without a table from the caller the page makes its own. One that was handed in is closed
    // first, because its master link and index are changed next.
    if (!TabAttach) {
        TabAttach = new TFilterTable(this);
        TabAttach->SetName(QStringLiteral("TabAttach"));
        TabAttach->SetDatabaseName(DataDatabaseName);
        TabAttach->SetTableName(tnLogAtt);
        if (WorkData)
            WorkData->HookChildTable(TabAttach);
    } else if (TabAttach->Active()) {
        TabAttach->Close();
    }
    TabAttach->SetMasterSource(nullptr);
    TabAttach->SetMasterFields(QString());
    // The request's ID comes first and the attachment's second. LocateSelectedAttachment gives
    // FindKey its values in this order, so the two must change together.
    TabAttach->SetIndexFieldNames(fn_ID + QLatin1Char(';') + fn_Attach_ID);
    // As a note: an attachment added while the request is being edited is kept by the
    // request's save, in the edit's transaction that holds the request's row lock.
    auto childAfterPost = TabAttach->AfterPost;
    // The handler that was there before is kept and called last, so the page's own one adds to it
    // instead of replacing it.
    TabAttach->AfterPost = [this, childAfterPost](TDataSet* d) {
        if (!(m_log && (m_log->State() == dsEdit || m_log->State() == dsInsert)))
            CommitDataSetTransaction(d);
        if (childAfterPost)
            childAfterPost(d);
    };
    TabAttach->BeforePost = [this](TDataSet* d) { TabAttachBeforePost(d); };
    m_attachSource = new TDataSource(this);
    m_attachSource->SetDataSet(TabAttach);
    m_attachSource->SetAutoEdit(false);

    // Supplies the attachment's ID within its request. AddAttachment depends on this: it never
    // sets fn_Attach_ID but reads it before the post. The transaction started before the insert is
    // ended by AfterPost above, or left to the request's save.
    AttUniqueID = new TZorvUniqueID(this);
    AttUniqueID->SetDataset(TabAttach);
    AttUniqueID->IDFieldName = fn_Attach_ID;
    AttUniqueID->IndexFieldNames = fn_ID + QLatin1Char(';') + fn_Attach_ID;
    AttUniqueID->MasterFieldName = fn_ID;
    AttUniqueID->MasterTable = m_log;
    AttUniqueID->BeforeInsert = [](TDataSet* d) { StartDataSetTransaction(d); };

    ListView = new QListWidget(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setViewMode(QListView::IconMode);
    ListView->setIconSize(QSize(32, 32));
    ListView->setResizeMode(QListView::Adjust);
    ListView->setMovement(QListView::Static);
    ListView->setWordWrap(true);
    ListView->setGridSize(QSize(fontMetrics().horizontalAdvance(QLatin1Char('H')) * 12, 32 + fontMetrics().height() * 3));
    ListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With drops off here, Qt offers a drag over the list to its parent, so the page's own drop
    // handlers get it.
    ListView->setAcceptDrops(false);
    ListView->installEventFilter(this);

    AttOpen = ToolButton(QStringLiteral("Open"), QStringLiteral("AttOpen"), this);
    AttAdd = ToolButton(QStringLiteral("Attach"), QStringLiteral("AttAdd"), this);
    AttSave = ToolButton(QStringLiteral("Save"), QStringLiteral("AttSave"), this);
    AttDelete = ToolButton(QStringLiteral("Delete"), QStringLiteral("AttDelete"), this);
    AttachHelpButton = ToolButton(QStringLiteral("Help"), QStringLiteral("AttachHelpButton"), this);

    auto* tools = new QVBoxLayout;
    tools->setSpacing(3);
    tools->addWidget(AttOpen);
    tools->addWidget(AttAdd);
    tools->addWidget(AttSave);
    tools->addWidget(AttDelete);
    tools->addSpacing(8);
    tools->addWidget(AttachHelpButton);
    tools->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListView, 1);
    layout->addLayout(tools);

    // The commands report failures by raising, and an exception must not leave a Qt slot, so each
    // one runs inside RunGuarded.
    connect(AttAdd, &QPushButton::clicked, this, [this] { RunGuarded([this] { AddAttachmentClick(); }); });
    connect(AttOpen, &QPushButton::clicked, this, [this] { RunGuarded([this] { AttOpenClick(); }); });
    connect(AttSave, &QPushButton::clicked, this, [this] { RunGuarded([this] { AttSaveClick(); }); });
    connect(AttDelete, &QPushButton::clicked, this, [this] { RunGuarded([this] { AttDeleteClick(); }); });
    // The help topic is read from a property of AttAdd, which UpdateButtons keeps in step with the
    // list: 172 while it is empty, 334 once it has attachments.
    connect(AttachHelpButton, &QPushButton::clicked, this,
            [this] { ShowHelpContext(AttAdd->property("helpContext").toInt()); });
    connect(ListView, &QListWidget::itemDoubleClicked, this, [this] {
        if (AttOpen->isEnabled())
            RunGuarded([this] { AttOpenClick(); });
    });
    // The range check is needed while CountAttachments rebuilds the list: clearing it gives row
    // -1, and a new item is in the list before its hint is in Hints.
    connect(ListView, &QListWidget::currentRowChanged, this,
            [this](int row) { ListView->setToolTip(row >= 0 && row < Hints.size() ? Hints[row] : QString()); });
    auto* deleteKey = new QAction(ListView);
    deleteKey->setShortcut(QKeySequence::Delete);
    // The key works only while the list itself has the focus, so Delete in another field of the
    // window does not reach the attachments.
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    ListView->addAction(deleteKey);
    connect(deleteKey, &QAction::triggered, this, [this] {
        if (AttDelete->isEnabled())
            RunGuarded([this] { AttDeleteClick(); });
    });
    AttAdd->setProperty("helpContext", AttachHelpContext);
}

TAttachPage::~TAttachPage()
{
    // The generator gives the table's events back before the table goes.
    delete AttUniqueID;
    AttUniqueID = nullptr;
}

// The first field of the request table must be its ID. A missing or closed table, or one without
// fields, gives 0, which IsNewRequest reads as a request that is not saved yet.
int TAttachPage::RequestID() const
{
    if (!m_log || !m_log->Active() || m_log->FieldCount() == 0)
        return 0;
    return m_log->Fields(0)->AsInteger();
}

bool TAttachPage::Inserting() const
{
    return m_log && m_log->State() == dsInsert;
}

bool TAttachPage::IsNewRequest() const
{
    return Inserting() || RequestID() == 0;
}

bool TAttachPage::CanAttach() const
{
    return HasEditRight() && !Inserting() && !IsNewRequest();
}

// Only a browsing request is put into edit mode. One already being edited or inserted is left
// alone, so callers may call this more than once; adding from the button does so.
void TAttachPage::EditRequest()
{
    if (m_log && m_log->State() == dsBrowse)
        m_log->Edit();
}

// Made on first use and kept for later. CountAttachments sets its ID parameter and opens it again
// for each rebuild.
TDataSet* TAttachPage::ListSource()
{
    // The list reads the names only: a stored copy's contents are read when it is opened.
    if (!m_listQuery) {
        m_listQuery = new TQuery(this);
        m_listQuery->SetDatabaseName(DataDatabaseName);
        m_listQuery->SetSQLText(QStringLiteral("Select ") + QStringList{fn_Attach_ID, fn_Name, fnLong_Name_, fn_Type}.join(QLatin1Char(','))
                                + QStringLiteral(" FROM ") + tnLogAtt + QStringLiteral(" WHERE ") + fn_ID
                                + QStringLiteral("=:ID ORDER BY ") + fn_Attach_ID);
    }
    return m_listQuery;
}

// Reads the list with a row reader when the database is not SQL based. False tells
// CountAttachments to run the query instead. True with Rows left empty is a full answer: the
// request has no attachments, and no query follows.
bool TAttachPage::ReadListRows(int RequestID, std::vector<TListRow>& Rows)
{
    ListSource();
    TDatabase* db = m_listQuery->Database();
    if (IsSQL || !db || db->IsSQLBased())
        return false;
    // %1 stands twice and arg fills both places, so the rows come sorted by attachment ID. The
    // order of the columns here fixes the indexes 0 to 3 used below.
    std::unique_ptr<TRowReader> reader = db->OpenRowReader(
        QStringLiteral("SELECT %1, %2, %3, %4 FROM %5 WHERE %6 = ? ORDER BY %1")
            .arg(fn_Attach_ID, fn_Name, fnLong_Name_, fn_Type, tnLogAtt, fn_ID),
        {RequestID}, tnLogAtt);
    if (!reader)
        return false;
    TRawValue values[4];
    const auto integer = [&](int Column) { return reader->IntOf(values[Column], Column); };
    const auto text = [&](int Column) { return reader->TextOf(values[Column], Column); };
    while (reader->Next(values))
        Rows.push_back({integer(0), text(1), text(2), integer(3)});
    return true;
}

// Switches TabAttach between following the request's row and standing alone, and leaves it open
// either way. The table is closed only when the link really changes. The result tells whether it
// was open before the call, which is what EndCommand needs to restore that state.
bool TAttachPage::LinkAttachTable(bool Linked)
{
    const bool wasOpen = TabAttach->Active();
    const bool isLinked = TabAttach->MasterSource() != nullptr;
    if (Linked != isLinked) {
        if (wasOpen)
            TabAttach->Close();
        if (Linked) {
            TabAttach->SetMasterSource(m_dataLog);
            TabAttach->SetMasterFields(fn_ID);
        } else {
            TabAttach->SetMasterSource(nullptr);
            TabAttach->SetMasterFields(QString());
        }
    }
    if (!TabAttach->Active())
        TabAttach->Open();
    return wasOpen;
}

// Closes the table only when IsSQL is set and the command itself opened it. A table that was open
// before stays open for whoever uses it.
void TAttachPage::EndCommand(bool WasOpen)
{
    if (IsSQL && !WasOpen && TabAttach->Active())
        TabAttach->Close();
}

void TAttachPage::TabAttachBeforePost(TDataSet* DataSet)
{
    try {
        // Only a new attachment of a request that is not itself being inserted gets its request
        // ID, date and user here. An error while stamping is traced and the post still goes on.
        if (!Inserting() && DataSet->State() == dsInsert) {
            DataSet->Fields(0)->SetAsInteger(RequestID());
            DataSet->FieldByName(fn_Attach_Date)->SetAsDateTime(Now());
            DataSet->FieldByName(fn_Updated_By)->SetAsString(loginInformation.LoginID);
        }
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Attachment Stamp"), e);
    }
}

void TAttachPage::AddAttachmentClick()
{
    AttAdd->setDown(true);
    // Painted at once, because the dialog that follows would otherwise open before the button is
    // seen pressed.
    AttAdd->repaint();
    // The destructor runs on each way out, also when AddAttachment raises, so the button comes up
    // again and the list shows what is really stored.
    struct Release
    {
        TAttachPage* page;
        ~Release()
        {
            page->AttAdd->setDown(false);
            page->CountAttachments();
            if (page->UpdateNoteTabs)
                page->UpdateNoteTabs();
        }
    } release{this};
    EditRequest();
    int kind = akFolderCopy;
    QString path;
    if (!ShowAttachDialog(window(), kind, path) || path.isEmpty()) {
        if (TabAttach->State() == dsInsert)
            TabAttach->Cancel();
        return;
    }
    AddAttachment(ExpandFileName(path), kind);
}

// Adds one row and, for a folder copy, its file. Steps that can fail come before the post, so a
// file that cannot be read leaves no row behind. The request is put into edit mode first; its save
// then keeps the new row, as AfterPost does not commit during an edit.
void TAttachPage::AddAttachment(const QString& Path, int Kind)
{
    const bool wasOpen = LinkAttachTable(true);
    EditRequest();
    const int id = RequestID();
    QString copyFile;
    bool madeCopy = false;
    TabAttach->Append();
    try {
        TabAttach->Fields(0)->SetAsInteger(id);
        TabAttach->FieldByName(fn_Name)->SetAsString(Path);
        TabAttach->FieldByName(fn_Type)->SetAsInteger(Kind);
        if (Kind == akFolderCopy) {
            QString fileName;
            QFile in(Path);
            if (!in.open(QIODevice::ReadOnly))
                throw Exception(CannotReadText(in));
            // The copy is written through the file its exclusive creation made: a link put
            // under its name since then is never followed.
            std::unique_ptr<QFile> out =
                MakeAttachmentFile(id, TabAttach->FieldByName(fn_Attach_ID)->AsInteger(), Path, copyFile, fileName);
            if (!out)
                throw Exception(QStringLiteral("Cannot Create File ") + copyFile);
            // Set only once the new file exists. The cleanup below therefore deletes a file this
            // call made and leaves alone one it could not create.
            madeCopy = true;
            CopyThrough(in, *out);
            // Replaces the full source path written above. For a folder copy the row holds the
            // bare name of the file in the folder, which AttachmentPath and DeleteAttachmentCopy
            // take, and the long name serves the display.
            TabAttach->FieldByName(fn_Name)->SetAsString(QFileInfo(copyFile).fileName());
            TabAttach->FieldByName(fnLong_Name_)->SetAsString(fileName);
        } else if (Kind == akStored) {
            QFile file(Path);
            if (!file.open(QIODevice::ReadOnly))
                throw Exception(CannotReadText(file));
            // The whole file is read into memory before it goes into the row, unlike the folder
            // copy, which is passed on in blocks.
            TabAttach->FieldByName(fn_Object)->SetAsBytes(file.readAll());
        }
        TabAttach->Post();
    } catch (...) {
        // The row must not be stored later by another post, nor its empty copy stay.
        if (TabAttach->State() == dsInsert)
            TabAttach->Cancel();
        if (madeCopy)
            DeleteAttachmentCopy(QFileInfo(copyFile).fileName());
        // The table is put back in its earlier state on failure as well; the error then goes on to
        // the caller's guard.
        EndCommand(wasOpen);
        throw;
    }
    EndCommand(wasOpen);
}

// Shows the dialog once for each file, with the dropped path filled in. A request still being
// inserted is refused with a message, since it has no saved row to attach to; other reasons only
// give a beep.
void TAttachPage::DropFiles(const QStringList& Paths)
{
    if (Inserting()) {
        MessageBoxDlg(QStringLiteral("Cannot Attach"),
                      QStringLiteral("You cannot attach files until the Work Request is saved."), mtError,
                      TMsgDlgButtons(mbOK));
        return;
    }
    if (!CanAttach()) {
        QApplication::beep();
        return;
    }
    for (const QString& dropped : Paths) {
        int kind = akFolderCopy;
        QString path = dropped;
        // Cancel skips this file only, and the next one is still offered.
        if (!ShowAttachDialog(window(), kind, path))
            continue;
        if (path.isEmpty())
            break;
        if (ShowPage)
            ShowPage();
        // Each file has its own guard, so one that fails does not stop the rest. The list is
        // rebuilt once, after the last file.
        if (!RunGuarded([&] { AddAttachment(ExpandFileName(path), kind); }))
            continue;
    }
    CountAttachments();
    if (UpdateNoteTabs)
        UpdateNoteTabs();
}

void TAttachPage::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TAttachPage::dropEvent(QDropEvent* event)
{
    QStringList paths;
    // Web addresses among the dropped items are passed over, although dragEnterEvent accepts them:
    // only local files can be attached.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    if (!paths.isEmpty())
        DropFiles(paths);
}

// Must run after each change to the attachments, because the list is a snapshot and the buttons
// depend on Count. A request being inserted gets an empty list without any read.
void TAttachPage::CountAttachments()
{
    const bool inserting = Inserting();
    Count = 0;
    ListView->clear();
    Hints.clear();
    if (!inserting && m_log && m_log->Active()) {
        std::vector<TListRow> rows;
        if (!ReadListRows(RequestID(), rows)) {
            TDataSet* source = ListSource();
            // Closed first so that the new ID takes effect: an open query would keep the rows of
            // the request read before.
            m_listQuery->Close();
            m_listQuery->ParamByName(QStringLiteral("ID"))->SetAsInteger(RequestID());
            m_listQuery->Open();
            for (source->First(); !source->Eof(); source->Next())
                rows.push_back({source->FieldByName(fn_Attach_ID)->AsInteger(), source->FieldByName(fn_Name)->AsString(),
                                source->FieldByName(fnLong_Name_)->AsString(), source->FieldByName(fn_Type)->AsInteger()});
        }
        for (const TListRow& row : rows) {
            ++Count;
            const QString& name = row.Name;
            const int kind = row.Kind;
            auto* item = new QListWidgetItem(AttachmentDisplayName(name, row.LongName, kind == akFolderCopy), ListView);
            // The ID is the item's only tie to its row. The text shown may be the same for several
            // attachments and cannot serve as a key.
            item->setData(Qt::UserRole, row.ID);
            // A folder copy shows its icon only when it is a file of the folder.
            QIcon icon;
            if (kind != akFolderCopy)
                icon = GetFileIconHandle(name);
            else if (CheckCopyQuietly(name) == acsFound)
                icon = GetFileIconHandle(AttachmentPath(name));
            if (!icon.isNull())
                item->setIcon(icon);
            // The name of a linked or stored attachment is the path it came from, so it is worth
            // showing. A folder copy gives an empty hint, which is still added to Hints to keep
            // its indexes equal to the list's rows.
            const QString hint = kind == akLink     ? QStringLiteral("Linked to: ") + name
                                 : kind == akStored ? QStringLiteral("Copied from: ") + name
                                                    : QString();
            item->setToolTip(hint);
            Hints << hint;
        }
        // Selects the newest entry, as the rows are sorted by ID: with 3 attachments it is row 2.
        // The hints are complete by now, so the tooltip set by this change is the right one.
        if (ListView->count() > 0)
            ListView->setCurrentRow(ListView->count() - 1);
    }
    Caption = QStringLiteral(" Attachments - ") + QString::number(Count) + QLatin1Char(' ');
    if (SetCaption)
        SetCaption(Caption);
    UpdateButtons();
}

void TAttachPage::UpdateButtons()
{
    const bool inserting = Inserting();
    const bool saved = !IsNewRequest();
    // Opening needs no edit right, only a saved request and something to open. Delete and Save ask
    // for the right as well.
    AttOpen->setEnabled(Count > 0 && !inserting && saved);
    AttAdd->setEnabled(CanAttach());
    AttDelete->setEnabled(HasEditRight() && Count > 0);
    AttSave->setEnabled(HasEditRight() && Count > 0);
    QPalette palette = ListView->palette();
    // The list takes the colour of a button while nothing can be attached, so the user sees that a
    // drop will not work.
    palette.setColor(QPalette::Base, AttAdd->isEnabled() ? QApplication::palette().color(QPalette::Base)
                                                         : QApplication::palette().color(QPalette::Button));
    ListView->setPalette(palette);
    AttAdd->setProperty("helpContext", Count > 0 ? AttachListHelpContext : AttachHelpContext);
}

// Positions TabAttach on the chosen attachment, for a command that changes the row. The link to
// the request is taken off first, and the full key then finds the row. False means the user has
// already been told, by a beep or a message.
bool TAttachPage::LocateSelectedAttachment()
{
    LinkAttachTable(false);
    QListWidgetItem* item = ListView->currentItem();
    // A selected item wins over the current one, which can differ from it in Qt.
    // ReadSelectedAttachment picks its item in the same way, so the commands agree on what is
    // chosen.
    const QList<QListWidgetItem*> selected = ListView->selectedItems();
    if (!selected.isEmpty())
        item = selected.first();
    if (!item) {
        QApplication::beep();
        return false;
    }
    // A range left on the table could hide the row from FindKey.
    TabAttach->CancelRange();
    if (!TabAttach->FindKey({RequestID(), item->data(Qt::UserRole).toInt()})) {
        MessageBoxDlg(CannotOpen(), QStringLiteral("The attachment cannot be found."), mtError, TMsgDlgButtons(mbOK));
        return false;
    }
    return true;
}

// Reads the row by a query of its own, so TabAttach keeps its position and state. Callers ask
// without contents first, to learn the kind cheaply, and again with contents only for a stored
// attachment.
bool TAttachPage::ReadSelectedAttachment(TSelectedAttachment& Row, bool WithContents)
{
    QListWidgetItem* item = ListView->currentItem();
    const QList<QListWidgetItem*> selected = ListView->selectedItems();
    if (!selected.isEmpty())
        item = selected.first();
    if (!item) {
        QApplication::beep();
        return false;
    }
    TQuery query;
    query.SetDatabaseName(DataDatabaseName);
    query.SetSQLText(QStringLiteral("Select ") + QStringList{fn_Name, fnLong_Name_, fn_Type}.join(QLatin1Char(','))
                     + (WithContents ? QStringLiteral(",") + fn_Object : QString()) + QStringLiteral(" FROM ") + tnLogAtt
                     + QStringLiteral(" WHERE ") + fn_ID + QStringLiteral("=:ID AND ") + fn_Attach_ID
                     + QStringLiteral("=:ATT"));
    query.ParamByName(QStringLiteral("ID"))->SetAsInteger(RequestID());
    query.ParamByName(QStringLiteral("ATT"))->SetAsInteger(item->data(Qt::UserRole).toInt());
    query.Open();
    if (query.IsEmpty()) {
        MessageBoxDlg(CannotOpen(), QStringLiteral("The attachment cannot be found."), mtError, TMsgDlgButtons(mbOK));
        return false;
    }
    Row.Name = query.FieldByName(fn_Name)->AsString();
    Row.LongName = query.FieldByName(fnLong_Name_)->AsString();
    Row.Kind = query.FieldByName(fn_Type)->AsInteger();
    if (WithContents)
        Row.Contents = query.FieldByName(fn_Object)->AsBytes();
    return true;
}

// The fallback folder is told apart by user: for user ID 1000 its name ends in Vesk-private-1000.
// Its permissions let only the owner read, write or enter it.
QString TAttachPage::OpenFolder()
{
    QString dir = StartupValues.PrivateDir;
    if (dir.isEmpty()) {
        // No start-up ran (a test, a tool): a folder of the user's own under TEMP.
        dir = GetTempFolder() + QStringLiteral("/Vesk-private-") + QString::number(::getuid());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return dir;
}

void TAttachPage::AttOpenClick()
{
    AttOpen->setDown(true);
    AttOpen->repaint();
    TBusyCursorScope busy;
    struct Release
    {
        TAttachPage* page;
        ~Release() { page->AttOpen->setDown(false); }
    } release{this};
    TSelectedAttachment row;
    // A row without a name has nothing to open and ends the command without a message.
    if (!ReadSelectedAttachment(row, false) || row.Name.isEmpty())
        return;
    QString path = row.Name;
    // What the desktop opens is a copy of the user's own, made through the checked file: a
    // file put in place of the attachment after the check is never what it reads. The copy
    // bears the attachment's own name (as the list shows it), made a plain file name, so
    // the program it opens in shows the name the user knows.
    if (row.Kind == akStored) {
        // The contents are fetched only now that the kind is known, and a row deleted in the
        // meantime is reported by this second read.
        if (!ReadSelectedAttachment(row, true))
            return;
        const QString name = PrivateCopyName(SourceFileName(row.Name), QString());
        path = OpenFolder() + QLatin1Char('/') + name;
        std::unique_ptr<QFile> out = CreatePrivateFile(OpenFolder(), name);
        if (out->write(row.Contents) != row.Contents.size() || !out->flush())
            throw Exception(out->errorString() + QStringLiteral("\r\rFile: ") + path);
    } else if (row.Kind == akFolderCopy) {
        std::unique_ptr<QFile> copy;
        // On success copy holds the file that was checked, already open. CopyThrough below reads
        // from it, so the path is not looked up a second time.
        const TAttachmentCopyState state = ResolveAttachmentCopy(row.Name, &copy);
        if (state == acsRefused) {
            ShowOutsideCopy(CannotOpen(), AttachmentDisplayName(row.Name, row.LongName, true), row.Name);
            return;
        }
        if (state == acsMissing) {
            MessageBoxDlg(CannotOpen(), FileGoneText(AttachmentPath(row.Name)), mtError, TMsgDlgButtons(mbOK));
            return;
        }
        const QString name = PrivateCopyName(AttachmentDisplayName(row.Name, row.LongName, true), row.Name);
        path = OpenFolder() + QLatin1Char('/') + name;
        std::unique_ptr<QFile> out = CreatePrivateFile(OpenFolder(), name);
        CopyThrough(*copy, *out);
    } else if (!QFileInfo::exists(path)) {
        // Only a link gets here. It is opened in place with no private copy, so changes made in
        // the other program go into the linked file itself.
        MessageBoxDlg(CannotOpen(), FileGoneText(path), mtError, TMsgDlgButtons(mbOK));
        return;
    }
    OpenDocument(window(), path, QStringLiteral("open"));
}

void TAttachPage::AttSaveClick()
{
    AttSave->setDown(true);
    TBusyCursorScope busy;
    struct Release
    {
        TAttachPage* page;
        ~Release() { page->AttSave->setDown(false); }
    } release{this};
    TSelectedAttachment row;
    if (!ReadSelectedAttachment(row, false))
        return;
    QString fileName = SourceFileName(row.Name);
    QString source = row.Name;
    // A folder copy is read through the file its check opened, never by its path again.
    std::unique_ptr<QFile> copy;
    // Stored contents need no file on disk, so only links and folder copies are checked. This
    // happens before the user is asked for a target, and a missing file is reported first.
    if (row.Kind != akStored) {
        fileName = AttachmentDisplayName(row.Name, row.LongName, row.Kind == akFolderCopy);
        bool found = QFileInfo::exists(source);
        if (row.Kind == akFolderCopy) {
            source = AttachmentPath(row.Name);
            const TAttachmentCopyState state = ResolveAttachmentCopy(row.Name, &copy);
            if (state == acsRefused) {
                ShowOutsideCopy(CannotOpen(), fileName, row.Name);
                return;
            }
            found = state == acsFound;
        }
        if (!found) {
            MessageBoxDlg(CannotOpen(), FileGoneText(source), mtError, TMsgDlgButtons(mbOK), 537);
            return;
        }
    }
    // Only the last suffix counts: report.pdf gives (*.pdf) (*.pdf), and data.tar.gz gives gz. arg
    // puts the suffix into both places of the pattern.
    const QString ext = QFileInfo(fileName).suffix();
    const QString filter = ext.isEmpty() ? QStringLiteral("All Files (*)")
                                         : QStringLiteral("(*.%1) (*.%1)").arg(ext);
    const QString target = PromptSaveFileName(window(), QStringLiteral("Save Attachment"), fileName, filter);
    if (target.isEmpty())
        return;
    // The contents are read after the target is chosen, so Cancel costs no transfer.
    if (row.Kind == akStored) {
        if (!ReadSelectedAttachment(row, true))
            return;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(out.errorString());
        if (out.write(row.Contents) != row.Contents.size())
            throw Exception(out.errorString());
        return;
    }
    if (copy) {
        // Saving the copy over itself keeps it as it is.
        struct stat from, to;
        // Compares device and inode instead of names, so another path or a link to the same file
        // is recognised too. Opening the target empties it, which would destroy the copy before it
        // is read. When stat fails, as for a new file, the save goes on.
        if (::fstat(copy->handle(), &from) == 0 && ::stat(QFile::encodeName(target).constData(), &to) == 0
            && from.st_dev == to.st_dev && from.st_ino == to.st_ino)
            return;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(out.errorString());
        CopyThrough(*copy, out);
        return;
    }
    // Saving a link onto its own source must stop here, because the next step removes the target.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return;
    // QFile::copy does not overwrite, so a file the user chose to replace has to go first.
    QFile::remove(target);
    QFile in(source);
    if (!in.copy(target))
        throw Exception(in.errorString());
}

void TAttachPage::AttDeleteClick()
{
    // Taken before LocateSelectedAttachment opens the table, as that method does not pass on the
    // earlier state. Release uses it to close the table on each way out, including a refusal or a
    // No.
    const bool wasOpen = TabAttach->Active();
    struct Release
    {
        TAttachPage* page;
        bool wasOpen;
        ~Release() { page->EndCommand(wasOpen); }
    } release{this, wasOpen};
    if (!LocateSelectedAttachment())
        return;
    EditRequest();
    const QString name = TabAttach->FieldByName(fn_Name)->AsString();
    const int kind = TabAttach->FieldByName(fn_Type)->AsInteger();
    const QString display = AttachmentDisplayName(name, TabAttach->FieldByName(fnLong_Name_)->AsString(), kind == akFolderCopy);
    // Checked before the question, so the user is not asked about a delete that would be refused.
    // A missing file does not stop the command: its row can still be removed.
    if (kind == akFolderCopy && !name.isEmpty() && CheckCopyQuietly(name) == acsRefused) {
        ShowOutsideCopy(QStringLiteral("Cannot Delete Attachment"), display, name);
        return;
    }
    if (MessageBoxDlg(QStringLiteral("Confirm Delete Attachment"), QStringLiteral("Delete Attachment: ") + display + QLatin1Char('?'),
                      mtConfirmation, mbYesNo) != mrYes)
        return;
    // The row goes first: a delete that fails keeps the row and its file.
    TabAttach->Delete();
    // Inside a transaction the row's delete can still be undone, and the row would then need its
    // file, so the name is only noted. Outside one the file goes at once. Links and stored
    // contents have no file in the folder to remove.
    if (kind == akFolderCopy && !name.isEmpty()) {
        TDatabase* db = TabAttach->Database();
        if (db && db->InTransaction())
            PendingFileDeletes << name;
        else
            DeleteAttachmentCopy(name);
    }
    CountAttachments();
    if (UpdateNoteTabs)
        UpdateNoteTabs();
}

// To be called once the transaction that deleted the rows is committed; any earlier, a rollback
// would bring back rows whose files are gone. The list is emptied afterwards, so a second call
// does nothing.
void TAttachPage::CommitPendingDeletes()
{
    for (const QString& name : std::as_const(PendingFileDeletes))
        DeleteAttachmentCopy(name);
    PendingFileDeletes.clear();
}
