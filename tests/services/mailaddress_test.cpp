// Recipient entries turned into mail addresses.
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "services/mailaddress.h"

#include "testenv.h"

#include <gtest/gtest.h>

TEST(MailAddressTest, EntriesBecomeAddresses)
{
    // The local database is enough here, since the test is about how an entry is resolved and not
    // about the kind of server.
    IsSQL = false;
    const QString databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
    TZorvLookupCache cache;
    // The cache needs its database before it becomes the global one, as person entries are looked
    // up through it.
    cache.Database = Session().OpenDatabase(databaseDir);
    // Clears the global pointer when the test ends, also after an early return. It is declared
    // after the cache and so is destroyed first, while the cache still exists.
    struct Restore {
        ~Restore() { SetZorvLookupCache(nullptr); }
    } restore;
    SetZorvLookupCache(&cache);

    TTable people;
    people.SetDatabaseName(databaseDir);
    people.SetTableName(tnPeople);
    people.Open();
    people.Append();
    people.Fields(0)->SetAsString(QStringLiteral("BOB"));
    people.FieldByName(fn_Email)->SetAsString(QStringLiteral("bob@example.org"));
    people.FieldByName(fn_Inactive)->SetAsInteger(0);
    people.Post();

    TTable log;
    log.SetDatabaseName(databaseDir);
    log.SetTableName(tnLog);
    log.Open();
    log.Append();
    log.FieldByName(fn_ID)->SetAsInteger(1);
    log.FieldByName(fn_Email)->SetAsString(QStringLiteral("customer@example.com"));
    log.FieldByName(fn_UPDATED_BY)->SetAsString(QStringLiteral("BOB"));
    log.Post();

    // Text that is already an address passes through unchanged.
    QString entry = QStringLiteral("someone@example.net"), address;
    ResolveMailAddress(&log, nullptr, entry, address);
    EXPECT_EQ(address, QStringLiteral("someone@example.net"));

    // A field name in brackets is replaced by that field's value in the current row; both the
    // entry and the address receive it.
    entry = QStringLiteral("[") + fn_Email + QStringLiteral("]");
    ResolveMailAddress(&log, nullptr, entry, address);
    EXPECT_EQ(address, QStringLiteral("customer@example.com"));
    EXPECT_EQ(entry, QStringLiteral("customer@example.com"));

    entry = QStringLiteral("[") + fn_UPDATED_BY + QStringLiteral("]");
    ResolveMailAddress(&log, nullptr, entry, address);
    // Two steps: the field gives the login BOB, which stays as the entry, and the people table
    // turns it into the address.
    EXPECT_EQ(entry, QStringLiteral("BOB"));
    EXPECT_EQ(address, QStringLiteral("bob@example.org"));

    // A login typed in lower case still finds BOB.
    entry = QStringLiteral("bob");
    ResolveMailAddress(&log, nullptr, entry, address);
    EXPECT_EQ(address, QStringLiteral("bob@example.org"));

    // The title was left empty, so the address is emptied too and does not keep Bob's from the
    // call before.
    entry = QStringLiteral("[") + fn_Title + QStringLiteral("]");
    ResolveMailAddress(&log, nullptr, entry, address);
    EXPECT_EQ(address, QString());
}
