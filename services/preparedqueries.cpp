/*
 * Keeps one query per SQL text: Query looks the text up by its exact spelling, creates and sets up
 * a missing one, and closes it before returning.
 */
#include "services/preparedqueries.h"

#include "platform/db/query.h"

TPreparedQueries::TPreparedQueries(QObject* Owner, const QString& SessionName, const QString& DatabaseName)
    : m_owner(Owner), m_sessionName(SessionName), m_databaseName(DatabaseName)
{
}

TQuery* TPreparedQueries::Query(const QString& SQL)
{
    TQuery*& q = m_queries[SQL];
    if (!q) {
        q = new TQuery(m_owner);
        q->SetSessionName(m_sessionName);
        q->SetDatabaseName(m_databaseName);
        q->SetSQLText(SQL);
    }
    q->Close();
    return q;
}
