/*
 * Keeps links between requests as pairs of mirrored rows in the relation table, and reads them
 * back as lists, parent chains and child trees. Reads try a direct row reader on embedded
 * databases first and otherwise go through SelectRows, whose data set stays open until
 * CloseSelection. Relate and DeleteRelation write both rows of a link in one transaction, either
 * on the shared database or on a separate connection when an SQL transaction is already open.
 * LoadRelations and LoadTree fill the same record list, so each replaces what the other loaded.
 */
#include "services/relations.h"

#include "data/datasetroutines.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/rowreader.h"
#include "platform/db/servertraits.h"
#include "platform/db/table.h"
#include "services/tablefields.h"

#include <climits>

namespace {

const QString kCannotRelate = QStringLiteral("Cannot Relate: Cannot relate items.\r");

} // namespace

QString RelationKindToText(int Kind)
{
    switch (Kind) {
    case RelationPeer: return QStringLiteral("Peer");
    case RelationParent: return QStringLiteral("Parent");
    case RelationChild: return QStringLiteral("Child");
    default: return QStringLiteral("unknown");
    }
}

int TextToRelationKind(const QString& Text)
{
    // Relies on the kinds being consecutive numbers from RelationPeer to RelationChild;
    // DeleteRelation tests the same range.
    for (int kind = RelationPeer; kind <= RelationChild; ++kind) {
        if (Text.compare(RelationKindToText(kind), Qt::CaseInsensitive) == 0)
            return kind;
    }
    return -1;
}

// Gives the kind the other request's row must carry. If 5 has the row (5, Parent, 3), the mirror
// is (3, Child, 5); a peer link has the same kind on both sides. Applying it twice gives the first
// kind back.
int MirrorRelationKind(int Kind)
{
    if (Kind == RelationParent)
        return RelationChild;
    if (Kind == RelationChild)
        return RelationParent;
    return Kind;
}

QString GetDeleteRelationPrompt(int Kind)
{
    switch (Kind) {
    case RelationPeer: return QStringLiteral("Delete peer relationship?");
    case RelationParent:
    case RelationChild: return QStringLiteral("Delete parent / child relationship?");
    default: return QStringLiteral("Delete Relation");
    }
}

TZorvRelated::TZorvRelated(QObject* Owner, const QString& SessionName, const QString& DatabaseName,
                           const QString& DisplayField, const QString& RecordTable,
                           const QString& RelationTable)
    : QObject(Owner), m_sessionName(SessionName), m_databaseName(DatabaseName),
      m_displayField(DisplayField), m_recordTableName(RecordTable), m_relationTableName(RelationTable)
{
    auto makeTable = [this](const QString& name) {
        auto* table = new TFilterTable(this);
        table->SetSessionName(m_sessionName);
        table->SetDatabaseName(m_databaseName);
        table->SetTableName(name);
        return table;
    };
    m_relTable = makeTable(m_relationTableName);
    m_relTable->BeforeOpen = [this](TDataSet* d) { PrepareRelationDataSet(d); };
    // A second cursor on the relation table: DeleteAllRelations removes mirror rows through it
    // without moving the range that m_relTable is working through.
    m_mirrorTable = makeTable(m_relationTableName);
    m_mirrorTable->BeforeOpen = [this](TDataSet* d) { PrepareRelationDataSet(d); };
    m_recordTable = new TTable(this);
    m_recordTable->SetSessionName(m_sessionName);
    m_recordTable->SetDatabaseName(m_databaseName);
    m_recordTable->SetTableName(m_recordTableName);
    // The two queries exist only when IsSQL is set; SelectRows uses them under the same condition.
    if (IsSQL) {
        auto makeQuery = [this](const QString& sql) {
            auto* query = new TQuery(this);
            query->SetSessionName(m_sessionName);
            query->SetDatabaseName(m_databaseName);
            query->SetSQLText(sql);
            query->BeforeOpen = [this](TDataSet* d) { PrepareRelationDataSet(d); };
            return query;
        };
        const QString select = QStringLiteral("Select * from ") + m_relationTableName + QStringLiteral(" WHERE ")
                               + fnID_ + QStringLiteral(" = :ID");
        m_kindQuery = makeQuery(select + QStringLiteral(" AND ") + fnRelation_ + QStringLiteral(" = :Relation"));
        m_idQuery = makeQuery(select);
    }
    WriteTrace(QStringLiteral("ZorvRelated Created"),
               QStringLiteral("databasename=%1, SessionName=%2").arg(m_databaseName, m_sessionName));
}

TZorvRelated::~TZorvRelated() = default;

// Runs before each open of the relation tables and queries. Column fields are made only while the
// data set has none, which must be tested before the calculated name and title fields are ensured,
// as those would make the count non-zero. A query takes its fields from the relation table's
// definition.
void TZorvRelated::PrepareRelationDataSet(TDataSet* DataSet)
{
    if (DataSet->FieldCount() == 0) {
        if (dynamic_cast<TQuery*>(DataSet))
            CreateTableFields(*DataSet, m_sessionName, m_databaseName, m_relationTableName);
        else
            RecreateFields(*DataSet);
    }
    DataSet->OnCalcFields = [this](TDataSet* d) { CalcRelationFields(d); };
    EnsureField(*DataSet, fnRelation_Name_, ftString, 40)->SetVisible(true);
    EnsureField(*DataSet, fnTitle_, ftString, 80)->SetVisible(true);
}

void TZorvRelated::CalcRelationFields(TDataSet* DataSet)
{
    try {
        TField* other = DataSet->FindField(fnOther_ID_);
        // RecordExists also moves m_recordTable to the other request, and the title below is read
        // from that position. When the request is missing, both calculated fields stay unset.
        if (!other || other->IsNull() || !RecordExists(other->AsInteger()))
            return;
        DataSet->FieldByName(fnRelation_Name_)->SetAsString(
            RelationKindToText(DataSet->FieldByName(fnRelation_)->AsInteger()));
        DataSet->FieldByName(fnTitle_)->SetAsString(m_recordTable->FieldByName(m_displayField)->AsString());
    } catch (const Exception& e) {
        // A title that cannot be read leaves the row without it; the list still shows.
        TraceIgnored(QStringLiteral("Related Exception: ") + DataSet->ClassName(), e);
    }
}

// Leaves m_recordTable open and positioned on the request when it is found; CalcRelationFields
// depends on this.
bool TZorvRelated::RecordExists(int ID)
{
    if (!m_recordTable->Active())
        m_recordTable->Open();
    return m_recordTable->FindKey({ID});
}

// Selects the rows of one request, of one kind or, with Kind -1, of all kinds. The result is one
// of the shared data sets, so the next call replaces it; callers copy what they need and then call
// CloseSelection.
TDataSet* TZorvRelated::SelectRows(int ID, int Kind)
{
    if (IsSQL) {
        TQuery* query = Kind == -1 ? m_idQuery : m_kindQuery;
        // Closed first so that the open below runs the query again with the new parameter values.
        query->Close();
        query->ParamByName(QStringLiteral("ID"))->SetAsInteger(ID);
        if (Kind != -1)
            query->ParamByName(QStringLiteral("Relation"))->SetAsInteger(Kind);
        query->Open();
        m_dataSet = query;
        return query;
    }
    if (!m_relTable->Active())
        m_relTable->Open();
    // The key order is ID, relation, other ID. For request 7 and all kinds the range runs from (7,
    // -1, -1) to (7, 32767, INT_MAX); for one kind the middle value is the same at both ends.
    if (Kind == -1)
        m_relTable->SetRange({ID, -1, -1}, {ID, 32767, INT_MAX});
    else
        m_relTable->SetRange({ID, Kind, -1}, {ID, Kind, INT_MAX});
    m_dataSet = m_relTable;
    return m_relTable;
}

void TZorvRelated::CloseSelection()
{
    if (m_dataSet == m_relTable)
        m_relTable->Close();
    else if (m_dataSet)
        m_dataSet->Close();
}

// The return value tells whether the fast path could answer, not whether links exist: false sends
// the caller to SelectRows, while true with an empty list means there are none. Limit lets a
// caller stop as soon as it knows enough.
bool TZorvRelated::ReadOtherIDs(int ID, int Kind, int Limit, QList<int>& Others)
{
    Others.clear();
    if (IsSQL)
        return false;
    TDatabase* db = m_relTable->Database();
    if (!db || db->IsSQLBased())
        return false;
    const QString sql =
        QStringLiteral("SELECT %4 FROM %1 WHERE %2 = ? AND %3 BETWEEN ? AND ? AND %4 BETWEEN -1 AND ? ORDER BY %3, %4 LIMIT ?")
            .arg(m_relationTableName, fnID_, fnRelation_, fnOther_ID_);
    // The same bounds as the ranges in SelectRows: all kinds give BETWEEN -1 AND 32767, and one
    // kind is used as both ends.
    const QVariantList values{ID, Kind == -1 ? -1 : Kind, Kind == -1 ? 32767 : Kind, INT_MAX, Limit};
    std::unique_ptr<TRowReader> reader = db->OpenRowReader(sql, values, m_relationTableName);
    if (!reader)
        return false;
    TRawValue other;
    while (reader->Next(&other))
        Others << reader->IntOf(other, 0);
    return true;
}

// One row is enough to decide, hence the limit of 1. The fallback closes its selection again, so
// no range or open query is left behind.
bool TZorvRelated::HasRelation(int ID, int Kind)
{
    // A list's calculated fields ask this for every row.
    if (QList<int> others; ReadOtherIDs(ID, Kind, 1, others))
        return !others.isEmpty();
    TDataSet* rows = SelectRows(ID, Kind);
    const bool found = !rows->IsEmpty();
    CloseSelection();
    return found;
}

// Fills m_records with a single joined query instead of a title lookup per row. False means that
// this path is not available and m_records was not touched; LoadRelations then reads through the
// data sets.
bool TZorvRelated::ReadRelations(int ID)
{
    if (IsSQL)
        return false;
    TDatabase* db = m_relTable->Database();
    if (!db || db->IsSQLBased())
        return false;
    // The name of the request table's key is found once and kept. "-" records that the index does
    // not have exactly one field, so later calls turn to the fallback without opening the table
    // again.
    if (m_recordKey.isEmpty()) {
        const bool wasOpen = m_recordTable->Active();
        if (!wasOpen)
            m_recordTable->Open();
        TField* key = m_recordTable->IndexFieldCount() == 1 ? m_recordTable->IndexFields(0) : nullptr;
        m_recordKey = key ? key->FieldName() : QStringLiteral("-");
        if (!wasOpen)
            m_recordTable->Close();
    }
    if (m_recordKey == QLatin1String("-"))
        return false;
    // The range SelectRows sets on the relation index, in its order; the title is the
    // other request's, none when it is missing.
    const QString sql =
        QStringLiteral("SELECT r.%3, r.%4, o.%6, o.%7 FROM %1 r LEFT JOIN %5 o ON o.%6 = r.%4 WHERE r.%2 = ? AND "
                       "r.%3 BETWEEN -1 AND 32767 AND r.%4 BETWEEN -1 AND ? ORDER BY r.%3, r.%4")
            .arg(m_relationTableName, fnID_, fnRelation_, fnOther_ID_, m_recordTableName, m_recordKey,
                 m_displayField);
    std::unique_ptr<TRowReader> reader = db->OpenRowReader(sql, {ID, INT_MAX}, m_relationTableName);
    if (!reader)
        return false;
    m_records.clear();
    // The columns are relation, other ID, the joined request's key and its title. The key is null
    // when the LEFT JOIN found no request, which tells a missing request from one with an empty
    // title.
    TRawValue values[4];
    const auto integer = [&](int Column) { return reader->IntOf(values[Column], Column); };
    while (reader->Next(values)) {
        auto record = std::make_unique<TZorvRelatedRecord>();
        record->ID = ID;
        record->Relation = integer(0);
        record->OtherID = integer(1);
        // No title when the other request is gone.
        if (values[2].Storage != TRawValue::Null)
            record->Title = reader->TextOf(values[3], 3);
        m_records.push_back(std::move(record));
    }
    return true;
}

// Replaces the record list with the links of ID. The fallback gets its titles from the calculated
// field, which needs m_recordTable; that is why the table is closed on both ways out.
void TZorvRelated::LoadRelations(int ID)
{
    m_records.clear();
    m_loadedID = ID;
    if (ReadRelations(ID))
        return;
    TDataSet* rows = SelectRows(ID, -1);
    try {
        for (rows->First(); !rows->Eof(); rows->Next()) {
            auto record = std::make_unique<TZorvRelatedRecord>();
            record->ID = rows->FieldByName(fnID_)->AsInteger();
            record->Relation = rows->FieldByName(fnRelation_)->AsInteger();
            record->OtherID = rows->FieldByName(fnOther_ID_)->AsInteger();
            record->Title = rows->FieldByName(fnTitle_)->AsString();
            m_records.push_back(std::move(record));
        }
    } catch (const Exception&) {
        CloseSelection();
        m_recordTable->Close();
        throw;
    }
    CloseSelection();
    // The titles were read through the record table; it opens again when needed.
    m_recordTable->Close();
}

// Climbs from ID to its parent, and so on, until a request has no parent. With 7 below 4 and 4
// below 1 it returns 1, and List receives 1, 4, 7. A request with several parents gives -1 and a
// Message; a circle raises an exception. A request without a parent is its own root.
int TZorvRelated::FindRootRecord(int ID, QStringList* List, QString& Message)
{
    Message.clear();
    QSet<int> visited;
    int current = ID;
    try {
        for (;;) {
            // Tested before the parents are read, so a circle ends at the first request met twice
            // instead of looping forever.
            if (visited.contains(current))
                throw Exception(QStringLiteral("Links are corrupted.\rDelete the parent relationship for ")
                                + QString::number(current));
            visited.insert(current);
            if (List)
                List->insert(0, QString::number(current));
            QList<int> parents;
            // Two rows are enough to tell a single parent from several, so neither way of reading
            // goes further.
            if (!ReadOtherIDs(current, RelationParent, 2, parents)) {
                TDataSet* rows = SelectRows(current, RelationParent);
                for (rows->First(); !rows->Eof() && parents.size() < 2; rows->Next())
                    parents << rows->FieldByName(fnOther_ID_)->AsInteger();
            }
            if (parents.isEmpty())
                break;
            if (parents.size() > 1) {
                Message = QStringLiteral("Record %1 has more than one parent.").arg(current);
                current = -1;
                break;
            }
            current = parents.first();
        }
    } catch (const Exception&) {
        CloseSelection();
        throw;
    }
    CloseSelection();
    return current;
}

// Tells why X may not be put below Y, or returns an empty text. Y's chain is climbed to its root;
// if that is X, then Y already lies below X and the link would close a circle. With 1 above 2
// above 3, TreeCheck(1, 3) reports 1->2->3.
QString TZorvRelated::TreeCheck(int X, int Y)
{
    QStringList chain;
    QString message;
    const int root = FindRootRecord(Y, &chain, message);
    // A request with several parents on Y's chain refuses the link too, as no single root can be
    // compared.
    if (!message.isEmpty())
        return message;
    // Comparing the root alone is enough because Refusal has already made sure that X has no
    // parent: if X is above Y at all, it is at the top. A chain of one entry is Y itself.
    if (root == X && chain.size() > 1)
        return QStringLiteral("Record %1 is already a child in this tree.").arg(Y) + QStringLiteral("\r\r")
               + QStringLiteral("Linkage: ") + chain.join(QStringLiteral("->"));
    return QString();
}

// An empty text means the link is allowed. Whichever request would become the child must not have
// a parent yet, and the new parent must not lie below it. Peer links are not restricted. Corrupted
// links raise an exception from FindRootRecord instead of giving a text.
QString TZorvRelated::Refusal(int A, int B, int Kind)
{
    if (Kind == RelationParent) {
        if (HasRelation(A, RelationParent))
            return QStringLiteral("Record %1 already has a parent.").arg(A);
        return TreeCheck(A, B);
    }
    if (Kind == RelationChild) {
        if (HasRelation(B, RelationParent))
            return QStringLiteral("Record %1 already has a parent.").arg(B);
        return TreeCheck(B, A);
    }
    return QString();
}

// Needs m_relTable open and without a range. An existing row is left as it is, so relating twice
// makes no duplicate, and a link with only one of its rows gets the other.
void TZorvRelated::InsertIfMissing(int ID, int Kind, int OtherID)
{
    if (m_relTable->FindKey({ID, Kind, OtherID}))
        return;
    m_relTable->Insert();
    m_relTable->FieldByName(fnID_)->SetAsInteger(ID);
    m_relTable->FieldByName(fnOther_ID_)->SetAsInteger(OtherID);
    m_relTable->FieldByName(fnRelation_)->SetAsInteger(Kind);
    m_relTable->Post();
}

bool TZorvRelated::DeleteIfFound(int ID, int Kind, int OtherID)
{
    // The lookup also positions the table, and Delete removes the row it stands on.
    if (!m_relTable->FindKey({ID, Kind, OtherID}))
        return false;
    m_relTable->Delete();
    return true;
}

// Every change of the relation table runs in one transaction of its own (unless the
// caller already holds one), so a link never stays without its mirror. On an SQL server
// the table is also locked for the transaction: the checks of Relate read rows that
// another desktop may be about to write.
bool TZorvRelated::BeginWrite(TDatabase*& Database)
{
    Database = m_relTable->Database();
    if (!Database->Connected())
        Database->Open();
    // False tells the caller that the transaction belongs to someone else; handed on to EndWrite,
    // it keeps that transaction open.
    if (Database->InTransaction())
        return false;
    Database->StartTransaction();
    try {
        LockTableForTransaction(*Database, m_relationTableName);
    } catch (const Exception&) {
        // The caller has not yet been told that it owns the transaction, so it must be ended here.
        Database->Rollback();
        throw;
    }
    return true;
}

// Does nothing when the transaction was joined. The InTransaction test lets an error handler call
// it even if the transaction has already ended.
void TZorvRelated::EndWrite(TDatabase* Database, bool Own, bool Success)
{
    if (Own && Database->InTransaction()) {
        if (Success)
            Database->Commit();
        else
            Database->Rollback();
    }
}

// The request window holds a transaction for as long as its edit lasts, and a link written
// in it would wait there, unseen by the other desktops, whose checks would pass meanwhile
// (a request with two parents); a table lock taken in it would keep every other desktop
// waiting for this one's Save. So a link made or removed during that transaction is
// written on a connection of its own under the table's lock and committed at once, as on
// the embedded tables: the checks, read through the window's connection once the lock is
// held, see every link the others committed before.
bool TZorvRelated::WritesOnOwnConnection()
{
    TDatabase* database = m_relTable->Database();
    if (!database->Connected())
        database->Open();
    // Both conditions are needed: embedded databases, and servers with no open transaction, take
    // the BeginWrite path.
    return database->IsSQLBased() && database->InTransaction();
}

std::unique_ptr<TDatabase> TZorvRelated::OpenOwnConnection()
{
    static int connections = 0;
    TDatabase* main = m_relTable->Database();
    auto own = std::make_unique<TDatabase>();
    // The counter gives each connection a name of its own, such as the main name followed by
    // _LINKS_1 and then _LINKS_2. Driver and parameters are those of the main database.
    own->SetDatabaseName(main->DatabaseName() + QStringLiteral("_LINKS_") + QString::number(++connections));
    own->SetDriverName(main->DriverName());
    own->Params() = main->Params();
    own->SetLoginPrompt(false);
    own->Open();
    own->StartTransaction();
    try {
        LockTableForTransaction(*own, m_relationTableName);
    } catch (const Exception&) {
        own->Rollback();
        throw;
    }
    // Handed over with its transaction open and the table locked; the caller must commit or roll
    // back.
    return own;
}

void TZorvRelated::WriteLinkOnOwnConnection(int ID, int Kind, int OtherID, bool Insert, bool* Deleted)
{
    std::unique_ptr<TDatabase> own = OpenOwnConnection();
    try {
        if (Insert) {
            // Checked only now that the lock is held, so no other desktop can add a parent between
            // the check and the insert.
            const QString refusal = Refusal(ID, OtherID, Kind);
            if (!refusal.isEmpty())
                throw Exception(kCannotRelate + refusal);
        }
        // Both rows go and come back together: an existing link stays as it was.
        const QString del = QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3 = ? AND %4 = ?")
                                .arg(m_relationTableName, fnID_, fnRelation_, fnOther_ID_);
        // Deleting first also clears a link that has only one of its rows, so the inserts below
        // cannot meet an existing row.
        int gone = own->Execute(del, {ID, Kind, OtherID});
        gone += own->Execute(del, {OtherID, MirrorRelationKind(Kind), ID});
        // Either row counts: a link of which only one side was stored is still reported as
        // deleted.
        if (Deleted)
            *Deleted = gone > 0;
        if (Insert) {
            const QString ins = QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)")
                                    .arg(m_relationTableName, fnID_, fnRelation_, fnOther_ID_);
            own->Execute(ins, {ID, Kind, OtherID});
            own->Execute(ins, {OtherID, MirrorRelationKind(Kind), ID});
        }
        // Makes both rows visible to the other connections and ends the transaction that holds the
        // lock.
        own->Commit();
    } catch (const Exception&) {
        try {
            if (own->InTransaction())
                own->Rollback();
        } catch (const Exception& cleanup) {
            // The caller must see the first error; this one is only traced.
            TraceIgnored(QStringLiteral("Relate"), cleanup);
        }
        throw;
    }
}

// Changed is set even when nobody listens, so an owner can ask for it later.
void TZorvRelated::FireChange(const QString& ID)
{
    Changed = true;
    if (OnChange)
        OnChange(this, ID);
}

// Links two requests in both directions. Equal IDs and a missing other request are refused before
// any transaction starts; the parent rules are checked inside it.
void TZorvRelated::Relate(const QString& ID, const QString& OtherID, int Kind)
{
    const int a = StrToInt(ID.trimmed());
    const int b = StrToInt(OtherID.trimmed());
    if (a == b)
        throw Exception(QStringLiteral("Cannot relate an item to itself."));
    {
        // A table of its own, gone at the end of the block, so the position of the shared
        // m_recordTable is not disturbed.
        TTable records;
        records.SetSessionName(m_sessionName);
        records.SetDatabaseName(m_databaseName);
        records.SetTableName(m_recordTableName);
        records.Open();
        if (!records.FindKey({b}))
            throw Exception(QStringLiteral("Cannot relate records. \rRecord does not exist: %1.").arg(b));
    }
    if (WritesOnOwnConnection()) {
        WriteLinkOnOwnConnection(a, Kind, b, true, nullptr);
        FireChange(ID);
        return;
    }

    TDatabase* database = nullptr;
    const bool own = BeginWrite(database);
    // Separates a refusal from a failed write: OnChange fires in the handler only if writing had
    // begun.
    bool writing = false;
    try {
        const QString refusal = Refusal(a, b, Kind);
        if (!refusal.isEmpty())
            throw Exception(kCannotRelate + refusal);
        writing = true;
        if (!m_relTable->Active())
            m_relTable->Open();
        // The two rows start with different IDs, so a range left over for one request must not
        // limit the lookups.
        m_relTable->CancelRange();
        m_relTable->Refresh();
        InsertIfMissing(a, Kind, b);
        InsertIfMissing(b, MirrorRelationKind(Kind), a);
        EndWrite(database, own, true);
    } catch (const Exception&) {
        try {
            // A row still being inserted is dropped before the transaction is rolled back and the
            // table closed.
            if (m_relTable->State() == dsInsert)
                m_relTable->Cancel();
            EndWrite(database, own, false);
            m_relTable->Close();
        } catch (const Exception& cleanup) {
            // The caller must see the first error; this one is only traced.
            TraceIgnored(QStringLiteral("Relate"), cleanup);
        }
        if (writing)
            FireChange(ID);
        throw;
    }
    m_relTable->Close();
    FireChange(ID);
}

// Removes both rows of a link and returns true if at least one of them existed. A kind outside the
// known range deletes nothing, but the table is still closed and OnChange still fires.
bool TZorvRelated::DeleteRelation(const QString& ID, const QString& OtherID, int Kind)
{
    bool deleted = false;
    if (Kind >= RelationPeer && Kind <= RelationChild) {
        const int a = StrToInt(ID.trimmed());
        const int b = StrToInt(OtherID.trimmed());
        if (WritesOnOwnConnection()) {
            try {
                WriteLinkOnOwnConnection(a, Kind, b, false, &deleted);
            } catch (const Exception&) {
                // Listeners are told after a failure as well, before the error goes on to the
                // caller.
                FireChange(ID);
                throw;
            }
            FireChange(ID);
            return deleted;
        }
        TDatabase* database = nullptr;
        const bool own = BeginWrite(database);
        try {
            if (!m_relTable->Active())
                m_relTable->Open();
            m_relTable->CancelRange();
            deleted = DeleteIfFound(a, Kind, b);
            // DeleteIfFound stands left of the "or" so that the mirror is removed even when the
            // first row was already found.
            deleted = DeleteIfFound(b, MirrorRelationKind(Kind), a) || deleted;
            EndWrite(database, own, true);
        } catch (const Exception&) {
            try {
                EndWrite(database, own, false);
                m_relTable->Close();
            } catch (const Exception& cleanup) {
                // The caller must see the first error; this one is only traced.
                TraceIgnored(QStringLiteral("DeleteRelation"), cleanup);
            }
            FireChange(ID);
            throw;
        }
    }
    m_relTable->Close();
    FireChange(ID);
    return deleted;
}

// Removes every link of a request from both sides, for instance (5, Parent, 3) together with (3,
// Child, 5). Unlike Relate and DeleteRelation it neither sets Changed nor fires OnChange.
void TZorvRelated::DeleteAllRelations(int ID)
{
    TDatabase* database = nullptr;
    const bool own = BeginWrite(database);
    try {
        if (database->IsSQLBased()) {
            const QString del = QStringLiteral("Delete from ") + m_relationTableName + QStringLiteral(" WHERE ");
            // The first statement removes the request's own rows, the second the mirrors stored
            // under the other requests.
            database->Execute(del + fnID_ + QStringLiteral(" = ?"), {ID});
            database->Execute(del + fnOther_ID_ + QStringLiteral(" = ?"), {ID});
        } else {
            if (!m_relTable->Active())
                m_relTable->Open();
            if (!m_mirrorTable->Active())
                m_mirrorTable->Open();
            m_relTable->SetRange({ID, -1, -1}, {ID, 32767, INT_MAX});
            // Each pass deletes the current row, so the range shrinks until it is empty and no
            // Next is needed. Kind and other ID are read first because the mirror's key is built
            // from them. A mirror that is not there is skipped.
            while (!m_relTable->IsEmpty()) {
                const int kind = m_relTable->FieldByName(fnRelation_)->AsInteger();
                const int other = m_relTable->FieldByName(fnOther_ID_)->AsInteger();
                if (m_mirrorTable->FindKey({other, MirrorRelationKind(kind), ID}))
                    m_mirrorTable->Delete();
                m_relTable->Delete();
            }
        }
        EndWrite(database, own, true);
    } catch (const Exception&) {
        try {
            EndWrite(database, own, false);
            m_relTable->Close();
            m_mirrorTable->Close();
        } catch (const Exception& cleanup) {
            // The caller must see the first error; this one is only traced.
            TraceIgnored(QStringLiteral("DeleteAllRelations"), cleanup);
        }
        throw;
    }
    m_relTable->Close();
    m_mirrorTable->Close();
}

// Appends the descendants of ID depth first, each child directly followed by its own children.
// m_recordTable must be open, which LoadTree sees to. Visited is shared by the whole walk, so a
// request that can be reached twice is listed once.
void TZorvRelated::LoadChildren(int ID, int Level, QSet<int>& Visited)
{
    QList<int> children;
    TDataSet* rows = SelectRows(ID, RelationChild);
    try {
        for (rows->First(); !rows->Eof(); rows->Next())
            children.append(rows->FieldByName(fnOther_ID_)->AsInteger());
    } catch (const Exception&) {
        CloseSelection();
        throw;
    }
    // Closed before the recursion, which selects rows through the same data set; the IDs were
    // copied for that reason.
    CloseSelection();
    for (int child : children) {
        if (Visited.contains(child)) {
            WriteTrace(QStringLiteral("LoadTree"),
                       QStringLiteral("Links are corrupted: %1 met again below %2").arg(child).arg(ID));
            continue;
        }
        Visited.insert(child);
        // A child whose request is gone is left out together with everything below it. The title
        // is read before the recursion moves the table on.
        if (!m_recordTable->FindKey({child}))
            continue;
        auto record = std::make_unique<TZorvRelatedRecord>();
        record->ID = child;
        // The record is written from the child's side: ID is the child and OtherID its parent.
        record->Relation = RelationParent;
        record->OtherID = ID;
        record->Title = m_recordTable->FieldByName(m_displayField)->AsString();
        record->Level = Level;
        m_records.push_back(std::move(record));
        LoadChildren(child, Level + 1, Visited);
    }
}

// Loads the tree below ID, or below its topmost parent with FromRoot, and lists the IDs in walking
// order. The starting request itself is not in the list; m_loadedID holds it.
void TZorvRelated::LoadTree(int ID, QStringList& List, bool FromRoot)
{
    if (!m_recordTable->Active())
        m_recordTable->Open();
    try {
        if (FromRoot) {
            QString message;
            ID = FindRootRecord(ID, nullptr, message);
        }
        // Cleared only after the climb, so links that run in a circle raise their error while the
        // former records and List are still in place.
        m_records.clear();
        List.clear();
        m_loadedID = ID;
        if (m_recordTable->FindKey({ID})) {
            // The start counts as visited, so a loop leading back to it does not list it as its
            // own descendant.
            QSet<int> visited{ID};
            LoadChildren(ID, 1, visited);
        }
        for (const auto& record : m_records)
            List << QString::number(record->ID);
    } catch (const Exception&) {
        m_recordTable->Close();
        throw;
    }
    m_recordTable->Close();
}
