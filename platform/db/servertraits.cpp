#include "platform/db/servertraits.h"

#include "platform/db/database.h"
#include "platform/db/dbdriver.h"
#include "platform/db/dbimpl.h"
#include "platform/db/odbc/odbcdriver.h"

#include <QSqlDatabase>

void LockTableForTransaction(TDatabase& db, const QString& tableName)
{
    db.Open();
    if (!db.InTransaction())
        DatabaseError(QStringLiteral("No transaction is active"));
    TDatabase::Impl& impl = *db.Internal();
    impl.Driver->LockTableForTransaction(*impl.Table(tableName));
}

bool IndexNamesDatabaseWide(TDatabase& db)
{
    db.Open();
    return db.Internal()->Driver->IndexNamesDatabaseWide();
}

QStringList OtherConnectionLabels(TDatabase& db)
{
    db.Open();
    return db.Internal()->Driver->OtherConnectionLabels();
}

QString RowLockingSelect(TDatabaseKind Kind, const QString& Columns, const QString& Table, const QString& Where)
{
    const QString select = QStringLiteral("SELECT ") + Columns + QStringLiteral(" FROM ") + Table;
    switch (Kind) {
    case TDatabaseKind::PostgreSQL:
    case TDatabaseKind::Oracle:
        return select + QStringLiteral(" WHERE ") + Where + QStringLiteral(" FOR UPDATE NOWAIT");
    case TDatabaseKind::MSSQL:
        // An update lock, held to the end of the transaction, on the row alone; NOWAIT
        // refuses at once (error 1222) instead of waiting for the holder.
        return select + QStringLiteral(" WITH (UPDLOCK, ROWLOCK, NOWAIT) WHERE ") + Where;
    default:
        return QString();
    }
}

namespace {

// What the step answers for the set on the connection of a PostgreSQL database; nothing for
// other servers.
QStringList OnPostgres(TDatabase& db, QStringList (*Step)(QSqlDatabase&, TPostgresDialect), TPostgresDialect Set)
{
    db.Open();
    if (db.Kind() != TDatabaseKind::PostgreSQL)
        return {};
    TDatabase::Impl& impl = *db.Internal();
    impl.ReconnectIfLost();
    return impl.RetryingAfterLoss([&] {
        try {
            QSqlDatabase connection = db.Connection();
            return Step(connection, Set);
        } catch (const EDBEngineError& e) {
            // The step asks the connection itself: a loss it meets is the database's.
            if (IsConnectionLost(e))
                impl.Lost = true;
            throw;
        }
    });
}

} // namespace

QStringList MissingTextFunctions(TDatabase& db)
{
    return OnPostgres(db, MissingPostgresDialect, TPostgresDialect::TextFunctions);
}

QStringList AddMissingTextFunctions(TDatabase& db)
{
    return OnPostgres(db, AddMissingPostgresDialect, TPostgresDialect::TextFunctions);
}

QStringList MissingDialectTypes(TDatabase& db)
{
    return OnPostgres(db, MissingPostgresDialect, TPostgresDialect::ColumnTypes);
}

QStringList AddMissingDialectTypes(TDatabase& db)
{
    return OnPostgres(db, AddMissingPostgresDialect, TPostgresDialect::ColumnTypes);
}
