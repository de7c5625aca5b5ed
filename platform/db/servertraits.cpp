#include "platform/db/servertraits.h"

#include "platform/db/database.h"
#include "platform/db/dbdriver.h"
#include "platform/db/dbimpl.h"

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
