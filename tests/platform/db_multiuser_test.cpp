// Several processes on one database directory: record locks, table locks, the lists of
// lock holders and running sessions, and that a crashed process leaves no lock behind.
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Another user: the helper program driven line by line.
class OtherUser
{
public:
    explicit OtherUser(const QString& name)
    {
        m_proc.setProgram(vesktest::helperProgram(QStringLiteral("platform"), QStringLiteral("db")));
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start();
        EXPECT_TRUE(m_proc.waitForStarted(10000));
        EXPECT_EQ(Send(QStringLiteral("user ") + name), QStringLiteral("OK"));
    }
    ~OtherUser()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.write("quit\n");
            m_proc.closeWriteChannel();
            if (!m_proc.waitForFinished(10000))
                m_proc.kill();
        }
    }
    QString Send(const QString& command)
    {
        m_proc.write((command + QLatin1Char('\n')).toUtf8());
        while (!m_proc.canReadLine()) {
            if (!m_proc.waitForReadyRead(20000))
                return QStringLiteral("TIMEOUT");
        }
        return QString::fromUtf8(m_proc.readLine()).trimmed();
    }
    void Crash()
    {
        m_proc.kill();
        m_proc.waitForFinished(10000);
    }

private:
    QProcess m_proc;
};

class MultiUserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = vesktest::newTempDir(QStringLiteral("shared"));
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("MU%1").arg(++counter));
        db->SetDirectory(dir);
        db->Open();
        TTable t;
        t.SetDatabaseName(db->DatabaseName());
        t.SetTableName(QStringLiteral("Log"));
        t.FieldDefs().Add(QStringLiteral("_ID"), ftInteger);
        t.FieldDefs().Add(QStringLiteral("Name"), ftString, 40);
        t.IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary);
        t.CreateTable();
        for (int i = 1; i <= 5; ++i)
            db->Execute(QStringLiteral("INSERT INTO Log VALUES (?, ?)"), {i, QStringLiteral("row %1").arg(i)});
        table = std::make_unique<TTable>();
        table->SetDatabaseName(db->DatabaseName());
        table->SetTableName(QStringLiteral("Log"));
    }
    void TearDown() override
    {
        table.reset();
        db.reset();
    }
    QString Open() const { return QStringLiteral("open %1 Log").arg(dir); }

    static int EditError(TTable& t, int id)
    {
        EXPECT_TRUE(t.FindKey({id}));
        try {
            t.Edit();
        } catch (const EDBEngineError& e) {
            return e.ErrorCode();
        }
        return 0;
    }

    static int counter;
    QString dir;
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TTable> table;
};

int MultiUserTest::counter = 0;

} // namespace

// A lock refused because of a user of the program names that user (the login), not the
// desktop's network account; before the login, and for the other lock kinds, the network
// name is what is known. A login after the table was opened reaches the registration too.
TEST_F(MultiUserTest, LockMessagesNameTheProgramsUser)
{
    OtherUser other(QStringLiteral("ROOT"));
    ASSERT_EQ(other.Send(Open()), QStringLiteral("OK"));
    ASSERT_EQ(other.Send(QStringLiteral("edit 3")), QStringLiteral("OK"));
    table->Open();
    const auto refusal = [&] {
        EXPECT_TRUE(table->FindKey({3}));
        try {
            table->Edit();
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), DBIERR_LOCKED);
            return e.Message().section(QLatin1Char('\n'), -1);
        }
        table->Cancel();
        return QStringLiteral("not refused");
    };
    EXPECT_EQ(refusal(), QStringLiteral("User: ROOT"));
    ASSERT_EQ(other.Send(QStringLiteral("login JSMITH")), QStringLiteral("OK"));
    EXPECT_EQ(refusal(), QStringLiteral("User: JSMITH"));
    EXPECT_EQ(table->State(), dsBrowse);
}

TEST_F(MultiUserTest, RecordBeingEditedIsLockedAgainstOtherUsersUntilPost)
{
    OtherUser other(QStringLiteral("OTHER"));
    ASSERT_EQ(other.Send(Open()), QStringLiteral("OK"));
    ASSERT_EQ(other.Send(QStringLiteral("edit 3")), QStringLiteral("OK"));
    table->Open();
    ASSERT_TRUE(table->FindKey({3}));
    try {
        table->Edit();
        FAIL() << "the record should be locked";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_LOCKED);
        EXPECT_TRUE(e.Message().contains(QLatin1String("OTHER")));
    }
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(EditError(*table, 4), 0);   // other records are free
    table->Cancel();

    // Write locks only: the other user's record lock, not the open locks.
    const QList<TLockHolder> holders = table->GetLockHolders(false, false);
    ASSERT_EQ(holders.size(), 1);
    EXPECT_EQ(holders[0].UserName, QStringLiteral("OTHER"));
    EXPECT_EQ(holders[0].LockType, 'K');

    // The other user's post ends its lock and its change is what we read on editing.
    ASSERT_EQ(other.Send(QStringLiteral("post")), QStringLiteral("OK"));
    EXPECT_EQ(EditError(*table, 3), 0);
    EXPECT_EQ(table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("by helper"));
    // And now the other user is the one refused.
    EXPECT_TRUE(other.Send(QStringLiteral("edit 3")).startsWith(QStringLiteral("ERR 10241")));
    table->Cancel();
    EXPECT_EQ(other.Send(QStringLiteral("edit 3")), QStringLiteral("OK"));
}

// A row posted inside a transaction is not yet what the other users read: its lock lasts
// until the transaction ends, committed or rolled back, so that no other user edits the
// row as it stood before the post and saves over it.
TEST_F(MultiUserTest, ARowPostedInATransactionStaysLockedUntilTheTransactionEnds)
{
    OtherUser other(QStringLiteral("OTHER"));
    ASSERT_EQ(other.Send(Open()), QStringLiteral("OK"));
    table->Open();
    for (const bool commit : {true, false}) {
        const int id = commit ? 3 : 4;
        db->StartTransaction();
        ASSERT_EQ(EditError(*table, id), 0);
        table->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("mine"));
        table->Post();
        EXPECT_TRUE(other.Send(QStringLiteral("edit %1").arg(id)).startsWith(QStringLiteral("ERR 10241"))) << commit;
        if (commit)
            db->Commit();
        else
            db->Rollback();
        EXPECT_EQ(other.Send(QStringLiteral("edit %1").arg(id)), QStringLiteral("OK")) << commit;
        EXPECT_EQ(other.Send(QStringLiteral("cancel")), QStringLiteral("OK"));
    }
    // Outside a transaction the lock ends with the post, as before.
    ASSERT_EQ(EditError(*table, 5), 0);
    table->Post();
    EXPECT_EQ(other.Send(QStringLiteral("edit 5")), QStringLiteral("OK"));
}

TEST_F(MultiUserTest, LockHoldersCountEachUsersLocks)
{
    OtherUser a(QStringLiteral("ALICE"));
    OtherUser b(QStringLiteral("BOB"));
    ASSERT_EQ(a.Send(Open()), QStringLiteral("OK"));
    ASSERT_EQ(a.Send(Open()), QStringLiteral("OK"));
    ASSERT_EQ(b.Send(Open()), QStringLiteral("OK"));
    ASSERT_EQ(b.Send(QStringLiteral("edit 1")), QStringLiteral("OK"));
    table->Open();
    QMap<QString, int> counts;
    for (const TLockHolder& h : table->GetLockHolders(true, true))
        counts[h.UserName] += 1;
    EXPECT_EQ(counts.value(QStringLiteral("ALICE")), 2);
    EXPECT_EQ(counts.value(QStringLiteral("BOB")), 2);      // open lock and record lock
    EXPECT_EQ(counts.value(Session().UserName()), 1);
    EXPECT_EQ(table->GetLockHolders(false, true).size(), 4);   // own lock left out
}

TEST_F(MultiUserTest, ExclusiveOpenNeedsATableNobodyUses)
{
    OtherUser other(QStringLiteral("OTHER"));
    ASSERT_EQ(other.Send(Open()), QStringLiteral("OK"));
    table->SetExclusive(true);
    try {
        table->Open();
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_FILEBUSY);
    }
    EXPECT_FALSE(table->Active());
    try {
        table->SetExclusive(false);
        table->Close();
        TTable dropper;
        dropper.SetDatabaseName(db->DatabaseName());
        dropper.SetTableName(QStringLiteral("Log"));
        dropper.DeleteTable();
        FAIL() << "a table in use must not be deleted";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_FILEBUSY);
    }

    TTable mine;
    mine.SetDatabaseName(db->DatabaseName());
    mine.SetTableName(QStringLiteral("Log"));
    OtherUser late(QStringLiteral("LATE"));
    ASSERT_EQ(other.Send(QStringLiteral("quit")), QStringLiteral("OK"));
    mine.SetExclusive(true);
    mine.Open();
    EXPECT_TRUE(late.Send(Open()).startsWith(QStringLiteral("ERR 10245")));
}

TEST_F(MultiUserTest, CrashedProcessLeavesNoLockBehind)
{
    OtherUser other(QStringLiteral("OTHER"));
    ASSERT_EQ(other.Send(Open()), QStringLiteral("OK"));
    ASSERT_EQ(other.Send(QStringLiteral("edit 2")), QStringLiteral("OK"));
    table->Open();
    EXPECT_EQ(EditError(*table, 2), DBIERR_LOCKED);
    // Clearing the lock area leaves a live holder alone.
    EXPECT_EQ(Session().RemoveStaleLocks(dir), 0);
    EXPECT_EQ(EditError(*table, 2), DBIERR_LOCKED);
    other.Crash();
    EXPECT_EQ(EditError(*table, 2), 0);
    table->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("after crash"));
    table->Post();
    EXPECT_TRUE(table->GetLockHolders(true, false).isEmpty());

    // Clearing stale registrations touches nothing else: the database keeps working.
    OtherUser gone(QStringLiteral("GONE"));
    ASSERT_EQ(gone.Send(Open()), QStringLiteral("OK"));
    gone.Crash();
    EXPECT_EQ(Session().RemoveStaleLocks(dir), 1);
    EXPECT_EQ(Session().RemoveStaleLocks(dir), 0);
    EXPECT_TRUE(QFile::exists(db->DatabaseFile()));
    table->Refresh();
    ASSERT_TRUE(table->FindKey({2}));
    EXPECT_EQ(table->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("after crash"));
}

TEST_F(MultiUserTest, RunningSessionsOfTheNetworkControlDirectory)
{
    const QString net = vesktest::newTempDir(QStringLiteral("net"));
    TSession mine;
    mine.SetSessionName(QStringLiteral("Listing"));
    mine.SetUserName(QStringLiteral("me"));
    mine.SetNetFileDir(net);
    mine.Open();
    {
        OtherUser other(QStringLiteral("OTHER"));
        ASSERT_EQ(other.Send(QStringLiteral("netdir ") + net), QStringLiteral("OK"));
        QStringList users;
        for (const TSessionInfo& s : mine.GetRunningSessions())
            users << s.UserName + (s.OwnSession ? QStringLiteral("*") : QString());
        users.sort();
        EXPECT_EQ(users, (QStringList{QStringLiteral("ME*"), QStringLiteral("OTHER")}));
        other.Crash();
    }
    EXPECT_EQ(mine.GetRunningSessions().size(), 1);
}

TEST_F(MultiUserTest, SameKeyInsertedByTwoUsersIsAKeyViolation)
{
    OtherUser other(QStringLiteral("OTHER"));
    ASSERT_EQ(other.Send(Open()), QStringLiteral("OK"));
    const qint64 before = db->DataVersion();
    EXPECT_EQ(db->DataVersion(), before);
    ASSERT_EQ(other.Send(QStringLiteral("insert 100")), QStringLiteral("OK"));
    EXPECT_NE(db->DataVersion(), before);   // another program wrote
    table->Open();
    table->Append();
    table->FieldByName(QStringLiteral("_ID"))->SetAsInteger(100);
    try {
        table->Post();
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_KEYVIOL);
    }
    table->Cancel();
}

// A refresh shows what other programs and this program's other tables saved since the rows
// were read, for the current row and the ones a walk reaches after it; with nothing saved
// in between it leaves the current row and the walk as they were.
TEST_F(MultiUserTest, RefreshShowsEverySaveSinceTheRowsWereRead)
{
    OtherUser other(QStringLiteral("OTHER"));
    ASSERT_EQ(other.Send(Open()), QStringLiteral("OK"));
    table->Open();
    TField* id = table->FieldByName(QStringLiteral("_ID"));
    TField* name = table->FieldByName(QStringLiteral("Name"));
    EXPECT_EQ(name->AsString(), QStringLiteral("row 1"));

    // Another program saves the current row, then one after it.
    ASSERT_EQ(other.Send(QStringLiteral("edit 1")), QStringLiteral("OK"));
    ASSERT_EQ(other.Send(QStringLiteral("post")), QStringLiteral("OK"));
    table->Refresh();
    EXPECT_EQ(name->AsString(), QStringLiteral("by helper"));
    ASSERT_EQ(other.Send(QStringLiteral("edit 3")), QStringLiteral("OK"));
    ASSERT_EQ(other.Send(QStringLiteral("post")), QStringLiteral("OK"));
    table->Refresh();
    table->Next();
    table->Next();
    EXPECT_EQ(name->AsString(), QStringLiteral("by helper"));

    // Nothing saved: the row stays current and the walk goes on from it.
    table->Refresh();
    EXPECT_EQ(id->AsInteger(), 3);
    table->Next();
    EXPECT_EQ(name->AsString(), QStringLiteral("row 4"));

    // Saved on this program's connection, by another table and by a statement.
    TTable mine;
    mine.SetDatabaseName(db->DatabaseName());
    mine.SetTableName(QStringLiteral("Log"));
    mine.Open();
    ASSERT_TRUE(mine.FindKey({4}));
    mine.Edit();
    mine.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("mine"));
    mine.Post();
    table->Refresh();
    EXPECT_EQ(name->AsString(), QStringLiteral("mine"));
    db->Execute(QStringLiteral("UPDATE Log SET Name = 'statement' WHERE _ID = 5"));
    table->Refresh();
    table->Next();
    EXPECT_EQ(name->AsString(), QStringLiteral("statement"));

    QStringList seen;
    for (table->First(); !table->Eof(); table->Next())
        seen << name->AsString();
    EXPECT_EQ(seen.join(QLatin1Char(',')), QStringLiteral("by helper,row 2,by helper,mine,statement"));
}
