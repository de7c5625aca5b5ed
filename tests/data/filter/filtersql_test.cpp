// The SQL text of filters, per dialect, against golden texts.
#include "data/filter/filterlist.h"

#include "data/schema/zorvtables.h"
#include "data/filter/zorvvariable.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/table.h"

#include "dialectscope.h"

#include <gtest/gtest.h>

#include "fixedlocale.h"
#include "qtprint.h"
#include "testdatasetservices.h"

namespace {

// A closed table with persistent fields: SQL text needs the fields, not the rows.
class FilterSQLTest : public ::testing::Test
{
protected:
    // The declared field types steer the text each test expects: the same empty value becomes a
    // plain null test on Qty_ but also a comparison with '' on Name_. Changing a type here changes
    // the golden texts that use the field.
    void SetUp() override
    {
        // The registry test files its entry under this same name, so the two must stay equal.
        table.SetTableName("GoldenSQL");
        table.CreateField("Name_", ftString, 40);
        table.CreateField("Flag_", ftSmallint);
        table.CreateField("Qty_", ftInteger);
        table.CreateField("Price_", ftFloat);
        table.CreateField("Due_", ftDate);
        table.CreateField("Stamp_", ftDateTime);
        table.CreateField("Notes_", ftMemo);
        table.CreateField("Clob_", ftOraClob);
        table.CreateField("Pic_", ftBlob);
        // A calculated field has no column to compare. A filter on it yields the neutral (1 > 0)
        // unless the data set services supply a text.
        table.CreateField("Total_", ftFloat, 0, fkCalculated);
    }
    vesktest::DialectScope dialect;
    vesktest::TestDataSetServices services;
    void TearDown() override
    {
    }

    // Gives the text of the whole list, with level brackets and any extra conditions. The dialect
    // is set and the list bound on each call, so one list can be rendered for several drivers in
    // turn.
    QString SQL(TFilterList& list, int driver)
    {
        SetSQLDialect(driver);
        list.BindDataSet(&table);
        QString sql;
        list.GetSQLText(sql);
        return sql;
    }
    // Gives the text of the first item alone, without the brackets that levels add, so the list
    // must not be empty. The whole list is bound, which lets a test ask a later item for its text
    // directly afterwards.
    QString ItemSQL(TFilterList& list, int driver)
    {
        SetSQLDialect(driver);
        list.BindDataSet(&table);
        QString sql;
        list.GetItem(0)->GetSQLText(sql);
        return sql;
    }

    // Lists are bound to this table by address. They are locals of the test bodies, so they are
    // gone before the fixture destroys it.
    TTable table;
    // Has no effect until a test hands it out through services.OnVariables.
    TZorvVariable variable;

private:
    // Dates typed in the tests are month first: 3/15/2001 is the fifteenth of March.
    vesktest::USFormatScope m_usFormats;
    // Freezes the clock at six in the morning of 2001-03-15, so [Today] is that day and [This
    // Month] runs from 2001-03-01 to before 2001-04-01. The quarter day must not show up in a date
    // bound.
    vesktest::FixedNowScope m_now{EncodeDate(2001, 3, 15) + 0.25};
};

struct Case
{
    const char* name;
    // Receives an empty list and must add the item under test first, since the text is taken from
    // item 0.
    std::function<void(TFilterList&)> build;
    QString mssql;
    QString oracle;
};

// Two constants stand for values and fields that give no comparison: (1 = 0) matches no row when a
// number or date can't be read, and (1 > 0) matches every row when the field is missing or
// calculated. Without MatchCase, text fields are compared in upper case on both sides, so abc is
// looked up as 'ABC' in UPPER(Name_).
TEST_F(FilterSQLTest, ItemTextsPerDialect)
{
    // The name is given in lower case while the row expects 'JDOE', which shows that the variable
    // is replaced before the upper-casing.
    variable.OnGetCurrentUser = [](QString& text) { text = "jdoe"; };
    services.OnVariables = [this] { return &variable; };

    // The Oracle rows for negated integer ranges embed the helper's own output. They pin where the
    // null test goes, not how it is worded.
    const QString nullQty = SQLNullTest("Qty_", ftInteger);
    // Date bounds are half open, so any time within the last day still counts: 3/15/2001 becomes
    // >= 03-15 and < 03-16. Excluding the start moves it on a day, and excluding the end drops the
    // added day. A text range cuts the field to the length of its end bound, so a range to c takes
    // in Carl, as SUBSTRING(...,1,1) is 'C'. In LIKE patterns %, _, [ and ! each get a ! in front,
    // and the ESCAPE clause appears when there was something to escape.
    const std::vector<Case> cases = {
        {"contains", [](TFilterList& l) { l.AddValue("Name_", "abc"); },
         "( CHARINDEX( 'ABC', UPPER(Name_) ) > 0 )", "( INSTR( UPPER(Name_), 'ABC' ) > 0 )"},
        {"whole text with case and a quote",
         [](TFilterList& l) {
             TFilterItem* i = l.AddValue("Name_", "O'Brien");
             // MatchWhole turns the substring search into an equality and MatchCase drops UPPER.
             // The quote in the value is doubled, so it can't end the SQL literal.
             i->MatchCase = i->MatchWhole = true;
         },
         "( Name_ = 'O''Brien' )", "( Name_ = 'O''Brien' )"},
        {"current user", [](TFilterList& l) { l.AddValue("Name_", "[Current User]")->MatchWhole = true; },
         "( UPPER(Name_) = 'JDOE' )", "( UPPER(Name_) = 'JDOE' )"},
        {"empty text", [](TFilterList& l) { l.AddValue("Name_", ""); },
         "( '' = UPPER(Name_) OR UPPER(Name_) is NULL )",
         "( LENGTH(UPPER(Name_)) = 0 OR UPPER(Name_) is NULL )"},
        {"empty number", [](TFilterList& l) { l.AddValue("Qty_", ""); },
         "( Qty_ is NULL )", "( Qty_ is NULL )"},
        {"empty flag", [](TFilterList& l) { l.AddValue("Flag_", ""); },
         "( Flag_ is NULL )", "( Flag_ is NULL )"},
        {"empty date", [](TFilterList& l) { l.AddValue("Due_", ""); },
         "( Due_ is NULL )", "( Due_ is NULL )"},
        {"empty memo", [](TFilterList& l) { l.AddValue("Notes_", ""); },
         "( Notes_ is NULL )", "( LENGTH(UPPER(Notes_)) = 0 OR UPPER(Notes_) is NULL )"},
        {"empty clob", [](TFilterList& l) { l.AddValue("Clob_", ""); },
         "( '' = UPPER(Clob_) OR UPPER(Clob_) is NULL )", "( Clob_ is NULL )"},
        {"integer", [](TFilterList& l) { l.AddValue("Qty_", " -12 "); },
         "( Qty_ = -12 )", "( Qty_ = -12 )"},
        {"integer that is no number", [](TFilterList& l) { l.AddValue("Qty_", "1; delete from Log"); },
         "(1 = 0)", "(1 = 0)"},
        {"flag word", [](TFilterList& l) { l.AddValue("Flag_", "Yes"); },
         "( Flag_ = 1 )", "( Flag_ = 1 )"},
        {"flag above one", [](TFilterList& l) { l.AddValue("Flag_", "7"); },
         "( Flag_ = 1 )", "( Flag_ = 1 )"},
        {"float with comma", [](TFilterList& l) { l.AddValue("Price_", "-1,25"); },
         "( Price_ = -1.25 )", "( Price_ = -1.25 )"},
        {"float that is no number", [](TFilterList& l) { l.AddValue("Price_", "'1'"); },
         "(1 = 0)", "(1 = 0)"},
        {"value list",
         [](TFilterList& l) { l.AddValueList("Name_", "a b"); },
         "( ( CHARINDEX( 'A', UPPER(Name_) ) > 0 ) OR \r( CHARINDEX( 'B', UPPER(Name_) ) > 0 ) )",
         "( ( INSTR( UPPER(Name_), 'A' ) > 0 ) OR \r( INSTR( UPPER(Name_), 'B' ) > 0 ) )"},
        {"number list",
         [](TFilterList& l) { l.AddValueList("Qty_", "1 2"); },
         "( ( Qty_ = 1 ) OR \r( Qty_ = 2 ) )", "( ( Qty_ = 1 ) OR \r( Qty_ = 2 ) )"},
        {"negated text", [](TFilterList& l) { l.AddValue("Name_", "abc")->MatchNot = true; },
         "( NOT ( ( CHARINDEX( 'ABC', UPPER(Name_) ) > 0 ) )  )",
         "( NOT ( ( INSTR( UPPER(Name_), 'ABC' ) > 0 ) )  OR ( Name_ is NULL ) )"},
        {"negated empty text", [](TFilterList& l) { l.AddValue("Name_", "")->MatchNot = true; },
         "( NOT ( ( '' = UPPER(Name_) OR UPPER(Name_) is NULL ) )  )",
         "( NOT ( ( LENGTH(UPPER(Name_)) = 0 OR UPPER(Name_) is NULL ) )  )"},
        {"negated number", [](TFilterList& l) { l.AddValue("Qty_", "3")->MatchNot = true; },
         "( NOT ( ( Qty_ = 3 ) )  )", "( NOT ( ( Qty_ = 3 ) )  )"},
        {"date", [](TFilterList& l) { l.AddValue("Due_", "3/15/2001"); },
         "( Due_ >= '2001-03-15' AND Due_ < '2001-03-16' )",
         "( Due_ >= to_date('2001-03-15','yyyy-mm-dd') AND Due_ < "
         "to_date('2001-03-16','yyyy-mm-dd') )"},
        {"date variable", [](TFilterList& l) { l.AddValue("Stamp_", "[This Month]"); },
         "( Stamp_ >= '2001-03-01'  AND Stamp_ < '2001-04-01' )",
         "( Stamp_ >= to_date('2001-03-01','yyyy-mm-dd')  AND Stamp_ < "
         "to_date('2001-04-01','yyyy-mm-dd') )"},
        {"memo", [](TFilterList& l) { l.AddValue("Notes_", "abc"); },
         "( Notes_ LIKE '%abc%' )",
         "( (DBMS_LOB.INSTR(Notes_,'abc',1,1) > 0 ) OR "
         "(INSTR(UPPER(DBMS_LOB.SUBSTR(Notes_, 4000)), 'ABC') > 0) )"},
        {"memo with case", [](TFilterList& l) { l.AddValue("Notes_", "abc")->MatchCase = true; },
         "( Notes_ LIKE '%abc%' )", "( DBMS_LOB.INSTR(Notes_,'abc',1,1) > 0 )"},
        {"memo with wildcards",
         [](TFilterList& l) { l.AddValue("Notes_", "50%_off [!]"); },
         "( Notes_ LIKE '%50!%!_off ![!!]%' ESCAPE '!' )",
         "( (DBMS_LOB.INSTR(Notes_,'50%_off [!]',1,1) > 0 ) OR "
         "(INSTR(UPPER(DBMS_LOB.SUBSTR(Notes_, 4000)), '50%_OFF [!]') > 0) )"},
        {"text range", [](TFilterList& l) { l.AddRange("Name_", "a", "c"); },
         "( UPPER(Name_) >= 'A'  AND SUBSTRING(UPPER(Name_),1,1) <= 'C' )",
         "( UPPER(Name_) >= 'A'  AND SUBSTR(UPPER(Name_),1,1) <= 'C' )"},
        {"text range with case, exclusive",
         [](TFilterList& l) {
             TFilterItem* i = l.AddRange("Name_", "Ab", "Cd");
             // The start is compared with the full value and the end with its first two
             // characters. Abc therefore passes > 'Ab', while Cdx is cut to Cd and fails < 'Cd'.
             i->MatchCase = i->ExcludeStart = i->ExcludeEnd = true;
         },
         "( Name_ > 'Ab'  AND SUBSTRING(Name_,1,2) < 'Cd' )",
         "( Name_ > 'Ab'  AND SUBSTR(Name_,1,2) < 'Cd' )"},
        {"text range to nothing", [](TFilterList& l) { l.AddRange("Name_", "m", ""); },
         "( UPPER(Name_) >= 'M'  AND 1 = 1 )", "( UPPER(Name_) >= 'M'  AND 1 = 1 )"},
        {"integer range open start", [](TFilterList& l) { l.AddRange("Qty_", "", "10"); },
         "( Qty_ >= -2147483647  AND Qty_ <= 10 )", "( Qty_ >= -2147483647  AND Qty_ <= 10 )"},
        {"integer range bound that is no number",
         [](TFilterList& l) { l.AddRange("Qty_", "1", "ten"); }, "(1 = 0)", "(1 = 0)"},
        {"float range bound that is no number", [](TFilterList& l) { l.AddRange("Price_", "", "1.5.2"); },
         "(1 = 0)", "(1 = 0)"},
        {"date range bound that is no date", [](TFilterList& l) { l.AddRange("Due_", "[Today]", "later"); },
         "(1 = 0)", "(1 = 0)"},
        {"negated range with a bound that is no number",
         [](TFilterList& l) { l.AddRange("Qty_", "x", "")->MatchNot = true; },
         "( NOT (1 = 0) )", "( NOT ( (1 = 0) )  OR ( " + nullQty + " ) )"},
        {"float range", [](TFilterList& l) { l.AddRange("Price_", "0.5", "2")->ExcludeStart = true; },
         "( Price_ > 0.5  AND Price_ <= 2 )", "( Price_ > 0.5  AND Price_ <= 2 )"},
        {"date range excluding its end",
         [](TFilterList& l) { l.AddRange("Due_", "3/1/2001", "3/31/2001")->ExcludeEnd = true; },
         "( Due_ >= '2001-03-01'  AND Due_ < '2001-03-31' )",
         "( Due_ >= to_date('2001-03-01','yyyy-mm-dd')  AND Due_ < "
         "to_date('2001-03-31','yyyy-mm-dd') )"},
        {"date range excluding its start",
         [](TFilterList& l) { l.AddRange("Due_", "[Today]", "[Tomorrow]")->ExcludeStart = true; },
         "( Due_ >= '2001-03-16'  AND Due_ < '2001-03-17' )",
         "( Due_ >= to_date('2001-03-16','yyyy-mm-dd')  AND Due_ < "
         "to_date('2001-03-17','yyyy-mm-dd') )"},
        {"negated range", [](TFilterList& l) { l.AddRange("Qty_", "1", "5")->MatchNot = true; },
         "( NOT ( Qty_ >= 1  AND Qty_ <= 5 ) )",
         "( NOT ( ( Qty_ >= 1  AND Qty_ <= 5 ) )  OR ( " + nullQty + " ) )"},
        {"negated text range", [](TFilterList& l) { l.AddRange("Name_", "a", "c")->MatchNot = true; },
         "( NOT ( UPPER(Name_) >= 'A'  AND SUBSTRING(UPPER(Name_),1,1) <= 'C' ) )",
         "( NOT ( ( UPPER(Name_) >= 'A'  AND SUBSTR(UPPER(Name_),1,1) <= 'C' ) )  OR ( Name_ is NULL ) )"},
        {"missing field", [](TFilterList& l) { l.AddValue("Nowhere_", "x"); }, "(1 > 0)", "(1 > 0)"},
        {"calculated field", [](TFilterList& l) { l.AddValue("Total_", "1"); }, "(1 > 0)", "(1 > 0)"},
    };
    for (const Case& c : cases) {
        TFilterList list;
        c.build(list);
        // Both texts come from the same list, so rendering for one dialect must leave nothing
        // behind that alters the next.
        EXPECT_EQ(ItemSQL(list, DriverMSSQL), c.mssql) << c.name;
        EXPECT_EQ(ItemSQL(list, DriverOracle), c.oracle) << c.name;
    }
}

TEST_F(FilterSQLTest, NumbersUseAPointWhateverTheDecimalSeparator)
{
    // With a comma as separator, a number formatted by the current settings would come out as 2,5
    // and break the SQL. Input may use the comma, output must use the point.
    FormatSettings.DecimalSeparator = ',';
    TFilterList list;
    list.AddValue("Price_", "2,5");
    EXPECT_EQ(ItemSQL(list, DriverMSSQL), "( Price_ = 2.5 )");
    TFilterList range;
    // Exponent notation is read as a number and written out plainly, 1e3 as 1000.
    range.AddRange("Price_", "-0,75", "1e3");
    EXPECT_EQ(ItemSQL(range, DriverOracle), "( Price_ >= -0.75  AND Price_ <= 1000 )");
}

// OnVariables is left unset here, so the bracketed name is ordinary text and is upper-cased like
// any other. Flag words don't depend on the variable object: No still gives 0.
TEST_F(FilterSQLTest, VariablesStayAsTypedWithoutAVariableObject)
{
    TFilterList list;
    list.AddValue("Name_", "[Current User]")->MatchWhole = true;
    EXPECT_EQ(ItemSQL(list, DriverMSSQL), "( UPPER(Name_) = '[CURRENT USER]' )");
    TFilterList flags;
    flags.AddValue("Flag_", "No");
    EXPECT_EQ(ItemSQL(flags, DriverMSSQL), "( Flag_ = 0 )");
}

TEST_F(FilterSQLTest, TheRegistryDecidesTheKind)
{
    // A flag stored in an integer column is registered as a small integer.
    ZorvTables().SetFieldType("GoldenSQL", "Qty_", ftSmallint, 1);
    TFilterList list;
    list.AddValue("Qty_", "yes");
    EXPECT_EQ(ItemSQL(list, DriverMSSQL), "( Qty_ = 1 )");
    // Checked after ItemSQL, which binds the list to the table.
    EXPECT_EQ(list.GetItem(0)->FieldKind, ftSmallint);
    // The registry is reached through a free function and outlives the fixture. A leftover entry
    // would make Qty_ a flag in other tests using this table name.
    ZorvTables().RemoveTableDef("GoldenSQL");
}

TEST_F(FilterSQLTest, CalculatedFieldsAskTheDataSetServices)
{
    TFilterList list;
    list.AddValue("Total_", "1");
    list.AddValue("Nowhere_", "1");
    TFilterItem* asked = nullptr;
    // A callback that leaves sql untouched declines the item, which then falls back to (1 > 0), as
    // Nowhere_ shows.
    services.OnCalcFieldSQL = [&](TFilterItem* item, TDataSet* dataSet, QString& sql) {
        EXPECT_EQ(dataSet, &table);
        asked = item;
        if (item->FieldName == "Total_")
            sql = "( Price_ * 2 = 1 )";
    };
    EXPECT_EQ(ItemSQL(list, DriverMSSQL), "( Price_ * 2 = 1 )");
    EXPECT_EQ(asked, list.GetItem(0));
    QString sql;
    list.GetItem(1)->GetSQLText(sql);
    EXPECT_EQ(sql, "(1 > 0)");
}

// An unreadable bound quietly gives (1 = 0), but a range on a blob field has no SQL form at all
// and raises an exception naming the field.
TEST_F(FilterSQLTest, RangesOnKindsWithoutSQLFormRaise)
{
    TFilterList list;
    list.AddRange("Pic_", "a", "b");
    try {
        ItemSQL(list, DriverMSSQL);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid SQL field: Pic_");
    }
}

// An item with no level set is AND-ed on as the next condition of the chain. Level n makes it an
// alternative to the n-th condition and closes the groups below. Here Level 2 joins Qty_ = 2 to
// the second condition, then Level 1 puts 'D' beside the whole chain, giving A AND (1 OR 2) OR D.
TEST_F(FilterSQLTest, LevelsBecomeNestedGroups)
{
    TFilterList list;
    list.AddValue("Name_", "a")->MatchWhole = true;
    list.AddValue("Qty_", "1");
    list.AddValue("Qty_", "2")->Level = 2;
    list.AddValue("Name_", "d")->Level = 1;
    list.GetItem(3)->MatchWhole = true;
    EXPECT_EQ(SQL(list, DriverMSSQL),
              " ( ( UPPER(Name_) = 'A' )\r"
              "   AND \r"
              "   ( ( Qty_ = 1 )\r"
              "   OR \r"
              "     ( Qty_ = 2 )\r"
              "   )\r"
              " OR \r"
              "   ( UPPER(Name_) = 'D' )\r"
              " )");

    TFilterList chain;
    chain.AddValue("Qty_", "1");
    chain.AddValue("Qty_", "2");
    chain.AddValue("Qty_", "3");
    // A group without alternatives is AND-ed in as it stands.
    EXPECT_EQ(SQL(chain, DriverOracle),
              " ( ( Qty_ = 1 )\r"
              "   AND \r"
              "   ( Qty_ = 2 )\r"
              "   AND \r"
              "   ( Qty_ = 3 )\r"
              " )");
    // The third condition gains its own brackets only now that it has an alternative.
    chain.AddValue("Qty_", "4")->Level = 3;
    chain.AddValue("Qty_", "5")->Level = 1;
    EXPECT_EQ(SQL(chain, DriverOracle),
              " ( ( Qty_ = 1 )\r"
              "   AND \r"
              "   ( Qty_ = 2 )\r"
              "   AND \r"
              "   ( ( Qty_ = 3 )\r"
              "   OR \r"
              "     ( Qty_ = 4 )\r"
              "   )\r"
              " OR \r"
              "   ( Qty_ = 5 )\r"
              " )");

    TFilterList empty;
    EXPECT_EQ(SQL(empty, DriverMSSQL), "");
}

// The deepest groups of alternatives a file may hold, a long chain of conditions below
// them and a long run of alternatives beside them give their text in one pass: every
// group closed, each bracketed group indented by how deep brackets nest, the size of the
// text linear in the items.
TEST_F(FilterSQLTest, TheDeepestFilterGivesItsTextInOnePass)
{
    TFilterList list;
    // Levels run 1, 1, 2, 2, 3, 3 and so on: the first of each pair opens a group one deeper, the
    // second is its alternative. That makes one OR per level and one AND between neighbouring
    // levels.
    for (int i = 1; i <= 2 * MaxFilterLevel; ++i)
        list.AddValue("Qty_", QString::number(i))->Level = (i + 1) / 2;
    // These conditions have no alternatives, so they add ANDs but no nesting.
    for (int i = 1; i <= 20000; ++i)
        list.AddValue("Qty_", QStringLiteral("8"));
    // Level 1 closes all open groups at once and continues the outermost one.
    for (int i = 0; i < 5000; ++i)
        list.AddValue("Qty_", QStringLiteral("7"))->Level = 1;
    // The expected counts and indents below rest on this depth, so the test stops here if it
    // differs.
    ASSERT_EQ(list.GroupNesting(), MaxFilterLevel);
    const QString sql = SQL(list, DriverOracle);
    EXPECT_EQ(sql.count(QLatin1Char('(')), sql.count(QLatin1Char(')')));
    EXPECT_EQ(sql.count(QStringLiteral(" AND ")), MaxFilterLevel - 1 + 20000);
    EXPECT_EQ(sql.count(QStringLiteral(" OR ")), MaxFilterLevel + 5000);
    // The deepest group starts on its parent's line indent and its own.
    EXPECT_TRUE(sql.contains(QStringLiteral("\r") + QString((MaxFilterLevel - 2) * 2 + (MaxFilterLevel - 1) * 2, QLatin1Char(' '))
                             + QStringLiteral(" ( ( Qty_ = 511 )")));
    EXPECT_TRUE(sql.endsWith(QStringLiteral("\r )")));
    // Each item takes at most two lines, each indented at most twice the deepest brackets.
    EXPECT_LT(sql.size(), list.Count() * (4 * MaxFilterLevel + 64));
}

// The Oracle form of a negated range holds an OR. Without its own outer brackets, the AND that
// follows would bind to the null test alone.
TEST_F(FilterSQLTest, ANegatedRangeStaysOneTermInItsGroup)
{
    TFilterList list;
    list.AddRange("Qty_", "1", "5")->MatchNot = true;
    list.AddValue("Name_", "x")->MatchWhole = true;
    EXPECT_EQ(SQL(list, DriverOracle),
              " ( ( NOT ( ( Qty_ >= 1  AND Qty_ <= 5 ) )  OR ( " + SQLNullTest("Qty_", ftInteger)
                  + " ) )\r"
                    "   AND \r"
                    "   ( UPPER(Name_) = 'X' )\r"
                    " )");
}

TEST_F(FilterSQLTest, ExtraConditionsGoInFront)
{
    TFilterList extra;
    extra.IsMergedList = true;
    extra.AddValue("Flag_", "No");
    // Hands out the address of a local list, which stays owned by the test. The test never binds
    // it itself.
    services.OnExtraFilters = [&](TDataSet*) { return &extra; };

    TFilterList list;
    // With no conditions of its own, the list gives the extra text alone, without a dangling AND.
    EXPECT_EQ(SQL(list, DriverMSSQL), " ( ( Flag_ = 0 )\r )");

    list.AddValue("Qty_", "4");
    // Each part keeps its own brackets, so an alternative in one can't reach past the AND into the
    // other.
    EXPECT_EQ(SQL(list, DriverMSSQL), " ( ( Flag_ = 0 )\r )\r AND \r ( ( Qty_ = 4 )\r )");
}

} // namespace
