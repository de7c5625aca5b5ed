// Transactions on the database a table or query works on, kept only when the program uses
// transactions (UseTransactions): a start opens one when none is open, a commit or rollback
// ends the one that is open. Datasets of other kinds have no database here and are left alone.
#pragma once

class TDataSet;

void StartDataSetTransaction(TDataSet* DataSet);
void CommitDataSetTransaction(TDataSet* DataSet);
void RollbackDataSetTransaction(TDataSet* DataSet);

// The record lock of an edit, as the request window holds it, for a window that edits
// shared rows of a table: on the embedded tables the edit takes the record lock in the lock
// area itself; on an SQL server the row the edit reads again is locked on the server for as
// long as the transaction it was read in, so the transaction must be open before the edit
// reads it. Runs what the events did before and adds: before an edit, the transaction
// starts; a refused edit (locked on another desktop) ends it; after a post it is committed,
// after a cancel rolled back. The refusal itself still reaches the user.
void HoldRecordLockWhileEditing(TDataSet* DataSet);
