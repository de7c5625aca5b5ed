// Reloading every user's notification switches from the People table after the shared
// rules changed.
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "mail/notifications.h"
#include "mail/notifyreload.h"
#include "platform/db/table.h"

#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// Builds a server directory, two stored rules and four People rows, so a test can compare the
// opt-outs a reload derives with the switches each person saved. SetUp stores the rules before a
// test runs, and the test hands the same open People table to the reload, so cursor and range side
// effects would show.
class NotifyReloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsSQL = false;
        server = vesktest::newTempDir("server");
        databaseDir = CreateNewServerDirectory(server);
        ini = std::make_unique<TIniMemo>(server + QStringLiteral("/VeskSys.ini"));
        // Two rules; no change stamp stored yet.
        TZorvNotifications rules;
        // Fixed IDs replace the generated ones because the settings text below names rules by ID,
        // as in R2=-1.
        rules.AddNotify()->ID = QStringLiteral("R1");
        rules.AddNotify()->ID = QStringLiteral("R2");
        rules.SaveToIniMemo(ini.get());

        people.SetDatabaseName(databaseDir);
        people.SetTableName(tnPeople);
        people.Open();
        // ANN switches off R2 alone, while BOB's Active=0 counts as opting out of both rules.
        // CARL, without the 0x8000 bit, and DORA, marked inactive, must not appear in any opt-out
        // list despite their R1=-1.
        AddPerson(QStringLiteral("ANN"), 0x8000, QStringLiteral("[Notify]\r\nR2=-1\r\n"), 0);
        AddPerson(QStringLiteral("BOB"), 0x8000, QStringLiteral("[Notify]\r\nActive=0\r\n"), 0);
        AddPerson(QStringLiteral("CARL"), 0, QStringLiteral("[Notify]\r\nR1=-1\r\n"), 0);
        AddPerson(QStringLiteral("DORA"), 0x8000, QStringLiteral("[Notify]\r\nR1=-1\r\n"), 1);
    }

    void AddPerson(const QString& login, int profileType, const QString& settings, int inactive)
    {
        people.Append();
        people.Fields(0)->SetAsString(login);
        people.FieldByName(fn_Profile_Type)->SetAsInteger(profileType);
        people.FieldByName(fn_Settings)->SetAsString(settings);
        people.FieldByName(fn_Inactive)->SetAsInteger(inactive);
        people.Post();
    }

    QString server, databaseDir;
    std::unique_ptr<TIniMemo> ini;
    TTable people;
};

} // namespace

TEST_F(NotifyReloadTest, FirstReloadRunsWithoutAStampAndKeepsTheTableAsItWas)
{
    TZorvNotifications notifications;
    TZorvNotifyList notifyList;
    // A leftover name, so the empty list checked later proves that the reload cleared it.
    notifyList.UserNames << QStringLiteral("old");
    ASSERT_EQ(TZorvNotifications::ReadUpdated(ini.get()), 0);

    // The range hides ANN, yet she must still turn up among R2's opt-outs, so the reload has to
    // look past it. Last puts the cursor on CARL.
    people.SetRange({QStringLiteral("BOB")}, {QStringLiteral("CARL")});
    people.Last();
    const QString before = people.Fields(0)->AsString();

    ReloadUserNotifications(&notifications, &notifyList, ini.get(), &people);
    ASSERT_EQ(notifications.Count(), 2);
    EXPECT_EQ(notifications.GetNotify(0)->OptedOut, QStringList{QStringLiteral("bob")});
    EXPECT_EQ(notifications.GetNotify(1)->OptedOut, (QStringList{QStringLiteral("ann"), QStringLiteral("bob")}));
    EXPECT_TRUE(notifyList.UserNames.isEmpty());
    // The caller's range and row are untouched.
    EXPECT_TRUE(people.RangeActive());
    EXPECT_EQ(people.RecordCount(), 2);
    EXPECT_EQ(people.Fields(0)->AsString(), before);

    // Unchanged stamp: no user is read again.
    notifications.GetNotify(0)->OptedOut.clear();
    ReloadUserNotifications(&notifications, &notifyList, ini.get(), &people);
    EXPECT_TRUE(notifications.GetNotify(0)->OptedOut.isEmpty());

    // Another desktop changed the rules: everything is read again.
    TZorvNotifications other;
    // A separate object writes the stamp, so the one held by notifications falls behind and the
    // next reload restores bob to the emptied list.
    other.MarkUpdated(ini.get());
    ReloadUserNotifications(&notifications, &notifyList, ini.get(), &people);
    EXPECT_EQ(notifications.GetNotify(0)->OptedOut, QStringList{QStringLiteral("bob")});
}
