// The queries a window's services run once per record (calculated fields, close rules, the
// cascade delete), each prepared once per SQL text on the window's session and database and
// kept for the life of the owner. Values go in through the query's parameters.
#pragma once

#include <QHash>
#include <QString>

class QObject;
class TQuery;

class TPreparedQueries
{
public:
    // The queries are children of Owner.
    TPreparedQueries(QObject* Owner, const QString& SessionName, const QString& DatabaseName);

    // The query of SQL, made on first use; closed, its parameters as last set.
    TQuery* Query(const QString& SQL);

private:
    QObject* m_owner;
    QString m_sessionName;
    QString m_databaseName;
    QHash<QString, TQuery*> m_queries;
};
