/*
 * Implements the common half of a dataset: finding fields by name, the open and close cycle, the
 * current record, moving, bookmarks, editing, searching and telling attached links about changes.
 * The public methods check the state, raise the Before and After events and leave the engine work
 * to Internal hooks, whose rows come back through AdoptRow. One row is current (m_row, or a
 * compact form expanded on demand), while m_editRow holds the changed copy during an edit or
 * insert and m_calcValues the calculated and lookup values. Navigation and Edit first go through
 * CheckBrowseMode, which posts or cancels a pending edit, so they can raise its errors. After the
 * row and the record flags are set, CalculateFields has to run before links are notified, or they
 * would show values of the former record.
 */
#include "platform/db/dataset.h"
#include "platform/db/compactrows.h"

#include "platform/db/dbtrace.h"
#include "platform/db/disablecontrols.h"

#include "platform/db/datasource.h"
#include "platform/db/dberrors.h"
#include "platform/db/dbimpl.h"

#include <algorithm>
#include <atomic>
#include <exception>

namespace {

// Changes whenever a field joins or leaves a dataset, moves in it or is renamed: every
// remembered lookup is then forgotten.
std::atomic<quint64> FieldListGeneration{1};

// The fields found last, by the name they were asked for: a loop that reads the same few
// fields by name on every row (a calculated field, a scan) finds them without comparing
// the names of all the others.
struct TRecentLookup
{
    // An entry counts only when both the list and the generation match, so the null Fields of a
    // fresh entry matches no lookup.
    const TFields* Fields = nullptr;
    quint64 Generation = 0;
    QString Name;
    TField* Field = nullptr;
};
// The entries are replaced in turn, the oldest filled first, whatever their use in between.
constexpr int RecentLookups = 8;
struct TRecentLookups
{
    TRecentLookup Entries[RecentLookups];
    int Next = 0;
    // By the place of the name's text: the entry that text was found in last, tried before
    // the others (a guess, checked like any entry).
    unsigned char Hint[16] = {};
    // Multiplying spreads the address over the high bits and the shift keeps the top four, so the
    // result is 0 to 15 and fits Hint.
    static size_t HintOf(const QChar* chars) { return size_t((quint64(quintptr(chars)) * 0x9E3779B97F4A7C15ULL) >> 60); }
};
// Each thread remembers its own lookups, so no lock is needed here; only the generation is shared
// between threads.
thread_local TRecentLookups Recent;

} // namespace

// Touches no entry: each stores the generation it was filled under, so raising the number makes
// the entries of all threads stale at once. Without this call after a change to a field list,
// FindField could hand out a deleted field.
void ForgetFieldLookups()
{
    FieldListGeneration.fetch_add(1, std::memory_order_relaxed);
}

// Tries the cheapest test first: the hinted entry, then every entry by text address, then every
// entry by equal text, and at last Indexed. Returns null for an unknown name.
TField* TFields::FindField(const QString& name) const
{
    const quint64 generation = FieldListGeneration.load(std::memory_order_relaxed);
    TRecentLookups& recent = Recent;
    // The very text asked for before (a literal, a kept name): the entry holds that text,
    // so the same characters at the same place cannot be another name.
    const QChar* chars = name.constData();
    const qsizetype length = name.size();
    auto same = [&](const TRecentLookup& r) {
        return r.Name.constData() == chars && r.Name.size() == length && r.Fields == this && r.Generation == generation;
    };
    // A reference into the table, so the assignments below teach the hint for the next call. Two
    // texts may share a hint; that costs a longer search but gives no wrong field, because the
    // entry is checked.
    unsigned char& hint = recent.Hint[TRecentLookups::HintOf(chars)];
    if (same(recent.Entries[hint]))
        return recent.Entries[hint].Field;
    for (int k = 0; k < RecentLookups; ++k)
        if (same(recent.Entries[k])) {
            hint = (unsigned char)k;
            return recent.Entries[k].Field;
        }
    // The same name held in another text. This comparison heeds case, so "id" does not match an
    // entry kept for "ID"; it goes on to Indexed, which ignores case, and gets an entry of its
    // own.
    for (int k = 0; k < RecentLookups; ++k) {
        const TRecentLookup& r = recent.Entries[k];
        if (r.Fields == this && r.Generation == generation && r.Name == name) {
            hint = (unsigned char)k;
            return r.Field;
        }
    }
    // Only names that were found are remembered; an unknown one is searched for again on each
    // call.
    TField* f = Indexed(name);
    if (f) {
        hint = (unsigned char)recent.Next;
        TRecentLookup& r = recent.Entries[recent.Next];
        // Goes round: after entry 7 comes entry 0.
        recent.Next = (recent.Next + 1) % RecentLookups;
        r.Fields = this;
        r.Generation = generation;
        r.Name = name;
        r.Field = f;
    }
    return f;
}

namespace {

// Lists with fewer fields than this are compared name by name; from 12 fields on the hash table is
// used.
constexpr int IndexFrom = 12;

// The hash of a name folded to lower case; false for a name with other than ASCII letters
// (a non-ASCII character may fold to an ASCII one, so such names are compared one by one).
bool FoldedHash(const QString& name, quint32& hash)
{
    quint32 h = 2166136261u;
    for (const QChar c : name) {
        char16_t u = c.unicode();
        if (u >= 0x80)
            return false;
        // Folding before hashing gives "Name" and "NAME" the same hash, as the comparison that
        // follows ignores case too.
        if (u >= 'A' && u <= 'Z')
            u = char16_t(u + ('a' - 'A'));
        h = (h ^ u) * 16777619u;
    }
    hash = h;
    return true;
}

} // namespace

// The reference behaviour for the index: case is ignored and the first match in list order wins.
TField* TFields::Scan(const QString& name) const
{
    for (TField* f : m_list)
        if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

// Sizes the table to a power of two, at least 32 and at least twice the number of fields: 20
// fields need 40 slots and get 64. The power of two lets a mask replace the division, and the free
// half guarantees that probing ends.
void TFields::BuildIndex() const
{
    m_indexed = true;
    m_scanOnly = false;
    m_slotsUsed = 0;
    size_t size = 32;
    while (size < m_list.size() * 2)
        size *= 2;
    m_slots.assign(size, TSlot());
    for (int i = 0; i < int(m_list.size()); ++i)
        if (!AddToIndex(i)) {
            // One name that cannot be hashed turns the index off for the whole list. m_indexed
            // stays true, so the attempt is not repeated on each lookup.
            m_scanOnly = true;
            return;
        }
}

// Stores the field at this list position by linear probing. False means only that its name cannot
// be hashed. The caller has to make sure that a slot is free, since the loop has no other end for
// a new name.
bool TFields::AddToIndex(int position) const
{
    const QString& name = m_list[size_t(position)]->FieldName();
    quint32 hash = 0;
    if (!FoldedHash(name, hash))
        return false;
    const size_t mask = m_slots.size() - 1;
    for (size_t k = hash & mask;; k = (k + 1) & mask) {
        TSlot& slot = m_slots[k];
        // A negative position marks a free slot.
        if (slot.Position < 0) {
            slot.Hash = hash;
            slot.Position = position;
            ++m_slotsUsed;
            return true;
        }
        // The same name again: the first of the list is the one found.
        if (slot.Hash == hash && m_list[size_t(slot.Position)]->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
}

// Expects the field at the end of m_list already, and extends a live index instead of rebuilding
// it.
void TFields::Appended(TField* field)
{
    Q_UNUSED(field);
    if (!m_indexed || m_scanOnly)
        return;
    // Keeps the table at most half full: with 32 slots the 16th name still fits, the 17th (34 >
    // 32) does not. Clearing m_indexed leaves the rebuilding to the next lookup.
    if (size_t(m_slotsUsed + 1) * 2 > m_slots.size() || !AddToIndex(int(m_list.size()) - 1))
        m_indexed = false;
}

// Builds the index at the first lookup that needs it, and gives the same answer as Scan in every
// case. A name with non-ASCII characters is scanned for even when the index is in use.
TField* TFields::Indexed(const QString& name) const
{
    if (m_list.size() < size_t(IndexFrom))
        return Scan(name);
    if (!m_indexed)
        BuildIndex();
    quint32 hash = 0;
    if (m_scanOnly || !FoldedHash(name, hash))
        return Scan(name);
    const size_t mask = m_slots.size() - 1;
    for (size_t k = hash & mask;; k = (k + 1) & mask) {
        const TSlot& slot = m_slots[k];
        // Insertion would have used this free slot for the name, so it is not in the list.
        if (slot.Position < 0)
            return nullptr;
        // Different names can share a hash, so the name itself decides.
        if (slot.Hash == hash) {
            TField* f = m_list[size_t(slot.Position)];
            if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0)
                return f;
        }
    }
}

// For callers that need the field: raises where FindField returns null.
TField* TFields::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

// Compares addresses, not names; -1 when the field is not in this list.
int TFields::IndexOf(const TField* field) const
{
    for (size_t i = 0; i < m_list.size(); ++i) {
        if (m_list[i] == field)
            return int(i);
    }
    return -1;
}

TDataSet::TDataSet(QObject* owner)
    : QObject(owner), m_fieldDefs(this)
{
}

TDataSet::~TDataSet()
{
    // Derived classes close themselves (their hooks are gone by now); only the links and
    // fields remain to be released here.
    for (TDataLink* link : std::vector<TDataLink*>(m_links)) {
        // The loop runs over a copy because detaching changes m_links. The link is detached before
        // it is told, so nothing it does in reply reaches this dataset as an attached link.
        DetachDataLink(link);
        link->DataSetDestroyed();
    }
    // Relies on a field taking itself out of m_list when it is deleted; otherwise the loop would
    // not end.
    while (!m_fields.m_list.empty())
        delete m_fields.m_list.back();
}

QString TDataSet::DisplayNameForErrors() const
{
    return Name().isEmpty() ? ClassName() : Name();
}

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(DisplayNameForErrors()));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError(QStringLiteral("%1: Cannot perform this operation on an open dataset").arg(DisplayNameForErrors()));
}

// Raises the event only for a real change, so setting the same state again is silent.
void TDataSet::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    DataEvent(deUpdateState);
}

void TDataSet::SetActive(bool value)
{
    if (value)
        Open();
    else
        Close();
}

// Opens, binds the fields and reads the first record before anyone is notified. An error in
// BeforeOpen leaves the dataset closed and untouched; an error from InternalOpen up to the first
// calculation undoes the opening and is raised; AfterOpen runs outside that protection, with the
// dataset already open.
void TDataSet::Open()
{
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(this);
    m_state = dsOpening;
    try {
        InternalOpen();
        // Fields made beforehand by the program are kept. Only when there are none are they made
        // from the definitions, and m_defaultFields remembers that closing has to delete them.
        if (m_fields.Count() == 0) {
            CreateFieldsFromDefs();
            m_defaultFields = true;
        }
        // Needs the field definitions, so it can only follow InternalOpen; it raises when a data
        // field has no definition.
        BindFields();
        m_state = dsBrowse;
        AfterInternalOpen();
        TRecordValues row;
        const bool has = InternalFirst(row);
        AdoptRow(row, has);
        m_hasRecord = has;
        m_bof = true;
        // With no record both flags are true, which is how an empty dataset shows.
        m_eof = !has;
        m_modified = false;
        CalculateFields();
    } catch (...) {
        // Set before the cleanup, so whatever runs during it finds the dataset closed.
        m_state = dsInactive;
        // The open failed: that error is the one raised; closing what was half opened may
        // fail in turn and is only traced.
        try {
            InternalClose();
        } catch (const Exception& e) {
            DbTraceIgnored(QStringLiteral("Closing %1 after a failed open").arg(Name()), e);
        }
        if (m_defaultFields) {
            DestroyFields();
            m_defaultFields = false;
        }
        throw;
    }
    DataEvent(deUpdateState);
    if (AfterOpen)
        AfterOpen(this);
}

// A pending edit is thrown away, not posted, and BeforeCancel and AfterCancel are not raised for
// it.
void TDataSet::Close()
{
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(this);
    if (m_state == dsEdit || m_state == dsInsert) {
        // The edit is given up in any case: a failure to release its record lock is traced.
        try {
            InternalCancel();
        } catch (const Exception& e) {
            DbTraceIgnored(QStringLiteral("Cancelling the edit of %1 on close").arg(Name()), e);
        }
    }
    try {
        InternalClose();
    } catch (...) {
        // Even when closing fails the dataset counts as closed and its row is dropped; the error
        // then goes on to the caller.
        m_state = dsInactive;
        AdoptRow(TRecordValues(), false);
        m_hasRecord = false;
        throw;
    }
    m_state = dsInactive;
    AdoptRow(TRecordValues(), false);
    m_editRow.clear();
    m_calcValues.clear();
    m_hasRecord = false;
    m_bof = m_eof = true;
    m_modified = false;
    if (m_defaultFields) {
        DestroyFields();
        m_defaultFields = false;
    }
    DataEvent(deUpdateState);
    if (AfterClose)
        AfterClose(this);
}

// Same lookup as in the field list, but the error names the dataset as well.
TField* TDataSet::FieldByName(const QString& name) const
{
    TField* f = m_fields.FindField(name);
    if (!f)
        DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(DisplayNameForErrors(), name));
    return f;
}

// Field numbers start at 1 and follow the definitions. Calculated and lookup fields carry 0 and
// are passed over.
TField* TDataSet::FieldByNumber(int fieldNo) const
{
    for (TField* f : m_fields.m_list) {
        if (f->FieldKind() == fkData && f->FieldNo() == fieldNo)
            return f;
    }
    return nullptr;
}

void TDataSet::GetFieldNames(QStringList& list) const
{
    list.clear();
    // Without field objects, as in a closed dataset with default fields, the names come from the
    // definitions.
    if (m_fields.Count() == 0) {
        for (int i = 0; i < m_fieldDefs.Count(); ++i)
            list.append(m_fieldDefs[i]->Name);
        return;
    }
    for (TField* f : m_fields.m_list)
        list.append(f->FieldName());
}

// "ID" gives the bare value, "ID;NAME" a list of two in that order. Empty parts are skipped, so
// "ID;" counts as one name; an unknown name raises.
QVariant TDataSet::FieldValues(const QString& fieldNames) const
{
    const QStringList names = fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.size() == 1)
        return FieldByName(names.first().trimmed())->Value();
    QVariantList values;
    for (const QString& n : names)
        values.append(FieldByName(n.trimmed())->Value());
    return values;
}

TField* TDataSet::CreateField(const QString& name, TFieldType type, int size, TFieldKind kind)
{
    auto* f = new TField(this, name, type, size, kind);
    // On an open dataset the new field needs its place at once. Binding also resizes and empties
    // the calculated values, which stay empty until the next calculation.
    if (Active())
        BindFields();
    return f;
}

// Deletes from the back, each field removing itself from the list, then tells the links that the
// field list changed.
void TDataSet::DestroyFields()
{
    while (!m_fields.m_list.empty())
        delete m_fields.m_list.back();
    m_hasCalcFields = false;
    m_hasLookupFields = false;
    DataEvent(deFieldListChange);
}

void TDataSet::CreateFieldsFromDefs()
{
    for (int i = 0; i < m_fieldDefs.Count(); ++i) {
        const TFieldDef* def = m_fieldDefs[i];
        // A field that already exists under this name is kept as it is.
        if (m_fields.FindField(def->Name))
            continue;
        auto* f = new TField(this, def->Name, def->DataType, def->Size, fkData);
        // Auto-increment columns take over neither the required nor the read-only mark, so an
        // insert can leave them empty.
        f->SetRequired(def->Required && def->DataType != ftAutoInc);
        if (def->ReadOnly && def->DataType != ftAutoInc)
            f->SetReadOnly(true);
    }
}

// Gives each field its place. A data field gets the index of its definition; the others count from
// 0 in m_calcValues. With definitions ID, NAME and fields NAME, TOTAL (calculated), ID, the
// indexes are 1, 0, 0 and the field numbers 2, 0, 1.
void TDataSet::BindFields()
{
    int calcIndex = 0;
    m_hasCalcFields = false;
    m_hasLookupFields = false;
    for (TField* f : m_fields.m_list) {
        if (f->FieldKind() == fkData) {
            const int i = m_fieldDefs.IndexOf(f->FieldName());
            if (i < 0)
                DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(DisplayNameForErrors(), f->FieldName()));
            f->SetBufferIndex(i);
            f->SetFieldNo(i + 1);
            // A field made without a type takes that of its column.
            if (f->DataType() == ftUnknown)
                f->SetDataType(m_fieldDefs[i]->DataType);
        } else {
            f->SetBufferIndex(calcIndex++);
            f->SetFieldNo(0);
            m_hasCalcFields = true;
            m_hasLookupFields = m_hasLookupFields || f->FieldKind() == fkLookup;
        }
    }
    m_calcValues = TRecordValues(calcIndex);
    // One flag per column, set when the column is read, so that later fetches can keep to the
    // columns in use.
    m_accessed.assign(size_t(m_fieldDefs.Count()), 0);
}

// --- current record

const TRecordValues& TDataSet::ActiveRow() const
{
    // During a calculation m_state says dsCalcFields, so the state it started from decides which
    // row is meant.
    const TDataSetState s = m_state == dsCalcFields ? m_calcBaseState : m_state;
    if (s == dsEdit || s == dsInsert)
        return m_editRow;
    return Row();
}

TRecordBuffer TDataSet::ActiveBuffer() const
{
    // While a read buffer is set it stands in for the current record.
    if (m_readBuffer)
        return *m_readBuffer;
    TRecordBuffer buffer;
    if (!Active() || (!m_hasRecord && m_state != dsInsert))
        return buffer;
    // Reading every data field completes a partially fetched row first.
    for (TField* f : m_fields.m_list)
        if (f->FieldKind() == fkData)
            GetFieldValue(f);
    buffer.row = ActiveRow();
    // A partial row carries one element more than there are columns, its presence bytes; the copy
    // is cut back to the columns.
    buffer.row.resize(std::min<int>(buffer.row.size(), m_fieldDefs.Count()));
    buffer.calc = m_calcValues;
    return buffer;
}

// True when column i has to be read from the compact form. It also marks the column as read, so
// call it only where a read follows. An edit or insert reads m_editRow instead.
inline bool TDataSet::ReadsCompact(int i) const
{
    const TDataSetState state = m_state == dsCalcFields ? m_calcBaseState : m_state;
    if (!m_rowCompact || !m_hasRecord || state == dsEdit || state == dsInsert || i < 0 || i >= m_fieldDefs.Count())
        return false;
    if (size_t(i) < m_accessed.size())
        m_accessed[size_t(i)] = 1;
    return true;
}

// Picks the source in a fixed order: the read buffer, the calculated values, then the current
// record in its compact, partial or plain form. Data values pass through FromStorage; calculated
// ones are returned as stored. An unbound or out-of-range field reads as null.
QVariant TDataSet::GetFieldValue(const TField* field) const
{
    const int i = field->BufferIndex();
    if (m_readBuffer && Active()) {
        const TRecordValues& values = field->FieldKind() != fkData ? m_readBuffer->calc : m_readBuffer->row;
        if (i < 0 || i >= values.size())
            return QVariant();
        return field->FieldKind() != fkData ? values[i] : FromStorage(field->DataType(), values[i]);
    }
    if (field->FieldKind() != fkData) {
        if (i < 0 || i >= m_calcValues.size())
            return QVariant();
        return m_calcValues[i];
    }
    if (!Active())
        return QVariant();   // a closed dataset reads as null, as the class library's does
    if (ReadsCompact(i)) {
        QVariant value;
        if (CompactValue(i, field->DataType(), value))
            return value;
        // The compact row lacks this column: fetched below as for a partial row.
        auto* self = const_cast<TDataSet*>(this);
        TRecordValues fresh;
        if (!self->FetchWholeRow(fresh))
            return QVariant();
        // The fetched row may be compact or plain; AdoptRow settles which, and FetchedValue reads
        // it accordingly without starting another fetch.
        self->AdoptRow(fresh, true);
        return FetchedValue(field);
    }
    const TRecordValues& row = ActiveRow();
    if (i < 0 || i >= row.size())
        return QVariant();
    if (size_t(i) < m_accessed.size())
        m_accessed[size_t(i)] = 1;
    const int n = m_fieldDefs.Count();
    // The extra element at index n is a byte array with one byte per column, 0 for a column not
    // fetched. With three columns, row[3] holds the bytes, and a 0 at place 1 means that the
    // second column is missing.
    if (row.size() > n && static_cast<const QByteArray*>(row[n].constData())->at(i) == 0) {
        // A partial row lacks this column: fetch it (only the browse row can be partial).
        auto* self = const_cast<TDataSet*>(this);
        TRecordValues fresh;
        // Only m_row may be replaced by a fetch. Replacing while an edit row is read would not
        // supply the missing value.
        if (&row != &m_row || !self->FetchWholeRow(fresh))
            return QVariant();
        self->AdoptRow(fresh, true);
        return FetchedValue(field);
    }
    return FromStorage(field->DataType(), row[i]);
}

bool TDataSet::FetchWholeRow(TRecordValues& row)
{
    // The rest of the window comes again with every column, not only with the ones read so
    // far and this one: a page whose fields are read one after another (a grid's row, the
    // fields a calculation reads) costs one read instead of one per column. Later windows
    // keep to the columns read by then.
    struct TKeep
    {
        // A reference to the live flags beside a copy of them. The destructor puts the copy back,
        // also when the fetch throws, so the temporary "all columns" setting does not outlast the
        // call.
        std::vector<char>& Accessed;
        std::vector<char> Saved;
        ~TKeep() { Accessed = std::move(Saved); }
    } keep{m_accessed, m_accessed};
    std::fill(m_accessed.begin(), m_accessed.end(), char(1));
    return InternalFetchMissing(row);
}

// Reads from the shared store when there is one, otherwise from the derived class. False means
// that the compact form lacks the column, and value is then not to be used.
bool TDataSet::CompactValue(int i, TFieldType type, QVariant& value) const
{
    return m_compactStore ? m_compactStore->Value(m_compactRow, i, type, value) : InternalCompactValue(i, type, value);
}

// A shortcut for compact rows only. On false the caller has to use GetFieldValue, which also
// covers buffers, edits, calculated fields and missing columns.
bool TDataSet::GetRawFieldValue(const TField* field, TRawValue& value) const
{
    // Where GetFieldValue reads a compact row.
    const int i = field->BufferIndex();
    if (m_readBuffer || field->FieldKind() != fkData || !Active() || !ReadsCompact(i))
        return false;
    return m_compactStore ? m_compactStore->RawValue(m_compactRow, i, value) : InternalCompactRaw(i, value);
}

// Gives the stored value without a copy; null means to use GetFieldValue. The pointer refers into
// m_calcValues, so it must not be kept past the next calculation or binding.
const QVariant* TDataSet::HeldCalcValue(const TField* field) const
{
    // Where GetFieldValue reads a calculated field.
    if (m_readBuffer || field->FieldKind() == fkData)
        return nullptr;
    const int i = field->BufferIndex();
    if (i < 0 || i >= m_calcValues.size())
        return nullptr;
    return &m_calcValues[i];
}

// During an edit Row() still holds the values from before the changes, which go to m_editRow. An
// insert has no old values, so each field reads as null; calculated fields otherwise give their
// present value.
QVariant TDataSet::GetOldFieldValue(const TField* field) const
{
    if (field->FieldKind() != fkData || m_state == dsInsert)
        return m_state == dsInsert ? QVariant() : GetFieldValue(field);
    const int i = field->BufferIndex();
    const TRecordValues& row = Row();
    if (i < 0 || i >= row.size())
        return QVariant();
    return FromStorage(field->DataType(), row[i]);
}

void TDataSet::SetFieldValue(TField* field, QVariant&& value)
{
    // A calculated value is moved in: a calculation that stores a new text per record
    // makes no copy of it.
    if (field->FieldKind() != fkData) {
        // Calculated and lookup fields can be set only while a calculation runs, because the next
        // one would wipe any other value.
        if (m_state != dsCalcFields && m_state != dsInternalCalc)
            DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
        const int i = field->BufferIndex();
        if (i >= 0 && i < m_calcValues.size())
            m_calcValues[i] = std::move(value);
        return;
    }
    SetFieldValue(field, static_cast<const QVariant&>(value));
}

// Stores a data value in the edit row, then validates, recalculates and notifies, in that order.
// Raises outside an edit or insert and for a read-only or unbound field.
void TDataSet::SetFieldValue(TField* field, const QVariant& value)
{
    if (field->FieldKind() != fkData) {
        SetFieldValue(field, QVariant(value));
        return;
    }
    if (m_state != dsEdit && m_state != dsInsert)
        DatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(DisplayNameForErrors()));
    if (field->ReadOnly())
        DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
    const int i = field->BufferIndex();
    if (i < 0 || i >= m_editRow.size())
        DatabaseError(QStringLiteral("Field '%1' is not bound").arg(field->FieldName()));
    const QVariant previous = m_editRow[i];
    // Stored before OnValidate so that the handler reads the new value through the field; when it
    // throws, the previous value returns and m_modified is left as it was.
    m_editRow[i] = value;
    if (field->OnValidate) {
        try {
            field->OnValidate(field);
        } catch (...) {
            m_editRow[i] = previous;
            throw;
        }
    }
    // CheckBrowseMode posts an edit with this flag set and cancels one without it.
    m_modified = true;
    // Stays empty when nothing is recalculated, and the loop at the end then sends no events.
    TRecordValues calcBefore;
    if (m_autoCalcFields && m_hasCalcFields) {
        calcBefore = m_calcValues;
        CalculateFields();
    }
    if (field->OnChange)
        field->OnChange(field);
    DataEvent(deFieldChange, field);
    // The controls of calculated and lookup fields that the change moved show the new values.
    for (TField* f : m_fields.m_list) {
        // Data fields get -1 and are passed over; their own change was announced above.
        const int c = f->FieldKind() == fkData ? -1 : f->BufferIndex();
        if (c >= 0 && c < calcBefore.size() && c < m_calcValues.size() && calcBefore[c] != m_calcValues[c])
            DataEvent(deFieldChange, f);
    }
}

// Fills the slots of lookup fields in m_calcValues. The slots were emptied by CalculateFields, so
// a field skipped here reads as null.
void TDataSet::DoLookups()
{
    if (!m_hasLookupFields)
        return;
    for (TField* f : m_fields.m_list) {
        if (f->FieldKind() != fkLookup)
            continue;
        QVariant keyValue;
        const QStringList keys = f->KeyFields().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (keys.isEmpty())
            continue;
        // One key is handed on as a bare value, several as a list. A missing single key field
        // skips the lookup, while in a list its place is kept with a null so that the other keys
        // stay in step.
        if (keys.size() == 1) {
            TField* k = FindField(keys.first().trimmed());
            if (!k)
                continue;
            keyValue = k->Value();
        } else {
            QVariantList list;
            for (const QString& key : keys) {
                TField* k = FindField(key.trimmed());
                list.append(k ? k->Value() : QVariant());
            }
            keyValue = list;
        }
        QVariant result;
        // The cache maps one key to one value, so it serves single keys only; it is filled when
        // found empty. A null key gives null without a search.
        if (f->LookupCache() && keys.size() == 1) {
            if (f->LookupList().Count() == 0)
                f->RefreshLookupList();
            result = keyValue.isNull() ? QVariant() : f->LookupList().ValueOfKey(keyValue);
        } else if (f->LookupDataSet() && f->LookupDataSet()->Active()) {
            result = f->LookupDataSet()->Lookup(f->LookupKeyFields(), keyValue, f->LookupResultField());
        }
        m_calcValues[f->BufferIndex()] = result;
    }
}

// Works out the calculated and lookup values for the row that is current now, so the row and
// m_hasRecord must be set first. Without a record the values are left empty.
void TDataSet::CalculateFields()
{
    if (!m_hasCalcFields)
        return;
    // The values of the last round go; an empty one is left as it is.
    QVariant* values = m_calcValues.data();
    for (qsizetype i = 0, n = m_calcValues.size(); i < n; ++i)
        if (values[i].isValid())
            values[i].clear();
    if (!m_hasRecord && m_state != dsInsert && m_state != dsEdit)
        return;
    // The state is swapped directly, without an event, for the length of the calculation: it
    // permits writes to calculated fields, and m_calcBaseState keeps reads on the right row. It is
    // put back on an error too.
    const TDataSetState saved = m_state;
    m_calcBaseState = saved;
    m_state = dsCalcFields;
    try {
        // Lookups come first so that OnCalcFields can use their results.
        if (m_hasLookupFields)
            DoLookups();
        if (OnCalcFields)
            OnCalcFields(this);
    } catch (...) {
        m_state = saved;
        throw;
    }
    m_state = saved;
}

// Makes the outcome of a hook the current row. A hook that delivers a compact row sets
// m_compactPending and leaves row empty. The flag is used up here, or a later plain result could
// be taken for a compact one. m_hasRecord is left to the caller.
void TDataSet::AdoptRow(const TRecordValues& row, bool has)
{
    m_rowCompact = has && m_compactPending && row.isEmpty();
    m_compactPending = false;
    if (m_rowCompact) {
        if (!m_row.isEmpty())
            m_row = TRecordValues();
        return;
    }
    m_compactStore.reset();
    m_row = has ? row : TRecordValues();
}

// Reads a field straight after a fetch, once. A column that is still missing gives null, which
// keeps GetFieldValue from fetching again and again.
QVariant TDataSet::FetchedValue(const TField* field) const
{
    const int i = field->BufferIndex();
    if (m_rowCompact) {
        QVariant value;
        return CompactValue(i, field->DataType(), value) ? value : QVariant();
    }
    return FromStorage(field->DataType(), m_row.value(i));
}

// Installs a row with real values and drops any compact form; like AdoptRow it leaves m_hasRecord
// to the caller.
void TDataSet::PlainRow(const TRecordValues& row)
{
    m_row = row;
    m_rowCompact = false;
    m_compactPending = false;
}

// Turns a compact result into ordinary values in row, for callers that read its columns directly;
// a plain result passes unchanged.
void TDataSet::ExpandRow(TRecordValues& row)
{
    if (m_compactPending && row.isEmpty())
        InternalCompactRow(row);
    m_compactPending = false;
}

// Converts a compact row on first use and keeps the result, so calling it has a cost that reading
// single fields avoids.
const TRecordValues& TDataSet::Row() const
{
    if (m_rowCompact) {
        // Something needs the row itself (an edit, a bookmark's neighbours, a search that
        // puts it back): from here on it is an ordinary row.
        TRecordValues row;
        InternalCompactRow(row);
        m_row = row;
        m_rowCompact = false;
    }
    return m_row;
}

// Sets the record and recalculates but sends no event; notifying is left to the caller, for
// example through EndScroll.
void TDataSet::SetCurrentRecord(const TRecordValues& row, bool hasRow)
{
    AdoptRow(row, hasRow);
    m_hasRecord = hasRow;
    m_bof = false;
    m_eof = !hasRow;
    CalculateFields();
}

// Comes before the cursor moves: a pending edit that cannot be posted raises here and the position
// stays.
void TDataSet::BeginScroll()
{
    CheckBrowseMode();
    if (BeforeScroll)
        BeforeScroll(this);
}

void TDataSet::EndScroll()
{
    FinishScroll(deDataSetChange);
}

// Links hear of the move before AfterScroll runs. First, Last and other jumps send
// deDataSetChange; Next, Prior and MoveBy send deDataSetScroll.
void TDataSet::FinishScroll(TDataEvent event)
{
    DataEvent(event);
    if (AfterScroll)
        AfterScroll(this);
}

// --- navigation

void TDataSet::First()
{
    CheckActive();
    BeginScroll();
    TRecordValues row;
    const bool has = InternalFirst(row);
    AdoptRow(row, has);
    m_hasRecord = has;
    m_bof = true;
    m_eof = !has;
    CalculateFields();
    FinishScroll(deDataSetChange);
}

void TDataSet::Last()
{
    CheckActive();
    BeginScroll();
    TRecordValues row;
    const bool has = InternalLast(row);
    AdoptRow(row, has);
    m_hasRecord = has;
    // Set although a record is current: Last stands on the last record and reports the end at the
    // same time.
    m_eof = true;
    m_bof = !has;
    CalculateFields();
    FinishScroll(deDataSetChange);
}

void TDataSet::Next()
{
    CheckActive();
    if (m_eof)
        return;
    BeginScroll();
    TRecordValues row;
    // At the end the last record stays current and only m_eof changes. With two records, the first
    // Next reaches record 2 with m_eof false, the second stays there and sets it, and a third
    // returns at once.
    if (m_hasRecord && InternalNext(row)) {
        AdoptRow(row, true);
        m_bof = false;
    } else {
        m_eof = true;
    }
    CalculateFields();
    FinishScroll(deDataSetScroll);
}

void TDataSet::Prior()
{
    CheckActive();
    if (m_bof)
        return;
    BeginScroll();
    TRecordValues row;
    // Mirror of Next: at the start the first record stays current and only m_bof is set.
    if (m_hasRecord && InternalPrior(row)) {
        AdoptRow(row, true);
        m_eof = false;
    } else {
        m_bof = true;
    }
    CalculateFields();
    FinishScroll(deDataSetScroll);
}

// Returns the signed number of steps really made. From record 2 of 4, MoveBy(5) ends on record 4,
// sets m_eof and returns 2; MoveBy(-3) ends on record 1, sets m_bof and returns -1. Calculation
// and events come once at the end, not per step.
int TDataSet::MoveBy(int distance)
{
    CheckActive();
    if (distance == 0 || !m_hasRecord)
        return 0;
    if ((distance > 0 && m_eof) || (distance < 0 && m_bof))
        return 0;
    BeginScroll();
    int moved = 0;
    TRecordValues row;
    if (distance > 0) {
        while (moved < distance) {
            if (!InternalNext(row)) {
                m_eof = true;
                break;
            }
            AdoptRow(row, true);
            m_bof = false;
            ++moved;
        }
    } else {
        while (moved > distance) {
            if (!InternalPrior(row)) {
                m_bof = true;
                break;
            }
            AdoptRow(row, true);
            m_eof = false;
            --moved;
        }
    }
    CalculateFields();
    FinishScroll(deDataSetScroll);
    return moved;
}

// A closed dataset counts as empty; one that is inserting does not, even before its first record
// is posted.
bool TDataSet::IsEmpty() const
{
    return !Active() || (!m_hasRecord && m_state != dsInsert);
}

int TDataSet::RecordCount()
{
    CheckActive();
    return InternalRecordCount();
}

// -1 when closed, without a record, or during an insert, whose record has no number yet.
int TDataSet::RecNo()
{
    if (!Active() || !m_hasRecord || m_state == dsInsert)
        return -1;
    return InternalRecNo();
}

// Numbers start at 1. A number past the end gives the last record: 5 of 3 returns true with the
// third row, which relies on InternalNext leaving row alone when it fails. False only when there
// are no records.
bool TDataSet::InternalSetRecNo(int recNo, TRecordValues& row)
{
    // Generic form: walk from the first record.
    if (!InternalFirst(row))
        return false;
    for (int i = 1; i < recNo; ++i) {
        if (!InternalNext(row))
            return true;
    }
    return true;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckActive();
    if (recNo < 1)
        recNo = 1;
    BeginScroll();
    TRecordValues row;
    const bool has = InternalSetRecNo(recNo, row);
    AdoptRow(row, has);
    m_hasRecord = has;
    m_bof = false;
    m_eof = !has;
    CalculateFields();
    FinishScroll(deDataSetChange);
}

void TDataSet::Refresh()
{
    CheckActive();
    CheckBrowseMode();
    if (BeforeRefresh)
        BeforeRefresh(this);
    TRecordValues row;
    bool has = false;
    // The hook decides which record is current afterwards and reports in has whether there is one.
    InternalRefresh(row, has);
    AdoptRow(row, has);
    const bool hadRecord = m_hasRecord;
    m_hasRecord = has;
    if (!has) {
        // A record that remains keeps the flags as they were; only a change from or to an empty
        // dataset resets them.
        m_bof = m_eof = true;
    } else if (!hadRecord) {
        m_bof = true;
        m_eof = false;
    }
    CalculateFields();
    DataEvent(deDataSetChange);
    if (AfterRefresh)
        AfterRefresh(this);
}

// --- bookmarks

TBookmark TDataSet::GetBookmark() const
{
    if (!Active() || !m_hasRecord)
        return TBookmark();
    // A record being inserted is not stored yet, so there is nothing to come back to.
    if (m_state == dsInsert)
        return TBookmark();
    return InternalGetBookmark();
}

// An empty bookmark is ignored. A record that is gone raises before the row is adopted, so the
// current row and its flags stay as they were.
void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckActive();
    if (bookmark.isEmpty())
        return;
    BeginScroll();
    TRecordValues row;
    if (!InternalGotoBookmark(bookmark, row))
        throw EDBEngineError(DBIERR_RECNOTFOUND, QStringLiteral("Record not found."));
    AdoptRow(row, true);
    m_hasRecord = true;
    m_bof = m_eof = false;
    CalculateFields();
    FinishScroll(deDataSetChange);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark)
{
    if (!Active() || bookmark.isEmpty())
        return false;
    TRecordValues row;
    // Validity is checked by fetching without moving: InternalGotoBookmark must not move
    // the cursor when it fails; when it succeeds the cursor is put back below.
    const TBookmark current = GetBookmark();
    const bool ok = InternalGotoBookmark(bookmark, row);
    // Only the cursor has moved, as the fetched row was not adopted; it needs no return when it
    // already stood on this bookmark.
    if (ok && !current.isEmpty() && current != bookmark)
        InternalGotoBookmark(current, row);
    return ok;
}

// --- editing

bool TDataSet::CanModify() const
{
    return Active() && InternalCanModify();
}

void TDataSet::CheckCanModify() const
{
    if (!CanModify())
        DatabaseError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(DisplayNameForErrors()));
}

// Runs op until it succeeds or the error handler gives up. Without a handler, or when it leaves
// daFail, the error goes on; daAbort calls Abort; any other action tries again, so op must bear
// being repeated.
void TDataSet::CheckOperation(const std::function<void()>& op, const TDataSetErrorEvent& errorEvent)
{
    for (;;) {
        try {
            op();
            return;
        } catch (EDatabaseError& e) {
            TDataAction action = daFail;
            if (errorEvent)
                errorEvent(this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

// Does nothing when already editing or inserting, and turns into an insert when there is no
// record.
void TDataSet::Edit()
{
    CheckActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (!m_hasRecord) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    if (BeforeEdit)
        BeforeEdit(this);
    TRecordValues row = Row();
    // The hook gets the row by reference, so what it changes there becomes both the old row and
    // the start of the edit row. The state changes only afterwards: a refused edit leaves the
    // dataset browsing.
    CheckOperation([&] { InternalEdit(row); }, OnEditError);
    AdoptRow(row, true);
    m_editRow = row;
    m_modified = false;
    m_state = dsEdit;
    CalculateFields();
    DataEvent(deUpdateState);
    DataEvent(deRecordChange);
    if (AfterEdit)
        AfterEdit(this);
}

// One null value per column.
void TDataSet::InternalInitRecord(TRecordValues& row)
{
    row = TRecordValues(m_fieldDefs.Count());
}

void TDataSet::Insert()
{
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    if (BeforeInsert)
        BeforeInsert(this);
    if (BeforeScroll)
        BeforeScroll(this);
    // Kept for Cancel, which returns to this record.
    m_savedRow = Row();
    m_savedHasRecord = m_hasRecord;
    TRecordValues row;
    InternalInitRecord(row);
    m_editRow = row;
    // Set before OnNewRecord, whose handler could not assign field values in browse state.
    m_state = dsInsert;
    m_modified = false;
    try {
        DoOnNewRecord();
    } catch (...) {
        // m_row was not touched by the insert, so leaving the insert state is enough to show the
        // former record again.
        m_state = dsBrowse;
        m_editRow.clear();
        CalculateFields();
        DataEvent(deUpdateState);
        throw;
    }
    // Values given by OnNewRecord do not count as changes: moving away from a record that holds
    // only defaults cancels it instead of posting it.
    m_modified = false;
    CalculateFields();
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    if (AfterInsert)
        AfterInsert(this);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::DoOnNewRecord()
{
    if (OnNewRecord)
        OnNewRecord(this);
}

// The same as Insert: InternalPost is not told of any wished place for the record.
void TDataSet::Append()
{
    Insert();
}

// Asks the links to write what their controls hold into the fields. While controls are disabled
// the request reaches no link.
void TDataSet::UpdateRecord()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    DataEvent(deUpdateRecord);
}

// Collects the input of controls, checks required fields and saves through InternalPost. On any
// error before the save is done the dataset stays in its edit or insert.
void TDataSet::Post()
{
    CheckActive();
    UpdateRecord();
    // Checked after UpdateRecord, since a link may have ended the edit in response.
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    if (BeforePost)
        BeforePost(this);
    const bool inserting = m_state == dsInsert;
    for (TField* f : m_fields.m_list) {
        if (f->FieldKind() == fkData && f->Required() && f->DataType() != ftAutoInc
            && ActiveRow().value(f->BufferIndex()).isNull())
            DatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));
    }
    // For an edit the hook gets the old row beside the new one; an insert has no old row and
    // passes an empty one.
    CheckOperation([&] { InternalPost(inserting, inserting ? TRecordValues() : Row(), m_editRow); }, OnPostError);
    // The posted values become the current row without being read again.
    PlainRow(m_editRow);
    m_editRow.clear();
    m_hasRecord = true;
    m_bof = m_eof = false;
    m_state = dsBrowse;
    m_modified = false;
    CalculateFields();
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    if (AfterPost)
        AfterPost(this);
}

void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    if (BeforeCancel)
        BeforeCancel(this);
    const bool inserting = m_state == dsInsert;
    // Cancelling always leaves the edit: a failure to release the record lock is traced
    // (the lock ends with the session at the latest).
    try {
        InternalCancel();
    } catch (const Exception& e) {
        DbTraceIgnored(QStringLiteral("Cancelling the edit of %1").arg(Name()), e);
    }
    // Only an insert has to bring a row back; after an edit the unchanged values are still in
    // m_row and dropping m_editRow is enough.
    if (inserting) {
        PlainRow(m_savedRow);
        m_hasRecord = m_savedHasRecord;
        if (!m_hasRecord)
            m_bof = m_eof = true;
    }
    m_editRow.clear();
    m_state = dsBrowse;
    m_modified = false;
    CalculateFields();
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    if (AfterCancel)
        AfterCancel(this);
}

void TDataSet::Delete()
{
    CheckActive();
    // The record was not stored yet, so giving up the insert is all there is to delete.
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (!m_hasRecord)
        DatabaseError(QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(DisplayNameForErrors()));
    CheckCanModify();
    // Only tells the links, in contrast to CheckBrowseMode: posting changes to a record about to
    // be deleted would be pointless, so an open edit is dropped below.
    DataEvent(deCheckBrowseMode);
    if (BeforeDelete)
        BeforeDelete(this);
    if (BeforeScroll)
        BeforeScroll(this);
    TRecordValues newRow;
    bool hasRow = false;
    // The hook also reports the record that takes the deleted one's place; hasRow stays false when
    // none is left.
    CheckOperation([&] { InternalDelete(Row(), newRow, hasRow); }, OnDeleteError);
    m_editRow.clear();
    m_state = dsBrowse;
    m_modified = false;
    AdoptRow(newRow, hasRow);
    m_hasRecord = hasRow;
    m_bof = !hasRow;
    m_eof = !hasRow;
    CalculateFields();
    DataEvent(deUpdateState);
    DataEvent(deDataSetChange);
    if (AfterDelete)
        AfterDelete(this);
    if (AfterScroll)
        AfterScroll(this);
}

// Ends a pending edit: posted when something changed, otherwise cancelled.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode);
    if (m_state == dsEdit || m_state == dsInsert) {
        // Has to come before the test of m_modified, because input still held in a control sets
        // that flag only now.
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

// Assigns values by field position. An invalid value or a field that is not a data field still
// uses up its place: for ID, NAME, CITY the values (invalid, "x") set NAME alone. Surplus values
// are ignored.
void TDataSet::InsertRecord(const QVariantList& values)
{
    Insert();
    try {
        int i = 0;
        // Runs over a copy, so event handlers that change the field list do not disturb the loop.
        for (TField* f : std::vector<TField*>(m_fields.m_list)) {
            if (i >= values.size())
                break;
            const QVariant& v = values[i++];
            if (v.isValid() && f->FieldKind() == fkData)
                f->SetValue(v);
        }
        Post();
    } catch (...) {
        Cancel();
        throw;
    }
}

void TDataSet::AppendRecord(const QVariantList& values)
{
    InsertRecord(values);
}

// --- search

static bool LocateValueMatches(const QVariant& have, const QVariant& want, TLocateOptions options)
{
    // Searching for null finds null only; the next test lets an empty text find null as well.
    if (want.isNull() || !want.isValid())
        return have.isNull();
    if (have.isNull())
        return want.typeId() == QMetaType::QString && want.toString().isEmpty();
    // Text on either side makes it a text comparison: with loPartialKey the number 125 matches
    // "12". The options have no effect on the comparisons below.
    if (want.typeId() == QMetaType::QString || have.typeId() == QMetaType::QString) {
        const QString h = have.toString();
        const QString w = want.toString();
        const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        if (options & loPartialKey)
            return h.startsWith(w, cs);
        return h.compare(w, cs) == 0;
    }
    // Numbers of different types compare by value, so the integer 5 matches 5.0.
    bool okH = false, okW = false;
    const double dh = have.toDouble(&okH);
    const double dw = want.toDouble(&okW);
    if (okH && okW)
        return dh == dw;
    return have == want;
}

// Walks from the first record and compares each in turn, so its cost grows with the number of
// records. A pending edit is posted or cancelled first. On a match that record is current;
// otherwise the former row and flags return and the result is false.
bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    QList<TField*> fields;
    for (const QString& n : keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fields.append(FieldByName(n.trimmed()));
    QVariantList values;
    // A single field accepts a bare value or a list, of which the first element counts; several
    // fields need a list, and a missing element is compared as null.
    if (fields.size() == 1)
        values.append(keyValues.typeId() == QMetaType::QVariantList ? keyValues.toList().value(0) : keyValues);
    else
        values = keyValues.toList();
    if (fields.isEmpty())
        return false;
    // Marks the searched columns as read before the walk, since their values are taken straight
    // from the row below, without the fetch that GetFieldValue makes for a missing column.
    for (TField* f : fields) {
        if (f->FieldKind() == fkData && size_t(f->BufferIndex()) < m_accessed.size())
            m_accessed[size_t(f->BufferIndex())] = 1;
    }
    const TRecordValues savedRow = Row();
    const bool savedHas = m_hasRecord;
    const bool savedBof = m_bof, savedEof = m_eof;
    TRecordValues row;
    bool has = InternalFirst(row);
    while (has) {
        // The comparison needs real values, and a calculated field needs this row as the current
        // one, so it is expanded and installed before the match.
        ExpandRow(row);
        PlainRow(row);
        m_hasRecord = true;
        bool match = true;
        for (int i = 0; i < fields.size() && match; ++i) {
            TField* f = fields[i];
            QVariant have;
            if (f->FieldKind() == fkData)
                have = FromStorage(f->DataType(), row.value(f->BufferIndex()));
            else {
                CalculateFields();
                have = f->Value();
            }
            match = LocateValueMatches(have, values.value(i), options);
        }
        if (match) {
            // Scroll events are raised for a match only; the records passed on the way are not
            // announced.
            if (BeforeScroll)
                BeforeScroll(this);
            m_bof = m_eof = false;
            CalculateFields();
            FinishScroll(deDataSetChange);
            return true;
        }
        has = InternalNext(row);
    }
    // Not found: go back to where we were.
    PlainRow(savedRow);
    m_hasRecord = savedHas;
    m_bof = savedBof;
    m_eof = savedEof;
    if (savedHas) {
        const TBookmark mark = InternalGetBookmark();
        InternalGotoBookmark(mark, row);
    }
    CalculateFields();
    return false;
}

// Borrows the cursor: finds the record with Locate, reads the result fields and returns to the
// former record. Gives an invalid value when nothing matches. Links stay quiet meanwhile, but
// Locate still raises the scroll events on a match.
QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields)
{
    CheckActive();
    const TBookmark mark = GetBookmark();
    const TRecordValues savedRow = Row();
    const bool savedHas = m_hasRecord, savedBof = m_bof, savedEof = m_eof;
    QVariant result;
    DisableControls();
    try {
        if (Locate(keyFields, keyValues, 0))
            result = FieldValues(resultFields);
        // Moves the engine's position back; the row itself comes from savedRow.
        if (!mark.isEmpty()) {
            TRecordValues row;
            InternalGotoBookmark(mark, row);
        }
    } catch (...) {
        PlainRow(savedRow);
        m_hasRecord = savedHas;
        EnableControls();
        throw;
    }
    PlainRow(savedRow);
    m_hasRecord = savedHas;
    m_bof = savedBof;
    m_eof = savedEof;
    CalculateFields();
    // The former record is current again, so the change noted during the search is dropped and the
    // controls are not redrawn for it.
    m_pendingDataChange = false;
    EnableControls();
    return result;
}

// --- observers

void TDataSet::DisableControls()
{
    // Calls nest; only the outermost starts with a clean record of missed events.
    if (m_disableCount == 0) {
        m_pendingDataChange = false;
        m_pendingStateChange = false;
    }
    ++m_disableCount;
}

// When the outermost call ends, however many events were held back, at most one state event and
// then one data event are sent. A call without a matching DisableControls is ignored.
void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    if (m_pendingStateChange)
        DataEvent(deUpdateState);
    if (m_pendingDataChange)
        DataEvent(deDataSetChange);
    m_pendingDataChange = m_pendingStateChange = false;
}

// Attaching a link twice has no effect, so it is not notified twice. The dataset keeps the pointer
// only, and a link must detach before it is destroyed.
void TDataSet::AttachDataLink(TDataLink* link)
{
    if (std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void TDataSet::DetachDataLink(TDataLink* link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void TDataSet::NotifyLinks(TDataEvent event, TField* field)
{
    if (m_disableCount > 0) {
        // State and data changes are remembered for EnableControls. The two requests to controls
        // are dropped, because they are of use only at the moment they are made.
        if (event == deUpdateState)
            m_pendingStateChange = true;
        else if (event != deCheckBrowseMode && event != deUpdateRecord)
            m_pendingDataChange = true;
        return;
    }
    // A copy, since a link may attach or detach links while it handles the event.
    for (TDataLink* link : std::vector<TDataLink*>(m_links))
        link->DataEvent(event, field);
}

// Accepts null and then does nothing. The count of exceptions under way is kept so that the
// destructor can tell whether a new one is ending the scope.
TDisableControlsScope::TDisableControlsScope(TDataSet* dataSet)
    : m_dataSet(dataSet), m_uncaught(std::uncaught_exceptions())
{
    if (m_dataSet)
        m_dataSet->DisableControls();
}

// May throw, because enabling the controls runs link handlers, and on a normal exit their errors
// should reach the caller.
TDisableControlsScope::~TDisableControlsScope() noexcept(false)
{
    if (!m_dataSet)
        return;
    // An equal count means a normal exit, also when the scope was created while an older exception
    // was already being handled.
    if (std::uncaught_exceptions() == m_uncaught) {
        m_dataSet->EnableControls();
        return;
    }
    // Here the stack is being unwound, and a second exception leaving the destructor would end the
    // program; so the error is only traced and the first one goes on.
    try {
        m_dataSet->EnableControls();
    } catch (const Exception& e) {
        DbTraceIgnored(QStringLiteral("Enabling the controls of ") + m_dataSet->objectName(), e);
    }
}
