#include "data/filter/filtertableidlist.h"

#include "platform/core/exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <cstdlib>
#include <new>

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

static void PutBigEndian(char* out, quint64 bits)
{
    for (int i = 7; i >= 0; --i) {
        out[i] = char(bits & 0xff);
        bits >>= 8;
    }
}

void PutInteger(char* out, qint64 value)
{
    PutBigEndian(out, quint64(value) ^ (quint64(1) << 63));
}

void AppendInteger(QByteArray& key, qint64 value)
{
    char buf[8];
    PutInteger(buf, value);
    key.append(buf, 8);
}

void AppendNumber(QByteArray& key, double value)
{
    char buf[8];
    PutNumber(buf, value);
    key.append(buf, 8);
}

void PutNumber(char* out, double value)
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
    PutBigEndian(out, bits);
}

void AppendFlag(QByteArray& key, bool set)
{
    key.append(set ? '\0' : '\1');
}

} // namespace FilterKeys

namespace {
// Blocks split when they pass BlockMax entries; a block is a contiguous run that an insert
// or removal shifts, so it stays small, and the count of blocks stays small for the tree.
constexpr size_t BlockMax = 1024;

// Sorts [First, Last) by Less. A quicksort whose partition first notes, for a block of 64
// elements on each side, which ones are on the wrong side, with no branch per comparison,
// and then exchanges them: in a sort by random keys a plain partition mispredicts about
// every other comparison, which costs more than the comparison. Short ranges take an
// insertion sort, and a recursion deeper than Depth a heap sort, so the worst case stays
// n log n.
template <class T, class L>
void BlockQuickSort(T* First, T* Last, L& Less, int Depth)
{
    constexpr int Block = 64;
    while (Last - First > 24) {
        if (Depth-- == 0) {
            std::make_heap(First, Last, Less);
            std::sort_heap(First, Last, Less);
            return;
        }
        // The median of the first, middle and last element is the pivot; it waits at First.
        T* mid = First + (Last - First) / 2;
        if (Less(*mid, *First))
            std::swap(*mid, *First);
        if (Less(*(Last - 1), *mid)) {
            std::swap(*(Last - 1), *mid);
            if (Less(*mid, *First))
                std::swap(*mid, *First);
        }
        std::swap(*First, *mid);
        const T pivot = *First;
        // [First + 1, l) sorts before the pivot, [r, Last) not.
        T* l = First + 1;
        T* r = Last;
        unsigned char offL[Block];
        unsigned char offR[Block];
        int countL = 0, countR = 0, startL = 0, startR = 0;
        while (r - l >= 2 * Block) {
            if (countL == 0) {
                startL = 0;
                for (int i = 0; i < Block; ++i) {
                    offL[countL] = (unsigned char)i;
                    countL += !Less(l[i], pivot);
                }
            }
            if (countR == 0) {
                startR = 0;
                for (int i = 0; i < Block; ++i) {
                    offR[countR] = (unsigned char)i;
                    countR += Less(*(r - 1 - i), pivot);
                }
            }
            const int swaps = std::min(countL, countR);
            for (int i = 0; i < swaps; ++i)
                std::swap(l[offL[startL + i]], *(r - 1 - offR[startR + i]));
            countL -= swaps;
            countR -= swaps;
            startL += swaps;
            startR += swaps;
            if (countL == 0)
                l += Block;
            if (countR == 0)
                r -= Block;
        }
        // The rest (under two blocks, with any block not yet done) the plain way.
        for (;;) {
            while (l < r && Less(*l, pivot))
                ++l;
            while (l < r && !Less(*(r - 1), pivot))
                --r;
            if (l == r)
                break;
            std::swap(*l, *(r - 1));
            ++l;
            --r;
        }
        T* split = l - 1;
        std::swap(*First, *split);
        // The smaller side recursively, the larger in this loop: the stack stays log n deep.
        if (split - First < Last - (split + 1)) {
            BlockQuickSort(First, split, Less, Depth);
            First = split + 1;
        } else {
            BlockQuickSort(split + 1, Last, Less, Depth);
            Last = split;
        }
    }
    for (T* i = First + 1; i < Last; ++i) {
        T value = *i;
        T* j = i;
        for (; j > First && Less(value, *(j - 1)); --j)
            *j = *(j - 1);
        *j = value;
    }
}
} // namespace

TFilterIDList::KeyArena::~KeyArena()
{
    std::free(m_data);
}

void TFilterIDList::KeyArena::reserve(size_t n)
{
    if (n <= m_capacity)
        return;
    char* grown = static_cast<char*>(std::realloc(m_data, n));
    if (!grown)
        throw std::bad_alloc();
    m_data = grown;
    m_capacity = n;
}

char* TFilterIDList::KeyArena::grow(size_t n)
{
    if (m_size + n > m_capacity)
        reserve(std::max({m_capacity * 2, m_size + n, size_t(4096)}));
    char* at = m_data + m_size;
    m_size += n;
    return at;
}

void TFilterIDList::KeyArena::append(const char* from, size_t n)
{
    if (n > 0)
        std::memcpy(grow(n), from, n);
}

void TFilterIDList::KeyArena::shrink_to_fit()
{
    if (m_size == m_capacity)
        return;
    if (m_size == 0) {
        std::free(m_data);
        m_data = nullptr;
        m_capacity = 0;
        return;
    }
    if (char* shrunk = static_cast<char*>(std::realloc(m_data, m_size))) {
        m_data = shrunk;
        m_capacity = m_size;
    }
}

void TFilterIDList::KeyArena::swap(KeyArena& other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}

void TFilterIDList::Clear()
{
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_tree.clear();
    m_count = 0;
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_slotsUsed = 0;
    m_indexValid = false;
    m_keys.clear();
    m_keys.shrink_to_fit();
    m_texts.clear();
    m_garbage = 0;
    m_textIDs = false;
    m_typeFixed = false;
}

void TFilterIDList::Reserve(int count)
{
    m_blocks.reserve(size_t(count) / BlockMax + 1);
}

TFilterIDList::Entry TFilterIDList::MakeEntry(const char* key, qsizetype length, qint64 id)
{
    if (id < std::numeric_limits<qint32>::min() || id > std::numeric_limits<qint32>::max())
        throw Exception(QStringLiteral("ID out of range: %1").arg(id));
    if (m_keys.size() + size_t(length) + 4 > std::numeric_limits<quint32>::max())
        throw Exception(QStringLiteral("ID list full"));
    Entry e;
    e.keyOff = quint32(m_keys.size());
    e.id = qint32(id);
    // Keys are stored with a one- or two-byte length in front (up to 32767 bytes).
    const int len = int(std::min<qsizetype>(length, 0x7fff));
    const size_t head = len < 0x80 ? 1 : 2;
    char* out = m_keys.grow(head + size_t(len));
    if (head == 1) {
        out[0] = char(len);
    } else {
        out[0] = char(0x80 | (len >> 8));
        out[1] = char(len & 0xff);
    }
    if (len > 0)
        std::memcpy(out + head, key, size_t(len));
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

TFilterIDList::Entry TFilterIDList::EntryFor(quint32 keyOff, qint32 id) const
{
    Entry e{0, keyOff, id};
    quint32 len;
    const char* k = KeyData(e, &len);
    quint64 p = 0;
    for (quint32 i = 0; i < 8; ++i)
        p = (p << 8) | (i < len ? quint8(k[i]) : 0);
    e.prefix = p;
    return e;
}

// ------------------------------------------------------------------------- blocks

template <class F>
void TFilterIDList::ForEachEntry(F&& f) const
{
    for (const auto& block : m_blocks)
        for (const Entry& e : block)
            f(e);
}

template <class F>
void TFilterIDList::ForEachEntryMutable(F&& f)
{
    for (auto& block : m_blocks)
        for (Entry& e : block)
            f(e);
}

void TFilterIDList::RebuildTree()
{
    const size_t n = m_blocks.size();
    m_tree.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        m_tree[i] += int(m_blocks[i - 1].size());
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            m_tree[parent] += m_tree[i];
    }
}

void TFilterIDList::TreeAdd(size_t block, int delta)
{
    for (size_t i = block + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

int TFilterIDList::BlockStart(size_t block) const
{
    int sum = 0;
    for (size_t i = block; i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

void TFilterIDList::Locate(int index, size_t& block, size_t& offset) const
{
    // Descends the tree: the last block whose start is at or before index.
    size_t pos = 0;
    int rest = index;
    size_t step = 1;
    while (step * 2 < m_tree.size())
        step *= 2;
    for (; step > 0; step /= 2) {
        if (pos + step < m_tree.size() && m_tree[pos + step] <= rest) {
            pos += step;
            rest -= m_tree[pos];
        }
    }
    block = pos;
    offset = size_t(rest);
}

const TFilterIDList::Entry& TFilterIDList::At(int index) const
{
    size_t block, offset;
    Locate(index, block, offset);
    return m_blocks[block][offset];
}

int TFilterIDList::InsertEntry(const Entry& e)
{
    if (m_blocks.empty()) {
        m_blocks.emplace_back(1, e);
        ++m_count;
        RebuildTree();
        return 0;
    }
    // The first block whose last entry sorts after e takes it (after its equal keys).
    auto blockIt = std::upper_bound(m_blocks.begin(), m_blocks.end(), e,
                                    [this](const Entry& a, const std::vector<Entry>& b) { return Less(a, b.back()); });
    if (blockIt == m_blocks.end())
        --blockIt;
    const size_t b = size_t(blockIt - m_blocks.begin());
    std::vector<Entry>& block = m_blocks[b];
    auto it = std::upper_bound(block.begin(), block.end(), e,
                               [this](const Entry& x, const Entry& y) { return Less(x, y); });
    const size_t offset = size_t(it - block.begin());
    block.insert(it, e);
    ++m_count;
    const int start = BlockStart(b);
    if (block.size() <= BlockMax) {
        TreeAdd(b, 1);
        return start + int(offset);
    }
    std::vector<Entry> upper(block.begin() + ptrdiff_t(block.size() / 2), block.end());
    block.resize(block.size() / 2);
    m_blocks.insert(m_blocks.begin() + ptrdiff_t(b) + 1, std::move(upper));
    RebuildTree();
    return start + int(offset);
}

void TFilterIDList::EraseAt(size_t block, size_t offset)
{
    std::vector<Entry>& entries = m_blocks[block];
    entries.erase(entries.begin() + ptrdiff_t(offset));
    --m_count;
    if (entries.empty()) {
        m_blocks.erase(m_blocks.begin() + ptrdiff_t(block));
        RebuildTree();
    } else {
        TreeAdd(block, -1);
    }
}

bool TFilterIDList::FindExact(const Entry& e, size_t& block, size_t& offset) const
{
    // The first entry not sorting before e; it is e when the key and ID match.
    auto blockIt = std::lower_bound(m_blocks.begin(), m_blocks.end(), e,
                                    [this](const std::vector<Entry>& b, const Entry& x) { return Less(b.back(), x); });
    for (; blockIt != m_blocks.end(); ++blockIt) {
        auto it = std::lower_bound(blockIt->begin(), blockIt->end(), e,
                                   [this](const Entry& x, const Entry& y) { return Less(x, y); });
        for (; it != blockIt->end(); ++it) {
            if (it->keyOff == e.keyOff && it->id == e.id) {
                block = size_t(blockIt - m_blocks.begin());
                offset = size_t(it - blockIt->begin());
                return true;
            }
            if (Less(e, *it))
                return false;
        }
    }
    return false;
}

void TFilterIDList::DropKey(const Entry& e)
{
    quint32 len;
    const char* key = KeyData(e, &len);
    m_garbage += (key - (m_keys.data() + e.keyOff)) + len;
}

// ------------------------------------------------------------------------- ID index

size_t TFilterIDList::SlotOf(qint32 id) const
{
    const quint64 h = quint64(quint32(id)) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 20) & (m_slots.size() - 1);
}

void TFilterIDList::IndexAdd(qint32 id, quint32 keyOff)
{
    if ((m_slotsUsed + 1) * 2 > m_slots.size()) {
        // Doubles the table and puts every slot in again.
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(std::max<size_t>(64, old.size() * 2), Slot{0, EmptySlot});
        m_slotsUsed = 0;
        for (const Slot& slot : old)
            if (slot.keyOff != EmptySlot)
                IndexAdd(slot.id, slot.keyOff);
    }
    size_t i = SlotOf(id);
    while (m_slots[i].keyOff != EmptySlot)
        i = (i + 1) & (m_slots.size() - 1);
    m_slots[i] = Slot{id, keyOff};
    ++m_slotsUsed;
}

void TFilterIDList::IndexRemove(qint32 id, quint32 keyOff)
{
    if (m_slots.empty())
        return;
    const size_t mask = m_slots.size() - 1;
    size_t i = SlotOf(id);
    while (m_slots[i].keyOff != EmptySlot && !(m_slots[i].id == id && m_slots[i].keyOff == keyOff))
        i = (i + 1) & mask;
    if (m_slots[i].keyOff == EmptySlot)
        return;
    // Backward-shift deletion keeps every probe run unbroken without markers.
    size_t hole = i;
    for (size_t j = (i + 1) & mask; m_slots[j].keyOff != EmptySlot; j = (j + 1) & mask) {
        const size_t home = SlotOf(m_slots[j].id);
        const bool movable = hole <= j ? (home <= hole || home > j) : (home <= hole && home > j);
        if (movable) {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = Slot{0, EmptySlot};
    --m_slotsUsed;
}

std::vector<quint32> TFilterIDList::IndexFind(qint32 id) const
{
    std::vector<quint32> found;
    IndexFindInto(id, found);
    return found;
}

void TFilterIDList::IndexFindInto(qint32 id, std::vector<quint32>& found) const
{
    found.clear();
    if (m_slots.empty())
        return;
    for (size_t i = SlotOf(id); m_slots[i].keyOff != EmptySlot; i = (i + 1) & (m_slots.size() - 1))
        if (m_slots[i].id == id)
            found.push_back(m_slots[i].keyOff);
}

void TFilterIDList::RebuildIndex()
{
    m_slots.clear();
    m_slotsUsed = 0;
    m_indexValid = false;
    if (m_textIDs)
        return;
    size_t size = 64;
    while (size < size_t(m_count) * 2 + 2)
        size *= 2;
    m_slots.assign(size, Slot{0, EmptySlot});
    if (m_count < 65536) {
        ForEachEntry([this](const Entry& e) { IndexAdd(e.id, e.keyOff); });
        m_indexValid = true;
        return;
    }
    // A large table is far bigger than the processor's caches, and the entries come in
    // key order, which scatters the writes over all of it. So the IDs are first grouped
    // by the region of the table their slot lies in (256 regions, each small enough to
    // stay cached while it is filled) and then put in region by region. Linear probing
    // gives a valid table in any order of insertion.
    int bits = 0;
    while ((size_t(1) << bits) < size)
        ++bits;
    const int shift = bits - 8;
    std::vector<quint32> start(257, 0);
    ForEachEntry([&](const Entry& e) { ++start[(SlotOf(e.id) >> shift) + 1]; });
    for (size_t r = 1; r < start.size(); ++r)
        start[r] += start[r - 1];
    std::vector<Slot> grouped(static_cast<size_t>(m_count));
    ForEachEntry([&](const Entry& e) { grouped[start[SlotOf(e.id) >> shift]++] = Slot{e.id, e.keyOff}; });
    const size_t mask = size - 1;
    for (const Slot& slot : grouped) {
        size_t i = SlotOf(slot.id);
        while (m_slots[i].keyOff != EmptySlot)
            i = (i + 1) & mask;
        m_slots[i] = slot;
    }
    m_slotsUsed = size_t(m_count);
    m_indexValid = true;
}

void TFilterIDList::EnsureIndex()
{
    if (!m_indexValid && !m_textIDs)
        RebuildIndex();
}

// ------------------------------------------------------------------------- list

void TFilterIDList::AppendEntry(const Entry& e)
{
    ++m_count;
    if (m_blocks.empty() || m_blocks.back().size() >= BlockMax) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(BlockMax);
        m_blocks.back().push_back(e);
        RebuildTree();
        return;
    }
    m_blocks.back().push_back(e);
    TreeAdd(m_blocks.size() - 1, 1);
}

void TFilterIDList::Append(const QByteArray& key, qint64 id)
{
    Append(key.constData(), key.size(), id);
}

void TFilterIDList::Append(const char* key, qsizetype length, qint64 id)
{
    if (m_typeFixed && m_textIDs)
        throw Exception(QStringLiteral("Integer ID added to a text ID list"));
    const Entry e = MakeEntry(key, length, id);
    m_typeFixed = true;
    AppendEntry(e);
    m_indexValid = false;
}

void TFilterIDList::AppendText(const QByteArray& key, const QString& id)
{
    if (m_typeFixed && !m_textIDs)
        throw Exception(QStringLiteral("Text ID added to an integer ID list"));
    m_textIDs = true;
    m_typeFixed = true;
    const Entry e = MakeEntry(key, m_texts.size());
    m_texts.append(id);
    AppendEntry(e);
}

void TFilterIDList::Sort()
{
    // The sort compares the second 8 key bytes in place too: most keys differ within 16
    // bytes, so few comparisons reach into the key arena (which costs a cache miss each).
    // The extra bytes live only while sorting. The entries go from the blocks straight
    // into the sort and back into new blocks, each block freed as soon as it is copied.
    struct SortItem
    {
        quint64 second;
        Entry e;
    };
    std::vector<SortItem> items;
    items.reserve(size_t(m_count));
    for (auto& block : m_blocks) {
        for (const Entry& e : block) {
            quint32 len;
            const char* k = KeyData(e, &len);
            quint64 p = 0;
            for (quint32 i = 8; i < 16; ++i)
                p = (p << 8) | (i < len ? quint8(k[i]) : 0);
            items.push_back({p, e});
        }
        std::vector<Entry>().swap(block);
    }
    m_blocks.clear();
    // The first 16 key bytes compare as one 128-bit number, without a branch; only equal
    // ones (rare) reach into the arena and the ID.
    __extension__ typedef unsigned __int128 TKey16;
    auto less = [this](const SortItem& a, const SortItem& b) {
        const TKey16 ka = (TKey16(a.e.prefix) << 64) | a.second;
        const TKey16 kb = (TKey16(b.e.prefix) << 64) | b.second;
        if (Q_UNLIKELY(ka == kb))
            return Less(a.e, b.e);
        return ka < kb;
    };
    int depth = 0;
    for (size_t n = items.size(); n > 1; n /= 2)
        depth += 2;
    BlockQuickSort(items.data(), items.data() + items.size(), less, depth);
    // Blocks start three-quarters full, so inserts split few of them.
    const size_t fill = BlockMax * 3 / 4;
    m_blocks.reserve((items.size() + fill - 1) / fill);
    for (size_t i = 0; i < items.size(); i += fill) {
        const size_t end = std::min(items.size(), i + fill);
        std::vector<Entry>& block = m_blocks.emplace_back();
        block.reserve(end - i);
        for (size_t j = i; j < end; ++j)
            block.push_back(items[j].e);
    }
    std::vector<SortItem>().swap(items);
    RebuildTree();
    RebuildIndex();
}

int TFilterIDList::Insert(const QByteArray& key, qint64 id)
{
    if (m_typeFixed && m_textIDs)
        throw Exception(QStringLiteral("Integer ID added to a text ID list"));
    EnsureIndex();
    const Entry e = MakeEntry(key, id);
    m_typeFixed = true;
    const int at = InsertEntry(e);
    IndexAdd(e.id, e.keyOff);
    return at;
}

int TFilterIDList::InsertText(const QByteArray& key, const QString& id)
{
    if (m_typeFixed && !m_textIDs)
        throw Exception(QStringLiteral("Text ID added to an integer ID list"));
    m_textIDs = true;
    m_typeFixed = true;
    m_slots.clear();
    m_indexValid = false;
    const Entry e = MakeEntry(key, m_texts.size());
    m_texts.append(id);
    return InsertEntry(e);
}

void TFilterIDList::InsertSorted(std::vector<std::pair<QByteArray, qint64>> items)
{
    if (items.empty())
        return;
    if (m_typeFixed && m_textIDs)
        throw Exception(QStringLiteral("Integer ID added to a text ID list"));
    for (const auto& [key, id] : items)
        Insert(key, id);
}

void TFilterIDList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    size_t block, offset;
    Locate(index, block, offset);
    const Entry e = m_blocks[block][offset];
    if (m_indexValid)
        IndexRemove(e.id, e.keyOff);
    DropKey(e);
    EraseAt(block, offset);
    MaybeCompact();
}

int TFilterIDList::RemoveIDs(const std::vector<qint64>& ids)
{
    if (ids.empty() || m_textIDs || m_count == 0)
        return 0;
    EnsureIndex();
    int removed = 0;
    // One buffer for the key offsets of every ID: no allocation per ID.
    std::vector<quint32> keyOffs;
    keyOffs.reserve(4);
    for (qint64 id : ids) {
        if (id < std::numeric_limits<qint32>::min() || id > std::numeric_limits<qint32>::max())
            continue;
        IndexFindInto(qint32(id), keyOffs);
        for (quint32 keyOff : keyOffs) {
            const Entry e = EntryFor(keyOff, qint32(id));
            size_t block, offset;
            if (!FindExact(e, block, offset))
                continue;
            IndexRemove(e.id, e.keyOff);
            DropKey(e);
            EraseAt(block, offset);
            ++removed;
        }
    }
    MaybeCompact();
    return removed;
}

void TFilterIDList::MaybeCompact()
{
    // Keys of removed entries stay in the arena until they are half of it.
    if (m_garbage < 4096 || m_garbage * 2 < qsizetype(m_keys.size()))
        return;
    KeyArena keys;
    keys.reserve(m_keys.size() - std::min(m_keys.size(), size_t(m_garbage)));
    ForEachEntryMutable([&](Entry& e) {
        quint32 len;
        const char* k = KeyData(e, &len);
        const char* start = m_keys.data() + e.keyOff;
        const size_t total = size_t(k - start) + len;
        e.keyOff = quint32(keys.size());
        keys.append(start, total);
    });
    m_keys.swap(keys);
    m_garbage = 0;
    if (m_indexValid)
        RebuildIndex();
}

int TFilterIDList::IndexOfID(qint64 id) const
{
    if (m_textIDs || id < std::numeric_limits<qint32>::min() || id > std::numeric_limits<qint32>::max())
        return -1;
    int best = -1;
    if (m_indexValid) {
        for (quint32 keyOff : IndexFind(qint32(id))) {
            size_t block, offset;
            if (!FindExact(EntryFor(keyOff, qint32(id)), block, offset))
                continue;
            const int at = BlockStart(block) + int(offset);
            if (best < 0 || at < best)
                best = at;
        }
        return best;
    }
    int i = 0;
    ForEachEntry([&](const Entry& e) {
        if (best < 0 && e.id == id)
            best = i;
        ++i;
    });
    return best;
}

int TFilterIDList::IndexOfIDText(const QString& id) const
{
    if (!m_textIDs) {
        bool ok = false;
        const qint64 v = id.trimmed().toLongLong(&ok);
        return ok ? IndexOfID(v) : -1;
    }
    int best = -1;
    int i = 0;
    ForEachEntry([&](const Entry& e) {
        if (best < 0 && m_texts[e.id].compare(id, Qt::CaseInsensitive) == 0)
            best = i;
        ++i;
    });
    return best;
}

qint64 TFilterIDList::ID(int index) const
{
    if (index < 0 || index >= Count() || m_textIDs)
        return 0;
    return At(index).id;
}

QString TFilterIDList::IDText(int index) const
{
    if (index < 0 || index >= Count())
        return QString();
    const Entry& e = At(index);
    return m_textIDs ? m_texts[e.id] : QString::number(e.id);
}

QByteArray TFilterIDList::Key(int index) const
{
    if (index < 0 || index >= Count())
        return QByteArray();
    quint32 len;
    const char* k = KeyData(At(index), &len);
    return QByteArray(k, int(len));
}

qsizetype TFilterIDList::MemoryBytes() const
{
    qsizetype bytes = qsizetype(m_keys.capacity()) + qsizetype(m_slots.capacity() * sizeof(Slot)) +
                      qsizetype(m_tree.capacity() * sizeof(int)) +
                      qsizetype(m_blocks.capacity() * sizeof(std::vector<Entry>));
    for (const auto& block : m_blocks)
        bytes += qsizetype(block.capacity() * sizeof(Entry));
    for (const QString& t : m_texts)
        bytes += t.capacity() * 2 + 32;
    return bytes;
}
