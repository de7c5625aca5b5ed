// Project tree lines from real relation rows of a server directory: a family of three
// levels with peers, a request with two parents, and a loop stored in the rows.
#include "services/projecttree.h"

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "services/relations.h"

#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// Each test starts on a new server directory holding requests 1 to 12. Relate stores links with
// its checks and mirror rows, while StoreRow plants single rows that Relate would not leave
// behind; BuildProjectTree turns them into lines, which Lines flattens to strings for comparing.
class ProjectTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        database = CreateNewServerDirectory(vesktest::newTempDir("server"));
        TTable log;
        log.SetDatabaseName(database);
        log.SetTableName(tnLog);
        log.Open();
        // The status follows the number, odd Open and even Closed, so expected lines can be
        // checked by eye: 4 is Closed, 7 is Open.
        for (int id = 1; id <= 12; ++id) {
            log.Append();
            log.FieldByName(fn_ID)->SetAsInteger(id);
            log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Task %1").arg(id));
            log.FieldByName(fn_STATUS)->SetAsString(id % 2 ? QStringLiteral("Open") : QStringLiteral("Closed"));
            log.Post();
        }
        related = std::make_unique<TZorvRelated>(nullptr, QString(), database, fn_Title, tnLog, tnLogRel);
    }
    // A row as stored, without its mirror.
    void StoreRow(int ID, int Kind, int Other)
    {
        // Writing through the table skips the checks in Relate. Kind says what Other is to ID: (8,
        // RelationParent, 10) makes 10 a parent of 8.
        TTable rel;
        rel.SetDatabaseName(database);
        rel.SetTableName(tnLogRel);
        rel.Open();
        rel.Append();
        rel.FieldByName(fnID_)->SetAsInteger(ID);
        rel.FieldByName(fnRelation_)->SetAsInteger(Kind);
        rel.FieldByName(fnOther_ID_)->SetAsInteger(Other);
        rel.Post();
    }
    QStringList Lines(const TProjectTree& Tree)
    {
        QStringList lines;
        // Headings and the None line have no status and so end in a bare bar.
        for (const TProjectTreeLine& line : Tree.Lines)
            lines << line.Text() + QLatin1Char('|') + line.Status;
        return lines;
    }

    QString database;
    std::unique_ptr<TZorvRelated> related;
};

} // namespace

TEST_F(ProjectTreeTest, AFamilyOfThreeLevelsWithPeersSelectsTheCurrentRequest)
{
    // 1 > (2 > 4 > 6, 3), 4 peers 5 and 7.
    related->Relate("1", "2", RelationChild);
    related->Relate("1", "3", RelationChild);
    related->Relate("2", "4", RelationChild);
    related->Relate("4", "6", RelationChild);
    related->Relate("4", "5", RelationPeer);
    // Stored from 7's side; the mirror row is what lists 7 among the peers of 4.
    related->Relate("7", "4", RelationPeer);

    struct Case
    {
        int current;
        int select;
        QStringList peers;
    };
    const QList<Case> cases{
        {6, 3, {"Peers of Work Request 6|", " None|"}},
        {4, 2, {"Peers of Work Request 4|", " 5   Task 5|Open", " 7   Task 7|Open"}},
        {1, 0, {"Peers of Work Request 1|", " None|"}},
    };
    const QStringList family{"1   Task 1|Open", " 2   Task 2|Closed", "  4   Task 4|Closed", "   6   Task 6|Closed",
                             " 3   Task 3|Open"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        const TProjectTree tree =
            BuildProjectTree(*related, c.current, QStringLiteral("Peers of Work Request %1").arg(c.current));
        EXPECT_EQ(tree.Root, 1);
        EXPECT_EQ(Lines(tree), family + c.peers);
        EXPECT_EQ(tree.SelectLine, c.select);
        EXPECT_EQ(tree.PeersLine, 5);
    }
}

TEST_F(ProjectTreeTest, LonelyTwoParentsMissingRequestsAndAStoredLoop)
{
    // Alone: itself, the heading, "None".
    TProjectTree tree = BuildProjectTree(*related, 9, "Peers of Work Request 9");
    EXPECT_EQ(Lines(tree), (QStringList{"9   Task 9|Open", "Peers of Work Request 9|", " None|"}));
    EXPECT_EQ(tree.SelectLine, 0);

    // Two parents (as stored by older versions): no family, only the peers.
    StoreRow(8, RelationParent, 10);
    StoreRow(8, RelationParent, 11);
    StoreRow(8, RelationPeer, 12);
    StoreRow(8, RelationPeer, 99); // a peer that was deleted
    tree = BuildProjectTree(*related, 8, "Peers of Work Request 8");
    EXPECT_EQ(tree.Root, -1);
    EXPECT_EQ(tree.Message, "Record 8 has more than one parent.");
    // Request 99 has no row in the log table, so it gets no line; 12 still shows although the
    // family could not be built.
    EXPECT_EQ(Lines(tree), (QStringList{"Peers of Work Request 8|", " 12   Task 12|Closed"}));

    // Children rows that lead back to the root: each request once, the walk ends.
    StoreRow(1, RelationChild, 2);
    StoreRow(2, RelationChild, 3);
    StoreRow(3, RelationChild, 1);
    StoreRow(2, RelationChild, 2);
    StoreRow(3, RelationChild, 98); // a child that was deleted
    // Only child rows were stored, so 1 has no parent row and is its own root. The rows from 3 to
    // 1, from 2 to itself and to the missing 98 add no line.
    tree = BuildProjectTree(*related, 1, "Peers of Work Request 1");
    EXPECT_EQ(tree.Root, 1);
    EXPECT_EQ(Lines(tree), (QStringList{"1   Task 1|Open", " 2   Task 2|Closed", "  3   Task 3|Open",
                                        "Peers of Work Request 1|", " None|"}));

    // Parent rows in a circle: no family.
    StoreRow(5, RelationParent, 6);
    StoreRow(6, RelationParent, 5);
    tree = BuildProjectTree(*related, 5, "Peers of Work Request 5");
    EXPECT_EQ(tree.Root, -1);
    // Called directly, the root search throws for a circle; here its text arrives in Message and
    // the peers part is still built.
    EXPECT_TRUE(tree.Message.startsWith("Links are corrupted.")) << tree.Message.toStdString();
    EXPECT_EQ(Lines(tree), (QStringList{"Peers of Work Request 5|", " None|"}));
}
