/*
 * Keeps a list of named filter tables and carries it to and from INI text. m_names and m_tables
 * run in parallel, so whatever inserts into or removes from one must do the same to the other.
 * Indexes count from zero here, while the stored keys start at Tab1. Selecting a tab makes its
 * table current, hands it its columns and then reports it through OnTableChange. Whether there is
 * something to save follows from the tables' change flags and from the column mode remembered at
 * load.
 */
#include "controls/window/zorvtablist.h"

#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"

#include <algorithm>
#include <memory>

namespace {
const QString TabsSection = QStringLiteral("Tabs");
QString TabKey(int i) { return QStringLiteral("Tab") + QString::number(i); }
} // namespace

TZorvTabList::TZorvTabList(QObject* owner) : QObject(owner) {}

TZorvTabList::~TZorvTabList() { ClearTabs(); }

void TZorvTabList::ClearTabs()
{
    // The list owns these raw pointers, so a pointer got from GetTable or AddTab dangles after
    // this.
    for (TFilterTable* t : m_tables) {
        if (t->Active())
            t->Close();
        delete t;
    }
    m_tables.clear();
    m_names.clear();
}

TFilterTable* TZorvTabList::GetTable(int index) const
{
    return index >= 0 && index < Count() ? m_tables[size_t(index)] : nullptr;
}

QString TZorvTabList::TabName(int index) const { return index >= 0 && index < Count() ? m_names[index] : QString(); }

TFilterTable* TZorvTabList::AddTab(const QString& name, int index)
{
    // The list frees its tables; the owner's QObject tree must not free them twice.
    auto* t = new TFilterTable(nullptr);
    t->SetDatabaseName(Databasename);
    if (OnCreateTable)
        OnCreateTable(t);
    // An index equal to Count() is accepted and appends; one outside 0..Count() also lands at the
    // end, so the caller gets a table either way.
    if (index >= 0 && index <= Count()) {
        m_names.insert(index, name);
        m_tables.insert(m_tables.begin() + index, t);
    } else {
        m_names.append(name);
        m_tables.push_back(t);
    }
    return t;
}

void TZorvTabList::DeleteTab(int index)
{
    if (index < 0 || index >= Count())
        return;
    delete m_tables[size_t(index)];
    m_tables.erase(m_tables.begin() + index);
    m_names.removeAt(index);
}

bool TZorvTabList::LoadFromIniMemo(TIniMemo* memo)
{
    // The old tabs go before the text is checked, so a refused text leaves the list empty, not as
    // it was.
    m_currentIndex = -1;
    m_perTabColumnsAtLoad = m_perTabColumns;
    ClearTabs();
    // The writer writes the count, and each tab it counts with its view: a text whose
    // count promises tabs it does not hold was cut short (or made up) and is refused as
    // a whole, as is a file cut in the middle of a line.
    const QString countText = memo->ReadString(TabsSection, QStringLiteral("Count"), QString());
    // A missing or non-numeric count reads as 0. The check below tells a text with no tabs from
    // one that lost its count: the latter still has the Tabs section and a view for Tab1.
    const int n = StrToIntDef(countText, 0);
    if (memo->EndsMidLine() || n > MaxTabs || (countText.isEmpty() && memo->FindSection(TabsSection) >= 0
                                                && memo->FindSection(TabKey(1) + QStringLiteral(":Table")) >= 0))
        throw EDamagedIni(QStringLiteral("part of it is missing"));
    // Each promised view is looked up before the first table is created. With Count=3 and no
    // "Tab3:Table" section, nothing is loaded.
    for (int i = 1; i <= n; ++i)
        if (memo->FindSection(TabKey(i) + QStringLiteral(":Table")) < 0)
            throw EDamagedIni(QStringLiteral("part of it is missing"));
    QHash<QString, QString> names;
    memo->ReadSectionValues(TabsSection, names);
    try {
        for (int i = 1; i <= n; ++i) {
            const QString key = TabKey(i);
            const auto name = names.constFind(TIniMemo::KeyOf(key));
            // i - 1 equals Count() at this point, so tabs keep their stored order. A tab without a
            // stored name takes its key, such as "Tab2".
            TFilterTable* t = AddTab(name == names.constEnd() ? key : name.value(), i - 1);
            t->LoadFromIni(memo, key, nullptr, 0);
        }
    } catch (const EDamagedIni&) {
        ClearTabs();
        throw;
    }
    return Count() > 0;
}

void TZorvTabList::SaveToIniMemo(TIniMemo* memo)
{
    const bool memoField = memo->MemoField && !memo->TextOnly;
    if (memoField)
        memo->Load();
    // The stored count is only text: no more tabs are erased than can be read.
    const int m = std::min(memo->ReadInteger(TabsSection, QStringLiteral("Count"), 0), MaxTabs);
    // Erasing runs over the stored count, not the current one: if 5 tabs were stored and 3 remain,
    // the views of Tab4 and Tab5 must go too. The scratch table serves just to erase the sections.
    if (m > 0) {
        TFilterTable scratch;
        for (int i = 1; i <= m; ++i)
            if (memo->FindSection(TabKey(i) + QStringLiteral(":Table")) >= 0)
                scratch.EraseFromIni(memo, TabKey(i));
        memo->EraseSection(TabsSection);
    }
    SqueezeBlankLines(memo->Lines);
    for (int i = 1; i <= Count(); ++i) {
        const QString key = TabKey(i);
        memo->WriteString(TabsSection, key, m_names[i - 1]);
        memo->WriteInteger(TabsSection, key + QStringLiteral(".Position"), i - 1);
        TFilterTable* t = m_tables[size_t(i - 1)];
        // With shared columns the field lists are left out of the text, since SelectTab supplies
        // the default columns.
        t->IniOptions = m_perTabColumns ? 0 : excludeFields;
        t->SaveToIni(memo, key);
    }
    memo->WriteInteger(TabsSection, QStringLiteral("Count"), Count());
    if (memoField) {
        // Stored for real: a row that is not being edited is put into edit and posted
        // (the text alone would only change in memory and look saved).
        TDataSet* row = memo->MemoField->DataSet();
        // The state is taken before Edit() changes it. A row that was already being edited
        // receives the text but is not posted, which leaves that decision to whoever began the
        // edit.
        const bool browse = row && row->State() == dsBrowse;
        if (browse)
            row->Edit();
        memo->Save();
        if (browse)
            row->Post();
    }
}

void TZorvTabList::SelectTab(int index)
{
    m_currentIndex = index;
    if (index < 0)
        return;
    // An index past the end falls back to the first tab: with 3 tabs, 5 becomes 0. On an empty
    // list GetTable(0) then gives nullptr and OnTableChange is not called.
    if (index >= Count())
        m_currentIndex = index = 0;
    TFilterTable* t = GetTable(index);
    if (!t)
        return;
    // Shared columns overwrite the table's list on each selection; in per-tab mode the defaults
    // just fill an empty list. This has to precede ApplyVisibleFieldList, which is called for the
    // same table.
    if (!m_perTabColumns || t->FieldList.isEmpty()) {
        WriteTrace(QStringLiteral("ZorvTabList"), QStringLiteral("SetDefaultCols"));
        t->FieldList = m_defaultColumns;
    }
    WriteTrace(QStringLiteral("ZorvTabList"), t->FieldList.join(QLatin1Char(',')));
    ApplyVisibleFieldList(t, false);
    if (OnTableChange)
        OnTableChange(t);
}

void TZorvTabList::SetPerTabColumns(bool flag)
{
    // Switching on starts each tab from the default columns, and repeating it is a no-op so that
    // columns set per tab survive. Switching off drops the tabs' own lists.
    if (flag) {
        if (m_perTabColumns)
            return;
        for (TFilterTable* t : m_tables)
            t->FieldList = m_defaultColumns;
    } else {
        for (TFilterTable* t : m_tables)
            t->FieldList.clear();
    }
    m_perTabColumns = flag;
}

bool TZorvTabList::IsModified() const
{
    if (m_perTabColumns != m_perTabColumnsAtLoad)
        return true;
    // Changed columns count only in per-tab mode, as they are not saved otherwise.
    for (TFilterTable* t : m_tables)
        if (t->FiltersChanged || t->SortsChanged || t->TitleChanged || (m_perTabColumns && t->FieldsChanged))
            return true;
    return false;
}

// Shifts the remembered mode, not the current one: true makes it differ, so IsModified() reports a
// change; false makes both equal again.
void TZorvTabList::MarkColumnModeChanged(bool flag) { m_perTabColumnsAtLoad = flag ? !m_perTabColumns : m_perTabColumns; }

void TZorvTabList::ClearModified()
{
    // The column mode is not reset here; MarkColumnModeChanged(false) does that.
    for (TFilterTable* t : m_tables) {
        t->FiltersChanged = t->SortsChanged = t->TitleChanged = false;
        if (m_perTabColumns)
            t->FieldsChanged = false;
    }
}

void TZorvTabList::CloseInactiveTables()
{
    for (int i = 0; i < Count(); ++i)
        if (i != m_currentIndex && m_tables[size_t(i)]->Active())
            m_tables[size_t(i)]->Close();
}
