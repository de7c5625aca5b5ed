// Evaluation helpers of the filter model shared with the filtered table dataset. The
// record test and the SQL text themselves are members of TFilterItem and TFilterList
// (filteritem.h, filterlist.h); they live in filtereval.cpp.
//
// The two forms agree on what a condition means, with these known differences, all on
// rows whose field holds no value (the scan on an SQL server runs the SQL text and then
// the record test on every row it returns, so the record test has the last word):
//  - the record test reads a missing number as 0, so an integer or flag value of 0, and an
//    integer or float range that takes in 0, pass such rows, while SQL never does;
//  - "does not contain" on the MSSQL dialect leaves such rows out, while the record test
//    and the ORACLE dialect take them in.
// A value that is no number gives a false SQL condition on a numeric field; the record
// test reads it as 0. A range bound that cannot be read (no number, no date) makes the
// range match nothing in both forms; an empty bound is open (numbers) or 0 (dates).
#pragma once

#include "platform/db/dbtypes.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TField;
class TFilterItem;

// The text of a field for the change test and for the values a filtered table saves
// when editing begins: strings, numbers and memos (types 1 to 8, 16, 25, 31): AsString
// (25, the 64-bit integer, is how the engine reports plain integer columns of queries);
// dates and times (9 to 11): the value as a day number (FloatToStr), empty when 0; other
// types: empty. A null field gives the empty text.
QString FieldValueText(const TField* Field);

// Text with bracketed variables resolved by the variable object that the services of the
// item's dataset's owner give (datasetservices.h); IsEnd selects the end of a period. A
// date comes back as the short date text (DateToStr), anything else as its text. Without
// services, a bound dataset or a variable object, Text comes back unchanged.
QString ResolveItemValue(const TFilterItem* Item, const QString& Text, bool IsEnd);

// ASCII upper-casing (a to z only): the case folding of the SQL text of filters whose
// values are ASCII.
QString UpperAscii(const QString& Text);
// The case folding of the record test: every letter upper-cased one for one, as the
// server's UPPER folds a column ("müller" and "MÜLLER" meet); ASCII text as UpperAscii.
QString FoldFilterText(const QString& Text);

// True when Field is a Yes/No field (flag or boolean kind) whose own text handler only
// shows the stored value in words: the record test and the sort keys read such a field
// by its value, except that an empty filter value never matches, as the shown text
// ("Yes"/"No") is never empty.
bool ShowsYesNoValue(const TField* Field);

// --- the record test on values read straight from the engine -----------------------

// A field's value as the record test reads it (the field's own value, after the
// conversion to its type), decoded by the caller from the engine's row. Texts are UTF-8;
// a text that is not plain ASCII also comes as Wide, which the tests then use.
struct TFieldValue
{
    enum TKind : unsigned char { Null, Int, Real, Text };
    TKind Kind = Null;
    bool Ascii = true;
    qint64 I = 0;
    double D = 0;
    const char* Data = nullptr;
    int Length = 0;
    QString Wide;
};

struct TRawValue;
class TRowReader;

// The value of a field of Type as the field reads it, decoded from column Index of the
// engine's current row: storage the type keeps is decoded directly, anything else takes
// the layer's general conversion of the value the Qt driver gives. Scratch holds the
// UTF-8 of a converted text while Out refers to it. False (Out untouched) for a type the
// record test does not read by value (no text, number or date).
bool DecodeFieldValue(TFieldType Type, const TRawValue& Raw, const TRowReader& Reader, int Index, TFieldValue& Out,
                      QByteArray& Scratch);

class TFilterList;
class TCompiledFilter;

// The record test of List (bound to its dataset) for values given per field; null when
// some item needs more than the value (a changed test, a value procedure, extra filters,
// a calculated field) or a kind of test this form does not take: the caller then tests
// records through the fields. ColumnOf gives the index of a field's value (-1: none).
// ServerTested: the values come only from rows a server sent for List's SQL text
// (GetSQLText), which it tested as PostgreSQL does; the items whose condition there passes
// only rows their record test passes (integer equalities and ranges that every passing
// row must meet) are left out of the test, and ColumnOf is not asked for their fields.
std::unique_ptr<TCompiledFilter> CompileFilter(TFilterList& List, const std::function<int(TField*)>& ColumnOf,
                                               bool ServerTested = false);
// True when the values pass the compiled test, exactly as TFilterList::MatchesRecord
// would pass the record that holds them.
bool CompiledFilterMatches(const TCompiledFilter& Filter, const TFieldValue* Values);

class TCompiledFilter
{
public:
    ~TCompiledFilter();
    struct Item;
    std::vector<Item> Items;
    // True when the test passes whatever the values (nothing is left to test).
    bool PassesAll() const;
};
