// The SQL name rule and the statements of the table creator, in both dialects.
#include "data/schema/tablecreate.h"

#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/table.h"

#include "dialectscope.h"

#include <gtest/gtest.h>

namespace {

// Checks text only: no server is contacted and no statement is run. The first tests cover how a
// field name becomes a column name, singly and in lists. The rest fill a TTable with field and
// index definitions, hand it to TTableCreate::Describe, and compare the strings that
// CreateTableStatement and IndexStatements build from what Describe collected. The SQL dialect,
// its column defaults and the registered table keys are shared state, so the fixture sets the
// dialect for its tests and clears the key afterwards.
TEST(SQLNameRule, ColumnForms)
{
    // One leading underscore moves to the end: "_ID" gives "ID_", and "__X" gives "_X_" because
    // the second one stays. Special words match the bare name only, so "Perm" becomes "User_Perm_"
    // but "_Perm" just "Perm_". Blanks and hyphens turn into underscores, as in "a-b c" to
    // "a_b_c_", while "E-Mail" has a form of its own.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"_ID", "ID_"},
        {"Closed_", "Closed_"},
        {"Update", "Updated_"},
        {"UPDATE", "Updated_"},
        {"E-Mail", "Email_"},
        {"Default", "Default_Value_"},
        {"Perm", "User_Perm_"},
        {"_Perm", "Perm_"},
        {"_Default", "Default_"},
        {"Request Type", "Request_Type_"},
        {"Tab Settings", "Tab_Settings_"},
        {"Note", "Note_"},
        {"__X", "_X_"},
        {"a-b c", "a_b_c_"},
        {"Name_", "Name_"},
    };
    for (const auto& [name, column] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ToSQLNameOf(name), column);
        // A column form passes through unchanged (unless it still starts with "_").
        if (column[0] != '_')
            EXPECT_EQ(ToSQLNameOf(column), column);
    }
    // ToSQLName changes its argument in place, where ToSQLNameOf returns the new name.
    QString name = "_Title";
    ToSQLName(name);
    EXPECT_EQ(name, "Title_");
}

TEST(SQLNameRule, Lists)
{
    // The old entry must be gone afterwards: SplitSQLNames replaces the list and does not append
    // to it.
    QStringList list{"stale"};
    // The blank before Closed_ is trimmed and the empty part between the two semicolons is
    // dropped, which leaves three names.
    SplitSQLNames("_ID; Closed_;;_PRIORITY", list);
    EXPECT_EQ(list, (QStringList{"ID_", "Closed_", "PRIORITY_"}));
    EXPECT_EQ(ToSQLNameList("_Inactive;_Project"), "Inactive_;Project_");
    EXPECT_EQ(ToSQLNameList(""), "");
    EXPECT_EQ(SQLColumnList({"A_", "B_"}), "(A_, B_)");
    // An empty list still gets its parentheses.
    EXPECT_EQ(SQLColumnList({}), "()");
}

class TableCreateText : public ::testing::Test {
protected:
    // The key registered by one test would otherwise turn a matching index of a later KEYED table
    // into its primary key. This also runs after tests that registered nothing.
    void TearDown() override { ZorvTables().RemoveTableDef("KEYED"); }
    // Tests start in the MSSQL dialect. Those that need ORACLE switch to it before they call
    // Describe.
    vesktest::DialectScope dialect{false, DriverMSSQL};
};

// The ORACLE float default comes with the first ORACLE table and leaves with the dialect:
// an MSSQL table described after it gets none.
TEST_F(TableCreateText, SettingTheDialectDropsTheOracleDefaults)
{
    SetSQLDialect(DriverOracle);
    TTable table;
    table.FieldDefs().Add("Sort_", ftFloat);
    TTableCreate creator;
    creator.Describe(&table, "Sorted", "", "");
    EXPECT_EQ(SQLDefaultValue(ftFloat), "0");
    // Without the clearing done here the "0" would stay in the shared defaults, and the float
    // column Est_ of the next test would get a DEFAULT 0.
    SetSQLDialect(DriverMSSQL);
    EXPECT_EQ(SQLDefaultValue(ftFloat), "");
    EXPECT_EQ(SQLDefaultValue(ftBCD), "");
    EXPECT_EQ(SQLDefaultValue(ftString), "''");
}

TEST_F(TableCreateText, MSSQLTableWithPrimaryKey)
{
    TTable table;
    table.FieldDefs().Add("_ID", ftInteger);
    table.FieldDefs().Add("_Title", ftString, 80);
    // A text of size 0 gives varchar without a length.
    table.FieldDefs().Add("Note", ftString, 0);
    table.FieldDefs().Add("Marker1_", ftSmallint);
    table.FieldDefs().Add("Flag", ftBoolean);
    table.FieldDefs().Add("Est_", ftFloat);
    table.FieldDefs().Add("When_", ftDateTime);
    table.FieldDefs().Add("Notes_", ftMemo, 10);
    table.FieldDefs().Add("Blob_", ftBlob);
    table.IndexDefs().Add("", "_ID", ixPrimary | ixUnique);
    table.IndexDefs().Add("_PRI_IDX", "Marker1_;_ID", ixCaseInsensitive);
    table.IndexDefs().Add("wa_sys_0001", "_Title", 0);

    TTableCreate creator;
    // Describe has to come first, because the statements, Fields() and Indexes() all rest on what
    // it collects.
    creator.Describe(&table, "Probe", "", "");
    // With true the key becomes a constraint inside the CREATE TABLE, named IDX_0_ plus the table
    // name in capitals. The smallint and bit columns are NOT NULL with default 0; the float, date,
    // memo and blob columns stay nullable without a default.
    EXPECT_EQ(creator.CreateTableStatement("Probe", true),
              "CREATE TABLE Probe\n"
              "(\n"
              "     ID_ int NOT NULL,\n"
              "     Title_ varchar(80) DEFAULT '' NULL,\n"
              "     Note_ varchar DEFAULT '' NULL,\n"
              "     Marker1_ smallint DEFAULT 0 NOT NULL,\n"
              "     Flag_ bit DEFAULT 0 NOT NULL,\n"
              "     Est_ float NULL,\n"
              "     When_ datetime NULL,\n"
              "     Notes_ text NULL,\n"
              "     Blob_ image NULL\n"
              ",\n"
              "CONSTRAINT IDX_0_PROBE PRIMARY KEY  CLUSTERED(ID_)\n"
              ")");
    EXPECT_EQ(creator.CreateTableStatement("Probe", false).count("CONSTRAINT"), 0);
    ASSERT_EQ(creator.Indexes().size(), 2u); // the WA_Sys_ index is left out
    // ID_ is the whole key, hence SoleKey. Marker1_ is part of PRI_IDX_ only, so it counts as
    // indexed but not as key.
    EXPECT_TRUE(creator.Fields()[0].Key);
    EXPECT_TRUE(creator.Fields()[0].SoleKey);
    EXPECT_TRUE(creator.Fields()[3].Indexed);
    EXPECT_FALSE(creator.Fields()[3].Key);
    // The only index on Title_ was the one left out, so the column does not count as indexed.
    EXPECT_FALSE(creator.Fields()[1].Indexed);

    // True says the key is already in the table, so only the plain index is listed.
    EXPECT_EQ(creator.IndexStatements("Probe", true, ""),
              QStringList{"CREATE INDEX PRI_IDX_\n ON Probe (Marker1_, ID_)"});
    // False is the counterpart of a CREATE TABLE without the constraint: the key is added first by
    // ALTER TABLE, under the name passed in.
    EXPECT_EQ(creator.IndexStatements("Probe", false, "IDX_3_PROBE"),
              (QStringList{"ALTER TABLE Probe\nADD\nCONSTRAINT IDX_3_PROBE PRIMARY KEY  CLUSTERED(ID_)",
                           "CREATE INDEX PRI_IDX_\n ON Probe (Marker1_, ID_)"}));
}

TEST_F(TableCreateText, OracleTable)
{
    SetSQLDialect(DriverOracle);
    TTable table;
    table.FieldDefs().Add("Contact_", ftString, 40);
    table.FieldDefs().Add("Company_", ftString, 40);
    table.FieldDefs().Add("_MI", ftString, 1);
    table.FieldDefs().Add("Sort_", ftFloat);
    table.FieldDefs().Add("Notes_", ftMemo, 10);
    table.FieldDefs().Add("_Inactive", ftSmallint);
    table.IndexDefs().Add("", "Contact_;Company_", ixPrimary | ixUnique);
    table.IndexDefs().Add("_ALL_IDX", "_Inactive;Contact_;Company_", ixUnique);

    TTableCreate creator;
    creator.Describe(&table, "Contact", "", "Contact");
    // ORACLE writes the table name in capitals but keeps the case of the columns, leaves out the
    // word NULL for nullable columns and has no CLUSTERED. The two key texts are NOT NULL, while
    // MI_ outside the key may be null.
    EXPECT_EQ(creator.CreateTableStatement("Contact", true),
              "CREATE TABLE CONTACT\n"
              "(\n"
              "     Contact_ varchar(40) DEFAULT '' NOT NULL,\n"
              "     Company_ varchar(40) DEFAULT '' NOT NULL,\n"
              "     MI_ varchar(1) DEFAULT '',\n"
              "     Sort_ float DEFAULT 0,\n"
              "     Notes_ clob,\n"
              "     Inactive_ smallint DEFAULT 0 NOT NULL\n"
              ",\n"
              "CONSTRAINT IDX_0_CONTACT PRIMARY KEY (Contact_, Company_)\n"
              ")");
    // The key has two columns, so neither is a sole key.
    EXPECT_FALSE(creator.Fields()[0].SoleKey);
    // "_ALL_IDX" first becomes "ALL_IDX_" by the name rule and then gets CONTACT_ in front.
    EXPECT_EQ(creator.IndexStatements("Contact", true, ""),
              QStringList{"CREATE UNIQUE INDEX CONTACT_ALL_IDX_\n ON CONTACT (Inactive_, Contact_, Company_)"});
    // A name that already carries the table name is kept.
    EXPECT_EQ(creator.IndexStatements("CONTACT", true, "")[0].section('\n', 0, 0),
              "CREATE UNIQUE INDEX CONTACT_ALL_IDX_");
}

TEST_F(TableCreateText, RegisteredKeyAndAutoIncrement)
{
    // The key must be registered before Describe runs, since Describe compares the index columns
    // with it.
    ZorvTables().GetTableDef("Keyed")->SetPrimaryKey("Name_;Part_");
    TTable table;
    table.FieldDefs().Add("Name_", ftString, 40);
    table.FieldDefs().Add("Part_", ftInteger);
    table.FieldDefs().Add("Seq_", ftAutoInc);
    table.IndexDefs().Add("BYNAME", "Name_;Part_", 0);
    table.IndexDefs().Add("SEQ_IDX", "Part_;Seq_", 0);
    table.IndexDefs().Add("EMPTY", " ; ", 0);

    TTableCreate creator;
    creator.Describe(&table, "Keyed", "", "KEYED");
    ASSERT_EQ(creator.Indexes().size(), 2u); // an index without fields is left out
    // Not marked primary, but its columns equal the registered key: the constraint.
    EXPECT_TRUE(creator.Indexes()[0].Options & ixPrimary);
    // SEQ_IDX was added without options; it becomes unique because it contains the auto-increment
    // column Seq_.
    EXPECT_TRUE(creator.Indexes()[1].Options & ixUnique);
    EXPECT_EQ(creator.CreateTableStatement("Keyed", true),
              "CREATE TABLE Keyed\n"
              "(\n"
              "     Name_ varchar(40) DEFAULT '' NOT NULL,\n"
              "     Part_ int NOT NULL,\n"
              "     Seq_ int NOT NULL\n"
              ",\n"
              "CONSTRAINT IDX_0_KEYED PRIMARY KEY  CLUSTERED(Name_, Part_)\n"
              ")");
    // BYNAME does not appear here, as it already went into the table as the key constraint.
    EXPECT_EQ(creator.IndexStatements("Keyed", true, ""),
              QStringList{"CREATE UNIQUE INDEX SEQ_IDX_\n ON Keyed (Part_, Seq_)"});
}

TEST_F(TableCreateText, IndexFieldMissingFromTheTable)
{
    TTable table;
    table.FieldDefs().Add("A_", ftInteger);
    table.IndexDefs().Add("", "A_;B_", ixPrimary);
    TTableCreate creator;
    // The key names B_, which the table does not define. Describe itself throws, before a
    // statement can be built.
    EXPECT_THROW(creator.Describe(&table, "Broken", "", ""), Exception);
}

} // namespace
