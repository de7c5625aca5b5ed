/*
 * Holds the rules for filter conditions apart from the dialog: how one reads as text, where it
 * goes in the list, and which values are acceptable. The list is flat but stands for a tree
 * through Level: an item's subtree is the run of deeper items right after it, and the insert,
 * lookup and promote functions all depend on that order. FilterValueClass reduces a field type to
 * a class, which CheckFilterValue and CheckFilterRange then use to pick their test. Both checks
 * return a message for the user, or an empty string when the entry is accepted.
 */
#include "controls/filter/filterrules.h"

#include "data/filter/filteritem.h"
#include "data/filter/zorvvariable.h"
#include "data/generalroutines.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"

// Builds the value text and the bracketed options apart and joins them at the end. A range from 1
// to 5 with both ends excluded reads "= 1 to 5 (Exclude Start, End)" in the short form, and
// "Range: " replaces "= " in the long one.
QString DescribeFilterItem(const TFilterItem& Item, bool LongForm)
{
    // With a change alone the value and match options play no part, so none of them is described.
    if (Item.Changed == 2)
        return QStringLiteral(" Changed");
    QString options;
    if (Item.MatchCase || Item.MatchWhole)
        options = QStringLiteral("Match ");
    if (Item.MatchCase)
        options += QStringLiteral("Case");
    if (Item.MatchWhole) {
        if (Item.MatchCase)
            options += QStringLiteral(",");
        options += QStringLiteral(" Complete");
    }
    QString text = Item.MatchNot ? QStringLiteral("Not ") : QString();
    switch (Item.Kind) {
    case fkSingleValue: {
        const QString value = Item.Values.value(0);
        // An empty value would leave nothing after the equals sign, so it gets a word of its own;
        // with MatchNot it reads "Not Blank".
        if (value.isEmpty())
            text += QStringLiteral("Blank");
        else
            text += (LongForm ? QStringLiteral("Value: ") : QStringLiteral("= ")) + value;
        break;
    }
    case fkValueList:
        text += (LongForm ? QStringLiteral("List: ") : QStringLiteral("= ")) + Item.Values.join(QStringLiteral(", "));
        break;
    case fkRange:
        text += (LongForm ? QStringLiteral("Range: ") : QStringLiteral("= ")) + Item.Values.value(0);
        if (!Item.Values.value(1).isEmpty())
            text += QStringLiteral(" to ") + Item.Values.value(1);
        if (Item.ExcludeStart || Item.ExcludeEnd)
            options += QStringLiteral("Exclude");
        if (Item.ExcludeStart)
            options += QStringLiteral(" Start");
        if (Item.ExcludeEnd) {
            if (Item.ExcludeStart)
                options += QStringLiteral(",");
            options += QStringLiteral(" End");
        }
        break;
    default:
        break;
    }
    if (Item.Changed == 1)
        text += QStringLiteral(" and Changed");
    if (!options.isEmpty())
        text += QStringLiteral(" (") + options + QStringLiteral(")");
    return text;
}

// Places a new item or moves an existing one, and returns its index. AND puts it one level below
// the anchor, right after it; OR puts it at the anchor's level, after the anchor's subtree. With
// A1, B2, C2, "AND with A" gives level 2 at index 1, and "OR with A" gives level 1 at index 3.
int InsertFilterItem(TFilterItem* Item, TFilterItemList& List, TFilterItem* Anchor, bool AndWith)
{
    // An item already in the list leaves it with its subtree; the subtree keeps its depth
    // below the item.
    TFilterItemList subItems;
    // Depths are kept relative to the item, since its level may change: a sub-item at level 4
    // under an item at level 2 has depth 2 and ends at level 3 if the item moves to level 1.
    QList<int> depths;
    const int at = int(List.indexOf(Item));
    if (at >= 0) {
        int end = at + 1;
        while (end < List.size() && List[end]->Level > Item->Level) {
            subItems << List[end];
            depths << List[end]->Level - Item->Level;
            ++end;
        }
        List.remove(at, end - at);
    }
    // Looked up after the removal, which may have shifted the anchor. A null anchor, or one not in
    // the list, puts the item at the front.
    const int anchorAt = Anchor ? int(List.indexOf(Anchor)) : -1;
    int pos = 0;
    if (anchorAt < 0) {
        Item->Level = 1;
        pos = 0;
    } else if (AndWith) {
        Item->Level = Anchor->Level + 1;
        pos = anchorAt + 1;
    } else {
        Item->Level = Anchor->Level;
        pos = anchorAt + 1;
        while (pos < List.size() && List[pos]->Level > Anchor->Level)
            ++pos;
    }
    List.insert(pos, Item);
    // Puts the subtree back right behind the item in its old order, which keeps it the item's
    // subtree.
    for (int i = 0; i < subItems.size(); ++i) {
        subItems[i]->Level = Item->Level + depths[i];
        List.insert(pos + 1 + i, subItems[i]);
    }
    return pos;
}

// True when Item lies anywhere below Other, not just directly. Walking back from Item, it succeeds
// on reaching Other and fails on meeting an item at Other's level or higher up first. With A1, B1,
// C2, C is below B but not below A.
bool IsSubItemOf(const TFilterItemList& List, const TFilterItem* Item, const TFilterItem* Other)
{
    if (!Other || !Item)
        return false;
    const int itemAt = int(List.indexOf(const_cast<TFilterItem*>(Item)));
    const int otherAt = int(List.indexOf(const_cast<TFilterItem*>(Other)));
    if (itemAt < 0 || otherAt < 0 || otherAt >= itemAt || Other->Level >= Item->Level)
        return false;
    for (int i = itemAt - 1; i >= 0; --i) {
        if (List[i] == Other)
            return true;
        if (List[i]->Level <= Other->Level)
            return false;
    }
    return false;
}

// Moves the whole subtree of the item at Index up one level, leaving the item itself alone. It
// must still be in the list, as its level marks where the subtree ends: levels 1, 2, 3, 2 with
// Index 1 become 1, 2, 2, 2.
void PromoteSubItems(int Index, TFilterItemList& List)
{
    if (Index < 0 || Index >= List.size())
        return;
    const int level = List[Index]->Level;
    for (int i = Index + 1; i < List.size() && List[i]->Level > level; ++i)
        List[i]->Level -= 1;
}

// Types not named here fall to fvText, whose values are accepted unchecked.
TFilterValueClass FilterValueClass(TFieldType Kind)
{
    switch (Kind) {
    case ftSmallint:
    case ftBoolean:
        return fvYesNo;
    case ftInteger:
    case ftAutoInc:
        return fvInteger;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        return fvNumber;
    case ftDate:
    case ftDateTime:
        return fvDate;
    case ftTime:
        return fvDuration;
    case ftMemo:
    case ftFmtMemo:
        return fvMemo;
    default:
        return fvText;
    }
}

namespace {

const QString kYesNoMessage = QStringLiteral("Value must be Yes/No or 1/0");
const QString kNumberMessage = QStringLiteral("Value must be a number");
const QString kDurationMessage = QStringLiteral("Value must be a time in h:mm format");
const QString kDateMessage = QStringLiteral("Value must be a date or date and time.");

// Exact spelling counts, and a blank is refused. CheckFilterRange corrects the case of its bounds
// before asking.
bool IsYesNoEntry(const QString& Value)
{
    return Value == QLatin1String("No") || Value == QLatin1String("Yes") || Value == QLatin1String("0") ||
           Value == QLatin1String("1");
}

// Turns an exception from ParseDuration into a false result; Span then keeps the value it had.
bool TryDuration(const QString& Value, double& Span)
{
    QString error;
    try {
        Span = ParseDuration(Value);
    } catch (const Exception& E) {
        error = E.Message();
    }
    return error.isEmpty();
}

} // namespace

QString CheckFilterValue(TFilterValueClass Class, const QString& Value)
{
    switch (Class) {
    case fvYesNo:
        return IsYesNoEntry(Value) ? QString() : kYesNoMessage;
    case fvInteger: {
        int number = 0;
        return TryStrToInt(Value, number) ? QString() : kNumberMessage;
    }
    case fvNumber: {
        double number = 0;
        // A blank is accepted without being parsed.
        return Value.isEmpty() || TryStrToFloat(Value, number) ? QString() : kNumberMessage;
    }
    case fvDuration: {
        double span = 0;
        return TryDuration(Value, span) ? QString() : kDurationMessage;
    }
    case fvDate: {
        TDateTime date = 0;
        return IsDateVariable(Value) || TryStrToDateTime(Value, date) ? QString() : kDateMessage;
    }
    default:
        return QString();
    }
}

// Besides checking, it rewrites yes/no bounds to the spelling the later comparisons expect, so the
// caller should go on with the changed strings. Equal bounds are accepted in each class.
QString CheckFilterRange(TFilterValueClass Class, QString& Start, QString& End, bool MatchCase)
{
    if (Class == fvYesNo) {
        for (QString* bound : {&Start, &End}) {
            if (bound->compare(QLatin1String("No"), Qt::CaseInsensitive) == 0)
                *bound = QStringLiteral("No");
            else if (bound->compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0)
                *bound = QStringLiteral("Yes");
        }
    }
    // Without an end there is no order to check, so the start is judged as a single value.
    if (End.isEmpty())
        return CheckFilterValue(Class, Start);
    switch (Class) {
    case fvText:
    case fvMemo:
        // The order follows the same case rule as the match. "apple" to "Banana" is in order when
        // case is ignored, but not with MatchCase, because capitals sort before small letters.
        if (QString::compare(Start, End, MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) > 0)
            return QStringLiteral("Invalid String Range (end is before start)");
        return QString();
    case fvYesNo: {
        if (!IsYesNoEntry(Start) || !IsYesNoEntry(End))
            return kYesNoMessage;
        // Both bounds must use the same notation and be in order: "No-Yes" and "0-1" pass, while
        // "Yes-No" and "0-Yes" are refused.
        const QString pair = Start + QLatin1Char('-') + End;
        static const QStringList valid{QStringLiteral("No-No"), QStringLiteral("No-Yes"), QStringLiteral("Yes-Yes"),
                                       QStringLiteral("0-0"),   QStringLiteral("0-1"),    QStringLiteral("1-1")};
        return valid.contains(pair) ? QString() : QStringLiteral("Start value must be <= end value");
    }
    case fvInteger: {
        int low = 0, high = 0;
        if (!TryStrToInt(Start, low) || !TryStrToInt(End, high))
            return kNumberMessage;
        return high < low ? QStringLiteral("Invalid Numeric Range (end is before start)") : QString();
    }
    case fvNumber: {
        double low = 0, high = 0;
        if (!TryStrToFloat(Start, low) || !TryStrToFloat(End, high))
            return kNumberMessage;
        return high < low ? QStringLiteral("Invalid Numeric Range (end is before start)") : QString();
    }
    case fvDuration: {
        double low = 0, high = 0;
        if (!TryDuration(Start, low) || !TryDuration(End, high))
            return kDurationMessage;
        return high < low ? QStringLiteral("Invalid Time Range (end is before start)") : QString();
    }
    case fvDate: {
        // A pair with a date variable in it is accepted with no comparison of its bounds.
        if (IsDateVariable(Start) || IsDateVariable(End))
            return QString();
        TDateTime low = 0, high = 0;
        if (!TryStrToDateTime(Start, low) || !TryStrToDateTime(End, high))
            return kDateMessage;
        return high < low ? QStringLiteral("Invalid Date Range (end is before start)") : QString();
    }
    }
    return QString();
}
