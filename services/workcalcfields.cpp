/*
 * Computes the calculated columns of work-request rows and tells which stored columns they are
 * derived from. SetupFields creates the fields and their display hooks; Calculate then runs for a
 * row, binds the field pointers again when the dataset or its layout has changed, and works out
 * the groups of values that are needed. The values come from the row itself, a cache of target
 * dates, prepared queries for notes and efforts, and the relations. The binding, the scanning mark
 * and the date cache are kept in the object from row to row, so WorkCalcColumns must name the
 * source columns a query has to fetch.
 */
#include "services/workcalcfields.h"

#include "data/datasetroutines.h"
#include "data/filter/filtereval.h"
#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/rowreader.h"
#include "platform/db/table.h"
#include "services/datasetsetup.h"
#include "services/preparedqueries.h"
#include "services/relations.h"
#include "services/timerecords.h"

#include <QRegularExpression>
#include <cmath>

namespace {

bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A filter query answers with the table it carries, so a row reached through either kind follows
// the same scanning state. For other datasets the result is null and Calculate treats the row as
// not being scanned.
TFilterTable* BoundTableOf(TDataSet* DataSet)
{
    if (auto* t = dynamic_cast<TFilterTable*>(DataSet))
        return t;
    if (auto* q = dynamic_cast<TFilterQuery*>(DataSet))
        return q->FilterTable;
    return nullptr;
}

// Whole days from A to B, truncated towards zero.
int WholeDays(double A, double B)
{
    // From 10.75 to 12.25 is 1 day, and from 10.75 to 10.25 is 0, not -1.
    return int(std::trunc(B - A));
}

// The recipients of a flag note, one per line.
QStringList RecipientLines(const QString& Text)
{
    // CR LF splits twice, and the empty part between the two is skipped, so CR, LF and CR LF all
    // work as one break.
    static const QRegularExpression breaks(QStringLiteral("[\r\n]"));
    return Text.split(breaks, Qt::SkipEmptyParts);
}


} // namespace

TWorkCalcFields::TWorkCalcFields(TPreparedQueries& Queries, TZorvRelated* Related, TZorvTimeRecorder* TimeRecorder,
                                 std::function<QString()> CurrentUser)
    : m_queries(Queries), m_related(Related), m_timeRecorder(TimeRecorder), m_currentUser(std::move(CurrentUser)),
      m_bound(std::make_unique<Bound>())
{
}

TWorkCalcFields::~TWorkCalcFields() = default;

void TWorkCalcFields::SetupFields(TDataSet* DataSet)
{
    // Forgetting the bound dataset makes the next Calculate bind again; the fields created below
    // would otherwise be missing from the pointers it holds.
    m_bound->DataSet = nullptr;
    if (DataSet->FieldCount() == 0)
        RecreateFields(*DataSet);
    struct Def
    {
        const QString& name;
        TFieldType type;
        int size;
    };
    const Def defs[] = {{fn_Days_Open, ftInteger, 0},     {fn_Discuss, ftSmallint, 0},      {fn_DISCUSS_BY, ftString, 40},
                        {fn_Flag, ftSmallint, 0},         {fn_Flagged_By, ftString, 40},    {fn_ROOT, ftSmallint, 0},
                        {fn_Children, ftInteger, 0},      {fn_Rem_Effort, ftFloat, 0},      {fn_Tot_Est_Effort, ftFloat, 0},
                        {fn_Tot_Act_Effort, ftFloat, 0},  {fn_Tot_Rem_Effort, ftFloat, 0},  {fn_OVERDUE, ftSmallint, 0},
                        {fn_Due_Date, ftDate, 0},         {fn_Days_Overdue, ftInteger, 0},  {fn_Days_LEFT, ftInteger, 0},
                        {fn_Current_User, ftString, 40},  {fn_Flag_Names, ftString, 240},   {fnWork_Date, ftDateTime, 0},
                        {fnWork_Person_, ftString, 40},   {fnWork_Time_, ftDateTime, 0},    {fnWork_Time_Total_, ftDateTime, 0}};
    for (const Def& d : defs) {
        TField* f = EnsureField(*DataSet, d.name, d.type, d.size);
        // These flags are stored as 0 or 1 but shown as yes or no, with null as empty text. The
        // Calculated test leaves a stored column of the same name with its own display.
        if (d.type == ftSmallint && f->Calculated()) {
            f->OnGetText = [](TField* Sender, QString& Text, bool) {
                Text = Sender->IsNull() ? QString() : IntToYesNo(Sender->AsInteger());
            };
            f->SetAlignment(taLeftJustify);
        }
    }
    // Both fields are of a date-time type but hold a length of time in days, so they are shown as
    // hours and minutes instead of a date.
    for (const QString& name : {fnWork_Time_, fnWork_Time_Total_})
        if (TField* f = DataSet->FindField(name))
            f->OnGetText = [](TField* Sender, QString& Text, bool) {
                Text = Sender->IsNull() ? QString() : FormatHoursMinutes(Sender->AsFloat());
            };
    if (auto* table = dynamic_cast<TFilterTable*>(DataSet)) {
        // Items on the work person and date test the request's time rows (see
        // CalcWorkTime): the recorder's copy of this list binds them to the rows' columns.
        table->Filters->FieldMap = QStringList{fnWork_Date + QStringLiteral("=") + fnStart_Time_,
                                               fnWork_Person_ + QStringLiteral("=") + fnPerson_};
        // The test keeps the name from being added twice when the same table is set up again.
        if (!table->DateFields.contains(fn_Target, Qt::CaseInsensitive))
            table->DateFields << fn_Target;
        // Target shows the date from Target_Date when there is one, else its own text. The hook
        // holds the pointer to the Target_Date field, so it must be installed again whenever the
        // fields are rebuilt.
        TField* targetDate = DataSet->FindField(fn_Target_Date);
        if (TField* target = DataSet->FindField(fn_Target); target && targetDate)
            target->OnGetText = [targetDate](TField* Sender, QString& Text, bool) {
                Text = !targetDate->IsNull() ? targetDate->DisplayText() : Sender->AsString();
            };
    }
}

// Looks the fields up by name once, so that Calculate does not search for them on each row. A name
// the dataset lacks gives null, which Needed and the tests in Calculate take as "skip this value".
void TWorkCalcFields::Bind(TDataSet* DataSet)
{
    Bound& b = *m_bound;
    b = Bound();
    b.DataSet = DataSet;
    // The first field and the field count serve as a cheap fingerprint: Calculate compares both
    // with the dataset and binds again when either differs.
    b.FirstField = DataSet->FieldCount() > 0 ? DataSet->Fields(0) : nullptr;
    b.FieldCount = DataSet->FieldCount();
    b.Table = BoundTableOf(DataSet);
    auto f = [DataSet](const QString& n) { return DataSet->FindField(n); };
    b.ID = f(fn_ID);
    b.OpenDate = f(fn_OPEN_DATE);
    b.CloseDate = f(fn_CLOSE_DATE);
    b.NxtAction = f(fn_Nxt_Action);
    b.Target = f(fn_Target);
    b.TargetDate = f(fn_Target_Date);
    b.DiscussCmt = f(fn_Discuss_Cmt);
    b.FlagCmt = f(fn_Flag_Cmt);
    b.EstEffort = f(fn_Est_Effort);
    b.ActEffort = f(fn_Act_Effort);
    b.DaysOpen = f(fn_Days_Open);
    b.DueDate = f(fn_Due_Date);
    b.DaysOverdue = f(fn_Days_Overdue);
    b.DaysLeft = f(fn_Days_LEFT);
    b.Overdue = f(fn_OVERDUE);
    b.Discuss = f(fn_Discuss);
    b.DiscussBy = f(fn_DISCUSS_BY);
    b.Flag = f(fn_Flag);
    b.FlaggedBy = f(fn_Flagged_By);
    b.FlagNames = f(fn_Flag_Names);
    b.Root = f(fn_ROOT);
    b.Children = f(fn_Children);
    b.TotEst = f(fn_Tot_Est_Effort);
    b.TotAct = f(fn_Tot_Act_Effort);
    b.TotRem = f(fn_Tot_Rem_Effort);
    b.RemEffort = f(fn_Rem_Effort);
    b.CurrentUser = f(fn_Current_User);
    b.WorkDate = f(fnWork_Date);
    b.WorkPerson = f(fnWork_Person_);
    b.WorkTime = f(fnWork_Time_);
    b.WorkTimeTotal = f(fnWork_Time_Total_);
    // Only calculated fields receive values; a stored column of the same name keeps its own.
    for (TField** target : {&b.DaysOpen, &b.DueDate, &b.DaysOverdue, &b.DaysLeft, &b.Overdue, &b.Discuss, &b.DiscussBy,
                            &b.Flag, &b.FlaggedBy, &b.FlagNames, &b.Root, &b.Children, &b.TotEst, &b.TotAct, &b.TotRem,
                            &b.RemEffort, &b.CurrentUser, &b.WorkDate, &b.WorkPerson, &b.WorkTime, &b.WorkTimeTotal})
        if (*target && !(*target)->Calculated())
            *target = nullptr;
}

// A marked field is needed at any time, a visible one only outside a scan, which keeps a filter
// run from computing columns that are merely displayed. Null gives false, so a true result also
// allows the pointer to be used.
bool TWorkCalcFields::Needed(const TField* Field) const
{
    return Field && (HasFieldUseMark(Field) || (!m_scanning && Field->Visible()));
}

double TWorkCalcFields::TargetDateOf(const QString& Code)
{
    // Cached dates are dropped as soon as the revisions report a change of the target table. An
    // empty cache has nothing to drop and skips that check.
    if (!m_targetDates.isEmpty()) {
        TZorvRevisions* revisions = ZorvRevisions();
        if (revisions && !revisions->IsUpToDate(tnTarget))
            m_targetDates.clear();
    }
    const QString key = Code.toLower();
    auto it = m_targetDates.constFind(key);
    if (it != m_targetDates.constEnd())
        return it.value();
    double value = 0;
    if (TZorvLookupCache* cache = ZorvLookupCache())
        value = cache->GetTableCache(tnTarget)->LookupValue(Code, fn_Delivery_Date, 0).toDouble();
    // The time of day is cut off, so 45000.75 is kept as 45000. A code without a date is
    // remembered as 0 too, which Calculate reads as "no target date", and is not looked up again
    // for the next row.
    const int day = int(std::trunc(value));
    m_targetDates.insert(key, day);
    return day;
}

// Fields becomes part of the statement text, so it must be a list of column names. Values receives
// the first matching row in that same order, and callers read it by position; when no note matches
// it is left empty and the result is false.
bool TWorkCalcFields::FindNote(int ID, int CommentID, const QString& Fields, QVariantList& Values)
{
    // The IDs go in as parameters; the query is prepared once per field list.
    TQuery* q = m_queries.Query(QStringLiteral("Select ") + Fields + QStringLiteral(" from ") + tnLogCmt + QStringLiteral(" where ")
                      + fn_ID + QStringLiteral(" = :RID AND ") + fn_Comment_ID + QStringLiteral(" = :CID"));
    q->ParamByName(QStringLiteral("RID"))->SetAsInteger(ID);
    q->ParamByName(QStringLiteral("CID"))->SetAsInteger(CommentID);
    q->Open();
    Values.clear();
    if (q->IsEmpty())
        return false;
    for (int i = 0; i < q->FieldCount(); ++i)
        Values << q->Fields(i)->Value();
    return true;
}

// Walks down the tree depth first and adds the efforts of all existing descendants to the caller's
// totals; the starting request's own efforts must already be in them. With an estimate of 2, a
// child of 3 and a grandchild of 4, Est goes from 2 to 9 and Count from 0 to 2. Visited is shared
// by all levels of one walk.
void TWorkCalcFields::SumSubtree(int ID, double& Est, double& Act, int& Count, QStringList& Visited)
{
    // The children in order, each with its efforts when its request exists.
    struct Child
    {
        int ID = 0;
        bool Found = false;
        double Est = 0, Act = 0;
    };
    // The children are collected completely before the walk goes deeper, because the nested call
    // asks for the same prepared statement and would lose this level's place in it.
    std::vector<Child> kids;
    TQuery* children = m_queries.Query(QStringLiteral("Select ") + fnOther_ID_ + QStringLiteral(" from ") + tnLogRel
                             + QStringLiteral(" where ") + fnID_ + QStringLiteral(" = :RID AND ") + fnRelation_
                             + QStringLiteral(" = 2 order by ") + fnOther_ID_);
    // The single joined statement is for local databases. With IsSQL set, no database or an
    // SQL-based one, the reader stays null and the two prepared queries below do the work.
    TDatabase* db = IsSQL ? nullptr : children->Database();
    std::unique_ptr<TRowReader> reader;
    if (db && !db->IsSQLBased()) {
        // A local database reads them with one statement (a list asks this for every row).
        const QString sql = QStringLiteral("SELECT r.%1, l.%5, l.%6, l.%7 FROM %2 r LEFT JOIN %3 l ON l.%7 = r.%1 "
                                           "WHERE r.%4 = ? AND r.%8 = 2 ORDER BY r.%1")
                                .arg(fnOther_ID_, tnLogRel, tnLog, fnID_, fn_Est_Effort, fn_Act_Effort, fn_ID, fnRelation_);
        reader = db->OpenRowReader(sql, {ID}, tnLogRel);
    }
    if (reader) {
        while (reader->Next(nullptr)) {
            Child c;
            c.ID = reader->Value(0).toInt();
            // The left join keeps a relation whose request no longer exists; the request's own ID,
            // the fourth column, is null in that case.
            c.Found = !reader->Value(3).isNull();
            c.Est = reader->Value(1).toDouble();
            c.Act = reader->Value(2).toDouble();
            kids.push_back(c);
        }
        // Released before the recursion below, so that readers do not stay open at every level of
        // the tree.
        reader.reset();
    } else {
        children->ParamByName(QStringLiteral("RID"))->SetAsInteger(ID);
        children->Open();
        // Only the ID is known here; Found stays false and the efforts 0 until the second query
        // has looked for the request.
        for (children->First(); !children->Eof(); children->Next())
            kids.push_back(Child{children->Fields(0)->AsInteger()});
        children->Close();
        for (Child& c : kids) {
            TQuery* row = m_queries.Query(QStringLiteral("Select ") + fn_Est_Effort + QStringLiteral(", ") + fn_Act_Effort
                                          + QStringLiteral(" from ") + tnLog + QStringLiteral(" where ") + fn_ID
                                          + QStringLiteral(" = :RID"));
            row->ParamByName(QStringLiteral("RID"))->SetAsInteger(c.ID);
            row->Open();
            c.Found = !row->IsEmpty();
            if (c.Found) {
                c.Est = row->Fields(0)->AsFloat();
                c.Act = row->Fields(1)->AsFloat();
            }
            row->Close();
        }
    }
    for (const Child& c : kids) {
        if (c.Found) {
            Est += c.Est;
            Act += c.Act;
            ++Count;
            const QString text = QString::number(c.ID);
            // A request reached twice is refused, whether through a loop or through two different
            // parents, since its efforts would count twice. The totals already include the second
            // visit when the exception leaves, so they must not be used after it.
            if (Visited.contains(text)) {
                const QString message = QStringLiteral("Invalid Tree Structure: Invalid Link to ") + text;
                WriteTrace(QStringLiteral("Relation Error"), message);
                throw Exception(message);
            }
            Visited << text;
        }
        // A child whose request is missing adds nothing itself, but the walk still goes on to the
        // children recorded under it.
        SumSubtree(c.ID, Est, Act, Count, Visited);
    }
}

// Fills the current row's calculated fields in independent groups, each guarded by Needed so that
// its queries run only on demand. CalculateAll lets visible fields count as needed even while the
// table is scanning.
void TWorkCalcFields::Calculate(TDataSet* DataSet, bool CalculateAll)
{
    if (!DataSet->AutoCalcFields())
        return;
    if (m_bound->DataSet != DataSet || m_bound->FieldCount != DataSet->FieldCount()
        || (DataSet->FieldCount() > 0 && m_bound->FirstField != DataSet->Fields(0)))
        Bind(DataSet);
    const Bound& b = *m_bound;
    const bool tableScanning = b.Table && b.Table->Scanning;
    m_scanning = tableScanning && !CalculateAll;
    // Outside a scan a row of the table itself starts with fresh target dates. Scans and queries
    // go on using the cached ones, as they ask for the same codes over and over.
    if (b.Table && !b.Table->Scanning && dynamic_cast<TFilterTable*>(DataSet) && !m_targetDates.isEmpty())
        m_targetDates.clear();

    if (Needed(b.CurrentUser))
        b.CurrentUser->SetAsString(m_currentUser());

    // One reading of the clock serves the whole row, so days open, days left and overdue cannot
    // disagree around midnight.
    const TDateTime now = Now();
    const double closeDate = b.CloseDate ? b.CloseDate->AsFloat() : 0;
    if (b.CloseDate && Needed(b.DaysOpen)) {
        const double open = b.OpenDate ? b.OpenDate->AsFloat() : 0;
        // A closed request is counted up to its close date, an open one up to now; a close date of
        // 0 means open. Opened at 100.5 with now at 103.25 gives 2 days.
        b.DaysOpen->SetAsInteger(WholeDays(open, closeDate != 0 ? closeDate : now));
    }

    // The four values share one due date, so a need for any of them sets all that are bound.
    if (b.CloseDate && b.NxtAction && b.Target
        && (Needed(b.DueDate) || Needed(b.DaysOverdue) || Needed(b.DaysLeft) || Needed(b.Overdue))) {
        const double next = b.NxtAction->IsNull() ? 0 : b.NxtAction->AsFloat();
        double target = 0;
        const QString code = b.Target->AsString();
        if (!code.trimmed().isEmpty()) {
            // Target holds either a date, whose value is then taken from Target_Date, or a code
            // whose delivery date is looked up.
            if (IsDateText(code))
                target = b.TargetDate ? b.TargetDate->AsFloat() : 0;
            else
                target = TargetDateOf(code);
        }
        double due = 0;
        // With both dates set the earlier one counts: target 120 and next action 115 give 115.
        // With one of them 0 the other is taken, and 0 for both means there is no due date.
        if (target != 0 && next != 0)
            due = std::min(target, next);
        else
            due = target != 0 ? target : next;
        if (b.DueDate) {
            if (due != 0)
                b.DueDate->SetAsDateTime(due);
            else
                b.DueDate->Clear();
        }
        // Positive means past due. Due 115 and now 117.6 give 2 days overdue and -2 left; due 120
        // gives -2 and 2. Without a due date the fields are cleared instead of set to 0, because 0
        // already means less than a day either way.
        const int days = due != 0 ? WholeDays(due, closeDate != 0 ? closeDate : now) : 0;
        if (b.DaysLeft) {
            if (due != 0)
                b.DaysLeft->SetAsInteger(-days);
            else
                b.DaysLeft->Clear();
        }
        if (b.DaysOverdue) {
            if (due > 0)
                b.DaysOverdue->SetAsInteger(days);
            else
                b.DaysOverdue->Clear();
        }
        // Due today counts as overdue, as the SQL form of the field says.
        if (b.Overdue)
            b.Overdue->SetAsInteger(closeDate == 0 && due != 0 && std::floor(due) <= DateOf(now) ? 1 : 0);
    }

    const int id = b.ID ? b.ID->AsInteger() : 0;
    if (b.DiscussCmt && (Needed(b.Discuss) || Needed(b.DiscussBy))) {
        const int cmt = b.DiscussCmt->AsInteger();
        QVariantList values;
        const bool withBy = Needed(b.DiscussBy);
        // Only a negative comment ID refers to a note here, and testing it first saves the query
        // for rows without one. When the author is not needed, the comment ID is fetched merely to
        // learn that the note exists.
        if (cmt < 0 && FindNote(id, cmt, withBy ? fn_Updated_By : fn_Comment_ID, values)) {
            if (b.Discuss)
                b.Discuss->SetAsInteger(1);
            if (b.DiscussBy) {
                if (withBy)
                    b.DiscussBy->SetAsString(values.value(0).toString());
                else
                    b.DiscussBy->Clear();
            }
        } else {
            if (b.Discuss)
                b.Discuss->SetAsInteger(0);
            if (b.DiscussBy)
                b.DiscussBy->Clear();
        }
    }

    // Flag says whether the note is addressed to the current user, while Flag_Names lists the
    // recipients whoever they are. A note for others therefore gives 0 and an empty Flagged_By,
    // but still fills the names.
    if (b.FlagCmt && (Needed(b.Flag) || Needed(b.FlaggedBy) || Needed(b.FlagNames))) {
        const int cmt = b.FlagCmt->AsInteger();
        const bool withBy = Needed(b.FlaggedBy);
        QVariantList values;
        if (cmt < 0
            && FindNote(id, cmt, withBy ? fn_Recipients + QStringLiteral(",") + fn_Updated_By : fn_Recipients, values)) {
            const QString recipients = values.value(0).toString();
            const QString login = m_currentUser();
            bool flagged = false;
            // Whole lines are compared, ignoring ASCII case: the login "ab" matches a line "AB"
            // but not "abc".
            for (const QString& line : RecipientLines(recipients))
                if (UpperAscii(line) == UpperAscii(login)) {
                    flagged = true;
                    break;
                }
            if (b.Flag)
                b.Flag->SetAsInteger(flagged ? 1 : 0);
            if (b.FlaggedBy) {
                if (flagged && withBy)
                    b.FlaggedBy->SetAsString(values.value(1).toString());
                else
                    b.FlaggedBy->Clear();
            }
            if (b.FlagNames) {
                // One line break at the end is removed first, or the list would close with a stray
                // semicolon: "ab", CR LF, "cd", CR LF becomes "ab;cd".
                QString names = recipients;
                if (names.endsWith(QStringLiteral("\r\n")))
                    names.chop(2);
                else if (names.endsWith(QLatin1Char('\n')) || names.endsWith(QLatin1Char('\r')))
                    names.chop(1);
                names.replace(QStringLiteral("\r\n"), QStringLiteral(";"));
                b.FlagNames->SetAsString(names);
            }
        } else {
            if (b.Flag)
                b.Flag->SetAsInteger(0);
            if (b.FlaggedBy)
                b.FlaggedBy->Clear();
            if (b.FlagNames)
                b.FlagNames->Clear();
        }
    }

    // Nothing remaining is shown as blank, not as 0. An overrun stays visible: an estimate of 5
    // with 8 spent gives -3.
    if (Needed(b.RemEffort)) {
        const double rem = (b.EstEffort ? b.EstEffort->AsFloat() : 0) - (b.ActEffort ? b.ActEffort->AsFloat() : 0);
        if (rem != 0)
            b.RemEffort->SetAsFloat(rem);
        else
            b.RemEffort->Clear();
    }

    // The values below are looked up by request ID, so without that column they are left as they
    // are.
    if (!b.ID)
        return;
    CalcWorkTime(DataSet, id);
    // A root is a request that has no parent relation.
    if (Needed(b.Root))
        b.Root->SetAsInteger(m_related->HasRelation(id, RelationParent) ? 0 : 1);
    if (Needed(b.TotAct) || Needed(b.TotEst) || Needed(b.Children) || Needed(b.TotRem)) {
        // The sums start with the request's own efforts and SumSubtree adds the descendants.
        // Children thus counts all existing levels below, not just the direct children, and an
        // invalid tree raises out of this method before any of the four fields is set.
        double est = b.EstEffort ? b.EstEffort->AsFloat() : 0;
        double act = b.ActEffort ? b.ActEffort->AsFloat() : 0;
        int count = 0;
        QStringList visited;
        SumSubtree(id, est, act, count, visited);
        if (b.TotAct)
            b.TotAct->SetAsFloat(act);
        if (b.TotEst)
            b.TotEst->SetAsFloat(est);
        if (b.TotRem)
            b.TotRem->SetAsFloat(est - act);
        if (b.Children)
            b.Children->SetAsInteger(count);
    }
}

// ------------------------------------------------------------------------- hooks

namespace {

// The source fields of each calculated field, lower-case name = sources.
const QHash<QString, QStringList>& CalcSources()
{
    static QHash<QString, QStringList> map;
    static QString builtFor;
    // The map is keyed by the field names, which are variables, so it is built again when they
    // change; these two names stand for the whole set.
    if (builtFor == fn_ID + fn_Days_Open && !map.isEmpty())
        return map;
    map.clear();
    builtFor = fn_ID + fn_Days_Open;
    const QStringList dates{fn_CLOSE_DATE, fn_Nxt_Action, fn_Target, fn_OPEN_DATE, fn_Target_Date};
    const QStringList efforts{fn_Est_Effort, fn_Act_Effort};
    for (const QString& n : {fn_Days_Open, fn_OVERDUE, fn_Due_Date, fn_Days_Overdue, fn_Days_LEFT})
        map.insert(n.toLower(), dates);
    for (const QString& n : {fn_Discuss, fn_DISCUSS_BY})
        map.insert(n.toLower(), {fn_Discuss_Cmt});
    for (const QString& n : {fn_Flag, fn_Flagged_By, fn_Flag_Names})
        map.insert(n.toLower(), {fn_Flag_Cmt});
    // For the totals these are only the row's own columns; the descendants' efforts are read by
    // SumSubtree and need no column in the query.
    for (const QString& n : {fn_Rem_Effort, fn_Tot_Est_Effort, fn_Tot_Act_Effort, fn_Tot_Rem_Effort})
        map.insert(n.toLower(), efforts);
    return map;
}

} // namespace

// Builds the map ahead of its first use; WorkCalcColumns would otherwise build it on demand.
void BuildCalcFieldSourceLists()
{
    CalcSources();
}

// Extends Columns with what a query must fetch. For the request table these are the sources of the
// calculated names already listed; names without an entry in the map add nothing. For another
// table it is the dataset's own fields, without types 15 to 22 unless the field is Profile_Info,
// and the given order is kept.
void WorkCalcColumns(TDataSet* DataSet, QStringList& Columns, int Mode)
{
    if (!Same(WorkDataSetTableName(DataSet), tnLog)) {
        for (int i = 0; i < DataSet->FieldCount(); ++i) {
            TField* f = DataSet->Fields(i);
            const TFieldType t = ZorvTables().GetFieldType(f);
            if ((int(t) >= 15 && int(t) <= 22) && !Same(f->FieldName(), fn_Profile_Info))
                continue;
            if (!Columns.contains(f->FieldName(), Qt::CaseInsensitive))
                Columns << f->FieldName();
        }
        return;
    }
    const QHash<QString, QStringList>& sources = CalcSources();
    auto add = [&](const QString& n) {
        if (!Columns.contains(n, Qt::CaseInsensitive))
            Columns << n;
    };
    // The loop runs over a copy because add appends to Columns meanwhile.
    const QStringList given = Columns;
    for (const QString& c : given)
        for (const QString& s : sources.value(c.toLower()))
            add(s);
    // This mode adds the date and note columns whether or not a listed name depends on them; the
    // effort columns still come in only through the map.
    if (Mode == 1) {
        for (const QString& s : {fn_CLOSE_DATE, fn_Nxt_Action, fn_Target, fn_OPEN_DATE, fn_Target_Date, fn_Flag_Cmt,
                                 fn_Discuss_Cmt})
            add(s);
    }
    Columns.sort(Qt::CaseInsensitive);
}
