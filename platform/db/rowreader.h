// Rows of a statement read straight from the engine, for the few hot loops where the
// cost of a value object per column would dominate (a list view's scan, a table walk).
// The local database and PostgreSQL through ODBC offer it (TDatabase::OpenRowReader
// gives null otherwise).
#pragma once

#include "platform/db/dbtypes.h"

#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <vector>

namespace tablecursor {
struct CompactRows;
}

// One column of the current row as the engine stores it. Text and Blob point into the
// engine's row: valid until the reader moves on.
struct TRawValue
{
    enum TStorage : unsigned char { Null, Integer, Float, Text, Blob };
    TStorage Storage = Null;
    qint64 Int = 0;          // Integer
    double Real = 0;         // Float; a server's date, time or timestamp as its TDateTime
    const char* Data = nullptr;  // Text (UTF-8) and Blob
    int Length = 0;
};

class TRowReader
{
public:
    virtual ~TRowReader() = default;
    int ColumnCount() const { return m_columns; }
    // Moves to the next row and reads every column into Values (ColumnCount entries; null:
    // none, the caller reads with Value); false after the last row. A failed step raises the engine error, never "no more
    // rows".
    virtual bool Next(TRawValue* Values) = 0;
    // Moves to the next row and reads at least its first Count columns into Values; the
    // rest follow with ReadRest when the caller wants the row (a scan that tests a few
    // columns first reads the others only for the rows it keeps). A reader that cannot
    // defer columns reads them all here.
    virtual bool NextLeading(TRawValue* Values, int Count) { return Next(Values); }
    // The columns from From on of the current row into Values (after NextLeading).
    virtual void ReadRest(TRawValue* Values, int From) const {}
    // The column of the current row as the database's Qt connection reads it (the slow
    // path for values the caller does not decode itself).
    virtual QVariant Value(int Column) const = 0;
    // Moves to the next row and appends its first Rows.Width columns to the compact rows;
    // false after the last row.
    virtual bool NextInto(tablecursor::CompactRows& Rows);
    // Column of the current row, read by Next into Raw, as an int or a text: the engine's
    // own value where it holds one of that kind, otherwise as Value converts it.
    int IntOf(const TRawValue& Raw, int Column) const
    {
        return Raw.Storage == TRawValue::Integer ? int(Raw.Int) : Value(Column).toInt();
    }
    QString TextOf(const TRawValue& Raw, int Column) const
    {
        return Raw.Storage == TRawValue::Text ? QString::fromUtf8(Raw.Data, Raw.Length) : Value(Column).toString();
    }

protected:
    int m_columns = 0;

private:
    std::vector<TRawValue> m_raw;
};

// True when the bytes are plain ASCII without NUL: such a text is the same in Latin-1,
// UTF-8 and the Qt driver's reading, and can be kept and handed out as it is stored.
bool PlainAscii(const char* data, int length);

// ISO date-time text in UTF-8 ("yyyy-MM-dd[ HH:mm:ss[.zzz]]", "HH:mm:ss[.zzz]") to a
// TDateTime, as the layer reads dates stored as text; false when the text is not one.
bool ParseIsoDateTimeUtf8(const char* text, int length, double& value);
// A value read from the database in canonical form for the field type (dates from ISO
// text or server date types, integers as int, flags as bool, ...): what a field of that
// type reads from it.
QVariant FromStorage(TFieldType type, const QVariant& raw);
