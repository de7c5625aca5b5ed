// The lookups and choices of work-request fields: the cached lookup table a field of Log
// takes its codes from (the one its field rule names, else People for a people field), and
// the choices a filter or condition editor offers for a field.
#pragma once

#include <QString>
#include <QStringList>

class TField;
class TRules;
class TZorvTableCache;

// The cached lookup table of a field of Log under Rules (may be null: People fields only);
// null otherwise and for other tables.
TZorvTableCache* WorkFieldLookupCache(const TRules* Rules, const QString& TableName, const QString& FieldName);
// The choices for the field: a lookup's active codes (with "[Current User]" for People),
// "Yes"/"No" for Yes/No fields, the date variables for dates; else none. Sorted: the list
// is kept in sorted order, else "[Current User]" goes first.
void LoadWorkFieldChoices(const TRules* Rules, QStringList& List, TField* Field, bool Sorted = true);
// "[Current User]" among the items of a list whose lookup cache is People.
void AddCurrentUserChoice(const TZorvTableCache* Cache, QStringList& Items, bool Sorted);
