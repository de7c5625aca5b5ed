// An ordered list of keys with integer weights, heaviest first: the words of an article
// being collected, and the ranked matches of a keyword search.
#pragma once

#include <QHash>
#include <QString>
#include <vector>

// Every entry is a key with a weight; entries stay in descending weight order, and among
// equal weights the one added last comes first.
//
// Adding is a hash look-up: the order is worked out when the entries are next read (by
// weight, then by the time of each entry's last addition, which gives the same order as
// moving each entry into place at once), so collecting n words costs O(n log n).
//
// A keyed list holds text and a type in one key: the lower-case text, ":" and the type
// as six digits ("apple:000003"). A plain list's key is the lower-case text alone.
class TZorvWeightList
{
public:
    explicit TZorvWeightList(bool Keyed);

    bool Keyed() const { return m_keyed; }
    int Count() const { return int(m_index.size()); }
    // The key of an entry (0 <= Index < Count()).
    QString Strings(int Index) const;
    // The weight of an entry (0 <= Index < Count()).
    int GetWeight(int Index) const;
    // Position of a key (exact match), -1 when absent.
    int IndexOf(const QString& Key) const;

    // The key of a text and type as described above.
    QString MakeKey(const QString& Text, int Type) const;
    // The text and type of a key. Keyed: all but the last 7 characters, and the number in
    // the last 6 (0 when they are no number). Plain: the key and 0.
    void SplitKey(const QString& Key, QString& Text, int& Type) const;

    // Adds Weight to the entry of MakeKey(Text, Type) (a new entry starts from 0) and
    // moves the entry in front of the first entry whose weight is less than or equal to
    // its new weight (to the end when there is none).
    void AddWeight(const QString& Text, int Type, int Weight);

    // AddWeight for a text already in lower case (the words of a text being collected):
    // the key is built in a buffer kept for it, so only a new entry costs an allocation.
    void AddLowerWeight(QStringView LowerText, int Type, int Weight);

    // Calls Entry(key, weight) for every entry, in no particular order (no sort needed).
    template <typename F>
    void ForEachUnordered(F Entry) const
    {
        for (int slot : m_index)
            Entry(m_slots[size_t(slot)].Key, m_slots[size_t(slot)].Weight);
    }

    // Removes one entry; all entries.
    void Delete(int Index);
    void Clear();

private:
    struct Slot {
        QString Key;
        int Weight = 0;
        quint64 Touched = 0; // when the weight last changed
    };
    void Sort() const;
    void AddKeyWeight(const QString& Key, int Weight);

    bool m_keyed;
    QHash<QString, int> m_index; // key -> slot
    std::vector<Slot> m_slots;
    std::vector<int> m_freeSlots;
    quint64 m_clock = 0;
    mutable std::vector<int> m_order; // slots in list order
    mutable bool m_sorted = true;
    QString m_keyBuffer; // never shared, so building a key in it allocates nothing
};
