// Date and user variables: values such as [Today], [Last Month]-2 or [Current User] that
// filter values, rule defaults and searches may hold instead of a fixed value.
//
// Syntax: "[" or "[$" (the two are equivalent), a name, "]", and optionally "-N" or "+N"
// with blanks allowed around N ("[Today]-3", "[This Month] + 1"). Names compare ignoring
// case. A bare name outside brackets ("Today") is resolved too, without an offset, but is
// not a date variable for IsDateVariable.
//
// "Today" is Date() of platform/core/datetime.h, so tests fix it with SetNowOverride.
#pragma once

#include "platform/core/datetime.h"
#include "platform/db/dbtypes.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// Resolves the current-user variable. One program-wide instance is created at start-up
// (owned by the application); a work-request services object may hold its own.
class TZorvVariable : public QObject
{
public:
    explicit TZorvVariable(QObject* owner = nullptr) : QObject(owner) {}

    // Gives the login of the current user in Text. Unset: [Current User] stays as typed.
    std::function<void(QString& Text)> OnGetCurrentUser;
};

// The twelve date variables, each in brackets ("[Last Month]", "[Today]" ...), sorted
// ignoring case. "[Current User]" is not among them. Fills the value drop-downs of date
// fields.
const QStringList& DateVariableNames();

// The period a date variable moves by.
enum TPeriodKind { pkDay, pkWeek, pkMonth, pkYear };

// True when Text, cut before its first "-" (or, with none, its first "+"), trimmed and
// with a leading "[$" read as "[", is one of DateVariableNames (ignoring case). So
// "[Today]-1" and "[$this week]" are; "Today", "[Current User]" and "2000-01-01" are not.
bool IsDateVariable(const QString& Text);

// "[$" at the start becomes "["; anything else is returned unchanged.
QString NormalizeVariable(const QString& Text);

// "[" + Text + "]".
QString BracketText(const QString& Text);

// Splits a variable text (trimmed first). Without a leading "[" or "[$": Name empty and
// Offset 0. Otherwise Name is the text after that prefix up to the first "]" (empty
// without a "]"), and Offset the whole number after the first "-" of that text (negated)
// or, when there is none, after its first "+" (trimmed; 0 when it is no number or there
// is no sign).
void ParseVariable(const QString& Text, QString& Name, int& Offset);

// The first day of a period (IsEnd false) or its last day (IsEnd true), Step + Offset
// periods away from the one holding today:
//  - pkYear: 1 January .. 31 December;
//  - pkMonth: the first .. last day of the month;
//  - pkWeek: seven-day blocks counted from 1 January of the current year, whatever the
//    weekday (15 March 2001 lies in the block 12..18 March);
//  - pkDay: today + Step + Offset (IsEnd makes no difference).
// The result is a whole date.
TDateTime PeriodDate(TPeriodKind Period, int Step, int Offset, bool IsEnd);

// Resolves a variable text into Value:
//  1. Value := Text; Name and Offset from ParseVariable, an empty Name replaced by Text.
//  2. FieldKind ftSmallint (the flag fields): Value := YesNoToInt(Name), an int.
//  3. Else Name "Current User" (any case) and Variable's OnGetCurrentUser set: Value :=
//     the login text.
//  4. Else a period name ("Last Month" .. "Tomorrow"): Value := the QDate of PeriodDate
//     (start, or end when IsEnd).
//  5. Else Value stays Text (a QString).
// Variable may be null (then [Current User] stays as typed).
void ResolveDateVariable(TZorvVariable* Variable, const QString& Text, bool IsEnd,
                         QVariant& Value, TFieldType FieldKind);
