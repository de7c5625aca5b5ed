// Date and user variables: names, syntax and the periods they stand for.
#include "data/filter/zorvvariable.h"

#include "platform/core/datetime.h"

#include <gtest/gtest.h>

#include "qtprint.h"

namespace {

// Fixes "today" at 15 March 2001, 12:00 (a Thursday, 73 days after 1 January).
class VariableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The extra 0.5 puts the clock at noon, so a result passes as a plain date only if the
        // time of day is dropped from it.
        SetNowOverride([] { return EncodeDate(2001, 3, 15) + 0.5; });
    }
    // The override is global and outlives the fixture, so the empty function must lift it or later
    // tests in the same process would keep the fixed day.
    void TearDown() override { SetNowOverride({}); }

    // Date names resolve without a variable object, hence the null. isEnd picks the last day of
    // the period instead of the first.
    static QDate Resolve(const QString& text, bool isEnd)
    {
        QVariant value;
        ResolveDateVariable(nullptr, text, isEnd, value, ftDate);
        // The type is checked first because toDate() would also parse an ISO text and so hide a
        // value that was never turned into a date.
        EXPECT_EQ(value.typeId(), QMetaType::QDate) << text.toStdString();
        return value.toDate();
    }
};

TEST_F(VariableTest, PeriodsRunFromTheirFirstToTheirLastDay)
{
    struct Case
    {
        const char* text;
        QDate start;
        QDate end;
    };
    // An offset adds to the step the name already carries: [Last Month]-11 goes back 12 months to
    // March 2000, [Next Month]+9 goes forward 10 to January 2002. Weeks count from 1 January: 73 /
    // 7 gives 10 full blocks, so this week starts 70 days after it, on 12 March.
    const Case cases[] = {
        {"[This Month]", {2001, 3, 1}, {2001, 3, 31}},
        {"[Last Month]", {2001, 2, 1}, {2001, 2, 28}},
        {"[Last Month]-11", {2000, 3, 1}, {2000, 3, 31}},
        {"[Next Month]+9", {2002, 1, 1}, {2002, 1, 31}},
        {"[This Month]-2", {2001, 1, 1}, {2001, 1, 31}},
        {"[This Month]-3", {2000, 12, 1}, {2000, 12, 31}},
        {"[Next Year]", {2002, 1, 1}, {2002, 12, 31}},
        {"[Last Year]", {2000, 1, 1}, {2000, 12, 31}},
        {"[this year] + 2", {2003, 1, 1}, {2003, 12, 31}},
        {"[This Week]", {2001, 3, 12}, {2001, 3, 18}},
        {"[Last Week]", {2001, 3, 5}, {2001, 3, 11}},
        {"[Next Week]", {2001, 3, 19}, {2001, 3, 25}},
        {"[Today]", {2001, 3, 15}, {2001, 3, 15}},
        {"[Today]+1", {2001, 3, 16}, {2001, 3, 16}},
        {"[Tomorrow]", {2001, 3, 16}, {2001, 3, 16}},
        {"[Today] - 7", {2001, 3, 8}, {2001, 3, 8}},
        {"[Yesterday]", {2001, 3, 14}, {2001, 3, 14}},
        {"[$Today]", {2001, 3, 15}, {2001, 3, 15}},
        {"Today", {2001, 3, 15}, {2001, 3, 15}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Resolve(QString::fromLatin1(c.text), false), c.start) << c.text;
        EXPECT_EQ(Resolve(QString::fromLatin1(c.text), true), c.end) << c.text;
    }
}

TEST_F(VariableTest, WeeksAreSevenDayBlocksFromTheFirstOfJanuary)
{
    // 1 January 2001 was a Monday; on 1 January itself the block is 1..7 January.
    SetNowOverride([] { return EncodeDate(2002, 1, 1); });
    // 1 January 2002 was a Tuesday, so weeks starting on Monday would begin on 31 December here.
    // In 2001 both ways of counting agree.
    EXPECT_EQ(Resolve("[This Week]", false), QDate(2002, 1, 1));
    EXPECT_EQ(Resolve("[This Week]", true), QDate(2002, 1, 7));
    // The last week before 1 January lies in the old year's blocks counted from the new
    // year's first day: 25..31 December.
    EXPECT_EQ(Resolve("[Last Week]", false), QDate(2001, 12, 25));
    // Counted from 1 January 2001, 25 December is 358 days on (51 * 7 + 1) and would fall inside a
    // block, not at its start.
    EXPECT_EQ(Resolve("[Last Week]", true), QDate(2001, 12, 31));
}

TEST_F(VariableTest, CurrentUserNeedsTheLoginSource)
{
    QVariant value;
    ResolveDateVariable(nullptr, "[Current User]", false, value, ftString);
    EXPECT_EQ(value.toString(), "[Current User]");

    TZorvVariable variable;
    ResolveDateVariable(&variable, "[Current User]", false, value, ftString);
    EXPECT_EQ(value.toString(), "[Current User]");

    // The handler gets the text by reference and overwrites it. Without an object or a handler,
    // the variable's own text comes back.
    variable.OnGetCurrentUser = [](QString& text) { text = "jdoe"; };
    ResolveDateVariable(&variable, "[current user]", false, value, ftString);
    EXPECT_EQ(value.toString(), "jdoe");
}

TEST_F(VariableTest, FlagFieldsReadYesAndNo)
{
    // The small integer field type selects this reading: 5 is cut to 1, -3 passes unchanged and a
    // word that is no number gives 0.
    const struct
    {
        const char* text;
        int value;
    } cases[] = {{"Yes", 1}, {"yes", 1}, {"No", 0}, {"[Yes]", 1}, {"5", 1}, {"-3", -3}, {"word", 0}};
    for (const auto& c : cases) {
        QVariant value;
        ResolveDateVariable(nullptr, c.text, false, value, ftSmallint);
        EXPECT_EQ(value.typeId(), QMetaType::Int) << c.text;
        EXPECT_EQ(value.toInt(), c.value) << c.text;
    }
}

TEST_F(VariableTest, OtherTextsStayAsTheyAre)
{
    // Even for a date field an ISO date stays text, and an empty text comes back as a string, not
    // as a null value.
    for (const char* text : {"abc", "[Someday]", "2001-03-15", ""}) {
        QVariant value;
        ResolveDateVariable(nullptr, text, false, value, ftDate);
        EXPECT_EQ(value.typeId(), QMetaType::QString) << text;
        EXPECT_EQ(value.toString(), QString::fromLatin1(text));
    }
}

TEST(VariableSyntax, DateVariablesAreRecognisedOnlyInBrackets)
{
    EXPECT_TRUE(IsDateVariable("[Today]-1"));
    EXPECT_TRUE(IsDateVariable("[$this week]"));
    EXPECT_TRUE(IsDateVariable(" [Next Year] + 3"));
    EXPECT_FALSE(IsDateVariable("Today"));
    EXPECT_FALSE(IsDateVariable("[Current User]"));
    EXPECT_FALSE(IsDateVariable("2000-01-01"));
    EXPECT_FALSE(IsDateVariable(""));

    // Last, This and Next for month, week and year make 9 names; Today, Tomorrow and Yesterday
    // bring them to 12.
    EXPECT_EQ(DateVariableNames().size(), 12);
    EXPECT_EQ(DateVariableNames().first(), "[Last Month]");
    EXPECT_EQ(DateVariableNames().last(), "[Yesterday]");
    EXPECT_FALSE(DateVariableNames().contains("[Current User]"));
}

TEST(VariableSyntax, ParseSplitsNameAndOffset)
{
    const struct
    {
        const char* text;
        const char* name;
        int offset;
    } cases[] = {
        {"[Today]-3", "Today", -3},     {"[$This Month] + 1", "This Month", 1},
        {" [Today] ", "Today", 0},      {"[Today]-x", "Today", 0},
        {"[Today", "", 0},              {"Today", "", 0},
        {"[Last Week]+ 12", "Last Week", 12},
    };
    for (const auto& c : cases) {
        QString name;
        // Starting at 99 proves that the parser itself writes 0 when the offset is absent or
        // unreadable, or the brackets are incomplete.
        int offset = 99;
        ParseVariable(c.text, name, offset);
        EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.text;
        EXPECT_EQ(offset, c.offset) << c.text;
    }
    // The dollar sign is dropped only directly after the opening bracket; one in front of it
    // stays.
    EXPECT_EQ(NormalizeVariable("[$Today]-1"), "[Today]-1");
    EXPECT_EQ(NormalizeVariable("$[Today]"), "$[Today]");
    EXPECT_EQ(BracketText("Today"), "[Today]");
}

} // namespace
