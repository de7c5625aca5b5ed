#include "data/filter/filterlist.h"

#include "data/filter/datasetservices.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/filter/zorvvariable.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/dataset.h"

#include <algorithm>
#include <cmath>

namespace {

// The Tag bit that marks fields used by a filter.
constexpr int FilterFieldTag = 2;

QString SectionPrefix(const QString& Name)
{
    return Name.isEmpty() ? QString() : Name + QLatin1Char(':');
}

QString FiltersSection(const QString& Name)
{
    return SectionPrefix(Name) + QStringLiteral("Filters");
}

QString DetailSection(const QString& Name)
{
    return FiltersSection(Name) + QStringLiteral(".Detail");
}

// Reads a stored number written with "." (or, by older writers, ","); false for any
// other text.
bool ReadStoredNumber(const QString& Text, double& Value)
{
    if (Text.isEmpty() || !IsNumberText(Text))
        return false;
    QString text = Text;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    Value = text.toDouble(&ok);
    return ok;
}

bool IsDateKind(unsigned char Kind)
{
    return Kind == ftDate || Kind == ftDateTime;
}

// The form a value takes in the INI text, by field kind.
QString StoredValue(const QString& Value, unsigned char Kind)
{
    if (IsDateKind(Kind)) {
        if (IsDateVariable(Value))
            return Value;
        const TDateTime value = TextToDateOrNumber(Value, Kind == ftDateTime);
        if (value == 0)
            return Value;
        // A date-time keeps its time of day; whole days are written as day numbers.
        if (Kind == ftDateTime && value != std::trunc(value))
            return FloatToStrPoint(value);
        return FloatToStrPoint(std::trunc(value));
    }
    if (Kind == ftTime) {
        TDateTime value = 0;
        if (TryStrToTime(Value.trimmed(), value))
            return FloatToStrPoint(value);
        return Value;
    }
    return Value;
}

// A value as loaded: the older "[$Name]" form of a variable reads as "[Name]"; any other
// text, "[$" included, stays exactly as it was saved.
QString LoadedValue(const QString& Value)
{
    const QString variable = NormalizeVariable(Value);
    if (variable == Value)
        return Value;
    QString name;
    int offset = 0;
    ParseVariable(variable, name, offset);
    if (IsDateVariable(variable) || name.compare(QLatin1String("Current User"), Qt::CaseInsensitive) == 0)
        return variable;
    return Value;
}

// The form a stored value takes in memory (what the user sees and edits), by field kind.
QString DisplayValue(const QString& Value, unsigned char Kind)
{
    if (IsDateKind(Kind)) {
        if (IsDateVariable(Value))
            return Value;
        double number = 0;
        if (!ReadStoredNumber(Value, number))
            return Value;
        if (Kind == ftDateTime && number != std::trunc(number))
            return DateTimeToStr(number);
        return DateToStr(number);
    }
    if (Kind == ftTime) {
        double number = 0;
        if (ReadStoredNumber(Value, number))
            return TimeToStr(number);
        return Value;
    }
    return Value;
}

// The value of a name=value line list for Name (ignoring case); empty when not listed.
QString MapValue(const QStringList& Map, const QString& Name)
{
    for (const QString& line : Map) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        if (line.left(eq).compare(Name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

// The field name of a key of the Filters section: the key without its position, the
// digits after its last "."; a field name may hold dots itself ("Log.Status_.1"). A key
// without that ending keeps the older reading: up to its first ".", or whole.
QString FieldNameOfKey(const QString& Key)
{
    const qsizetype last = Key.lastIndexOf(QLatin1Char('.'));
    if (last < 0)
        return Key;
    bool number = last + 1 < Key.size();
    for (qsizetype i = last + 1; i < Key.size() && number; ++i)
        number = Key.at(i).isDigit();
    if (number)
        return Key.left(last);
    return Key.left(Key.indexOf(QLatin1Char('.')));
}

bool HoldsLineBreak(const QString& Text)
{
    return Text.contains(QLatin1Char('\r')) || Text.contains(QLatin1Char('\n'));
}

// A list the INI form cannot hold as it is is refused before anything is written: a
// line break would come back as a blank, and a field name that ends its key line early
// or makes it no key line would come back as another field or not at all.
void CheckStorable(const TFilterItem& Item)
{
    const QString& name = Item.FieldName;
    if (HoldsLineBreak(name) || name.contains(QLatin1Char('=')) || name.startsWith(QLatin1Char('[')) ||
        name.startsWith(QLatin1Char(' ')))
        throw Exception(QStringLiteral("The filter on the field \"%1\" cannot be saved: a field name cannot hold "
                                       "a line break or \"=\", nor start with \"[\" or a blank.")
                            .arg(name));
    for (const QString& value : Item.Values) {
        if (HoldsLineBreak(value))
            throw Exception(QStringLiteral("The filter on the field \"%1\" cannot be saved: its value \"%2\" holds "
                                           "a line break. Filter values are saved as one line each.")
                                .arg(name, value));
    }
}

} // namespace

QString SpaceString(int N)
{
    return N < 1 ? QString() : QString(N, QLatin1Char(' '));
}

void EraseFilterSections(TIniMemo* Memo, const QString& Name)
{
    Memo->EraseSection(FiltersSection(Name));
    Memo->EraseSection(DetailSection(Name));
}

// --- TFilterItem (model part) ----------------------------------------------------

void TFilterItem::Assign(const TFilterItem& Source)
{
    Values = Source.Values;
    Kind = Source.Kind;
    FieldName = Source.FieldName;
    MatchCase = Source.MatchCase;
    MatchWhole = Source.MatchWhole;
    MatchNot = Source.MatchNot;
    Changed = Source.Changed;
    ExcludeStart = Source.ExcludeStart;
    ExcludeEnd = Source.ExcludeEnd;
    Level = Source.Level;
}

bool TFilterItem::IsBlank() const
{
    if (Kind == fkRange) {
        if (Values.isEmpty())
            return true;
        return Values.at(0).isEmpty() && (Values.size() < 2 || Values.at(1).isEmpty());
    }
    for (const QString& value : Values) {
        if (!value.isEmpty())
            return false;
    }
    return true;
}

// --- TFilterList -----------------------------------------------------------------

TFilterList::TFilterList() = default;
TFilterList::~TFilterList() = default;

TFilterItem* TFilterList::Add(TFilterItem* Item)
{
    Item->List = this;
    m_items.emplace_back(Item);
    return Item;
}

TFilterItem* TFilterList::Insert(int Index, TFilterItem* Item)
{
    Index = std::clamp(Index, 0, Count());
    Item->List = this;
    m_items.emplace(m_items.begin() + Index, Item);
    return Item;
}

void TFilterList::Delete(int Index)
{
    m_items.erase(m_items.begin() + Index);
}

int TFilterList::IndexOf(const TFilterItem* Item) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items[size_t(i)].get() == Item)
            return i;
    }
    return -1;
}

void TFilterList::Clear()
{
    m_items.clear();
}

int TFilterList::NextLevel() const
{
    return m_items.empty() ? 1 : m_items.back()->Level + 1;
}

TFilterItem* TFilterList::AddItem()
{
    auto* item = new TFilterItem;
    item->Level = Count();
    return Add(item);
}

TFilterItem* TFilterList::AddValue(const QString& FieldName, const QString& Value)
{
    auto* item = new TFilterItem;
    item->FieldName = FieldName;
    item->Values.append(Value);
    item->Level = NextLevel();
    return Add(item);
}

TFilterItem* TFilterList::AddFirstValue(const QString& FieldName, const QString& Value)
{
    TFilterItem* item = AddValue(FieldName, Value);
    item->Level = 1;
    return item;
}

TFilterItem* TFilterList::AddRange(const QString& FieldName, const QString& Start,
                                   const QString& End)
{
    auto* item = new TFilterItem;
    item->FieldName = FieldName;
    item->Kind = fkRange;
    item->Values << Start << End;
    item->Level = NextLevel();
    return Add(item);
}

void TFilterList::AddValueList(const QString& FieldName, const QString& Text)
{
    QStringList words;
    SplitWords(Text, words);
    auto* item = new TFilterItem;
    item->FieldName = FieldName;
    item->Level = 1;
    if (words.size() > 1) {
        item->Kind = fkValueList;
        item->Values = words;
    } else {
        item->Values.append(Text);
    }
    Add(item);
}

void TFilterList::AddValues(const QString& FieldName, const QString& Text, int Level)
{
    QStringList words;
    SplitWords(Text, words);
    if (words.size() <= 1) {
        TFilterItem* item = Add(new TFilterItem);
        item->FieldName = FieldName;
        item->Values.append(Text);
        item->Level = Level;
        return;
    }
    for (int i = 0; i < words.size(); ++i) {
        TFilterItem* item = Add(new TFilterItem);
        item->FieldName = FieldName;
        item->Values.append(words.at(i));
        item->Level = Level + i;
    }
}

bool TFilterList::IndexOfField(const QString& FieldName, int& Index) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetItem(i)->FieldName.compare(FieldName, Qt::CaseInsensitive) == 0) {
            Index = i;
            return true;
        }
    }
    Index = -1;
    return false;
}

bool TFilterList::IndexOfMergedField(const QString& FieldName, int& Index)
{
    return FieldLookupList()->IndexOfField(FieldName, Index);
}

void TFilterList::DeleteField(const QString& FieldName)
{
    int index = -1;
    if (!IndexOfField(FieldName, index))
        return;
    const int level = GetItem(index)->Level;
    for (int i = index + 1; i < Count() && GetItem(i)->Level > level; ++i)
        GetItem(i)->Level -= 1;
    Delete(index);
}

void TFilterList::Assign(const TFilterList& Source)
{
    Clear();
    for (const auto& item : Source.m_items) {
        TFilterItem* copy = Add(new TFilterItem);
        copy->Assign(*item);
    }
    FieldMap = Source.FieldMap;
}

// --- binding and merging ---------------------------------------------------------

void TFilterList::BindDataSet(TDataSet* DataSet)
{
    if (auto* info = dynamic_cast<TFilterDataSetInfo*>(DataSet)) {
        IsFilterTable = info->IsFilterTableDataSet();
        TableName = info->FilterTableName();
    } else {
        IsFilterTable = false;
    }
    this->DataSet = DataSet;
    for (const auto& item : m_items) {
        item->Field = nullptr;
        if (!DataSet)
            continue;
        if (MappedDataSet) {
            const QString mapped = MapValue(FieldMap, item->FieldName);
            if (!mapped.isEmpty())
                item->Field = MappedDataSet->FindField(mapped);
        }
        if (!item->Field)
            item->Field = DataSet->FindField(item->FieldName);
    }
    if (DataSet)
        TagFilterFields();
}

void TFilterList::TagFilterFields()
{
    if (MergeExtraFilters(false))
        m_mergedList->TagFilterFields();
    for (const auto& item : m_items) {
        if (item->Field)
            item->Field->SetTag(item->Field->Tag() | FilterFieldTag);
    }
}

bool TFilterList::HasFilters()
{
    if (!m_items.empty())
        return true;
    IDataSetServices* services = DataSetServices(DataSet);
    if (!services)
        return false;
    TFilterList* extra = services->ExtraFilters(DataSet);
    return extra && extra->Count() > 0;
}

bool TFilterList::HasHookFilters()
{
    IDataSetServices* services = DataSet ? DataSetServices(DataSet) : nullptr;
    if (!services)
        return false;
    TFilterList* extra = services->ExtraFilters(DataSet);
    return extra && extra->Count() > 0;
}

bool TFilterList::MergeExtraFilters(bool IncludeOwn)
{
    if (IsMergedList || IsRangeList)
        return false;

    TFilterList* range = nullptr;
    if (auto* info = dynamic_cast<TFilterDataSetInfo*>(DataSet)) {
        range = info->BypassRangeFilters();
        if (range && range->Count() == 0)
            range = nullptr;
    }
    TFilterList* extra = nullptr;
    if (IDataSetServices* services = DataSet ? DataSetServices(DataSet) : nullptr) {
        extra = services->ExtraFilters(DataSet);
        if (extra && extra->Count() == 0)
            extra = nullptr;
    }
    if (!range && !extra)
        return false;

    if (!m_mergedList) {
        m_mergedList = std::make_unique<TFilterList>();
        m_mergedList->IsMergedList = true;
    }
    TFilterList* merged = m_mergedList.get();
    merged->Clear();
    // The extra conditions are read like this list's own items: through the same field
    // map, value source and calculated-field handler.
    merged->MappedDataSet = MappedDataSet;
    merged->FieldMap = FieldMap;
    merged->FieldValueProc = FieldValueProc;
    merged->OnCalcFieldMatch = OnCalcFieldMatch;
    merged->TableName = TableName;
    if (range)
        merged->AppendListCopy(*range);
    if (extra)
        merged->AppendListCopy(*extra);
    if (IncludeOwn)
        merged->AppendListCopy(*this);
    merged->BindDataSet(DataSet);
    return true;
}

TFilterItem* TFilterList::AppendCopy(const TFilterItem& Source, int Base)
{
    TFilterItem* copy = Add(new TFilterItem);
    copy->Assign(Source);
    copy->Preset = Source.Preset;
    copy->PresetResult = Source.PresetResult;
    copy->Level = Base + Source.Level;
    if (copy->Level == 0)
        copy->Level = 1;
    return copy;
}

void TFilterList::AppendListCopy(const TFilterList& Source)
{
    const int base = m_items.empty() ? 0 : m_items.back()->Level;
    for (const auto& item : Source.m_items)
        AppendCopy(*item, base);
}

TFilterList* TFilterList::FieldLookupList()
{
    return MergeExtraFilters(true) ? m_mergedList.get() : this;
}

void TFilterList::QueryFieldNames(QString& Text)
{
    QStringList names;
    TFilterList* list = FieldLookupList();
    for (const auto& item : list->m_items) {
        if (!IsSQL || !item->Field || item->Field->Calculated())
            names.append(item->FieldName.toLower());
    }
    Text = names.join(QLatin1Char('\n'));
}

void TFilterList::AllFieldNames(QString& Text)
{
    QStringList names;
    TFilterList* list = FieldLookupList();
    for (const auto& item : list->m_items) {
        if (!IsSQL
            || (item->Field && !item->Field->IsBlob() && !item->Field->Calculated()))
            names.append(item->FieldName.toLower());
    }
    Text = names.join(QLatin1Char('\n'));
}

bool TFilterList::AllItemsInSQL()
{
    TFilterList* list = FieldLookupList();
    for (const auto& item : list->m_items) {
        if (!item->Field)
            return false;
        if (!item->Field->Calculated())
            continue;
        IDataSetServices* services = DataSetServices(DataSet);
        if (!services)
            return false;
        QString sql;
        services->CalcFieldSQL(item.get(), DataSet, sql);
        if (sql.isEmpty())
            return false;
    }
    return true;
}

// --- INI form ----------------------------------------------------------------------

// A list the form cannot hold as it is (a value with a line break; a field name with a
// line break or "=", or starting with "[" or a blank) raises an Exception naming the
// field, and nothing is written. Loading takes the field name as the key without its
// position, and a range has a second value when its "RangeEnd" key is there, empty or
// not: a view loads meaning what it meant when it was saved.
void TFilterList::SaveToIni(TIniMemo* Memo, const QString& Name)
{
    // Both sections are built here and written whole, each in one pass: a value list of
    // many thousand values costs its length, not its length squared.
    for (const auto& item : m_items)
        CheckStorable(*item);
    QList<std::pair<QString, QString>> filterValues, detailValues;
    const QString trueText = Memo->BoolText(true);
    for (int n = 1; n <= Count(); ++n) {
        TFilterItem* item = GetItem(n - 1);
        if (item->FieldKind == 0)
            item->FieldKind = (unsigned char)RegisteredFieldType(TableName, item->FieldName);
        const unsigned char kind = item->FieldKind;
        const QString key = item->FieldName + QLatin1Char('.') + QString::number(n);
        const QString d = key + QLatin1Char('.');
        const QString first = item->Values.isEmpty() ? QString() : item->Values.at(0);
        auto detailValue = [&](const QString& name, const QString& value) {
            detailValues.append({d + name, value});
        };

        filterValues.append({key, StoredValue(first, kind)});
        if (item->Kind != fkSingleValue)
            detailValue(QStringLiteral("Type"), QString::number(item->Kind));
        if (item->Kind == fkValueList) {
            for (int i = 2; i <= item->Values.size(); ++i)
                detailValue(QString::number(i), StoredValue(item->Values.at(i - 1), kind));
            detailValue(QStringLiteral("Count"), QString::number(item->Values.size()));
        }
        if (item->Kind == fkRange) {
            if (item->ExcludeStart)
                detailValue(QStringLiteral("ExcludeStart"), trueText);
            if (item->Values.size() > 1) {
                detailValue(QStringLiteral("RangeEnd"), StoredValue(item->Values.at(1), kind));
                if (item->ExcludeEnd)
                    detailValue(QStringLiteral("ExcludeEnd"), trueText);
            }
        }
        if (item->MatchCase)
            detailValue(QStringLiteral("MatchCase"), trueText);
        if (item->MatchWhole)
            detailValue(QStringLiteral("MatchWhole"), trueText);
        if (item->MatchNot)
            detailValue(QStringLiteral("MatchNot"), trueText);
        if (item->Changed > 0)
            detailValue(QStringLiteral("Changed"), QString::number(item->Changed));
        if (item->Level != n)
            detailValue(QStringLiteral("Level"), QString::number(item->Level));
    }
    Memo->WriteSectionValues(FiltersSection(Name), filterValues);
    Memo->WriteSectionValues(DetailSection(Name), detailValues);
}

void TFilterList::LoadFromIni(TIniMemo* Memo, const QString& Name)
{
    Clear();
    const QString filters = FiltersSection(Name);
    const QString detail = DetailSection(Name);
    QStringList keys;
    Memo->ReadSection(filters, keys);
    // Each section is read once; the values are looked up by key, so a long value list
    // loads in time linear in its length.
    QHash<QString, QString> filterValues, detailValues;
    Memo->ReadSectionValues(filters, filterValues);
    Memo->ReadSectionValues(detail, detailValues);
    auto readString = [&](const QString& key, const QString& fallback) {
        const auto it = detailValues.constFind(TIniMemo::KeyOf(key));
        return it == detailValues.constEnd() ? fallback : it.value();
    };
    auto readInteger = [&](const QString& key, int fallback) {
        const auto it = detailValues.constFind(TIniMemo::KeyOf(key));
        return it == detailValues.constEnd() ? fallback : StrToIntDef(it.value(), fallback);
    };
    auto readBool = [&](const QString& key, bool fallback) { return readInteger(key, fallback ? 1 : 0) != 0; };

    for (int c = 0; c < keys.size(); ++c) {
        const QString& key = keys.at(c);
        const QString d = key + QLatin1Char('.');
        const QString value = filterValues.value(TIniMemo::KeyOf(key));
        const int type = readInteger(d + QStringLiteral("Type"), 0);

        TFilterItem* item = AddItem();
        item->FieldName = FieldNameOfKey(key);
        MapLegacyFieldName(item->FieldName);
        if (DataSet && DataSet->Active()) {
            if (TField* field = DataSet->FindField(item->FieldName))
                item->FieldKind = (unsigned char)ZorvTables().GetFieldType(field);
        }
        if (item->FieldKind == 0)
            item->FieldKind = (unsigned char)RegisteredFieldType(TableName, item->FieldName);
        const unsigned char kind = item->FieldKind;
        auto shown = [kind](const QString& stored) {
            return LoadedValue(DisplayValue(stored, kind));
        };

        item->Kind = (unsigned char)type;
        if (type == fkSingleValue) {
            item->Values.append(shown(value));
        } else if (type == fkValueList) {
            item->Values.append(shown(value));
            // The count is only text: never more values than the detail section holds.
            const int count = std::min(readInteger(d + QStringLiteral("Count"), 0),
                                       int(detailValues.size()) + 1);
            for (int j = 2; j <= count; ++j)
                item->Values.append(shown(readString(d + QString::number(j), QString())));
        } else if (type == fkRange) {
            item->Values.append(shown(value));
            item->ExcludeStart = readBool(d + QStringLiteral("ExcludeStart"), false);
            // The writer writes the key for every range with an end, an open (empty)
            // end included: its presence, not its text, gives the second value.
            const bool hasEnd = detailValues.contains(TIniMemo::KeyOf(d + QStringLiteral("RangeEnd")));
            const QString end = DisplayValue(
                readString(d + QStringLiteral("RangeEnd"), QString()), kind);
            if (hasEnd) {
                item->Values.append(LoadedValue(end));
                item->ExcludeEnd = readBool(d + QStringLiteral("ExcludeEnd"), false);
            } else {
                item->ExcludeEnd = false;
            }
        }
        item->MatchCase = readBool(d + QStringLiteral("MatchCase"), false);
        item->MatchWhole = readBool(d + QStringLiteral("MatchWhole"), false);
        item->MatchNot = readBool(d + QStringLiteral("MatchNot"), false);
        item->Changed = readInteger(d + QStringLiteral("Changed"), 0);
        item->Level = readInteger(d + QStringLiteral("Level"), c + 1);
    }
    // Levels far beyond the items (no operation writes them) keep their order and lose
    // their gaps; the levels the program writes load as they were saved.
    std::vector<int> levels;
    levels.reserve(m_items.size());
    for (const auto& item : m_items)
        levels.push_back(item->Level);
    std::sort(levels.begin(), levels.end());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    if (!levels.empty() && (levels.back() > Count() + MaxFilterLevel || levels.front() < -MaxFilterLevel)) {
        const int base = std::min(levels.front(), 1);
        for (const auto& item : m_items)
            item->Level = base + int(std::lower_bound(levels.begin(), levels.end(), item->Level) - levels.begin());
    }
    if (GroupNesting() > MaxFilterLevel) {
        Clear();
        throw EDamagedIni(QStringLiteral("its filter is nested deeper than %1 levels").arg(MaxFilterLevel));
    }
}

std::vector<bool> TFilterList::GroupsWithAlternatives() const
{
    const int n = Count();
    std::vector<bool> alternatives(size_t(n), false);
    // The groups open at the current item: level and first item, innermost last.
    std::vector<std::pair<int, int>> open;
    for (int j = 0; j < n; ++j) {
        const int level = GetItem(j)->Level;
        while (!open.empty() && open.back().first > level)
            open.pop_back();
        if (open.empty()) {
            if (j > 0)
                break;
            open.emplace_back(level, j);
        } else if (open.back().first == level) {
            alternatives[size_t(open.back().second)] = true;
        } else {
            open.emplace_back(level, j);
        }
    }
    return alternatives;
}

int TFilterList::GroupNesting() const
{
    const int n = Count();
    const std::vector<bool> alternatives = GroupsWithAlternatives();
    // The open groups: level and whether it has brackets of its own.
    std::vector<std::pair<int, bool>> open;
    int depth = 0;
    int deepest = 0;
    for (int j = 0; j < n; ++j) {
        const int level = GetItem(j)->Level;
        while (!open.empty() && open.back().first > level) {
            depth -= open.back().second ? 1 : 0;
            open.pop_back();
        }
        if (open.empty() && j > 0)
            break;
        if (!open.empty() && open.back().first == level)
            continue;
        const bool brackets = j == 0 || alternatives[size_t(j)];
        open.emplace_back(level, brackets);
        depth += brackets ? 1 : 0;
        deepest = std::max(deepest, depth);
    }
    return deepest;
}
