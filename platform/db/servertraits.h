// What the server behind a database does its own way, for code above the dataset layer
// that writes its own SQL or its own transactions; each answer comes from the connection's
// driver. Every function opens a closed database first.
#pragma once

#include "platform/db/database.h"

class QString;

// Keeps other connections from writing the table until the database's active transaction
// ends, for checks that read rows another connection may be about to write. Nothing
// happens where the engine lets one connection write at a time anyway (local databases,
// SQLite) or has no such lock. Raises EDatabaseError without a transaction, EDBEngineError
// for a missing table or a lock the server refused.
void LockTableForTransaction(TDatabase& db, const QString& tableName);

// True when an index name is unique in the whole database rather than per table, so that
// the indexes of different tables need names of their own: the layer gives each index the
// table's name and "_" in front (see TDbDriver::PhysicalIndexName). False for local
// databases, whose files keep the index names they have.
bool IndexNamesDatabaseWide(TDatabase& db);

// The text functions of the ORACLE dialect that a PostgreSQL server lacks until they are
// made (INSTR, DBMS_LOB.INSTR, DBMS_LOB.SUBSTR, as "name(arguments)"): those the database's
// connection does not reach; empty for other servers. Raises EDBEngineError.
QStringList MissingTextFunctions(TDatabase& db);
// Makes the missing ones on a PostgreSQL server, never replacing a function that exists
// (a site's own INSTR stays); returns what it made. Nothing for other servers. Raises
// EDBEngineError when the server refuses.
QStringList AddMissingTextFunctions(TDatabase& db);

// The column types the tables of the ORACLE dialect are made with (clob for memos, blob for
// binary data) that a PostgreSQL server lacks until they are made: those the connection does
// not reach; empty for other servers. Raises EDBEngineError.
QStringList MissingDialectTypes(TDatabase& db);
// Makes the missing ones on a PostgreSQL server as domains over text and bytea, never
// replacing a type that exists; returns what it made. Nothing for other servers. Raises
// EDBEngineError when the server refuses.
QStringList AddMissingDialectTypes(TDatabase& db);

// The labels of the other connections to the database on its server, "program:user" for
// the connections of the program's sessions (TSession::ConnectionLabel), in no order; empty
// for servers that list none (only PostgreSQL lists them) and for local databases. Raises
// EDBEngineError.
QStringList OtherConnectionLabels(TDatabase& db);

// The SELECT of Columns from Table (quoted) WHERE Where that locks the row it reads until
// the transaction ends, refused at once (DBIERR_LOCKED) while another transaction holds
// it, in the form of the server of the kind: a clause at the end on PostgreSQL and ORACLE,
// table hints on MS SQL Server (an update lock on the row alone); empty for the servers
// that take no such lock (the local engine keeps its own lock area).
QString RowLockingSelect(TDatabaseKind Kind, const QString& Columns, const QString& Table, const QString& Where);
