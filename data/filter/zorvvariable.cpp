/*
 * Turns bracketed variable texts into concrete values and lists the names a user may pick.
 * FindPeriodName and DateVariableNames read the same table, so a new row there is both recognised
 * and listed. ResolveDateVariable drives the work: ParseVariable splits the text, then the field
 * kind, the user callback and the period table are tried in that order, and PeriodDate does the
 * calendar arithmetic.
 */
#include "data/filter/zorvvariable.h"

#include "data/schema/zorvtables.h"

#include <algorithm>

namespace {

struct TPeriodName
{
    const char* Name;
    TPeriodKind Period;
    // Periods away from the current one; a typed offset is added to it, so [Last Month]-2 gives -1
    // + -2 = -3.
    int Step;
};

// In the order the names are entered into DateVariableNames.
const TPeriodName PeriodNames[] = {
    {"Yesterday", pkDay, -1},   {"Today", pkDay, 0},       {"Tomorrow", pkDay, 1},
    {"Last Week", pkWeek, -1},  {"This Week", pkWeek, 0},  {"Next Week", pkWeek, 1},
    {"Last Month", pkMonth, -1}, {"This Month", pkMonth, 0}, {"Next Month", pkMonth, 1},
    {"Last Year", pkYear, -1},  {"This Year", pkYear, 0},  {"Next Year", pkYear, 1},
};

// Expects the name without brackets and does not trim it, so "[ Today]" finds nothing. The result
// points into the static table; null means no period name.
const TPeriodName* FindPeriodName(const QString& Name)
{
    for (const TPeriodName& entry : PeriodNames) {
        if (Name.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

} // namespace

const QStringList& DateVariableNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const TPeriodName& entry : PeriodNames)
            list.append(BracketText(QLatin1String(entry.Name)));
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        return list;
    }();
    return names;
}

bool IsDateVariable(const QString& Text)
{
    int cut = Text.indexOf(QLatin1Char('-'));
    if (cut < 0)
        cut = Text.indexOf(QLatin1Char('+'));
    // Trimming comes first, or a leading blank would hide the "[$" prefix from NormalizeVariable.
    const QString head = NormalizeVariable((cut < 0 ? Text : Text.left(cut)).trimmed());
    return DateVariableNames().contains(head, Qt::CaseInsensitive);
}

QString NormalizeVariable(const QString& Text)
{
    if (Text.startsWith(QLatin1String("[$")))
        return QLatin1Char('[') + Text.mid(2);
    return Text;
}

QString BracketText(const QString& Text)
{
    return QLatin1Char('[') + Text + QLatin1Char(']');
}

void ParseVariable(const QString& Text, QString& Name, int& Offset)
{
    Name.clear();
    Offset = 0;
    const QString text = Text.trimmed();
    QString rest;
    if (text.startsWith(QLatin1String("[$")))
        rest = text.mid(2);
    else if (text.startsWith(QLatin1Char('[')))
        rest = text.mid(1);
    else
        return;

    const int close = rest.indexOf(QLatin1Char(']'));
    if (close >= 0)
        Name = rest.left(close);

    // The search also covers the name itself, so a period name holding either sign would be read
    // as an offset.
    int sign = rest.indexOf(QLatin1Char('-'));
    int factor = -1;
    if (sign < 0) {
        sign = rest.indexOf(QLatin1Char('+'));
        factor = 1;
    }
    if (sign < 0)
        return;
    bool ok = false;
    const int number = rest.mid(sign + 1).trimmed().toInt(&ok);
    Offset = ok ? factor * number : 0;
}

TDateTime PeriodDate(TPeriodKind Period, int Step, int Offset, bool IsEnd)
{
    const int n = Step + Offset;
    const int e = IsEnd ? 1 : 0;
    const TDateTime today = Date();
    int year = 0, month = 0, day = 0;
    DecodeDate(today, year, month, day);

    switch (Period) {
    case pkYear:
        // The last day is the first day of the following period minus one; e makes both shifts.
        return EncodeDate(year + n + e, 1, 1) - e;
    case pkMonth: {
        // Months count from 0 here. In January 2001 with n = -3 and e = 0, m is -3: m / 12 is 0
        // and m % 12 + 1 is -2, so the correction below gives month 10 of 2000.
        const int m = n + (month - 1) + e;
        int resultYear = year + m / 12;  // C++ division truncates toward zero
        int resultMonth = m % 12 + 1;
        if (resultMonth <= 0) {
            resultMonth += 12;
            resultYear -= 1;
        }
        return EncodeDate(resultYear, resultMonth, 1) - e;
    }
    case pkWeek: {
        const TDateTime firstOfYear = EncodeDate(year, 1, 1);
        // The last block runs past the year's end: on 31 December 2001 w is 364 / 7 = 52, and the
        // block is 31 December to 6 January.
        const int w = int(today - firstOfYear) / 7;
        return firstOfYear + (w + n + e) * 7 - e;
    }
    case pkDay:
        break;
    }
    return today + n;
}

void ResolveDateVariable(TZorvVariable* Variable, const QString& Text, bool IsEnd,
                         QVariant& Value, TFieldType FieldKind)
{
    Value = Text;
    QString name;
    int offset = 0;
    ParseVariable(Text, name, offset);
    if (name.isEmpty())
        name = Text;

    if (FieldKind == ftSmallint) {
        Value = YesNoToInt(name);
        return;
    }
    if (name.compare(QLatin1String("Current User"), Qt::CaseInsensitive) == 0 && Variable
        && Variable->OnGetCurrentUser) {
        QString login;
        Variable->OnGetCurrentUser(login);
        Value = login;
        return;
    }
    if (const TPeriodName* period = FindPeriodName(name)) {
        Value = QDateFromDateTime(PeriodDate(period->Period, period->Step, offset, IsEnd));
        return;
    }
}
