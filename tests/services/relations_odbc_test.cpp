// Record relations on an SQL server (PostgreSQL through ODBC): rows selected by the two
// queries, relate under the table lock, deletes by statement, tree walks.
#include "services/relations.h"

#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include "dialectscope.h"
#include "testenv.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Each test gets its own pair of tables on the PostgreSQL server, a record table with requests 1
// to 6 and an empty relation table, which TZorvRelated reaches through the database name of the
// open connection. The tests watch row counts and transaction states around its calls.
class RelationsOdbcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BuildSchemaNames();
        db.SetDatabaseName("RelPG");
        db.SetDriverName("ODBC");
        db.Params() << "ODBC CONNECT STRING=" + vesktest::pgConnectionString();
        db.Open();
        // Ten hex digits of a random UUID keep apart the table names of runs that share the
        // server.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
        records = "Req" + tag;
        relations = "Rel" + tag;
        TTable r;
        r.SetDatabaseName(db.DatabaseName());
        r.SetTableName(records);
        r.FieldDefs().Add(fn_ID, ftInteger, 0, true);
        r.FieldDefs().Add(fn_Title, ftString, 80);
        r.IndexDefs().Add("PK_" + records, fn_ID, ixPrimary | ixUnique);
        r.CreateTable();
        TTable l;
        l.SetDatabaseName(db.DatabaseName());
        l.SetTableName(relations);
        l.FieldDefs().Add(fnID_, ftInteger, 0, true);
        l.FieldDefs().Add(fnRelation_, ftSmallint, 0, true);
        l.FieldDefs().Add(fnOther_ID_, ftInteger, 0, true);
        // The key spans all three columns: a request may hold many links, but the same link of the
        // same kind only once.
        l.IndexDefs().Add("PK_" + relations, fnID_ + ";" + fnRelation_ + ";" + fnOther_ID_, ixPrimary | ixUnique);
        l.CreateTable();
        for (int id = 1; id <= 6; ++id)
            db.Execute("INSERT INTO " + records + " VALUES (?, ?)", {id, QString("Request %1").arg(id)});
        related = std::make_unique<TZorvRelated>(nullptr, QString(), db.DatabaseName(), fn_Title, records, relations);
    }
    void TearDown() override
    {
        related.reset();
        if (!db.Connected())
            return;
        for (const QString& name : {records, relations}) {
            // Each drop has its own try, so a failure on the first table is reported and the
            // second is still dropped.
            try {
                db.Execute("DROP TABLE " + name);
            } catch (const Exception& e) {
                ADD_FAILURE() << "cannot drop " << name.toStdString() << ": " << e.what();
            }
        }
    }

    int RowCount()
    {
        TTable t;
        t.SetDatabaseName(db.DatabaseName());
        t.SetTableName(relations);
        t.Open();
        return t.RecordCount();
    }

    vesktest::DialectScope dialect{true, DriverMSSQL};
    TDatabase db;
    QString records, relations;
    std::unique_ptr<TZorvRelated> related;
};

TEST_F(RelationsOdbcTest, RelateCheckDeleteAndWalk)
{
    related->Relate("2", "1", RelationParent);
    related->Relate("3", "1", RelationParent);
    related->Relate("4", "2", RelationParent);
    related->Relate("5", "6", RelationPeer);
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(RowCount(), 8);

    related->LoadRelations(1);
    ASSERT_EQ(related->Count(), 2);
    EXPECT_EQ(related->GetRelation(0)->OtherID, 2);
    EXPECT_EQ(related->GetRelation(0)->Relation, RelationChild);
    EXPECT_EQ(related->GetRelation(0)->Title, "Request 2");

    try {
        // 4 is already below 1 by way of 2, so making it the parent of 1 would close a loop.
        related->Relate("1", "4", RelationParent);
        ADD_FAILURE() << "loop accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot Relate: Cannot relate items.\rRecord 4 is already a child in this tree."
                               "\r\rLinkage: 1->2->4");
    }
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(RowCount(), 8);

    QStringList ids;
    // With true the walk starts at the root above 4, which is 1, and lists what lies below it
    // depth first; the root itself is not in ids.
    related->LoadTree(4, ids, true);
    EXPECT_EQ(ids, (QStringList{"2", "4", "3"}));

    // Removes this link and its mirror, 8 rows to 6. Deleting all of 1 then takes its links to 2
    // and 3, leaving the two rows of 5 and 6.
    EXPECT_TRUE(related->DeleteRelation("4", "2", RelationParent));
    EXPECT_EQ(RowCount(), 6);
    related->DeleteAllRelations(1);
    EXPECT_EQ(RowCount(), 2);
    EXPECT_FALSE(db.InTransaction());
}

// Two desktops, each in the transaction of a request window's edit, add the same request
// as a child: the first link is stored at once and seen by the second desktop's check,
// which refuses with the box of the embedded tables; cancelling the edits keeps the link.
TEST_F(RelationsOdbcTest, ALinkMadeDuringAnEditIsSeenByTheOtherDesktopsChecks)
{
    // A second connection under its own database name, so that its transaction is separate from
    // that of db.
    TDatabase other;
    other.SetDatabaseName("RelPG2");
    other.SetDriverName("ODBC");
    other.Params() = db.Params();
    other.Open();
    TZorvRelated otherRelated(nullptr, QString(), other.DatabaseName(), fn_Title, records, relations);
    db.StartTransaction();
    other.StartTransaction();
    // If the link belonged to db's open transaction, the other connection would not see it and the
    // rollback below would take it away; the checks that follow rule out both.
    related->Relate("2", "5", RelationChild);
    try {
        otherRelated.Relate("3", "5", RelationChild);
        ADD_FAILURE() << "a second parent accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot Relate: Cannot relate items.\rRecord 5 already has a parent.");
    }
    // Relate must leave the caller's transaction open, whether it stored the link or refused it.
    EXPECT_TRUE(db.InTransaction());
    EXPECT_TRUE(other.InTransaction());
    db.Rollback();
    other.Rollback();
    EXPECT_EQ(RowCount(), 2);
    QString message;
    EXPECT_EQ(related->FindRootRecord(5, nullptr, message), 2);

    // A delete during an edit is stored at once as well.
    other.StartTransaction();
    // Names the link from the child's side, though it was made from the parent's; both rows go,
    // and the rollback brings neither back.
    EXPECT_TRUE(otherRelated.DeleteRelation("5", "2", RelationParent));
    other.Rollback();
    EXPECT_EQ(RowCount(), 0);
}

} // namespace
