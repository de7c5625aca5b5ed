/*
 * Turns the name of the index a table is ordered by into a kind number, and from that number
 * derives the table's range, its range filters and the range list of a view. A kind with a user
 * field is limited by login, the priority kind by a fixed value, and the rest not at all. Nothing
 * is kept between calls: results land in the table or list passed in.
 */
#include "services/workranges.h"

#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/trace.h"
#include "platform/db/database.h"

namespace {

bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}


} // namespace

int GetWorkIndexKind(TFilterTable* Table)
{
    const QString index = Table->IndexName();
    if (Same(index, ix_OWNER_IDX))
        return 0;
    if (Same(index, ix_COWNER_IDX))
        return 1;
    if (Same(index, ix_CLOSER_IDX))
        return 2;
    if (Same(index, ix_PRI_IDX))
        return 3;
    return 4;
}

namespace {

// Null tells callers that the index starts from no user, which is how they tell kinds 0 to 2 from
// 3 and 4. The pointer refers to a shared name constant, so it must not be deleted.
const QString* UserFieldOfKind(int Kind)
{
    switch (Kind) {
    case 0:
        return &fn_OWNER;
    case 1:
        return &fn_CO_OWNER;
    case 2:
        return &fn_CLOSED_BY;
    default:
        return nullptr;
    }
}

} // namespace

void SetIndexFieldsForSQL(TFilterTable* Table)
{
    if (!IsSQL)
        return;
    TZorvTableDef* def = ZorvTables().FindTableDef(Table->TableName());
    // A table or index without a registered definition leaves the table's index fields as they
    // were.
    TZorvIndexDef* index = def ? def->FindIndexDef(Table->IndexName()) : nullptr;
    if (!index)
        return;
    if ((index->Options & ixPrimary) || index->Name.isEmpty())
        Table->SetIndexFieldNames(QString());
    else
        Table->SetIndexFieldNames(index->Fields);
}

void SetWorkIndexRange(TFilterTable* Table, const QString& Login)
{
    // An SQL table gets a real range only when ForceRange is set; otherwise the range filters set
    // below carry the restriction alone.
    const bool doRange = !Table->Database()->IsSQLBased() || Table->ForceRange;
    WriteTrace(QStringLiteral("SetIndexRange"), QStringLiteral("ForceRange=%1, DoRange=%2")
                                                    .arg(Table->ForceRange ? QStringLiteral("true") : QStringLiteral("false"),
                                                         doRange ? QStringLiteral("true") : QStringLiteral("false")));
    const int kind = GetWorkIndexKind(Table);
    if (const QString* userField = UserFieldOfKind(kind)) {
        if (doRange) {
            // The index fields come before the range, whose values are matched to them by
            // position. Equal bounds keep a single value: for "ann", rows with ann in the first
            // field and 0 in the second.
            SetIndexFieldsForSQL(Table);
            Table->SetRange({Login, 0}, {Login, 0});
            if (kind == 0)
                WriteTrace(QStringLiteral("SetIndexRange TTable:"),
                           QStringLiteral("Records: %1").arg(Table->TTable::RecordCount()));
        }
        // Cleared first, so that items set for an earlier index or login do not add up with the
        // new ones.
        Table->RangeFilters->Clear();
        Table->RangeFilters->AddValue(*userField, Login)->MatchWhole = true;
        Table->RangeFilters->AddValue(fnClosed_, QStringLiteral("No"))->MatchWhole = true;
    } else if (kind == 3) {
        if (doRange) {
            SetIndexFieldsForSQL(Table);
            Table->SetRange({0}, {0});
        }
        Table->RangeFilters->Clear();
        Table->RangeFilters->AddValue(fnClosed_, QStringLiteral("No"))->MatchWhole = true;
    } else {
        if (doRange)
            Table->CancelRange();
        Table->RangeFilters->Clear();
    }
}

void ViewRangeOnOpen(TFilterTable* Table, QStringList& RangeList)
{
    const int kind = GetWorkIndexKind(Table);
    const QString login = loginInformation.LoginID;
    RangeList.clear();
    if (const QString* userField = UserFieldOfKind(kind)) {
        // The user line must stay first, because ViewRangeOnSave overwrites entry 0.
        RangeList << *userField + QStringLiteral("=") + login + QStringLiteral("=") + login;
        RangeList << fn_PRIORITY + QStringLiteral("==");
    } else if (kind == 3) {
        RangeList << fn_PRIORITY + QStringLiteral("==");
    }
}

void ViewRangeOnSave(TFilterTable* Table, QStringList& RangeList)
{
    // Only entry 0 changes; an empty list stays empty, and lists of the other kinds keep their
    // lines.
    if (const QString* userField = UserFieldOfKind(GetWorkIndexKind(Table)); userField && !RangeList.isEmpty())
        RangeList[0] = *userField + QStringLiteral("==");
}
