// A schema of its own on the PostgreSQL server the test command started, for one test:
// made with the two domains the SQL dialect's tables use, the connection's search path on
// it, and dropped with all it holds when the object goes.
#pragma once

#include <QByteArray>
#include <QString>

class TDatabase;

namespace vesktest {

// One part ("SERVER", "PORT", "UID", "PWD" ...) of the test server's ODBC connection string.
QString pgConnectionPart(const QString& name);

class PgSchema
{
public:
    // On an open connection to the test server; the schema is named Prefix and the process ID.
    // With DialectObjects the schema gets the column types (clob, blob) and the text functions
    // of the ORACLE dialect, as the utility's upload makes them on a site's server.
    PgSchema(TDatabase& db, const QString& prefix, bool DialectObjects = true);
    ~PgSchema();
    PgSchema(const PgSchema&) = delete;
    PgSchema& operator=(const PgSchema&) = delete;

    const QString& Name() const { return m_name; }

    // Writes the data source Dsn into OdbcIni (a new file in a temporary folder when empty),
    // pointing at this schema with the options the layer gives the PostgreSQL driver when it
    // is named directly, and points ODBCINI at it until the object goes (the driver manager
    // finds the user's file by ODBCINI, not by HOME).
    void WriteDataSource(const QString& dsn, QString odbcIni = QString());

    // Rows of a table of the schema, whatever the connection's search path.
    int Rows(const QString& table) const;

private:
    TDatabase& m_db;
    QString m_name;
    bool m_odbcIniSet = false;
    QByteArray m_savedOdbcIni;
};

} // namespace vesktest
