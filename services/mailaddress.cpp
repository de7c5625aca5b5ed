/*
 * Resolves a notification or mail recipient in up to three steps: an address is taken as it
 * stands, a bracketed field name is replaced by that field's value, and a person is looked up for
 * an e-mail through the shared lookup cache.
 */
#include "services/mailaddress.h"

#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "platform/db/dataset.h"
#include "services/rules.h"

namespace {

QString PersonEmail(const QString& LookupName, const QString& Code)
{
    TZorvLookupCache* cache = ZorvLookupCache();
    if (!cache)
        return QString();
    TZorvTableCache* table = cache->GetTableCache(LookupName);
    // Addresses must be current: another desktop may just have changed them.
    table->SetAlwaysReload(true);
    return table->LookupValue(Code, fn_Email, QString()).toString();
}

} // namespace

void ResolveMailAddress(TDataSet* DataSet, TRules* Rules, QString& Entry, QString& Address)
{
    Address = Entry;
    if (Entry.contains(QLatin1Char('@')))
        return;
    // The first "]" must also be the last character: "[a][b]" has it at index 2, not 5, so that
    // entry is looked up as a person.
    if (Entry.startsWith(QLatin1Char('[')) && Entry.endsWith(QLatin1Char(']')) &&
        Entry.indexOf(QLatin1Char(']')) == Entry.size() - 1) {
        const QString name = MapLegacyFieldNameOf(Entry.mid(1, Entry.size() - 2));
        Address.clear();
        Entry = DataSet->FieldByName(name)->AsString();
        QString lookup = Rules ? Rules->GetLookupTable(name) : QString();
        // A lookup table named by the rules wins; People is only the fallback.
        if (lookup.isEmpty() && PeopleFields.contains(name, Qt::CaseInsensitive))
            lookup = tnPeople;
        if (name.compare(fn_Email, Qt::CaseInsensitive) == 0) {
            Address = Entry;
        } else if (IsPeopleLookupField(lookup)) {
            Address = Entry;
            if (!Address.contains(QLatin1Char('@')))
                Address = PersonEmail(lookup, Entry);
        }
        return;
    }
    Address = PersonEmail(tnPeople, Entry);
}
