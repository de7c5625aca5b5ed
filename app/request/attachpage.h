// The Attachments page of the work-request window: the request's attached files as a list
// with their desktop icons, and the commands that attach (button or dropped files), open,
// save a copy of and delete them. Each attachment is one LogAtt row: a link to a file on a
// network path (kind 0), a copy stored in the row (kind 1), or a copy in the server's
// attachment folder (kind 2, "Req_<id>_<no>_<name>").
//
// The page works on the window's request table (Log) and its data source; it owns the
// attachment table, its ID generator and, on SQL databases, the list query.
#pragma once

#include <QStringList>
#include <QWidget>
#include <vector>
#include <functional>

class QListWidget;
class QPushButton;
class TDataSet;
class TDataSource;
class TFilterTable;
class TQuery;
class TZorvUniqueID;

class TAttachPage : public QWidget
{
    Q_OBJECT
public:
    // Log and DataLog belong to the request window and outlive the page. Attach: the
    // window's table on LogAtt (hooked to the data module), or null for one of the page's own.
    TAttachPage(TFilterTable* Log, TDataSource* DataLog, TFilterTable* Attach = nullptr, QWidget* Parent = nullptr);
    ~TAttachPage() override;

    TFilterTable* TabAttach = nullptr;
    TZorvUniqueID* AttUniqueID = nullptr;
    QListWidget* ListView = nullptr;
    QPushButton* AttOpen = nullptr;
    QPushButton* AttAdd = nullptr;
    QPushButton* AttSave = nullptr;
    QPushButton* AttDelete = nullptr;
    QPushButton* AttachHelpButton = nullptr;
    // One hint per list item: "Linked to: ...", "Copied from: ..." or empty.
    QStringList Hints;
    // The number of attachments found by the last CountAttachments.
    int Count = 0;

    // The page's caption, " Attachments - " and the count, as the last CountAttachments made it.
    QString Caption;

    // Window services: the page captions (UpdateNoteTabs), this page's caption and showing
    // this page. Optional.
    std::function<void()> UpdateNoteTabs;
    std::function<void(const QString& Caption)> SetCaption;
    std::function<void()> ShowPage;

    // The request shown: its ID (first field of Log), whether it is being inserted and
    // whether it has been saved.
    int RequestID() const;
    bool Inserting() const;
    bool IsNewRequest() const;
    // The Attach button's test: right 1, the request saved and not being inserted.
    bool CanAttach() const;

    // Attach: the dialog with an empty path, then AddAttachment.
    void AddAttachmentClick();
    // Stores one attachment of the kind for the current request. A failed copy or load
    // raises and leaves no row (and no copy in the folder).
    void AddAttachment(const QString& Path, int Kind);
    // Dropped files, in order: the dialog for each; Cancel skips a file, OK with an empty
    // path ends the drop.
    void DropFiles(const QStringList& Paths);
    void AttOpenClick();
    void AttSaveClick();
    void AttDeleteClick();

    // Counts the attachments, sets the buttons and fills the list.
    void CountAttachments();
    // The buttons' states for the list as last read (CountAttachments sets them too).
    void UpdateButtons();

    // Puts TabAttach on the request (opened when needed) or off it; true when it was open.
    bool LinkAttachTable(bool Linked);
    // TabAttach on the selected (else focused) item's row; a beep or the box "Cannot Open
    // Attachment" and false when there is none.
    bool LocateSelectedAttachment();

    // The chosen row as Open and Save read it (the contents only when asked for).
    struct TSelectedAttachment
    {
        QString Name, LongName;
        int Kind = 0;
        QByteArray Contents;
    };
    bool ReadSelectedAttachment(TSelectedAttachment& Row, bool WithContents);

    // Stored names of deleted folder copies whose row delete waits in a transaction: removed by
    // CommitPendingDeletes once the request is saved, kept by ForgetPendingDeletes when
    // the edit is cancelled.
    QStringList PendingFileDeletes;
    void CommitPendingDeletes();
    void ForgetPendingDeletes() { PendingFileDeletes.clear(); }

    // Where a stored copy is written for opening: the user's private directory.
    static QString OpenFolder();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void TabAttachBeforePost(TDataSet* DataSet);
    void EditRequest();
    TDataSet* ListSource();
    // One attachment of the list.
    struct TListRow
    {
        int ID = 0;
        QString Name;
        QString LongName;
        int Kind = 0;
    };
    // The request's attachments in the list's order (the list query's rows), read with one
    // statement on a local database; false where the list query reads them.
    bool ReadListRows(int RequestID, std::vector<TListRow>& Rows);
    void EndCommand(bool WasOpen);

    TFilterTable* m_log;
    TDataSource* m_dataLog;
    TDataSource* m_attachSource = nullptr;
    TQuery* m_listQuery = nullptr;
};
