/*
 * Runs the dataset helper routines against real tables and against tables that exist only as
 * definitions. One small people table, created by a shared helper, serves a local directory
 * database and a PostgreSQL server, so both must answer the same questions alike. The field tests
 * build field objects on a closed table, open it to see that stored and calculated fields get
 * along, then close it and build them afresh. The index and text helpers need no database at all.
 */
#include "data/datasetroutines.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include "testenv.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

void CreatePeople(const QString& databaseName, const QString& tableName)
{
    TTable t;
    t.SetDatabaseName(databaseName);
    t.SetTableName(tableName);
    t.FieldDefs().Add("ID_", ftInteger, 0, true);
    t.FieldDefs().Add("Name_", ftString, 30, true);
    t.FieldDefs().Add("Notes_", ftMemo);
    t.FieldDefs().Add("Photo_", ftBlob);
    // The table name is part of the index name because PostgreSQL keeps index names unique within
    // a schema, so a fixed name would clash between two tables.
    t.IndexDefs().Add("IDX_0_" + tableName.toUpper(), "ID_", ixPrimary | ixUnique);
    t.CreateTable();
}

} // namespace

TEST(DataSetRoutines, TablesOnALocalDatabaseAndOnPostgreSQL)
{
    const QString dir = vesktest::newTempDir("routines");
    TDatabase pg;
    pg.SetDatabaseName("RoutinesPG");
    pg.SetDriverName("ODBC");
    pg.Params() << "ODBC CONNECT STRING=" + vesktest::pgConnectionString();
    pg.Open();
    // Eight random hex digits keep this run's table apart from others on the server, which, unlike
    // the new local directory, outlives the run.
    const QString pgTable = "People" + QUuid::createUuid().toString(QUuid::Id128).left(8);

    for (const auto& [databaseName, tableName] : {std::pair{dir, QString("People")}, std::pair{QString("RoutinesPG"), pgTable}}) {
        SCOPED_TRACE(databaseName.toStdString());
        EXPECT_FALSE(TableExists(Session(), databaseName, tableName));
        CreatePeople(databaseName, tableName);
        // The table was created in mixed case, yet it must be found in upper and in lower case on
        // both databases.
        EXPECT_TRUE(TableExists(Session(), databaseName, tableName.toUpper()));
        EXPECT_TRUE(TableExists(Session(), databaseName, tableName.toLower()));
        EXPECT_TRUE(IsTableEmpty(Session(), databaseName, tableName));

        TTable t;
        t.SetDatabaseName(databaseName);
        t.SetTableName(tableName);
        t.Open();
        EXPECT_FALSE(IsDataSetEditing(&t));
        t.Append();
        EXPECT_TRUE(IsDataSetEditing(&t));
        t.FieldByName("ID_")->SetAsInteger(1);
        t.FieldByName("Name_")->SetAsString("Ann");
        // The accented letter takes two bytes in UTF-8, so these four characters give the memo
        // size 5 checked below. The size is counted in bytes, not in characters.
        t.FieldByName("Notes_")->SetAsString(QString::fromUtf8("caf\xc3\xa9"));
        t.FieldByName("Photo_")->SetAsBytes(QByteArray(7, 'x'));
        t.Post();
        EXPECT_FALSE(IsDataSetEditing(&t));
        t.Edit();
        EXPECT_TRUE(IsDataSetEditing(&t));
        t.Cancel();
        EXPECT_FALSE(IsTableEmpty(Session(), databaseName, tableName));

        EXPECT_EQ(GetBlobSize(*t.FieldByName("Notes_")), 5);
        EXPECT_EQ(GetBlobSize(*t.FieldByName("Photo_")), 7);
        EXPECT_TRUE(IsMemoField(*t.FieldByName("Notes_")));
        EXPECT_FALSE(IsMemoField(*t.FieldByName("Photo_")));
        EXPECT_FALSE(IsMemoField(*t.FieldByName("Name_")));
        t.Close();
    }
    EXPECT_FALSE(IsDataSetEditing(nullptr));
    // A missing table raises an exception, so it cannot be mistaken for an empty one.
    EXPECT_THROW(IsTableEmpty(Session(), dir, "Missing"), std::exception);
}

TEST(DataSetRoutines, FindPrimaryIndex)
{
    // Each added index outranks those before it. With no index the result is null, and a lone
    // plain index is accepted for want of a better one. One that is unique and begins with the
    // prefix in another case beats it, and a primary index wins whatever its name.
    TTable t;
    EXPECT_EQ(FindPrimaryIndex(t, "IDX"), nullptr);
    t.IndexDefs().Add("ByName", "Name_", 0);
    EXPECT_EQ(FindPrimaryIndex(t, "IDX")->Name, "ByName");
    t.IndexDefs().Add("idx_name", "Name_", ixUnique);
    EXPECT_EQ(FindPrimaryIndex(t, "IDX")->Name, "idx_name");
    t.IndexDefs().Add("Key", "ID_", ixPrimary);
    EXPECT_EQ(FindPrimaryIndex(t, "IDX")->Name, "Key");
}

TEST(DataSetRoutines, FieldSetUps)
{
    const QString dir = vesktest::newTempDir("fields");
    CreatePeople(dir, "People");
    TTable t;
    t.SetDatabaseName(dir);
    t.SetTableName("People");

    RecreateFields(t);
    ASSERT_EQ(t.FieldCount(), 4);
    EXPECT_EQ(t.Fields(1)->FieldName(), "Name_");

    // The name differs only in case, so the existing field comes back and no second one is added.
    TField* name = EnsureField(t, "name_", ftString, 5);
    EXPECT_EQ(name, t.FieldByName("Name_"));
    TField* label = EnsureField(t, "Label", ftString, 20);
    // A name that the table lacks gives a calculated, hidden field, aligned by its type: text to
    // the left, numbers to the right.
    EXPECT_TRUE(label->Calculated());
    EXPECT_FALSE(label->Visible());
    EXPECT_EQ(label->Alignment(), taLeftJustify);
    TField* count = EnsureField(t, "Count", ftInteger, 0);
    EXPECT_EQ(count->Alignment(), taRightJustify);
    EXPECT_FALSE(count->Visible());

    // An unknown name still uses up its position: Notes_ goes to 0, nothing is placed for Nobody,
    // and ID_ goes to 2, not 1.
    SetFieldOrder({"Notes_", "Nobody", "ID_"}, t);
    EXPECT_EQ(t.Fields(0)->FieldName(), "Notes_");
    EXPECT_EQ(t.Fields(2)->FieldName(), "ID_");

    t.Open(); // the calculated fields do not disturb the stored columns
    EXPECT_TRUE(t.FieldByName("ID_")->Required());
    ClearRequiredFlags(t);
    for (int i = 0; i < t.FieldCount(); ++i)
        EXPECT_FALSE(t.Fields(i)->Required());
    t.Close();

    // Building the fields again drops the calculated ones and leaves the four stored columns.
    RecreateFields(t);
    EXPECT_EQ(t.FieldCount(), 4);
    EXPECT_EQ(t.FindField("Label"), nullptr);
}

TEST(DataSetRoutines, TextHelpers)
{
    struct Case { const char* text; const char* name; const char* value; };
    const Case cases[] = {
        {"Key=Value", "Key", "Value"},
        {"a=b=c", "a", "b=c"},
        {"=v", "", "v"},
        {"k=", "k", ""},
        {"no pair", "", "no pair"},
    };
    for (const Case& c : cases) {
        // Both outputs start with old text, so a helper that left one untouched instead of
        // emptying it would fail. The split is at the first equals sign, so "a=b=c" gives a and
        // "b=c". Text without a sign is all value.
        QString name = "stale", value = "stale";
        SplitNameValuePair(QString::fromUtf8(c.text), name, value);
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.text;
    }
    EXPECT_EQ(PrimaryIndexName("LogCmt"), "IDX_0_LOGCMT");
}
