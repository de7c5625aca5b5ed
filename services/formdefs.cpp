/*
 * Keeps the form layouts of a table: which fields stand in the four columns, which tabs a form
 * has, and which form serves which request type. LoadDefinitions reads the forms from an INI text;
 * each form loads its own section, derives its sorted field lists and grid, and has the set
 * rebuild the unions over all forms. Saving writes the same sections back and raises the layout
 * revision, which UpdateDefinition checks to decide on a reload. One lock guards the list of forms
 * and the unions. Windows work on copies made through ChooseFormDef, so a reload does not change a
 * layout in use.
 */
#include "services/formdefs.h"

#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "data/trace.h"
#include "platform/db/table.h"

#include <algorithm>

TZorvFormDefs* FormDefs = nullptr;

namespace {

const QString TimePageName = QStringLiteral("Time");

// Sorted lists of field names compare ignoring case and hold each name once.
int SortedIndex(const QStringList& List, const QString& Name, bool& Found)
{
    // On a miss the result is the place where the name belongs, which AddSorted relies on. Looking
    // for "b" in "a", "c" moves low to 1, then high to 0, and gives 1.
    int low = 0;
    int high = List.size() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = QString::compare(List.at(mid), Name, Qt::CaseInsensitive);
        if (c == 0) {
            Found = true;
            return mid;
        }
        if (c < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    Found = false;
    return low;
}

// Empty names are dropped, and of names that differ only in case the first spelling stays.
void AddSorted(QStringList& List, const QString& Name)
{
    if (Name.isEmpty())
        return;
    bool found = false;
    const int at = SortedIndex(List, Name, found);
    if (!found)
        List.insert(at, Name);
}

// Gives a right answer only for lists built through AddSorted, as the search needs their order.
bool SortedContains(const QStringList& List, const QString& Name)
{
    bool found = false;
    SortedIndex(List, Name, found);
    return found;
}

// The names of a column text: split at ";", blanks and line breaks.
QStringList SplitColumnNames(const QString& Text)
{
    // Runs of separators yield no empty names: "a;;b c" gives a, b and c.
    QStringList names;
    QString name;
    for (const QChar c : Text) {
        if (c == QLatin1Char(';') || c == QLatin1Char(' ') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n') || c == QLatin1Char('\t')) {
            if (!name.isEmpty())
                names << name;
            name.clear();
        } else {
            name += c;
        }
    }
    if (!name.isEmpty())
        names << name;
    return names;
}

// Looks at the field objects first and then at the field definitions, so it also works on a table
// that has not been opened. Actual receives the table's own spelling and is left untouched when
// the field is not found.
bool TableHasField(TTable* Table, const QString& Name, QString* Actual = nullptr)
{
    if (!Table || Name.isEmpty())
        return false;
    if (TField* field = Table->FindField(Name)) {
        if (Actual)
            *Actual = field->FieldName();
        return true;
    }
    // The definitions are fetched only when there are none yet and the table is closed.
    if (Table->FieldDefs().Count() == 0 && !Table->Active())
        Table->FieldDefs().Update();
    const int index = Table->FieldDefs().IndexOf(Name);
    if (index < 0)
        return false;
    if (Actual)
        *Actual = Table->FieldDefs().Items(index)->Name;
    return true;
}

// Title "Log" and number 2 give "Log.2.Form". Loading and saving both build their keys here, so a
// change would make stored forms unreachable.
QString LayoutSectionName(const QString& Title, int Number)
{
    return Title + QLatin1Char('.') + QString::number(Number) + QStringLiteral(".Form");
}

} // namespace

QString TZorvFormGrid::Cell(int Column, int Row) const
{
    if (Column < 0 || Column >= Columns.size())
        return QString();
    // A row outside the column gives an empty text as well.
    return Columns.at(Column).value(Row);
}

QString FormTableTitle(const QString& TableName)
{
    if (TableName.isEmpty())
        return QString();
    // "LOG" and "log" both become "Log", so section names and revision keys do not depend on how
    // the table name is written.
    return TableName.left(1).toUpper() + TableName.mid(1).toLower();
}

bool IsTimePage(const QString& Name)
{
    return Name.compare(TimePageName, Qt::CaseInsensitive) == 0;
}

void StoreRevisionStamp(TZorvRevisionInfo* Info)
{
    if (!Info)
        return;
    TZorvRevisions* revisions = ZorvRevisions();
    if (!revisions)
        return;
    // The stamp is the rules revision followed by the form revision, if one is named. Without a
    // revisions object the old stamp stays.
    QString stamp = revisions->GetCachedRevision(Info->RulesRevisionName);
    if (!Info->FormRevisionName.isEmpty())
        stamp += revisions->GetCachedRevision(Info->FormRevisionName);
    Info->Stamp = stamp;
}

// ---------------------------------------------------------------------------------
// TZorvFormDef

TZorvFormDef::TZorvFormDef(QObject* Owner, const QString& Name, TZorvFormDefs* Defs)
    : QObject(Owner), Name(Name), m_defs(Defs)
{
    // RevisionInfo is a child of the form and goes with it. The hook comes last, so it sees a
    // named form; the one set by CreateFormDefs supplies the default columns that LoadDefinition
    // starts from.
    RevisionInfo = new TZorvRevisionInfo(this);
    if (Defs) {
        RevisionInfo->SetName(Defs->TableTitle);
        if (Defs->OnFormDefCreated)
            Defs->OnFormDefCreated(this);
    }
}

TZorvFormDef::~TZorvFormDef() = default;

TTable* TZorvFormDef::Table() const
{
    return m_defs ? m_defs->Table : nullptr;
}

void TZorvFormDef::LoadDefinition(TIniMemo* Ini)
{
    // The destructor calls OnLoaded on every way out, also when loading throws, and otherwise
    // after the unions are rebuilt.
    struct FireLoaded {
        TZorvFormDef* def;
        ~FireLoaded()
        {
            if (def->OnLoaded)
                def->OnLoaded(def);
        }
    } fire{this};

    WriteTrace(QStringLiteral("LoadDefinition"), Name);
    Ini->Refresh();
    Columns = DefaultColumnText;
    // Columns is indexed from 0 to 3 below, so shorter default text is filled up to four entries.
    while (Columns.size() < 4)
        Columns << QString();
    // A key that is missing keeps the default column; an empty one empties the column.
    const QString missing = QStringLiteral("\x01missing");
    for (int i = 0; i < 4; ++i) {
        const QString value = Ini->ReadString(Name, QStringLiteral("Col") + QString::number(i), missing);
        if (value != missing)
            Columns[i] = value;
    }
    // The active fields are built anew in three steps: the ones that are always active here, then
    // the column fields and the tab fields further down. Without the clearing, fields taken off a
    // form would stay active after a reload.
    ActiveFields.clear();
    if (m_defs)
        for (const QString& name : m_defs->AlwaysActiveFields)
            AddSorted(ActiveFields, name);
    ColumnFields.clear();
    for (const QString& column : Columns)
        for (const QString& name : SplitColumnNames(column))
            AddSorted(ColumnFields, ToSQLNameOf(name));
    Autosize = Ini->ReadBool(Name, QStringLiteral("Autosize"), true);
    for (int i = 0; i < 4; ++i)
        ColSizes[i] = Ini->ReadInteger(Name, QStringLiteral("ColSize") + QString::number(i), 25);
    // This fills TabFields, which must happen before they are added to the active fields.
    LoadMemoDefinition(Ini);
    if (m_defs) {
        if (TZorvRevisions* revisions = ZorvRevisions()) {
            // The revision is marked current only once the section has been read, so a load that
            // fails earlier is not taken for up to date.
            revisions->MarkCurrent(m_defs->LayoutRevisionKey);
            revisions->SetAlwaysReload(m_defs->LayoutRevisionKey, true);
        }
    }
    for (const QString& name : ColumnFields)
        AddSorted(ActiveFields, name);
    for (const QString& name : TabFields)
        AddSorted(ActiveFields, name);
    BuildGrid();
    // The form is already in the set's list when LoadDefinitions loads it, so its new fields are
    // counted here.
    if (m_defs)
        m_defs->RebuildUnions();
}

void TZorvFormDef::LoadMemoDefinition(TIniMemo* Ini)
{
    WriteTrace(QStringLiteral("LoadMemoDefinition"), m_defs ? m_defs->TableTitle : QString());
    Ini->Refresh();
    Tabs.clear();
    TabKinds.clear();
    const int maxTabs = m_defs ? m_defs->MaxTabs : 11;
    for (int i = 0; i < maxTabs; ++i) {
        const QString tab = Ini->ReadString(Name, QStringLiteral("Tab") + QString::number(i), QString());
        // Gaps close up: with Tab0 and Tab2 filled and Tab1 empty, the form gets two tabs at
        // positions 0 and 1.
        if (tab.isEmpty())
            continue;
        QString fieldName;
        Tabs << tab;
        // Tabs and TabKinds run in parallel by index, so anything added to one must be added to
        // the other at the same place.
        TabKinds << GetTabKind(tab, fieldName);
    }
    if (m_defs) {
        // Missing standard pages go in front, in their standard order.
        int insertAt = 0;
        // With the pages set by CreateFormDefs, a form that stores only the second one gets the
        // first, third, fourth and fifth at positions 0 to 3, in front of the stored tab.
        for (const auto& page : m_defs->StandardPages) {
            // The time page and user memos are optional, so a form without them stays without
            // them.
            if (page.second != TabKindMemo && page.second != TabKindPage)
                continue;
            if (Tabs.contains(page.first, Qt::CaseInsensitive))
                continue;
            Tabs.insert(insertAt, page.first);
            TabKinds.insert(insertAt, page.second);
            ++insertAt;
        }
    }
    // Made from the completed tab list, so the standard pages added above count too. The time page
    // is entered under its own name without a field behind it; other tabs without a field are left
    // out.
    TabFields.clear();
    for (const QString& tab : Tabs) {
        if (IsTimePage(tab)) {
            AddSorted(TabFields, tab);
            continue;
        }
        QString fieldName;
        if (TableHasField(Table(), tab, &fieldName))
            AddSorted(TabFields, fieldName);
    }
}

void TZorvFormDef::SaveDefinition(TIniMemo* Ini)
{
    // Nothing is written, not even the erasing, unless all four columns are there.
    if (Columns.size() != 4)
        return;
    // Erasing first removes keys that are not written again, such as Tab5 after a form shrank to
    // three tabs, or the column sizes once Autosize is on.
    Ini->EraseSection(Name);
    // Empty columns are written too, because a missing key would bring back the default column on
    // the next load.
    for (int i = 0; i < 4; ++i)
        Ini->WriteString(Name, QStringLiteral("Col") + QString::number(i), Columns.at(i));
    Ini->WriteBool(Name, QStringLiteral("Autosize"), Autosize);
    // With Autosize on no sizes are stored, and the next load sets each to 25.
    if (!Autosize)
        for (int i = 0; i < 4; ++i)
            Ini->WriteInteger(Name, QStringLiteral("ColSize") + QString::number(i), ColSizes[i]);
    SaveMemoDefinition(Ini);
    BuildGrid();
    // This raises the key that UpdateDefinition compares, which is how a saved layout becomes due
    // for reloading.
    if (m_defs)
        if (TZorvRevisions* revisions = ZorvRevisions())
            revisions->NewRevision(m_defs->LayoutRevisionKey, true);
}

void TZorvFormDef::SaveMemoDefinition(TIniMemo* Ini)
{
    // Writes only the tabs there are; it depends on SaveDefinition having erased the section, or
    // old higher numbers would remain.
    for (int i = 0; i < Tabs.size(); ++i)
        Ini->WriteString(Name, QStringLiteral("Tab") + QString::number(i), Tabs.at(i));
}

int TZorvFormDef::GetColSize(int Index) const
{
    if (Index < 0 || Index > 3)
        return 0;
    return ColSizes[Index];
}

void TZorvFormDef::SetColSize(int Index, int Value)
{
    if (Index < 0 || Index > 3)
        return;
    ColSizes[Index] = Value;
}

int TZorvFormDef::GetTabKind(const QString& Name, QString& FieldName) const
{
    // The time page is recognised by name before the table is asked, as it needs no field. Without
    // a table every other name is a plain page. FieldName is set only when a field was found.
    if (IsTimePage(Name))
        return TabKindTimeOrUserMemo;
    if (!TableHasField(Table(), Name, &FieldName))
        return TabKindPage;
    if (m_defs && m_defs->IsUserMemoField(FieldName))
        return TabKindTimeOrUserMemo;
    return TabKindMemo;
}

bool TZorvFormDef::IsActiveField(const QString& Name) const
{
    return SortedContains(ActiveFields, Name);
}

bool TZorvFormDef::IsTabField(const QString& Name) const
{
    if (!m_defs)
        return false;
    // The name is reduced to its memo first, so a memo's date and author fields count as being on
    // the tab of the memo itself.
    QString base;
    if (!m_defs->IsMemoSubField(Name, base))
        return false;
    return Tabs.contains(base, Qt::CaseInsensitive);
}

bool TZorvFormDef::IsAnyActiveField(const QString& Name) const
{
    WriteTrace(QStringLiteral("IsAnyActiveField"),
               QStringLiteral("Fname=") + Name + QStringLiteral(", count=") + QString::number(ActiveFields.size()));
    // A form with no active fields at all restricts nothing, so every field counts as active.
    // Otherwise the name itself, then its alias, then the tabs decide.
    if (ActiveFields.isEmpty())
        return true;
    const bool active = IsActiveField(Name);
    WriteTrace(QStringLiteral("IsAnyActiveField"),
               QStringLiteral("Fname=") + Name + QStringLiteral(", Active=") + BoolToText(active));
    if (active)
        return true;
    if (m_defs) {
        const QString alias = m_defs->AliasOf(Name);
        if (!alias.isEmpty() && IsActiveField(alias))
            return true;
    }
    return IsTabField(Name);
}

// Turns the column texts into a rectangle for Cell. Columns of 3, 1, 0 and 2 names give 3 rows,
// and the shorter columns are filled with empty names.
void TZorvFormDef::BuildGrid()
{
    QList<QStringList> names;
    int rows = 0;
    for (int i = 0; i < 4; ++i) {
        QStringList column;
        for (const QString& name : SplitColumnNames(Columns.value(i)))
            column << ToSQLNameOf(name);
        rows = qMax(rows, int(column.size()));
        names << column;
    }
    Grid.RowCount = rows;
    for (int i = 0; i < 4; ++i) {
        QStringList column = names.at(i);
        while (column.size() < rows)
            column << QString();
        Grid.Columns[i] = column;
    }
}

// ---------------------------------------------------------------------------------
// TZorvFormDefs

TZorvFormDefs::TZorvFormDefs(QObject* Owner, TTable* Table) : QObject(Owner), Table(Table)
{
    // Without a table the set takes the name of the request table. A title of "Log" gives the keys
    // "Log.Forms", "Log$form" and "Log$rules".
    const QString tableName = Table ? Table->TableName() : tnLog;
    TableTitle = FormTableTitle(tableName);
    FormsSection = TableTitle + QStringLiteral(".Forms");
    LayoutRevisionKey = TableTitle + QStringLiteral("$form");
    RulesRevisionKey = TableTitle + QStringLiteral("$rules");
}

TZorvFormDefs::~TZorvFormDefs()
{
    // The global pointers are cleared only if they point to this set, so destroying an older set
    // does not unhook a newer one.
    if (FormLayoutInfo() == this)
        SetFormLayoutInfo(nullptr);
    if (FormDefs == this)
        FormDefs = nullptr;
}

void TZorvFormDefs::RetireLayouts()
{
    // Windows may still hold the old layouts: they stay children of the set.
    m_layouts.clear();
    // The default and the type map point to the retired forms and must be emptied with the list.
    m_default = nullptr;
    m_typeMap.clear();
}

void TZorvFormDefs::LoadDefinitions(TIniMemo* Ini)
{
    // The lock is held for the whole load, so other threads do not see a half-filled list.
    TWriteLockGuard guard(m_lock);
    RetireLayouts();
    Ini->Refresh();
    // The count is only text: every form the text holds has a name line or a section of
    // its own, so no more forms are read than the text has of either.
    const int count = std::min(Ini->ReadInteger(FormsSection, QStringLiteral("Count"), 0),
                               std::max(Ini->SectionKeyCount(FormsSection), Ini->SectionCount()));
    // A Count of 1000 in a text with 3 name lines and 5 sections reads at most 5 forms. Zero or a
    // negative count leads to the single-form section below.
    if (count > 0) {
        for (int i = 1; i <= count; ++i) {
            const QString section = LayoutSectionName(TableTitle, i);
            auto* def = new TZorvFormDef(this, section, this);
            m_layouts << def;
            // The first form without a name is read as "Form0", which the test below turns into
            // the default name; the second becomes "Form1".
            def->DisplayName = Ini->ReadString(FormsSection, section,
                                               QStringLiteral("Form") + QString::number(i - 1))
                                   .trimmed();
            def->Type = Ini->ReadString(FormsSection, section + QStringLiteral(".Type"), QString()).trimmed();
            if (i == 1) {
                m_default = def;
                if (def->DisplayName.isEmpty() ||
                    def->DisplayName.compare(QStringLiteral("Form0"), Qt::CaseInsensitive) == 0)
                    def->DisplayName = DefaultName;
            }
            def->LoadDefinition(Ini);
        }
        // Entries follow the order of the forms, and the search takes the first match, so of two
        // forms with the same type the one with the lower number serves it.
        for (TZorvFormDef* def : m_layouts)
            if (!def->Type.isEmpty())
                m_typeMap << qMakePair(def->Type, def);
        m_typeMap << qMakePair(QString(), m_default);
        return;
    }
    // A text without numbered forms is read from one section, such as "LogForm", and converted at
    // once to the numbered form. If that section is missing too, the defaults are loaded and
    // stored the same way.
    const QString oldSection = TableTitle + QStringLiteral("Form");
    auto* def = new TZorvFormDef(this, oldSection, this);
    m_layouts << def;
    m_default = def;
    def->LoadDefinition(Ini);
    // LoadDefinition reads the section called Name and SaveDefinition writes to it, so the new
    // name must be set between the two.
    def->Name = LayoutSectionName(TableTitle, 1);
    def->DisplayName = DefaultName;
    def->Type.clear();
    SaveDefinitions(Ini);
    // The old section goes only after the new ones are written.
    Ini->EraseSection(oldSection);
    m_typeMap << qMakePair(QString(), m_default);
}

// True means the forms were read anew, and pointers taken from the set before are to retired
// forms. Without a revisions object there is nothing to compare, and nothing is reloaded.
bool TZorvFormDefs::UpdateDefinition(TIniMemo* Ini)
{
    TZorvRevisions* revisions = ZorvRevisions();
    if (revisions) {
        revisions->SetAlwaysReload(LayoutRevisionKey, true);
        if (revisions->IsUpToDate(LayoutRevisionKey)) {
            WriteTrace(QStringLiteral("UpdateDefinition"), LayoutRevisionKey + QStringLiteral(": Up to date"));
            return false;
        }
    } else {
        WriteTrace(QStringLiteral("UpdateDefinition"), LayoutRevisionKey + QStringLiteral(": Up to date"));
        return false;
    }
    WriteTrace(QStringLiteral("UpdateDefinition"), QStringLiteral("Update Needed"));
    Ini->Refresh();
    LoadDefinitions(Ini);
    return true;
}

void TZorvFormDefs::SaveDefinitions(TIniMemo* Ini)
{
    TWriteLockGuard guard(m_lock);
    for (int i = 0; i < m_layouts.size(); ++i) {
        TZorvFormDef* def = m_layouts.at(i);
        def->SaveDefinition(Ini);
        // Names and types are stored by position, while SaveDefinition writes to the section
        // called Name. LoadDefinitions expects both to agree: the first form must be named
        // "Log.1.Form" for title "Log".
        const QString key = LayoutSectionName(TableTitle, i + 1);
        Ini->WriteString(FormsSection, key, def->DisplayName);
        Ini->WriteString(FormsSection, key + QStringLiteral(".Type"), def->Type);
    }
    Ini->WriteInteger(FormsSection, QStringLiteral("Count"), int(m_layouts.size()));
}

int TZorvFormDefs::Count()
{
    TReadLockGuard guard(m_lock);
    return int(m_layouts.size());
}

TZorvFormDef* TZorvFormDefs::GetFormDef(int Index)
{
    TReadLockGuard guard(m_lock);
    // An index outside the list gives null.
    return m_layouts.value(Index);
}

TZorvFormDef* TZorvFormDefs::DefaultFormDef()
{
    TReadLockGuard guard(m_lock);
    return m_default;
}

TZorvFormDef* TZorvFormDefs::AddFormDef(const QString& Name)
{
    TWriteLockGuard guard(m_lock);
    auto* def = new TZorvFormDef(this, Name, this);
    m_layouts << def;
    // The first form added to an empty set becomes the default. Entries by type are made only in
    // LoadDefinitions.
    if (!m_default) {
        m_default = def;
        m_typeMap << qMakePair(QString(), def);
    }
    return def;
}

TZorvFormDef* TZorvFormDefs::GetFormDefForType(const QString& Type)
{
    TReadLockGuard guard(m_lock);
    const QString type = Type.trimmed();
    // An empty or unknown type falls back to the default form, which is null as long as no form
    // was loaded or added.
    if (!type.isEmpty())
        for (const auto& entry : m_typeMap)
            if (entry.first.compare(type, Qt::CaseInsensitive) == 0)
                return entry.second;
    return m_default;
}

bool TZorvFormDefs::CopyFormDefForType(TZorvFormDef* Target, const QString& Type)
{
    if (!Target)
        return false;
    // The lock covers both the search and the copying, so a reload cannot swap the forms in
    // between. GetFormDefForType takes it again, so nested read locks must be possible.
    TReadLockGuard guard(m_lock);
    TZorvFormDef* source = GetFormDefForType(Type);
    if (!source)
        return false;
    // Everything is copied by value except RevisionInfo, which Target keeps as its own. OnLoaded
    // is copied but not called.
    Target->m_defs = this;
    Target->Columns = source->Columns;
    Target->Tabs = source->Tabs;
    Target->TabKinds = source->TabKinds;
    Target->TabFields = source->TabFields;
    Target->ActiveFields = source->ActiveFields;
    Target->ColumnFields = source->ColumnFields;
    Target->Autosize = source->Autosize;
    for (int i = 0; i < 4; ++i)
        Target->ColSizes[i] = source->ColSizes[i];
    Target->OnLoaded = source->OnLoaded;
    Target->Grid = source->Grid;
    Target->DefaultColumnText = source->DefaultColumnText;
    Target->Name = source->Name;
    Target->DisplayName = source->DisplayName;
    Target->Type = source->Type;
    return true;
}

bool TZorvFormDefs::IsUserMemoField(const QString& Name) const
{
    return UserMemoFields.contains(Name, Qt::CaseInsensitive);
}

bool TZorvFormDefs::IsMemoSubField(const QString& Name, QString& Base)
{
    TReadLockGuard guard(m_lock);
    // The name is split after its first underscore: "X_Y" gives Base "X_" and the rest "Y", while
    // a name without one is its own base. Base is filled even when the answer is false.
    const int underscore = Name.indexOf(QLatin1Char('_'));
    Base = underscore < 0 ? Name : Name.left(underscore + 1);
    const QString rest = underscore < 0 ? QString() : Name.mid(underscore + 1);
    bool known = IsUserMemoField(Base);
    for (int i = 0; !known && i < StandardPages.size(); ++i)
        known = StandardPages.at(i).first.compare(Base, Qt::CaseInsensitive) == 0;
    if (!known)
        return false;
    // A known memo alone is not enough: the rest must be empty or the date or author suffix.
    return rest.isEmpty() || rest.compare(sfxDate_, Qt::CaseInsensitive) == 0 ||
           rest.compare(sfxAuthor_, Qt::CaseInsensitive) == 0;
}

bool TZorvFormDefs::IsMemoField(const QString& Name)
{
    QString base;
    // Only the memo itself passes; for its date and author fields Base differs from Name.
    return IsMemoSubField(Name, base) && base.compare(Name, Qt::CaseInsensitive) == 0;
}

bool TZorvFormDefs::IsFieldOnAnyTab(const QString& Name)
{
    TReadLockGuard guard(m_lock);
    for (TZorvFormDef* def : m_layouts)
        if (def->IsTabField(Name))
            return true;
    return false;
}

bool TZorvFormDefs::IsFieldInLayouts(const QString& Name)
{
    TReadLockGuard guard(m_lock);
    // An empty union means no restriction, so the answer is yes; IsInLayoutFields says no in that
    // case and ignores aliases.
    if (ActiveUnion.isEmpty() || SortedContains(ActiveUnion, Name))
        return true;
    const QString alias = AliasOf(Name);
    return !alias.isEmpty() && SortedContains(ActiveUnion, alias);
}

bool TZorvFormDefs::IsInLayoutFields(const QString& Name)
{
    TReadLockGuard guard(m_lock);
    return SortedContains(ActiveUnion, Name);
}

bool TZorvFormDefs::IsInTabFields(const QString& Name)
{
    TReadLockGuard guard(m_lock);
    return SortedContains(TabUnion, Name);
}

bool TZorvFormDefs::IsStandardField(const QString& Name)
{
    return StandardFields.contains(Name, Qt::CaseInsensitive);
}

QString TZorvFormDefs::AliasOf(const QString& Name) const
{
    for (const QString& line : AliasMap) {
        const int eq = line.indexOf(QLatin1Char('='));
        // A line "a=b" gives b for a, not a for b. The first matching line wins, and lines without
        // a name before "=" are skipped.
        if (eq > 0 && line.left(eq).compare(Name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

void TZorvFormDefs::RebuildUnions()
{
    // LoadDefinitions already holds this lock for writing when it gets here through
    // LoadDefinition, so the lock must let the same thread take it again.
    TWriteLockGuard guard(m_lock);
    ActiveUnion.clear();
    TabUnion.clear();
    for (TZorvFormDef* def : m_layouts) {
        for (const QString& name : def->ActiveFields)
            AddSorted(ActiveUnion, name);
        for (const QString& name : def->TabFields)
            AddSorted(TabUnion, name);
    }
}

// ---------------------------------------------------------------------------------
// Start-up set-up

TZorvFormDefs* CreateFormDefs(QObject* Owner, TTable* LogTable, TIniMemo* SystemIni)
{
    // The hook, the page and field lists and the tab limit must all be set before LoadDefinitions,
    // which reads them for each form.
    auto* defs = new TZorvFormDefs(Owner, LogTable);
    defs->OnFormDefCreated = [](TZorvFormDef* def) { def->DefaultColumnText = DefaultFormLayout; };
    defs->AlwaysActiveFields = LogSystemFields;
    defs->StandardPages = {{fnDescription_, TabKindMemo}, {capNotes, TabKindPage},
                           {fnResolution_, TabKindMemo},  {capRelated, TabKindPage},
                           {capAttach, TabKindPage},      {TimePageName, TabKindTimeOrUserMemo}};
    defs->StandardFields.clear();
    for (const QString& line : DefaultFormLayout)
        for (const QString& name : line.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            defs->StandardFields << name;
    defs->StandardFields << fn_Act_Effort;
    defs->UserMemoFields = MemoFieldNames;
    defs->AliasMap = EffortPairs;
    defs->MaxTabs = 11;
    FormDefs = defs;
    SetFormLayoutInfo(defs);
    // Without an INI text the set stays empty, and ChooseFormDef then returns null.
    if (SystemIni)
        defs->LoadDefinitions(SystemIni);
    return defs;
}

void FreeFormDefs()
{
    // The global is cleared before the delete, so nothing reaches the set through it while it is
    // being destroyed.
    TZorvFormDefs* defs = FormDefs;
    FormDefs = nullptr;
    delete defs;
}

TZorvFormDef* ChooseFormDef(TDataSet* DataSet, TZorvFormDef* FormDef)
{
    // Null for datasets other than the request table; a passed FormDef is then left unchanged.
    if (!FormDefs || !IsLogTable(DataSet))
        return nullptr;
    const TField* typeField = DataSet->FindField(fn_Req_Type);
    const QString type = typeField ? typeField->AsString() : QString();
    TZorvFormDef* target = FormDef;
    const bool made = !target;
    // A new form belongs to the owner of the dataset; a passed one is refilled for the current
    // row's type and returned.
    if (made)
        target = new TZorvFormDef(DataSet->Owner(), FormDefs->TableTitle, FormDefs);
    if (FormDefs->CopyFormDefForType(target, type))
        return target;
    // On failure only a form made here is deleted; the caller's own stays.
    if (made)
        delete target;
    return nullptr;
}
