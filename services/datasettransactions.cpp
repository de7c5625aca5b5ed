/*
 * Opens and ends transactions around the edits of a dataset. The three transaction functions find
 * the dataset's database and act only if its state allows it, so calling one at the wrong moment
 * does nothing. HoldRecordLockWhileEditing ties them to the dataset's events.
 */
#include "services/datasettransactions.h"

#include "data/schema/zorvtables.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

namespace {

TDatabase* DatabaseOf(TDataSet* DataSet)
{
    if (auto* t = dynamic_cast<TTable*>(DataSet))
        return t->Database();
    if (auto* q = dynamic_cast<TQuery*>(DataSet))
        return q->Database();
    return nullptr;
}

} // namespace

void StartDataSetTransaction(TDataSet* DataSet)
{
    TDatabase* db = DatabaseOf(DataSet);
    // A transaction that is already open is joined, not nested, so the next commit or rollback
    // ends it as a whole.
    if (db && UseTransactions() && !db->InTransaction())
        db->StartTransaction();
}

void CommitDataSetTransaction(TDataSet* DataSet)
{
    TDatabase* db = DatabaseOf(DataSet);
    if (db && UseTransactions() && db->InTransaction())
        db->Commit();
}

void RollbackDataSetTransaction(TDataSet* DataSet)
{
    TDatabase* db = DatabaseOf(DataSet);
    if (db && UseTransactions() && db->InTransaction())
        db->Rollback();
}

void HoldRecordLockWhileEditing(TDataSet* DataSet)
{
    // Each wrapper captures the handler it replaces; a second call on the same dataset would wrap
    // the first one's handlers.
    DataSet->BeforeEdit = [before = DataSet->BeforeEdit](TDataSet* d) {
        if (before)
            before(d);
        StartDataSetTransaction(d);
    };
    DataSet->OnEditError = [failed = DataSet->OnEditError](TDataSet* d, EDatabaseError& e, TDataAction& action) {
        if (failed)
            failed(d, e, action);
        // The earlier handler runs first because it may change the action; for any other action
        // the transaction stays open.
        if (action == daFail)
            RollbackDataSetTransaction(d);
    };
    DataSet->AfterPost = [after = DataSet->AfterPost](TDataSet* d) {
        if (after)
            after(d);
        CommitDataSetTransaction(d);
    };
    DataSet->AfterCancel = [after = DataSet->AfterCancel](TDataSet* d) {
        if (after)
            after(d);
        RollbackDataSetTransaction(d);
    };
}
