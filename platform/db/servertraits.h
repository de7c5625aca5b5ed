// What the server behind a database does its own way, for code above the dataset layer
// that writes its own SQL or its own transactions; each answer comes from the connection's
// driver. Every function opens a closed database first.
#pragma once

class QString;
class TDatabase;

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
