// The Notes page of the work-request window: the request's notes (LogCmt) under one memo
// with numbered tabs, the oldest note " 1 ", and the two marked kinds of note: the
// discussion note (type 1, "_Discuss_Cmt" of the request) and the flag note (type 100,
// "_Flag_Cmt", addressed to people listed in "_Recipients"). Note IDs are handed out
// negative, each new note one below the lowest of its request, so the newest note has the
// lowest ID.
#pragma once

#include "app/request/attentionform.h"

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class TDataSet;
class TDataSource;
class TFilterTable;
class TVeskDBEdit;
class TVeskDBMemo;
class TZorvTabSet;
class TZorvUniqueID;

class TNotesPage : public QWidget, public TAttentionNotes
{
    Q_OBJECT
public:
    // Log and DataLog belong to the request window and outlive the page. Comments: the
    // window's notes table (on LogCmt, linked to DataLog, hooked to the data module), or
    // null for one of the page's own.
    TNotesPage(TFilterTable* Log, TDataSource* DataLog, TFilterTable* Comments = nullptr, QWidget* Parent = nullptr);
    ~TNotesPage() override;

    TFilterTable* TabComments = nullptr;
    TDataSource* Datacomments = nullptr;
    // The read-only list of the request's notes (a linked table, on SQL a query).
    TDataSet* NotesSource = nullptr;
    TZorvUniqueID* CmtUniqueID = nullptr;
    TVeskDBMemo* Com_COMMENT = nullptr;
    TVeskDBEdit* Com_UPDATED_BY = nullptr;
    TVeskDBEdit* Com_DATE = nullptr;
    QLabel* MemoLabel = nullptr;
    TZorvTabSet* Comtab = nullptr;
    QPushButton* ShowDescButton = nullptr;
    QPushButton* AddCommentButton = nullptr;
    QPushButton* DeleteMemoButton = nullptr;
    QPushButton* ClearMarkButton = nullptr;
    QPushButton* CommentHelpButton = nullptr;
    QPixmap DiscussImage, FlagImage;

    // " Notes - <count> " after each tab rebuild, and the count.
    QString Caption;
    int NoteCount = 0;
    // Set while the notes summary stores the request: the request's before-post step then
    // skips its checks.
    bool NotesSummaryRunning = false;

    // Window services, each optional.
    std::function<void(const QString& Caption)> SetCaption;
    std::function<void()> ShowNotesPage;
    std::function<void()> RefreshDisplay;
    std::function<void()> ShowFlags;        // the flag and discuss marks
    std::function<void()> CalcFields;       // the request's calculated fields, while editing
    std::function<bool()> ChildRowsChanged; // any child row posted or deleted since the save
    std::function<bool()> IsSaving;         // the request's before-post step is running
    std::function<void()> UpdateResolutionCaption; // step 1 of the tab rebuild
    std::function<void()> UpdateAttachments; // step 8 of the tab rebuild

    int RequestID() const override;
    bool Inserting() const;
    // The request is being edited or inserted: its edit's transaction holds the page's writes.
    bool RequestEditing() const;
    // Starts the request's edit (and the current note's) when it is browsing.
    void EditRequest();

    void UpdateNoteTabs() override;
    // ReadNotes false: the notes of the request are as read last (a save that did not
    // change them); the tabs are built again from them.
    void UpdateNoteTabs(bool ReadNotes);
    void UpdateNotesSummary();
    void ClearDiscussMarker();
    void EnableClearMarker();
    void SelectNoteTab(int NoteID);
    void AddComment();
    // Delete with its question ("Confirm Delete"); true when the note was deleted.
    bool DeleteMemoButtonClick();
    void ClearMarkButtonClick();
    void DiscussBtnClick();
    void FlagButtonClick();
    void ComtabChange(int Index);
    // The data module's after-post work ends here: an inserted note without text is
    // deleted again, the Clear button and the display refreshed.
    void ChildTablePosted();
    // The pending note follows the request: posted with it, or cancelled with it.
    void PostPendingNote();
    void CancelPendingNote();

    // The delete question's text for the current note.
    QString DeletePrompt() const;
    // The note IDs of the request's discussion and flag markers (0 for none).
    int DiscussNoteID() const override;
    int FlagNoteID() const override;

    // What the Attention dialog works on.
    TFilterTable* AttentionTable() const override { return TabComments; }
    TDataSource* AttentionSource() const override { return Datacomments; }
    const QPixmap& AttentionImage(bool Flag) const override { return Flag ? FlagImage : DiscussImage; }

protected:
    // The tabs are rebuilt when the note memo gets or loses the focus.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void TabCommentsBeforePost(TDataSet* DataSet);
    void TabCommentsBeforeDelete(TDataSet* DataSet);
    void TabCommentsNewRecord(TDataSet* DataSet);
    void ReadNotesSource();
    int LogInt(const QString& Field) const;

    TFilterTable* m_log;
    TDataSource* m_dataLog;
    bool m_updatingTabs = false;
    // The stored notes counted at the last read, and the request they belong to.
    int m_storedNotes = 0;
    int m_storedNotesOf = -1;
    bool m_lastPostedInsert = false;
};
