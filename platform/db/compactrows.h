// The compact store of rows that a table's window and a row-at-a-time scan keep their rows
// in. Private to platform/db (and the few scans that read rows the same way).
#pragma once

#include "platform/db/dataset.h"
#include "platform/db/rowreader.h"

#include <QList>
#include <QVariant>
#include <vector>

namespace tablecursor {

// The value a field of Type reads of a value stored as Storage, when the stored form gives
// it at once: a text of a text type (made by MakeText), an integer of an integer type, a
// number or a date text (Data, Length; not Wide) of a number or date type. False when the
// caller converts the stored value as FromStorage does.
template <class TMakeText>
bool StoredFormValue(TRawValue::TStorage Storage, qint64 Int, double Real, const char* Data, int Length, bool Wide,
                     TFieldType Type, TMakeText&& MakeText, QVariant& Out)
{
    switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        if (Storage == TRawValue::Text) {
            Out = MakeText();
            return true;
        }
        return false;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        if (Storage == TRawValue::Integer) {
            Out = int(Int);
            return true;
        }
        return false;
    case ftLargeint:
        if (Storage == TRawValue::Integer) {
            Out = Int;
            return true;
        }
        return false;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
        if (Storage == TRawValue::Float) {
            Out = Real;
            return true;
        }
        if (double v; Storage == TRawValue::Text && !Wide && Length > 0 && ParseIsoDateTimeUtf8(Data, Length, v)) {
            Out = v;
            return true;
        }
        return false;
    default:
        return false;
    }
}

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
