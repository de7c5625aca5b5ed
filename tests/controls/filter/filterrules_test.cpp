// The condition text, placing conditions by level, subtree tests and the value checks of
// the filter dialog, as tables of cases.
#include "controls/filter/filterrules.h"
#include "data/filter/filteritem.h"

#include "fixedlocale.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// One item to describe and the two texts expected for it. The rows fill the fields by position, so
// the order of the five flags here decides which column of the table means what. Name appears only
// in a failure message.
struct DescribeCase
{
    const char* Name;
    unsigned char Kind;
    QStringList Values;
    bool MatchCase, MatchWhole, MatchNot, ExcludeStart, ExcludeEnd;
    // 0 leaves the text alone, 1 appends " and Changed", and 2 replaces values, negation and
    // options by " Changed".
    int Changed;
    const char* Long;
    const char* Short;
};

// The texts are compared character by character, so the blanks inside and in front of the expected
// strings count. In the table, the long and short forms differ only in how the values are
// introduced: "Value: ", "List: " or "Range: " against "= ". A blank condition reads the same in
// both.
TEST(DescribeFilterItem, LongAndShortFormsOfEveryKindFlagAndChangedMode)
{
    const DescribeCase cases[] = {
        {"value", fkSingleValue, {"Open"}, false, false, false, false, false, 0, "Value: Open", "= Open"},
        {"blank value", fkSingleValue, {""}, false, false, false, false, false, 0, "Blank", "Blank"},
        {"no values at all", fkSingleValue, {}, false, false, false, false, false, 0, "Blank", "Blank"},
        {"list", fkValueList, {"Open", "Closed"}, false, false, false, false, false, 0, "List: Open, Closed",
         "= Open, Closed"},
        {"range", fkRange, {"A", "M"}, false, false, false, false, false, 0, "Range: A to M", "= A to M"},
        {"range without end", fkRange, {"A"}, false, false, false, false, false, 0, "Range: A", "= A"},
        {"negated value", fkSingleValue, {"x"}, false, false, true, false, false, 0, "Not Value: x", "Not = x"},
        {"match case", fkSingleValue, {"x"}, true, false, false, false, false, 0, "Value: x (Match Case)",
         "= x (Match Case)"},
        {"match whole alone keeps two blanks", fkSingleValue, {"x"}, false, true, false, false, false, 0,
         "Value: x (Match  Complete)", "= x (Match  Complete)"},
        {"case and whole", fkSingleValue, {"x"}, true, true, false, false, false, 0, "Value: x (Match Case, Complete)",
         "= x (Match Case, Complete)"},
        {"exclude start", fkRange, {"1", "5"}, false, false, false, true, false, 0, "Range: 1 to 5 (Exclude Start)",
         "= 1 to 5 (Exclude Start)"},
        {"exclude end", fkRange, {"1", "5"}, false, false, false, false, true, 0, "Range: 1 to 5 (Exclude End)",
         "= 1 to 5 (Exclude End)"},
        {"the worked example", fkRange, {"A", "M"}, true, false, true, true, true, 1,
         "Not Range: A to M and Changed (Match CaseExclude Start, End)",
         "Not = A to M and Changed (Match CaseExclude Start, End)"},
        {"exclude flags of a value are not shown", fkSingleValue, {"x"}, false, false, false, true, true, 0,
         "Value: x", "= x"},
        {"changed and matching", fkSingleValue, {""}, false, false, false, false, false, 1, "Blank and Changed",
         "Blank and Changed"},
        {"changed only", fkRange, {"A", "B"}, true, true, true, true, true, 2, " Changed", " Changed"},
    };
    for (const auto& c : cases) {
        // A fresh item for each row keeps the flags of one case from reaching the next.
        TFilterItem item;
        item.Kind = c.Kind;
        item.Values = c.Values;
        item.MatchCase = c.MatchCase;
        item.MatchWhole = c.MatchWhole;
        item.MatchNot = c.MatchNot;
        item.ExcludeStart = c.ExcludeStart;
        item.ExcludeEnd = c.ExcludeEnd;
        item.Changed = c.Changed;
        EXPECT_EQ(DescribeFilterItem(item, true), QString::fromUtf8(c.Long)) << c.Name;
        EXPECT_EQ(DescribeFilterItem(item, false), QString::fromUtf8(c.Short)) << c.Name;
    }
}

// A list of named items with levels, e.g. "A1 B2 C1".
class Items
{
public:
    // Splits at blanks and drops empty parts, so an empty spec gives an empty list and not one
    // nameless item.
    explicit Items(const QString& spec)
    {
        for (const QString& part : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            Add(part);
    }
    // The first character is the name and the rest is the level: "B2" becomes FieldName "B" at
    // Level 2. Names in a spec are therefore one character long.
    TFilterItem* Add(const QString& part)
    {
        auto item = std::make_unique<TFilterItem>();
        item->FieldName = part.left(1);
        item->Level = part.mid(1).toInt();
        // The item is handed over before its raw pointer goes into List. That pointer stays valid
        // when the vector grows, because only the unique_ptr moves and not the item on the heap.
        m_owned.push_back(std::move(item));
        List << m_owned.back().get();
        return List.back();
    }
    // Creates an item that is owned here but is not in List and has no level set. It serves as a
    // condition still to be inserted, or as an anchor that the list does not know.
    TFilterItem* New(const QString& name)
    {
        auto item = std::make_unique<TFilterItem>();
        item->FieldName = name;
        m_owned.push_back(std::move(item));
        return m_owned.back().get();
    }
    // Finds an item by name among those in List and gives null for an unknown or empty name. An
    // item made by New is not found until something inserts it.
    TFilterItem* operator()(const QString& name) const
    {
        for (TFilterItem* i : List)
            if (i->FieldName == name)
                return i;
        return nullptr;
    }
    // Writes the list back in the notation of the constructor, so that order and levels can be
    // checked with one comparison.
    QString Text() const
    {
        QStringList parts;
        for (TFilterItem* i : List)
            parts << i->FieldName + QString::number(i->Level);
        return parts.join(QLatin1Char(' '));
    }
    // Plain pointers in tree order: an item's sub-items are the deeper ones that follow it
    // directly. The functions under test reorder this list and change levels in place, while
    // ownership stays in m_owned.
    TFilterItemList List;

private:
    // Keeps each item alive for the whole case, whether it is in List or not. Its order is the
    // order of creation and says nothing about the tree.
    std::vector<std::unique_ptr<TFilterItem>> m_owned;
};

// AND puts the item right after the anchor, one level deeper. OR gives it the anchor's level and
// puts it after the anchor's deeper followers. Moving B below E with AND in "A1 B1 C2 D3 E1" first
// takes out B, C and D, which leaves "A1 E1". B then enters at index 2 with level 2, and C and D
// shift by the same +1 to levels 3 and 4.
TEST(InsertFilterItem, PlacesByAnchorAndCarriesSubItems)
{
    struct Case
    {
        const char* Name;
        const char* Before;
        const char* Item;   // a name in the list moves; another name is new
        const char* Anchor; // empty: none
        bool And;
        const char* After;
        // The place of the item in the finished list. When a subtree moves down, its own rows no
        // longer count: B lands at 2 after E, although E stood at index 4 before the move.
        int Index;
    };
    const Case cases[] = {
        {"first item, no anchor", "", "A", "", true, "A1", 0},
        {"no anchor goes first at level 1", "A1 B2", "N", "", false, "N1 A1 B2", 0},
        {"AND goes right after the anchor, one deeper", "A1 B2 C1", "N", "A", true, "A1 N2 B2 C1", 1},
        {"OR goes after the anchor's last sub-item", "A1 B2 C3 D1", "N", "A", false, "A1 B2 C3 N1 D1", 3},
        {"OR on a sub-item", "A1 B2 C3 D1", "N", "B", false, "A1 B2 C3 N2 D1", 3},
        {"OR after the last item", "A1 B2", "N", "B", false, "A1 B2 N2", 2},
        {"moving an item carries its sub-items", "A1 B1 C2 D3 E1", "B", "E", true, "A1 E1 B2 C3 D4", 2},
        {"moving with OR keeps the subtree's depth", "A1 B2 C3 D1", "B", "D", false, "A1 D1 B1 C2", 2},
        {"moving to the front without anchor", "A1 B1 C2", "B", "", true, "B1 C2 A1", 0},
        {"anchor not in the list counts as none", "A1 B2", "N", "Z", false, "N1 A1 B2", 0},
    };
    for (const auto& c : cases) {
        Items items(QString::fromUtf8(c.Before));
        // A name found in the list makes this a move. Any other name makes it the insertion of a
        // new item.
        TFilterItem* item = items(QString::fromUtf8(c.Item));
        if (!item)
            item = items.New(QString::fromUtf8(c.Item));
        // An empty anchor name stays null, while an unknown name such as "Z" becomes a real item
        // outside the list. Both ways of having no usable anchor are covered like this.
        TFilterItem* anchor = items(QString::fromUtf8(c.Anchor));
        if (!anchor && *c.Anchor)
            anchor = items.New(QString::fromUtf8(c.Anchor));
        // This call changes the list, so it has to come before the comparison of the text.
        EXPECT_EQ(InsertFilterItem(item, items.List, anchor, c.And), c.Index) << c.Name;
        EXPECT_EQ(items.Text(), QString::fromUtf8(c.After)) << c.Name;
    }
}

// An item lies under another when the other comes earlier, is shallower, and no item between them
// is as shallow as the other. C3 is under A1 by way of B2, but F2 is not, because E1 starts a new
// branch.
TEST(IsSubItemOf, WalksBackToTheOtherItemOnly)
{
    Items items(QStringLiteral("A1 B2 C3 D2 E1 F2"));
    struct Case
    {
        const char* Item;
        const char* Other;
        bool Expected;
    };
    const Case cases[] = {
        {"B", "A", true},  {"C", "A", true},  {"D", "A", true},  {"C", "B", true},
        {"D", "B", false}, // D is B's sibling
        {"F", "A", false}, // E (level 1) stands between
        {"F", "E", true},  {"A", "B", false}, // other after item
        {"B", "B", false}, {"E", "A", false}, // not deeper
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSubItemOf(items.List, items(QString::fromUtf8(c.Item)), items(QString::fromUtf8(c.Other))), c.Expected)
            << c.Item << " under " << c.Other;
    // Without another item there is nothing to be under, so null gives false.
    EXPECT_FALSE(IsSubItemOf(items.List, items(QStringLiteral("B")), nullptr));
}

// The items that follow the index and are deeper than its item go up one level, up to the first
// one that is not deeper. For index 0 of "A1 B2 C3 D2 E1 F2", B, C and D become 1, 2 and 1, while
// E1 ends the run and F2 keeps its level. The item at the index stays in the list unchanged.
TEST(PromoteSubItems, RaisesOnlyTheSubtree)
{
    const struct
    {
        const char* Before;
        // May lie behind the end: index 5 in a list of one item changes nothing.
        int Index;
        const char* After;
    } cases[] = {
        {"A1 B2 C1", 0, "A1 B1 C1"},
        {"A1 B2 C3 D2 E1 F2", 0, "A1 B1 C2 D1 E1 F2"},
        {"A1 B2 C3 D2", 1, "A1 B2 C2 D2"},
        {"A1 B1", 1, "A1 B1"},
        {"A1", 5, "A1"},
    };
    for (const auto& c : cases) {
        Items items(QString::fromUtf8(c.Before));
        PromoteSubItems(c.Index, items.List);
        EXPECT_EQ(items.Text(), QString::fromUtf8(c.After)) << c.Before;
    }
}

TEST(FilterValueClass, FollowsTheFieldKind)
{
    // A smallint field counts as a flag, not as a number. The checks for fvYesNo apply to it, and
    // these refuse a value such as 2.
    EXPECT_EQ(FilterValueClass(ftSmallint), fvYesNo);
    EXPECT_EQ(FilterValueClass(ftBoolean), fvYesNo);
    EXPECT_EQ(FilterValueClass(ftInteger), fvInteger);
    EXPECT_EQ(FilterValueClass(ftAutoInc), fvInteger);
    for (TFieldType t : {ftFloat, ftCurrency, ftBCD})
        EXPECT_EQ(FilterValueClass(t), fvNumber);
    EXPECT_EQ(FilterValueClass(ftDate), fvDate);
    EXPECT_EQ(FilterValueClass(ftDateTime), fvDate);
    // A time field holds a duration and not a time of day, which is why 26:00 passes the value
    // check while 1:75 fails on its minutes.
    EXPECT_EQ(FilterValueClass(ftTime), fvDuration);
    EXPECT_EQ(FilterValueClass(ftMemo), fvMemo);
    EXPECT_EQ(FilterValueClass(ftString), fvText);
}

// The result is the message for the user, and an empty string means the value is fine. An empty
// value passes for fvNumber and fvMemo but is refused for fvYesNo, fvInteger and fvDate.
TEST(CheckFilterValue, SingleValuesByClass)
{
    // Has to exist before the checks run: 1/15/2001 is a date only with the month first, and 4.5
    // needs the point as decimal separator.
    vesktest::USFormatScope locale;
    const QString yesNo = QStringLiteral("Value must be Yes/No or 1/0");
    const QString number = QStringLiteral("Value must be a number");
    const QString time = QStringLiteral("Value must be a time in h:mm format");
    const QString date = QStringLiteral("Value must be a date or date and time.");
    const struct
    {
        TFilterValueClass Class;
        const char* Value;
        QString Expected;
    } cases[] = {
        {fvYesNo, "Yes", {}},   {fvYesNo, "No", {}},      {fvYesNo, "1", {}},      {fvYesNo, "0", {}},
        {fvYesNo, "yes", yesNo}, {fvYesNo, "2", yesNo},   {fvYesNo, "", yesNo},
        {fvInteger, "42", {}},  {fvInteger, "-3", {}},   {fvInteger, "4.5", number}, {fvInteger, "", number},
        {fvInteger, "abc", number},
        {fvNumber, "", {}},     {fvNumber, "4.5", {}},   {fvNumber, "x", number},
        {fvDuration, "1:30", {}}, {fvDuration, "26:00", {}}, {fvDuration, "1:75", time}, {fvDuration, "abc", time},
        {fvDate, "[Today]", {}}, {fvDate, "[Today]-1", {}}, {fvDate, "1/15/2001", {}}, {fvDate, "1/15/2001 10:30", {}},
        {fvDate, "soon", date},  {fvDate, "", date},
        {fvText, "anything", {}}, {fvMemo, "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFilterValue(c.Class, QString::fromUtf8(c.Value)), c.Expected) << c.Class << " '" << c.Value << "'";
}

// The check takes both ends by reference and may rewrite them, so each row also states the texts
// expected afterwards. An empty end means an open range and skips the order check.
TEST(CheckFilterRange, RangesByClass)
{
    vesktest::USFormatScope locale;
    const QString order = QStringLiteral("Start value must be <= end value");
    const struct
    {
        TFilterValueClass Class;
        const char* Start;
        const char* End;
        bool MatchCase;
        QString Expected;
        // Differs from the input only for yes/no words, which come back in their proper spelling:
        // "no" and "YES" become "No" and "Yes". This is more lenient than the single value check,
        // which refuses "yes".
        const char* StartAfter;
        const char* EndAfter;
    } cases[] = {
        {fvText, "a", "m", false, {}, "a", "m"},
        {fvText, "M", "a", false, QStringLiteral("Invalid String Range (end is before start)"), "M", "a"},
        // Case decides: "B" comes before "a" by character code, after it without case.
        {fvText, "B", "a", true, {}, "B", "a"},
        {fvText, "b", "A", false, QStringLiteral("Invalid String Range (end is before start)"), "b", "A"},
        {fvText, "b", "", false, {}, "b", ""},
        {fvMemo, "z", "a", false, QStringLiteral("Invalid String Range (end is before start)"), "z", "a"},
        {fvYesNo, "no", "YES", false, {}, "No", "Yes"},
        {fvYesNo, "Yes", "No", false, order, "Yes", "No"},
        {fvYesNo, "1", "0", false, order, "1", "0"},
        {fvYesNo, "0", "Yes", false, order, "0", "Yes"},
        {fvYesNo, "0", "1", false, {}, "0", "1"},
        {fvYesNo, "maybe", "1", false, QStringLiteral("Value must be Yes/No or 1/0"), "maybe", "1"},
        {fvYesNo, "yes", "", false, {}, "Yes", ""},
        {fvInteger, "1", "5", false, {}, "1", "5"},
        {fvInteger, "5", "1", false, QStringLiteral("Invalid Numeric Range (end is before start)"), "5", "1"},
        {fvInteger, "5", "x", false, QStringLiteral("Value must be a number"), "5", "x"},
        {fvNumber, "1.5", "1.25", false, QStringLiteral("Invalid Numeric Range (end is before start)"), "1.5", "1.25"},
        {fvDuration, "2:00", "1:30", false, QStringLiteral("Invalid Time Range (end is before start)"), "2:00", "1:30"},
        {fvDuration, "1:00", "x", false, QStringLiteral("Value must be a time in h:mm format"), "1:00", "x"},
        {fvDate, "[Today]", "anything", false, {}, "[Today]", "anything"},
        {fvDate, "2/1/2001", "1/1/2001", false, QStringLiteral("Invalid Date Range (end is before start)"), "2/1/2001",
         "1/1/2001"},
        {fvDate, "1/1/2001", "never", false, QStringLiteral("Value must be a date or date and time."), "1/1/2001",
         "never"},
        {fvDate, "never", "", false, QStringLiteral("Value must be a date or date and time."), "never", ""},
    };
    for (const auto& c : cases) {
        // The call needs variables it can change, and each row gets new ones, so the table itself
        // stays as written.
        QString start = QString::fromUtf8(c.Start), end = QString::fromUtf8(c.End);
        EXPECT_EQ(CheckFilterRange(c.Class, start, end, c.MatchCase), c.Expected) << c.Start << ".." << c.End;
        EXPECT_EQ(start, QString::fromUtf8(c.StartAfter));
        EXPECT_EQ(end, QString::fromUtf8(c.EndAfter));
    }
}

} // namespace
