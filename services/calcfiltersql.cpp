/*
 * Builds the text of SQL conditions for filter items on calculated fields. Each note condition is
 * a pair of texts, one for true and one for false, which the caller builds and hands to
 * YesNoItemSQL; that function picks one of them per filter value. The flag pair puts
 * RecipientLineSQL into its subquery, which escapes the login and compares it with the upper-cased
 * recipients. The overdue and work-time conditions are complete texts of their own. The functions
 * return text and keep no state between calls, so their order does not matter.
 */
#include "services/calcfiltersql.h"

#include "data/filter/filteritem.h"
#include "data/filter/filtereval.h"
#include "data/generalroutines.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"

#include <QStringList>

namespace {

const QString CR = QStringLiteral("\r");
const QString LF = QStringLiteral("\n");

// Pattern is quoted here but not escaped: the caller can use % as a wildcard and must pass literal
// text through EscapeLikeText first. The escape clause is what gives the ! written by that
// function its meaning.
QString LikeTest(const QString& Column, const QString& Pattern)
{
    return QStringLiteral("(") + Column + QStringLiteral(" like ") + QuoteSQLString(Pattern)
           + QStringLiteral(" escape '!')");
}

} // namespace

QString EscapeLikeText(const QString& Text)
{
    QString result;
    result.reserve(Text.size() + 4);
    for (QChar c : Text) {
        // The escape character is escaped too; otherwise a ! in the text would act on the
        // character after it. A_B! becomes A!_B!!.
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            result += QLatin1Char('!');
        result += c;
    }
    return result;
}

// Selecting the request ID from the notes table makes sure the note belongs to this request; a
// negative note ID that names no such row fails the condition.
QString DiscussTrueSQL()
{
    return QStringLiteral("( (") + fn_Discuss_Cmt + QStringLiteral(" < 0) and ") + fn_ID + QStringLiteral(" in ")
           + QStringLiteral("( select ") + fn_ID + QStringLiteral(" from ") + tnLogCmt + QStringLiteral(" where ")
           + fn_Comment_ID + QStringLiteral(" = ") + fn_Discuss_Cmt + QStringLiteral(") )");
}

QString DiscussFalseSQL()
{
    // The negation of the true text: a NULL note ID makes the subquery empty, so NOT of it
    // holds; the explicit NULL test keeps that plain on every server.
    return QStringLiteral("( (") + fn_Discuss_Cmt + QStringLiteral(" is NULL) or Not ") + DiscussTrueSQL()
           + QStringLiteral(" )");
}

QString RecipientLineSQL(const QString& Login)
{
    const QString column = LogCmtRecipientsUpper();
    const QString login = EscapeLikeText(UpperAscii(Login));
    // A line is the login when it is preceded by the start or a line break and followed by
    // the end or a line break; recipients are kept one per line, CR LF separated.
    QStringList tests;
    // An equality has no wildcards, so it takes the login without escapes: A_B written as A!_B
    // would not equal the stored A_B.
    tests << QStringLiteral("(") + column + QStringLiteral(" = ") + QuoteSQLString(UpperAscii(Login)) + QStringLiteral(")");
    const QString breaks[] = {CR, LF};
    for (const QString& after : breaks)
        tests << LikeTest(column, login + after + QStringLiteral("%"));
    // With the tests above this makes nine: whole text, first line (two breaks), last line (two
    // breaks) and a line between (four pairs). For BOB in the lines AMY, BOB, JIM the pair LF
    // before and CR after matches.
    for (const QString& before : breaks) {
        tests << LikeTest(column, QStringLiteral("%") + before + login);
        for (const QString& after : breaks)
            tests << LikeTest(column, QStringLiteral("%") + before + login + after + QStringLiteral("%"));
    }
    return QStringLiteral("(") + tests.join(QStringLiteral(" or ")) + QStringLiteral(")");
}

QString LogCmtRecipientsUpper()
{
    const QString column = tnLogCmt + QStringLiteral(".") + fn_Recipients;
    if (IsOracle())
        return QStringLiteral("UPPER(DBMS_LOB.SUBSTR(") + column + QStringLiteral(", 4000))");
    // A memo column takes no UPPER on every server; its text as a string does.
    return QStringLiteral("UPPER(CAST(") + column + QStringLiteral(" AS VARCHAR(4000)))");
}

QString FlagTrueSQL(const QString& Login)
{
    return QStringLiteral("( (") + fn_Flag_Cmt + QStringLiteral(" < 0) and ") + fn_ID + QStringLiteral(" in ")
           + QStringLiteral("( select ") + fn_ID + QStringLiteral(" from ") + tnLogCmt + QStringLiteral(" where (")
           + fn_Comment_ID + QStringLiteral(" = ") + fn_Flag_Cmt + QStringLiteral(") and ") + RecipientLineSQL(Login)
           + QStringLiteral(") )");
}

// A request with a NULL flag note ID passes: the subquery finds no row, the in test is false, and
// Not turns that into true.
QString FlagFalseSQL(const QString& Login)
{
    return QStringLiteral("( Not ") + FlagTrueSQL(Login) + QStringLiteral(" )");
}

// Not stands before the bracket that holds both the open test and the three date tests, so the
// negated condition also takes in closed requests. The date tests are joined by OR: one date
// before tomorrow is enough.
QString OverdueSQL(TDateTime Today, bool Not)
{
    // "Due today" counts as overdue: every date is compared as "before tomorrow", which
    // also holds for date-times later on today's date and for servers that keep dates as
    // text.
    const QString tomorrow = SQLDateLiteral(DateOf(Today) + 1);
    const QString log = tnLog;
    QString s;
    s += QStringLiteral("\r( /* overdue */\r(") + (Not ? QStringLiteral("Not") : QString())
         + QStringLiteral(" /* not place holder */\r(\r(") + fnClosed_ + QStringLiteral(" = 0) and\r");
    s += QStringLiteral("( /* Check for Lookup Target */\r");
    s += QStringLiteral("(") + fn_ID + QStringLiteral(" in \r(Select ") + log + QStringLiteral(".") + fn_ID
         + QStringLiteral(" from ") + log + QStringLiteral(", ") + tnTarget + QStringLiteral(" where\r");
    s += QStringLiteral("(") + log + QStringLiteral(".") + fn_Target + QStringLiteral(" = ") + tnTarget
         + QStringLiteral(".") + fn_Target + QStringLiteral(") and\r");
    s += SQLNullTest(tnTarget + QStringLiteral(".") + fn_Inactive, ftSmallint) + QStringLiteral(" and\r");
    s += QStringLiteral("(") + tnTarget + QStringLiteral(".") + fn_Delivery_Date + QStringLiteral(" < ") + tomorrow
         + QStringLiteral(")) )\r\rOR\r");
    s += QStringLiteral("/* Select Target Dates */\r(") + fn_ID + QStringLiteral(" in \r(Select ") + fn_ID
         + QStringLiteral(" from ") + log + QStringLiteral(" where\r(") + fn_Target_Date + QStringLiteral(" < ")
         + tomorrow + QStringLiteral(") and (not (") + SQLNullTest(fn_Target_Date, ftDate)
         + QStringLiteral("))) )\r\rOR\r");
    s += QStringLiteral("/* Select Next Action */\r(") + fn_ID + QStringLiteral(" in \r(Select ") + fn_ID
         + QStringLiteral(" from ") + log + QStringLiteral(" where\r(") + fn_Nxt_Action + QStringLiteral(" < ")
         + tomorrow + QStringLiteral(") and (not (") + SQLNullTest(fn_Nxt_Action, ftDate)
         + QStringLiteral("))) )\r) /* end closed */\r) \r) \r) /* end overdue */ \r");
    return s;
}

// A value that reads as neither 0 nor 1 gets the false text with or without MatchNot, and an item
// without values gives an empty text. The parts have no outer bracket, so a caller that adds an
// and must bracket the result.
QString YesNoItemSQL(const TFilterItem* Item, const QString& TrueText, const QString& FalseText)
{
    if (Item->Kind == fkRange)
        return QString();
    QStringList parts;
    for (const QString& value : Item->Values) {
        const int v = YesNoToInt(value.trimmed());
        const bool wantTrue = (v == 1 && !Item->MatchNot) || (v == 0 && Item->MatchNot);
        parts << (wantTrue ? TrueText : FalseText);
    }
    return parts.join(QStringLiteral(" OR "));
}

QString WorkTimeItemSQL(const TFilterItem* Item)
{
    const QString base = QStringLiteral("( ") + fn_ID + QStringLiteral(" in ") + QStringLiteral("( select ") + fnID_
                         + QStringLiteral(" from ") + tnLogTime + QStringLiteral(" where ") + fnEnd_Time_
                         + QStringLiteral(" > ") + fnStart_Time_ + QStringLiteral("))");
    auto duration = [](const QString& text) { return TextToDuration(text.trimmed()); };
    // Which requests the values take in: 0 no values, 1 those without time, 2 those with time, 3
    // and 4 both.
    int kind = 0;
    if (Item->Kind == fkRange) {
        // A range with one value ends where it starts. 0 to 0, or a start after the end, gives 1;
        // 0 to 2 hours gives 4, or 2 when the start is excluded; 1 to 2 hours gives 2.
        const double s = Item->Values.isEmpty() ? 0 : duration(Item->Values[0]);
        const double e = Item->Values.size() > 1 ? duration(Item->Values[1]) : s;
        if ((s == 0 && e == 0) || s > e)
            kind = 1;
        else if (s == 0 && e > 0 && !Item->ExcludeStart)
            kind = 4;
        else
            kind = 2;
    } else {
        bool zero = false, nonZero = false;
        for (const QString& v : Item->Values)
            (duration(v) == 0 ? zero : nonZero) = true;
        kind = zero && nonZero ? 3 : nonZero ? 2 : zero ? 1 : 0;
    }
    // For a list MatchNot swaps 1 and 2. A range that gave 2 keeps it, and 3 and 4 still take in
    // both sides.
    if (Item->MatchNot) {
        if (kind < 2)
            kind = 2;
        else if (kind == 2 && Item->Kind != fkRange)
            kind = 1;
    }
    if (kind < 2)
        return QStringLiteral("( Not ") + base + QStringLiteral(" )");
    if (kind == 2)
        return base;
    // Holds for every request, so the caller still gets a valid condition to join with others.
    return QStringLiteral("(1 > 0)");
}
