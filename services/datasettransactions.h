// Transactions on the database a table or query works on, kept only when the program uses
// transactions (UseTransactions): a start opens one when none is open, a commit or rollback
// ends the one that is open. Datasets of other kinds have no database here and are left alone.
#pragma once

class TDataSet;

void StartDataSetTransaction(TDataSet* DataSet);
void CommitDataSetTransaction(TDataSet* DataSet);
void RollbackDataSetTransaction(TDataSet* DataSet);
