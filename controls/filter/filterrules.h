// The rules of filter conditions that the filter dialog, the condition tree and the
// notification and rule windows share, kept apart from any window: the text of a
// condition, placing a condition in a list by level, subtree tests, and the checks of
// typed values by the class of the field.
//
// Lists here are flat lists of items that the caller owns (see TFilterList for what the
// levels mean): an item one level deeper than its predecessor is AND-ed with it, items of
// one level are OR-ed. Example over A(1) B(2) C(1): B is A's sub-item; C is OR-ed with A.
#pragma once

#include "platform/db/dbtypes.h"

#include <QList>
#include <QString>

class TFilterItem;

using TFilterItemList = QList<TFilterItem*>;

// The condition as text. Long form: "Value: x", "List: a, b", "Range: a to b"; short form
// "= x" in each case. "Blank" for an empty single value; "Not " leads a negated item;
// " and Changed" follows for Changed 1; Changed 2 gives " Changed" alone. The match and
// exclude options close it in brackets, run together as in
// "Not Range: A to M and Changed (Match CaseExclude Start, End)".
QString DescribeFilterItem(const TFilterItem& Item, bool LongForm);

// Places Item in List and returns its index. An item already in the list is taken out
// first together with its sub-items, which come back right after it at the same depth
// below it. AND (or no anchor, or an anchor not in the list): one level below the anchor,
// directly after it (level 1 and first in the list without anchor). OR: the anchor's
// level, after the anchor's last sub-item.
int InsertFilterItem(TFilterItem* Item, TFilterItemList& List, TFilterItem* Anchor, bool AndWith);

// True when Item lies in the subtree under Other: Other comes before Item, is shallower,
// and walking back from Item reaches Other before anything shallower than it or another
// item of its level.
bool IsSubItemOf(const TFilterItemList& List, const TFilterItem* Item, const TFilterItem* Other);

// The items after the one at Index that are deeper than it (its subtree) move up one
// level; used before that item is removed.
void PromoteSubItems(int Index, TFilterItemList& List);

// The class by which typed values of a field are checked.
enum TFilterValueClass { fvText, fvMemo, fvYesNo, fvInteger, fvNumber, fvDate, fvDuration };

// smallint and boolean: Yes/No; integer and auto-increment: integer; float, currency and
// BCD: number; date and date-time: date; time: duration; memo kinds: memo; else text.
TFilterValueClass FilterValueClass(TFieldType Kind);

// Empty when Value is acceptable as one value of the class, else the message to show.
QString CheckFilterValue(TFilterValueClass Class, const QString& Value);

// Empty when the range from Start to End (both trimmed by the caller) is acceptable, else
// the message. An empty End checks Start alone. Yes/No bounds typed as "yes" or "NO" are
// rewritten as "Yes" and "No". Text ranges compare as the record test does: by character
// code, with case only when MatchCase.
QString CheckFilterRange(TFilterValueClass Class, QString& Start, QString& End, bool MatchCase);
