// TFilterTable: the table dataset behind every list, report, crosstab, chart and lookup
// window. On top of the table it keeps a view: a filter, a range, sort fields and a title.
// When the view needs it, a scan of the table (or, on an SQL server, of a query built from
// the filter) builds a sorted list of record IDs, and the table's own navigation walks
// that list instead of the table.
//
// Example: with Sorts = {"_PRIORITY"} and a filter on Status, opening the table scans it
// once; First() then shows the record of ID-list entry 0, Next() that of entry 1, and a
// record that another user changed so that it no longer passes the filter leaves the view
// when ApplyChangedRecords is handed its ID (or lazily, when navigation meets it).
//
// The navigation (First, Next, Prior, Last, MoveBy, Bof, Eof) overrides the dataset's, so
// code that holds a plain TDataSet pointer walks the view too; the engine's own walk of
// the table is TDataSet::First() and the others, qualified. Active, Open/Close, IndexName
// and BeforeOpen are redeclared here (not virtual). ScanTable may be replaced by a derived
// class (the crosstab).
#pragma once

#include "data/filter/filterlist.h"
#include "data/filter/filtertableidlist.h"
#include "platform/core/datetime.h"
#include "platform/db/table.h"

#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class TFilterList;
class TFilterQuery;
class TFilterTable;
class TIniMemo;
class TQuery;

using TNotifyEvent = std::function<void(QObject* Sender)>;
// Progress of a search: Count records were passed over.
using TSeekNotifyEvent = std::function<void(QObject* Sender, int Count)>;
// Lets an owner rewrite the range list of a view being loaded or saved.
using TRangeEvent = std::function<void(TFilterTable* Tab, QStringList& RangeList)>;

// Parts of a view that INI persistence leaves out (saving and loading alike).
enum TFiltSortIniOption : unsigned {
    excludeFilters = 1,
    excludeFields = 2,
    excludeSorts = 4,
    excludeRanges = 8,
    excludeTitle = 16
};
using FiltSortIniOptions = unsigned;

// A position in a view that survives a page refresh or a rescan.
struct TFilterBookMarkRec
{
    // The engine bookmark of the record.
    TBookmark Bookmark;
    // CurrentIndex at the time.
    int ListIndex = -1;
    // The browse ID (SQL tables with an integer ID).
    int BrowseID = 0;
    // The values of all index fields (SQL tables with a text ID), in index order.
    QVariantList KeyValues;
};

// True when the application has been told to terminate: a running scan then stops early
// and leaves the shutdown to the normal path. Unset: Qt's closing-down state.
extern std::function<bool()> TerminatingHook;

// Count arguments of OpenBrowseQuery.
constexpr int BrowseWholeView = 2147483647;
constexpr int BrowseWholeViewFromStart = 2147483646;

class TFilterTable : public TTable, public TFilterDataSetInfo
{
public:
    explicit TFilterTable(QObject* owner = nullptr);
    ~TFilterTable() override;
    QString ClassName() const override { return QStringLiteral("TFilterTable"); }

    // ---------------------------------------------------------------- state (view)

    // Open state. Setting it opens or closes the table, empties the ID list and the count
    // cache, binds the filter and tags the view's fields; opening scans when the view
    // uses the ID list (and AutoScan is set, BlockScanning is not).
    bool Active() const { return TTable::Active(); }
    void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }

    // The remembered index name while the index bypass applies (SQL), else the table's.
    QString IndexName() const;
    // Remembers the name and applies it to the table unless the bypass applies.
    void SetIndexName(const QString& Name);

    // The owner's before-open handler; called by the table's own before-open handler,
    // which then applies Translations.
    TDataSetNotifyEvent BeforeOpen;

    // The view is served from the ID list when sorts or filters exist. Setting it scans
    // when open and the flag is set (or the extra-filter hook has items); otherwise the
    // range is re-applied (RangeActive) or cancelled. OnSortorFilter follows.
    bool SortOrFilter() const { return m_sortOrFilter; }
    void SetSortOrFilter(bool Value);

    // The range of RangeList is in force. Setting it has the table's services put the
    // range of its index in force (true, datasetservices.h) or cancels the range and
    // clears RangeFilters (false), when open.
    bool RangeActive() const { return m_rangeActive; }
    void SetRangeActive(bool Value);
    // Marks the range applied; a range dropped by a key search is applied again.
    void SetRangeApplied(bool Value);

    // A dormant table keeps its configuration with its cursor closed. Only after the
    // table was opened once (WasOpened); waking re-binds and re-applies the range.
    bool Dormant() const { return m_dormant; }
    void SetDormant(bool Value);

    // Keep the values a record had when editing began (creates or frees OrigValues).
    bool UseOrigValues() const { return m_useOrigValues; }
    void SetUseOrigValues(bool Value);
    // Browse through SQL windows on the ID (creates or frees BrowseQuery).
    bool UseQuery() const { return m_useQuery; }
    void SetUseQuery(bool Value);

    // Number of records in the view: the ID list's count (unless BlockScanning), else the
    // record count of the range.
    int RecNum();

    QStringList Sorts;
    // Sort fields bound by the last key build, parallel to Sorts (null where missing).
    std::vector<TField*> SortFields;
    QStringList TitleLines;
    // Names of string fields that hold dates (their sort keys use the date value).
    QStringList DateFields;
    // Field name = text whose lines translate the values 0, 1, ... for display.
    QStringList Translations;
    QString IDFieldName;
    bool Scanning = false;
    bool AutoScan = true;
    bool BlockScanning = false;
    bool UseCountCache = true;
    // The range hook also sets an engine range on SQL databases.
    bool ForceRange = false;
    FiltSortIniOptions IniOptions = 0;
    TTable* ChangeTable = nullptr;
    QString ChangeFieldName;
    // Published for owners; the table itself sets no text into it.
    QString ErrorMessage;

    TNotifyEvent OnPercentStart, OnPercentChange, OnPercentStop;
    TNotifyEvent OnSortorFilter;
    TNotifyEvent BeforeScan, AfterScan;
    TRangeEvent BeforeIniOpenRange, BeforeIniSaveRange;
    TSeekNotifyEvent OnSeekRecord;

    // Public state.
    std::unique_ptr<TFilterList> Filters;
    std::unique_ptr<TFilterList> RangeFilters;
    QStringList RangeList;
    bool RangeApplied = false;
    TFilterIDList IDList;
    // -1 after the list was emptied; 0 while entries hold integer IDs; > 0 while they
    // hold text IDs.
    int IDBufferSize = -1;
    int CurrentIndex = -1;
    TField* IDField = nullptr;
    QStringList FieldList;
    // Field name = value text when editing began (exists while UseOrigValues).
    std::unique_ptr<QStringList> OrigValues;
    int ScanDepth = 0;
    int ScanCount = 0;
    TDateTime ScanTime = 0;
    int LastChange = 0;
    // Records of the last scan that could not be added to the ID list (traced each).
    int SkippedRecords = 0;
    bool SeekFailed = false;
    bool WasOpened = false;
    // View-changed flags set by the view editors.
    bool FiltersChanged = false, SortsChanged = false, FieldsChanged = false,
         RangeChanged = false, TitleChanged = false;
    // The user set the title himself; owners set Changed after child-row posts.
    bool TitleSetByUser = false;
    bool Changed = false;

    // SQL members.
    std::unique_ptr<TQuery> WorkQuery;
    TFilterQuery* BrowseQuery = nullptr;
    int BrowseID = 0;
    int CachedCount = 0;
    TDateTime CountTime = 0;

    // ---------------------------------------------------------------- scan and list

    // Builds the ID list: a filtered walk of the table (or of the scan query on an SQL
    // server), then one sort. A request while a scan runs is dropped and traced
    // ("Collision"). Engine errors are traced under "Database Error" and raised, with the
    // view's state restored. When the application is told to quit, the scan stops early.
    virtual void ScanTable();
    // True when the view is served from the ID list.
    bool UsesIDList();
    // Clears the use bits 1 and 2 on all fields, sets 1 on sort fields, 2 on filter fields.
    void TagViewFields();
    // Refreshes, re-binds, RangeActive := RangeList has entries, SortOrFilter := sorts or
    // filters exist. Only when open.
    void Reapply();
    // Re-binds and refreshes; scans when the view uses the ID list and has not been
    // scanned since opening, or no longer uses it. True when a scan ran.
    bool RefreshView();
    // Re-sorts, adds or drops the records of the changed IDs without a new scan; true when
    // the view changed (always true for a view not served from the ID list, after its
    // refresh). Costs O(k log n) for k IDs in a view of n records. A failed read or refresh
    // raises its error and leaves the list as it was.
    bool ApplyChangedRecords(const QList<int>& IDs);
    // The same for one record; true when the list changed. A record that cannot be read
    // raises the error; the list stays as it was.
    bool RefreshRecord(int ID);
    // Adds the current record of Source (the table or the scan query) to the list at its
    // sorted place (Sorted true) or at the end (false, during a scan). Returns false and
    // traces when the record cannot be added; SkippedRecords counts those.
    bool AddToIDList(TDataSet* Source, bool Sorted = true);
    // The sort key of the current record of Source.
    QByteArray BuildRecordKey(TDataSet* Source);
    // Appends the sort key piece of one field (see FilterKeys).
    void FieldKey(TField* Field, QByteArray& Key);
    // The ID text of list entry Index; raises "Invalid ID Field - Illegal field type for
    // IDField." for an ID field of a type that is neither integer nor text.
    QString IDText(int Index);
    // Empties the ID list (CurrentIndex -1, IDBufferSize -1).
    void ClearIDList();

    bool HasFieldFilter(const QString& FieldName);
    void DeleteFieldFilter(const QString& FieldName);
    bool IsSortField(const QString& FieldName) const;
    void DeleteSortField(const QString& FieldName);
    void SetTitle(const QString& Text);
    QString GetTitle() const;
    bool ViewChanged() const;
    void SetViewChanged(bool Value);

    // OrigValues := name=FieldValueText of every field; called when editing begins.
    void SaveOrigValues();
    void ClearOrigValues();

    // ---------------------------------------------------------------- SQL services

    // The SQL condition of the current range: the master's values for a detail table,
    // else RangeFilters' SQL text. Values are written as SQL literals (numbers checked,
    // texts quoted). Empty when there is no range.
    void GetRangeSQL(QString& SQL);
    QString RangeSQL() { QString s; GetRangeSQL(s); return s; }
    // Records in the current range (not the filter), cached for 30 seconds (a cached 0
    // is never reused). 0 when closed or when a master source is missing or closed.
    int CountRecords();
    void ClearCountCache();
    // Refreshes the table and clears the count cache.
    void RefreshData();
    int GetMaxID();
    int GetMinID();
    // The same with a WHERE text of the caller's; a query that names calculated fields
    // gets the result's data fields and the program's calculated-field set-up.
    void BuildScanQuery(TQuery* Query, const QString& Extra, const QString& Where);
    // The select list of the columns the scan needs for Source and Extra; NeedsCalc tells
    // whether calculated fields were named.
    QString BuildScanFieldList(TDataSet* Source, const QString& Extra, bool& NeedsCalc);
    // Fills BrowseQuery with the next Count records of the view (BrowseWholeView: all of
    // it; BrowseWholeViewFromStart: all from its start), forward or backward.
    void OpenBrowseQuery(int Count, bool Forward);
    // The ID of each record of the view, in view order (at most RecNum entries).
    void GetViewIDs(QVariantList& IDs);
    // Adds to IDs the IDs of records changed since LastChange and advances it; with
    // LastChange 0 only records the newest change number. Nothing while a scan runs,
    // when closed or without ChangeTable.
    void GetChangedRecords(QList<int>& IDs, int& LastChange);

    // ---------------------------------------------------------------- navigation

    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    int MoveBy(int N) override;
    bool Bof() override;
    bool Eof() override;
    // CurrentIndex + 1 while the view is served from its ID list, else the record number.
    int ViewRecNo();
    // Moves to the record of ID-list entry N; entries whose record is gone or no longer
    // passes the view are removed on the way. False when the list became empty. A search
    // that fails with an error raises it and keeps the entry.
    bool GotoListPosition(int N, int Direction);
    // True when the record with that key exists and passes Filters and RangeFilters.
    // Errors of the search are raised, never answered as "not found".
    bool FindKeyInView(const QString& KeyText);
    // Goes to the record of the key text (index field values separated by CR).
    bool FindByKeyText(const QString& KeyText);
    // Finds Value on the primary index; false when no record has it. Errors are raised.
    bool FindID(const QVariant& Value);
    // FindID, and the record must pass the filter; otherwise the table returns to the
    // record it was on. True when found and passing.
    bool LocateID(const QVariant& Value);
    void GetFilterBookmark(std::unique_ptr<TFilterBookMarkRec>& Rec);
    void FreeFilterBookmark(std::unique_ptr<TFilterBookMarkRec>& Rec);
    // True when the position was reached; false when its record is gone. Other errors
    // are raised.
    bool GotoFilterBookmark(const TFilterBookMarkRec* Rec);
    // Mode 0 first, 1 prior, 2 next, 3 last matching record; sets SeekFailed.
    bool SeekRecord(int Mode);
    // One window of a search on an SQL server; Window grows by 500 per call.
    bool SeekWindow(int Mode, int& Window, bool& More);

    // ---------------------------------------------------------------- persistence
    //
    // A view is stored under a name N in INI text as the sections "N:Table" (table,
    // database, index, flags, title lines), "N:Fields" (visible fields), "N:Sorts",
    // "N:Range" and the filter list's two sections; an empty N drops the "N:" prefix.
    // IniOptions leaves out the parts it names, on saving and on loading alike.

    // What LoadFromIni does with the fields once the view is read.
    enum TViewLoadMode : int {
        // Applies the stored field layout: fields are created from the definitions when
        // none exist, then the stored visible-field list is applied. Mode 0 acts as this.
        vlmLayout = 1,
        // Only reads the stored visible-field list into FieldList; the fields stay.
        vlmFieldList = 2,
        // Opens the table first, then applies the layout as vlmLayout does.
        vlmOpenAndLayout = 3,
    };

    // Replaces the view's sections with the table, index, flags, visible fields (FieldList,
    // or the visible simple fields when it is empty), filters, sorts, range and title
    // lines. Raises Exception("Unable to save table: ...") when the text cannot be
    // written, and Exception("Null ini file pointer.") without Memo.
    void SaveToIni(TIniMemo* Memo, const QString& Name);
    // Closes the table and reads the view stored under Name: table, database (the
    // program's data database, DataDatabaseName, once it is named)
    // and index (MapIndexName), filters, sorts (MapLegacyFieldNames), range and title
    // lines; then treats the fields by Mode (a TViewLoadMode) and copies Template's field layout when given.
    // True on success; any failure raises Exception("Unable to read table information:
    // ...") naming the file.
    bool LoadFromIni(TIniMemo* Memo, const QString& Name, TDataSet* Template, int Mode);
    // The view part of LoadFromIni: filters, sorts that still name a field, the range and
    // its flag, the title lines (never more than the section holds) and the sort flag.
    void LoadViewFromIni(TIniMemo* Memo, const QString& Name);
    // ReadFieldsSection, then the fields from the definitions when there are none, then
    // the visible-field list applied.
    void LoadFieldsFromIni(TIniMemo* Memo, const QString& Name);
    // FieldList := the field names of the "N:Fields" section (their names mapped by MapNameValueList).
    void ReadFieldsSection(TIniMemo* Memo, const QString& Name);
    // Removes every section of the view stored under Name.
    void EraseFromIni(TIniMemo* Memo, const QString& Name);
    // FieldList := the names of the visible fields, in field order.
    void StoreVisibleFields();
    // Makes the table a read-only copy of Source's view (closed afterwards).
    void CopyFrom(TDataSet* Source);
    // RangeList := *List (emptied for null).
    void SetRangeList(const QStringList* List);

    // Read-ahead of the view's records: while at least one BeginReadAhead is not ended, a
    // move to an entry of the ID list whose record was not read ahead reads the records of
    // Window entries from two before it in one statement, and the moves to those entries
    // take them from memory (the list grid's page fill: one statement a page instead of
    // one a row). The last EndReadAhead drops them, as does any change of the table or
    // the view; others' changes are seen from the next read on, as without it.
    void BeginReadAhead(int Window);
    void EndReadAhead();

    // True when the table's database is reached through ODBC.
    bool IsSQLTable() const;
    // The index bypass applies: on an SQL server (IsSQL) the table keeps its index name
    // without using the engine's index, and the range works as filter items.
    bool IndexBypassed();

    // What the filter model asks of the bound dataset.
    bool IsFilterTableDataSet() const override { return true; }
    QString FilterTableName() const override { return TableName(); }
    TFilterList* BypassRangeFilters() override;
    bool KeepsOrigValues() const override { return m_useOrigValues && OrigValues; }
    QString OrigValue(const QString& FieldName) const override;

private:
    void OwnBeforeOpen(TDataSet* DataSet);
    void ApplyTranslations();
    void FindIDField();
    // Binds the filters, tags the view's fields, finds the ID field and reapplies the
    // range: what an opened (or woken) table needs before its view is used.
    void PrepareOpenedView();
    void BindFilters(TDataSet* DataSet);
    void PrepareWorkQuery();
    void ScanRows(TDataSet* Source, int Total);
    // The scan through the database's row reader (filtertablereader.cpp) of the rows
    // that match Where (a server tests the view's filter first; empty: every row);
    // false, before any row is read, when the view needs the scan through the fields.
    // FirstRow runs before the first row is listed (not at all for no rows); Complete
    // tells whether every row was read (the scan was not stopped on the way).
    // WhereIsFilter: Where is the SQL text of Filters, which the record test of the rows
    // may then partly leave to the server.
    bool ScanByReader(int Total, const QString& Where = QString(), const std::function<void()>& FirstRow = {},
                      bool* Complete = nullptr, bool WhereIsFilter = false);
    // The rows of the table that match Where (SQL with ? for Binds; empty: every row)
    // read through the row reader: Row(id, passes, key, keyLength) gets each row's ID
    // (only of the rows that pass unless EveryID), whether it passes Filters and, when it
    // does, its sort key (valid during the call), and returns false to stop. False, before
    // any row is read, when the view's filter or sort keys need the fields. Joined: SQL of
    // the rows the table's rows are joined to, before the table in the FROM clause.
    // WhereIsFilter: as for ScanByReader.
    template <class RowFn>
    bool ReadByReader(const QString& Where, const QVariantList& Binds, bool EveryID, RowFn&& Row,
                      const QString& Joined = QString(), bool WhereIsFilter = false);
    // ApplyChangedRecords' read of the changed records through the row reader; false,
    // before anything is read, when the read needs the query through the fields.
    bool ReadChangedByReader(const std::vector<qint64>& IDs, std::vector<std::pair<QByteArray, qint64>>& Add,
                             std::set<qint64>& Found);
    // The same through a query and the fields: SQL servers, calculated or looked-up fields.
    void ReadChangedByQuery(const std::vector<qint64>& IDs, std::vector<std::pair<QByteArray, qint64>>& Add,
                            std::set<qint64>& Found);
    struct ReaderKeyPart;
    bool CanScanByQuery();
    // A condition SQLite can test before the record test, chosen so that it keeps every
    // row the filter passes (a superset); empty when none can be given.
    QString LocalPrefilterSQL();
    bool RecordPassesView(TDataSet* Source);
    void PrepareKeyPlan(TDataSet* Source);
    // Prepares the plan unless the one kept for Source still holds.
    void EnsureKeyPlan(TDataSet* Source);
    bool KeyPlanHolds(TDataSet* Source) const;
    void BuildRecordKeyInto(TDataSet* Source, QByteArray& Key);
    QByteArray m_keyBuffer;
    struct KeyPart;
    void AppendPartKey(const KeyPart& Part, QByteArray& Key);
    bool IDIsInteger(TField* Field) const;
    void RestoreRangeAndPosition(const TBookmark& Mark);
    bool SeekPlain(int Mode, bool HasFilters);
    void ReadLastChange();
    int ReadIntegerSQL(const QString& SQL);
    TField* SourceIDField(TDataSet* Source);

    struct KeyPart
    {
        TField* field;
        int kind;
        bool dateText;
    };
    std::vector<KeyPart> m_keyPlan;
    // What the plan was made from: it holds while these are the same and each field
    // still stands at its place with its name.
    QStringList m_keyPlanSorts;
    QStringList m_keyPlanDates;
    std::vector<int> m_keyPlanIndexes; // field index of each part, parallel to m_keyPlan
    TDataSet* m_keyPlanMadeFor = nullptr; // compared only, never followed
    TDataSet* m_keyPlanSource = nullptr;
    bool m_keyPlanWithID = false;
    TField* m_keyPlanID = nullptr;

    bool m_sortOrFilter = false;
    bool m_rangeActive = false;
    bool m_dormant = false;
    bool m_useOrigValues = false;
    bool m_useQuery = false;
    QString m_indexName;
    int m_readAheadDepth = 0;
    int m_readAheadWindow = 0;
    void ReadAheadFrom(int N);
};

// Read-ahead for the life of a scope (see TFilterTable::BeginReadAhead); null: none.
class TFilterReadAheadScope
{
public:
    TFilterReadAheadScope(TFilterTable* Table, int Window) : m_table(Table)
    {
        if (m_table)
            m_table->BeginReadAhead(Window);
    }
    ~TFilterReadAheadScope()
    {
        if (m_table)
            m_table->EndReadAhead();
    }
    TFilterReadAheadScope(const TFilterReadAheadScope&) = delete;
    TFilterReadAheadScope& operator=(const TFilterReadAheadScope&) = delete;

private:
    TFilterTable* m_table;
};

// True when any of the four low Tag bits of the field is set.
bool HasFieldUseMark(const TField* Field);
// Frees all fields of DataSet, reloads its field definitions and creates one field per
// definition; float fields get precision 2.
void RecreateFieldsFromDefs(TDataSet* DataSet);
// Visible fields from the table's FieldList (ignoring case); blobs only WithBlobs; the
// listed fields in list order, the key fields first.
void ApplyVisibleFieldList(TFilterTable* Table, bool WithBlobs);
// For every field of Source that Target also has: display label and width; WithOrder
// also position and visibility.
void CopyFieldLayout(TDataSet* Target, TDataSet* Source, bool WithOrder);
// "_DESC_DATE_" -> "Desc Date", "Text1_" -> "Text1", "Desc" -> "Description".
QString FieldNameToCaption(const QString& Name);
QString GetFieldCaption(const TField* Field);
