// Checks of the values typed into lookup combos against their cached lookup tables, with
// quick add of a missing value, reactivation of an inactive one and the lookup editor.
//
// Result codes: 0 accepted, 1 missing (cancelled), 2 quick add chosen, 3 lookup editor
// chosen, 4 inactive (cancelled), 5 make active chosen. A successful quick add or
// reactivation turns 2 or 5 into 0. Example: "open" typed for the status "Open" gives 0
// and the field holds "Open"; "Nope" gives the bad-value dialog, whose Cancel gives 1.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TField;
class TRules;
class TTable;
class TVeskDBComboEdit;
class TZorvTableCache;

enum TLookupCheckResult { lcAccepted = 0, lcMissing = 1, lcQuickAdd = 2, lcEditor = 3, lcInactive = 4, lcMakeActive = 5 };

// The code of a combo's last check (0 before any).
int LastLookupCheck(const TVeskDBComboEdit* Combo);
void SetLastLookupCheck(TVeskDBComboEdit* Combo, int Code);

// For every lookup field of the request window, "field=value" as loaded with the record.
extern QStringList LoadedLookupValues;
// Fills LoadedLookupValues from the lookup combos (those with a table cache) of Window
// (every window when null).
void RememberLookupValues(QWidget* Window = nullptr);

// Checks one value: with a combo its field and text, else Field and Value with the lookup
// of Rules. A calendar field holding a date is accepted without a look-up. Value comes
// back as the table spells it.
int CheckFieldLookupValue(TRules* Rules, TField* Field, TVeskDBComboEdit* Combo, QString& Value);
// The look-up itself (see the header comment); asks through the bad-value dialog when
// there is a combo.
int CheckLookupTableValue(const QString& LookupName, TField* Field, TVeskDBComboEdit* Combo, QString& Value);

// Quick add, make active and the lookup editor on the lookup's physical table; each
// returns the new result code (0 on success, else the code it was called for).
int QuickAddLookupValue(TTable* Table, TZorvTableCache* Cache, const QString& Value);
int MakeLookupValueActive(TTable* Table, TZorvTableCache* Cache, const QString& Value);
int OpenLookupEditor(TZorvTableCache* Cache, const QString& Value);

// Every lookup combo of Window (all when null) with a cache and text, in creation order;
// the first one refused is handed to ShowLookup and false returned.
bool CheckLookupValues(TRules* Rules, QWidget* Window, const std::function<void(TVeskDBComboEdit*)>& ShowLookup);
// True for an empty combo or an accepted value.
bool CheckComboValue(TRules* Rules, TVeskDBComboEdit* Combo);

// The table labels of the lookup tables that the form's fields use, each with its cache;
// the Priority lookup is added when cached.
void ListFormLookupTables(TRules* Rules, const QStringList& FormFields, QStringList& Labels,
                          QList<TZorvTableCache*>& Caches);
