#include "services/requestdelete.h"

#include "data/schema/schemanames.h"
#include "data/trace.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "services/preparedqueries.h"
#include "services/recorddeleter.h"
#include "services/relations.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TZorvRecordDeleter> MakeWorkRequestDeleter(TDatabase* Database)
{
    auto deleter = std::make_unique<TZorvRecordDeleter>(nullptr, Database, fn_ID);
    deleter->AddTable(tnLog, QStringLiteral("Work Request"), 0);
    deleter->AddTable(tnLogCmt, QStringLiteral("Note(s)"), rdfCount);
    deleter->AddTable(tnLogAtt, QStringLiteral("Attachment(s)"), rdfCount);
    deleter->AddTable(tnLogRel, QStringLiteral("Related(s)"), rdfCount | rdfNoDelete);
    deleter->AddTable(tnLogTime, QStringLiteral("Time Record(s)"), rdfCount);
    deleter->AddTable(tnLogChg, QStringLiteral("Changes"), 0);
    return deleter;
}

} // namespace

QString WorkRequestDeletePrompt(TDatabase* Database, int ID, const QString& Description)
{
    return MakeWorkRequestDeleter(Database)->GetConfirmText(ID, Description);
}

namespace {

// The record lock of request ID, taken as an edit takes it and held while the returned table
// lives (on an SQL server, to the end of the transaction): a request another desktop is
// editing is refused at once with the edit's own "Record locked by another user." instead of
// being deleted under that edit, or waited for on an SQL server. Null when the request is gone.
std::unique_ptr<TTable> LockRequest(TDatabase* Database, int ID)
{
    auto lock = std::make_unique<TTable>();
    lock->SetSessionName(Database->SessionName());
    lock->SetDatabaseName(Database->DatabaseName());
    lock->SetTableName(tnLog);
    lock->SetIndexFieldNames(fn_ID);
    lock->Open();
    if (!lock->FindKey({ID}))
        return nullptr;
    lock->Edit();
    return lock;
}

// Deletes request ID, whose lock the caller holds, in the caller's transaction. Noted: the
// next change ID read before the transaction began.
void DeleteLockedRequest(TDatabase* Database, TPreparedQueries& Queries, TZorvRelated* Related, int ID,
                         const QString& Login, int Noted)
{
    Related->DeleteAllRelations(ID);
    MakeWorkRequestDeleter(Database)->DeleteRecord(ID);
    int next = Noted;
    {
        TQuery* q = Queries.Query(QStringLiteral("Select MAX(") + fn_Change_ID + QStringLiteral(") from ") + tnLogChg);
        q->Open();
        next = std::max(Noted, q->Fields(0)->AsInteger() + 1);
        q->Close();
    }
    Database->Execute(QStringLiteral("Insert into ") + tnLogChg + QStringLiteral(" (") + fn_ID + QStringLiteral(", ")
                          + fn_Change_ID + QStringLiteral(", ") + fn_UPDATED + QStringLiteral(", ") + fn_UPDATED_BY
                          + QStringLiteral(", ") + fn_Change_Info + QStringLiteral(") values (?, ?, ?, ?, ?)"),
                      {ID, next, QDateTimeFromDateTime(Now()), Login, QStringLiteral("Deleted")});
}

// The change IDs of the requests go with them; the rows that record the deletes must not take
// one of them again, or the change poll of other desktops would miss them.
int NextChangeID(TPreparedQueries& Queries)
{
    TQuery* q = Queries.Query(QStringLiteral("Select MAX(") + fn_Change_ID + QStringLiteral(") from ") + tnLogChg);
    q->Open();
    const int next = q->Fields(0)->AsInteger() + 1;
    q->Close();
    return next;
}

void RollbackOwn(TDatabase* Database, bool Own)
{
    if (!Own || !Database->InTransaction())
        return;
    try {
        Database->Rollback();
    } catch (const Exception& rollback) {
        // The caller must see the first error.
        TraceIgnored(QStringLiteral("DeleteWorkRequest: Rollback failed"), rollback);
    }
}

} // namespace

void CascadeDeleteWorkRequest(TDatabase* Database, TPreparedQueries& Queries, TZorvRelated* Related, int ID,
                              const QString& Login)
{
    CascadeDeleteWorkRequests(Database, Queries, Related, {ID}, Login);
}

void CascadeDeleteWorkRequests(TDatabase* Database, TPreparedQueries& Queries, TZorvRelated* Related,
                               const QList<int>& IDs, const QString& Login)
{
    TDatabase* db = Database;
    if (!db->Connected())
        db->Open();
    const int noted = NextChangeID(Queries);
    const bool own = !db->InTransaction();
    if (own)
        db->StartTransaction();
    // Every lock is taken before anything is deleted and held until the deletes are
    // committed (the tables close after the commit).
    std::vector<std::unique_ptr<TTable>> locks;
    try {
        locks.reserve(size_t(IDs.size()));
        for (int id : IDs) {
            try {
                locks.push_back(LockRequest(db, id));
            } catch (const EDBEngineError& e) {
                if (IDs.size() == 1 || e.ErrorCode() != DBIERR_LOCKED)
                    throw;
                // Of several requests: which one, and that none went.
                throw EDBEngineError(DBIERR_LOCKED, QStringLiteral("Request %1 is being edited on another desktop: "
                                                                   "no request was deleted.\n\n")
                                                            .arg(id)
                                                        + e.Message());
            }
        }
        for (int id : IDs)
            DeleteLockedRequest(db, Queries, Related, id, Login, noted);
    } catch (const Exception&) {
        RollbackOwn(db, own);
        throw;
    }
    if (own)
        db->Commit();
}
