// TDataSet: the record cursor that tables and queries share: open and close, states,
// navigation, editing with its events, bookmarks, Locate, fields and the observers of the
// controls.
#pragma once

#include "platform/db/dbtypes.h"
#include "platform/db/field.h"
#include "platform/db/fielddefs.h"
#include "platform/db/rowreader.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

class TDataLink;
class TDataSource;
class EDatabaseError;

// The values of one record, one entry per field definition (data fields) or per
// calculated field (calculated values).
using TRecordValues = QVector<QVariant>;

// What the fields of one record read: the stored values and the calculated and lookup
// values. Controls that show several records at once (a data grid's rows) keep one per row.
struct TRecordBuffer
{
    TRecordValues row;
    TRecordValues calc;
};

// The ordered fields of a dataset. Names compare ignoring case.
class TFields
{
public:
    int Count() const { return int(m_list.size()); }
    TField* operator[](int index) const { return m_list.at(size_t(index)); }
    TField* Fields(int index) const { return m_list.at(size_t(index)); }
    TField* FindField(const QString& name) const;
    // Raises EDatabaseError "Field 'X' not found" when absent.
    TField* FieldByName(const QString& name) const;
    int IndexOf(const TField* field) const;

private:
    friend class TDataSet;
    friend class TField;
    // The list's changes, told by TField: a field appended, or any other change.
    void Appended(TField* field);
    void Changed() { m_indexed = false; }
    TField* Scan(const QString& name) const;
    TField* Indexed(const QString& name) const;
    void BuildIndex() const;
    bool AddToIndex(int position) const;

    std::vector<TField*> m_list;
    // The fields by their names' hash, kept while the list only grows at its end: a long
    // list (a work request's table has over a hundred fields) is not compared name by name.
    // Only plain ASCII names are indexed, which fold to the same hash whatever their case.
    struct TSlot
    {
        quint32 Hash = 0;
        int Position = -1;
    };
    mutable std::vector<TSlot> m_slots;
    mutable int m_slotsUsed = 0;
    mutable bool m_indexed = false;
    mutable bool m_scanOnly = false;
};

// A dataset walks the records of a table or query, one current record at a time.
//
// Navigation follows the class library: after Open or First the first record is current
// and Bof() is true; Next() on the last record leaves it current and sets Eof(); Prior()
// on the first sets Bof(). On an empty dataset Bof() and Eof() are both true. Walking
// records 1, 2, 3: Open -> 1 (Bof), Next -> 2, Next -> 3, Next -> 3 (Eof), Prior -> 2.
//
// Editing: Edit() (browse -> edit; on a shared local table the record is locked against
// other users until Post or Cancel and re-read first), Insert()/Append() (-> insert, a new
// empty record; OnNewRecord fills defaults), field assignments, Post() (writes; on error
// OnPostError may ask to retry), Cancel(), Delete(). Navigating while editing posts first
// (CheckBrowseMode). Every step runs its Before/After events; raising in a Before event
// (Abort() for the silent form) stops the step with the state unchanged.
//
// Calculated and lookup fields are computed for each record that becomes current
// (state dsCalcFields while OnCalcFields runs), unless AutoCalcFields is off, in which case
// they are computed only when the record is fetched, not after each field change.
//
// Observers (TDataSource / TDataLink) hear of state changes, scrolls and field changes;
// DisableControls() ... EnableControls() (nested) keep them quiet during long walks, and
// EnableControls sends one data-set-changed notice at the end.
class TDataSet : public QObject
{
public:
    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    // The owning component (QObject parent), nullptr when none.
    QObject* Owner() const { return parent(); }
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }
    // Name of the class as the class library reports it ("TTable", "TQuery", ...).
    virtual QString ClassName() const { return QStringLiteral("TDataSet"); }
    // The table whose field definitions the dataset's fields follow (the schema registry
    // reads the kinds of its fields by it): a table's own, a filtered table's query twin
    // its table's; empty for any other dataset.
    virtual QString SourceTableName() const { return QString(); }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    // --- opening and closing
    // Opens the dataset: BeforeOpen, read the structure, create default fields when none
    // exist, go to the first record, AfterOpen. Raises EDBEngineError when the table or
    // query cannot be opened (the dataset stays closed). Opening an open dataset does nothing.
    void Open();
    // Closes: an edit in progress is cancelled (not posted); BeforeClose, AfterClose.
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool value);
    TDataSetState State() const { return m_state; }
    // Re-reads the current record and the data around it; the current record stays current
    // when it still exists, else the nearest one follows. Posts a pending edit first.
    void Refresh();

    // --- structure
    TFieldDefs& FieldDefs() { return m_fieldDefs; }
    const TFieldDefs& FieldDefs() const { return m_fieldDefs; }
    TFields& FieldList() { return m_fields; }
    const TFields& FieldList() const { return m_fields; }
    int FieldCount() const { return m_fields.Count(); }
    TField* Fields(int index) const { return m_fields[index]; }
    // Raises EDatabaseError "<Name>: Field 'X' not found" when absent.
    TField* FieldByName(const QString& name) const;
    TField* FindField(const QString& name) const { return m_fields.FindField(name); }
    // The data field with that definition number (from 1), nullptr when none.
    TField* FieldByNumber(int fieldNo) const;
    void GetFieldNames(QStringList& list) const;
    // Values of several fields (";"-list): a single QVariant for one name, a QVariantList
    // for several.
    QVariant FieldValues(const QString& fieldNames) const;
    // Creates a field owned by this dataset (appended). Allowed while closed; calculated
    // and lookup fields are made this way before opening.
    TField* CreateField(const QString& name, TFieldType type, int size = 0, TFieldKind kind = fkData);
    // Frees all field objects (dataset must be closed). The next Open creates default
    // fields from the definitions.
    void DestroyFields();
    // Creates one field per field definition that has none yet (in definition order).
    void CreateFieldsFromDefs();
    // Re-reads FieldDefs from the engine without opening (tables: the table structure;
    // queries: the result columns, by preparing the statement). Raises EDBEngineError
    // when the table or statement is not valid.
    virtual void UpdateFieldDefs() {}
    // Re-reads the index definitions (tables only).
    virtual void UpdateIndexDefs() {}
    // True when the fields were made by Open (no persistent fields existed).
    bool DefaultFields() const { return m_defaultFields; }

    // --- navigation
    // Virtual: a dataset that serves a view of its records (a filtered table walking its
    // list of IDs) walks that view, also for callers that hold a TDataSet pointer. Code
    // that needs the engine's own walk of such a dataset calls TDataSet::First() and the
    // others qualified.
    virtual void First();
    virtual void Last();
    virtual void Next();
    virtual void Prior();
    // Moves by n records (negative: backwards); returns the number actually moved. Stops
    // at either end, setting Eof/Bof.
    virtual int MoveBy(int distance);
    virtual bool Bof() { return m_bof; }
    virtual bool Eof() { return m_eof; }
    // True when the dataset is closed or has no current record.
    bool IsEmpty() const;
    // Number of records (of the range, for a table with a range). -1 when unknown.
    int RecordCount();
    // Number of the current record from 1 in the current order; -1 when unknown or none.
    int RecNo();
    void SetRecNo(int recNo);

    // --- bookmarks
    // The current record's position; empty when there is no current record.
    TBookmark GetBookmark() const;
    // Goes to the record of the bookmark; raises EDBEngineError DBIERR_RECNOTFOUND
    // ("Record not found") when it no longer exists.
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark);
    TBookmarkStr Bookmark() const { return GetBookmark(); }

    // --- editing
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit or insert (when modified: Post; else Cancel); no-op in browse.
    void CheckBrowseMode();
    // Tells the observers to write their pending control values into the fields.
    void UpdateRecord();
    // Inserts/appends a record with the given values in field order (nulls skipped), posts.
    void InsertRecord(const QVariantList& values);
    void AppendRecord(const QVariantList& values);
    // True when a field of the record being edited has been assigned.
    bool Modified() const { return m_modified; }
    // True when the dataset can be edited (open, not read-only, engine allows it).
    virtual bool CanModify() const;

    // --- search
    // Moves to the first record (in the current order) whose fields equal the values:
    // keyFields is a ";"-list, keyValues a single value or a QVariantList. loCaseInsensitive
    // compares texts ignoring case, loPartialKey compares texts by prefix. Returns false and
    // stays put when none matches.
    virtual bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options);
    // The resultFields of the first matching record without moving; null when none.
    virtual QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    // --- record buffers
    // The current record as its fields read it (every column fetched).
    TRecordBuffer ActiveBuffer() const;
    // While set (not null), the fields read this buffer instead of the current record: a
    // grid painting its other rows. Nothing moves and no observer hears of it; writing a
    // field meanwhile still goes to the current record. The buffer must outlive the setting.
    void SetReadBuffer(const TRecordBuffer* buffer) { m_readBuffer = buffer; }
    const TRecordBuffer* ReadBuffer() const { return m_readBuffer; }

    // --- observers
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    bool AutoCalcFields() const { return m_autoCalcFields; }
    void SetAutoCalcFields(bool value) { m_autoCalcFields = value; }

    // --- events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

    // --- used by fields and observers
    // The value of a field in the current record buffer (edit buffer while editing).
    QVariant GetFieldValue(const TField* field) const;
    // A data field's value in the current record as the engine stored it, without a value
    // object: for the typed reads of fields during a walk. False when the value is to be
    // read through GetFieldValue instead (any row but a compact one, editing, a read
    // buffer, a column the row lacks, a text that is not plain ASCII). Text points into
    // the dataset's rows: valid until the dataset moves.
    bool GetRawFieldValue(const TField* field, TRawValue& value) const;
    // The value of a calculated or lookup field as the dataset holds it for the current
    // record, without a copy; null where GetFieldValue reads it from elsewhere (a key being
    // set, a record buffer being read) or the field is a data field. Valid until the
    // dataset moves or calculates again.
    const QVariant* HeldCalcValue(const TField* field) const;
    // Stores a value for a field (state checks done by TField). Notifies observers.
    void SetFieldValue(TField* field, const QVariant& value);
    void SetFieldValue(TField* field, QVariant&& value);
    QVariant GetOldFieldValue(const TField* field) const;
    void AttachDataLink(TDataLink* link);
    void DetachDataLink(TDataLink* link);
    // Sends a notification to every observer (unless controls are disabled).
    void DataEvent(TDataEvent event, TField* field = nullptr)
    {
        if (!m_links.empty())
            NotifyLinks(event, field);
    }

protected:
    // Hooks of the concrete datasets. Rows are TRecordValues with one entry per field def.
    // Opens the cursor; m_fieldDefs must be filled when it returns.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // Fetch the first/last record into row; false when there is none.
    virtual bool InternalFirst(TRecordValues& row) = 0;
    virtual bool InternalLast(TRecordValues& row) = 0;
    // Fetch the record after/before the current one; false at the end (row untouched).
    virtual bool InternalNext(TRecordValues& row) = 0;
    virtual bool InternalPrior(TRecordValues& row) = 0;
    virtual TBookmark InternalGetBookmark() const = 0;
    virtual bool InternalGotoBookmark(const TBookmark& bookmark, TRecordValues& row) = 0;
    virtual int InternalRecordCount() = 0;
    virtual int InternalRecNo() { return -1; }
    virtual bool InternalSetRecNo(int recNo, TRecordValues& row);
    // Re-read around the current record: row/hasRow receive the new current record.
    virtual void InternalRefresh(TRecordValues& row, bool& hasRow) = 0;
    // Before editing starts: lock and re-read the current record into row (may raise).
    virtual void InternalEdit(TRecordValues& row) {}
    // A new record's initial values (defaults: null).
    virtual void InternalInitRecord(TRecordValues& row);
    // Write the record; oldRow is the record before editing (empty for inserts). The
    // implementation may update newRow (engine-assigned values) and must make the
    // posted record the current one.
    virtual void InternalPost(bool inserting, const TRecordValues& oldRow, TRecordValues& newRow) = 0;
    // Editing ended without posting (release locks).
    virtual void InternalCancel() {}
    // A row may come without the values of columns nobody has read yet (a "partial" row:
    // one entry more than there are field definitions, the last holding a byte per
    // column, 1 where the value is present). Reading a missing value calls this to
    // re-read the current row with every column read so far; false when it cannot.
    virtual bool InternalFetchMissing(TRecordValues& row) { return false; }
    // A dataset may hand out its row in compact form instead (a table walking a window of
    // rows it fetched only some columns of): the hook leaves row empty and sets
    // m_compactPending. Field reads then take the values from the dataset's current row
    // through InternalCompactValue (false: the row lacks the column); anything else that
    // needs the row gets it from InternalCompactRow.
    virtual bool InternalCompactValue(int column, TFieldType type, QVariant& value) const { return false; }
    virtual void InternalCompactRow(TRecordValues& row) const {}
    // The column of the current compact row as stored (see GetRawFieldValue); false when
    // the hook cannot give it so.
    virtual bool InternalCompactRaw(int column, TRawValue& value) const { return false; }
    bool m_compactPending = false;
    // Instead of the three hooks above, a hook may hand out its row as row `row` of a
    // compact store (and set m_compactPending so): field reads then take the values from
    // the store directly. The dataset holds the store while the row is current; the store
    // must not change while anyone holds it. Handing out another row of the same store
    // costs no more than its number.
    template <class TStore>
    void HandCompactRow(const std::shared_ptr<TStore>& store, int row)
    {
        if (m_compactStore != store)
            m_compactStore = store;
        m_compactRow = row;
        m_compactPending = true;
    }
    // Delete the current record; afterwards the record after it (or before it at the end)
    // becomes current: hasRow false when the dataset is now empty.
    virtual void InternalDelete(const TRecordValues& row, TRecordValues& newRow, bool& hasRow) = 0;
    virtual bool InternalCanModify() const { return false; }
    // Called after the fields are bound, before AfterOpen.
    virtual void AfterInternalOpen() {}
    // Fills a new record: runs OnNewRecord (tables first copy their master's values).
    virtual void DoOnNewRecord();
    // Runs op; on EDatabaseError asks the error event and retries, aborts or re-raises.
    void CheckOperation(const std::function<void()>& op, const TDataSetErrorEvent& errorEvent);

    // Sets the current record from outside the navigation calls (TTable::FindKey etc.):
    // computes calculated fields and notifies observers as a scroll.
    void SetCurrentRecord(const TRecordValues& row, bool hasRow);
    void BeginScroll();
    void EndScroll();
    void CheckActive() const;
    void CheckInactive() const;
    void SetState(TDataSetState state);
    const TRecordValues& CurrentRow() const { return Row(); }
    bool HasRecord() const { return m_hasRecord; }
    void BindFields();
    void CalculateFields();
    QString DisplayNameForErrors() const;

    TFieldDefs m_fieldDefs;
    TFields m_fields;
    // Per field definition: 1 once a field of that column has been read since opening.
    mutable std::vector<char> m_accessed;

private:
    friend class TField;
    const TRecordValues& ActiveRow() const;
    // True when column i of the current record is read from the compact row (browsing an
    // open dataset, not editing); marks the column as read.
    bool ReadsCompact(int i) const;
    // The value of column i of the compact current row (see InternalCompactValue).
    bool CompactValue(int i, TFieldType type, QVariant& value) const;
    // The current row as an ordinary row (a compact one is expanded first).
    const TRecordValues& Row() const;
    // Makes row the current one; compact when the hook handed it out so.
    void AdoptRow(const TRecordValues& row, bool has);
    void PlainRow(const TRecordValues& row);
    // A field's value after its missing column was fetched.
    QVariant FetchedValue(const TField* field) const;
    // Reads the current row again with every column, for a compact or partial row that
    // lacks the column being read.
    bool FetchWholeRow(TRecordValues& row);
    // A row a hook handed out, expanded when it came compact.
    void ExpandRow(TRecordValues& row);
    void DoLookups();
    void FinishScroll(TDataEvent event);
    void CheckCanModify() const;
    void NotifyLinks(TDataEvent event, TField* field);

    TDataSetState m_calcBaseState = dsInactive;
    TRecordValues m_savedRow;
    bool m_savedHasRecord = false;
    bool m_pendingStateChange = false;

    TDataSetState m_state = dsInactive;
    mutable TRecordValues m_row;
    mutable bool m_rowCompact = false;
    // The store and row of a compact current row handed out by HandCompactRow.
    std::shared_ptr<const tablecursor::CompactRows> m_compactStore;
    int m_compactRow = -1;
    TRecordValues m_editRow;
    TRecordValues m_calcValues;
    bool m_hasRecord = false;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    bool m_defaultFields = false;
    bool m_autoCalcFields = true;
    bool m_hasCalcFields = false;
    bool m_hasLookupFields = false;
    int m_disableCount = 0;
    bool m_pendingDataChange = false;
    const TRecordBuffer* m_readBuffer = nullptr;
    int m_tag = 0;
    std::vector<TDataLink*> m_links;
};

// Fields of a dataset read a buffer while the scope lives (also when an exception leaves
// it). A null buffer or dataset changes nothing.
class TReadBufferScope
{
public:
    TReadBufferScope(TDataSet* dataSet, const TRecordBuffer* buffer) : m_dataSet(buffer ? dataSet : nullptr)
    {
        if (m_dataSet) {
            m_saved = m_dataSet->ReadBuffer();
            m_dataSet->SetReadBuffer(buffer);
        }
    }
    ~TReadBufferScope()
    {
        if (m_dataSet)
            m_dataSet->SetReadBuffer(m_saved);
    }
    TReadBufferScope(const TReadBufferScope&) = delete;
    TReadBufferScope& operator=(const TReadBufferScope&) = delete;

private:
    TDataSet* m_dataSet;
    const TRecordBuffer* m_saved = nullptr;
};
