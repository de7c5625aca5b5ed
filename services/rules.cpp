/*
 * Holds the field rules of each table (labels, lookup, default, protection, required state) and
 * puts them on datasets and on the controls of a form. TRuleControl keeps one TRules per table
 * name, so windows on the same table share it. LoadRules reads the stored rows, or reuses them
 * while their revision is current, then ApplyToControls labels the fields and ties each rule to
 * its control. Required checks and marks work through that tie, so they see nothing until a form
 * has been bound. DetachForm cuts it again, and a reload replaces the rule objects, so a rule
 * pointer must not be held across LoadRules.
 */
#include "services/rules.h"

#include "data/filter/datasetservices.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/filter/zorvvariable.h"
#include "data/datasetroutines.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/table.h"
#include "services/formdefs.h"

// Both lists are shared by the whole program and rebuilt by SplitPeopleFields, so they describe
// the table that was split last.
QStringList AddressFieldList;
QStringList PeopleFieldList;

namespace {

// Not owned. The control's destructor clears it, which lets DetachRuleForm see that the rules are
// gone.
TRuleControl* g_ruleControl = nullptr;

// A bit in a field's Tag that makes its control read-only in ApplyProtection, whatever the rule
// and the user's level say.
constexpr int SystemReadOnlyTag = 0x4000;

// Names are compared without case and the first spelling stays: "PEOPLE" is not added after
// "people". Empty names are dropped.
void AddSortedUnique(QStringList& List, const QString& Name)
{
    if (Name.isEmpty() || List.contains(Name, Qt::CaseInsensitive))
        return;
    List << Name;
    List.sort(Qt::CaseInsensitive);
}

// Keeps the dataset's controls quiet while the rules are loaded, on every exit.
struct ControlsDisabled {
    TDataSet* dataSet;
    explicit ControlsDisabled(TDataSet* ds) : dataSet(ds)
    {
        if (dataSet)
            dataSet->DisableControls();
    }
    ~ControlsDisabled()
    {
        if (dataSet)
            dataSet->EnableControls();
    }
};

// Empty for a dataset that is not a table, such as a query; callers must cope with an empty name.
QString DataSetTableName(const TDataSet* DataSet)
{
    if (auto* table = dynamic_cast<const TTable*>(DataSet))
        return table->TableName();
    return QString();
}

bool IsDateTimeKind(TFieldType Type)
{
    return Type == ftDate || Type == ftTime || Type == ftDateTime;
}

bool IsCheckBoxKind(TRuleControlKind Kind)
{
    return Kind == TRuleControlKind::VeskDBCheckBox || Kind == TRuleControlKind::DBCheckBox;
}

bool HasDisplayLabelKind(TRuleControlKind Kind)
{
    return Kind == TRuleControlKind::VeskDBEdit || Kind == TRuleControlKind::VeskDBComboEdit ||
           Kind == TRuleControlKind::VeskDBMemo;
}

// A field whose type (registered kind when known) is the Yes/No small integer.
bool IsMarkerField(const TField* Field)
{
    if (!Field)
        return false;
    // The registered type wins over the type the dataset reports, which is only the fallback when
    // none is registered.
    TFieldType type = RegisteredFieldType(DataSetTableName(Field->DataSet()), Field->FieldName());
    if (type == ftUnknown)
        type = Field->DataType();
    return type == ftSmallint;
}

// Adds no second star, so labels can be marked again on every pass: "Owner" becomes "*Owner" and
// stays so.
QString WithMark(const QString& Caption)
{
    return Caption.startsWith(QLatin1Char('*')) ? Caption : QStringLiteral("*") + Caption;
}

QString WithoutMark(const QString& Caption)
{
    return Caption.startsWith(QLatin1Char('*')) ? Caption.mid(1) : Caption;
}

// "Date_" -> "Date", "Author_" -> "Author".
QString SuffixCaption(const QString& Suffix)
{
    QString text = Suffix;
    if (text.endsWith(QLatin1Char('_')))
        text.chop(1);
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1).toLower();
}

} // namespace

// "LOG" gives "log$rules". The suffix keeps the revision of the rules apart from a key made of the
// bare table name.
QString RulesRevisionKey(const QString& TableName)
{
    return (TableName + QStringLiteral("$rules")).toLower();
}

bool IsPeopleLookupField(const QString& LookupName)
{
    return PeopleLookupTables.contains(LookupName, Qt::CaseInsensitive);
}

TRuleControl* ProgramRuleControl()
{
    return g_ruleControl;
}

void SetProgramRuleControl(TRuleControl* Control)
{
    g_ruleControl = Control;
}

// Rules is looked up by address before it is used, so a window that closes after the rule control
// has gone can still call this with its old pointer.
void DetachRuleForm(TRules* Rules, TRuleFormLink* Form)
{
    if (Rules && g_ruleControl && g_ruleControl->m_rules.contains(Rules))
        Rules->DetachForm(Form);
}

// With a control, Field and Text are found separately: Text may be newer than the record, and
// Field may be null while Text is filled. Without a control both come from the dataset.
void GetControlValue(TRuleControlLink* Control, TDataSet* DataSet, const QString& FieldName,
                     QString& Text, TField*& Field)
{
    Text.clear();
    Field = nullptr;
    if (!Control) {
        Field = DataSet ? DataSet->FindField(FieldName) : nullptr;
        // Dates and times are given as they are displayed, other fields as their plain value.
        if (Field)
            Text = IsDateTimeKind(Field->DataType()) ? Field->DisplayText() : Field->AsString();
        return;
    }
    // The control's own field comes first; the dataset is searched by name only when the control
    // has none.
    auto boundField = [&]() -> TField* {
        if (TField* own = Control->Field())
            return own;
        return DataSet ? DataSet->FindField(Control->DataField()) : nullptr;
    };
    switch (Control->Kind()) {
    case TRuleControlKind::VeskDBComboEdit:
    case TRuleControlKind::VeskComboEdit:
    case TRuleControlKind::VeskDBEdit:
    case TRuleControlKind::VeskDBMemo:
    case TRuleControlKind::DBMemo:
        Field = boundField();
        Text = Control->Text();
        return;
    case TRuleControlKind::DBEdit:
    case TRuleControlKind::DBLookupCombo:
        Field = DataSet ? DataSet->FindField(Control->DataField()) : nullptr;
        Text = Control->Text();
        return;
    // These kinds are read from the field, not from what the control shows, so a change counts
    // only once it is in the record.
    case TRuleControlKind::DBCheckBox:
    case TRuleControlKind::VeskDBCheckBox:
    case TRuleControlKind::DBComboBox:
        Field = boundField();
        Text = Field ? Field->AsString() : QString();
        return;
    // An unlisted kind raises instead of passing for empty. FindMissingRequired reads its bound
    // controls through here, so a new kind that can be bound needs a case above.
    default:
        throw Exception(QStringLiteral("Invalid control") + Control->ControlName() + QStringLiteral(" of ") +
                        Control->ClassName());
    }
}

// ---------------------------------------------------------------------------------
// TZorvFieldRule

TZorvFieldRule::TZorvFieldRule(QObject* Owner) : QObject(Owner), Condition(std::make_unique<TFilterList>())
{
}

TZorvFieldRule::~TZorvFieldRule() = default;

// ---------------------------------------------------------------------------------
// TRules

TRules::TRules(TRuleControl* Owner) : QObject(Owner), m_owner(Owner), m_memo(std::make_unique<TIniMemo>())
{
}

TRules::~TRules() = default;

namespace {

// The name in lower case, when it is plain ASCII (the field names).
bool PlainKey(const QString& Name, QString& Key)
{
    // Key is filled as the loop goes, so after a false return it holds a partial name and must not
    // be used.
    Key.resize(Name.size());
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const char16_t c = Name.at(i).unicode();
        if (c >= 0x80)
            return false;
        // Only A to Z are moved, by 32: 'A' (65) becomes 'a' (97). Digits and underscores stay as
        // they are.
        Key[i] = QChar(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    return true;
}

} // namespace

TZorvFieldRule* TRules::FindRule(const QString& FieldName) const
{
    // Plain names are found by their key; any other name (or any rule with one) is looked
    // for rule by rule.
    QString key;
    // A miss in the hash is final only while every rule has a plain name, because Unicode case
    // folding can match a non-ASCII name with a plain one. One such rule therefore turns all
    // lookups into the slower scan.
    if (!m_otherNames && PlainKey(FieldName, key))
        return m_plainRules.value(key);
    for (TZorvFieldRule* rule : m_rules)
        if (rule->FieldName.compare(FieldName, Qt::CaseInsensitive) == 0)
            return rule;
    return nullptr;
}

// The list and the hash must grow together, or FindRule would miss the new rule and a second one
// would be made for the same field. The rule starts without stored settings.
TZorvFieldRule* TRules::FindOrCreateRule(const QString& FieldName)
{
    if (TZorvFieldRule* rule = FindRule(FieldName))
        return rule;
    auto* rule = new TZorvFieldRule(this);
    rule->FieldName = FieldName;
    m_rules << rule;
    QString key;
    if (PlainKey(FieldName, key))
        m_plainRules.insert(key, rule);
    else
        m_otherNames = true;
    return rule;
}

// The hash points to the same objects as the list, so it has to be emptied with it; otherwise
// FindRule would hand out deleted rules.
void TRules::FreeRules()
{
    qDeleteAll(m_rules);
    m_rules.clear();
    m_plainRules.clear();
    m_otherNames = false;
}

// Without a revisions object nothing can report a change, so rules once loaded count as current.
bool TRules::IsUpToDate()
{
    bool upToDate = true;
    if (TZorvRevisions* revisions = ZorvRevisions())
        upToDate = revisions->IsUpToDate(RevisionKey);
    WriteTrace(QStringLiteral("Rules"), TableName + QStringLiteral(" isUpToDate=") + BoolToText(upToDate));
    return upToDate;
}

void TRules::CollectControls()
{
    if (!Form)
        return;
    // The rules let go of their old controls before the new ones are gathered; ApplyToControls
    // makes the new ties.
    ClearControls();
    for (TRuleControlLink* control : Form->RuleControls()) {
        if (!control)
            continue;
        // A control that names no data field can still be bound through its field object. One with
        // neither is left out, since no rule could be found for it.
        QString fieldName = control->DataField();
        if (fieldName.isEmpty() && control->Field())
            fieldName = control->Field()->FieldName();
        if (fieldName.isEmpty())
            continue;
        // Upper case, because ApplyToControls compares these names with upper-cased field names.
        m_controls << qMakePair(fieldName.toUpper(), control);
    }
}

// Only the ties to the window go; labels, defaults and conditions stay loaded. Until controls are
// bound again, FindMissingRequired skips these rules.
void TRules::ClearControls()
{
    m_controls.clear();
    for (TZorvFieldRule* rule : m_rules) {
        rule->Control = nullptr;
        rule->TabSheet = nullptr;
    }
}

// Runs in a fixed order: decide whose form is bound, find the name the rules are stored under,
// then either reuse the loaded rules or read them again. Both ways end in ApplyToControls, since
// the fields of this dataset need their labels even when the rules were already there.
void TRules::LoadRules(TDataSet* DataSet, TRuleFormLink* Form)
{
    WriteTrace(QStringLiteral("RulesGet"), QStringLiteral("Loaded=") + BoolToText(Loaded));
    // The rules of a table are shared by every window on it. A window without rule controls
    // of its own (a list, the rules window, a detail view) loads them for its own dataset and
    // leaves the controls of the form bound to another dataset as they are: their read-only
    // state and captions belong to that form's record.
    const bool otherDataSet = !Form && this->Form && m_formDataSet && DataSet != m_formDataSet;
    if (!otherDataSet) {
        // The dataset is remembered only together with a form. The next call compares it by
        // address to tell the form's own dataset from another window's.
        this->Form = Form;
        m_formDataSet = Form ? DataSet : nullptr;
    }
    ControlsDisabled quiet(DataSet);

    TableCache = BoundTableCache(DataSet);
    if (TableCache) {
        // A lookup table's rules are kept under its lookup name (the shared Lookups
        // table holds many lookups).
        TableName = TableCache->LookupName().toUpper();
        TableCache->LoadSettings();
    } else {
        TableName = DataSetTableName(DataSet).toUpper();
    }
    RevisionKey = RulesRevisionKey(TableName);

    // Both tests are needed: Loaded tells whether the rows were ever read here, the revision
    // whether they have changed since.
    if (Loaded && IsUpToDate()) {
        // Only the labels of this dataset's fields are set; the ties to the other form's controls
        // stay.
        if (otherDataSet) {
            ApplyToControls(DataSet, false);
            return;
        }
        CollectControls();
        ApplyToControls(DataSet);
        return;
    }

    WriteTrace(QStringLiteral("Rules"), QStringLiteral("Reload Rules"));
    // From here to the end of the reload the rules have no controls, so every path below must bind
    // them again.
    FreeRules();
    // CollectControls does nothing when there is no form, so the controls of an earlier form are
    // dropped here.
    if (!otherDataSet)
        m_controls.clear();
    CollectControls();
    TTable* rulesTable = m_owner ? m_owner->Table() : nullptr;
    if (rulesTable) {
        if (!rulesTable->Active())
            m_owner->OpenTable();
        // Both ends of the range are the same name, so the loop meets only the rows of this table.
        rulesTable->SetRange({TableName}, {TableName});
        for (rulesTable->First(); !rulesTable->Eof(); rulesTable->Next())
            LoadRuleInfo(DataSet);
    }
    // Set even when there is no rules table or no row for this name, so an empty set of rules is
    // not read again on every call. The revision is marked only after the rows have been read.
    Loaded = true;
    if (TZorvRevisions* revisions = ZorvRevisions())
        revisions->MarkCurrent(RevisionKey);
    if (!otherDataSet) {
        ApplyToControls(DataSet);
        return;
    }
    ApplyToControls(DataSet, false);
    // The new rules keep the form's controls, so its required fields are still found; the
    // form applies the rest when it is told that the rules changed.
    for (const auto& [name, control] : m_controls) {
        TZorvFieldRule* rule = FindOrCreateRule(name);
        rule->Control = control;
        rule->TabSheet = control->Kind() == TRuleControlKind::VeskDBMemo ? control->ParentTabSheet() : nullptr;
    }
}

// A window that is not the bound one changes nothing, so closing a second window on the same table
// leaves the first one's controls tied. The loaded rules stay for the next window.
void TRules::DetachForm(TRuleFormLink* Form)
{
    if (!Form || this->Form != Form)
        return;
    this->Form = nullptr;
    m_formDataSet = nullptr;
    ClearControls();
}

// Reads the row the rules table stands on, so the caller moves the table. Needs an owner; DataSet
// may be null, and then no field is labelled.
void TRules::LoadRuleInfo(TDataSet* DataSet)
{
    TTable* row = m_owner->Table();
    const QString fieldName = ToSQLNameOf(row->FieldByName(rkFieldName)->AsString());
    TZorvFieldRule* rule = FindOrCreateRule(fieldName);
    rule->Protected = row->FieldByName(rkProtected)->AsInteger();
    rule->Calendar = row->FieldByName(rkCalendar)->AsInteger() > 0;
    rule->CharCase = row->FieldByName(rkCharCase)->AsInteger();
    // FindField instead of FieldByName: a rules table without this column still loads, and
    // FieldType keeps its initial value.
    if (TField* typeField = row->FindField(rkFieldType_))
        rule->FieldType = typeField->AsInteger();
    rule->LookupTable = row->FieldByName(rkLookupTab)->AsString();
    const QString ownTable = DataSetTableName(DataSet);
    // A field must not look itself up in its own table. Both names are tested because the rules of
    // a lookup kept in the shared table go by the lookup name, not by the dataset's table name.
    if (rule->LookupTable.compare(ownTable, Qt::CaseInsensitive) == 0 ||
        rule->LookupTable.compare(TableName, Qt::CaseInsensitive) == 0)
        rule->LookupTable.clear();
    rule->Default = row->FieldByName(rkDefault)->AsString();
    rule->Hint = row->FieldByName(rkHint)->AsString();
    rule->Flags = row->FieldByName(rkFlags)->AsInteger();
    // Only the lowest bit counts: Flags 3 hides the field, Flags 2 does not.
    rule->Hidden = (rule->Flags & 1) != 0;

    m_memo->MemoField = row->FieldByName(rkData_);
    m_memo->Load();
    // The same section is read twice: as text for the message shown to the user, and as the
    // condition that is evaluated.
    m_memo->ReadLines(QStringLiteral("Required"), rule->ConditionText);
    rule->Condition->LoadFromIni(m_memo.get(), QStringLiteral("Required"));

    const QString label = row->FieldByName(rkLabel)->AsString();
    TField* field = DataSet ? DataSet->FindField(fieldName) : nullptr;
    if (!label.isEmpty()) {
        rule->HasLabel = true;
        rule->Label = label;
        if (field)
            field->SetDisplayLabel(label);
    } else {
        rule->HasLabel = false;
        if (field) {
            // The label goes back to the field name before GetFieldCaption is asked, so a label
            // set by an earlier rule is no longer on the field at that moment.
            if (field->DisplayLabel() != field->FieldName())
                field->SetDisplayLabel(field->FieldName());
            field->SetDisplayLabel(GetFieldCaption(field));
            rule->Label = field->DisplayLabel();
        }
    }
    // 1 means required at all times, 2 required when the condition matches. A 2 without any
    // condition lines becomes 0, so it can never demand a value.
    rule->Required = row->FieldByName(rkRequired)->AsInteger();
    if (rule->Required == 2 && rule->Condition->Count() == 0)
        rule->Required = 0;
}

// With Protected 2, a user of level 1 is locked out and one of level 2 is not, unless the rights
// are 0, which locks every field. Without a permission object nothing is locked.
bool TRules::IsLocked(const TZorvFieldRule* Rule) const
{
    const TZorvPermission* permission = m_owner ? m_owner->Permission : nullptr;
    if (!permission || !Rule)
        return false;
    return permission->Level() < Rule->Protected || permission->Rights() == 0;
}

void TRules::ApplyProtection(TZorvFieldRule* Rule, TField* Field, TDataSet* DataSet)
{
    TRuleControlLink* control = Rule->Control;
    if (!control)
        return;
    // Any single reason is enough, and the tests below can only add to it: a rule can lock a field
    // but never open one that the table, the field or the control keeps closed.
    bool readOnly = IsLocked(Rule) || Field->Calculated() || !DataSet->CanModify() || Field->ReadOnly() ||
                    (Field->Tag() & SystemReadOnlyTag) != 0;
    if (auto* table = dynamic_cast<TTable*>(DataSet))
        readOnly = readOnly || table->ReadOnly();
    if (control->Kind() == TRuleControlKind::VeskDBEdit && control->ReadOnlyLocked())
        readOnly = true;
    if (control->Kind() == TRuleControlKind::ZorvDBText)
        readOnly = true;
    // Check boxes become read-only without the read-only colour.
    if (!IsCheckBoxKind(control->Kind()))
        control->SetReadOnlyColor(readOnly);
    control->SetReadOnly(readOnly);
}

// A memo labelled "Answer" gives its companions the labels "Answer Date" and "Answer Author".
// Fields that are themselves companions are passed over, because their base name differs from
// their own.
void TRules::LabelMemoCompanions(TDataSet* DataSet, TField* Field)
{
    if (!FormDefs || !Field)
        return;
    QString base;
    if (!FormDefs->IsMemoSubField(Field->FieldName(), base) ||
        base.compare(Field->FieldName(), Qt::CaseInsensitive) != 0)
        return;
    for (const QString& suffix : {sfxDate_, sfxAuthor_}) {
        TField* companion = DataSet->FindField(Field->FieldName() + suffix);
        if (companion)
            companion->SetDisplayLabel(Field->DisplayLabel() + QLatin1Char(' ') + SuffixCaption(suffix));
    }
}

void TRules::ApplyToControls(TDataSet* DataSet, bool BindControls)
{
    if (!DataSet)
        return;
    // The key column is 1 in the shared lookup table and 0 in a lookup's own table. Without a
    // cache it is -1, which matches no field.
    const int keyIndex = TableCache ? (TableCache->SharedTable() ? 1 : 0) : -1;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* field = DataSet->Fields(i);
        const bool isKey = i == keyIndex;
        if (isKey)
            field->SetDisplayLabel(TableCache->GetFieldLabel());
        TRuleControlLink* control = nullptr;
        // The first control found for a field is the one its rule is tied to.
        if (BindControls)
            for (const auto& entry : m_controls)
                if (entry.first == field->FieldName().toUpper()) {
                    control = entry.second;
                    break;
                }
        // Each field of the dataset gets a rule here, even without a stored row, so the lookups by
        // name find its label afterwards.
        TZorvFieldRule* rule = FindOrCreateRule(field->FieldName());
        if (isKey)
            rule->Label = field->DisplayLabel();
        // Also stores null, which unties a field that has no control on this form. Without
        // BindControls the tie is left alone and the loop ends at the labels for every field.
        if (BindControls)
            rule->Control = control;
        if (!rule->Label.isEmpty()) {
            field->SetDisplayLabel(rule->Label);
        } else if (!isKey) {
            field->SetDisplayLabel(field->FieldName());
            field->SetDisplayLabel(GetFieldCaption(field));
            rule->Label = field->DisplayLabel();
        }
        if (!control)
            continue;
        const TRuleControlKind kind = control->Kind();
        // Only this memo kind carries its page; for the others it is null and the page steps in
        // the required checks are skipped.
        rule->TabSheet = kind == TRuleControlKind::VeskDBMemo ? control->ParentTabSheet() : nullptr;
        const QString ruleHint = rule->Hint.isEmpty() ? control->FirstHint() : rule->Hint;
        switch (kind) {
        case TRuleControlKind::VeskDBEdit:
        case TRuleControlKind::VeskDBComboEdit:
            if (control->CharCase() != rule->CharCase)
                control->SetCharCase(rule->CharCase);
            // A combo edit takes over an empty label too, while a plain edit keeps its own caption
            // then.
            if (control->HasDisplayLabel() && control->Caption() != rule->Label &&
                (kind == TRuleControlKind::VeskDBComboEdit || !rule->Label.isEmpty()))
                control->SetCaption(rule->Label);
            control->SetRuleHint(ruleHint);
            break;
        case TRuleControlKind::VeskDBMemo:
        case TRuleControlKind::DBMemo:
            if (rule->TabSheet)
                rule->TabSheet->SetCaption(rule->Label);
            if (kind == TRuleControlKind::VeskDBMemo) {
                if (control->HasDisplayLabel() && control->Caption() != rule->Label)
                    control->SetCaption(rule->Label);
                control->SetRuleHint(ruleHint);
            }
            break;
        case TRuleControlKind::VeskDBCheckBox:
        case TRuleControlKind::DBCheckBox:
            // Bit 1 of Options leaves check box captions as the form has them.
            if ((Options & 1) == 0 && !rule->Label.isEmpty() && control->Caption() != rule->Label)
                control->SetCaption(rule->Label);
            if (kind == TRuleControlKind::VeskDBCheckBox)
                control->SetRuleHint(ruleHint);
            break;
        default:
            break;
        }
        if (!rule->Hint.isEmpty())
            control->SetHint(rule->Hint);
        ApplyProtection(rule, field, DataSet);
    }
    // A pass of its own after the loop: companions are fields too, and the loop would otherwise
    // overwrite their labels when it reached them. It also needs the memo's final label.
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        LabelMemoCompanions(DataSet, DataSet->Fields(i));
}

// Gathers the form's controls anew and applies the rules already in memory; the stored rows are
// not read.
void TRules::ReapplyToForm(TDataSet* DataSet)
{
    CollectControls();
    ApplyToControls(DataSet);
}

QString TRules::GetFieldLabel(const QString& FieldName) const
{
    const TZorvFieldRule* rule = FindRule(FieldName);
    return rule ? rule->Label : QString();
}

QString TRules::GetLookupTable(const QString& FieldName) const
{
    const TZorvFieldRule* rule = FindRule(FieldName);
    return rule ? rule->LookupTable : QString();
}

bool TRules::IsCalendarField(const QString& FieldName) const
{
    const TZorvFieldRule* rule = FindRule(FieldName);
    return rule && rule->Calendar;
}

bool TRules::IsProtected(const QString& FieldName) const
{
    const TZorvFieldRule* rule = FindRule(FieldName);
    return rule && IsLocked(rule);
}

// Tells whether the field can be required at all, without evaluating its condition. IsRequiredNow
// answers for the current record.
bool TRules::IsRequiredField(const QString& FieldName) const
{
    const TZorvFieldRule* rule = FindRule(FieldName);
    if (!rule)
        return false;
    return rule->Required == 1 || (rule->Required == 2 && rule->Condition->Count() > 0);
}

// The lookups that the rules of the given fields name, followed by the fixed list, sorted and
// without duplicates in any case.
void TRules::ListLookupTables(QStringList& Result, const QStringList& Fields) const
{
    Result.clear();
    for (const TZorvFieldRule* rule : m_rules)
        if (!rule->LookupTable.isEmpty() && Fields.contains(rule->FieldName, Qt::CaseInsensitive))
            AddSortedUnique(Result, rule->LookupTable.toLower());
    for (const QString& table : LookupTables)
        AddSortedUnique(Result, table);
}

void TRules::ApplyDefaults(TDataSet* DataSet)
{
    if (!DataSet)
        return;
    for (const TZorvFieldRule* rule : m_rules) {
        if (rule->Default.isEmpty())
            continue;
        TField* field = DataSet->FindField(rule->FieldName);
        // A value already in the record is kept; defaults fill only empty fields.
        if (!field || !field->AsString().isEmpty())
            continue;
        try {
            const TFieldType kind = EffectiveFieldType(field);
            // Yes/No fields store a number, so the default's wording is turned into one first.
            if (kind == ftSmallint) {
                field->SetAsString(QString::number(YesNoToInt(rule->Default)));
                continue;
            }
            // Without a services object variables cannot be resolved, and the default is stored as
            // the text it is.
            IDataSetServices* services = OwnerDataSetServices(DataSet->Owner());
            if (!services) {
                field->SetAsString(rule->Default);
                continue;
            }
            QVariant value;
            ResolveDateVariable(services->Variables(), rule->Default, false, value, kind);
            // A pure date passes through DateToStr, so that the field gets the text form used for
            // dates here and not Qt's own.
            if (value.typeId() == QMetaType::QDate)
                field->SetAsString(DateToStr(DateTimeFromQDate(value.toDate())));
            else
                field->SetAsString(value.toString());
        } catch (const Exception& e) {
            // A default that does not fit its field is left out; the next default follows.
            TraceIgnored(QStringLiteral("ApplyDefaults: ") + rule->FieldName, e);
        }
    }
}

// PeopleFieldList takes the fixed names, the fields that look up the people table and the author
// fields of memos on tabs. AddressFieldList takes the e-mail field, the fields with another people
// lookup, and then everything in the first list. Without a table only the fixed names are used.
void TRules::SplitPeopleFields(TFilterTable* FilterTable)
{
    AddressFieldList = {fn_Email};
    PeopleFieldList.clear();
    for (const QString& name : PeopleFields)
        AddSortedUnique(PeopleFieldList, name);
    if (FilterTable) {
        for (int i = 0; i < FilterTable->FieldCount(); ++i) {
            TField* field = FilterTable->Fields(i);
            const QString lookup = GetLookupTable(field->FieldName());
            if (lookup.compare(tnPeople, Qt::CaseInsensitive) == 0) {
                AddSortedUnique(PeopleFieldList, field->FieldName());
            } else if (!lookup.isEmpty() && IsPeopleLookupField(lookup)) {
                AddSortedUnique(AddressFieldList, field->FieldName());
            } else if (FormDef && FormDef->IsTabField(field->FieldName()) && FormDefs &&
                       FormDefs->IsMemoField(field->FieldName())) {
                TField* author = FilterTable->FindField(field->FieldName() + sfxAuthor_);
                if (author)
                    AddSortedUnique(PeopleFieldList, author->FieldName());
            }
        }
    }
    for (const QString& name : PeopleFieldList)
        AddSortedUnique(AddressFieldList, name);
    // Runs backwards, so a removal does not shift entries still to be visited. The name leaves
    // only the address list and stays among the people fields.
    for (int i = AddressFieldList.size() - 1; i >= 0; --i)
        if (AddressFieldList.at(i).compare(fnWork_Person_, Qt::CaseInsensitive) == 0)
            AddressFieldList.removeAt(i);
}

bool TRules::IsRequiredNow(TZorvFieldRule* Rule, TField* Field)
{
    if (!Field)
        return false;
    // A field that the form definition does not show is never required, even with Required 1,
    // since the user could not fill it.
    if (FormDef && !FormDef->IsAnyActiveField(Field->FieldName()))
        return false;
    if (Rule->Required == 1)
        return true;
    if (Rule->Required != 2)
        return false;
    // The null control makes the condition read the record, not the screen. Text still in an
    // editor is unknown to it, so the record has to be updated before this is called.
    Rule->Condition->FieldValueProc = [](QObject*, TDataSet* DataSet, const QString& FieldName, QString& Text,
                                         TField*& Found) { GetControlValue(nullptr, DataSet, FieldName, Text, Found); };
    // Bound at each call, because the rules are shared by windows with different datasets.
    Rule->Condition->BindDataSet(Field->DataSet());
    return Rule->Condition->MatchesRecord();
}

// Returns the control of the first empty required field in rule order, or null. Whether the field
// is empty is judged by the control's text, whether a condition applies by the record, so the two
// must agree when this runs.
TRuleControlLink* TRules::FindMissingRequired(TDataSet* DataSet)
{
    RequiredMessage.clear();
    QList<TZorvFieldRule*> checked;
    for (TZorvFieldRule* rule : m_rules) {
        if (!rule->Control)
            continue;
        QString text;
        TField* field = nullptr;
        GetControlValue(rule->Control, DataSet, rule->FieldName, text, field);
        WriteTrace(QStringLiteral("isMand"), QStringLiteral("Assigned(FormDef)=") + BoolToText(FormDef != nullptr));
        WriteTrace(QStringLiteral("isMand"),
                   QStringLiteral("Tab=%1, isEdit=%2, Field=%3, value=%4")
                       .arg(QString::number(quintptr(DataSet), 16), BoolToText(IsDataSetEditing(DataSet)),
                            rule->FieldName, field ? field->AsString() : QString()));
        if (!field)
            continue;
        if (FormDef && !FormDef->IsAnyActiveField(field->FieldName()))
            continue;
        // A Yes/No field always has text ("0"), so 0 counts as not filled in. Elsewhere blanks
        // alone count as empty.
        const bool empty = IsMarkerField(field) ? field->AsInteger() == 0 : text.trimmed().isEmpty();
        const QString label = field->DisplayLabel();
        bool missing = false;
        if (rule->Required == 1) {
            // Written for each required rule on the way, filled or not, so the message belongs to
            // the missing field only when a control is returned.
            RequiredMessage = QStringLiteral("The '") + label + QStringLiteral("'") + QStringLiteral(" field is required.");
            missing = empty;
        } else if (rule->Required == 2) {
            QString wording;
            for (const QString& line : rule->ConditionText)
                wording += line + QStringLiteral("\r\n");
            RequiredMessage = QStringLiteral("The '") + label + QStringLiteral("'") +
                              QStringLiteral(" field is required.") + QStringLiteral("\r") + QStringLiteral("\r") +
                              wording;
            const bool required = IsRequiredNow(rule, field);
            WriteTrace(QStringLiteral("Cond Mand"), QStringLiteral("Table=%1, Dataset.table=%2")
                                                         .arg(DataSetTableName(DataSet),
                                                              DataSetTableName(field->DataSet())));
            WriteTrace(QStringLiteral("Cond Mand"), QStringLiteral("required=%1, fieldEmpty=%2 mandmsg= %3")
                                                         .arg(BoolToText(required), BoolToText(empty), RequiredMessage));
            missing = empty && required;
        }
        if (missing) {
            // The page comes to the front before the caller sets the focus on a control that may
            // lie on it.
            if (rule->TabSheet) {
                rule->TabSheet->Activate();
                rule->TabSheet->SetTag(1);
                rule->TabSheet->Repaint();
            }
            // Pages of rules that passed lose the tag an earlier check may have given them. The
            // missing field's own page is left out, as it may also hold a field that passed.
            for (TZorvFieldRule* before : checked)
                if (before->TabSheet && before->TabSheet != rule->TabSheet) {
                    before->TabSheet->SetTag(0);
                    before->TabSheet->Repaint();
                }
            return rule->Control;
        }
        checked << rule;
    }
    return nullptr;
}

// Can run after every change: marks are added and removed by the present state, and outside
// editing one last pass takes them all off.
void TRules::MarkRequiredLabels(TDataSet* DataSet)
{
    const bool editing = IsDataSetEditing(DataSet);
    // Conditions read the record, so what the user has typed must be in it before they are
    // evaluated.
    if (editing)
        DataSet->UpdateRecord();
    if (!editing && !MarksShown)
        return;
    for (TZorvFieldRule* rule : m_rules) {
        TRuleControlLink* control = rule->Control;
        if (!control)
            continue;
        TField* field = DataSet ? DataSet->FindField(rule->FieldName) : nullptr;
        if (!field)
            field = control->Field();
        // False for every field outside editing, which sends each control below into the branch
        // that removes its mark.
        const bool required = editing && IsRequiredNow(rule, field);
        const TRuleControlKind kind = control->Kind();
        if (IsCheckBoxKind(kind)) {
            if (required) {
                control->SetCaption(WithMark(control->Caption()));
                control->SetCaptionColor(TRuleCaptionColor::Maroon);
            } else {
                control->SetCaptionColor(TRuleCaptionColor::Navy);
                control->SetCaption(WithoutMark(control->Caption()));
            }
        } else if (HasDisplayLabelKind(kind) && control->HasDisplayLabel()) {
            if (required) {
                MarksShown = true;
                control->SetCaptionColor(TRuleCaptionColor::Maroon);
                control->SetCaption(WithMark(control->Caption()));
            } else {
                if (control->CaptionColor() != TRuleCaptionColor::Black)
                    control->SetCaptionColor(TRuleCaptionColor::Black);
                control->SetCaption(WithoutMark(control->Caption()));
            }
        } else if (rule->TabSheet) {
            // Reached by memos that show no label of their own: the tab's caption carries the star
            // instead.
            TRulePageLink* page = rule->TabSheet;
            if (required)
                MarksShown = true;
            if (page->HasRequiredFlag())
                page->SetRequired(required);
            const QString caption = page->Caption();
            if (required) {
                page->SetCaption(WithMark(caption));
            } else if (caption.startsWith(QLatin1Char('*'))) {
                page->SetCaption(WithoutMark(caption));
                page->RepaintPageControl();
            }
        }
    }
    // Cleared after the removing pass, so further calls outside editing return at once.
    if (!editing)
        MarksShown = false;
}

// ---------------------------------------------------------------------------------
// TRuleControl

TRuleControl::TRuleControl(QObject* Owner, const QString& SessionName, const QString& DatabaseName)
    : QObject(Owner), SessionName(SessionName), DatabaseName(DatabaseName), m_table(std::make_unique<TTable>())
{
    m_table->SetSessionName(SessionName);
    m_table->SetDatabaseName(DatabaseName);
    // Oracle keeps unquoted names in upper case.
    m_table->SetTableName(IsOracle() ? tnRules.toUpper() : tnRules);
    m_table->SetReadOnly(true);
    // The table opens within the constructor, after its session, database and name are set; a
    // failure to open raises out of it.
    m_table->SetActive(true);
}

TRuleControl::~TRuleControl()
{
    // Only the registered control withdraws itself; destroying another one leaves the program's
    // control in place.
    if (g_ruleControl == this)
        g_ruleControl = nullptr;
    // The rules are also QObject children of this object. Deleting them here takes them out of its
    // child list, so they are not deleted twice.
    qDeleteAll(m_rules);
    m_rules.clear();
}

// The caller does not own the result and shares it with every window on that table. It may still
// be empty: LoadRules fills it.
TRules* TRuleControl::GetRules(TDataSet* DataSet)
{
    const QString name = GetRulesTableName(DataSet);
    for (TRules* rules : m_rules)
        if (rules->TableName.compare(name, Qt::CaseInsensitive) == 0)
            return rules;
    auto* rules = new TRules(this);
    // The name is set at once, not left to LoadRules, so a second call before loading finds this
    // object instead of making another.
    rules->TableName = name.toUpper();
    rules->RevisionKey = RulesRevisionKey(rules->TableName);
    m_rules << rules;
    return rules;
}

// No form is passed, so this labels the dataset's fields and ties no new controls.
void TRuleControl::LoadDataSetRules(TDataSet* DataSet)
{
    GetRules(DataSet)->LoadRules(DataSet, nullptr);
}

void TRuleControl::OpenTable()
{
    // A hook replaces the plain opening entirely. LoadRules sets its range right after this call,
    // so the hook has to leave the table open.
    if (OpenHook)
        OpenHook(m_table.get());
    else
        m_table->SetActive(true);
}
