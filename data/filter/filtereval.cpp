// The two readings of a filter: the test of the current record and the SQL WHERE text.
#include "data/filter/filtereval.h"

#include "data/filter/datasetservices.h"
#include "data/filter/filterlist.h"
#include "data/generalroutines.h"
#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "data/filter/zorvvariable.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/dataset.h"
#include "platform/db/dbtypes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QChar CR(QLatin1Char('\r'));
constexpr double FloatTolerance = 1e-15;
// An open range bound of the integer kinds.
constexpr int IntRangeMin = -2147483647;
constexpr int IntRangeMax = 2147483647;
// Added to a whole-day date bound to take in the whole day (or skip it whole).
constexpr double WholeDay = 0.999999;
// A condition that no row meets.
const QString FalseCondition = QStringLiteral("(1 = 0)");
// The escape character of LIKE patterns.
const QChar LikeEscape(QLatin1Char('!'));

bool IsStringKind(int Kind)
{
    return Kind == ftString || Kind == ftMemo || Kind == ftOraClob;
}

bool IsIntegerKind(int Kind)
{
    return (Kind >= ftSmallint && Kind <= ftBoolean) || Kind == ftAutoInc;
}

bool IsFloatKind(int Kind)
{
    return Kind >= ftFloat && Kind <= ftBCD;
}

bool IsDateTimeKind(int Kind)
{
    return Kind >= ftDate && Kind <= ftDateTime;
}

// The kinds the SQL text writes as numbers.
bool IsSQLNumberKind(int Kind)
{
    return Kind >= ftSmallint && Kind <= ftBCD;
}

// A whole number in decimal with optional sign and blanks around it.
bool ParseInteger(const QString& Text, qint64& Value)
{
    bool ok = false;
    Value = Text.trimmed().toLongLong(&ok);
    return ok;
}

// A number typed with either decimal separator; no thousand separators.
bool ParseFloat(const QString& Text, double& Value)
{
    QString text = Text.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    Value = text.toDouble(&ok);
    return ok && std::isfinite(Value);
}

double FloatOrZero(const QString& Text)
{
    double value = 0;
    return ParseFloat(Text, value) ? value : 0;
}

// A time value: a text with ":" is a time of day, anything else a number of days ("."
// or "," as decimal separator). False when unreadable.
bool ReadTime(const QString& Text, double& Value)
{
    Value = 0;
    if (Text.contains(QLatin1Char(':')))
        return TryStrToTime(Text.trimmed(), Value);
    return ParseFloat(Text, Value);
}

double TimeValue(const QString& Text)
{
    double value = 0;
    return ReadTime(Text, value) ? value : 0;
}

// A date: a day number (the stored form) as it is, else the text read as a date-time.
// False when unreadable.
bool ReadDate(const QString& Text, double& Value)
{
    Value = 0;
    if (IsNumberText(Text.trimmed()) && ParseFloat(Text, Value))
        return true;
    Value = TextToDateOrNumber(Text.trimmed(), true);
    return Value != 0;
}

// A range bound of the given kind: an empty text is the open bound Open (0 for floats,
// times and dates); a text that cannot be read makes the range match nothing, in the
// record test and in the SQL text alike.
bool ReadBound(int Kind, const QString& Text, double Open, double& Value)
{
    Value = Open;
    if (Text.isEmpty())
        return true;
    if (Kind == ftTime)
        return ReadTime(Text, Value);
    if (Kind >= ftDate && Kind <= ftDateTime)
        return ReadDate(Text, Value);
    if (Kind >= ftFloat && Kind <= ftBCD)
        return ParseFloat(Text, Value);
    qint64 integer = 0;
    if (!ParseInteger(Text, integer))
        return false;
    Value = double(integer);
    return true;
}

// The number a value of an integer or Yes/No kind (ftSmallint, ftBoolean, ftInteger,
// ftWord) stands for in the SQL text; false when the value is no number, which the SQL
// text then tests as a false condition.
bool SQLIntegerValue(int Kind, const QString& Value, qint64& Number)
{
    qint64 integer = 0;
    if (Kind == ftSmallint || Kind == ftBoolean) {
        if (!IsYesNoText(Value.trimmed()) && !ParseInteger(Value, integer))
            return false;
        Number = YesNoToInt(Value.trimmed());
        return true;
    }
    if (!ParseInteger(Value, integer))
        return false;
    Number = integer;
    return true;
}

// The number the same value stands for in the record test on values: a value that is no
// number reads as 0.
qint64 RecordIntegerValue(int Kind, const QString& Value)
{
    if (Kind == ftSmallint || Kind == ftBoolean)
        return YesNoToInt(Value);
    qint64 number = 0;
    return ParseInteger(Value, number) ? number : 0;
}

// Escapes the LIKE wildcards of a searched text; Escaped tells whether an ESCAPE clause
// is needed (only then is the escape character itself doubled).
QString EscapeLike(const QString& Text, bool& Escaped)
{
    Escaped = false;
    for (const QChar c : Text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('['))
            Escaped = true;
    }
    if (!Escaped)
        return Text;
    QString result;
    result.reserve(Text.size() * 2);
    for (const QChar c : Text) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('[')
            || c == LikeEscape)
            result += LikeEscape;
        result += c;
    }
    return result;
}

// The first Length characters of an SQL text expression, in the dialect.
QString SQLLeft(const QString& Expression, int Length)
{
    const QString function = DriverType == DriverOracle ? QStringLiteral("SUBSTR(")
                                                        : QStringLiteral("SUBSTRING(");
    return function + Expression + QStringLiteral(",1,") + QString::number(Length)
           + QLatin1Char(')');
}

// A text literal compared case-blind with UPPER(column) on the server. An ASCII text is
// upper-cased here; one with other letters is left to the server's own UPPER, which turns
// "ü" into "Ü" as it does in the column (upper-casing only its ASCII letters here would
// match nothing).
QString UpperSQLLiteral(const QString& Text)
{
    for (const QChar c : Text) {
        if (c.unicode() > 0x7f)
            return QStringLiteral("UPPER(") + QuoteSQLString(Text) + QLatin1Char(')');
    }
    return QuoteSQLString(UpperAscii(Text));
}

} // namespace

namespace {

bool IsAsciiOnly(const QString& Text)
{
    for (const QChar c : Text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QString UpperAscii(const QString& Text)
{
    QString result = Text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

QString FoldFilterText(const QString& Text)
{
    if (IsAsciiOnly(Text))
        return UpperAscii(Text);
    // Letter by letter, one letter for one, as a server's UPPER does (no "SS" for "ß").
    const QList<uint> letters = Text.toUcs4();
    QString result;
    result.reserve(Text.size());
    for (const uint c : letters) {
        const char32_t upper = QChar::toUpper(char32_t(c));
        if (QChar::requiresSurrogates(upper)) {
            result.append(QChar(QChar::highSurrogate(upper)));
            result.append(QChar(QChar::lowSurrogate(upper)));
        } else {
            result.append(QChar(char16_t(upper)));
        }
    }
    return result;
}

QString FieldValueText(const TField* Field)
{
    if (!Field || Field->IsNull())
        return QString();
    const TFieldType type = Field->DataType();
    if ((type >= ftString && type <= ftBCD) || type == ftMemo || type == ftOraClob || type == ftLargeint)
        return Field->AsString();
    if (IsDateTimeKind(type)) {
        const double value = Field->AsDateTime();
        return value == 0 ? QString() : FloatToStr(value);
    }
    return QString();
}

bool ShowsYesNoValue(const TField* Field)
{
    if (!Field || !Field->OnGetText || !Field->GetTextShowsValue)
        return false;
    const TFieldType kind = ZorvTables().GetFieldType(Field);
    return kind == ftSmallint || kind == ftBoolean;
}

QString ResolveItemValue(const TFilterItem* Item, const QString& Text, bool IsEnd)
{
    if (!Item->List || !Item->List->DataSet)
        return Text;
    IDataSetServices* services = OwnerDataSetServices(Item->List->DataSet->Owner());
    TZorvVariable* variable = services ? services->Variables() : nullptr;
    if (!variable)
        return Text;
    QVariant value;
    ResolveDateVariable(variable, Text, IsEnd, value, Item->FieldType());
    if (value.typeId() == QMetaType::QDate)
        return DateToStr(DateTimeFromQDate(value.toDate()));
    return value.toString();
}

// --- record test -----------------------------------------------------------------

void TFilterItem::RefreshFieldKind()
{
    if (Field)
        FieldKind = (unsigned char)ZorvTables().GetFieldType(Field);
}

QString TFilterItem::FieldText() const
{
    if (List && List->FieldValueProc) {
        QString text;
        TField* field = Field;
        List->FieldValueProc(nullptr, Field->DataSet(), Field->FieldName(), text, field);
        return text;
    }
    if (Field->IsBlob())
        return Field->AsString();
    return Field->DisplayText();
}

bool TFilterItem::ChangedTest(bool& Decided)
{
    Decided = false;
    if (Changed <= 0 || !Field || !List || !List->IsFilterTable)
        return true;
    auto* info = dynamic_cast<TFilterDataSetInfo*>(List->DataSet);
    if (!info || !info->KeepsOrigValues())
        return true;

    const QString orig = info->OrigValue(Field->FieldName());
    QString current;
    if (ZorvTables().GetFieldType(Field) == ftSmallint)
        current = Field->IsNull() ? QStringLiteral("0") : Field->AsString();
    else
        current = FieldValueText(Field);
    WriteTrace(QStringLiteral("CheckFilter"),
               QStringLiteral("Match Changed: origVal=%1, fieldVal=%2").arg(orig, current));
    if (orig == current) {
        Decided = true;
        return false;
    }
    if (Changed == 2) {
        Decided = true;
        return true;
    }
    return true;
}

bool TFilterItem::CheckFilter()
{
    if (Preset)
        return PresetResult;
    if (Field && Field->Calculated() && List && List->OnCalcFieldMatch) {
        bool result = false;
        bool handled = false;
        List->OnCalcFieldMatch(List, this, result, handled);
        if (handled)
            return result;
    }
    bool decided = false;
    const bool changed = ChangedTest(decided);
    if (decided)
        return changed;
    if (!Field)
        return true;

    RefreshFieldKind();
    if (Kind == fkRange) {
        const QString start = Values.isEmpty() ? QString() : Values.at(0);
        const QString end = Values.size() > 1 ? Values.at(1) : start;
        return RangeTest(ResolveItemValue(this, start, false), ResolveItemValue(this, end, true),
                         true);
    }
    if (Kind == fkSingleValue || Kind == fkValueList)
        return ValueTest();
    return true;
}

bool TFilterItem::ValueTest()
{
    QString fieldText = FieldText();
    if (!MatchCase)
        fieldText = FoldFilterText(fieldText);
    const int kind = FieldKind;

    bool result = false;
    for (const QString& raw : Values) {
        if (result)
            break;
        // An empty value asks for a field without a value, whatever the field's kind.
        if (raw.isEmpty()) {
            result = fieldText.isEmpty();
            continue;
        }
        const QString v = ResolveItemValue(this, raw, false);
        if (kind == ftSmallint) {
            result = Field->AsInteger() == YesNoToInt(v);
        } else if (kind == ftInteger || kind == ftWord) {
            qint64 number = 0;
            if (!ParseInteger(v, number))
                number = 0;
            result = Field->AsInteger() == number;
        } else if (kind == ftBoolean) {
            result = Field->AsInteger() == YesNoToInt(v);
        } else if (IsFloatKind(kind)) {
            result = !Field->IsNull() && std::fabs(Field->AsFloat() - FloatOrZero(v)) < FloatTolerance;
        } else if (kind == ftTime) {
            result = std::fabs(Field->AsDateTime() - TimeValue(v)) < FloatTolerance;
        } else if (IsDateTimeKind(kind) && IsDateVariable(raw)) {
            result = RangeTest(v, ResolveItemValue(this, raw, true), false);
        } else {
            QString t = v;
            if (!MatchCase)
                t = FoldFilterText(t);
            if (t.isEmpty())
                result = fieldText.isEmpty();
            else
                result = fieldText.contains(t) && (!MatchWhole || fieldText.size() == t.size());
        }
    }
    return MatchNot ? !result : result;
}

bool TFilterItem::RangeTest(const QString& Start, const QString& End, bool ApplyNot)
{
    const int kind = FieldKind;
    const bool fromProc = List && List->FieldValueProc;
    bool result = false;

    if (IsIntegerKind(kind)) {
        qint64 value = 0;
        if (fromProc) {
            if (!ParseInteger(FieldText(), value))
                value = 0;
        } else {
            value = Field->AsInteger();
        }
        double low = 0, high = 0;
        if (ReadBound(kind, Start, IntRangeMin, low) && ReadBound(kind, End, IntRangeMax, high))
            result = (ExcludeStart ? value > low : value >= low)
                     && (ExcludeEnd ? value < high : value <= high);
    } else if (IsFloatKind(kind) || kind == ftTime) {
        double value = 0;
        if (fromProc)
            value = kind == ftTime ? TimeValue(FieldText()) : FloatOrZero(FieldText());
        else
            value = kind == ftTime ? Field->AsDateTime() : Field->AsFloat();
        double low = 0, high = 0;
        if (ReadBound(kind, Start, 0, low) && ReadBound(kind, End, 0, high)) {
            const int lowCmp = CompareFloat(value, low);
            const int highCmp = CompareFloat(value, high);
            result = (ExcludeStart ? lowCmp > 0 : lowCmp >= 0)
                     && (ExcludeEnd ? highCmp < 0 : highCmp <= 0);
        }
    } else if (IsDateTimeKind(kind)) {
        double low = 0, high = 0;
        if (ReadBound(kind, Start, 0, low) && ReadBound(kind, End, 0, high)) {
            low = TruncateTime(true, low);
            high = TruncateTime(true, high);
            // A whole-day start that is excluded skips its day whole; a whole-day end that
            // is not excluded takes in its day whole.
            if (low == std::trunc(low) && ExcludeStart)
                low += WholeDay;
            if (high == std::trunc(high) && !ExcludeEnd)
                high += WholeDay;
            double value = fromProc ? TextToDateOrNumber(FieldText(), true) : Field->AsDateTime();
            value = TruncateTime(true, value);
            result = (ExcludeStart ? value > low : value >= low)
                     && (ExcludeEnd ? value < high : value <= high);
        }
    } else {
        // Strings, memos and every other kind compare as texts; the field text is cut
        // to the length of the end, so a range from A to C takes in every text that
        // begins with C.
        QString text = FieldText();
        QString low = Start;
        QString high = End;
        if (!MatchCase) {
            text = FoldFilterText(text);
            low = FoldFilterText(low);
            high = FoldFilterText(high);
        }
        const QString head = text.left(high.size());
        const int lowCmp = QString::compare(text, low);
        const int highCmp = QString::compare(head, high);
        result = (ExcludeStart ? lowCmp > 0 : lowCmp >= 0)
                 && (ExcludeEnd ? highCmp < 0 : highCmp <= 0);
    }
    if (ApplyNot && MatchNot)
        return !result;
    return result;
}

bool TFilterList::MatchesRecord()
{
    if (MergeExtraFilters(false)) {
        const bool merged = m_mergedList->MatchesRecord();
        if (!merged || m_items.empty())
            return merged;
    }

    const int n = Count();
    // The index after the item at i and the items deeper than it.
    auto afterDeeper = [this, n](int i) {
        const int level = GetItem(i)->Level;
        int j = i + 1;
        while (j < n && GetItem(j)->Level > level)
            ++j;
        return j;
    };

    bool result = true;
    int current = 0;
    int i = 0;
    while (i < n) {
        TFilterItem* item = GetItem(i);
        const int level = item->Level;
        if (level > current) {
            if (!result) {
                ++i;
                continue;
            }
            result = item->CheckFilter();
            current = level;
        } else if (level == current) {
            if (result) {
                // An alternative already holds.
                i = afterDeeper(i);
                continue;
            }
            result = item->CheckFilter();
        } else {
            if (result)
                return true;
            result = item->CheckFilter();
            current = level;
        }
        i = result ? i + 1 : afterDeeper(i);
    }
    return result;
}

// --- SQL text --------------------------------------------------------------------

void TFilterItem::GetSQLText(QString& SQL)
{
    SQL.clear();
    if (!Field || Field->Calculated()) {
        IDataSetServices* services = List && List->DataSet ? DataSetServices(List->DataSet) : nullptr;
        if (services) {
            QString text;
            services->CalcFieldSQL(this, List->DataSet, text);
            if (!text.isEmpty()) {
                SQL = text;
                return;
            }
        }
        SQL = QStringLiteral("(1 > 0)");
        return;
    }
    RefreshFieldKind();
    if (Kind == fkRange) {
        const QString start = Values.isEmpty() ? QString() : Values.at(0);
        const QString end = Values.size() > 1 ? Values.at(1) : start;
        RangeSQL(ResolveItemValue(this, start, false), ResolveItemValue(this, end, true), SQL,
                 true);
        return;
    }
    if (Kind == fkSingleValue || Kind == fkValueList) {
        ValueSQL(SQL);
        return;
    }
    SQL = QStringLiteral("(1 > 0)");
}

void TFilterItem::RangeSQL(const QString& Start, const QString& End, QString& SQL, bool AllowNot)
{
    const QString name = Field->FieldName();
    const int kind = FieldKind;
    QString lowOp = ExcludeStart ? QStringLiteral(" > ") : QStringLiteral(" >= ");
    QString highOp = ExcludeEnd ? QStringLiteral(" < ") : QStringLiteral(" <= ");
    QString lowName = name;
    QString highName = name;
    QString low, high;
    bool matchesNothing = false;

    if (IsStringKind(kind)) {
        if (MatchCase) {
            low = QuoteSQLString(Start);
            high = QuoteSQLString(End);
        } else {
            lowName = QStringLiteral("UPPER(") + name + QLatin1Char(')');
            low = UpperSQLLiteral(Start);
            high = UpperSQLLiteral(End);
        }
        // The end bound compares the start of the text, as the record test does: from A
        // to C takes in "Cello".
        highName = SQLLeft(lowName, int(End.size()));
    } else if (IsIntegerKind(kind)) {
        double lowValue = 0, highValue = 0;
        matchesNothing = !ReadBound(kind, Start, IntRangeMin, lowValue)
                         || !ReadBound(kind, End, IntRangeMax, highValue);
        low = QString::number(qint64(lowValue));
        high = QString::number(qint64(highValue));
    } else if (IsFloatKind(kind)) {
        double lowValue = 0, highValue = 0;
        matchesNothing = !ReadBound(kind, Start, 0, lowValue) || !ReadBound(kind, End, 0, highValue);
        low = FloatToStrPoint(lowValue);
        high = FloatToStrPoint(highValue);
    } else if (IsDateTimeKind(kind)) {
        double s = 0, e = 0;
        matchesNothing = !ReadBound(kind, Start, 0, s) || !ReadBound(kind, End, 0, e);
        s = std::trunc(s);
        e = std::trunc(e);
        lowOp = QStringLiteral(" >= ");
        highOp = QStringLiteral(" < ");
        if (!ExcludeEnd)
            e += 1;
        if (ExcludeStart)
            s += 1;
        low = SQLDateLiteral(s);
        high = SQLDateLiteral(e);
    } else {
        throw Exception(QStringLiteral("Invalid SQL field: ") + name);
    }

    if (matchesNothing) {
        SQL = FalseCondition;
    } else {
        QString highCondition = highName + highOp + high;
        if (IsStringKind(kind) && End.isEmpty()) {
            // Every text begins with the empty text: the end bound holds unless excluded.
            highCondition = ExcludeEnd ? QStringLiteral("1 = 0") : QStringLiteral("1 = 1");
        }
        SQL = QStringLiteral("( ") + lowName + lowOp + low + QStringLiteral(" ")
              + QStringLiteral(" AND ") + highCondition + QStringLiteral(" )");
    }

    if (!(AllowNot && MatchNot))
        return;
    if (DriverType == DriverOracle) {
        // In parentheses, so that an AND that follows in the group text cannot bind to
        // the null test alone.
        SQL = QStringLiteral("( NOT ( ") + SQL + QStringLiteral(" )") + QStringLiteral(" ")
              + QStringLiteral(" OR ") + QStringLiteral("( ")
              + SQLNullTest(name, TFieldType(kind)) + QStringLiteral(" ) )");
    } else {
        SQL = QStringLiteral("( NOT ") + SQL + QStringLiteral(" )");
    }
}

void TFilterItem::ValueSQL(QString& SQL)
{
    const QString name = Field->FieldName();
    const int kind = FieldKind;
    const bool numberKind = IsSQLNumberKind(kind);
    const QString caseName = (MatchCase || numberKind)
                                 ? name
                                 : QStringLiteral("UPPER(") + name + QLatin1Char(')');
    const TFieldType ownType = Field->DataType();
    const bool oracle = DriverType == DriverOracle;

    QStringList parts;
    bool testedEmpty = false;
    for (const QString& raw : Values) {
        if (numberKind && !raw.isEmpty()) {
            // Only a parsed number reaches the SQL text; anything else matches nothing.
            const QString v = ResolveItemValue(this, raw, false);
            QString number;
            if (kind == ftSmallint || kind == ftBoolean || kind == ftInteger || kind == ftWord) {
                qint64 integer = 0;
                if (SQLIntegerValue(kind, v, integer))
                    number = QString::number(integer);
            } else {
                double value = 0;
                if (ParseFloat(v, value))
                    number = FloatToStrPoint(value);
            }
            const QString part = number.isEmpty()
                                     ? FalseCondition
                                     : QStringLiteral("( ") + name + QStringLiteral(" = ")
                                           + number + QStringLiteral(" )");
            WriteTrace(QStringLiteral("Integer SQL Filter"), part);
            parts.append(part);
            continue;
        }

        const QString r = raw.isEmpty() ? QString() : ResolveItemValue(this, raw, false);
        const QString q = MatchCase ? QuoteSQLString(r) : UpperSQLLiteral(r);

        if (r.isEmpty()) {
            testedEmpty = true;
            if (!IsStringKind(kind) && ownType != ftMemo && ownType != ftOraClob) {
                // Numbers and dates: only NULL means no value.
                parts.append(QStringLiteral("( ") + name + QStringLiteral(" is NULL )"));
            } else if (oracle) {
                if (ownType == ftOraClob)
                    parts.append(QStringLiteral("( ") + name + QStringLiteral(" is NULL )"));
                else
                    parts.append(QStringLiteral("( LENGTH(") + caseName + QStringLiteral(") = 0")
                                 + QStringLiteral(" OR ") + caseName + QStringLiteral(" is NULL )"));
            } else {
                if (ownType == ftMemo)
                    parts.append(QStringLiteral("( ") + name + QStringLiteral(" is NULL )"));
                else
                    parts.append(QStringLiteral("( '' = ") + caseName + QStringLiteral(" OR ")
                                 + caseName + QStringLiteral(" is NULL )"));
            }
            continue;
        }

        if (IsDateTimeKind(ownType)) {
            QString part;
            if (IsDateVariable(raw)) {
                RangeSQL(r, ResolveItemValue(this, raw, true), part, false);
            } else {
                const double d = TextToDateOrNumber(r, false);
                part = QStringLiteral("( ") + name + QStringLiteral(" >= ") + SQLDateLiteral(d)
                       + QStringLiteral(" AND ") + name + QStringLiteral(" < ")
                       + SQLDateLiteral(d + 1) + QStringLiteral(" )");
            }
            parts.append(part);
            continue;
        }

        if (ownType == ftMemo || ownType == ftOraClob) {
            if (oracle && MatchCase) {
                parts.append(QStringLiteral("( DBMS_LOB.INSTR(") + name + QLatin1Char(',') + q
                             + QStringLiteral(",1,1) > 0") + QStringLiteral(" )"));
            } else if (oracle) {
                parts.append(QStringLiteral("( (DBMS_LOB.INSTR(") + name + QLatin1Char(',')
                             + QuoteSQLString(r) + QStringLiteral(",1,1) > 0")
                             + QStringLiteral(" )") + QStringLiteral(" OR ")
                             + QStringLiteral("(INSTR(UPPER(DBMS_LOB.SUBSTR(") + name
                             + QStringLiteral(", 4000)), ") + q + QStringLiteral(") > 0)")
                             + QStringLiteral(" )"));
            } else {
                bool escaped = false;
                const QString pattern = EscapeLike(r, escaped);
                QString part = QStringLiteral("( ") + name + QStringLiteral(" LIKE ")
                               + QuoteSQLString(QLatin1Char('%') + pattern + QLatin1Char('%'));
                if (escaped)
                    part += QStringLiteral(" ESCAPE '") + LikeEscape + QLatin1Char('\'');
                parts.append(part + QStringLiteral(" )"));
            }
            continue;
        }

        if (MatchWhole) {
            parts.append(QStringLiteral("( ") + caseName + QStringLiteral(" = ") + q
                         + QStringLiteral(" )"));
        } else if (oracle) {
            parts.append(QStringLiteral("( INSTR( ") + caseName + QStringLiteral(", ") + q
                         + QStringLiteral(" )") + QStringLiteral(" > 0") + QStringLiteral(" )"));
        } else {
            parts.append(QStringLiteral("( CHARINDEX( ") + q + QStringLiteral(", ") + caseName
                         + QStringLiteral(" )") + QStringLiteral(" > 0") + QStringLiteral(" )"));
        }
    }

    const QString text = parts.join(QStringLiteral(" OR ") + CR);
    if (MatchNot) {
        if (!oracle || testedEmpty || numberKind)
            SQL = QStringLiteral("( NOT ( ") + text + QStringLiteral(" )") + QStringLiteral(" ")
                  + QStringLiteral(" )");
        else
            SQL = QStringLiteral("( NOT ( ") + text + QStringLiteral(" )") + QStringLiteral(" ")
                  + QStringLiteral(" OR ") + QStringLiteral("( ")
                  + SQLNullTest(name, TFieldType(kind)) + QStringLiteral(" )")
                  + QStringLiteral(" )");
    } else if (Values.size() > 1) {
        SQL = QStringLiteral("( ") + text + QStringLiteral(" )");
    } else {
        SQL = text;
    }
}

namespace {

// The text of the group that starts at item 0: the item, its alternatives at the same
// level joined by OR, and each deeper group joined by AND. A deeper group that holds
// alternatives stands in brackets, indented by how deep such brackets nest; one that
// holds none is AND-ed in as it stands (AND binds before OR), so a long chain of
// conditions, one below the other, is a flat run of ANDs. Built in one pass with a stack
// of the open groups, so the depth of the nesting costs no depth of calls; a group ends
// at the first item above its level.
QString BuildGroupSQL(TFilterList& List)
{
    const int n = List.Count();
    const std::vector<bool> alternatives = List.GroupsWithAlternatives();
    QString text;
    QString item;
    struct Group
    {
        int Level;
        bool Brackets;
    };
    std::vector<Group> open;
    int depth = 1;
    auto indentOf = [](int d) { return SpaceString(std::max(d - 1, 0) * 2); };
    List.GetItem(0)->GetSQLText(item);
    text += QStringLiteral(" ( ") + item;
    open.push_back({List.GetItem(0)->Level, true});
    int index = 1;
    while (!open.empty()) {
        const Group group = open.back();
        const QString newLine = CR + indentOf(depth);
        if (index < n) {
            const int next = List.GetItem(index)->Level;
            if (next == group.Level) {
                List.GetItem(index)->GetSQLText(item);
                text += newLine + QStringLiteral(" OR ") + newLine + QStringLiteral("   ") + item;
                ++index;
                continue;
            }
            if (next > group.Level) {
                List.GetItem(index)->GetSQLText(item);
                text += newLine + QStringLiteral("   AND ") + newLine;
                if (alternatives[size_t(index)]) {
                    ++depth;
                    text += indentOf(depth) + QStringLiteral(" ( ") + item;
                    open.push_back({next, true});
                } else {
                    text += QStringLiteral("   ") + item;
                    open.push_back({next, false});
                }
                ++index;
                continue;
            }
        }
        if (group.Brackets) {
            text += newLine + QStringLiteral(" )");
            --depth;
        }
        open.pop_back();
    }
    return text;
}

} // namespace

void TFilterList::GetSQLText(QString& SQL)
{
    SQL.clear();
    if (MergeExtraFilters(false)) {
        m_mergedList->GetSQLText(SQL);
        if (!m_items.empty())
            SQL += CR + QStringLiteral(" AND ") + CR;
    }
    if (!m_items.empty()) {
        SQL += BuildGroupSQL(*this);
    }
    WriteTrace(QStringLiteral("Filter SQLText"), SQL);
}

// --- the record test on values read straight from the engine -----------------------
//
// Each item is turned once into the test its record test makes, with the values and
// bounds resolved and read up front; a row then costs a compare or two per item. The
// tests mirror TFilterItem::ValueTest and RangeTest on the field accessors (AsInteger of
// an integer field, AsFloat, AsDateTime, the display text of a text field); items whose
// field kind and field type are not a pair of the same family are not compiled.

struct TCompiledFilter::Item
{
    enum TOp : unsigned char { Constant, YesNoValues, IntValues, FloatValues, TextValues, IntRange, FloatRange,
                               DateRange, TextRange };
    TOp Op = Constant;
    bool Result = true;      // Constant
    int Level = 1;
    int Column = -1;
    bool Not = false;
    bool MatchWhole = false;
    bool ExcludeStart = false, ExcludeEnd = false;
    bool RangeReadable = true;
    bool IntegerField = false;   // FloatValues / FloatRange: the field holds integers
    bool TextNeverEmpty = false;   // YesNoValues: the field shows "Yes"/"No" even when null
    // Values: an empty entry asks for a field without a value.
    std::vector<char> Empty;
    std::vector<qint64> Ints;
    std::vector<double> Reals;
    std::vector<QByteArray> Texts;   // case-folded unless MatchCase
    QStringList WideTexts;
    bool MatchCase = false;
    double Low = 0, High = 0;
    QByteArray LowText, HighText;
    QString LowWide, HighWide;
    bool BoundsAscii = true;
};

TCompiledFilter::~TCompiledFilter() = default;

namespace {

bool IsAsciiText(const QString& Text)
{
    for (const QChar c : Text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool IsTextFieldType(TFieldType Type)
{
    return IsStringFieldType(Type) || Type == ftMemo || Type == ftFmtMemo || Type == ftOraClob;
}

using CItem = TCompiledFilter::Item;

bool CompileItem(TFilterItem* Item, const std::function<int(TField*)>& ColumnOf, CItem& Out)
{
    Out.Level = Item->Level;
    if (Item->Preset) {
        Out.Op = CItem::Constant;
        Out.Result = Item->PresetResult;
        return true;
    }
    if (Item->Changed > 0)
        return false;
    TField* field = Item->Field;
    if (!field) {
        Out.Op = CItem::Constant;
        Out.Result = true;
        return true;
    }
    if (field->Calculated() || field->Lookup() || field->LookupCache() || (field->OnGetText && !ShowsYesNoValue(field)))
        return false;
    Out.TextNeverEmpty = field->OnGetText != nullptr;
    Out.Column = ColumnOf(field);
    if (Out.Column < 0)
        return false;
    Item->FieldKind = (unsigned char)ZorvTables().GetFieldType(field);
    const int kind = Item->FieldKind;
    const TFieldType type = field->DataType();
    Out.Not = Item->MatchNot;
    Out.MatchCase = Item->MatchCase;
    Out.MatchWhole = Item->MatchWhole;
    Out.ExcludeStart = Item->ExcludeStart;
    Out.ExcludeEnd = Item->ExcludeEnd;
    Out.IntegerField = IsIntegerFieldType(type);

    if (Item->Kind == fkRange) {
        const QString start = ResolveItemValue(Item, Item->Values.isEmpty() ? QString() : Item->Values.at(0), false);
        const QString end = ResolveItemValue(Item, Item->Values.size() > 1 ? Item->Values.at(1)
                                                                              : (Item->Values.isEmpty() ? QString() : Item->Values.at(0)),
                                             true);
        if (IsIntegerKind(kind)) {
            if (!IsIntegerFieldType(type))
                return false;
            Out.Op = CItem::IntRange;
            Out.RangeReadable = ReadBound(kind, start, IntRangeMin, Out.Low) && ReadBound(kind, end, IntRangeMax, Out.High);
            return true;
        }
        if (IsFloatKind(kind)) {
            if (!IsFloatFieldType(type) && !IsIntegerFieldType(type))
                return false;
            Out.Op = CItem::FloatRange;
            Out.RangeReadable = ReadBound(kind, start, 0, Out.Low) && ReadBound(kind, end, 0, Out.High);
            return true;
        }
        if (kind == ftTime)
            return false;
        if (IsDateTimeKind(kind)) {
            if (!IsDateFieldType(type))
                return false;
            Out.Op = CItem::DateRange;
            double low = 0, high = 0;
            Out.RangeReadable = ReadBound(kind, start, 0, low) && ReadBound(kind, end, 0, high);
            if (Out.RangeReadable) {
                low = TruncateTime(true, low);
                high = TruncateTime(true, high);
                if (low == std::trunc(low) && Out.ExcludeStart)
                    low += WholeDay;
                if (high == std::trunc(high) && !Out.ExcludeEnd)
                    high += WholeDay;
            }
            Out.Low = low;
            Out.High = high;
            return true;
        }
        if (!IsTextFieldType(type))
            return false;
        Out.Op = CItem::TextRange;
        Out.LowWide = Item->MatchCase ? start : FoldFilterText(start);
        Out.HighWide = Item->MatchCase ? end : FoldFilterText(end);
        Out.BoundsAscii = IsAsciiText(Out.LowWide) && IsAsciiText(Out.HighWide);
        Out.LowText = Out.LowWide.toUtf8();
        Out.HighText = Out.HighWide.toUtf8();
        return true;
    }
    if (Item->Kind != fkSingleValue && Item->Kind != fkValueList) {
        Out.Op = CItem::Constant;
        Out.Result = true;
        return true;
    }
    if (kind == ftSmallint || kind == ftBoolean) {
        if (!IsIntegerFieldType(type))
            return false;
        Out.Op = CItem::YesNoValues;
    } else if (kind == ftInteger || kind == ftWord) {
        if (!IsIntegerFieldType(type))
            return false;
        Out.Op = CItem::IntValues;
    } else if (IsFloatKind(kind)) {
        if (!IsFloatFieldType(type) && !IsIntegerFieldType(type))
            return false;
        Out.Op = CItem::FloatValues;
    } else if (kind == ftTime || IsDateTimeKind(kind) || IsIntegerKind(kind)) {
        return false;
    } else {
        if (!IsTextFieldType(type))
            return false;
        Out.Op = CItem::TextValues;
    }
    for (const QString& raw : Item->Values) {
        Out.Empty.push_back(raw.isEmpty() ? 1 : 0);
        const QString v = raw.isEmpty() ? QString() : ResolveItemValue(Item, raw, false);
        switch (Out.Op) {
        case CItem::YesNoValues:
        case CItem::IntValues:
            Out.Ints.push_back(RecordIntegerValue(kind, v));
            break;
        case CItem::FloatValues:
            Out.Reals.push_back(FloatOrZero(v));
            break;
        default: {
            const QString t = Item->MatchCase ? v : FoldFilterText(v);
            Out.WideTexts.append(t);
            Out.Texts.push_back(t.toUtf8());
            break;
        }
        }
        Out.Ints.resize(Out.Empty.size());
        Out.Reals.resize(Out.Empty.size());
        Out.Texts.resize(Out.Empty.size());
        while (Out.WideTexts.size() < qsizetype(Out.Empty.size()))
            Out.WideTexts.append(QString());
    }
    return true;
}

// True when every row the server sends for Item's SQL text (ValueSQL, RangeSQL; not the
// ORACLE dialect) passes Item's record test too, so the record test of those rows can
// leave the item out: an equality, a list of them or a range on a column of the integer
// family, with the values written into the SQL text as the same integers the record test
// compares with. SQL drops the rows without a value that the record test reads as 0; a
// server column of an integer type holds nothing but integers. A value beyond an int reads
// cut to an int in the record test: the values tested stay within an int, and a condition
// that leaves values out (MatchNot) is taken only on a column no wider than an int.
bool ServerDecidesItem(TFilterItem* Item)
{
    if (Item->Preset || Item->Changed > 0 || Item->Values.isEmpty())
        return false;
    TField* field = Item->Field;
    if (!field || field->FieldKind() != fkData || field->Calculated() || field->Lookup() || field->LookupCache()
        || (field->OnGetText && !ShowsYesNoValue(field)))
        return false;
    const TFieldType type = field->DataType();
    if (!IsIntegerFieldType(type))
        return false;
    if (Item->MatchNot && type != ftSmallint && type != ftInteger)
        return false;
    Item->FieldKind = (unsigned char)ZorvTables().GetFieldType(field);
    const int kind = Item->FieldKind;
    auto withinInt = [](double Value) {
        return Value >= double(std::numeric_limits<int>::min()) && Value <= double(std::numeric_limits<int>::max());
    };

    if (Item->Kind == fkRange) {
        if (!IsIntegerKind(kind))
            return false;
        const QString start = ResolveItemValue(Item, Item->Values.at(0), false);
        const QString end = ResolveItemValue(Item, Item->Values.size() > 1 ? Item->Values.at(1) : Item->Values.at(0), true);
        double low = 0, high = 0;
        // A bound that cannot be read: no row in both forms (every row under MatchNot).
        if (!ReadBound(kind, start, IntRangeMin, low) || !ReadBound(kind, end, IntRangeMax, high))
            return true;
        return withinInt(low) && withinInt(high);
    }
    if (Item->Kind != fkSingleValue && Item->Kind != fkValueList)
        return false;
    if (kind != ftSmallint && kind != ftBoolean && kind != ftInteger && kind != ftWord)
        return false;
    for (const QString& raw : Item->Values) {
        if (raw.isEmpty()) {
            // "is NULL": the record test takes a null as empty, unless the field shows
            // "Yes"/"No" for it.
            if (!Item->MatchNot && field->OnGetText)
                return false;
            continue;
        }
        const QString v = ResolveItemValue(Item, raw, false);
        qint64 number = 0;
        if (!SQLIntegerValue(kind, v, number)) {
            // A false condition; under MatchNot it passes the rows the record test's 0
            // leaves out.
            if (Item->MatchNot)
                return false;
            continue;
        }
        if (number != RecordIntegerValue(kind, v) || !withinInt(double(number)))
            return false;
    }
    return true;
}

// The number of items at the head of List that every row passing List must pass, in the
// record test (MatchesRecord) and in the SQL text (GetSQLText) alike: each of them lies
// deeper than the one before and every later item deeper still, so they are joined by AND
// and the rest of the list is a group below the last of them.
int LeadingConjuncts(TFilterList& List)
{
    const int n = List.Count();
    if (n == 0 || List.GetItem(0)->Level < 1)
        return 0;
    int rising = 1;
    while (rising < n && List.GetItem(rising)->Level > List.GetItem(rising - 1)->Level)
        ++rising;
    int below = std::numeric_limits<int>::max();
    for (int i = rising; i < n; ++i)
        below = std::min(below, List.GetItem(i)->Level);
    int count = 0;
    while (count < rising && List.GetItem(count)->Level < below)
        ++count;
    return count;
}

// The field text as the record test reads it: the text upper-cased (FoldFilterText)
// unless the case matters.
const QString& WideText(const TFieldValue& V, bool MatchCase, QString& Scratch)
{
    if (MatchCase)
        return V.Wide;
    Scratch = FoldFilterText(V.Wide);
    return Scratch;
}

int CompareAscii(const char* A, int ALen, const char* B, int BLen, bool FoldA)
{
    const int n = std::min(ALen, BLen);
    for (int i = 0; i < n; ++i) {
        unsigned char a = (unsigned char)A[i];
        if (FoldA && a >= 'a' && a <= 'z')
            a = (unsigned char)(a - 'a' + 'A');
        const unsigned char b = (unsigned char)B[i];
        if (a != b)
            return a < b ? -1 : 1;
    }
    return ALen == BLen ? 0 : (ALen < BLen ? -1 : 1);
}

// True when Needle (already folded) occurs in Hay (folded on the fly unless MatchCase).
bool ContainsAscii(const char* Hay, int HayLen, const QByteArray& Needle, bool Fold)
{
    const int n = int(Needle.size());
    const char* needle = Needle.constData();
    for (int start = 0; start + n <= HayLen; ++start) {
        int i = 0;
        for (; i < n; ++i) {
            unsigned char c = (unsigned char)Hay[start + i];
            if (Fold && c >= 'a' && c <= 'z')
                c = (unsigned char)(c - 'a' + 'A');
            if (c != (unsigned char)needle[i])
                break;
        }
        if (i == n)
            return true;
    }
    return false;
}

bool TestItem(const CItem& It, const TFieldValue& V)
{
    const bool null = V.Kind == TFieldValue::Null;
    switch (It.Op) {
    case CItem::Constant:
        return It.Result;
    case CItem::YesNoValues:
    case CItem::IntValues:
    case CItem::FloatValues: {
        bool result = false;
        for (size_t k = 0; k < It.Empty.size() && !result; ++k) {
            if (It.Empty[k]) {
                result = null && !It.TextNeverEmpty;
            } else if (It.Op == CItem::FloatValues) {
                const double value = It.IntegerField ? double(V.I) : V.D;
                result = !null && std::fabs(value - It.Reals[k]) < FloatTolerance;
            } else {
                result = (null ? 0 : int(V.I)) == It.Ints[k];
            }
        }
        return It.Not ? !result : result;
    }
    case CItem::TextValues: {
        const int length = null ? 0 : V.Length;
        bool result = false;
        QString scratch;
        for (size_t k = 0; k < It.Empty.size() && !result; ++k) {
            const QByteArray& t = It.Texts[k];
            if (It.Empty[k] || t.isEmpty()) {
                result = length == 0;
            } else if (null) {
                result = false;
            } else if (V.Ascii) {
                result = (!It.MatchWhole || length == int(t.size()))
                    && ContainsAscii(V.Data, length, t, !It.MatchCase);
            } else {
                const QString& text = WideText(V, It.MatchCase, scratch);
                const QString& w = It.WideTexts[qsizetype(k)];
                result = text.contains(w) && (!It.MatchWhole || text.size() == w.size());
            }
        }
        return It.Not ? !result : result;
    }
    case CItem::IntRange: {
        bool result = false;
        if (It.RangeReadable) {
            const double value = null ? 0 : double(qint64(int(V.I)));
            result = (It.ExcludeStart ? value > It.Low : value >= It.Low) && (It.ExcludeEnd ? value < It.High : value <= It.High);
        }
        return It.Not ? !result : result;
    }
    case CItem::FloatRange: {
        bool result = false;
        if (It.RangeReadable) {
            const double value = null ? 0 : (It.IntegerField ? double(V.I) : V.D);
            const int lowCmp = CompareFloat(value, It.Low);
            const int highCmp = CompareFloat(value, It.High);
            result = (It.ExcludeStart ? lowCmp > 0 : lowCmp >= 0) && (It.ExcludeEnd ? highCmp < 0 : highCmp <= 0);
        }
        return It.Not ? !result : result;
    }
    case CItem::DateRange: {
        bool result = false;
        if (It.RangeReadable) {
            const double value = TruncateTime(true, null ? 0 : V.D);
            result = (It.ExcludeStart ? value > It.Low : value >= It.Low) && (It.ExcludeEnd ? value < It.High : value <= It.High);
        }
        return It.Not ? !result : result;
    }
    case CItem::TextRange: {
        bool result = false;
        if (It.BoundsAscii && (null || V.Ascii)) {
            const char* data = null ? "" : V.Data;
            const int length = null ? 0 : V.Length;
            const int highLength = int(It.HighText.size());
            const int lowCmp = CompareAscii(data, length, It.LowText.constData(), int(It.LowText.size()), !It.MatchCase);
            const int highCmp = CompareAscii(data, std::min(length, highLength), It.HighText.constData(), highLength,
                                             !It.MatchCase);
            result = (It.ExcludeStart ? lowCmp > 0 : lowCmp >= 0) && (It.ExcludeEnd ? highCmp < 0 : highCmp <= 0);
        } else {
            QString scratch;
            const QString wide = null ? QString() : (V.Ascii ? QString::fromUtf8(V.Data, V.Length) : V.Wide);
            const QString text = It.MatchCase ? wide : FoldFilterText(wide);
            const QString head = text.left(It.HighWide.size());
            const int lowCmp = QString::compare(text, It.LowWide);
            const int highCmp = QString::compare(head, It.HighWide);
            result = (It.ExcludeStart ? lowCmp > 0 : lowCmp >= 0) && (It.ExcludeEnd ? highCmp < 0 : highCmp <= 0);
        }
        return It.Not ? !result : result;
    }
    }
    return true;
}

} // namespace

std::unique_ptr<TCompiledFilter> CompileFilter(TFilterList& List, const std::function<int(TField*)>& ColumnOf,
                                               bool ServerTested)
{
    if (List.FieldValueProc || List.MergeExtraFilters(false))
        return nullptr;
    auto compiled = std::make_unique<TCompiledFilter>();
    compiled->Items.resize(size_t(List.Count()));
    const int decidedBefore = ServerTested && DriverType != DriverOracle ? LeadingConjuncts(List) : 0;
    for (int i = 0; i < List.Count(); ++i) {
        TFilterItem* item = List.GetItem(i);
        if (item->Field && item->Field->Calculated() && List.OnCalcFieldMatch)
            return nullptr;
        CItem& out = compiled->Items[size_t(i)];
        if (i < decidedBefore && ServerDecidesItem(item)) {
            out.Level = item->Level;
            out.Op = CItem::Constant;
            out.Result = true;
            continue;
        }
        if (!CompileItem(item, ColumnOf, out))
            return nullptr;
    }
    return compiled;
}

bool TCompiledFilter::PassesAll() const
{
    return std::all_of(Items.begin(), Items.end(), [](const Item& It) { return It.Op == Item::Constant && It.Result; });
}

bool CompiledFilterMatches(const TCompiledFilter& Filter, const TFieldValue* Values)
{
    // The same walk over the levels as TFilterList::MatchesRecord.
    const auto& items = Filter.Items;
    const int n = int(items.size());
    auto check = [&](int i) {
        const CItem& it = items[size_t(i)];
        return it.Column < 0 ? it.Result : TestItem(it, Values[it.Column]);
    };
    auto afterDeeper = [&](int i) {
        const int level = items[size_t(i)].Level;
        int j = i + 1;
        while (j < n && items[size_t(j)].Level > level)
            ++j;
        return j;
    };
    bool result = true;
    int current = 0;
    int i = 0;
    while (i < n) {
        const int level = items[size_t(i)].Level;
        if (level > current) {
            if (!result) {
                ++i;
                continue;
            }
            result = check(i);
            current = level;
        } else if (level == current) {
            if (result) {
                i = afterDeeper(i);
                continue;
            }
            result = check(i);
        } else {
            if (result)
                return true;
            result = check(i);
            current = level;
        }
        i = result ? i + 1 : afterDeeper(i);
    }
    return result;
}
