#include "services/requestdelete.h"

#include "data/schema/schemanames.h"
#include "data/trace.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "services/preparedqueries.h"
#include "services/recorddeleter.h"
#include "services/relations.h"

#include <algorithm>
#include <memory>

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

void CascadeDeleteWorkRequest(TDatabase* Database, TPreparedQueries& Queries, TZorvRelated* Related, int ID,
                              const QString& Login)
{
    TDatabase* db = Database;
    if (!db->Connected())
        db->Open();
    // The change IDs of the request go with it; the row that records the delete must not
    // take one of them again, or the change poll of other desktops would miss it.
    int noted = 0;
    {
        TQuery* q = Queries.Query(QStringLiteral("Select MAX(") + fn_Change_ID + QStringLiteral(") from ") + tnLogChg);
        q->Open();
        noted = q->Fields(0)->AsInteger() + 1;
        q->Close();
    }
    const bool own = !db->InTransaction();
    if (own)
        db->StartTransaction();
    // The request's record lock, taken as an edit takes it and held until the delete is
    // committed (the table closes after the commit): a request another desktop is editing is
    // refused at once with the edit's own "Record locked by another user." instead of being
    // deleted under that edit, or waited for on an SQL server.
    TTable lock;
    lock.SetSessionName(db->SessionName());
    lock.SetDatabaseName(db->DatabaseName());
    lock.SetTableName(tnLog);
    try {
        lock.Open();
        lock.SetIndexFieldNames(fn_ID);
        if (lock.FindKey({ID}))
            lock.Edit();
        Related->DeleteAllRelations(ID);
        MakeWorkRequestDeleter(db)->DeleteRecord(ID);
        int next = noted;
        {
            TQuery* q = Queries.Query(QStringLiteral("Select MAX(") + fn_Change_ID + QStringLiteral(") from ") + tnLogChg);
            q->Open();
            next = std::max(noted, q->Fields(0)->AsInteger() + 1);
            q->Close();
        }
        db->Execute(QStringLiteral("Insert into ") + tnLogChg + QStringLiteral(" (") + fn_ID + QStringLiteral(", ")
                        + fn_Change_ID + QStringLiteral(", ") + fn_UPDATED + QStringLiteral(", ") + fn_UPDATED_BY
                        + QStringLiteral(", ") + fn_Change_Info + QStringLiteral(") values (?, ?, ?, ?, ?)"),
                    {ID, next, QDateTimeFromDateTime(Now()), Login, QStringLiteral("Deleted")});
    } catch (const Exception&) {
        if (own && db->InTransaction()) {
            try {
                db->Rollback();
            } catch (const Exception& rollback) {
                // The caller must see the first error.
                TraceIgnored(QStringLiteral("DeleteWorkRequest: Rollback failed"), rollback);
            }
        }
        throw;
    }
    if (own)
        db->Commit();
}
