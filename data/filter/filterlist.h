// The filter model shared by views, tabs, notifications, field rules, crosstabs, searches
// and time records: a flat list of conditions (TFilterItem) whose nesting is given by a
// level on each item, its INI form, and the program-wide hooks through which higher code
// adds conditions, gives variables and SQL for calculated fields. Loading maps old field
// names (MapLegacyFieldName) and takes an item's unknown kind from the registered tables.
//
// Levels: items are read in order. Consecutive items of one level are alternatives (OR);
// an item followed by items of a greater level is AND-ed with that deeper group, which
// ends at the next item whose level is not greater. The first item has level 1. Levels
// 1,2,2,1 over A,B,C,D mean (A AND (B OR C)) OR D; the levels 1,2,3 that the add
// operations give mean A AND B AND C.
//
// INI form, for the list name N (prefix P = "N:", or empty for an empty name):
//   [P + "Filters"]         one key per item, in order: FieldName + "." + position (from
//                           1) = the stored form of value 0;
//   [P + "Filters.Detail"]  with D = that key + ".": D+"Type" (kind, when not 0),
//                           D+"2".."n" and D+"Count" (value lists), D+"ExcludeStart",
//                           D+"RangeEnd", D+"ExcludeEnd" (ranges), D+"MatchCase",
//                           D+"MatchWhole", D+"MatchNot" (when set), D+"Changed" (when
//                           above 0), D+"Level" (when it differs from the position).
// Dates are stored as day numbers ("36526" for 1 January 2000; a date-time with a time of
// day keeps its fraction, written with "."), times as day fractions, date variables
// unchanged. SaveToIni is the one writer of this form: views, tabs, notification rules and
// field rules all write it through it, so equal lists give byte-identical sections.
#pragma once

#include "data/filter/filteritem.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TField;
class TIniMemo;
class TZorvVariable;

// What the filter model needs of the filtered table dataset and of its query twin, which
// sit above it. Both implement it beside their dataset class; BindDataSet finds it with
// dynamic_cast on the bound dataset. Any other dataset is a plain dataset.
class TFilterDataSetInfo
{
public:
    virtual ~TFilterDataSetInfo() = default;
    // True for the filtered table, false for its query twin.
    virtual bool IsFilterTableDataSet() const = 0;
    // The table the dataset reads: the filtered table's own table name, or the table
    // name of the query twin's filtered table.
    virtual QString FilterTableName() const = 0;
    // The range conditions to AND in front of the filters: the table's range list when
    // the table bypasses its index (SQL databases) and has an index name, else null.
    // Null for the query twin.
    virtual TFilterList* BypassRangeFilters() = 0;
    // True when the table keeps the values its record had when editing began.
    virtual bool KeepsOrigValues() const = 0;
    // The value text (FieldValueText) the named field had when editing began; empty when
    // none was saved.
    virtual QString OrigValue(const QString& FieldName) const = 0;
};

// The deepest a stored filter may nest groups of alternatives: a group that holds an OR
// inside an alternative of a group that holds one, and so on. Only such groups nest in
// the SQL text (a group without alternatives is AND-ed in without brackets of its own),
// so a chain of conditions AND-ed one below the other (the levels 1, 2, 3, ... that the
// add operations and the filter dialog give) nests no deeper however long it is. A filter
// nested beyond it marks the text as damaged or made up; refusing it keeps the SQL text
// and the server's parser within bounds.
constexpr int MaxFilterLevel = 256;

class TFilterList
{
public:
    TFilterList();
    ~TFilterList();
    TFilterList(const TFilterList&) = delete;
    TFilterList& operator=(const TFilterList&) = delete;

    // --- items (owned) ---
    int Count() const { return int(m_items.size()); }
    // The item at Index (0-based); Index must be valid.
    TFilterItem* GetItem(int Index) const { return m_items.at(size_t(Index)).get(); }
    TFilterItem* operator[](int Index) const { return GetItem(Index); }
    // Appends an item the list takes over; returns it.
    TFilterItem* Add(TFilterItem* Item);
    // Inserts an item the list takes over at Index (clamped to 0..Count); returns it.
    TFilterItem* Insert(int Index, TFilterItem* Item);
    // Frees the item at Index.
    void Delete(int Index);
    // Position of the item, or -1.
    int IndexOf(const TFilterItem* Item) const;
    // Frees every item and empties the list.
    void Clear();

    // Appends an empty single-value item whose level is the number of items that were in
    // the list before it; returns it.
    TFilterItem* AddItem();
    // Appends a single-value item with one value; its level is 1 for the first item, else
    // the previous item's level + 1. Returns it.
    TFilterItem* AddValue(const QString& FieldName, const QString& Value);
    // AddValue, then level 1.
    TFilterItem* AddFirstValue(const QString& FieldName, const QString& Value);
    // Appends a range item with the two values; level as for AddValue. Returns it.
    TFilterItem* AddRange(const QString& FieldName, const QString& Start, const QString& End);
    // Splits Text into blank-separated words, repeats dropped (ignoring case). Several
    // words: one value-list item at level 1 holding them; else one single-value item at
    // level 1 holding Text.
    void AddValueList(const QString& FieldName, const QString& Text);
    // Splits Text as AddValueList. Several words: one single-value item per word, the
    // i-th (from 0) at level Level + i; else one item holding Text at Level.
    void AddValues(const QString& FieldName, const QString& Text, int Level);

    // The first item on the field (ignoring case): true and its Index; else false, -1.
    bool IndexOfField(const QString& FieldName, int& Index) const;
    // IndexOfField on the merged list (extra conditions and own items) when extras exist,
    // else on this list.
    bool IndexOfMergedField(const QString& FieldName, int& Index);
    // Removes the first item on the field; the items after it that were deeper than it
    // move up one level (up to the first one that was not deeper).
    void DeleteField(const QString& FieldName);

    // For each item, whether it starts a group that holds alternatives (a later item of
    // its level before the group ends); false for an item that is itself an alternative.
    // The items after the first group below its level are outside every group.
    std::vector<bool> GroupsWithAlternatives() const;
    // How deep the groups that hold alternatives nest, the first group counted whatever
    // it holds: the depth of brackets in the SQL text. 0 for an empty list.
    int GroupNesting() const;

    // Clears, appends a copy of every item of Source, copies FieldMap.
    void Assign(const TFilterList& Source);

    // --- binding ---
    // Sets IsFilterTable and TableName from the dataset (a filtered table: its table name;
    // its query twin: the table name of its filtered table; another dataset: IsFilterTable
    // false, TableName unchanged), stores it, and binds every item: to MappedDataSet's
    // field named by FieldMap's value for the item's field name when MappedDataSet is
    // set, else (or when that gives none) to DataSet's field of the item's name (null
    // when it has none). Then, with a dataset, TagFilterFields. Null unbinds every item.
    void BindDataSet(TDataSet* DataSet);
    // Sets Tag bit 2 on the field of every bound item, the merged list's first when
    // extras exist.
    void TagFilterFields();

    // True when the list has items, or when it has none but the dataset's services
    // (datasetservices.h) give an extra list with items for the bound dataset.
    bool HasFilters();
    // True when a dataset is bound and its services give an extra list with items.
    bool HasHookFilters();
    // Gathers the extra conditions of the bound dataset into MergedList (created on first
    // need): the bypassed index range of a filtered table, then the services' list, then,
    // with IncludeOwn, this list's own items; each appended list becomes a deeper group
    // under the last item before it. True when extras exist. A merged list or a range
    // list never merges (false).
    bool MergeExtraFilters(bool IncludeOwn);

    // Lower-cased field names, one per line, that a scan query must fetch: QueryFieldNames
    // lists on an SQL database the items without a field or on a calculated field (all on
    // a local database); AllFieldNames lists on an SQL database the items whose field
    // exists, is no blob and is not calculated (all on a local database). Both cover the
    // merged list (own items included) when extras exist.
    void QueryFieldNames(QString& Text);
    void AllFieldNames(QString& Text);
    // True when every item (merged list with own items when extras exist) has a bound
    // field that is not calculated, or a calculated one for which the dataset's services
    // give a non-empty SQL text. An unbound item makes it false.
    bool AllItemsInSQL();

    // --- INI form (see the file comment) ---
    // Erases both sections of Name, then writes every item.
    void SaveToIni(TIniMemo* Memo, const QString& Name);
    // Clears the list and reads the items of Name back; missing keys take their defaults.
    // Field names pass through MapLegacyFieldName; a kind still unknown after the bound
    // dataset's fields is the registered one of TableName (SaveToIni does the same).
    // Only the order of the stored levels (or positions by default) counts: when one lies
    // more than MaxFilterLevel beyond the items (or below -MaxFilterLevel) they are read
    // back as consecutive levels from the lowest (from 1 when that is above 1), so no
    // level is a number anybody has to make room for; else as stored. Groups of
    // alternatives nested deeper than MaxFilterLevel (GroupNesting) make the text
    // damaged: the list is left empty and an Exception says so.
    void LoadFromIni(TIniMemo* Memo, const QString& Name);

    // --- evaluation (filtereval.cpp) ---
    // True when the current record of the bound dataset passes the extra conditions and
    // the list (an empty list passes). The caller binds the list first.
    bool MatchesRecord();
    // The WHERE condition (without "WHERE") of the extra conditions and the list; empty
    // for an empty list without extras. Traced under "Filter SQLText".
    void GetSQLText(QString& SQL);

    // --- state ---
    // The bound dataset; not owned.
    TDataSet* DataSet = nullptr;
    // Optional second dataset; binding looks each item's field up there first, under the
    // name FieldMap gives. Not owned.
    TDataSet* MappedDataSet = nullptr;
    // name=value lines: filter field name = field name in MappedDataSet.
    QStringList FieldMap;
    // Asked first when an item's field is calculated; when it sets Handled, Result is the
    // item's result.
    std::function<void(TFilterList* Sender, TFilterItem* Item, bool& Result, bool& Handled)>
        OnCalcFieldMatch;
    // Table name of the bound dataset (for the registered kinds of its fields).
    QString TableName;
    // The bound dataset is a filtered table.
    bool IsFilterTable = false;
    // A merged list or a program-wide extra list: never merges extras itself.
    bool IsMergedList = false;
    // The range conditions of a filtered table: never merges extras.
    bool IsRangeList = false;
    // When set, the field text for text, integer and range tests comes from it (called
    // with no control, the field's dataset and the field name) instead of from the field.
    std::function<void(QObject* Control, TDataSet* DataSet, const QString& FieldName,
                       QString& Text, TField*& Field)>
        FieldValueProc;

    // The extra conditions gathered by the last merge; null before the first one.
    TFilterList* MergedList() const { return m_mergedList.get(); }

private:
    TFilterItem* AppendCopy(const TFilterItem& Source, int Base);
    void AppendListCopy(const TFilterList& Source);
    int NextLevel() const;
    TFilterList* FieldLookupList();

    std::vector<std::unique_ptr<TFilterItem>> m_items;
    std::unique_ptr<TFilterList> m_mergedList;
};

// Erases both filter sections of Name ("Name:Filters" and "Name:Filters.Detail").
void EraseFilterSections(TIniMemo* Memo, const QString& Name);

// A text of N blanks; empty for N below 1.
QString SpaceString(int N);
