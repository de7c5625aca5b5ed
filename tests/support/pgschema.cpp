/*
 * Gives a test a PostgreSQL schema of its own and, on request, an ODBC data source that leads into
 * it. The constructor creates the schema and moves the connection's search path there, so later
 * unqualified names resolve inside it; the destructor moves the path back and drops the lot. The
 * data source takes server, port and database from the test server's connection string. ODBCINI
 * belongs to the whole process, so its earlier value is kept while the object lives.
 */
#include "pgschema.h"

#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/servertraits.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace vesktest {

QString pgConnectionPart(const QString& name)
{
    // The name must begin a part, so PORT does not match inside XPORT=1.
    // "SERVER=localhost;PORT=5433" gives 5433 for "port"; a part that is absent gives an empty
    // string.
    const QRegularExpression part(QStringLiteral("(?:^|;)") + name + QStringLiteral("=([^;]*)"),
                                  QRegularExpression::CaseInsensitiveOption);
    return part.match(pgConnectionString()).captured(1);
}

PgSchema::PgSchema(TDatabase& db, const QString& prefix, bool DialectObjects)
    : m_db(db), m_name(prefix + QString::number(QCoreApplication::applicationPid()))
{
    // A schema left by an earlier fixture of this process (its drop rolled back with a
    // transaction a test left open) is dropped first.
    m_db.Execute(QStringLiteral("DROP SCHEMA IF EXISTS ") + m_name + QStringLiteral(" CASCADE"));
    m_db.Execute(QStringLiteral("CREATE SCHEMA ") + m_name);
    // Set before the domains are made: an unqualified CREATE DOMAIN lands in the first schema of
    // the path, so the CASCADE drop takes them too.
    m_db.Execute(QStringLiteral("SET search_path TO ") + m_name);
    if (DialectObjects) {
        m_db.Execute(QStringLiteral("CREATE DOMAIN blob AS bytea"));
        m_db.Execute(QStringLiteral("CREATE DOMAIN clob AS text"));
        AddMissingTextFunctions(m_db);
    }
}

PgSchema::~PgSchema()
{
    // An exception leaving a destructor would end the program, so a failed drop is recorded as a
    // test failure instead.
    try {
        m_db.Execute(QStringLiteral("SET search_path TO public"));
        m_db.Execute(QStringLiteral("DROP SCHEMA ") + m_name + QStringLiteral(" CASCADE"));
    } catch (const Exception& e) {
        ADD_FAILURE() << "cannot drop the schema " << m_name.toStdString() << ": " << e.Message().toStdString();
    }
    if (m_odbcIniSet)
        qputenv("ODBCINI", m_savedOdbcIni);
}

void PgSchema::WriteDataSource(const QString& dsn, QString odbcIni)
{
    if (odbcIni.isEmpty())
        odbcIni = newTempDir(QStringLiteral("odbc")) + QStringLiteral("/odbc.ini");
    QFile odbc(odbcIni);
    if (!odbc.open(QIODevice::WriteOnly)) {
        ADD_FAILURE() << "cannot write " << odbcIni.toStdString();
        return;
    }
    // The driver runs ConnSettings on connecting, so a program that knows just the data source
    // name still works in this schema.
    odbc.write(QStringLiteral("[%1]\nDriver=PostgreSQL Unicode\nServername=%2\nPort=%3\nDatabase=%4\n"
                              "ByteaAsLongVarBinary=1\nProtocol=7.4-0\nConnSettings=SET search_path TO %5\n")
                   .arg(dsn, pgConnectionPart(QStringLiteral("SERVER")), pgConnectionPart(QStringLiteral("PORT")),
                        pgConnectionPart(QStringLiteral("DATABASE")), m_name)
                   .toUtf8());
    odbc.close();
    // Only the first call saves ODBCINI; a second would otherwise save the path the first had set.
    if (!m_odbcIniSet) {
        m_savedOdbcIni = qgetenv("ODBCINI");
        m_odbcIniSet = true;
    }
    qputenv("ODBCINI", odbcIni.toLocal8Bit());
}

int PgSchema::Rows(const QString& table) const
{
    TQuery count;
    count.SetDatabaseName(m_db.DatabaseName());
    count.SetSQLText(QStringLiteral("SELECT COUNT(*) FROM ") + m_name + QLatin1Char('.') + table);
    count.Open();
    const int rows = count.Fields(0)->AsInteger();
    count.Close();
    return rows;
}

} // namespace vesktest
