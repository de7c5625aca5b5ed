// Relations between work requests: peers, and parent/child trees.
//
// Every link is stored twice in the relation table, once for each request: A -> B with
// kind k and B -> A with the mirrored kind (peer stays peer, parent and child swap). The
// kind is the role of the other request: 1 means "the other request is my parent". A
// request has at most one parent, and trees have no loops: Relate checks both, and holds
// the relation table for the check and the two writes, so two desktops relating at the
// same moment cannot build a loop between them nor leave a link without its mirror.
// Walks over trees keep the requests they met, so a loop already stored in the data ends
// the walk instead of recursing without end.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TDatabase;
class TFilterTable;
class TQuery;
class TTable;

constexpr int RelationPeer = 0;
constexpr int RelationParent = 1;
constexpr int RelationChild = 2;

// One loaded relation.
class TZorvRelatedRecord : public QObject
{
public:
    explicit TZorvRelatedRecord(QObject* Owner = nullptr) : QObject(Owner) {}
    int ID = 0;
    int Relation = 0;
    int OtherID = 0;
    QString Title;
    // In a tree load: 1 for a direct child, one more for each generation below.
    int Level = 0;
};

class TZorvRelated : public QObject
{
public:
    // The relation datasets get the calculated fields Relation_Name_ (the kind's name)
    // and Title_ (DisplayField of the other request in RecordTable), both empty when the
    // other request is missing.
    TZorvRelated(QObject* Owner, const QString& SessionName, const QString& DatabaseName,
                 const QString& DisplayField, const QString& RecordTable,
                 const QString& RelationTable);
    ~TZorvRelated() override;

    // True when the request has at least one relation of the kind (-1: any kind).
    bool HasRelation(int ID, int Kind);
    // Loads every relation of the request, any kind, in index order (kind, other ID).
    void LoadRelations(int ID);
    int Count() const { return int(m_records.size()); }
    TZorvRelatedRecord* GetRelation(int Index) const { return m_records.at(size_t(Index)).get(); }
    // The request whose relations or tree were loaded last.
    int LoadedID() const { return m_loadedID; }

    // Links ID and OtherID with the kind (the role OtherID takes for ID) and its mirror.
    // Raises Exception: "Cannot relate an item to itself.", "Cannot relate records.
    // \rRecord does not exist: <other>." and, for a second parent or a loop, "Cannot
    // Relate: Cannot relate items.\r" followed by the reason. An existing link is kept as
    // it is (no duplicate rows). On any failure nothing of the link is stored.
    void Relate(const QString& ID, const QString& OtherID, int Kind);
    // Deletes the link (ID, Kind, OtherID) and its mirror, each when found, together; true
    // when a row was deleted. A kind outside 0..2 deletes nothing.
    bool DeleteRelation(const QString& ID, const QString& OtherID, int Kind);
    // Deletes every link of the request in both directions, together.
    void DeleteAllRelations(int ID);
    // The root of the request's tree: follows the parents up. List (optional) receives
    // the chain, root first. A request with two parents gives -1 and Message "Record <id>
    // has more than one parent."; a loop raises Exception "Links are corrupted.\rDelete
    // the parent relationship for <id>".
    int FindRootRecord(int ID, QStringList* List, QString& Message);
    // Loads the subtree below the request (below its root with FromRoot) as records with
    // their levels, depth first in index order, and lists their IDs. Children missing
    // from the record table are left out; a request met twice (a loop in the stored
    // links) is not walked again.
    void LoadTree(int ID, QStringList& List, bool FromRoot);

    TFilterTable* RelationTable() const { return m_relTable; }
    TTable* RecordTable() const { return m_recordTable; }
    // The dataset of the last selection of rows.
    TDataSet* DataSet() const { return m_dataSet; }

    // Set by every relate and delete; the work-request window clears it after refreshing.
    bool Changed = false;
    // After every relate and every single delete, with the request ID text.
    std::function<void(TZorvRelated* Sender, const QString& ID)> OnChange;

private:
    TDataSet* SelectRows(int ID, int Kind);
    // The other IDs of ID's relations of Kind (-1: any), in the relation index's order, at
    // most Limit of them: the rows SelectRows gives, read with one statement on a local
    // database (no table opened and closed for a look-up). False where they are read
    // through SelectRows.
    bool ReadOtherIDs(int ID, int Kind, int Limit, QList<int>& Others);
    // Every relation of ID into m_records as LoadRelations gives them, the other request's
    // title joined in, with one statement on a local database. False where they are read
    // through SelectRows.
    bool ReadRelations(int ID);
    void CloseSelection();
    void PrepareRelationDataSet(TDataSet* DataSet);
    void CalcRelationFields(TDataSet* DataSet);
    bool RecordExists(int ID);
    QString Refusal(int A, int B, int Kind);
    QString TreeCheck(int X, int Y);
    void InsertIfMissing(int ID, int Kind, int OtherID);
    bool DeleteIfFound(int ID, int Kind, int OtherID);
    void LoadChildren(int ID, int Level, QSet<int>& Visited);
    bool WritesOnOwnConnection();
    // A connection of its own to the relation table's database, in a transaction that holds
    // the table's lock.
    std::unique_ptr<TDatabase> OpenOwnConnection();
    // Writes (Insert) or deletes the link and its mirror on a connection of its own,
    // committed at once; a write is checked first as Relate checks it.
    void WriteLinkOnOwnConnection(int ID, int Kind, int OtherID, bool Insert, bool* Deleted);
    bool BeginWrite(TDatabase*& Database);
    void EndWrite(TDatabase* Database, bool Own, bool Success);
    void FireChange(const QString& ID);

    QString m_sessionName;
    QString m_databaseName;
    QString m_displayField;
    QString m_recordTableName;
    QString m_relationTableName;
    std::vector<std::unique_ptr<TZorvRelatedRecord>> m_records;
    int m_loadedID = -1;
    TFilterTable* m_relTable = nullptr;
    TFilterTable* m_mirrorTable = nullptr;
    TTable* m_recordTable = nullptr;
    TQuery* m_kindQuery = nullptr;
    TQuery* m_idQuery = nullptr;
    TDataSet* m_dataSet = nullptr;
    // The record table's key column, learnt once; "-" when it has no single one.
    QString m_recordKey;
};

// "Peer", "Parent", "Child"; "unknown" for other kinds.
QString RelationKindToText(int Kind);
// The kind of a name (ignoring case); -1 when unknown.
int TextToRelationKind(const QString& Text);
// The kind of the mirror row: peer stays peer, parent and child swap.
int MirrorRelationKind(int Kind);
// The question before a delete: "Delete peer relationship?" (0), "Delete parent / child
// relationship?" (1, 2), "Delete Relation" otherwise.
QString GetDeleteRelationPrompt(int Kind);
