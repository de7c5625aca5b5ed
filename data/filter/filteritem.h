// One condition of a filter: a field, one value, a list of alternative values or a
// range, with its match flags and its nesting level in the flat list that holds it
// (TFilterList, filterlist.h).
#pragma once

#include "platform/db/dbtypes.h"

#include <QString>
#include <QStringList>

class TField;
class TFilterList;

// Kind of a filter item.
enum TFilterKind : unsigned char {
    fkSingleValue = 0, // Values[0] is the value
    fkValueList = 1,   // Values are alternatives
    fkRange = 2        // Values[0] start, Values[1] end (one value: start and end)
};

class TFilterItem
{
public:
    TFilterItem() = default;
    TFilterItem(const TFilterItem&) = delete;
    TFilterItem& operator=(const TFilterItem&) = delete;

    // The values; their meaning depends on Kind.
    QStringList Values;
    // The list that holds the item; not owned. Null for an item held by no list.
    TFilterList* List = nullptr;
    // Name of the field tested (compared ignoring case).
    QString FieldName;
    // The bound field, or null; set by TFilterList::BindDataSet. Not owned.
    TField* Field = nullptr;
    // The field's kind as the schema registry reports it (a TFieldType ordinal);
    // refreshed from the bound field before every test and SQL text; 0 when unknown.
    unsigned char FieldKind = 0;
    // fkSingleValue, fkValueList or fkRange (other values test nothing).
    unsigned char Kind = fkSingleValue;
    // Compare text with case.
    bool MatchCase = false;
    // The field text must equal the value (otherwise contain it).
    bool MatchWhole = false;
    // Negate the item's result.
    bool MatchNot = false;
    // 0: no change test; 1: the field must have changed since editing began and match;
    // 2: the field must have changed, its value is not tested.
    int Changed = 0;
    // Range bounds are exclusive.
    bool ExcludeStart = false;
    bool ExcludeEnd = false;
    // Nesting depth, 1 or more (see TFilterList).
    int Level = 1;
    // With Preset set the record test returns PresetResult without looking at the record.
    bool Preset = false;
    bool PresetResult = false;

    // Copies the values, Kind, FieldName, MatchCase, MatchWhole, MatchNot, Changed,
    // ExcludeStart, ExcludeEnd and Level; not Field, FieldKind, List, Preset or
    // PresetResult.
    void Assign(const TFilterItem& Source);

    // Single values and value lists: true when every value is empty (or there is none).
    // Ranges: true when there is no value, or the first is empty and there is no second
    // or the second is empty.
    bool IsBlank() const;

    // The field kind as a TFieldType.
    TFieldType FieldType() const { return TFieldType(FieldKind); }

    // --- evaluation (filtereval.cpp) ---

    // True when the current record of the bound dataset passes the item: Preset gives
    // PresetResult; a calculated field asks the list's OnCalcFieldMatch first; the change
    // test (Changed > 0) runs on a filtered table that keeps the values of the record
    // being edited; an unbound item passes; then the range test (fkRange) or the value
    // test (the values are alternatives), MatchNot inverting the result.
    bool CheckFilter();

    // The SQL condition of the item in the current dialect (DriverType). An unbound item
    // or one on a calculated field gives the SQL text of the dataset's services
    // (datasetservices.h) when the list has a dataset and the text is not empty, else
    // "(1 > 0)". Raises Exception
    // "Invalid SQL field: <name>" for a range on a field kind that has no SQL form.
    void GetSQLText(QString& SQL);

    // The SQL condition of a range from Start to End (both already resolved). AllowNot
    // applies MatchNot. Used by range items and by date variables in value items.
    void RangeSQL(const QString& Start, const QString& End, QString& SQL, bool AllowNot);

private:
    void RefreshFieldKind();
    bool ValueTest();
    bool RangeTest(const QString& Start, const QString& End, bool ApplyNot);
    bool ChangedTest(bool& Decided);
    QString FieldText() const;
    void ValueSQL(QString& SQL);
};
