// The filtered table's view persistence in INI text and its field layout routines.
#include "data/filter/filtertable.h"

#include "data/inimemo.h"
#include "data/trace.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"

#include <QGuiApplication>
#include <algorithm>

namespace {

// An empty name gives bare section names such as "Table"; the name "Tab1" gives "Tab1:Table", so
// several views can share one memo without touching each other's sections.
QString Prefix(const QString& Name)
{
    return Name.isEmpty() ? QString() : Name + QLatin1Char(':');
}

// Override cursors form a stack, so the loop pops until none is left, those set by callers
// included. The cast fails when there is no application or it has no GUI, and the cursor calls are
// then skipped.
void ResetCursor()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
}

// The range test relies on the order of the TFieldType values from ftString to ftDateTime. A type
// inserted between them would count as simple too.
bool IsSimpleType(TFieldType t)
{
    return (t >= ftString && t <= ftDateTime) || t == ftAutoInc;
}

} // namespace

// Sections are erased before they are written, so that entries of an earlier save cannot mix with
// the new ones. An excluded field list, sort list or range therefore leaves an empty section,
// while excluded filters leave the stored filter sections as they were.
void TFilterTable::SaveToIni(TIniMemo* Memo, const QString& Name)
{
    // Checked ahead of the try block because the handler at the end asks Memo for its file name.
    if (!Memo)
        throw Exception(QStringLiteral("Null ini file pointer."));
    const QString p = Prefix(Name);
    const QString table = p + QStringLiteral("Table");
    try {
        Memo->EraseSection(table);
        Memo->WriteString(table, QStringLiteral("TableName"), TableName());
        Memo->WriteString(table, QStringLiteral("DatabaseName"), DatabaseName());
        Memo->WriteInteger(table, QStringLiteral("TableType"), int(TableType()));
        // One of the two keys is written, never both. LoadFromIni reads IndexName first and turns
        // to IndexFieldNames when no index name results.
        if (!IndexName().isEmpty())
            Memo->WriteString(table, QStringLiteral("IndexName"), IndexName());
        else
            Memo->WriteString(table, QStringLiteral("IndexFieldNames"), IndexFieldNames());
        Memo->WriteBool(table, QStringLiteral("SortOrFilter"), m_sortOrFilter);

        const QString fields = p + QStringLiteral("Fields");
        Memo->EraseSection(fields);
        if (!(IniOptions & excludeFields)) {
            // A chosen field list wins over the state of the fields. Without one, the visible
            // simple fields are stored, except those that carry the 0x8000 bit in their tag.
            if (!FieldList.isEmpty()) {
                for (const QString& n : FieldList)
                    Memo->WriteInteger(fields, n, 1);
            } else {
                for (int i = 0; i < FieldCount(); ++i) {
                    TField* f = Fields(i);
                    if (f->Visible() && IsSimpleType(f->DataType()) && !(f->Tag() & 0x8000))
                        Memo->WriteInteger(fields, f->FieldName(), 1);
                }
            }
        }
        if (!(IniOptions & excludeFilters))
            Filters->SaveToIni(Memo, Name);

        const QString sorts = p + QStringLiteral("Sorts");
        Memo->EraseSection(sorts);
        // A sort is stored as a key with an empty value; LoadViewFromIni reads back the key names
        // alone.
        if (!(IniOptions & excludeSorts))
            for (const QString& s : Sorts)
                Memo->WriteString(sorts, s, QString());

        const QString range = p + QStringLiteral("Range");
        Memo->EraseSection(range);
        if (!(IniOptions & excludeRanges)) {
            // The handler works on a copy, so what it changes reaches the text but leaves
            // RangeList as it is.
            QStringList copy = RangeList;
            if (BeforeIniSaveRange)
                BeforeIniSaveRange(this, copy);
            // The active flag goes to the table section and the lines to the range section. With
            // ranges excluded the flag is absent, as the table section was erased above.
            Memo->WriteBool(table, QStringLiteral("Range"), m_rangeActive);
            for (const QString& line : copy) {
                // The split is at the first equals sign: "A=B=C" is written with the key "A" and
                // the value "B=C". A line without one becomes a key with an empty value.
                const int eq = line.indexOf(QLatin1Char('='));
                if (eq < 0)
                    Memo->WriteString(range, line, QString());
                else
                    Memo->WriteString(range, line.left(eq), line.mid(eq + 1));
            }
        }
        if (!(IniOptions & excludeTitle)) {
            // The count is written even when it is zero, and empty lines are written too, because
            // the reader treats a counted line without a key as damage.
            Memo->WriteInteger(table, QStringLiteral("TitleLines"), TitleLines.count());
            for (int i = 0; i < TitleLines.count(); ++i)
                Memo->WriteString(table, QStringLiteral("TitleLine.") + QString::number(i), TitleLines[i]);
        }
    } catch (const Exception&) {
        // Override cursors are dropped before the error travels on, so that a wait cursor does not
        // stay on screen. The caller gets one message that names the table and the file in place
        // of the original error.
        ResetCursor();
        throw Exception(QStringLiteral("Unable to save table: ") + DatabaseName() + TableName() + QLatin1Char('\r')
                        + QStringLiteral("File: ") + Memo->FileName());
    }
}

// The order matters: the table is closed, then named, then given its index, its view and last its
// fields. Failure is reported by exception; the result is true whenever the call returns.
bool TFilterTable::LoadFromIni(TIniMemo* Memo, const QString& Name, TDataSet* Template, int Mode)
{
    const QString table = Prefix(Name) + QStringLiteral("Table");
    try {
        // Unlike in SaveToIni, this check lies inside the try block, so a null memo surfaces as
        // the general "Unable to read table information" error. That is why the handler tests Memo
        // before asking for its file name.
        if (!Memo)
            throw Exception(QStringLiteral("Null ini file pointer."));
        if (Active())
            Close();
        // Each of the table's properties falls back to its present value when the key is missing.
        QString tableName = Memo->ReadString(table, QStringLiteral("TableName"), TableName());
        // Oracle keeps unquoted names in upper case, so a name saved in another case is brought to
        // that form.
        if (IsOracle())
            tableName = tableName.toUpper();
        SetTableName(tableName);
        SetDatabaseName(Memo->ReadString(table, QStringLiteral("DatabaseName"), DatabaseName()));
        SetTableType(TTableType(Memo->ReadInteger(table, QStringLiteral("TableType"), int(TableType()))));
        // A saved view opens on the program's data database, once the start-up named it.
        if (!DataDatabaseName.isEmpty())
            SetDatabaseName(DataDatabaseName);
        QString index = Memo->ReadString(table, QStringLiteral("IndexName"), QString());
        // The stored name passes through the mapping for this table before it is set. The check
        // that follows asks the table, not the local variable, whether an index name is in force.
        MapIndexName(TableName(), index);
        SetIndexName(index);
        if (IndexName().isEmpty())
            TTable::SetIndexFieldNames(Memo->ReadString(table, QStringLiteral("IndexFieldNames"), QString()));
        // Everything is reset here because LoadViewFromIni skips the excluded parts, and those
        // would otherwise keep the sorts, filters or range of the previous table.
        m_sortOrFilter = false;
        m_rangeActive = false;
        RangeList.clear();
        Sorts.clear();
        Filters->Clear();
        Filters->BindDataSet(this);
        LoadViewFromIni(Memo, Name);
        // The table is opened after the filters, sorts and range are in place, and before the
        // field layout, which then works on the fields of the open table.
        if (Mode == vlmOpenAndLayout)
            Open();
        // In this mode FieldList is filled and nothing else: no fields are created, shown or
        // moved. The other modes apply the list to the fields as well.
        if (Mode == vlmFieldList)
            ReadFieldsSection(Memo, Name);
        else
            LoadFieldsFromIni(Memo, Name);
        // Passing false takes labels and widths from the template but leaves the order and
        // visibility just read from the text.
        if (Template)
            CopyFieldLayout(this, Template, false);
    } catch (const EDamagedIni&) {
        // The text itself is damaged: said as such, not as a table that cannot be read.
        ResetCursor();
        throw;
    } catch (const Exception&) {
        ResetCursor();
        throw Exception(QStringLiteral("Unable to read table information: ") + QLatin1Char('\r') + QStringLiteral("File: ")
                        + (Memo ? Memo->FileName() : QString()));
    }
    return true;
}

// Parts excluded by IniOptions keep whatever the table held before the call. The sort-or-filter
// flag is settled last, since it depends on the sorts and filters loaded here.
void TFilterTable::LoadViewFromIni(TIniMemo* Memo, const QString& Name)
{
    const QString p = Prefix(Name);
    const QString table = p + QStringLiteral("Table");
    if (!(IniOptions & excludeFilters))
        Filters->LoadFromIni(Memo, Name);
    if (!(IniOptions & excludeSorts)) {
        QStringList sorts;
        Memo->ReadSection(p + QStringLiteral("Sorts"), sorts);
        // The names are mapped before the check against the structure, so that the check sees them
        // in their mapped form.
        MapLegacyFieldNames(sorts);
        if (FieldCount() == 0 && FieldDefs().Count() == 0 && !TableName().isEmpty()) {
            // The structure tells which sort fields still exist, also before opening.
            try {
                FieldDefs().Update();
            } catch (const Exception& e) {
                // Without the structure every stored sort is kept; opening the table
                // reports why it cannot be read.
                TraceIgnored(QStringLiteral("View"), e);
            }
        }
        if (FieldCount() > 0 || FieldDefs().Count() > 0) {
            // Walking backwards keeps the positions still to be visited unchanged when an entry is
            // removed. A sort stays if either the fields or the field definitions know its name.
            for (int i = sorts.count() - 1; i >= 0; --i)
                if (!FindField(sorts[i]) && FieldDefs().IndexOf(sorts[i]) < 0)
                    sorts.removeAt(i);
        }
        Sorts = sorts;
    }
    if (!(IniOptions & excludeRanges)) {
        QStringList lines;
        Memo->ReadSectionLines(p + QStringLiteral("Range"), lines);
        // Here the handler's changes do stay with the table, since the lines it returns become
        // RangeList.
        if (BeforeIniOpenRange)
            BeforeIniOpenRange(this, lines);
        RangeList = lines;
        // RangeList must be filled first, so that switching the range on finds the new lines.
        SetRangeActive(Memo->ReadBool(table, QStringLiteral("Range"), false));
    }
    if (!(IniOptions & excludeTitle)) {
        TitleLines.clear();
        // The section is read once. The count is only text: never more lines than the
        // section holds.
        QHash<QString, QString> values;
        Memo->ReadSectionValues(table, values);
        // A missing or unreadable count reads as 0 and gives no titles. The size test is a coarse
        // bound, as the section also holds other keys: a count of 50 in a section of 9 values
        // fails at once, and the loop below finds smaller gaps.
        const int n = StrToIntDef(values.value(TIniMemo::KeyOf(QStringLiteral("TitleLines"))), 0);
        if (n > int(values.size()))
            throw EDamagedIni(QStringLiteral("part of it is missing"));
        for (int i = 0; i < n; ++i) {
            const auto line = values.constFind(TIniMemo::KeyOf(QStringLiteral("TitleLine.") + QString::number(i)));
            // The writer writes every line it counts, an empty one too.
            if (line == values.constEnd())
                throw EDamagedIni(QStringLiteral("part of it is missing"));
            // Empty lines must be present in the text but are not taken over: three stored lines
            // with an empty one in the middle load as two.
            if (!line.value().isEmpty())
                TitleLines << line.value();
        }
    }
    Filters->BindDataSet(this);
    // The stored flag says how the view was served when it was saved, the filters the
    // program adds for the user who saved it (a restriction) included: a view saved
    // sorted or filtered with neither sorts nor filters of its own is whole. For this
    // reader, a view with neither never scans.
    if (!Sorts.isEmpty() || Filters->HasFilters())
        SetSortOrFilter(Memo->ReadBool(table, QStringLiteral("SortOrFilter"), false));
    else
        SetSortOrFilter(false);
}

// Rebuilds FieldList from lines of the form "name=1", keeping their order, which later becomes the
// column order. Lines without an equals sign or with another value are left out.
void TFilterTable::ReadFieldsSection(TIniMemo* Memo, const QString& Name)
{
    QStringList lines;
    Memo->ReadSectionLines(Prefix(Name) + QStringLiteral("Fields"), lines);
    MapNameValueList(lines);
    FieldList.clear();
    for (const QString& line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        QString value = line.mid(eq + 1);
        // Anything after a second equals sign is cut off, so "CITY=1=x" still lists CITY.
        const int eq2 = value.indexOf(QLatin1Char('='));
        if (eq2 >= 0)
            value = value.left(eq2);
        if (value == QLatin1String("1"))
            FieldList << line.left(eq);
    }
}

void TFilterTable::LoadFieldsFromIni(TIniMemo* Memo, const QString& Name)
{
    ReadFieldsSection(Memo, Name);
    // A view stored without a table (a tab whose table was never chosen) reads back as
    // such: there is no structure to lay out, and asking for one would fail the read.
    if (FieldCount() == 0 && !TableName().isEmpty())
        RecreateFieldsFromDefs(this);
    // Passing true lets blob fields show when the list names them.
    ApplyVisibleFieldList(this, true);
}

// Removes the same four sections that SaveToIni writes itself; the sections of the filters are
// left to EraseFilterSections.
void TFilterTable::EraseFromIni(TIniMemo* Memo, const QString& Name)
{
    const QString p = Prefix(Name);
    EraseFilterSections(Memo, Name);
    for (const char* s : {"Table", "Fields", "Sorts", "Range"})
        Memo->EraseSection(p + QLatin1String(s));
}

// The list records visibility and order together, and ApplyVisibleFieldList restores both. If no
// field is visible the list ends up empty, which that function takes as "no list" and answers by
// showing the simple fields.
void TFilterTable::StoreVisibleFields()
{
    FieldList.clear();
    for (int i = 0; i < FieldCount(); ++i)
        if (Fields(i)->Visible())
            FieldList << Fields(i)->FieldName();
}

// Works in three steps that build on each other: set the visibility, order the fields by the list,
// then move the key fields to the front. Fields are created from the definitions first if the
// table has none.
void ApplyVisibleFieldList(TFilterTable* Table, bool WithBlobs)
{
    if (!Table)
        return;
    if (Table->FieldCount() == 0 && !Table->TableName().isEmpty())
        RecreateFieldsFromDefs(Table);
    if (Table->FieldList.isEmpty()) {
        // No field list (a view saved without one): the simple fields show, captioned
        // from their names, rather than no field at all.
        for (int i = 0; i < Table->FieldCount(); ++i) {
            TField* f = Table->Fields(i);
            f->SetDisplayLabel(FieldNameToCaption(f->FieldName()));
            f->SetVisible(IsSimpleType(f->DataType()));
        }
    }
    // The second condition skips the loop for an empty list, which would otherwise hide the simple
    // fields just shown.
    for (int i = 0; i < Table->FieldCount() && !Table->FieldList.isEmpty(); ++i) {
        TField* f = Table->Fields(i);
        const bool listed = Table->FieldList.contains(f->FieldName(), Qt::CaseInsensitive);
        const TFieldType t = f->DataType();
        // The range relies on the order of the type values from ftBytes to ftGraphic. Such fields
        // need both a place in the list and the caller's consent.
        const bool blob = t == ftUnknown || (t >= ftBytes && t <= ftGraphic);
        f->SetVisible(blob ? listed && WithBlobs : listed);
    }
    int pos = 0;
    // The position advances only for names that exist, so a stale name leaves no gap: with the
    // list A, X, B and no field X, A gets 0 and B gets 1.
    for (const QString& n : Table->FieldList)
        if (TField* f = Table->FindField(n))
            f->SetIndex(pos++);
    // The key fields always come first.
    TIndexDef* primary = Table->IndexDefs().Primary();
    if (primary) {
        // This must follow the ordering by the list, which would otherwise push the keys back. The
        // fields of the primary index keep their order within the index.
        int at = 0;
        for (const QString& n : primary->FieldList())
            if (TField* f = Table->FindField(n))
                f->SetIndex(at++);
    } else {
        // Without a primary index the ID field takes the front place, looked up by its name if it
        // is not assigned yet.
        TField* id = Table->IDField;
        if (!id && !Table->IDFieldName.isEmpty())
            id = Table->FindField(Table->IDFieldName);
        if (id)
            id->SetIndex(0);
    }
}

// Takes as much as the source can give: any data set supplies fields, a TTable also its table and
// index, and a filter table its sorts, filters, range and titles too. The copy is left closed.
void TFilterTable::CopyFrom(TDataSet* Source)
{
    if (!Source)
        return;
    Close();
    m_rangeActive = false;
    RangeList.clear();
    auto* srcTable = dynamic_cast<TTable*>(Source);
    auto* srcFilter = dynamic_cast<TFilterTable*>(Source);
    if (srcTable) {
        SetDatabaseName(srcTable->DatabaseName());
        SetSessionName(srcTable->SessionName());
        SetMasterFields(srcTable->MasterFields());
        SetTableName(srcTable->TableName());
        SetTableType(srcTable->TableType());
    }
    // Whatever the source allows, the copy is opened shared and for reading.
    SetExclusive(false);
    SetReadOnly(true);
    Sorts.clear();
    if (Source->ClassName() != QLatin1String("TTable") && srcFilter) {
        Sorts = srcFilter->Sorts;
        m_sortOrFilter = false;
        Translations = srcFilter->Translations;
    }
    if (srcTable) {
        // An index name takes precedence; the index field names serve only when there is none, as
        // in the stored form of a view.
        const QString index = srcFilter ? srcFilter->IndexName() : srcTable->IndexName();
        if (!index.isEmpty())
            SetIndexName(index);
        else
            TTable::SetIndexFieldNames(srcTable->IndexFieldNames());
    }
    // The old fields go before the new definitions arrive, so that no field of the former table
    // remains beside those created from the source.
    DestroyFields();
    FieldDefs().Assign(Source->FieldDefs());
    CreateFieldsFromDefs();
    for (int i = 0; i < Source->FieldCount(); ++i) {
        TField* s = Source->Fields(i);
        TField* f = FindField(s->FieldName());
        // The definitions may not cover every field of the source, a calculated one for example,
        // so what is still missing is created one by one.
        if (!f)
            f = CreateField(s->FieldName(), s->DataType(), s->Size(), s->FieldKind());
        // The target may hold fewer fields than the source at this point: with 3 fields so far,
        // source position 5 is limited to 2.
        f->SetIndex(std::min(i, FieldCount() - 1));
        f->SetDisplayLabel(s->DisplayLabel());
        f->SetVisible(s->Visible());
        f->SetCalculated(s->Calculated());
        f->SetDisplayWidth(s->DisplayWidth());
        f->SetTag(s->Tag());
        f->OnGetText = s->OnGetText;
        f->GetTextShowsValue = s->GetTextShowsValue;
    }
    BeforeOpen = srcFilter ? srcFilter->BeforeOpen : Source->BeforeOpen;
    OnCalcFields = Source->OnCalcFields;
    SetAutoCalcFields(Source->AutoCalcFields());
    if (srcFilter) {
        FieldList = srcFilter->FieldList;
        Filters->Assign(*srcFilter->Filters);
        RangeList = srcFilter->RangeList;
        m_rangeActive = srcFilter->RangeActive();
        m_sortOrFilter = srcFilter->SortOrFilter();
        TitleLines = srcFilter->TitleLines;
    }
}

// Fields are matched by name, and those the target lacks are skipped. Without WithOrder the target
// keeps its own order and visibility.
void CopyFieldLayout(TDataSet* Target, TDataSet* Source, bool WithOrder)
{
    if (!Target || !Source)
        return;
    for (int i = 0; i < Source->FieldCount(); ++i) {
        TField* s = Source->Fields(i);
        TField* t = Target->FindField(s->FieldName());
        if (!t)
            continue;
        t->SetDisplayLabel(s->DisplayLabel());
        t->SetDisplayWidth(s->DisplayWidth());
        if (WithOrder) {
            t->SetIndex(std::min(s->Index(), Target->FieldCount() - 1));
            t->SetVisible(s->Visible());
        }
    }
}

namespace {

// The caption made word by word (any characters, with the full case mappings).
QString CaptionOfWords(const QString& Name)
{
    // At most one underscore is removed from each end. "_ORDER_NO_" becomes "ORDER_NO" here and
    // "Order No" in the end.
    QString n = Name;
    if (n.startsWith(QLatin1Char('_')))
        n.remove(0, 1);
    if (n.endsWith(QLatin1Char('_')))
        n.chop(1);
    QStringList words;
    QString word;
    auto flush = [&] {
        // Empty words are skipped, so doubled separators add no extra space. The first letter is
        // raised as a string because its upper case may be longer than one character, as with the
        // German sharp s.
        if (!word.isEmpty())
            words << word.left(1).toUpper() + word.mid(1).toLower();
        word.clear();
    };
    for (QChar c : n) {
        if (c == QLatin1Char('_') || c == QLatin1Char(' '))
            flush();
        else
            word += c;
    }
    // The last word has no separator after it and would be lost without this call.
    flush();
    return words.join(QLatin1Char(' '));
}

} // namespace

// Turns "CUST_NAME" into "Cust Name". Underscores and spaces both separate words, and the first
// letter of a word is raised while the rest is lowered.
QString FieldNameToCaption(const QString& Name)
{
    // Field names are plain ASCII: their caption is made in one pass. Any other name
    // goes word by word.
    qsizetype from = Name.startsWith(QLatin1Char('_')) ? 1 : 0;
    qsizetype to = Name.size();
    // The test against from covers the name "_": its single underscore is already taken by the
    // start, the range is empty, and so is the caption.
    if (to > from && Name.at(to - 1) == QLatin1Char('_'))
        --to;
    QString result;
    bool ascii = true;
    for (qsizetype i = 0; i < Name.size() && ascii; ++i)
        ascii = Name.at(i).unicode() < 0x80;
    if (ascii) {
        // The caption cannot outgrow this size, because each space written stands for at least one
        // separator read.
        result.reserve(to - from);
        bool wordStart = true;
        for (qsizetype i = from; i < to; ++i) {
            const char16_t c = Name.at(i).unicode();
            if (c == u'_' || c == u' ') {
                wordStart = true;
                continue;
            }
            // The space is written when the next word begins, not when a separator is met, so
            // "A__B" gives "A B" and trailing separators leave nothing behind.
            if (wordStart && !result.isEmpty())
                result += QLatin1Char(' ');
            if (wordStart)
                result += QChar(c >= u'a' && c <= u'z' ? c - 32 : c);
            else
                result += QChar(c >= u'A' && c <= u'Z' ? c + 32 : c);
            wordStart = false;
        }
    } else {
        result = CaptionOfWords(Name);
    }
    // Compared after the case is settled, so "DESC", "desc" and "_Desc" all match. The whole
    // caption must match: "DESC_NO" stays "Desc No".
    if (result == QLatin1String("Desc"))
        result = QStringLiteral("Description");
    else if (result == QLatin1String("Mi"))
        result = QStringLiteral("MI");
    return result;
}

// Starts from the display label, not the field name, so a label set earlier is what gets recased.
// A null field gives an empty caption.
QString GetFieldCaption(const TField* Field)
{
    return Field ? FieldNameToCaption(Field->DisplayLabel()) : QString();
}
