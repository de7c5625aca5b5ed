#include "data/filter/filtertableidlist.h"

#include "platform/core/exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace FilterKeys {

void AppendText(QByteArray& key, const QString& text)
{
    // Case folding makes "abc" and "ABC" equal; the 0 byte ends the piece so that a
    // shorter text sorts before a longer one that starts with it. ASCII texts (nearly all)
    // are folded straight into the key.
    const qsizetype start = key.size();
    key.resize(start + text.size());
    char* out = key.data() + start;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u == 0) {
            key.truncate(start);
            key.append(text.toCaseFolded().toUtf8());
            key.append('\0');
            return;
        }
        *out++ = char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
    }
    key.append('\0');
}

static void AppendBigEndian(QByteArray& key, quint64 bits)
{
    char buf[8];
    for (int i = 7; i >= 0; --i) {
        buf[i] = char(bits & 0xff);
        bits >>= 8;
    }
    key.append(buf, 8);
}

void AppendInteger(QByteArray& key, qint64 value)
{
    AppendBigEndian(key, quint64(value) ^ (quint64(1) << 63));
}

void AppendNumber(QByteArray& key, double value)
{
    if (std::isnan(value))
        value = 0;
    // Values equal to five decimals are equal keys, so the ID decides between them.
    if (std::fabs(value) < 1e13)
        value = std::round(value * 100000.0) / 100000.0;
    if (value == 0)
        value = 0; // folds -0 into 0
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    // Positive numbers: set the sign bit; negative: flip all bits, so memcmp order is
    // numeric order over the whole range.
    if (bits & (quint64(1) << 63))
        bits = ~bits;
    else
        bits |= (quint64(1) << 63);
    AppendBigEndian(key, bits);
}

void AppendFlag(QByteArray& key, bool set)
{
    key.append(set ? '\0' : '\1');
}

} // namespace FilterKeys

void TFilterIDList::Clear()
{
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_keys.clear();
    m_keys.shrink_to_fit();
    m_texts.clear();
    m_garbage = 0;
    m_textIDs = false;
    m_typeFixed = false;
}

void TFilterIDList::Reserve(int count)
{
    m_entries.reserve(size_t(count));
}

TFilterIDList::Entry TFilterIDList::MakeEntry(const QByteArray& key, qint64 id)
{
    if (id < std::numeric_limits<qint32>::min() || id > std::numeric_limits<qint32>::max())
        throw Exception(QStringLiteral("ID out of range: %1").arg(id));
    if (m_keys.size() + size_t(key.size()) + 4 > std::numeric_limits<quint32>::max())
        throw Exception(QStringLiteral("ID list full"));
    Entry e;
    e.keyOff = quint32(m_keys.size());
    e.id = qint32(id);
    // Keys are stored with a one- or two-byte length in front (up to 32767 bytes).
    const int len = std::min<qsizetype>(key.size(), 0x7fff);
    if (len < 0x80) {
        m_keys.push_back(char(len));
    } else {
        m_keys.push_back(char(0x80 | (len >> 8)));
        m_keys.push_back(char(len & 0xff));
    }
    m_keys.insert(m_keys.end(), key.constData(), key.constData() + len);
    quint64 p = 0;
    for (int i = 0; i < 8; ++i)
        p = (p << 8) | (i < len ? quint8(key[i]) : 0);
    e.prefix = p;
    return e;
}

const char* TFilterIDList::KeyData(const Entry& e, quint32* len) const
{
    const quint8* p = reinterpret_cast<const quint8*>(m_keys.data()) + e.keyOff;
    if (p[0] & 0x80) {
        *len = quint32(((p[0] & 0x7f) << 8) | p[1]);
        return reinterpret_cast<const char*>(p + 2);
    }
    *len = p[0];
    return reinterpret_cast<const char*>(p + 1);
}

int TFilterIDList::CompareKeys(const Entry& a, const Entry& b) const
{
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix ? -1 : 1;
    quint32 la, lb;
    const char* ka = KeyData(a, &la);
    const char* kb = KeyData(b, &lb);
    if (la > 8 && lb > 8) {
        const int c = std::memcmp(ka + 8, kb + 8, std::min(la, lb) - 8);
        if (c != 0)
            return c;
    }
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

bool TFilterIDList::Less(const Entry& a, const Entry& b) const
{
    const int c = CompareKeys(a, b);
    if (c != 0)
        return c < 0;
    if (m_textIDs)
        return m_texts[a.id].compare(m_texts[b.id], Qt::CaseInsensitive) < 0;
    return a.id < b.id;
}

void TFilterIDList::Append(const QByteArray& key, qint64 id)
{
    if (m_typeFixed && m_textIDs)
        throw Exception(QStringLiteral("Integer ID added to a text ID list"));
    m_entries.push_back(MakeEntry(key, id));
    m_typeFixed = true;
}

void TFilterIDList::AppendText(const QByteArray& key, const QString& id)
{
    if (m_typeFixed && !m_textIDs)
        throw Exception(QStringLiteral("Text ID added to an integer ID list"));
    m_textIDs = true;
    m_typeFixed = true;
    m_entries.push_back(MakeEntry(key, m_texts.size()));
    m_texts.append(id);
}

void TFilterIDList::Sort()
{
    std::sort(m_entries.begin(), m_entries.end(),
              [this](const Entry& a, const Entry& b) { return Less(a, b); });
}

int TFilterIDList::UpperBound(const Entry& e) const
{
    auto it = std::upper_bound(m_entries.begin(), m_entries.end(), e,
                               [this](const Entry& a, const Entry& b) { return Less(a, b); });
    return int(it - m_entries.begin());
}

int TFilterIDList::Insert(const QByteArray& key, qint64 id)
{
    if (m_typeFixed && m_textIDs)
        throw Exception(QStringLiteral("Integer ID added to a text ID list"));
    const Entry e = MakeEntry(key, id);
    m_typeFixed = true;
    const int at = UpperBound(e);
    m_entries.insert(m_entries.begin() + at, e);
    return at;
}

int TFilterIDList::InsertText(const QByteArray& key, const QString& id)
{
    if (m_typeFixed && !m_textIDs)
        throw Exception(QStringLiteral("Text ID added to an integer ID list"));
    m_textIDs = true;
    m_typeFixed = true;
    const Entry e = MakeEntry(key, m_texts.size());
    m_texts.append(id);
    const int at = UpperBound(e);
    m_entries.insert(m_entries.begin() + at, e);
    return at;
}

void TFilterIDList::InsertSorted(std::vector<std::pair<QByteArray, qint64>> items)
{
    if (items.empty())
        return;
    if (m_typeFixed && m_textIDs)
        throw Exception(QStringLiteral("Integer ID added to a text ID list"));
    std::vector<Entry> add;
    add.reserve(items.size());
    for (const auto& [key, id] : items)
        add.push_back(MakeEntry(key, id));
    m_typeFixed = true;
    std::sort(add.begin(), add.end(), [this](const Entry& a, const Entry& b) { return Less(a, b); });
    // One merge pass: a few new entries cost one move of the list, not one per entry.
    const size_t old = m_entries.size();
    m_entries.resize(old + add.size());
    size_t i = old, j = add.size(), k = m_entries.size();
    while (j > 0) {
        if (i > 0 && Less(add[j - 1], m_entries[i - 1]))
            m_entries[--k] = m_entries[--i];
        else
            m_entries[--k] = add[--j];
    }
}

void TFilterIDList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    quint32 len;
    KeyData(m_entries[size_t(index)], &len);
    m_garbage += len + 2;
    m_entries.erase(m_entries.begin() + index);
    MaybeCompact();
}

int TFilterIDList::RemoveIDs(const std::vector<qint64>& ids)
{
    if (ids.empty() || m_textIDs || m_entries.empty())
        return 0;
    std::vector<qint64> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    const qint64 lo = sorted.front(), hi = sorted.back();
    // A bitmap over the IDs' span answers "is this entry one of them" in one step for
    // every entry; a very wide span falls back to a search in the sorted IDs.
    const bool useBitmap = hi - lo < (qint64(1) << 23);
    std::vector<quint64> bits;
    if (useBitmap) {
        bits.assign(size_t((hi - lo) / 64 + 1), 0);
        for (qint64 id : sorted)
            bits[size_t((id - lo) / 64)] |= quint64(1) << ((id - lo) % 64);
    }
    auto listed = [&](qint64 id) {
        if (id < lo || id > hi)
            return false;
        if (useBitmap)
            return ((bits[size_t((id - lo) / 64)] >> ((id - lo) % 64)) & 1) != 0;
        return std::binary_search(sorted.begin(), sorted.end(), id);
    };
    size_t out = 0;
    int removed = 0;
    for (size_t in = 0; in < m_entries.size(); ++in) {
        const Entry& e = m_entries[in];
        if (listed(e.id)) {
            quint32 len;
            KeyData(e, &len);
            m_garbage += len + 2;
            ++removed;
            continue;
        }
        if (out != in)
            m_entries[out] = e;
        ++out;
    }
    m_entries.resize(out);
    MaybeCompact();
    return removed;
}

void TFilterIDList::MaybeCompact()
{
    // Keys of removed entries stay in the arena until they are half of it.
    if (m_garbage < 4096 || m_garbage * 2 < qsizetype(m_keys.size()))
        return;
    std::vector<char> keys;
    keys.reserve(m_keys.size() - size_t(m_garbage));
    for (Entry& e : m_entries) {
        quint32 len;
        const char* k = KeyData(e, &len);
        const char* start = m_keys.data() + e.keyOff;
        const size_t total = size_t(k - start) + len;
        e.keyOff = quint32(keys.size());
        keys.insert(keys.end(), start, start + total);
    }
    m_keys.swap(keys);
    m_garbage = 0;
}

int TFilterIDList::IndexOfID(qint64 id) const
{
    if (m_textIDs)
        return -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id)
            return int(i);
    return -1;
}

int TFilterIDList::IndexOfIDText(const QString& id) const
{
    if (!m_textIDs) {
        bool ok = false;
        const qint64 v = id.trimmed().toLongLong(&ok);
        return ok ? IndexOfID(v) : -1;
    }
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_texts[m_entries[i].id].compare(id, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

qint64 TFilterIDList::ID(int index) const
{
    if (index < 0 || index >= Count() || m_textIDs)
        return 0;
    return m_entries[size_t(index)].id;
}

QString TFilterIDList::IDText(int index) const
{
    if (index < 0 || index >= Count())
        return QString();
    const Entry& e = m_entries[size_t(index)];
    return m_textIDs ? m_texts[e.id] : QString::number(e.id);
}

QByteArray TFilterIDList::Key(int index) const
{
    if (index < 0 || index >= Count())
        return QByteArray();
    quint32 len;
    const char* k = KeyData(m_entries[size_t(index)], &len);
    return QByteArray(k, int(len));
}

qsizetype TFilterIDList::MemoryBytes() const
{
    qsizetype bytes = qsizetype(m_entries.capacity() * sizeof(Entry)) + qsizetype(m_keys.capacity());
    for (const QString& t : m_texts)
        bytes += t.capacity() * 2 + 32;
    return bytes;
}
