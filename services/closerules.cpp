/*
 * Decides whether a request may be saved closed or open again by looking at the statuses of its
 * relatives. When closing, the links of relation type 2 are walked downwards from the request;
 * when reopening, the relation service supplies the chain above it. Both branches fill one list,
 * and one loop then reads each status until the first relative that breaks the rule, whose refusal
 * goes into Message.
 */
#include "services/closerules.h"

#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "platform/db/query.h"
#include "services/preparedqueries.h"
#include "services/relations.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <functional>

bool IsClosingStatus(const QString& StatusCode)
{
    // Without a lookup cache every status counts as open.
    TZorvLookupCache* cache = ZorvLookupCache();
    if (!cache)
        return false;
    return cache->GetTableCache(tnStatus)->LookupValue(StatusCode, fn_Action, 0).toInt() == 1;
}

void ValidateRequestCloseState(TPreparedQueries& Queries, TZorvRelated* Related, int ID, bool Closing,
                               QString& Message)
{
    Message.clear();
    QList<int> relatives;
    if (Closing) {
        // Every request below, depth first in the order of the relation rows; a request met
        // twice (a loop in the stored links) is not walked again.
        QSet<int> seen{ID};
        std::function<void(int)> walk = [&](int parent) {
            TQuery* q = Queries.Query(QStringLiteral("Select ") + fnOther_ID_ + QStringLiteral(" from ") + tnLogRel
                              + QStringLiteral(" where ") + fnID_ + QStringLiteral(" = :RID AND ") + fnRelation_
                              + QStringLiteral(" = 2 order by ") + fnOther_ID_);
            q->ParamByName(QStringLiteral("RID"))->SetAsInteger(parent);
            q->Open();
            // The children are copied out and the query closed before going deeper, because the
            // recursive call asks Queries for the same SQL text and may get this very query back.
            QList<int> kids;
            for (q->First(); !q->Eof(); q->Next())
                kids << q->Fields(0)->AsInteger();
            q->Close();
            for (int kid : kids) {
                // With links 5 to 6, 6 to 5 and 6 to 7, closing 5 collects 6 and 7; the way back
                // to 5 stops here because seen starts with ID.
                if (seen.contains(kid))
                    continue;
                seen.insert(kid);
                relatives << kid;
                walk(kid);
            }
        };
        walk(ID);
    } else {
        QStringList chain;
        // Message is handed on to the relation service; when the chain comes back empty, the
        // function returns with it as that call left it.
        Related->FindRootRecord(ID, &chain, Message);
        for (const QString& s : chain)
            relatives << s.toInt();
        if (relatives.isEmpty())
            return;
    }
    // The request's own stored status must not decide, so it is taken out should the chain hold
    // it.
    relatives.removeAll(ID);
    for (int other : relatives) {
        TQuery* q = Queries.Query(QStringLiteral("Select ") + fn_STATUS + QStringLiteral(" from ") + tnLog
                          + QStringLiteral(" where ") + fn_ID + QStringLiteral(" = :RID"));
        q->ParamByName(QStringLiteral("RID"))->SetAsInteger(other);
        q->Open();
        const bool found = !q->IsEmpty();
        // The status is copied before Close, since the next round asks for the same SQL text.
        const QString status = found ? q->Fields(0)->AsString() : QString();
        q->Close();
        const QString idText = QString::number(other);
        if (!found) {
            Message = QStringLiteral("Cannot find related record: ") + idText + QStringLiteral(".") + QStringLiteral("\r\r")
                      + QStringLiteral("Delete the relationship before trying to close this item.");
            return;
        }
        const bool closed = IsClosingStatus(status);
        if (Closing && !closed) {
            Message = QStringLiteral("A Child of this item is open: Work Request ") + idText + QStringLiteral(".")
                      + QStringLiteral("\r\r") + QStringLiteral("You cannot close this item until all child items are closed.");
            return;
        }
        if (!Closing && closed) {
            Message = QStringLiteral("A Parent of this record is closed: Work Request ") + idText + QStringLiteral(".")
                      + QStringLiteral("\r\r") + QStringLiteral("You must open all Parents of this item before you can")
                      + QStringLiteral("\r") + QStringLiteral(" open the Work Request.");
            return;
        }
    }
}
