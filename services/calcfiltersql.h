// The SQL conditions of filter items on the calculated fields of work-request lists, so that
// a server selects what the per-record calculation (workcalcfields.cpp) would pass. Both sides
// read one meaning of each field:
//  - _Discuss: the request's discussion note (a negative _Discuss_Cmt naming one of its
//    notes) exists;
//  - _Flag: its flag note exists and one line of the note's recipients equals the login,
//    ignoring letter case ("BOB" is not on the line "JIMBOB");
//  - _OVERDUE: the request is open and the earliest of its target and next-action dates
//    falls on today or earlier.
// The login is the only outside text in these conditions: it goes in as a quoted literal
// with the LIKE wildcards escaped, so it can only ever be compared.
#pragma once

#include "platform/core/datetime.h"

#include <QString>

class TFilterItem;

// The condition a request passes when its discussion note exists.
QString DiscussTrueSQL();
// Its negation; also true for a request whose note ID is NULL.
QString DiscussFalseSQL();
// The condition a request passes when its flag note lists Login on a line of its own.
QString FlagTrueSQL(const QString& Login);
QString FlagFalseSQL(const QString& Login);
// The overdue condition on Today's date; Not negates it.
QString OverdueSQL(TDateTime Today, bool Not);
// The recipient test of the flag note: one line of LogCmt's recipients equals Login.
QString RecipientLineSQL(const QString& Login);
// The recipients column of the notes table, upper-cased, in the dialect in force.
QString LogCmtRecipientsUpper();

// The condition of a yes/no item on one of the three fields above: per value, the true
// text for a value that reads as 1 (0 with MatchNot), else the false text, joined by
// " OR "; empty for a range.
QString YesNoItemSQL(const TFilterItem* Item, const QString& TrueText, const QString& FalseText);

// The condition of an item on Work_Time_ or Work_Time_Total_: requests with or without a
// time record of positive length, or "(1 > 0)" when the values take in both.
QString WorkTimeItemSQL(const TFilterItem* Item);

// Text for a LIKE pattern: "!", "%" and "_" escaped with "!" (the pattern's ESCAPE '!').
QString EscapeLikeText(const QString& Text);
