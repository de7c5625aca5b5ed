// Record relations on a new server directory: links and their mirrors, the refusals of
// Relate, deletes, tree walks (also over a loop stored in the data), and two desktops
// relating the same requests at once.
#include "services/relations.h"

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include "testenv.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

using Row = std::tuple<int, int, int>; // ID_, Relation_, Other_ID_

// Each test works on a new server directory with requests 1 to 9. Relate writes the links and
// OnChange fills changes; Rows reads the relation table back on its own, and StoreParent plants
// links past the checks. Comparing the whole table makes a stray or missing mirror row show.
class RelationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = CreateNewServerDirectory(vesktest::newTempDir("relations"));
        log.SetDatabaseName(dir);
        log.SetTableName(tnLog);
        log.Open();
        for (int id = 1; id <= 9; ++id)
            AddRequest(id);
        related = std::make_unique<TZorvRelated>(nullptr, QString(), dir, fn_Title, tnLog, tnLogRel);
        related->OnChange = [this](TZorvRelated*, const QString& id) { changes << id; };
    }

    void AddRequest(int id)
    {
        Db()->Execute("INSERT INTO " + tnLog + " (" + fn_ID + ", " + fn_Title + ") VALUES (?, ?)",
                      {id, QString("Request %1").arg(id)});
    }
    TDatabase* Db() { return log.Database(); }

    std::set<Row> Rows()
    {
        // A table opened anew for each call reads what is stored, not what the object under test
        // holds in memory; the set makes the comparison independent of row order.
        TTable t;
        t.SetDatabaseName(dir);
        t.SetTableName(tnLogRel);
        t.Open();
        std::set<Row> rows;
        for (t.First(); !t.Eof(); t.Next())
            rows.insert({t.FieldByName(fnID_)->AsInteger(), t.FieldByName(fnRelation_)->AsInteger(),
                         t.FieldByName(fnOther_ID_)->AsInteger()});
        return rows;
    }

    // Stores a link straight into the table, both directions, as old data may hold it.
    void StoreParent(int child, int parent)
    {
        // Kind 1 says that Other_ID_ is the parent, kind 2 that it is the child: StoreParent(3, 2)
        // writes (3, 1, 2) and (2, 2, 3). Relate is not involved, so loops and second parents go
        // in.
        Db()->Execute("INSERT INTO " + tnLogRel + " VALUES (?, 1, ?)", {child, parent});
        Db()->Execute("INSERT INTO " + tnLogRel + " VALUES (?, 2, ?)", {parent, child});
    }

    QString RelateError(int id, int other, int kind)
    {
        try {
            related->Relate(QString::number(id), QString::number(other), kind);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }

    QString dir;
    TTable log;
    std::unique_ptr<TZorvRelated> related;
    QStringList changes;
};

TEST_F(RelationsTest, RelateStoresTheLinkAndItsMirrorOnce)
{
    related->Relate("1", "2", RelationParent);
    related->Relate("3", "1", RelationPeer);
    // Neither this repeat nor the same peer link from the other side adds a row, yet each call
    // reports a change, with its first argument as the id.
    related->Relate("3", "1", RelationPeer);
    related->Relate("1", "3", RelationPeer);
    EXPECT_EQ(Rows(), (std::set<Row>{{1, 1, 2}, {2, 2, 1}, {3, 0, 1}, {1, 0, 3}}));
    EXPECT_EQ(changes, (QStringList{"1", "3", "3", "1"}));
    EXPECT_TRUE(related->Changed);

    related->LoadRelations(1);
    ASSERT_EQ(related->Count(), 2);
    EXPECT_EQ(related->GetRelation(0)->Relation, RelationPeer);
    EXPECT_EQ(related->GetRelation(0)->OtherID, 3);
    EXPECT_EQ(related->GetRelation(0)->Title, "Request 3");
    EXPECT_EQ(related->GetRelation(1)->Relation, RelationParent);
    EXPECT_EQ(related->GetRelation(1)->OtherID, 2);
    // The kind asked for is the one seen from 2: request 1 holds 2 as its parent, so 1 is the
    // child of 2 and RelationChild matches. -1 leaves the kind open.
    EXPECT_TRUE(related->HasRelation(2, RelationChild));
    EXPECT_FALSE(related->HasRelation(2, RelationParent));
    EXPECT_TRUE(related->HasRelation(2, -1));

    // A relation row whose other request is gone shows no name and no title.
    Db()->Execute("DELETE FROM " + tnLog + " WHERE " + fn_ID + " = 3");
    related->LoadRelations(1);
    EXPECT_EQ(related->GetRelation(0)->Title, "");
    EXPECT_EQ(related->GetRelation(1)->Title, "Request 2");
}

TEST_F(RelationsTest, RelateRefusesSelfMissingSecondParentAndLoops)
{
    related->Relate("1", "2", RelationParent); // 2 is 1's parent
    related->Relate("2", "3", RelationParent); // 3 is 2's parent
    related->Relate("8", "9", RelationParent);
    const std::set<Row> before = Rows();
    const QString refused = "Cannot Relate: Cannot relate items.\r";
    // The trees are 3->2->1 and 9->8, parents first. Making 4 the parent of 1 and making 1 a child
    // of 4 are one link told from two sides, so both meet the same refusal. In {3, 1,
    // RelationParent}, 1 would stand above 3 although it already sits below it.
    struct Case
    {
        int id, other, kind;
        QString message;
    } cases[] = {
        {4, 4, RelationPeer, "Cannot relate an item to itself."},
        {4, 99, RelationPeer, "Cannot relate records. \rRecord does not exist: 99."},
        {1, 4, RelationParent, refused + "Record 1 already has a parent."},
        {4, 1, RelationChild, refused + "Record 1 already has a parent."},
        {9, 8, RelationParent, refused + "Record 8 is already a child in this tree.\r\rLinkage: 9->8"},
        {3, 1, RelationParent, refused + "Record 1 is already a child in this tree.\r\rLinkage: 3->2->1"},
        {1, 3, RelationChild, refused + "Record 1 is already a child in this tree.\r\rLinkage: 3->2->1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelateError(c.id, c.other, c.kind), c.message) << c.id << " " << c.other << " " << c.kind;
    EXPECT_EQ(Rows(), before);
    // Refusals change nothing, so nobody is told of a change.
    EXPECT_EQ(changes, (QStringList{"1", "2", "8"}));

    StoreParent(5, 6);
    StoreParent(5, 7);
    QString message;
    // Two parents give -1 and a message, while a loop makes the same call throw, so callers must
    // deal with both.
    EXPECT_EQ(related->FindRootRecord(5, nullptr, message), -1);
    EXPECT_EQ(message, "Record 5 has more than one parent.");
    EXPECT_EQ(RelateError(4, 5, RelationParent), refused + "Record 5 has more than one parent.");
}

// The mirror row cannot be written: the first row must not stay behind alone.
TEST_F(RelationsTest, FailedMirrorWriteLeavesNoOneWayLink)
{
    // Relating 1 to 2 writes a row with ID_ 1 and a mirror with ID_ 2; the trigger fails only the
    // second. RAISE(ABORT) undoes just the failing statement, so the first row goes only if the
    // whole transaction is rolled back.
    Db()->Execute("CREATE TRIGGER no_mirror BEFORE INSERT ON " + tnLogRel + " WHEN NEW." + fnID_
                  + " = 2 BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    EXPECT_THROW(related->Relate("1", "2", RelationParent), Exception);
    EXPECT_TRUE(Rows().empty());
    EXPECT_FALSE(Db()->InTransaction());
    // Unlike a refusal by the checks, a failed write has already reported the change.
    EXPECT_EQ(changes, QStringList{"1"});

    Db()->Execute("DROP TRIGGER no_mirror");
    related->Relate("1", "2", RelationParent);
    EXPECT_EQ(Rows(), (std::set<Row>{{1, 1, 2}, {2, 2, 1}}));
}

TEST_F(RelationsTest, DeletesRemoveBothDirections)
{
    related->Relate("1", "2", RelationParent);
    related->Relate("1", "3", RelationPeer);
    related->Relate("1", "4", RelationChild);
    related->Relate("5", "6", RelationPeer);

    EXPECT_FALSE(related->DeleteRelation("1", "2", RelationChild)); // the stored kind is 1
    EXPECT_FALSE(related->DeleteRelation("1", "2", 7));
    EXPECT_EQ(Rows().size(), 8u);
    // A link may be named from either side, with the kind to match: seen from 2, request 1 is the
    // child.
    EXPECT_TRUE(related->DeleteRelation("2", "1", RelationChild));
    EXPECT_EQ(Rows(), (std::set<Row>{{1, 0, 3}, {3, 0, 1}, {1, 2, 4}, {4, 1, 1}, {5, 0, 6}, {6, 0, 5}}));

    // Drops the ids reported by the calls above, so that the empty list below shows
    // DeleteAllRelations reporting nothing.
    changes.clear();
    related->DeleteAllRelations(1);
    EXPECT_EQ(Rows(), (std::set<Row>{{5, 0, 6}, {6, 0, 5}}));
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(GetDeleteRelationPrompt(0), "Delete peer relationship?");
    EXPECT_EQ(GetDeleteRelationPrompt(2), "Delete parent / child relationship?");
    EXPECT_EQ(GetDeleteRelationPrompt(3), "Delete Relation");
    EXPECT_EQ(TextToRelationKind("pArEnT"), RelationParent);
    EXPECT_EQ(TextToRelationKind("Sibling"), -1);
    EXPECT_EQ(RelationKindToText(5), "unknown");
}

TEST_F(RelationsTest, LoadTreeWalksDepthFirstAndSkipsMissingRequests)
{
    related->Relate("2", "1", RelationParent);
    related->Relate("3", "1", RelationParent);
    related->Relate("4", "2", RelationParent);
    related->Relate("5", "4", RelationParent);
    // The tree is 1 > (2 > 4 > 5, 3). Deleting the log row of 5 leaves its relation rows in place,
    // which the tree walk and the root search treat differently.
    Db()->Execute("DELETE FROM " + tnLog + " WHERE " + fn_ID + " = 5");

    QStringList ids;
    related->LoadTree(4, ids, true);
    EXPECT_EQ(ids, (QStringList{"2", "4", "3"}));
    ASSERT_EQ(related->Count(), 3);
    // In a loaded tree ID is the request walked to and OtherID its parent, and the title is that
    // of ID; after LoadRelations it is that of OtherID. Level is the depth below the root: 1 > 2 >
    // 4 gives 2.
    EXPECT_EQ(related->GetRelation(1)->ID, 4);
    EXPECT_EQ(related->GetRelation(1)->OtherID, 2);
    EXPECT_EQ(related->GetRelation(1)->Level, 2);
    EXPECT_EQ(related->GetRelation(1)->Title, "Request 4");

    // The parent row of 5 still counts for the root search: rows are not checked.
    QStringList chain;
    QString message;
    EXPECT_EQ(related->FindRootRecord(5, &chain, message), 1);
    EXPECT_EQ(chain, (QStringList{"1", "2", "4", "5"}));
    // With false the walk starts at 2 itself, and ids is replaced, not added to.
    related->LoadTree(2, ids, false);
    EXPECT_EQ(ids, QStringList{"4"});
}

// A loop stored in the data before the checks existed: the walks end.
TEST_F(RelationsTest, StoredLoopEndsTheTreeWalks)
{
    StoreParent(2, 1);
    StoreParent(3, 2);
    StoreParent(1, 3);
    StoreParent(4, 3);

    QStringList ids;
    related->LoadTree(1, ids, false);
    EXPECT_EQ(ids, (QStringList{"2", "3", "4"}));

    const QString corrupt = "Links are corrupted.\rDelete the parent relationship for ";
    QString message;
    try {
        // The climb goes 2, 1, 3 and back to 2, and the error names the first request met twice.
        // From 4 it goes 4, 3, 2, 1, 3, hence the 3 expected when 5 is related to 4.
        related->FindRootRecord(2, nullptr, message);
        ADD_FAILURE() << "no loop found";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), corrupt + "2");
    }
    // Has to find the root above 4 first, so it fails where the walk down from 1 did not.
    EXPECT_THROW(related->LoadTree(4, ids, true), Exception);
    // Relating into the loop is refused with the same finding; nothing is written.
    EXPECT_EQ(RelateError(5, 4, RelationParent), corrupt + "3");
    EXPECT_EQ(Rows().size(), 8u);
}

// Two desktops relate the same pairs in opposite directions at the same moment, pair by
// pair: for each pair one wins, the other is refused, and no loop or one-way link is
// stored.
TEST_F(RelationsTest, TwoDesktopsCannotBuildALoopBetweenThem)
{
    constexpr int pairs = 30;
    QStringList forward, backward;
    for (int i = 1; i <= pairs; ++i) {
        AddRequest(100 + i);
        AddRequest(200 + i);
        // For i = 1 one process gets 101:201 and the other 201:101, both with kind 1: either 201
        // becomes the parent of 101 or the reverse. Both together would be a loop.
        forward << QString("%1:%2").arg(100 + i).arg(200 + i);
        backward << QString("%1:%2").arg(200 + i).arg(100 + i);
    }
    QProcess one, two;
    auto readLine = [](QProcess& process) {
        // Output can arrive in part lines, hence the loop. After 30 seconds without output the
        // text "timeout" comes back, which matches no expected reply.
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(30000))
                return QByteArray("timeout");
        }
        return process.readLine().trimmed();
    };
    for (auto [process, list] : {std::pair{&one, &forward}, std::pair{&two, &backward}}) {
        process->start(vesktest::helperProgram("services", "relations"), {dir, "1", list->join(",")});
        ASSERT_TRUE(process->waitForStarted());
    }
    // Both must be up before the first go, or start-up time would let one run ahead.
    ASSERT_EQ(readLine(one), "ready");
    ASSERT_EQ(readLine(two), "ready");
    for (int i = 0; i < pairs; ++i) {
        // Each desktop starts first in turn.
        QProcess* first = i % 2 ? &two : &one;
        QProcess* second = i % 2 ? &one : &two;
        first->write("go\n");
        second->write("go\n");
        // QProcess sends from its buffer only when asked to: hand both lines over now.
        first->waitForBytesWritten(10000);
        second->waitForBytesWritten(10000);
        // Reading both replies before the next round keeps the two processes on the same pair.
        const QByteArray a = readLine(one), b = readLine(two);
        EXPECT_NE(a.startsWith("ok "), b.startsWith("ok ")) << a.toStdString() << " / " << b.toStdString();
    }
    for (QProcess* process : {&one, &two}) {
        EXPECT_EQ(readLine(*process), "done");
        ASSERT_TRUE(process->waitForFinished(30000));
    }
    const std::set<Row> rows = Rows();
    // One link per pair with its mirror: 60 rows for 30 pairs.
    EXPECT_EQ(rows.size(), size_t(2 * pairs));
    for (const auto& [id, kind, other] : rows)
        EXPECT_TRUE(rows.count({other, MirrorRelationKind(kind), id})) << id << " " << kind << " " << other;
    for (const auto& [id, kind, other] : rows) {
        QString message;
        // A loop would throw here and a second parent would fill message, so the two checks cover
        // both kinds of damage.
        EXPECT_NO_THROW(related->FindRootRecord(id, nullptr, message)) << id;
        EXPECT_EQ(message, "");
    }
}

} // namespace
