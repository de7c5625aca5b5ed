/*
 * Keeps entries in reusable slots, found through a hash from key to slot, and orders slot numbers
 * rather than the entries themselves. Additions end in AddKeyWeight, which marks the order stale;
 * access by position runs Sort first. A position therefore holds only until the next addition,
 * deletion or Clear.
 */
#include "services/zorvweightlist.h"

#include <algorithm>

TZorvWeightList::TZorvWeightList(bool Keyed)
    : m_keyed(Keyed)
{
}

// Although const, this rewrites the mutable order, so even plain reads from several threads need a
// lock.
void TZorvWeightList::Sort() const
{
    if (m_sorted)
        return;
    m_order.clear();
    m_order.reserve(size_t(m_index.size()));
    for (int slot : m_index)
        m_order.push_back(slot);
    std::sort(m_order.begin(), m_order.end(), [this](int a, int b) {
        const Slot& x = m_slots[size_t(a)];
        const Slot& y = m_slots[size_t(b)];
        // Each addition takes a new clock value, so no two entries tie and the hash's own order
        // never shows. Weights 5 (touched 2), 5 (touched 7) and 9 come out as 9, 5 (7), 5 (2).
        return x.Weight != y.Weight ? x.Weight > y.Weight : x.Touched > y.Touched;
    });
    m_sorted = true;
}

QString TZorvWeightList::Strings(int Index) const
{
    Sort();
    return m_slots[size_t(m_order.at(size_t(Index)))].Key;
}

int TZorvWeightList::GetWeight(int Index) const
{
    Sort();
    return m_slots[size_t(m_order.at(size_t(Index)))].Weight;
}

int TZorvWeightList::IndexOf(const QString& Key) const
{
    const auto it = m_index.constFind(Key);
    if (it == m_index.constEnd())
        return -1;
    Sort();
    // The hash knows the slot, not the position, so a key that is present costs a walk through the
    // order.
    for (size_t i = 0; i < m_order.size(); ++i) {
        if (m_order[i] == it.value())
            return int(i);
    }
    return -1;
}

QString TZorvWeightList::MakeKey(const QString& Text, int Type) const
{
    if (!m_keyed)
        return Text.toLower();
    return Text.toLower() + QLatin1Char(':') + QString::number(Type).rightJustified(6, QLatin1Char('0'));
}

void TZorvWeightList::SplitKey(const QString& Key, QString& Text, int& Type) const
{
    if (!m_keyed) {
        Text = Key;
        Type = 0;
        return;
    }
    // The cut is by position, so a colon inside the text does no harm: "a:b:000003" gives "a:b"
    // and 3.
    Text = Key.left(qMax<qsizetype>(0, Key.size() - 7));
    bool ok = false;
    Type = Key.right(6).toInt(&ok);
    if (!ok)
        Type = 0;
}

void TZorvWeightList::AddWeight(const QString& Text, int Type, int Weight)
{
    AddKeyWeight(MakeKey(Text, Type), Weight);
}

void TZorvWeightList::AddLowerWeight(QStringView LowerText, int Type, int Weight)
{
    // The digit loop below writes exactly six digits and would turn 1234567 into 234567; MakeKey
    // keeps such types whole.
    if (m_keyed && (Type < 0 || Type > 999999)) {
        AddWeight(LowerText.toString(), Type, Weight);
        return;
    }
    const qsizetype length = LowerText.size();
    m_keyBuffer.resize(m_keyed ? length + 7 : length);
    QChar* out = m_keyBuffer.data();
    std::copy(LowerText.begin(), LowerText.end(), out);
    if (m_keyed) {
        out[length] = QLatin1Char(':');
        // Digits are filled from the right: 42 writes 2, then 4, then four zeros, giving the same
        // "000042" as MakeKey.
        for (int i = 6, rest = Type; i >= 1; --i, rest /= 10)
            out[length + i] = QLatin1Char(char('0' + rest % 10));
    }
    AddKeyWeight(m_keyBuffer, Weight);
}

void TZorvWeightList::AddKeyWeight(const QString& Key, int Weight)
{
    auto it = m_index.find(Key);
    if (it == m_index.end()) {
        // A copy of its own: the key may be the reused buffer.
        const QString key(Key.constData(), Key.size());
        int slot;
        if (!m_freeSlots.empty()) {
            slot = m_freeSlots.back();
            m_freeSlots.pop_back();
            m_slots[size_t(slot)] = Slot{key, 0, 0};
        } else {
            slot = int(m_slots.size());
            m_slots.push_back(Slot{key, 0, 0});
        }
        it = m_index.insert(key, slot);
    }
    // The reference is taken only after a possible push_back, which may move the slots.
    Slot& entry = m_slots[size_t(it.value())];
    entry.Weight += Weight;
    // Even a weight of 0 counts as a touch and puts the entry ahead of its equals.
    entry.Touched = ++m_clock;
    m_sorted = false;
}

void TZorvWeightList::Delete(int Index)
{
    Sort();
    const int slot = m_order.at(size_t(Index));
    // The key is read from the slot, so it leaves the hash before the slot is blanked.
    m_index.remove(m_slots[size_t(slot)].Key);
    m_slots[size_t(slot)] = Slot();
    m_freeSlots.push_back(slot);
    // Taking one entry out leaves the others in order, so m_sorted stays true and repeated deletes
    // need no new sort.
    m_order.erase(m_order.begin() + Index);
}

void TZorvWeightList::Clear()
{
    // The next list (the words of the next article) is likely as long: its table is
    // made at that size at once instead of growing step by step.
    const qsizetype size = m_index.size();
    m_index.clear();
    m_index.reserve(size);
    m_slots.clear();
    m_freeSlots.clear();
    m_order.clear();
    m_sorted = true;
}
