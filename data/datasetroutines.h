// Small dataset and table routines the whole system shares: state tests, table tests,
// field set-ups for datasets opened at run time.
#pragma once

#include "platform/db/dbtypes.h"

#include <QString>
#include <QStringList>

class TDataSet;
class TField;
class TIndexDef;
class TSession;
class TTable;

// True when the dataset exists (not null) and is in edit or insert state.
bool IsDataSetEditing(const TDataSet* DataSet);
// True when TableName is among the session's table names of the database (names
// without extensions, no system tables), compared ignoring case. Engine errors (unknown
// database) propagate.
bool TableExists(TSession& Session, const QString& DatabaseName, const QString& TableName);
// Opens a temporary table on the name and tells whether it has no rows. The table is
// closed and freed also when opening raises (the error propagates).
bool IsTableEmpty(TSession& Session, const QString& DatabaseName, const QString& TableName);
// True when a field of the open table's current index (its order's key) is NULL in the
// current record; false for a table whose order has no key fields.
bool IsIndexFieldNull(TTable& Table);
// Of the table's index definitions as they stand: the primary index; without one, the
// first index whose name begins with NamePrefix (ignoring case); else the first index;
// nullptr when there are no index definitions.
TIndexDef* FindPrimaryIndex(TTable& Table, const QString& NamePrefix);
// Gives each field named in Names its list position as field index; names that are not
// fields of the dataset are skipped.
void SetFieldOrder(const QStringList& Names, TDataSet& DataSet);
// The field of that name; when missing, creates it as a hidden calculated field (left
// aligned for strings, right aligned otherwise). The dataset must be closed then.
// No field definition is added: the engine's definitions describe stored columns only.
TField* EnsureField(TDataSet& DataSet, const QString& FieldName, TFieldType FieldType, int Size);
// Frees all fields, re-reads the field definitions from the engine and creates one field
// per definition. The dataset must be closed.
void RecreateFields(TDataSet& DataSet);
// Size in bytes of a blob or memo field's data (a memo counts its UTF-8 bytes).
int GetBlobSize(const TField& Field);
// Splits "name=value" at the first "="; without one Name is empty and Value the text.
void SplitNameValuePair(const QString& Text, QString& Name, QString& Value);
// Clears the required flag of every field.
void ClearRequiredFlags(TDataSet& DataSet);
// True for memo and character large object fields.
bool IsMemoField(const TField& Field);
// "IDX_0_" + the upper-case table name: the name of a table's primary key on an SQL server.
QString PrimaryIndexName(const QString& TableName);
