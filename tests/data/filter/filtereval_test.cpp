// The record test on real rows, and the SQL text run for real: on the local SQLite
// database (MSSQL dialect) and on the PostgreSQL server through ODBC (ORACLE dialect).
// Over one fixture of varied rows the record test and the SQL must select the same rows.
#include "data/filter/filtereval.h"
#include "data/filter/filterlist.h"

#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/zorvtables.h"
#include "data/filter/zorvvariable.h"
#include "platform/core/datetime.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "fixedlocale.h"
#include "testenv.h"
#include "testdatasetservices.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QUuid>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// --- CHARINDEX for SQLite -------------------------------------------------------------
// The MSSQL dialect searches texts with CHARINDEX, which SQLite lacks; the test adds it to
// its connection through the SQLite library that the Qt driver has loaded.
struct sqlite3;
// These types are only passed around as pointers, so bare declarations do and SQLite's own header
// is not needed.
struct sqlite3_context;
struct sqlite3_value;
using SqlFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
using CreateFunctionFn = int (*)(sqlite3*, const char*, int, int, void*, SqlFunction,
                                 void (*)(sqlite3_context*, int, sqlite3_value**),
                                 void (*)(sqlite3_context*));
using ValueTypeFn = int (*)(sqlite3_value*);
using ValueTextFn = const unsigned char* (*)(sqlite3_value*);
using ResultIntFn = void (*)(sqlite3_context*, int);
using ResultNullFn = void (*)(sqlite3_context*);
// The two constants repeat SQLITE_NULL and SQLITE_UTF8 from SQLite's C interface, since its header
// is not included.
constexpr int SqliteNull = 5;
constexpr int SqliteUtf8 = 1;

// AddCharIndex fills these pointers before it registers CharIndex, which calls SQLite through
// them. They are globals because SQLite calls back a plain function that cannot capture anything.
ValueTypeFn valueType = nullptr;
ValueTextFn valueText = nullptr;
ResultIntFn resultInt = nullptr;
ResultNullFn resultNull = nullptr;

// Follows the MSSQL argument order, the sought text first and the searched text second. The
// comparison is case-sensitive, so ignoring case is left to the SQL text, which has to fold both
// sides itself.
void CharIndex(sqlite3_context* context, int, sqlite3_value** args)
{
    // NULL is sorted out first, because SQLite returns a null pointer as the text of a NULL. The
    // result is then NULL too, as in MSSQL.
    if (valueType(args[0]) == SqliteNull || valueType(args[1]) == SqliteNull) {
        resultNull(context);
        return;
    }
    const QString needle = QString::fromUtf8(reinterpret_cast<const char*>(valueText(args[0])));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(valueText(args[1])));
    // Qt counts positions from 0 and gives -1 for no match, while CHARINDEX counts from 1 and
    // gives 0. Adding one serves both: "B" in "ABC" is 1 + 1 = 2, and a miss is -1 + 1 = 0.
    resultInt(context, int(text.indexOf(needle)) + 1);
}

// The database must be open already, since that is what loads the SQLite library and makes the
// connection. A false result means that some step failed and the function is not available.
bool AddCharIndex(TDatabase& db)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process. Loading another
    // copy would be wrong, because the connection belongs to the copy that the Qt driver uses.
    void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return false;
    auto create = reinterpret_cast<CreateFunctionFn>(dlsym(library, "sqlite3_create_function"));
    valueType = reinterpret_cast<ValueTypeFn>(dlsym(library, "sqlite3_value_type"));
    valueText = reinterpret_cast<ValueTextFn>(dlsym(library, "sqlite3_value_text"));
    resultInt = reinterpret_cast<ResultIntFn>(dlsym(library, "sqlite3_result_int"));
    resultNull = reinterpret_cast<ResultNullFn>(dlsym(library, "sqlite3_result_null"));
    if (!create || !valueType || !valueText || !resultInt || !resultNull)
        return false;
    const QVariant handle = db.Connection().driver()->handle();
    // The type name is checked before the cast, as the handle of another driver would be read as a
    // wrong pointer. The variant stores the connection pointer itself, so its data is a pointer to
    // that pointer and is dereferenced once.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    // The function takes two arguments and is scalar, hence no step and final callbacks. SQLite
    // keeps it for this one connection, so the queries must run through the same database object.
    // SQLite reports success as 0.
    return create(connection, "CHARINDEX", 2, SqliteUtf8, nullptr, CharIndex, nullptr, nullptr) == 0;
}

// The ORACLE dialect's text functions for PostgreSQL.
void AddOracleFunctions(TDatabase& db)
{
    // CREATE OR REPLACE lets this run again on a server that already has the functions. Both instr
    // and strpos take the searched text first and return 0 for no match, so the result needs no
    // adjusting.
    db.Execute("CREATE OR REPLACE FUNCTION instr(text, text) RETURNS integer "
               "AS 'SELECT strpos($1, $2)' LANGUAGE sql IMMUTABLE");
    db.Execute("CREATE SCHEMA IF NOT EXISTS dbms_lob");
    // The offset and occurrence arguments are accepted but not used: the search starts at the
    // first character and finds the first match.
    db.Execute("CREATE OR REPLACE FUNCTION dbms_lob.instr(text, text, integer, integer) "
               "RETURNS integer AS 'SELECT strpos($1, $2)' LANGUAGE sql IMMUTABLE");
    db.Execute("CREATE OR REPLACE FUNCTION dbms_lob.substr(text, integer) RETURNS text "
               "AS 'SELECT substr($1, 1, $2)' LANGUAGE sql IMMUTABLE");
}

// --- the shared fixture -----------------------------------------------------------------

struct Row
{
    int id;
    // A null variant stands for a column that is left NULL in the row.
    QVariant name, flag, qty, price, due, stamp, notes;
};

// About fifty rows: texts with quotes, wildcards and mixed case, NULLs in every column,
// negative and zero numbers, dates around "today" (15 March 2001) with and without times.
std::vector<Row> FixtureRows()
{
    const QVariant null;
    const QList<QVariant> names = {
        "Alpha",  "alphabet", "Beta",        "bravo's",   "O'Brien",  "Cello",   "cello",
        "C",      "Charlie",  "Delta",       "d'Artagnan", "Echo 50%", "under_score", "[bracket]",
        null,     "  spaced", "Zulu",        "ABC",       "xABCx",    "abc",     QString::fromUtf8("M\xc3\xbcller"),
        "B",      "Cz",       null,          "delta",    QString::fromUtf8("M\xc3\x9cLLER"),
    };
    const QList<QVariant> notes = {
        "plain text", "50% off",     "snake_case here", "it's done",   "Line1\nLine2",
        "[x] ticked", "ABC inside",  "nothing",         "100%",        "under_score too",
    };
    std::vector<Row> rows;
    // Each column has its own cycle, so NULLs fall on different rows: Flag_ on multiples of 3,
    // Due_ of 5, Price_ of 6, Qty_ of 7 and Stamp_ of 8. The rows are the same in every run, and
    // the cases further down rely on particular values in them.
    for (int i = 1; i <= 50; ++i) {
        Row r;
        r.id = i;
        r.name = names.at(i % names.size());
        r.flag = i % 3 == 0 ? null : QVariant(i % 2);
        // Row 25 holds 0, row 23 holds -2 * 3 = -6 and row 26 holds 3, the values that the number
        // cases look for.
        r.qty = i % 7 == 0 ? null : QVariant((i - 25) * (i % 4 == 0 ? 1 : 3));
        // Steps of a quarter are exact in binary, so tests for equality are reliable. Row 15 gives
        // -5 * 0.25 = -1.25.
        r.price = i % 6 == 0 ? null : QVariant((i - 20) * 0.25);
        // The offsets run from 0 to 42 days, which spreads the dates from 1 March to 12 April.
        r.due = i % 5 == 0 ? null : QVariant(EncodeDate(2001, 3, 1) + (i * 3) % 45);
        // The days run from 10 to 19 March, and the time varies with the row. Row 5 falls on 15
        // March at 17:05, from 185 % 24 and 65 % 60.
        r.stamp = i % 8 == 0
                      ? null
                      : QVariant(EncodeDate(2001, 3, 10) + i % 10 + EncodeTime((i * 37) % 24, (i * 13) % 60, 0, 0));
        r.notes = i % 4 == 1 ? null : notes.at(i % notes.size());
        rows.push_back(r);
    }
    return rows;
}

void CreateRowsTable(const QString& databaseName, const QString& tableName)
{
    TTable t;
    t.SetDatabaseName(databaseName);
    t.SetTableName(tableName);
    t.FieldDefs().Add("ID_", ftInteger, 0, true);
    t.FieldDefs().Add("Name_", ftString, 40);
    t.FieldDefs().Add("Flag_", ftSmallint);
    t.FieldDefs().Add("Qty_", ftInteger);
    t.FieldDefs().Add("Price_", ftFloat);
    t.FieldDefs().Add("Due_", ftDate);
    t.FieldDefs().Add("Stamp_", ftDateTime);
    t.FieldDefs().Add("Notes_", ftMemo);
    t.IndexDefs().Add(QString(), "ID_", ixPrimary | ixUnique);
    t.CreateTable();

    t.Open();
    for (const Row& r : FixtureRows()) {
        t.Append();
        t.FieldByName("ID_")->SetAsInteger(r.id);
        const std::pair<const char*, QVariant> values[] = {
            {"Name_", r.name}, {"Flag_", r.flag}, {"Qty_", r.qty}, {"Price_", r.price},
            {"Due_", r.due},   {"Stamp_", r.stamp}, {"Notes_", r.notes}};
        for (const auto& [field, value] : values) {
            // A null value is skipped, so the new row keeps NULL there and the tests see a real
            // NULL, not an empty text or a zero.
            if (!value.isNull())
                t.FieldByName(field)->SetValue(value);
        }
        t.Post();
    }
    t.Close();
}

// The rows of the table that pass the record test.
QSet<int> RecordTestIDs(TTable& table, TFilterList& list)
{
    // Binding links the conditions to the fields of this table. It is done on each call because a
    // test may run one list over several tables or change the services in between.
    list.BindDataSet(&table);
    QSet<int> ids;
    // MatchesRecord judges the current row, so the cursor has to visit every row. It ends behind
    // the last one, and callers must not count on its old position.
    for (table.First(); !table.Eof(); table.Next()) {
        if (list.MatchesRecord())
            ids.insert(table.FieldByName("ID_")->AsInteger());
    }
    return ids;
}

// The rows that the SQL text of the list, in the given dialect, selects on the server.
QSet<int> SQLIDs(TTable& table, TFilterList& list, int driver)
{
    // The dialect is a global setting and has to be chosen before GetSQLText writes the
    // conditions. It stays set afterwards, and TearDown puts the default back.
    SetSQLDialect(driver);
    list.BindDataSet(&table);
    QString where;
    list.GetSQLText(where);
    TQuery query;
    query.SetDatabaseName(table.DatabaseName());
    query.SetSQLText("select ID_ from " + table.TableName()
                     + (where.isEmpty() ? QString() : " where " + where));
    query.Open();
    QSet<int> ids;
    for (; !query.Eof(); query.Next())
        ids.insert(query.FieldByName("ID_")->AsInteger());
    return ids;
}

// Fixes "today" at 15 March 2001 10:00, US formats, and a variable object for every
// dataset; restores all of it afterwards.
class FilterEvalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The user name is in lower case while the fixture holds both "Delta" and "delta", so a
        // test for the current user also shows that case is ignored.
        variable.OnGetCurrentUser = [](QString& text) { text = "delta"; };
        services.OnVariables = [this] { return &variable; };
    }
    void TearDown() override
    {
        // The cross checks change the global dialect, which would otherwise carry over into the
        // next test.
        SetSQLDialect(DriverMSSQL);
    }

    // Declared before the services, whose hook returns its address, so it is destroyed after them.
    TZorvVariable variable;
    vesktest::TestDataSetServices services;

private:
    vesktest::USFormatScope m_usFormats;
    // A date-time counts days, with the time as a fraction, so 10.0 / 24 is ten in the morning.
    vesktest::FixedNowScope m_now{EncodeDate(2001, 3, 15) + 10.0 / 24};
};

QList<int> Sorted(const QSet<int>& ids)
{
    // A set has no fixed order. Sorted lists can be compared with the expected ones and are
    // readable in a failure message.
    QList<int> list(ids.begin(), ids.end());
    std::sort(list.begin(), list.end());
    return list;
}

// --- the record test on named cases ------------------------------------------------------

// A small table whose rows the cases below name by ID.
class RecordTest : public FilterEvalTest
{
protected:
    void SetUp() override
    {
        // The base SetUp comes first because it installs the variable object that resolves names
        // such as [Today].
        FilterEvalTest::SetUp();
        dir = vesktest::newTempDir("probe");
        TTable t;
        t.SetDatabaseName(dir);
        t.SetTableName("Probe");
        t.FieldDefs().Add("ID_", ftInteger, 0, true);
        t.FieldDefs().Add("Name_", ftString, 20);
        t.FieldDefs().Add("Qty_", ftInteger);
        t.FieldDefs().Add("Stamp_", ftDateTime);
        t.IndexDefs().Add(QString(), "ID_", ixPrimary | ixUnique);
        t.CreateTable();
        t.Open();
        const TDateTime today = EncodeDate(2001, 3, 15);
        // The stamps sit on the edges of days: row 1 at the first moment of today, row 2 in its
        // last second, row 3 in the last second of yesterday and row 4 at the first moment of
        // tomorrow. Row 5 has no number, and row 6 has neither name nor stamp, to show how NULL is
        // read.
        const struct
        {
            int id;
            QVariant name, qty, stamp;
        } rows[] = {
            {1, "xABCx", -5, today},
            {2, "ABC", 10, today + EncodeTime(23, 59, 59, 0)},
            {3, "abc", 11, today - 1 + EncodeTime(23, 59, 59, 0)},
            {4, "Cello", 0, today + 1},
            {5, "D", QVariant(), today + 0.5},
            {6, QVariant(), 3, QVariant()},
            {7, "B", 2, today - 7},
        };
        for (const auto& r : rows) {
            t.Append();
            t.FieldByName("ID_")->SetAsInteger(r.id);
            if (!r.name.isNull())
                t.FieldByName("Name_")->SetValue(r.name);
            if (!r.qty.isNull())
                t.FieldByName("Qty_")->SetValue(r.qty);
            if (!r.stamp.isNull())
                t.FieldByName("Stamp_")->SetValue(r.stamp);
            t.Post();
        }
        t.Close();
        // The member table opens only after all rows are posted, and stays open for Matching to
        // scan.
        table.SetDatabaseName(dir);
        table.SetTableName("Probe");
        table.Open();
    }

    QList<int> Matching(TFilterList& list) { return Sorted(RecordTestIDs(table, list)); }

    QString dir;
    TTable table;
};

TEST_F(RecordTest, TextValuesContainOrEqualTheValue)
{
    // Without flags "abc" is found inside "xABCx", "ABC" and "abc". A whole match drops row 1, and
    // matching case leaves row 3. Row 6 has no name: it does not contain "abc", so the negated
    // test takes it in. An empty value means an empty field and finds row 6 alone, and its
    // negation finds the other six.
    const struct
    {
        const char* value;
        bool matchCase, matchWhole, matchNot;
        QList<int> ids;
    } cases[] = {
        {"abc", false, false, false, {1, 2, 3}},
        {"abc", false, true, false, {2, 3}},
        {"abc", true, false, false, {3}},
        {"ABC", true, false, false, {1, 2}},
        {"abc", false, false, true, {4, 5, 6, 7}},
        {"", false, false, false, {6}},
        {"", false, false, true, {1, 2, 3, 4, 5, 7}},
    };
    for (const auto& c : cases) {
        TFilterList list;
        TFilterItem* item = list.AddValue("Name_", c.value);
        item->MatchCase = c.matchCase;
        item->MatchWhole = c.matchWhole;
        item->MatchNot = c.matchNot;
        EXPECT_EQ(Matching(list), c.ids) << c.value << c.matchCase << c.matchWhole << c.matchNot;
    }
}

TEST_F(RecordTest, RangesCompareByKind)
{
    // Text ranges ignore case here. "Cello" begins with the end "c", so it belongs to b..c, and
    // excluding the end drops it along with "C" itself. An empty bound leaves that side open.
    // Excluding a whole day excludes all its times, so [Today] to [Today] without its start is
    // empty. With a time in the start, 11:00 AM, row 1 at midnight drops out, while row 4, at
    // midnight on 3/16, is still inside.
    const struct
    {
        const char* field;
        const char* start;
        const char* end;
        bool excludeStart, excludeEnd, matchNot;
        QList<int> ids;
    } cases[] = {
        // A text range takes in every text that begins with its end.
        {"Name_", "b", "c", false, false, false, {4, 7}},
        {"Name_", "B", "C", false, true, false, {7}},
        {"Name_", "B", "C", true, false, false, {4}},
        {"Name_", "b", "c", false, false, true, {1, 2, 3, 5, 6}},
        // A missing number counts as 0.
        {"Qty_", "", "10", false, false, false, {1, 2, 4, 5, 6, 7}},
        {"Qty_", "0", "10", true, true, false, {6, 7}},
        {"Qty_", "-5", "", false, false, true, {}},
        // A bound that is no number matches nothing, and stops nothing.
        {"Qty_", "1", "ten", false, false, false, {}},
        {"Qty_", "x", "", false, false, true, {1, 2, 3, 4, 5, 6, 7}},
        // A date range of whole days takes in every time of its last day.
        {"Stamp_", "[Today]", "[Today]", false, false, false, {1, 2, 5}},
        {"Stamp_", "[Today]", "[Today]", true, false, false, {}},
        {"Stamp_", "3/14/2001", "[Today]", false, true, false, {3}},
        {"Stamp_", "3/15/2001 11:00:00 AM", "3/16/2001", false, false, false, {2, 4, 5}},
        {"Stamp_", "[Last Week]", "[This Week]", false, false, false, {1, 2, 3, 4, 5, 7}},
    };
    for (const auto& c : cases) {
        TFilterList list;
        TFilterItem* item = list.AddRange(c.field, c.start, c.end);
        item->ExcludeStart = c.excludeStart;
        item->ExcludeEnd = c.excludeEnd;
        item->MatchNot = c.matchNot;
        EXPECT_EQ(Matching(list), c.ids) << c.field << " " << c.start << ".." << c.end;
    }
}

TEST_F(RecordTest, ValuesOfOtherKinds)
{
    TFilterList today;
    // A single date value covers the whole day on a date-time column, so it finds midnight, noon
    // and 23:59:59 alike.
    today.AddValue("Stamp_", "[Today]");
    EXPECT_EQ(Matching(today), (QList<int>{1, 2, 5}));

    TFilterList numbers;
    // The text is split at the space into two values, and a row passes if it equals either: 10 is
    // row 2 and -5 is row 1.
    numbers.AddValueList("Qty_", "10 -5");
    EXPECT_EQ(Matching(numbers), (QList<int>{1, 2}));

    // Without the variable hook a variable is plain text.
    services.OnVariables = {};
    EXPECT_EQ(Matching(today), (QList<int>{}));
    TFilterList user;
    user.AddValue("Name_", "[Current User]");
    EXPECT_EQ(Matching(user), (QList<int>{}));
    services.OnVariables = [this] { return &variable; };
    // The user name is now "cello", which finds "Cello" in row 4. The list is unchanged, so the
    // variable is resolved when the list is run and not when the item is added.
    variable.OnGetCurrentUser = [](QString& text) { text = "cello"; };
    EXPECT_EQ(Matching(user), (QList<int>{4}));
}

TEST_F(RecordTest, LevelsCombineByAndAndOr)
{
    // (Name contains abc AND (Qty = 10 OR Qty = 11)) OR Name = D
    TFilterList list;
    // Items on the same level are alternatives, and a deeper level is ANDed to the item above it.
    // A new item goes one level deeper than the last unless its level is set. The levels here are
    // 1, 2, 2 and 1: "abc" gives rows 1, 2 and 3, the numbers cut that to 2 and 3, and D adds row
    // 5.
    list.AddValue("Name_", "abc");
    list.AddValue("Qty_", "10");
    list.AddValue("Qty_", "11")->Level = 2;
    TFilterItem* d = list.AddValue("Name_", "D");
    d->Level = 1;
    d->MatchWhole = true;
    EXPECT_EQ(Matching(list), (QList<int>{2, 3, 5}));

    // A AND B AND C
    TFilterList chain;
    chain.AddValue("Name_", "abc");
    chain.AddRange("Qty_", "0", "20");
    chain.AddValue("Name_", "x");
    // Row 1 is the only name with an x, and its number -5 is outside 0..20, so nothing passes all
    // three.
    EXPECT_EQ(Matching(chain), (QList<int>{}));
    // Only the first Name_ item goes. The x condition is still in the list, as item 1.
    chain.DeleteField("Name_"); // the last two move up a level: (Qty in 0..20 AND x)
    EXPECT_EQ(Matching(chain), (QList<int>{}));
    // On one level the two are alternatives: the range takes rows 2 to 7, counting the missing
    // number in row 5 as 0, and x adds row 1.
    chain.GetItem(1)->Level = 1; // Qty in 0..20 OR x
    EXPECT_EQ(Matching(chain), (QList<int>{1, 2, 3, 4, 5, 6, 7}));

    // A list without conditions lets every row through.
    TFilterList empty;
    EXPECT_EQ(Matching(empty).size(), 7);
}

TEST_F(RecordTest, PresetsHooksAndValueSources)
{
    TFilterList list;
    TFilterItem* item = list.AddValue("Name_", "abc");
    // A preset item gives its fixed result without looking at the record, so the list passes no
    // row or all seven.
    item->Preset = true;
    item->PresetResult = false;
    EXPECT_EQ(Matching(list), (QList<int>{}));
    item->PresetResult = true;
    EXPECT_EQ(Matching(list).size(), 7);
    // The preset is switched off again, because this same list is used for the value source below.
    item->Preset = false;

    // An unbound item passes.
    TFilterList missing;
    missing.AddValue("Nowhere_", "x");
    EXPECT_EQ(Matching(missing).size(), 7);

    // The value source replaces the field's text.
    list.FieldValueProc = [](QObject* control, TDataSet* dataSet, const QString& name,
                             QString& text, TField*&) {
        EXPECT_EQ(control, nullptr);
        // Odd rows get a text that contains "abc" and even rows one that does not. Rows 5 and 7
        // pass although their own names do not match, so the field's text is really replaced.
        text = dataSet->FieldByName("ID_")->AsInteger() % 2 ? "odd abc" : "even";
    };
    EXPECT_EQ(Matching(list), (QList<int>{1, 3, 5, 7}));
}

TEST_F(RecordTest, CalculatedFieldsAskTheList)
{
    TTable calc;
    calc.SetDatabaseName(dir);
    calc.SetTableName("Probe");
    calc.CreateField("ID_", ftInteger);
    calc.CreateField("Name_", ftString, 20);
    // The calculated field has to exist before the table opens, and the stored fields are created
    // by hand beside it.
    calc.CreateField("Twice_", ftInteger, 0, fkCalculated);
    calc.OnCalcFields = [](TDataSet* dataSet) {
        dataSet->FieldByName("Twice_")->SetAsInteger(2 * dataSet->FieldByName("ID_")->AsInteger());
    };
    calc.Open();

    TFilterList list;
    // The values are twice the ID, so 4..8 takes rows 2, 3 and 4.
    list.AddRange("Twice_", "4", "8");
    EXPECT_EQ(Sorted(RecordTestIDs(calc, list)), (QList<int>{2, 3, 4}));

    // The hook decides only where it sets handled. Row 5 has 10, which is not above 10, so the
    // range decides and rejects it, although result is true. Rows 6 and 7, with 12 and 14, are
    // taken by the hook.
    list.OnCalcFieldMatch = [](TFilterList* sender, TFilterItem* item, bool& result, bool& handled) {
        handled = item->Field->AsInteger() > 10;
        result = true;
    };
    EXPECT_EQ(Sorted(RecordTestIDs(calc, list)), (QList<int>{2, 3, 4, 6, 7}));
}

TEST_F(RecordTest, ChangedItemsCompareWithTheValuesBeforeEditing)
{
    TFilterTable edited;
    edited.SetDatabaseName(dir);
    edited.SetTableName("Probe");
    edited.SetUseOrigValues(true);
    edited.Open();
    ASSERT_TRUE(edited.Locate("ID_", 2, 0));
    // The values must be saved before the edit begins, because they are what the changed tests
    // compare with. Row 2 holds "ABC" at this point.
    edited.SaveOrigValues();
    edited.Edit();

    TFilterList onlyChanged;
    // With 2 the change alone counts, and "zzz" is there to show that the value plays no part.
    // With 1 the field must have changed and its new value must match.
    onlyChanged.AddValue("Name_", "zzz")->Changed = 2;
    TFilterList changedAndMatching;
    changedAndMatching.AddValue("Name_", "abc")->Changed = 1;
    onlyChanged.BindDataSet(&edited);
    changedAndMatching.BindDataSet(&edited);

    EXPECT_FALSE(onlyChanged.MatchesRecord());
    EXPECT_FALSE(changedAndMatching.MatchesRecord()); // matches, but did not change

    // The new text differs from "ABC" and contains "abc", so both lists pass. The next text,
    // "other", has changed too but does not match, so only the first list passes.
    edited.FieldByName("Name_")->SetAsString("xabcx");
    EXPECT_TRUE(onlyChanged.MatchesRecord());
    EXPECT_TRUE(changedAndMatching.MatchesRecord());

    edited.FieldByName("Name_")->SetAsString("other");
    EXPECT_TRUE(onlyChanged.MatchesRecord());
    EXPECT_FALSE(changedAndMatching.MatchesRecord());
    edited.Cancel();

    // A table that keeps no values tests the value only.
    edited.SetUseOrigValues(false);
    // After Cancel the row reads "ABC" again, so nothing has changed. The item passes all the
    // same, because without kept values only its value is tested. The list is bound again after
    // the setting changes.
    changedAndMatching.BindDataSet(&edited);
    EXPECT_TRUE(changedAndMatching.MatchesRecord());
}

// 64-bit integer columns (how ODBC servers report plain integers too): their saved text must
// be the number, or a changed test on such a field would always see a change.
TEST_F(RecordTest, IntegerColumnsOfQueriesKeepTheirValueText)
{
    TQuery make;
    make.SetDatabaseName(dir);
    make.SetSQLText("create table BigProbe (N BIGINT)");
    make.ExecSQL();
    make.SetSQLText("insert into BigProbe values (2)");
    make.ExecSQL();
    TQuery query;
    query.SetDatabaseName(dir);
    query.SetSQLText("select N from BigProbe");
    query.Open();
    // This is asserted first, because with another type the text check below would not test the
    // 64-bit case at all.
    ASSERT_EQ(query.FieldByName("N")->DataType(), ftLargeint);
    EXPECT_EQ(FieldValueText(query.FieldByName("N")), QStringLiteral("2"));
}

TEST_F(RecordTest, ExtraConditionsAreAndedInFront)
{
    TFilterList extra;
    // Marks the list as one that is merged into another list's conditions.
    extra.IsMergedList = true;
    extra.AddRange("Qty_", "0", "10");
    // The hook answers for this table alone and refers to the local list, so it must be cleared
    // before that list is gone.
    services.OnExtraFilters = [&](TDataSet* dataSet) { return dataSet == &table ? &extra : nullptr; };

    TFilterList list;
    // The list itself is empty, so the extra range alone decides. It leaves out row 1 with -5 and
    // row 3 with 11, and takes row 5, whose missing number counts as 0.
    EXPECT_EQ(Matching(list), (QList<int>{2, 4, 5, 6, 7}));
    list.AddValue("Name_", "c");
    // Names with a "c" are rows 1 to 4. Together with the range only 2 and 4 remain, and without
    // the hook all four come back.
    EXPECT_EQ(Matching(list), (QList<int>{2, 4}));
    services.OnExtraFilters = {};
    EXPECT_EQ(Matching(list), (QList<int>{1, 2, 3, 4}));
}

TEST_F(RecordTest, LoadingTakesKindsFromTheOpenDataSet)
{
    TIniMemo memo;
    memo.TextOnly = true;
    // Date values are stored as day numbers. 36965 is 15 March 2001 and the half is noon. The same
    // digits under Name_ must stay plain text.
    memo.Lines = QStringList{"[Q:Filters]", "Stamp_.1=36965.5", "Name_.2=36965"};
    TFilterList list;
    // Binding comes before loading, since the field kinds are taken from the open table. Without a
    // kind, the number could not be recognised as a date.
    list.BindDataSet(&table);
    list.LoadFromIni(&memo, "Q");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetItem(0)->FieldKind, ftDateTime);
    EXPECT_EQ(list.GetItem(0)->Values, QStringList{"3/15/2001 12:00:00 PM"});
    EXPECT_EQ(list.GetItem(1)->Values, QStringList{"36965"});
}

// --- record test and SQL over the shared fixture ------------------------------------------

// How the SQL of a case may differ from the record test, on rows whose tested field is
// NULL: the record test reads a missing number as 0 (so "= 0" and ranges over 0 take
// such rows in), and MSSQL's NOT leaves them out.
enum NullGap { gapNone = 0, gapMSSQL = 1, gapOracle = 2, gapBoth = 3 };

struct CrossCase
{
    const char* name;
    // A function that fills a list, not a finished list, so that every run starts from fresh
    // conditions.
    std::function<void(TFilterList&)> build;
    const char* nullField = nullptr;
    // The gap values are bits, one per dialect. When the dialect under test has its bit set, rows
    // with NULL in nullField are taken out of the expected result.
    int gap = gapNone;
    // A value with letters beyond ASCII: compared with the server's UPPER, which folds
    // them, unlike the embedded engine's that stands in for MSSQL here.
    bool beyondAscii = false;
};

std::vector<CrossCase> CrossCases()
{
    // These helpers cover the cases that need no flags. The returned function copies the pointers,
    // not the texts, so the arguments have to be string literals, which outlive it.
    auto value = [](const char* field, const char* text) {
        return [=](TFilterList& l) { l.AddValue(field, text); };
    };
    auto range = [](const char* field, const char* start, const char* end) {
        return [=](TFilterList& l) { l.AddRange(field, start, end); };
    };
    return {
        {"text contains", value("Name_", "abc")},
        {"text with case", [](TFilterList& l) { l.AddValue("Name_", "ABC")->MatchCase = true; }},
        {"whole text", [](TFilterList& l) { l.AddValue("Name_", "cello")->MatchWhole = true; }},
        {"quote", [](TFilterList& l) { l.AddValue("Name_", "O'Brien")->MatchWhole = true; }},
        {"quote inside", value("Name_", "'s")},
        {"wildcard characters", value("Name_", "50%")},
        {"underscore", value("Name_", "r_s")},
        {"bracket", value("Name_", "[b")},
        {"current user", [](TFilterList& l) { l.AddValue("Name_", "[Current User]")->MatchWhole = true; }},
        {"empty text", value("Name_", "")},
        {"not empty text", [](TFilterList& l) { l.AddValue("Name_", "")->MatchNot = true; }},
        {"text does not contain",
         [](TFilterList& l) { l.AddValue("Name_", "a")->MatchNot = true; }, "Name_", gapMSSQL},
        {"text list", [](TFilterList& l) { l.AddValueList("Name_", "alpha zulu"); }},
        // The server upper-cases letters beyond ASCII in the column: so must the value.
        {"text with an umlaut", [](TFilterList& l) { l.AddValue("Name_", QString::fromUtf8("m\xc3\xbcll")); },
         nullptr, gapNone, true},
        {"whole text with an umlaut",
         [](TFilterList& l) { l.AddValue("Name_", QString::fromUtf8("M\xc3\xbcLLER"))->MatchWhole = true; }, nullptr,
         gapNone, true},
        {"umlaut range", [](TFilterList& l) { l.AddRange("Name_", QString::fromUtf8("m\xc3\xbc"), QString::fromUtf8("m\xc3\xbcllerz")); },
         nullptr, gapNone, true},
        {"text range", range("Name_", "A", "C")},
        {"text range excluding", [](TFilterList& l) {
             // Both ends are excluded. As a text that begins with the end counts as the end,
             // "Delta" is expected to drop out too, and the SQL has to follow that rule.
             TFilterItem* i = l.AddRange("Name_", "b", "d");
             i->ExcludeStart = i->ExcludeEnd = true;
         }},
        {"text range with case", [](TFilterList& l) { l.AddRange("Name_", "C", "c")->MatchCase = true; }},
        {"not in text range", [](TFilterList& l) { l.AddRange("Name_", "a", "c")->MatchNot = true; },
         "Name_", gapMSSQL},
        {"zero", value("Qty_", "0"), "Qty_", gapBoth},
        {"negative", value("Qty_", "-6")},
        {"number list", [](TFilterList& l) { l.AddValueList("Qty_", "0 -6 3"); }, "Qty_", gapBoth},
        {"numbers without zero", [](TFilterList& l) { l.AddValueList("Qty_", "-6 3 12"); }},
        {"empty number", value("Qty_", "")},
        {"number range with zero", range("Qty_", "-10", "10"), "Qty_", gapBoth},
        {"number range", range("Qty_", "5", "20")},
        {"number range open end", range("Qty_", "20", "")},
        {"not in number range", [](TFilterList& l) { l.AddRange("Qty_", "1", "10")->MatchNot = true; },
         "Qty_", gapMSSQL},
        {"number bound that is no number", range("Qty_", "1", "ten")},
        {"not in a range with a bound that is no number",
         [](TFilterList& l) { l.AddRange("Price_", "x", "")->MatchNot = true; }},
        {"date bound that is no date", range("Due_", "soon", "[Today]")},
        {"float", value("Price_", "-1,25")},
        {"float range", [](TFilterList& l) { l.AddRange("Price_", "0.5", "3")->ExcludeStart = true; }},
        {"float range with zero", range("Price_", "-1.5", "2.25"), "Price_", gapBoth},
        {"flag yes", value("Flag_", "Yes")},
        {"flag no", value("Flag_", "No"), "Flag_", gapBoth},
        {"empty flag", value("Flag_", "")},
        {"date", value("Due_", "3/15/2001")},
        {"empty date", value("Due_", "")},
        {"this week", value("Due_", "[This Week]")},
        {"today with times", value("Stamp_", "[Today]")},
        {"last month", value("Stamp_", "[Last Month]")},
        {"date range", range("Stamp_", "3/12/2001", "3/14/2001")},
        {"date range excluding start", [](TFilterList& l) { l.AddRange("Stamp_", "3/12/2001", "[Today]")->ExcludeStart = true; }},
        {"date range excluding end", [](TFilterList& l) { l.AddRange("Due_", "[Yesterday]", "[Next Week]")->ExcludeEnd = true; }},
        {"memo contains", value("Notes_", "abc")},
        {"memo percent", value("Notes_", "50%")},
        {"memo underscore", value("Notes_", "e_c")},
        {"memo bracket", value("Notes_", "[x]")},
        {"memo quote", value("Notes_", "it's")},
        {"empty memo", value("Notes_", "")},
        {"nested levels",
         [](TFilterList& l) {
             // Reads as (name in A..C AND (number in 5..20 OR flag is Yes)) OR due today, so the
             // SQL needs brackets around the inner pair.
             l.AddRange("Name_", "A", "C");
             l.AddRange("Qty_", "5", "20");
             l.AddValue("Flag_", "Yes")->Level = 2;
             l.AddValue("Due_", "[Today]")->Level = 1;
         }},
        {"negated range before AND",
         [](TFilterList& l) {
             // The NOT must bind to the range alone. If it reached over the AND, rows whose name
             // has no "a" would be selected too.
             l.AddRange("Price_", "1", "100")->MatchNot = true;
             l.AddValue("Name_", "a");
         },
         "Price_", gapMSSQL},
        {"three alternatives", [](TFilterList& l) {
             // Putting all three on level 1 turns the default AND chain into plain alternatives.
             l.AddValue("Name_", "zulu");
             l.AddValue("Qty_", "-6")->Level = 1;
             l.AddValue("Notes_", "100%")->Level = 1;
         }},
        {"a chain of 300 conditions", [](TFilterList& l) {
             // Each condition goes one level deeper than the last, so the SQL text has to stay
             // acceptable to the server at a depth of 300. The lower bounds cycle from -20 to -16
             // and the strictest one counts, so the chain means a number in -16..100 and a name in
             // A..Z. A missing number is read as 0 and lies inside, hence the gap in both
             // dialects.
             for (int i = 0; i < 150; ++i) {
                 l.AddRange("Qty_", QString::number(-20 + i % 5), "100");
                 l.AddRange("Name_", "A", "Z");
             }
         },
         "Qty_", gapBoth},
        {"alternatives inside a chain, and beside it", [](TFilterList& l) {
             // Reads as (number in range AND name in range AND (flag is Yes OR (price is -1.25 AND
             // name contains "a"))) OR due today. The alternatives sit in the middle of a chain
             // and also beside it, so both groupings are tested in one condition.
             l.AddRange("Qty_", "-10", "50");
             l.AddRange("Name_", "A", "Z");
             l.AddValue("Flag_", "Yes");
             l.AddValue("Price_", "-1,25")->Level = 3;
             l.AddValue("Name_", "a")->Level = 4;
             l.AddValue("Due_", "[Today]")->Level = 1;
         },
         "Qty_", gapBoth},
    };
}

// Runs every case both ways; returns the number of cases that selected some rows but
// not all, so that agreement is not reached on empty results alone.
int CrossCheck(TTable& table, int driver, int gapBit, bool serverFoldsAll = true)
{
    int telling = 0;
    for (const CrossCase& c : CrossCases()) {
        // Such a case is skipped where the engine's UPPER folds only ASCII letters, as SQLite's
        // does by default. The record test folds the umlaut, and the two would differ for that
        // reason alone.
        if (c.beyondAscii && !serverFoldsAll)
            continue;
        TFilterList list;
        c.build(list);
        QSet<int> expected = RecordTestIDs(table, list);
        // The expected rows are corrected only for the known NULL difference of this dialect. Rows
        // where the field has a value must still agree exactly.
        if (c.nullField && (c.gap & gapBit)) {
            for (table.First(); !table.Eof(); table.Next()) {
                if (table.FieldByName(c.nullField)->IsNull())
                    expected.remove(table.FieldByName("ID_")->AsInteger());
            }
        }
        QSet<int> actual;
        // An SQL text that the server rejects fails its own case by name, and the remaining cases
        // still run.
        try {
            actual = SQLIDs(table, list, driver);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        EXPECT_EQ(Sorted(actual), Sorted(expected)) << c.name;
        // With 50 rows, a case that selects 0 or 50 is not counted, since a condition that was
        // lost or never true could give the same result.
        if (!expected.isEmpty() && expected.size() < table.RecordCount())
            ++telling;
    }
    return telling;
}

TEST_F(FilterEvalTest, RecordTestAndSQLAgreeOnSQLite)
{
    TDatabase db;
    db.SetDatabaseName("FilterEvalLocal");
    db.SetDriverName("STANDARD");
    db.SetDirectory(vesktest::newTempDir("filtereval"));
    db.Open();
    // Comes after Open, as the function is registered on the live connection, and before the
    // checks, whose MSSQL text calls CHARINDEX.
    ASSERT_TRUE(AddCharIndex(db));
    CreateRowsTable("FilterEvalLocal", "FiltRows");

    TTable table;
    table.SetDatabaseName("FilterEvalLocal");
    table.SetTableName("FiltRows");
    table.Open();
    ASSERT_EQ(table.RecordCount(), 50);
    // At least 40 cases must select part of the rows. The false skips the cases with letters
    // beyond ASCII.
    EXPECT_GE(CrossCheck(table, DriverMSSQL, gapMSSQL, false), 40);
}

TEST_F(FilterEvalTest, RecordTestAndSQLAgreeOnPostgreSQL)
{
    TDatabase pg;
    pg.SetDatabaseName("FilterEvalPG");
    pg.SetDriverName("ODBC");
    pg.Params() << "ODBC CONNECT STRING=" + vesktest::pgConnectionString();
    pg.Open();
    // The ORACLE dialect calls functions that PostgreSQL lacks, so they must be there before the
    // first query runs.
    AddOracleFunctions(pg);
    // The random part keeps runs that share the server from meeting each other's table.
    const QString name = "FiltRows" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    CreateRowsTable("FilterEvalPG", name);

    TTable table;
    table.SetDatabaseName("FilterEvalPG");
    table.SetTableName(name);
    table.Open();
    ASSERT_EQ(table.RecordCount(), 50);
    // The server folds all letters, so the umlaut cases take part here, by the default of the last
    // argument.
    EXPECT_GE(CrossCheck(table, DriverOracle, gapOracle), 40);
    // PostgreSQL needs an exclusive lock to drop a table, so the reading table is closed first.
    table.Close();
    pg.Execute("DROP TABLE " + name);
}

} // namespace
