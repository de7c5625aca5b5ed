// The Related page of the work-request window: the request's relations (peers, parent,
// children) in a grid with Goto and Delete, the relation still to be stored for a new
// peer, child or parent, and duplicating the request plainly or related to it.
//
// Kinds name what the other request is to this one: 0 peer, 1 parent, 2 child. "New
// Child" of request 42 leaves the pending relation (42, 1): after the new request's first
// save, 42 is its parent.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;
class TDataSet;
class TFilterTable;
class TRules;
class TTable;
class TZorvRelated;
class TZorvStringGrid;

class TRelatedPage : public QWidget
{
    Q_OBJECT
public:
    // Log is the window's request table, Related its services object's relation list
    // (both outlive the page); Rules may be null.
    TRelatedPage(TFilterTable* Log, TZorvRelated* Related, TRules* Rules, QWidget* Parent = nullptr);

    TZorvStringGrid* RelGrid = nullptr;
    QPushButton* GotoRelButton = nullptr;
    QPushButton* AddRelButton = nullptr;
    QPushButton* DelRelButton = nullptr;
    QPushButton* HelpRelBtn = nullptr;
    // " Related - <count> " after each load.
    QString Caption;
    int Count = 0;

    // Window services, each optional: a new request in the window (NewRecord), the page
    // caption, the project tree for a request (made when missing, not brought forward),
    // the Add Relationship dialog (the Add button stays disabled while unset).
    std::function<void()> NewRecord;
    std::function<void(const QString& Caption)> SetCaption;
    std::function<void(const QString& ID)> ShowProjectTree;
    // Runs on TabRelProbs, which stands on the request.
    std::function<void(TDataSet* Requests)> AddRelationship;

    // A second cursor on the request table, opened on the first Add: the Add Relationship
    // dialog reads the request from the table as it is stored now.
    TTable* TabRelProbs = nullptr;

    // The pending relation of a new request: the other request's ID and the kind.
    QString PendingID;
    int PendingKind = -1;
    bool HasPendingRelation() const { return !PendingID.isEmpty(); }
    void ClearPendingRelation();
    // After the new request's first save: relates it to the pending one ("Cannot Relate"
    // on failure), reloads and forgets the pending relation.
    void StorePendingRelation();

    void LoadRelations();
    // Goes to the request of the grid's current row; "Not Found" when it is gone. True
    // when found.
    bool GotoRelated();
    // Relates the request to another through the Add Relationship dialog; a request no
    // longer stored (deleted meanwhile) is reported and nothing runs.
    void AddRelButtonClick();
    void DeleteRelationClick();
    // New Peer (0), New Child (1), New Parent (2).
    void NewRelated(int Tag);
    // Duplicate: -1 plain, 0 as peer, 1 as child, 2 as parent.
    void Duplicate1Click(int Tag);

    // The window caption while a related request is being inserted ("Child of 42 -
    // title"); empty when none is pending.
    QString PendingCaption() const;
    // Copies a request into the new record: every field but the key, calculated fields,
    // the open and close dates, the status and protected fields; then the discussion and
    // approval marks cleared, the author the current user and the description's stamps
    // emptied.
    static void CopyRequestFields(TDataSet* Source, TDataSet* Target, TRules* Rules);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    int RequestID() const;
    void EditRequest();

    TFilterTable* m_log;
    TZorvRelated* m_related;
    TRules* m_rules;
    QString m_pendingTitle;
};
