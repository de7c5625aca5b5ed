// Rows written straight to the engine, for loads of many small rows (a word index built
// for thousands of documents) where a statement run per row through the value objects
// would cost more than the rows themselves. Only the local database offers it
// (TDatabase::OpenRowWriter gives null otherwise).
#pragma once

#include "platform/db/rowreader.h"

class TRowWriter
{
public:
    // A writer left without Finish (an error under way) drops the rows it still holds and
    // makes again any index it put aside, so the table never loses one, whether the
    // caller then rolls back or commits what it had.
    virtual ~TRowWriter() = default;
    int ColumnCount() const { return m_columns; }
    // Adds one row: ColumnCount values in the order the columns were named (Null, Integer,
    // Float, Text as UTF-8 or Blob; texts are copied). Rows are written in groups, so a
    // failure (a key violation, a refused row) may be raised by a later Add or by Finish.
    virtual void Add(const TRawValue* Values) = 0;
    // Writes the rows still held; with deferred indexes (see TDatabase::OpenRowWriter)
    // creates the table's secondary indexes again, exactly as they were declared. Raises
    // the engine error of a failed write. A second call does nothing.
    virtual void Finish() = 0;

protected:
    int m_columns = 0;
};
