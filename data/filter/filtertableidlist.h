// The sorted ID list of a filtered view: one entry per record, ordered by a binary
// sort key, carrying the record's ID (an integer, or a text for text-keyed tables).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Sort keys are byte strings that compare with memcmp in the view's order. Each field
// contributes one self-delimiting piece, so the key of several fields orders by the first
// field, then the second, and so on:
//   texts    case-folded UTF-8 followed by a 0 byte (shorter texts first, case ignored);
//   integers 8 bytes big-endian with the sign bit flipped (true numeric order);
//   numbers  8 bytes of the IEEE double, rounded to 5 decimals, made order-preserving;
//   flags    one byte, 0 for a set flag and 1 for a clear one (set flags first).
namespace FilterKeys {
void AppendText(QByteArray& key, const QString& text);
void AppendInteger(QByteArray& key, qint64 value);
void AppendNumber(QByteArray& key, double value);
void AppendFlag(QByteArray& key, bool set);
// The 8 bytes of an integer or number piece written to Out, for keys built in place.
void PutInteger(char* out, qint64 value);
void PutNumber(char* out, double value);
} // namespace FilterKeys

// Entries hold a 16-byte record (key prefix, key offset, ID) plus the key bytes in one
// arena, so a view of many thousand records costs a few dozen bytes per record.
// Integer and text IDs are not mixed in one list: the first entry added decides, and
// Clear() resets it.
//
// The entries lie in sorted blocks of at most a thousand, with a running count over the
// blocks, and integer IDs are indexed by a hash of ID to key. So reaching entry N, an
// insert, a removal and finding an integer ID each cost O(log n) plus one block: a
// change of k records in a view of a million costs about what it costs in one of a
// thousand.
class TFilterIDList
{
public:
    TFilterIDList() = default;

    int Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // Empties the list and forgets its keys and text IDs.
    void Clear();
    void Reserve(int count);
    // True when the entries carry text IDs (set by the first AppendText/InsertText).
    bool HasTextIDs() const { return m_textIDs; }

    // Appends without keeping the order; Sort() must follow before the list is read
    // (used by a scan, which adds every record first and sorts once).
    void Append(const QByteArray& key, qint64 id);
    void Append(const char* key, qsizetype length, qint64 id);
    void AppendText(const QByteArray& key, const QString& id);
    // Sorts by key; equal keys keep the order of their IDs so the result is stable.
    void Sort();

    // Inserts at the sorted place (after entries with an equal key); returns the index.
    int Insert(const QByteArray& key, qint64 id);
    int InsertText(const QByteArray& key, const QString& id);
    // Inserts several entries at their sorted places.
    void InsertSorted(std::vector<std::pair<QByteArray, qint64>> items);

    // Removes the entry at Index (nothing when out of range).
    void Delete(int index);
    // Removes every entry whose integer ID is in Ids; returns how many went.
    int RemoveIDs(const std::vector<qint64>& ids);

    // Index of the first entry with that ID, or -1.
    int IndexOfID(qint64 id) const;
    int IndexOfIDText(const QString& id) const;

    // The integer ID of an entry (0 for a text entry or an index out of range).
    qint64 ID(int index) const;
    // The ID as text: the decimal integer, or the stored text (empty out of range).
    QString IDText(int index) const;
    QByteArray Key(int index) const;

    // Bytes held by the list (entries, keys and text IDs), for the memory budget.
    qsizetype MemoryBytes() const;

private:
    // The key bytes: grown by doubling without clearing the new bytes (a list of a
    // million records appends tens of megabytes key by key), given back to the system
    // by realloc, which moves a large block by remapping its pages instead of copying.
    class KeyArena
    {
    public:
        KeyArena() = default;
        KeyArena(const KeyArena&) = delete;
        KeyArena& operator=(const KeyArena&) = delete;
        ~KeyArena();
        size_t size() const { return m_size; }
        size_t capacity() const { return m_capacity; }
        const char* data() const { return m_data; }
        char* data() { return m_data; }
        // Room for n more bytes at the end, left as they are; returns where they start.
        char* grow(size_t n);
        void append(const char* from, size_t n);
        void reserve(size_t n);
        void clear() { m_size = 0; }
        void shrink_to_fit();
        void swap(KeyArena& other) noexcept;

    private:
        char* m_data = nullptr;
        size_t m_size = 0;
        size_t m_capacity = 0;
    };

    struct Entry
    {
        quint64 prefix;  // first 8 key bytes, big-endian, zero padded
        quint32 keyOff;  // offset of the length-prefixed key in m_keys
        qint32 id;       // the integer ID, or the index into m_texts
    };
    static_assert(sizeof(Entry) == 16, "ID list entries must stay small");

    // Integer ID -> key offset, open addressing with linear probing. An ID may be held
    // more than once (each with its own key).
    struct Slot
    {
        qint32 id;
        quint32 keyOff; // EmptySlot when free
    };
    static constexpr quint32 EmptySlot = 0xffffffffu;

    Entry MakeEntry(const QByteArray& key, qint64 id) { return MakeEntry(key.constData(), key.size(), id); }
    Entry MakeEntry(const char* key, qsizetype length, qint64 id);
    Entry EntryFor(quint32 keyOff, qint32 id) const;
    const char* KeyData(const Entry& e, quint32* len) const;
    bool Less(const Entry& a, const Entry& b) const;
    int CompareKeys(const Entry& a, const Entry& b) const;
    void MaybeCompact();

    // Blocks.
    const Entry& At(int index) const;
    void Locate(int index, size_t& block, size_t& offset) const;
    int BlockStart(size_t block) const;
    void RebuildTree();
    void TreeAdd(size_t block, int delta);
    int InsertEntry(const Entry& e);
    void AppendEntry(const Entry& e);
    void EraseAt(size_t block, size_t offset);
    bool FindExact(const Entry& e, size_t& block, size_t& offset) const;
    void DropKey(const Entry& e);
    template <class F> void ForEachEntry(F&& f) const;
    template <class F> void ForEachEntryMutable(F&& f);

    // ID index.
    size_t SlotOf(qint32 id) const;
    void IndexAdd(qint32 id, quint32 keyOff);
    void IndexRemove(qint32 id, quint32 keyOff);
    std::vector<quint32> IndexFind(qint32 id) const;
    void IndexFindInto(qint32 id, std::vector<quint32>& found) const;
    void RebuildIndex();
    void EnsureIndex();

    std::vector<std::vector<Entry>> m_blocks;
    std::vector<int> m_tree; // Fenwick tree of the block sizes
    int m_count = 0;
    std::vector<Slot> m_slots;
    size_t m_slotsUsed = 0;
    bool m_indexValid = false;
    KeyArena m_keys;
    QStringList m_texts;
    qsizetype m_garbage = 0;
    bool m_textIDs = false;
    bool m_typeFixed = false;
};
