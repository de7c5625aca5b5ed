/*
 * Sets up the shared lookup cache and revisions tracker, then offers free functions that work on
 * the datasets passed to them. Record sets are known by a number that is at once the position in
 * the name list, the hint list and RecordSetIndexes. Fields marked by MarkFieldHidden stay out of
 * the label lists and the all-field search through a tag bit. Several functions ask FormLayoutInfo
 * whether a field appears in a layout, and cope with there being none. CreateLookupCache has to
 * run before LoadPeopleNames can find names or IsRevisionStale can report anything as current.
 */
#include "data/shell/recordlists.h"

#include "data/datasetroutines.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/filter/zorvvariable.h"
#include "data/formlayoutinfo.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/table.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>

QStringList KnowBaseSystemFields;

namespace {

// Guards both lists below, which are replaced together under one lock; the getters return copies
// made while holding it.
QMutex g_recordSetLock;
QStringList g_recordSetNames;
QStringList g_recordSetHints;

// Tested as a single bit, so a tag with other bits set as well still counts as hidden.
constexpr int HiddenFieldTag = 0x8000;

QString OpenRecordsHint(const QString& Label)
{
    return QStringLiteral("The record set includes all open records where the '") + Label +
           QStringLiteral("' field matches the currently logged in user.");
}

bool IsTextKind(TFieldType Type)
{
    return Type == ftString || Type == ftFixedChar || Type == ftWideString;
}

bool IsIntegerText(const QString& Text)
{
    // Blanks around the number are allowed, so " 42 " passes; an empty text, "4.5" or a number too
    // large for 64 bits fails.
    bool ok = false;
    Text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------------
// Start-up

TZorvLookupCache* CreateLookupCache(QObject* Owner, TDatabase* Database, const QString& SessionName,
                                    TDataSet* ListDataSet, TIniMemo* SystemIni)
{
    auto* cache = new TZorvLookupCache(Owner);
    cache->Database = Database;
    cache->DBSessionName = SessionName;
    cache->Section = QStringLiteral("ObjectCache");
    cache->SetLookupMap({QStringLiteral("log._owner=people"), QStringLiteral("log._partner=people"),
                         QStringLiteral("log._closer=people"), QStringLiteral("log._author=people"),
                         QStringLiteral("log._desc_author=people"), QStringLiteral("logcmt._updated_by=people")});
    cache->SetTableMap({QStringLiteral("notes=logcmt"), QStringLiteral("related=logrel"),
                        QStringLiteral("attach=logatt"), QStringLiteral("time=logtime")});
    cache->RegisterTable(tnPeople, QString(), QString(), nullptr, 0, QStringLiteral("User ID"));
    cache->RegisterTable(tnStatus, QString(), fn_STATUS, ListDataSet, 1, QStringLiteral("Status"));
    cache->RegisterTable(tnExtStat, QStringLiteral("Ext Status"), fn_Ext_Status, ListDataSet, 1,
                         QStringLiteral("Ext Status"));
    cache->RegisterTable(tnPriority, QString(), fn_PRIORITY, ListDataSet, 1, QStringLiteral("Priority"));
    cache->RegisterTable(tnCompany, QString(), fnCompany_, ListDataSet, 1, QStringLiteral("Company"));
    cache->RegisterTable(tnContact, QString(), fnContact_, ListDataSet, 1, QStringLiteral("Contact"));
    cache->RegisterTable(tnProject, QString(), fn_Project, ListDataSet, 1, QStringLiteral("Project"));
    cache->RegisterTable(tnTarget, QString(), fn_Target, ListDataSet, 1, QStringLiteral("Target"));
    cache->RegisterTable(tnProduct, QString(), fn_Product, ListDataSet, 1, QStringLiteral("Product"));
    cache->RegisterTable(tnReqType, QStringLiteral("Request Type"), fn_Req_Type, ListDataSet, 1,
                         QStringLiteral("Request Type"));
    cache->RegisterTable(tnKnowBase, QStringLiteral("Knowledge Base"), QString(), nullptr, 0,
                         QStringLiteral("Article"));
    cache->RegisterTable(tnKnowType, QStringLiteral("Article Type"), QString(), nullptr, 0,
                         QStringLiteral("Article Type"));
    for (const QString& name : LookupListNames)
        cache->GetTableCache(name);
    cache->SettingsMemo = SystemIni;
    // Made program-wide before the settings are loaded, so code that asks for ZorvLookupCache
    // during the load gets this cache. Without a system INI the load is skipped and the cache is
    // still returned.
    SetZorvLookupCache(cache);
    if (SystemIni)
        cache->LoadAllSettings();

    auto* revisions = new TZorvRevisions(Owner);
    revisions->IsSQL = IsSQL;
    revisions->TableName = tnRevTable;
    revisions->DatabaseName = DataDatabaseName;
    revisions->SessionName = SessionName;
    // IsRevisionStale reaches the tracker through this global and answers true for everything
    // until it is set.
    SetZorvRevisions(revisions);
    return cache;
}

// ---------------------------------------------------------------------------------
// Record sets

void LoadDefaultRecordSets(TDataSet* DataSet, QStringList* Strings)
{
    // Raises the dataset's own "field not found" error naming the missing field.
    const QString owner = DataSet->FieldByName(fn_OWNER)->DisplayLabel();
    const QString coOwner = DataSet->FieldByName(fn_CO_OWNER)->DisplayLabel();
    const QString closer = DataSet->FieldByName(fn_CLOSED_BY)->DisplayLabel();
    // Locked only after the three labels are read: a missing field raises before either list is
    // touched, and the earlier names and hints stay in place.
    QMutexLocker guard(&g_recordSetLock);
    // The order is fixed by the set numbers 0 to 4 that SetRecordSet takes, and the hints must
    // follow the same order.
    g_recordSetNames = {owner + QStringLiteral(" Records"), coOwner + QStringLiteral(" Records"),
                        closer + QStringLiteral(" Records"), QStringLiteral("All Open Records"),
                        QStringLiteral("All Records")};
    g_recordSetHints = {OpenRecordsHint(owner), OpenRecordsHint(coOwner), OpenRecordsHint(closer),
                        QStringLiteral("The record set includes all records that are not closed."),
                        QStringLiteral("The record set includes all records.")};
    if (Strings)
        *Strings = g_recordSetNames;
}

QStringList DefaultRecordSetNames()
{
    QMutexLocker guard(&g_recordSetLock);
    return g_recordSetNames;
}

QStringList DefaultRecordSetHints()
{
    QMutexLocker guard(&g_recordSetLock);
    return g_recordSetHints;
}

int FindRecordSetIndex(TFilterTable* FilterTable)
{
    const QString index = FilterTable->IndexName();
    // The position in RecordSetIndexes is the set number, so reordering that list would change
    // which set is reported.
    for (int i = 0; i < RecordSetIndexes.size(); ++i)
        if (RecordSetIndexes.at(i).compare(index, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void SetRecordSet(TFilterTable* FilterTable, int Number, const QString& User)
{
    // A number outside the list changes nothing, so the -1 of FindRecordSetIndex can be passed
    // straight in.
    if (Number < 0 || Number >= RecordSetIndexes.size())
        return;
    // Read before the index change below, which may close the table; afterwards the earlier state
    // would be lost.
    const bool wasActive = FilterTable->Active();
    QString field;
    if (Number == 0)
        field = fn_OWNER;
    else if (Number == 1)
        field = fn_CO_OWNER;
    else if (Number == 2)
        field = fn_CLOSED_BY;
    // Emptied for every set, so no range of an earlier user or set remains, not even under set 4,
    // which adds none.
    FilterTable->RangeList.clear();
    const QString index = RecordSetIndexes.at(Number);
    // The table is closed only when the index really differs. Going from one user to another
    // within the same set keeps it open and replaces just the range.
    if (FilterTable->IndexName().compare(index, Qt::CaseInsensitive) != 0) {
        FilterTable->Close();
        FilterTable->SetIndexName(index);
    }
    if (Number == 4) {
        FilterTable->SetRangeActive(false);
    } else {
        // Each entry reads field, lower bound, upper bound, split by equals signs. For set 0 and
        // user U1 the list becomes the owner field with "=U1=U1", then the priority field with
        // "==". Set 3 has no user field and gets the priority entry alone.
        if (!field.isEmpty())
            FilterTable->RangeList << field + QLatin1Char('=') + User + QLatin1Char('=') + User;
        // Every priority code belongs to the set: no upper bound, so codes that sort
        // after "Z" are not lost.
        FilterTable->RangeList << fn_PRIORITY + QStringLiteral("==");
        FilterTable->SetRangeActive(true);
    }
    if (wasActive && !FilterTable->Active()) {
        FilterTable->Open();
        FilterTable->SetRangeActive(FilterTable->RangeActive());
    }
}

// ---------------------------------------------------------------------------------
// Table and field tests

bool IsSystemField(const QString& TableName, const QString& FieldName)
{
    if (TableName.compare(tnLog, Qt::CaseInsensitive) == 0)
        return LogStampFields.contains(FieldName, Qt::CaseInsensitive);
    // KnowBaseSystemFields starts empty, so until the knowledge-base set-up has filled it no
    // article field counts as a system field.
    if (TableName.compare(tnKnowBase, Qt::CaseInsensitive) == 0)
        return KnowBaseSystemFields.contains(FieldName, Qt::CaseInsensitive);
    return false;
}

// ---------------------------------------------------------------------------------
// Field lists

void ApplyFieldNameList(QStringList& Columns, const QStringList& Defaults, TDataSet* DataSet,
                        const QString& FirstField)
{
    // The destructor does the work so that the rule holds on the early return, at the normal end
    // and when an exception passes. It keeps references, so it judges Columns as it stands on
    // leaving: a list with the one name "Title" is replaced by Defaults, while two names stay.
    // Only the list is changed here, not the visibility of the fields.
    struct DefaultsOnExit {
        QStringList& columns;
        const QStringList& defaults;
        ~DefaultsOnExit()
        {
            if (columns.size() < 2)
                columns = defaults;
        }
    } fallBack{Columns, Defaults};

    if (Columns.isEmpty())
        Columns = Defaults;
    // Comes before any comparison with the dataset, so that the visibility test and the ordering
    // both see the mapped names.
    MapLegacyFieldNames(Columns);
    if (!Columns.isEmpty()) {
        for (int i = 0; i < DataSet->FieldCount(); ++i) {
            TField* field = DataSet->Fields(i);
            field->SetVisible(Columns.contains(field->FieldName(), Qt::CaseInsensitive));
        }
        SetFieldOrder(Columns, *DataSet);
        // Done after SetFieldOrder, which would otherwise decide the first place. Only the
        // position changes: a FirstField that is not in Columns moves to the front but stays
        // invisible.
        if (TField* first = DataSet->FindField(FirstField))
            first->SetIndex(0);
        return;
    }
    // Neither Columns nor Defaults named a field, so the dataset itself supplies the list.
    // Controls are off while visibility changes field by field, and the guard turns them on again
    // even when an exception leaves the loop.
    DataSet->DisableControls();
    struct Enable {
        TDataSet* ds;
        ~Enable() { ds->EnableControls(); }
    } enable{DataSet};
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* field = DataSet->Fields(i);
        const TFieldType type = field->DataType();
        const bool plain = type != ftUnknown && type != ftBytes && type != ftVarBytes && type != ftAutoInc &&
                           type != ftBlob && type != ftMemo && type != ftGraphic;
        field->SetVisible(plain);
        if (plain)
            Columns << field->FieldName();
    }
}

void MarkFieldHidden(TDataSet* DataSet, const QString& FieldName)
{
    // A null dataset or a field it does not have is passed over silently, so callers need not
    // check first.
    TField* field = DataSet ? DataSet->FindField(FieldName) : nullptr;
    if (!field)
        return;
    // Replaces the whole tag, so any other value kept there is lost.
    field->SetTag(HiddenFieldTag);
    field->SetVisible(false);
}

bool IsLabelField(TDataSet* DataSet, TField* Field, const QStringList* LayoutFields, int MaxSize)
{
    if (!Field || (Field->Tag() & HiddenFieldTag) != 0)
        return false;
    const TFieldType type = Field->DataType();
    bool qualifies = false;
    // Depends on the order in which TFieldType is declared: a type inserted between ftString and
    // ftDateTime would be accepted too.
    if ((type >= ftString && type <= ftDateTime) || type == ftAutoInc)
        qualifies = MaxSize < 0 || MaxSize >= Field->Size();
    else if (type == ftMemo || type == ftOraClob)
        qualifies = MaxSize == -2;
    if (!qualifies)
        return false;
    const QString name = Field->FieldName();
    // For customizable fields the passed layout list alone decides, and the tab test below is not
    // reached.
    if (CustomizableFields.contains(name, Qt::CaseInsensitive))
        return !LayoutFields || LayoutFields->contains(name.toLower(), Qt::CaseInsensitive);
    TFormLayoutInfo* info = FormLayoutInfo();
    QString base;
    // A memo sub-field is offered only if some tab shows it; without layout information it is
    // accepted like an ordinary field.
    if (info && info->IsMemoSubField(name, base))
        return info->IsFieldOnAnyTab(name);
    return true;
}

void LoadFieldLabels(TDataSet* DataSet, const QStringList* LayoutFields, TFieldLabelList* Strings, int MaxSize)
{
    if (!Strings)
        throw Exception(QStringLiteral("Null List Passed to LoadFieldLabels"));
    Strings->clear();
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* field = DataSet->Fields(i);
        // Labels keep the dataset's field order and are not sorted. The pointers still belong to
        // the dataset, so the list must not be used after its fields are gone.
        if (IsLabelField(DataSet, field, LayoutFields, MaxSize))
            Strings->append(qMakePair(field->DisplayLabel(), field));
    }
}

void LoadMeasureFieldLabels(TDataSet* DataSet, TFieldLabelList& Strings)
{
    Strings.clear();
    QStringList names = {fn_Days_Open, fn_Act_Effort, fn_Est_Effort, fn_Rem_Effort, fn_Days_LEFT, fn_Days_Overdue};
    TFormLayoutInfo* info = FormLayoutInfo();
    if (info && info->IsInTabFields(QStringLiteral("Time")))
        names << fnWork_Time_Total_ << fnWork_Time_;
    // A name the dataset lacks is skipped, so the result may be shorter than the list or empty.
    for (const QString& name : names)
        if (TField* field = DataSet->FindField(name))
            Strings.append(qMakePair(field->DisplayLabel(), field));
    std::sort(Strings.begin(), Strings.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
}

void ZeroNullNumericFields(TDataSet* DataSet)
{
    if (!IsDataSetEditing(DataSet))
        return;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* field = DataSet->Fields(i);
        // Calculated fields are left alone even when null, because their values come from the
        // calculation and not from the record.
        if (!field->IsNull() || field->Calculated())
            continue;
        const TFieldType kind = EffectiveFieldType(field);
        // A null BCD field that is not required keeps its null, so "not entered" stays distinct
        // from 0.
        if (kind == ftSmallint || (kind == ftBCD && field->Required()))
            field->SetAsInteger(0);
    }
}

void AddToIntegerField(TTable* Table, const QString& FieldName, int Delta)
{
    TField* field = Table->FieldByName(FieldName);
    // A value of 2 with Delta -5 gives 0, not -3. The record is neither put into edit mode nor
    // posted here; both are up to the caller.
    field->SetAsInteger(std::max(0, field->AsInteger() + Delta));
}

void LoadPeopleNames(QStringList& List)
{
    // Cleared first, so each early return below leaves an empty list and no names from an earlier
    // call.
    List.clear();
    TZorvLookupCache* cache = ZorvLookupCache();
    if (!cache)
        return;
    TZorvTableCache* people = cache->FindTableCache(tnPeople);
    if (!people)
        return;
    try {
        people->FillList(List, LookupFilterActive);
    } catch (const Exception& e) {
        // A name picker without names is still usable: the user may type the name.
        TraceIgnored(QStringLiteral("LoadPeopleNames"), e);
        // Removes names that FillList may have added before it failed, so the caller gets all of
        // them or none.
        List.clear();
    }
}

void ApplySearchFilter(TFilterTable* SourceTable, TFilterTable* TargetTable, const QString& Text, bool ByID,
                       int Mode, int Days, int MatchKind)
{
    TFilterList* filters = TargetTable->Filters.get();
    QList<TField*> chosen;
    // An ID search looks at the ID field alone and forces one list item, whatever MatchKind was
    // passed. The Days restriction further down still applies.
    if (ByID) {
        if (TField* id = SourceTable->FindField(fn_ID))
            chosen << id;
        MatchKind = 0;
        Mode = 1;
    } else if (Mode == 2) {
        if (TField* title = SourceTable->FindField(fn_Title))
            chosen << title;
    } else if (!IsBlankText(Text)) {
        // Blank text chooses no fields in this branch, so only the Days restriction can add a
        // filter. For other text, its form decides which field types can match: "42" is a whole
        // number and qualifies for Smallint fields, while "abc" does not.
        TFormLayoutInfo* info = FormLayoutInfo();
        const bool isDate = IsDateText(Text) || IsDateVariable(Text);
        const bool isInteger = IsIntegerText(Text);
        const bool isNumber = IsNumberText(Text.trimmed());
        const QString tableName = SourceTable->TableName();
        for (int i = 0; i < SourceTable->FieldCount(); ++i) {
            TField* field = SourceTable->Fields(i);
            if ((field->Tag() & HiddenFieldTag) != 0 || field->Calculated() ||
                field->FieldName().compare(fnClosed_, Qt::CaseInsensitive) == 0)
                continue;
            // The type registered for the table goes first, since it may differ from the one the
            // dataset reports; the dataset's type serves only when none is registered.
            TFieldType kind = RegisteredFieldType(tableName, field->FieldName());
            if (kind == ftUnknown)
                kind = field->DataType();
            bool fits = false;
            QString base;
            if (IsTextKind(kind)) {
                // Text that reads as a date is not looked for in text fields. Without layout
                // information every visible-by-tag text field fits, whereas memos below never do.
                fits = !isDate && (!info || info->IsFieldInLayouts(field->FieldName()));
                if (fits && info && info->IsMemoSubField(field->FieldName(), base))
                    fits = info->IsFieldOnAnyTab(field->FieldName());
            } else if (kind == ftSmallint || kind == ftBoolean) {
                fits = isInteger;
            } else if (kind == ftInteger || kind == ftFloat || kind == ftBCD || kind == ftCurrency ||
                       kind == ftLargeint || kind == ftWord) {
                fits = isNumber;
            } else if (kind == ftDate || kind == ftTime || kind == ftDateTime) {
                fits = isDate;
            } else if (kind == ftMemo || kind == ftOraClob || kind == ftFmtMemo) {
                fits = Mode == 0 && info && info->IsFieldOnAnyTab(field->FieldName());
            }
            if (fits)
                chosen << field;
        }
        // Sorted by display name, so the filter items are added in that order and not in the
        // dataset's field order.
        std::sort(chosen.begin(), chosen.end(), [](TField* a, TField* b) {
            return QString::compare(a->DisplayName(), b->DisplayName(), Qt::CaseInsensitive) < 0;
        });
    }
    int changed = 1;
    if (Days >= 1) {
        const QString today = QStringLiteral("[Today]");
        // With Days 7 the range runs from "[Today] - 7" to "[Today]". The variable is passed as
        // text instead of today's date.
        filters->AddRange(fn_UPDATED, today + QStringLiteral(" - ") + QString::number(Days), today);
        changed = 2;
    }
    for (TField* field : chosen) {
        // One call may add several items, for example one per word. Remembering the count lets the
        // loop below mark just the new ones, leaving earlier items and the Days range untouched.
        const int before = filters->Count();
        if (MatchKind == 0)
            filters->AddValueList(field->FieldName(), Text);
        else if (MatchKind == 1)
            filters->AddValues(field->FieldName(), Text, 1);
        else
            filters->AddFirstValue(field->FieldName(), Text);
        for (int i = before; i < filters->Count(); ++i)
            filters->GetItem(i)->Changed = changed;
    }
}

bool IsRevisionStale(const TZorvRevisionInfo* RevisionInfo)
{
    // Missing information or a missing tracker counts as stale, so the caller errs towards loading
    // again.
    if (!RevisionInfo)
        return true;
    TZorvRevisions* revisions = ZorvRevisions();
    if (!revisions)
        return true;
    if (!revisions->IsUpToDate(RevisionInfo->RulesRevisionName))
        return true;
    // The rules id comes first and the form id is joined on without a separator, so Stamp must
    // have been put together the same way. Ids "12" and "5" have to match "125"; with no form
    // revision name, "12" alone.
    QString stamp = revisions->GetCachedRevision(RevisionInfo->RulesRevisionName);
    if (!RevisionInfo->FormRevisionName.isEmpty())
        stamp += revisions->GetCachedRevision(RevisionInfo->FormRevisionName);
    return stamp != RevisionInfo->Stamp;
}
