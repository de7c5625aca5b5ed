// The revisions tracker: ids, the once-a-minute check, two desktops on one database (in
// one process with their own clocks, and as two processes), failed writes, and names that
// hold quotes on an SQL server.
#include "data/shared/lookupcache.h"
#include "data/schema/newserverdir.h"
#include "data/shared/revinimemo.h"
#include "data/shared/revisions.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include "testenv.h"

#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// TDateTime counts in days, so a second is this fraction of one and an offset such as 61 * Second
// adds straight onto a clock value.
constexpr double Second = 1.0 / SecsPerDay;

// One desktop: a tracker on the shared database with a clock of its own.
struct Desktop
{
    TZorvRevisions revisions;
    // Time moves only when a test adds to this value, so a minute passes without waiting and two
    // desktops can drift apart.
    TDateTime now = 46000.5;

    explicit Desktop(const QString& databaseName)
    {
        revisions.DatabaseName = databaseName;
        // The lambda holds the address of this Desktop: a copied or moved one would go on reading
        // the clock of the original, so keep each where it was constructed.
        revisions.Clock = [this] { return now; };
    }
};

class RevisionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsSQL = false;
        const QString server = vesktest::newTempDir("server");
        databaseDir = CreateNewServerDirectory(server);
    }

    // Handing this same path to every Desktop and to the helper program is what makes them share
    // one revisions table; it is new for each test, so no rows carry over.
    QString databaseDir;
};

// Runs the helper program (the other desktop) and returns its standard output.
QString RunHelper(const QStringList& arguments)
{
    QProcess process;
    process.start(vesktest::helperProgram("data", "revisions"), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    // The helper exits with 1 on an exception, 2 on a bad command line and 3 when its revision
    // could not be stored. These are EXPECTs, so the output is returned even after a failure.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST(RevisionId, KeepsTheSignificantDigitsOnly)
{
    // Sign, decimal separator and leading zeros are dropped, so different values can share an id:
    // 0.25 and -2.5 both give "25".
    const struct {
        double value;
        const char* id;
    } cases[] = {{1.5, "15"}, {0.25, "25"}, {46000.5, "460005"}, {-2.5, "25"}, {12, "12"}};
    for (const auto& c : cases)
        EXPECT_EQ(RevisionIdOf(c.value), QString::fromLatin1(c.id)) << c.value;

    const QString id = RevisionIdOf(Now());
    // The SQL test below declares its id column as varchar(20), so an id of at most 18 digits
    // fits.
    EXPECT_LE(id.size(), 18);
    EXPECT_FALSE(id.isEmpty());
    for (QChar ch : id)
        EXPECT_TRUE(ch.isDigit()) << id.toStdString();
}

TEST(RevisionCheck, IsDueAfterMoreThanSixtySecondsOrWhenTheClockWentBack)
{
    TZorvRevisions revisions;
    TDateTime now = 46000.5;
    revisions.Clock = [&] { return now; };
    // Item returns a reference into the tracker, so the fields set through it below are what
    // IsCheckDue reads. Names are folded to lower case, which lets any spelling reach the same
    // entry.
    TZorvRevisionItem& item = revisions.Item(QStringLiteral("Rules$Main"));
    EXPECT_EQ(item.Name, QStringLiteral("rules$main"));
    EXPECT_TRUE(revisions.IsCheckDue(QStringLiteral("rules$main"))) << "never accepted";

    // Setting both fields by hand imitates a revision accepted at this moment without a database,
    // leaving the clock offset alone to decide.
    item.CachedID = QStringLiteral("1");
    item.LastCheck = now;
    // Exactly 60 s is not yet due. The offset of a day and 10 s must be due, which a comparison of
    // the time of day alone would miss. Near 46000 a double resolves less than a microsecond, so
    // the step back of 1 ms survives the addition.
    const struct {
        double offset;
        bool due;
    } cases[] = {{0, false},          {60 * Second, false}, {61 * Second, true},
                 {-0.001 * Second, true}, {1.0, true},        {1.0 + 10 * Second, true},
                 {59.9 * Second, false}};
    for (const auto& c : cases) {
        now = item.LastCheck + c.offset;
        EXPECT_EQ(revisions.IsCheckDue(QStringLiteral("RULES$MAIN")), c.due) << c.offset / Second << " s";
    }
    // Back at offset 0, where the check was not due, so only the flag can make it due.
    now = item.LastCheck;
    revisions.SetAlwaysReload(QStringLiteral("rules$main"), true);
    EXPECT_TRUE(revisions.IsCheckDue(QStringLiteral("rules$main")));
}

TEST_F(RevisionsTest, TwoDesktopsSeeEachOthersChangesWithinTheMinute)
{
    Desktop a(databaseDir);
    Desktop b(databaseDir);
    const QString name = QStringLiteral("VeskSys.ini$Layout");

    EXPECT_TRUE(a.revisions.NewRevision(name, true));
    EXPECT_TRUE(a.revisions.IsUpToDate(name)) << "a marked write keeps the writer current";

    EXPECT_FALSE(b.revisions.IsUpToDate(name)) << "the first check always reads";
    // A check that answers false accepts nothing by itself; the caller reloads its data and then
    // calls MarkCurrent.
    b.revisions.MarkCurrent(name);
    EXPECT_TRUE(b.revisions.IsUpToDate(name));

    // Ids are made from the writer's clock, so it has to move for the second write to store a
    // different id.
    a.now += 10 * Second;
    ASSERT_TRUE(a.revisions.NewRevision(name, true));
    b.now += 30 * Second;
    EXPECT_TRUE(b.revisions.IsUpToDate(name)) << "inside the minute nothing is read";
    // 30 + 31 = 61 s since the last read. The check at 30 s read nothing, so it did not start a
    // new minute.
    b.now += 31 * Second;
    EXPECT_FALSE(b.revisions.IsUpToDate(name)) << "61 s after the last read the change is seen";
    b.revisions.MarkCurrent(name);
    EXPECT_TRUE(b.revisions.IsUpToDate(name));
    EXPECT_EQ(b.revisions.GetCachedRevision(name), a.revisions.GetCachedRevision(name));

    // An unmarked write makes the writer reload its own copy too.
    a.now += 1.0;
    ASSERT_TRUE(a.revisions.NewRevision(name, false));
    // "-1" marks a copy as not accepted. It cannot match a stored id, because RevisionIdOf leaves
    // out the sign.
    EXPECT_EQ(a.revisions.GetCachedRevision(name), QStringLiteral("-1"));
    EXPECT_FALSE(a.revisions.IsUpToDate(name));
    a.revisions.MarkCurrent(name);
    EXPECT_TRUE(a.revisions.IsUpToDate(name));

    // The always-reload flag makes every check read.
    b.revisions.SetAlwaysReload(name, true);
    // b's clock has not moved since its MarkCurrent, so without the flag the minute would still
    // hide a's last write.
    EXPECT_FALSE(b.revisions.IsUpToDate(name));
}

TEST_F(RevisionsTest, NameWithoutRowReadsEmptyAndIsCurrentOnceAccepted)
{
    Desktop a(databaseDir);
    EXPECT_EQ(a.revisions.ReadStoredRevision(QStringLiteral("nothing$here")), QString());
    EXPECT_FALSE(a.revisions.IsUpToDate(QStringLiteral("nothing$here")));
    // Accepting stores the empty id as the current revision, which is a different state from never
    // having accepted one.
    a.revisions.MarkCurrent(QStringLiteral("nothing$here"));
    EXPECT_TRUE(a.revisions.IsUpToDate(QStringLiteral("nothing$here")));
    a.revisions.Refresh(QStringLiteral("nothing$here"));
    EXPECT_EQ(a.revisions.GetCachedRevision(QStringLiteral("nothing$here")), QString());
}

TEST_F(RevisionsTest, FailedWriteIsReportedAndNeverAccepted)
{
    // A RevTable without the id column: every write fails.
    {
        TDatabase* db = Session().OpenDatabase(databaseDir);
        db->Execute(QStringLiteral("DROP TABLE ") + tnRevTable);
        TTable broken;
        broken.SetDatabaseName(databaseDir);
        broken.SetTableName(tnRevTable);
        // With the name column alone the table exists and opens, so the failure comes from writing
        // the row and not from a missing table.
        broken.FieldDefs().Add(fnName_, ftString, 40);
        broken.IndexDefs().Add(QString(), fnName_, ixPrimary | ixUnique);
        broken.CreateTable();
    }
    Desktop a(databaseDir);
    QStringList reported;
    a.revisions.OnWriteError = [&](const QString& name, const QString&) { reported << name; };
    EXPECT_FALSE(a.revisions.NewRevision(QStringLiteral("Knowledge$Keywords"), true));
    EXPECT_EQ(reported, QStringList{QStringLiteral("knowledge$keywords")});
    // Although a marked write was asked for, the failure leaves the copy unaccepted, so the next
    // check cannot take it for current.
    EXPECT_EQ(a.revisions.GetCachedRevision(QStringLiteral("knowledge$keywords")), QStringLiteral("-1"));

    // Without any RevTable nothing is written, and the writer is told so.
    Session().OpenDatabase(databaseDir)->Execute(QStringLiteral("DROP TABLE ") + tnRevTable);
    // Closed after the drop, so that the next write has to look for the table again and finds it
    // gone.
    a.revisions.CloseTable();
    EXPECT_FALSE(a.revisions.NewRevision(QStringLiteral("other"), true));
    EXPECT_EQ(reported.size(), 2);
    EXPECT_EQ(a.revisions.ReadStoredRevision(QStringLiteral("other")), QString());

    // CreateRevisionsTable brings it back.
    EXPECT_TRUE(CreateRevisionsTable(databaseDir, QString()));
    // The same tracker recovers once the table is back; the earlier failures leave nothing that
    // blocks it.
    EXPECT_TRUE(a.revisions.NewRevision(QStringLiteral("other"), true));
    EXPECT_TRUE(a.revisions.IsUpToDate(QStringLiteral("other")));
}

TEST_F(RevisionsTest, TwoProcessesShareTextsThroughTheRevisionsTable)
{
    Desktop a(databaseDir);
    TIniRevisionList list(QStringLiteral("knowledge"), QStringLiteral("keywords"), &a.revisions);
    list.Items = QStringList{QStringLiteral("alpha"), QStringLiteral("beta")};
    list.SaveSection();

    // The other desktop reads what this one saved.
    const QString seen = RunHelper({QStringLiteral("loadtext"), databaseDir, QStringLiteral("knowledge"),
                                    QStringLiteral("keywords")});
    EXPECT_EQ(seen, QStringLiteral("item:alpha\nitem:beta\n"));

    // The other desktop saves; this one notices at its first check after the minute.
    // Loading stores a new revision as well, so this desktop accepts the one stored now.
    const QString key = QStringLiteral("knowledge$keywords");
    // The clock has not moved since the save, so false here shows that saving left this desktop's
    // own copy unaccepted.
    EXPECT_FALSE(a.revisions.IsUpToDate(key));
    a.revisions.MarkCurrent(key);
    // The minute counts from the MarkCurrent above: the check at 30 s stays quiet and the one at
    // 61 s reads the helper's revision.
    ASSERT_TRUE(a.revisions.IsUpToDate(key));
    RunHelper({QStringLiteral("savetext"), databaseDir, QStringLiteral("knowledge"), QStringLiteral("keywords"),
               QStringLiteral("gamma"), QStringLiteral("a = b")});
    a.now += 30 * Second;
    EXPECT_TRUE(a.revisions.IsUpToDate(key));
    a.now += 31 * Second;
    ASSERT_FALSE(a.revisions.IsUpToDate(key));
    list.LoadSection();
    // An item containing " = " comes back whole and is not split into a name and a value.
    EXPECT_EQ(list.Items, (QStringList{QStringLiteral("gamma"), QStringLiteral("a = b")}));
    EXPECT_TRUE(a.revisions.IsUpToDate(key)) << "the load accepted its own new revision";
}

TEST_F(RevisionsTest, LookupCacheReloadsAfterAnotherDesktopEditsTheTable)
{
    Desktop a(databaseDir);
    TZorvLookupCache cache;
    cache.Database = Session().OpenDatabase(databaseDir);
    cache.Revisions = &a.revisions;
    TZorvTableCache* status = cache.GetTableCache(tnStatus);
    RunHelper({QStringLiteral("addstatus"), databaseDir, QStringLiteral("Open"), QStringLiteral("0")});

    // The lookup ignores case and returns the spelling stored in the table.
    EXPECT_EQ(status->GetDescription(QStringLiteral("open"), LookupFilterAll), QStringLiteral("Open"));
    EXPECT_EQ(status->GetDescription(QStringLiteral("Closed"), LookupFilterAll), QString());

    RunHelper({QStringLiteral("addstatus"), databaseDir, QStringLiteral("Closed"), QStringLiteral("1")});
    a.now += 20 * Second;
    EXPECT_EQ(status->GetDescription(QStringLiteral("Closed"), LookupFilterAll), QString())
        << "the copy is trusted inside the minute";
    // 20 + 50 = 70 s since the copy was checked, so this lookup reads the revision and reloads the
    // table.
    a.now += 50 * Second;
    EXPECT_EQ(status->GetDescription(QStringLiteral("Closed"), LookupFilterInactive), QStringLiteral("Closed"));
    // The row was added with the inactive flag 1. The line before found it, so the empty answer
    // comes from the filter and not from an old copy.
    EXPECT_EQ(status->GetDescription(QStringLiteral("Closed"), LookupFilterActive), QString());
}

// On an SQL server the tracker works through statements; names are bound, so a name with
// a quote is stored and found like any other.
TEST(RevisionsSQL, NamesWithQuotesAreStoredAndFound)
{
    auto db = std::make_unique<TDatabase>();
    db->SetDatabaseName(QStringLiteral("RevisionsPG"));
    db->SetDriverName(QStringLiteral("ODBC"));
    db->Params() << QStringLiteral("ODBC CONNECT STRING=") + vesktest::pgConnectionString();
    db->Open();
    BuildSchemaNames();
    // The random suffix keeps runs that share the server from meeting each other's table.
    const QString table = QStringLiteral("rev") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    db->Execute(QStringLiteral("CREATE TABLE %1 (%2 varchar(40) primary key, %3 varchar(20), %4 timestamp, %5 text)")
                    .arg(table, fnName_, fnRevision_ID_, fnUpdated_, fnInfo_));

    TZorvRevisions revisions;
    TDateTime now = 46000.25;
    revisions.Clock = [&] { return now; };
    // This is the tracker's own switch; the test leaves the global IsSQL as it is.
    revisions.IsSQL = true;
    revisions.DatabaseName = QStringLiteral("RevisionsPG");
    revisions.TableName = table;
    const QString name = QStringLiteral("o'hara$main");

    EXPECT_EQ(revisions.ReadStoredRevision(name), QString());
    ASSERT_TRUE(revisions.NewRevision(name, true));
    EXPECT_EQ(revisions.ReadStoredRevision(name), RevisionIdOf(now));
    // One day later the id changes from "4600025" to "4600125", so the read below can tell the
    // second write from the first.
    now += 1;
    ASSERT_TRUE(revisions.NewRevision(name, false));
    EXPECT_EQ(revisions.ReadStoredRevision(name), RevisionIdOf(now));
    EXPECT_FALSE(revisions.IsUpToDate(name));

    TQuery count;
    count.SetDatabaseName(QStringLiteral("RevisionsPG"));
    count.SetSQLText(QStringLiteral("select count(*) from ") + table);
    count.Open();
    EXPECT_EQ(count.Fields(0)->AsInteger(), 1) << "the second write updated the row";
    // Closed before the drop, so no open result still stands on the table.
    count.Close();
    db->Execute(QStringLiteral("DROP TABLE ") + table);
}
