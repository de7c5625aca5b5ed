/*
 * Checks typed values against their lookup tables and carries out what the user chooses for a bad
 * one. CheckLookupValues and CheckComboValue go through CheckFieldLookupValue, which finds the
 * lookup and calls CheckLookupTableValue; that may ask the user, and its answer leads to adding
 * the value, making it active or opening the editor. Values recorded by RememberLookupValues let a
 * record keep an inactive code it already had, so that call belongs after the record is loaded and
 * before the checks. Any result but lcAccepted means the value did not pass.
 */
#include "controls/shell/lookupcheck.h"

#include "controls/data/veskcomboedit.h"
#include "controls/dialogs/badvalueform.h"
#include "controls/shell/programwindows.h"
#include "data/generalroutines.h"
#include "data/messagebox.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/logins.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "services/rules.h"

#include <memory>

// Lines "field=value" from the last RememberLookupValues. There is one list for the program, so
// remembering one window's values drops those of another.
QStringList LoadedLookupValues;

namespace {

const char* const LastCheckProperty = "vesk.lastLookupCheck";

// Help topics of the bad value dialog: the first for a value the table lacks, the second for one
// that is there but inactive.
constexpr int MissingHelpContext = 359;
constexpr int InactiveHelpContext = 158;

// A null window takes in every combo.
bool InWindow(QWidget* Window, const QWidget* Combo)
{
    return !Window || Window == Combo || Window->isAncestorOf(Combo);
}

// Writes the value into the field when it differs (case counts) and the record can take it.
void StoreValue(TField* Field, const QString& Value)
{
    // Equal text is not written again, so a check by itself does not touch an unchanged field.
    if (!Field || Field->AsString() == Value || !Field->DataSet())
        return;
    const TDataSetState state = Field->DataSet()->State();
    if (state == dsEdit || state == dsInsert)
        Field->SetAsString(Value);
}

// Splits at the first "=", so a value may contain one: "Code=A=B" gives "A=B" for "code". Empty
// when the field was not remembered.
QString LoadedValue(const QString& FieldName)
{
    for (const QString& line : std::as_const(LoadedLookupValues)) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).compare(FieldName, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

// The value among the table's codes in any state: the result (0 active, 4 inactive, 1 not
// found) and the code as the table spells it.
int FindLookupValue(TZorvTableCache* Cache, QString& Value)
{
    // Only state 1 counts as inactive; a code found in any other state is accepted. On a miss
    // Value stays as typed, else it takes the table's spelling: if the cache answers "HVAC" for
    // "hvac", Value becomes "HVAC".
    int state = -1;
    const QString code = Cache->FindDescription(Value, state);
    if (code.isEmpty())
        return lcMissing;
    Value = code;
    return state == 1 ? lcInactive : lcAccepted;
}

// Expects the check's result to be stored on the combo already, since the dialog is given it; the
// user's answer then replaces it. The answer lcMissing opens the drop-down so that another value
// can be picked.
int AskBadValue(TVeskDBComboEdit* Combo, int HelpContext)
{
    TField* field = Combo->Field();
    const QString label = field ? field->DisplayLabel() : Combo->objectName();
    TZorvTableCache* cache = Combo->TableCache();
    const int answer = ShowBadValueDialog(Combo->text(), label, LastLookupCheck(Combo), HelpContext,
                                          cache ? cache->TableName() : QString());
    SetLastLookupCheck(Combo, answer);
    if (answer == lcMissing)
        Combo->DropDown(ddButton);
    return answer;
}

// The lookup's key fields of a new row.
void SetNewLookupKey(TTable* Table, TZorvTableCache* Cache, const QString& Value)
{
    // A shared table holds several lookups, so its key is the lookup's name in lower case and then
    // the value; a lookup with a table of its own has the value as its first field.
    if (Cache->SharedTable()) {
        Table->Fields(0)->SetAsString(Cache->LookupName().toLower());
        Table->Fields(1)->SetAsString(Value);
    } else {
        Table->Fields(0)->SetAsString(Value);
    }
}

} // namespace

int LastLookupCheck(const TVeskDBComboEdit* Combo)
{
    return Combo ? Combo->property(LastCheckProperty).toInt() : 0;
}

void SetLastLookupCheck(TVeskDBComboEdit* Combo, int Code)
{
    if (Combo)
        Combo->setProperty(LastCheckProperty, Code);
}

void RememberLookupValues(QWidget* Window)
{
    LoadedLookupValues.clear();
    for (TVeskDBComboEdit* combo : TVeskDBComboEdit::Instances()) {
        // Combos without a lookup or a field are left out, as there is nothing to compare later.
        if (!combo->TableCache() || !InWindow(Window, combo) || !combo->Field())
            continue;
        LoadedLookupValues << combo->Field()->FieldName() + QLatin1Char('=') + combo->Field()->AsString();
    }
}

// With a combo, its own cache, field and text replace the arguments, and Value returns the text as
// checked. Without one the lookup is found by name and no question is asked: a bad value just
// gives lcMissing or lcInactive.
int CheckLookupTableValue(const QString& LookupName, TField* Field, TVeskDBComboEdit* Combo, QString& Value)
{
    TZorvTableCache* cache = nullptr;
    if (Combo) {
        cache = Combo->TableCache();
        Field = Combo->Field();
        Value = Combo->text();
        // The typed text goes into the field before the check, so the record holds it even when
        // the value is then refused.
        StoreValue(Field, Value);
    } else if (TZorvLookupCache* lookups = ZorvLookupCache()) {
        cache = lookups->GetTableCache(LookupName);
    }
    if (!cache)
        return lcMissing;
    int result = FindLookupValue(cache, Value);
    if (Combo)
        SetLastLookupCheck(Combo, result);
    // The focus goes to the combo before the dialog, so the user is back at the bad value
    // afterwards.
    if (result == lcMissing) {
        if (Combo) {
            Combo->setFocus();
            result = AskBadValue(Combo, MissingHelpContext);
        }
    } else if (result == lcInactive) {
        // An inactive code passes when the record was loaded with it. Value holds a found code
        // here and is not empty, so a field that was not remembered cannot match.
        if (Field && LoadedValue(Field->FieldName()).compare(Value, Qt::CaseInsensitive) == 0) {
            result = lcAccepted;
        } else if (Combo) {
            Combo->setFocus();
            result = AskBadValue(Combo, InactiveHelpContext);
        }
    } else {
        result = lcAccepted;
    }
    // Written a second time because Value may now have the table's spelling instead of the typed
    // one.
    if (result == lcAccepted && Combo)
        StoreValue(Field, Value);
    return result;
}

int CheckFieldLookupValue(TRules* Rules, TField* Field, TVeskDBComboEdit* Combo, QString& Value)
{
    if (Combo) {
        Field = Combo->Field();
        Value = Combo->text();
    }
    // A date in a calendar field is accepted before any lookup is sought.
    if (Rules && Field && Rules->IsCalendarField(Field->FieldName()) && IsDateText(Value))
        return lcAccepted;
    QString lookupName;
    if (Combo)
        lookupName = Combo->TableCache() ? Combo->TableCache()->LookupName() : QString();
    else if (Rules && Field)
        lookupName = Rules->GetLookupTable(Field->FieldName());
    // No lookup for the field: lcMissing without a dialog.
    if (lookupName.isEmpty())
        return lcMissing;
    int result = CheckLookupTableValue(lookupName, Field, Combo, Value);
    // These three answers ask for more work; every other result is final.
    if (result != lcQuickAdd && result != lcEditor && result != lcMakeActive)
        return result;
    TZorvTableCache* cache = Combo ? Combo->TableCache()
                                   : (ZorvLookupCache() ? ZorvLookupCache()->GetTableCache(lookupName) : nullptr);
    if (!cache)
        return result;
    // The editor needs no table opened here, so it leaves first.
    if (result == lcEditor)
        return OpenLookupEditor(cache, Value);
    // Opened for this one change and freed on return, also when an exception passes through.
    auto table = std::make_unique<TTable>();
    table->SetDatabaseName(DataDatabaseName);
    table->SetTableName(cache->TableName());
    table->SetTableType(ttParadox);
    OpenTableWithRepair(table.get());
    if (result == lcQuickAdd)
        result = QuickAddLookupValue(table.get(), cache, Value);
    else
        result = MakeLookupValueActive(table.get(), cache, Value);
    // The combo still carries the dialog's answer, so the success is recorded over it.
    if (result == lcAccepted && Combo) {
        SetLastLookupCheck(Combo, lcAccepted);
        StoreValue(Field, Value);
    }
    return result;
}

// The table as it stands now: another desktop may have changed it since the cache was
// last checked (revisions are read again only once a minute).
static void ReloadNow(TZorvTableCache* Cache)
{
    // A failed reload is traced and the caller goes on with what the cache has.
    try {
        Cache->Reload();
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Lookup Reload"), e);
    }
}

// Table must be open on the cache's table. Gives lcAccepted once the row is posted; otherwise
// lcQuickAdd, the request itself, which callers read as not accepted.
int QuickAddLookupValue(TTable* Table, TZorvTableCache* Cache, const QString& Value)
{
    ReloadNow(Cache);
    int state = -1;
    // The value was missing when the user was asked, but the reload may show that it has since
    // been added and made inactive; a new row would then repeat its key.
    if (!Cache->FindDescription(Value, state).isEmpty() && state == 1) {
        MessageBoxDlg(QStringLiteral("Cannot Add Value"), Value + QStringLiteral(" has been archvived by another user."),
                      mtInformation, TMsgDlgButtons(mbOK));
        return lcQuickAdd;
    }
    // A person comes in as a guest, whatever the name, unless nobody active is in the
    // System group: then the person is put there.
    const QString group = Table->TableName().compare(tnPeople, Qt::CaseInsensitive) == 0
                              ? GroupOfNewPerson(Table->SessionName(), Table->DatabaseName(), Table->TableName(),
                                                 QStringLiteral("Guest"))
                              : QString();
    try {
        Table->Append();
        SetNewLookupKey(Table, Cache, Value);
        if (TField* inactive = Table->FindField(fn_Inactive))
            inactive->SetAsInteger(0);
        if (!group.isEmpty())
            if (TField* perm = Table->FindField(fn_Perm))
                perm->SetAsString(group);
        // Must come before the Post, after the known fields are filled, as it deals with the key
        // fields still empty.
        PadEmptyKeyFields(Table);
        Table->Post();
        // After the Post, so a failed add does not announce a change.
        Cache->NewRevision();
        return lcAccepted;
    } catch (const Exception& e) {
        // The failure may have come before the row was begun; the cancel is for a row still being
        // inserted.
        if (Table->State() == dsInsert)
            Table->Cancel();
        WriteTrace(QStringLiteral("Cannot Quick Add"), Cache->LookupName() + QStringLiteral(": ") + e.Message());
        MessageBoxDlg(QStringLiteral("Cannot Add Value"),
                      QStringLiteral("Could not add value: ") + Value + QStringLiteral("\r\r") + e.Message(), mtError,
                      TMsgDlgButtons(mbOK));
        return lcQuickAdd;
    }
}

// The counterpart for a code that is in the table but inactive: lcAccepted once its row is posted,
// else lcMakeActive.
int MakeLookupValueActive(TTable* Table, TZorvTableCache* Cache, const QString& Value)
{
    ReloadNow(Cache);
    int state = -1;
    // After the reload the code must still be there and still inactive; if it is gone or active
    // already, there is nothing to change.
    if (Cache->FindDescription(Value, state).isEmpty() || state != 1) {
        MessageBoxDlg(QStringLiteral("Cannot Make Active"),
                      Value + QStringLiteral(" has been made active or deleted by another user."), mtInformation,
                      TMsgDlgButtons(mbOK));
        return lcMakeActive;
    }
    try {
        // A row that cannot be located ends the attempt without a message.
        if (!LocateLookupValue(Table, Cache, Value))
            return lcMakeActive;
        Table->Edit();
        Table->FieldByName(fn_Inactive)->SetAsInteger(0);
        PadEmptyKeyFields(Table);
        Table->Post();
        Cache->NewRevision();
        return lcAccepted;
    } catch (const Exception& e) {
        // Leaves the table out of edit state when the change or its Post failed.
        if (Table->State() == dsEdit)
            Table->Cancel();
        WriteTrace(QStringLiteral("Cannot Make Active"), Cache->LookupName() + QStringLiteral(": ") + e.Message());
        MessageBoxDlg(QStringLiteral("Cannot Make Active"),
                      QStringLiteral("Cannot  make value active: ") + Value + QStringLiteral("\r\r") + e.Message(),
                      mtError, TMsgDlgButtons(mbOK));
        return lcMakeActive;
    }
}

// Gives lcEditor whether or not the editor opened, so the value does not pass this time and has to
// be checked again.
int OpenLookupEditor(TZorvTableCache* Cache, const QString& Value)
{
    try {
        if (IProgramWindows* windows = ProgramWindows())
            windows->ShowLookupEditor(Cache->LookupName(), nullptr, Value);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Lookup Editor"), e);
    }
    return lcEditor;
}

// Stops at the first combo that fails and hands it to ShowLookup, when given; the combos after it
// are not checked.
bool CheckLookupValues(TRules* Rules, QWidget* Window, const std::function<void(TVeskDBComboEdit*)>& ShowLookup)
{
    // A copy: a dialog may create or free combos while the checks run.
    const QList<TVeskDBComboEdit*> combos = TVeskDBComboEdit::Instances();
    for (TVeskDBComboEdit* combo : combos) {
        // The test against the live list comes first: a combo freed by an earlier dialog must not
        // be touched, and the tests after it read the combo. Empty combos pass.
        if (!TVeskDBComboEdit::Instances().contains(combo) || !combo->TableCache() || combo->text().isEmpty()
            || !InWindow(Window, combo))
            continue;
        QString value;
        // The field is null because the combo supplies its own.
        if (CheckFieldLookupValue(Rules, nullptr, combo, value) != lcAccepted) {
            if (ShowLookup)
                ShowLookup(combo);
            return false;
        }
    }
    return true;
}

bool CheckComboValue(TRules* Rules, TVeskDBComboEdit* Combo)
{
    // An empty value passes; whether one is required is not decided here.
    if (!Combo || Combo->text().isEmpty())
        return true;
    QString value;
    return CheckFieldLookupValue(Rules, nullptr, Combo, value) == lcAccepted;
}

// Labels and Caches run in parallel: the label at an index belongs to the cache at the same index.
// Both are emptied first, so without a lookup cache the caller gets two empty lists.
void ListFormLookupTables(TRules* Rules, const QStringList& FormFields, QStringList& Labels,
                          QList<TZorvTableCache*>& Caches)
{
    Labels.clear();
    Caches.clear();
    TZorvLookupCache* lookups = ZorvLookupCache();
    if (!lookups)
        return;
    QStringList names;
    if (Rules)
        Rules->ListLookupTables(names, FormFields);
    lookups->FillTableLabels(Labels, Caches, names);
    // The priority table is listed even when no form field uses it, at the end, and not twice when
    // the fields have brought it in already.
    if (lookups->HasTableCache(tnPriority)) {
        TZorvTableCache* priority = lookups->FindTableCache(tnPriority);
        if (!Caches.contains(priority)) {
            Labels << priority->GetTableLabel();
            Caches << priority;
        }
    }
}
