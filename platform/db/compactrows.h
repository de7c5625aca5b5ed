// The compact store of rows that a table's window and a row-at-a-time scan keep their rows
// in. Private to platform/db (and the few scans that read rows the same way).
#pragma once

#include "platform/db/dataset.h"
#include "platform/db/rowreader.h"

#include <QList>
#include <QVariant>
#include <vector>

namespace tablecursor {

// The rows of a fetch of some columns, in compact form: a typed slot per fetched column
// (and the rowid) and the texts in one byte store, so a window of rows costs a few vectors
// however many rows it holds, and nothing is made per value until a field reads it.
struct CompactRows
{
    struct Slot
    {
        TRawValue::TStorage Storage = TRawValue::Null;
        bool Wide = false;      // Text as UTF-16 (not plain ASCII in the row)
        int Length = 0;         // bytes in Bytes
        union {
            qint64 Int;
            double Real;
            size_t Offset;
        };
    };
    QList<int> Cols;             // the fetched columns, in the order of the statement
    std::vector<int> Position;   // per column: its slot in a row, -1 when not fetched
    int Width = 0;               // slots per row: Cols, then the rowid when used
    int Rows = 0;
    std::vector<Slot> Slots;
    std::vector<char> Bytes;
    QVariant Present;            // the marker of the partial row form

    void Reset(const QList<int>& cols, int fieldCount, bool rowid, const QVariant& present);
    // Stores the reader's current row; returns its index.
    int Append(const TRawValue* raw, const TRowReader& reader);
    // The slots of a new last row, for a reader to fill (null values until it does).
    Slot* NewRow()
    {
        const size_t at = Slots.size();
        for (int k = 0; k < Width; ++k)
            Slots.emplace_back();
        ++Rows;
        return Slots.data() + at;
    }
    // A text of column k of the reader's current row into its slot: plain ASCII as it is,
    // anything else as the reader converts it.
    void PutText(Slot& slot, const char* data, int length, const TRowReader& reader, int k)
    {
        slot.Storage = TRawValue::Text;
        slot.Offset = Bytes.size();
        if (PlainAscii(data, length)) {
            slot.Length = length;
            Bytes.insert(Bytes.end(), data, data + length);
        } else {
            PutWide(slot, reader, k);
        }
    }
    void PutWide(Slot& slot, const TRowReader& reader, int k);
    const Slot* Find(int row, int col) const
    {
        if (col < 0 || size_t(col) >= Position.size() || Position[size_t(col)] < 0)
            return nullptr;
        return &Slots[size_t(row) * size_t(Width) + size_t(Position[size_t(col)])];
    }
    QString Text(const Slot& s) const;
    // A value as the reader gives it (the stored form the rows of the table hold).
    QVariant Raw(const Slot& s) const;
    QVariant Raw(int row, int col) const;
    QVariant Rowid(int row) const;
    // The value a field of the type reads (as FromStorage makes it of the raw value);
    // false when the row lacks the column.
    bool Value(int row, int col, TFieldType type, QVariant& out) const;
    // A value as stored, without a value object; false when the row lacks the column or
    // holds it as a wide text.
    bool RawValue(int row, int col, TRawValue& out) const
    {
        const Slot* s = Find(row, col);
        if (!s || s->Wide)
            return false;
        out.Storage = s->Storage;
        switch (s->Storage) {
        case TRawValue::Integer:
            out.Int = s->Int;
            break;
        case TRawValue::Float:
            out.Real = s->Real;
            break;
        case TRawValue::Text:
        case TRawValue::Blob:
            out.Data = Bytes.data() + s->Offset;
            out.Length = s->Length;
            break;
        default:
            break;
        }
        return true;
    }
    // The row in the partial form of the dataset (one entry per column and the marker).
    void Expand(int row, int fieldCount, TRecordValues& values, QVariant& rowid) const;
};

} // namespace tablecursor
