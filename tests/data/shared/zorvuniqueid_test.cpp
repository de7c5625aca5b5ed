#include "data/schema/zorvtables.h"
#include "data/shared/zorvuniqueid.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include "testenv.h"

#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Where the test tables live: a local database directory, or the PostgreSQL server
// through ODBC (a database object named "UniquePG").
struct Place
{
    bool odbc = false;
    QString databaseName;   // what tables and queries use
    QString helperArgument; // how the helper program reaches the same database
    std::unique_ptr<TDatabase> database;

    static Place Local()
    {
        Place p;
        p.databaseName = vesktest::newTempDir("unique");
        p.helperArgument = p.databaseName;
        return p;
    }
    static Place Postgres()
    {
        Place p;
        p.odbc = true;
        p.databaseName = "UniquePG";
        p.helperArgument = vesktest::pgConnectionString();
        p.database = std::make_unique<TDatabase>();
        p.database->SetDatabaseName(p.databaseName);
        p.database->SetDriverName("ODBC");
        p.database->Params() << "ODBC CONNECT STRING=" + p.helperArgument;
        p.database->Open();
        return p;
    }
};

// A fresh table name per test, so PostgreSQL runs do not meet each other's tables.
QString NewTableName(const char* stem)
{
    return QString::fromLatin1(stem) + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

// Table: ID_ integer (or text), Master_ integer, Text_ text, Code_ text with a unique
// index of its own. Key: (Master_, ID_) with a master, else ID_.
void CreateNotes(const Place& place, const QString& name, bool withMaster, TFieldType idType = ftInteger)
{
    TTable t;
    t.SetDatabaseName(place.databaseName);
    t.SetTableName(name);
    t.FieldDefs().Add("ID_", idType, idType == ftString ? 10 : 0, true);
    t.FieldDefs().Add("Master_", ftString, 20);
    t.FieldDefs().Add("Text_", ftString, 40);
    t.FieldDefs().Add("Code_", ftString, 10);
    t.IndexDefs().Add("IDX_0_" + name.toUpper(), withMaster ? "Master_;ID_" : "ID_", ixPrimary | ixUnique);
    t.IndexDefs().Add("IDX_CODE_" + name.toUpper(), "Code_", ixUnique);
    t.CreateTable();
}

struct Inserter
{
    TTable table;
    TZorvUniqueID unique;

    Inserter(const Place& place, const QString& name, const QString& index = "ID_")
    {
        table.SetDatabaseName(place.databaseName);
        table.SetTableName(name);
        unique.SetDataset(&table);
        unique.IDFieldName = "ID_";
        unique.IndexFieldNames = index;
        table.Open();
    }
    // Inserts a row, returns its ID.
    int Add(const QString& text = "x", const QString& code = QString(), const QString& master = QString())
    {
        table.Insert();
        table.FieldByName("Text_")->SetAsString(text);
        if (!code.isEmpty())
            table.FieldByName("Code_")->SetAsString(code);
        if (!master.isEmpty())
            table.FieldByName("Master_")->SetAsString(master);
        table.Post();
        return table.FieldByName("ID_")->AsInteger();
    }
};

class UniqueIDTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        m_savedIsSQL = IsSQL;
        // 0: local database, local scan; 1: local database, MAX statement; 2: PostgreSQL.
        IsSQL = GetParam() != 0;
        place = GetParam() == 2 ? Place::Postgres() : Place::Local();
    }
    void TearDown() override { IsSQL = m_savedIsSQL; }

    Place place;

private:
    bool m_savedIsSQL = false;
};

} // namespace

TEST_P(UniqueIDTest, CountsUpAndDownFromTheEnds)
{
    const QString name = NewTableName("Ids");
    CreateNotes(place, name, false);
    Inserter up(place, name);
    EXPECT_EQ(up.Add(), 1);
    EXPECT_EQ(up.Add(), 2);
    up.table.Close();

    Inserter down(place, name);
    down.unique.SetNegativeID(true);
    EXPECT_TRUE(down.unique.NegativeID());
    // The lowest ID is 1: counting down from it.
    EXPECT_EQ(down.Add(), 0);
    EXPECT_EQ(down.Add(), -1);
}

TEST_P(UniqueIDTest, EmptyTableCountsDownFromMinusOne)
{
    const QString name = NewTableName("Neg");
    CreateNotes(place, name, false);
    Inserter down(place, name);
    down.unique.SetNegativeID(true);
    EXPECT_EQ(down.Add(), -1);
}

// IDs counted within a master value, a value with a quote in it included: it is bound,
// never pasted into the statement.
TEST_P(UniqueIDTest, CountsWithinTheMasterValue)
{
    const QString name = NewTableName("Det");
    CreateNotes(place, name, true);
    const QString masterName = NewTableName("Mst");
    {
        TTable m;
        m.SetDatabaseName(place.databaseName);
        m.SetTableName(masterName);
        m.FieldDefs().Add("Key_", ftString, 20, true);
        m.IndexDefs().Add("IDX_0_" + masterName.toUpper(), "Key_", ixPrimary | ixUnique);
        m.CreateTable();
    }
    TTable master;
    master.SetDatabaseName(place.databaseName);
    master.SetTableName(masterName);
    master.Open();
    for (const char* key : {"A", "O'Brien' or '1'='1"}) {
        master.Append();
        master.Fields(0)->SetAsString(QString::fromUtf8(key));
        master.Post();
    }

    Inserter detail(place, name, "Master_;ID_");
    detail.unique.MasterFieldName = "Master_";
    detail.unique.MasterTable = &master;
    ASSERT_TRUE(master.FindKey({"A"}));
    EXPECT_EQ(detail.Add("a1", {}, "A"), 1);
    EXPECT_EQ(detail.Add("a2", {}, "A"), 2);
    ASSERT_TRUE(master.FindKey({"O'Brien' or '1'='1"}));
    EXPECT_EQ(detail.Add("o1", {}, "O'Brien' or '1'='1"), 1);
    ASSERT_TRUE(master.FindKey({"A"}));
    EXPECT_EQ(detail.Add("a3", {}, "A"), 3);
}

TEST_P(UniqueIDTest, TextIDsWithAndWithoutFormat)
{
    const QString name = NewTableName("Txt");
    CreateNotes(place, name, false, ftString);
    Inserter ins(place, name);
    ins.table.Insert();
    ins.table.Post();
    EXPECT_EQ(ins.table.FieldByName("ID_")->AsString(), "1");
    ins.unique.IDFormat = "N%3.3d";
    ins.table.Insert();
    ins.table.Post();
    EXPECT_EQ(ins.table.FieldByName("ID_")->AsString(), "N002");
}

TEST_P(UniqueIDTest, ReadOnlyIDFieldIsFilledAndStaysReadOnly)
{
    const QString name = NewTableName("Ro");
    CreateNotes(place, name, false);
    Inserter ins(place, name);
    ins.table.FieldByName("ID_")->SetReadOnly(true);
    EXPECT_EQ(ins.Add(), 1);
    EXPECT_TRUE(ins.table.FieldByName("ID_")->ReadOnly());
}

// Another desktop takes the ID between our computing it and posting: the post is retried
// with the next ID and succeeds.
TEST_P(UniqueIDTest, KeyViolationOfTheIDIsRetriedAcrossProcesses)
{
    const QString name = NewTableName("Race");
    CreateNotes(place, name, false);
    QProcess helper;
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    helper.start(vesktest::helperProgram("data", "zorvuniqueid"),
                 {place.helperArgument, IsSQL ? "1" : "0", name});
    ASSERT_TRUE(helper.waitForReadyRead(60000)) << helper.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(helper.readLine()).trimmed(), "ready 1");

    Inserter ins(place, name);
    EXPECT_EQ(ins.Add("mine"), 1);

    helper.write("go\n");
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(helper.readAllStandardOutput()).trimmed(), "posted 2")
        << helper.readAllStandardError().toStdString();

    TQuery q;
    q.SetDatabaseName(place.databaseName);
    q.SetSQLText("select ID_, Text_ from " + name + " order by ID_");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.Fields(1)->AsString(), "mine");
    q.Next();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 2);
    EXPECT_EQ(q.Fields(1)->AsString(), "helper");
}

// A violation of another unique key is not the ID's business: no retry, the owner's
// handler hears of it and the ID stays as it was.
TEST_P(UniqueIDTest, OtherKeyViolationsAreNotRetried)
{
    const QString name = NewTableName("Code");
    CreateNotes(place, name, false);
    Inserter ins(place, name);
    ins.Add("first", "C1");
    int handled = 0;
    ins.unique.OnPostError = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
        ++handled;
        EXPECT_EQ(EngineErrorCode(e), DBIERR_KEYVIOL);
        action = daFail;
    };
    EXPECT_THROW(ins.Add("second", "C1"), EDBEngineError);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(ins.table.FieldByName("ID_")->AsInteger(), 2);
    ins.table.Cancel();

    // Without a handler the error is raised as it is.
    ins.unique.OnPostError = nullptr;
    try {
        ins.Add("third", "C1");
        FAIL() << "no exception";
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_KEYVIOL);
    }
}

// Retries end after MaxKeyRetries; an edited row's ID is never renumbered.
TEST_P(UniqueIDTest, RetriesAreBoundedAndOnlyForNewRows)
{
    const QString name = NewTableName("Bound");
    CreateNotes(place, name, false);
    Inserter ins(place, name);
    for (int i = 0; i < 5; ++i)
        ins.Add();
    ins.unique.BeforeInsert = [&](TDataSet*) { ins.unique.NextID = 1; }; // a stale pick
    ins.unique.MaxKeyRetries = 0;
    EXPECT_THROW(ins.Add(), EDBEngineError);
    ins.table.Cancel();
    ins.unique.MaxKeyRetries = 10;
    EXPECT_EQ(ins.Add(), 6);

    ins.unique.BeforeInsert = nullptr;
    ASSERT_TRUE(ins.table.Locate("ID_", 6, 0));
    ins.table.Edit();
    ins.table.FieldByName("ID_")->SetAsInteger(2);
    EXPECT_THROW(ins.table.Post(), EDBEngineError);
    EXPECT_EQ(ins.table.FieldByName("ID_")->AsInteger(), 2);
    ins.table.Cancel();
}

// Others inserted many rows between this insert's pick and its post: the retry goes on
// from the current end of the IDs, not one step at a time behind the others.
TEST_P(UniqueIDTest, RetryGoesOnFromTheCurrentEnd)
{
    const QString name = NewTableName("Behind");
    CreateNotes(place, name, false);
    Inserter slow(place, name);
    Inserter others(place, name);
    slow.table.Insert();
    slow.table.FieldByName("Text_")->SetAsString("slow");
    EXPECT_EQ(slow.unique.NextID, 1);
    for (int i = 0; i < 30; ++i)
        others.Add();
    slow.unique.MaxKeyRetries = 2;
    slow.table.Post();
    EXPECT_EQ(slow.table.FieldByName("ID_")->AsInteger(), 31);
}

// An insert that runs out of tries says so in words, not as a bare key violation.
TEST_P(UniqueIDTest, RunningOutOfTriesSaysSo)
{
    const QString name = NewTableName("Out");
    CreateNotes(place, name, false);
    Inserter ins(place, name);
    ins.Add();
    ins.unique.BeforeInsert = [&](TDataSet*) { ins.unique.NextID = 1; };
    ins.unique.MaxKeyRetries = 0;
    try {
        ins.Add();
        FAIL() << "the insert did not fail";
    } catch (const EDBEngineError& e) {
        EXPECT_TRUE(e.Message().contains("could not be given a number")) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains("Key violation")) << e.Message().toStdString();
    }
    ins.table.Cancel();
}

// Several desktops inserting at once: every insert gets an ID, none gives up.
TEST_P(UniqueIDTest, ProcessesInsertingAtOnceAllGetIDs)
{
    const QString name = NewTableName("Load");
    CreateNotes(place, name, false);
    constexpr int Processes = 4, Each = 150;
    std::vector<std::unique_ptr<QProcess>> helpers;
    for (int i = 0; i < Processes; ++i) {
        helpers.push_back(std::make_unique<QProcess>());
        helpers.back()->start(vesktest::helperProgram("data", "zorvuniqueid"),
                              {place.helperArgument, IsSQL ? "1" : "0", name, QString::number(Each)});
    }
    for (auto& h : helpers) {
        ASSERT_TRUE(h->waitForFinished(120000));
        EXPECT_EQ(QString::fromUtf8(h->readAllStandardOutput()).trimmed(), QStringLiteral("done %1").arg(Each))
            << h->readAllStandardError().toStdString();
    }
    TQuery q;
    q.SetDatabaseName(place.databaseName);
    q.SetSQLText("SELECT COUNT(*), COUNT(DISTINCT ID_), MAX(ID_) FROM " + name);
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), Processes * Each);
    EXPECT_EQ(q.Fields(1)->AsInteger(), Processes * Each);
    EXPECT_EQ(q.Fields(2)->AsInteger(), Processes * Each);
}

static std::string PlaceName(const ::testing::TestParamInfo<int>& info)
{
    static const char* const names[] = {"LocalScan", "LocalSQL", "PostgreSQL"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Places, UniqueIDTest, ::testing::Values(0, 1, 2), PlaceName);

// Without a master value no statement is run at all: the first ID is one step.
TEST(UniqueID, EmptyMasterValueGivesOneStepWithoutAStatement)
{
    const bool saved = IsSQL;
    IsSQL = true;
    const Place place = Place::Local();
    CreateNotes(place, "Det", true);
    TTable master;
    master.SetDatabaseName(place.databaseName);
    master.SetTableName("Mst");
    master.FieldDefs().Add("Key_", ftString, 10);
    master.CreateTable();
    master.Open(); // empty: its first field reads as empty text

    Inserter detail(place, "Det");
    detail.unique.MasterFieldName = "NoSuchColumn"; // any statement would fail on it
    detail.unique.MasterTable = &master;
    detail.unique.SetNegativeID(true);
    EXPECT_NO_THROW(detail.unique.DoBeforeInsert(&detail.table));
    EXPECT_EQ(detail.unique.NextID, -1);
    detail.unique.SetNegativeID(false);
    detail.unique.DoBeforeInsert(&detail.table);
    EXPECT_EQ(detail.unique.NextID, 1);
    IsSQL = saved;
}

TEST(UniqueID, ViolatedKeyIsReadFromTheEngineText)
{
    struct Case { const char* text; bool expected; };
    const Case cases[] = {
        {"UNIQUE constraint failed: Notes.Master_, Notes.ID_", true},
        {"[SQLite]UNIQUE constraint failed: notes.id_ (19)", true},
        {"UNIQUE constraint failed: Notes.Code_", false},
        {"ERROR: duplicate key value violates unique constraint \"idx_0_notes\"\nDETAIL: Key (master_, id_)=(A, 1) "
         "already exists.;",
         true},
        {"ERROR: duplicate key value violates unique constraint \"x\"\nDETAIL: Key (\"Code_\")=(C1) already exists.",
         false},
        {"Key violation.", false},
    };
    for (const Case& c : cases) {
        EDBEngineError e(DBIERR_KEYVIOL, QString::fromUtf8(c.text));
        EXPECT_EQ(TZorvUniqueID::ViolatesKeyOf(e, "ID_", nullptr, QString()), c.expected) << c.text;
    }
}

// Servers that name only the violated constraint: its fields come from the table's
// index definitions.
TEST(UniqueID, ViolatedConstraintIsLookedUpInTheIndexes)
{
    const Place place = Place::Local();
    CreateNotes(place, "Notes", false);
    TTable table;
    table.SetDatabaseName(place.databaseName);
    table.SetTableName("Notes");
    struct Case { const char* text; bool expected; };
    const Case cases[] = {
        {"Violation of PRIMARY KEY constraint 'IDX_0_NOTES'. Cannot insert duplicate key in object 'dbo.NOTES'.", true},
        {"Cannot insert duplicate key row in object 'dbo.NOTES' with unique index 'IDX_CODE_NOTES'.", false},
        {"ORA-00001: unique constraint (VESK.IDX_0_NOTES) violated", true},
        {"ORA-00001: unique constraint (VESK.NO_SUCH_INDEX) violated", false},
    };
    for (const Case& c : cases) {
        EDBEngineError e(DBIERR_KEYVIOL, QString::fromUtf8(c.text));
        EXPECT_EQ(TZorvUniqueID::ViolatesKeyOf(e, "ID_", &table, "Notes"), c.expected) << c.text;
    }
}

// Pointed at a second dataset, the component gives the first one's events back: they
// would call it for a dataset it no longer serves, or after it is gone.
TEST(UniqueID, SecondDatasetUnhooksTheFirst)
{
    const Place place = Place::Local();
    CreateNotes(place, "First", false);
    CreateNotes(place, "Second", false);
    TTable first, second;
    first.SetDatabaseName(place.databaseName);
    first.SetTableName("First");
    second.SetDatabaseName(place.databaseName);
    second.SetTableName("Second");
    {
        TZorvUniqueID unique;
        unique.IDFieldName = "ID_";
        unique.IndexFieldNames = "ID_";
        unique.SetDataset(&first);
        unique.SetDataset(&second);
        EXPECT_FALSE(first.BeforeInsert);
        EXPECT_FALSE(first.AfterInsert);
        EXPECT_FALSE(first.AfterOpen);
        EXPECT_FALSE(first.OnPostError);
        EXPECT_TRUE(second.BeforeInsert);
    }
    first.Open();
    first.Insert();
    first.FieldByName("ID_")->SetAsInteger(7);
    first.Post();
    EXPECT_EQ(first.FieldByName("ID_")->AsInteger(), 7);
}
