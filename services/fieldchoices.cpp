/*
 * Finds what a user can pick for a field. LoadWorkFieldChoices first asks WorkFieldLookupCache for
 * a lookup table and fills the list from it; only a field without one gets choices by its type.
 */
#include "services/fieldchoices.h"

#include "data/filter/zorvvariable.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "platform/db/field.h"
#include "services/datasetsetup.h"
#include "services/rules.h"

#include <algorithm>

namespace {

bool Same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}


} // namespace

TZorvTableCache* WorkFieldLookupCache(const TRules* Rules, const QString& TableName, const QString& FieldName)
{
    if (!Same(TableName, tnLog))
        return nullptr;
    TZorvLookupCache* cache = ZorvLookupCache();
    if (!cache)
        return nullptr;
    QString lookup = Rules ? Rules->GetLookupTable(FieldName) : QString();
    // The table named by the field rule wins; People is the fallback when no rule names one.
    if (lookup.isEmpty() && PeopleFieldList.contains(FieldName, Qt::CaseInsensitive))
        lookup = tnPeople;
    return lookup.isEmpty() ? nullptr : cache->GetTableCache(lookup);
}

void AddCurrentUserChoice(const TZorvTableCache* Cache, QStringList& Items, bool Sorted)
{
    if (!Cache || !Same(Cache->LookupName(), tnPeople))
        return;
    const QString choice = QStringLiteral("[Current User]");
    if (Items.contains(choice, Qt::CaseInsensitive))
        return;
    if (!Sorted) {
        Items.insert(0, choice);
        return;
    }
    // The list must already be sorted by this same comparison. Ignoring case, "[" sorts after
    // digits and before letters, so the entry lands between "10" and "Adam".
    auto at = std::lower_bound(Items.begin(), Items.end(), choice,
                               [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    Items.insert(at, choice);
}

void LoadWorkFieldChoices(const TRules* Rules, QStringList& List, TField* Field, bool Sorted)
{
    List.clear();
    if (!Field)
        return;
    // A lookup settles the matter even when it yields no codes: a small number field with a lookup
    // never falls through to Yes and No.
    if (TZorvTableCache* cache = WorkFieldLookupCache(Rules, WorkDataSetTableName(Field->DataSet()), Field->FieldName())) {
        cache->FillList(List, 0);
        AddCurrentUserChoice(cache, List, Sorted);
        return;
    }
    switch (EffectiveFieldType(Field)) {
    case ftSmallint:
    case ftBoolean:
        List << QStringLiteral("Yes") << QStringLiteral("No");
        break;
    case ftDate:
    case ftDateTime:
        List = DateVariableNames();
        break;
    default:
        break;
    }
}
