/*
 * Implements the two lists that describe a table: its columns and its indexes. Each list owns its
 * definitions through unique_ptr and hands out raw pointers, which stay valid while the list grows
 * and end when their entry is deleted or the list is cleared or assigned to. Copying clones every
 * definition but leaves the owning dataset alone, so a copy-constructed list has none and its
 * Update does nothing. Lookups by name scan from the front, so among duplicate names the first
 * wins.
 */
#include "platform/db/fielddefs.h"

#include "platform/db/dataset.h"

TFieldDefs::TFieldDefs(const TFieldDefs& other)
{
    Assign(other);
}

TFieldDefs& TFieldDefs::operator=(const TFieldDefs& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

TFieldDef* TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required)
{
    auto def = std::make_unique<TFieldDef>(name, type, size, required);
    // Counted before the append, so the first definition gets 1 and the second 2.
    def->FieldNo = Count() + 1;
    m_items.push_back(std::move(def));
    return m_items.back().get();
}

TFieldDef* TFieldDefs::AddFieldDef()
{
    return Add(QString(), ftUnknown);
}

int TFieldDefs::IndexOf(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items[size_t(i)]->Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TFieldDef* TFieldDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : Items(i);
}

void TFieldDefs::Delete(int index)
{
    m_items.erase(m_items.begin() + index);
    // Closes the gap in the numbers: after index 1 of three is deleted, the definition numbered 3
    // becomes 2.
    for (int i = 0; i < Count(); ++i)
        m_items[size_t(i)]->FieldNo = i + 1;
}

void TFieldDefs::Clear()
{
    m_items.clear();
}

void TFieldDefs::Assign(const TFieldDefs& other)
{
    if (&other == this)
        return;
    m_items.clear();
    // Each definition is copied whole, FieldNo included, so the numbers carry over unchanged.
    for (const auto& d : other.m_items)
        m_items.push_back(std::make_unique<TFieldDef>(*d));
}

void TFieldDefs::Update()
{
    if (m_dataSet)
        m_dataSet->UpdateFieldDefs();
}

QStringList TIndexDef::FieldList() const
{
    QStringList result;
    // Blank parts yield no name: "A; ;B" gives A and B.
    for (const QString& part : Fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            result.append(name);
    }
    return result;
}

TIndexDefs::TIndexDefs(const TIndexDefs& other)
{
    Assign(other);
}

TIndexDefs& TIndexDefs::operator=(const TIndexDefs& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

TIndexDef* TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options)
{
    m_items.push_back(std::make_unique<TIndexDef>(name, fields, options));
    return m_items.back().get();
}

TIndexDef* TIndexDefs::AddIndexDef()
{
    return Add(QString(), QString(), 0);
}

int TIndexDefs::IndexOf(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items[size_t(i)]->Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TIndexDef* TIndexDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : Items(i);
}

TIndexDef* TIndexDefs::GetIndexForFields(const QString& fields, bool caseInsensitive) const
{
    QStringList wanted;
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        wanted.append(f.trimmed());
    if (wanted.isEmpty())
        return nullptr;
    // Field order matters, extra trailing fields do not: "Last;First" finds an index on
    // "LAST;First;Born" but not one on "First;Last". List order decides among several matches.
    for (const auto& def : m_items) {
        if (caseInsensitive && !(def->Options & ixCaseInsensitive))
            continue;
        const QStringList have = def->FieldList();
        // A shorter index cannot cover the list, and this check keeps have[i] in range below.
        if (have.size() < wanted.size())
            continue;
        bool match = true;
        for (int i = 0; i < wanted.size() && match; ++i)
            match = have[i].compare(wanted[i], Qt::CaseInsensitive) == 0;
        if (match)
            return def.get();
    }
    return nullptr;
}

TIndexDef* TIndexDefs::Primary() const
{
    for (const auto& def : m_items) {
        if (def->Options & ixPrimary)
            return def.get();
    }
    return nullptr;
}

void TIndexDefs::Delete(int index)
{
    m_items.erase(m_items.begin() + index);
}

void TIndexDefs::Clear()
{
    m_items.clear();
}

void TIndexDefs::Assign(const TIndexDefs& other)
{
    if (&other == this)
        return;
    m_items.clear();
    for (const auto& d : other.m_items)
        m_items.push_back(std::make_unique<TIndexDef>(*d));
}

void TIndexDefs::Update()
{
    if (m_dataSet)
        m_dataSet->UpdateIndexDefs();
}
