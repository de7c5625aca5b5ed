// TTable: a dataset on one table of a database, walked in the order of an index.
#pragma once

#include "platform/db/batchmove.h"
#include "platform/db/dataset.h"

#include <QStringList>
#include <memory>
#include <vector>

class TDatabase;
class TDataSource;
class TSession;
struct TLockHolder;

// A table of a database, in the order of its current index: IndexName (an index of
// IndexDefs), else IndexFieldNames (any ";"-list of fields), else the primary key (for a
// table without one, the order rows were added).
//
// DatabaseName names a TDatabase of the session (or is a directory path, for which the
// session makes a local database on first use). TableName is the table's name; a trailing
// extension (".db", ".DB", ".dbf") is ignored, names compare ignoring case.
//
// Rows are read in windows of a few hundred, by keyset on the index fields, so a table of
// any size opens and walks without being loaded; FindKey and Locate run indexed queries.
// No statement stays open between calls, so readers never hold the database against
// writers of other processes.
//
// Multi-user on local databases: opening registers a shared open lock on the table,
// Exclusive an exclusive one (refused with DBIERR_FILEBUSY when others have the table
// open; others' opens refused with DBIERR_FILELOCKED); Edit locks the record against
// other sessions (DBIERR_LOCKED "Record locked by another user." naming the holder) and
// re-reads it; Post or Cancel releases the lock. Locks of crashed processes are dropped.
//
// Ranges restrict the rows to those whose index fields lie between a start and an end key
// (a shorter key restricts the leading fields only). With a MasterSource the table is
// restricted to the rows whose MasterFields' index fields equal the master's current
// values, following the master as it moves; a record inserted there gets the master's
// values in those fields before OnNewRecord runs. Setting or cancelling a range, a master
// change and emptying the table go to the first row of the table itself (TDataSet::First),
// also in a class that walks a view of its rows.
class TTable : public TDataSet
{
public:
    explicit TTable(QObject* owner = nullptr);
    ~TTable() override;
    QString ClassName() const override { return QStringLiteral("TTable"); }

    // --- where the table is
    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& name);
    QString SessionName() const { return m_sessionName; }
    void SetSessionName(const QString& name);
    QString TableName() const { return m_tableName; }
    QString SourceTableName() const override { return m_tableName; }
    void SetTableName(const QString& name);
    TTableType TableType() const { return m_tableType; }
    void SetTableType(TTableType type) { m_tableType = type; }
    // The database object the table uses (resolved through the session; created for a
    // directory name). Raises EDatabaseError when the name is unknown.
    TDatabase* Database() const;
    TSession* Session() const;
    bool Exclusive() const { return m_exclusive; }
    void SetExclusive(bool value);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);

    // --- order
    QString IndexName() const { return m_indexName; }
    // Switches the order to that index (empty: primary key). On an open table the current
    // record stays current. Raises EDBEngineError DBIERR_NOSUCHINDEX for an unknown name.
    void SetIndexName(const QString& name);
    QString IndexFieldNames() const { return m_indexFieldNames; }
    // Orders by the ";"-list of fields (empty: primary key); clears IndexName.
    void SetIndexFieldNames(const QString& names);
    // Index definitions of the table (read from the database when the table is opened or
    // by IndexDefs().Update()).
    TIndexDefs& IndexDefs() { return m_indexDefs; }
    // Number and fields of the current order's key.
    int IndexFieldCount() const;
    TField* IndexFields(int index) const;
    void GetIndexNames(QStringList& list);

    // --- keys and ranges
    // Finds the record whose current index fields equal the values (the first of them when
    // fewer values than index fields are given). A null value matches null. True and the
    // record current when found; false and the position unchanged when not.
    bool FindKey(const QVariantList& keyValues);
    // Reads in one statement the records that FindKey would find for each of the keys,
    // so that FindKey with one of them (alone) takes the record from memory instead of
    // running a statement per record: a list walking its view reads a page this way. Only
    // where the order is the table's one-column integer primary key on a local database;
    // elsewhere it does nothing. A kept record is served only while FindKey's statement
    // would be the same (order, range, master values, columns); DropReadAhead, close,
    // refresh, edit, post, delete and a new order drop them. Other users' changes are not
    // seen in what is kept: keep it for one page, then drop it.
    void ReadAheadKeys(const std::vector<qint64>& keys);
    // True when the key was among those read ahead (found or not).
    bool ReadAheadHas(qint64 key) const;
    void DropReadAhead();
    // Goes to the first record whose index key is >= the values (the end when none).
    void FindNearest(const QVariantList& keyValues);
    // CancelRange removes the range in force.
    void CancelRange();
    // Sets start and end key values and applies the range in one call.
    void SetRange(const QVariantList& startValues, const QVariantList& endValues);
    // When true, the start (end) key itself is outside the range.
    void SetKeyExclusive(bool value) { m_keyExclusive = value; }
    // True while a range (or master restriction) is in force.
    bool RangeActive() const;

    // --- master-detail
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* source);
    // ";"-list of master fields matched, in order, to the leading fields of the index.
    QString MasterFields() const { return m_masterFields; }
    void SetMasterFields(const QString& fields);

    // --- table management (the table must be closed unless said otherwise)
    // True when the table exists in its database.
    bool Exists();
    // Creates the table from FieldDefs and IndexDefs (an existing one is replaced).
    void CreateTable();
    // A table created with this set keeps its rows in the order of its primary key, in
    // the key's own structure, where the engine can (local tables: SQLite's WITHOUT
    // ROWID): the same columns, keys and rows to every reader, one structure less to
    // write. Key columns then never hold NULL. No effect without a primary key, with an
    // auto-increment one, or on SQL servers.
    void SetRowsInKeyOrder(bool value) { m_rowsInKeyOrder = value; }
    void DeleteTable();
    void RenameTable(const QString& newTableName);
    // Deletes all rows (needs no other users on a local table: DBIERR_FILEBUSY otherwise).
    void EmptyTable();
    // Adds an index; an open table keeps its position.
    void AddIndex(const QString& name, const QString& fields, TIndexOptions options,
                  const QString& descFields = QString());
    void DeleteIndex(const QString& name);
    // Table locks beyond the open lock (local tables): read lock blocks others' writes,
    // write lock blocks others' write locks. Raise DBIERR_FILELOCKED when refused.
    void LockTable(TLockType type);
    // Who holds locks on this table: see TSession::GetLockHolders.
    QList<TLockHolder> GetLockHolders(bool allUsers, bool allLockTypes);
    // Writes pending changes to disk (a no-op: every post is committed).

    bool CanModify() const override;
    // Locate runs one indexed query on the table (in the current order, within the range)
    // instead of walking it; on other servers it walks as every dataset does.
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) override;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    bool InternalFirst(TRecordValues& row) override;
    bool InternalLast(TRecordValues& row) override;
    bool InternalNext(TRecordValues& row) override;
    bool InternalPrior(TRecordValues& row) override;
    TBookmark InternalGetBookmark() const override;
    bool InternalGotoBookmark(const TBookmark& bookmark, TRecordValues& row) override;
    int InternalRecordCount() override;
    int InternalRecNo() override;
    bool InternalSetRecNo(int recNo, TRecordValues& row) override;
    void InternalRefresh(TRecordValues& row, bool& hasRow) override;
    void InternalEdit(TRecordValues& row) override;
    void InternalPost(bool inserting, const TRecordValues& oldRow, TRecordValues& newRow) override;
    void InternalCancel() override;
    void InternalDelete(const TRecordValues& row, TRecordValues& newRow, bool& hasRow) override;
    bool InternalCanModify() const override;
    bool InternalFetchMissing(TRecordValues& row) override;
    void InternalCompactRow(TRecordValues& row) const override;
    void DoOnNewRecord() override;

public:
    void UpdateFieldDefs() override;
    void UpdateIndexDefs() override;
    class Cursor;

private:
    class MasterLink;
    friend class Cursor;
    friend class MasterLink;
    void MasterChanged();
    void ReorderOpenTable();

    QString m_databaseName;
    QString m_sessionName;
    QString m_tableName;
    TTableType m_tableType = ttDefault;
    QString m_indexName;
    QString m_indexFieldNames;
    TIndexDefs m_indexDefs;
    bool m_rowsInKeyOrder = false;
    bool m_exclusive = false;
    bool m_readOnly = false;
    bool m_keyExclusive = false;
    TDataSource* m_masterSource = nullptr;
    QString m_masterFields;
    std::unique_ptr<MasterLink> m_masterLink;
    std::unique_ptr<Cursor> m_cursor;
    struct ReadAhead;
    std::unique_ptr<ReadAhead> m_readAhead;
};
