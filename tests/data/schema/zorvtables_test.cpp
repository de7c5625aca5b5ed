// SQL dialect helpers, field type codes, the schema registry and its lock.
#include "data/schema/zorvtables.h"

#include "data/inimemo.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QDate>
#include <QFile>
#include <atomic>
#include <chrono>
#include <future>
#include "dialectscope.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Fixture for the tests that switch the SQL dialect. The dialect lives in globals such as
// DriverType, SQLTypeNames, IsSQL and ForceTransactions, and gtest builds a new fixture object for
// each test, so every body starts from the state DialectScope sets up: no SQL server and the MSSQL
// driver.
class DialectTest : public ::testing::Test {
protected:
    vesktest::DialectScope dialect{false, DriverMSSQL};
};

TEST_F(DialectTest, NullTestFindsNullRowsOnBothDialects)
{
    // The expected texts are the same for both drivers, because SQLNullTest goes by the field type
    // and not by the dialect.
    for (int driver : {DriverMSSQL, DriverOracle}) {
        SetSQLDialect(driver);
        // Date and text fields get the bare NULL test, so an empty string that is stored as such
        // does not match.
        EXPECT_EQ(SQLNullTest("DATE1_", ftDateTime), "DATE1_ is NULL");
        EXPECT_EQ(SQLNullTest("TITLE_", ftString), "TITLE_ is NULL");
        // Numeric fields count 0 as empty as well, but NULL rows must still match.
        EXPECT_EQ(SQLNullTest("ID_", ftInteger), "(ID_ is NULL or ID_ = 0)");
        // The parentheses keep the OR together when the test is joined to others. AND binds
        // tighter in SQL, so without them "A = 1 AND F_ is NULL or F_ = 0" would match every row
        // where F_ is 0.
        EXPECT_EQ(SQLNullTest("F_", ftSmallint), "(F_ is NULL or F_ = 0)");
        EXPECT_EQ(SQLNullTest("F_", ftFloat), "(F_ is NULL or F_ = 0)");
        EXPECT_EQ(SQLNullTest("F_", ftBCD), "(F_ is NULL or F_ = 0)");
        EXPECT_EQ(SQLNullTest("F_", ftWord), "(F_ is NULL or F_ = 0)");
    }
}

TEST_F(DialectTest, ValueLiteralQuotesTextAndAcceptsOnlyNumbers)
{
    // Empty text for a numeric field becomes 0, in line with SQLNullTest, which counts 0 as empty.
    EXPECT_EQ(SQLValueLiteral("", ftInteger), "0");
    EXPECT_EQ(SQLValueLiteral("12", ftInteger), "12");
    EXPECT_EQ(SQLValueLiteral(" -3.5 ", ftFloat), "-3.5");
    EXPECT_EQ(SQLValueLiteral("2e3", ftBCD), "2e3");
    EXPECT_EQ(SQLValueLiteral("abc", ftString), "'abc'");
    EXPECT_EQ(SQLValueLiteral("", ftString), "''");
    // The field type decides about the quotes, not the look of the text: 12 is quoted for a date
    // field and bare for an integer.
    EXPECT_EQ(SQLValueLiteral("12", ftDateTime), "'12'");
    // An embedded quote can no longer end the literal early.
    EXPECT_EQ(SQLValueLiteral("O'Brien", ftString), "'O''Brien'");
    // Each of the four inner quotes is doubled and one is added at both ends, so the whole input
    // stays a single literal and its OR never becomes part of the statement.
    EXPECT_EQ(SQLValueLiteral("x' OR '1'='1", ftString), "'x'' OR ''1''=''1'");
    // Numbers go into the statement without quotes, so text that is not one complete number has to
    // throw. The near misses are a decimal comma, a double sign, an exponent without digits and a
    // lone point.
    for (const char* bad : {"1; DROP TABLE Log", "0 OR 1=1", "abc", "1,5", "--1", "1e", "."}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(SQLValueLiteral(QString::fromLatin1(bad), ftInteger), Exception);
    }
}

TEST_F(DialectTest, QuotingAndConditions)
{
    EXPECT_EQ(QuoteText("a\"b", '"'), "\"a\"\"b\"");
    EXPECT_EQ(QuoteSQLString("it's"), "'it''s'");
    QString conditions;
    // Adding an empty condition changes nothing, so callers can pass optional conditions without
    // testing them first.
    AppendAndCondition(conditions, "");
    EXPECT_EQ(conditions, "");
    AppendAndCondition(conditions, "A = 1");
    EXPECT_EQ(conditions, "A = 1");
    // The separator " AND \r" goes only between two conditions. The first one gets none, which
    // lets the result follow a WHERE directly.
    AppendAndCondition(conditions, "B = 2");
    EXPECT_EQ(conditions, "A = 1 AND \rB = 2");
    AppendAndCondition(conditions, "");
    EXPECT_EQ(conditions, "A = 1 AND \rB = 2");
}

TEST_F(DialectTest, DateLiteralDropsTimeAndWrapsOnOracle)
{
    // TDateTime counts days, so 0.75 adds 18 hours. Neither literal may show them.
    const TDateTime value = DateTimeFromQDate(QDate(2001, 12, 31)) + 0.75;
    SetSQLDialect(DriverMSSQL);
    EXPECT_EQ(SQLDateLiteral(value), "'2001-12-31'");
    SetSQLDialect(DriverOracle);
    // The explicit mask makes the literal independent of the date format set for the Oracle
    // session.
    EXPECT_EQ(SQLDateLiteral(value), "to_date('2001-12-31','yyyy-mm-dd')");
}

TEST_F(DialectTest, TypeNamesPerDialect)
{
    // SetSQLDialect changes the entries of SQLTypeNames, so a name has to be looked up after the
    // switch and not kept across it.
    SetSQLDialect(DriverMSSQL);
    EXPECT_EQ(SQLTypeNames.value(ftInteger), "int");
    EXPECT_EQ(SQLTypeNames.value(ftBoolean), "bit");
    EXPECT_EQ(SQLTypeNames.value(ftCurrency), "money");
    EXPECT_EQ(SQLTypeNames.value(ftDate), "datetime");
    EXPECT_EQ(SQLTypeNames.value(ftMemo), "text");
    EXPECT_EQ(SQLTypeNames.value(ftOraBlob), "image");
    EXPECT_EQ(SQLTypeNames.value(ftTime), "");
    SetSQLDialect(DriverOracle);
    EXPECT_EQ(DriverType, DriverOracle);
    EXPECT_EQ(SQLTypeNames.value(ftInteger), "integer");
    EXPECT_EQ(SQLTypeNames.value(ftBoolean), "smallint");
    EXPECT_EQ(SQLTypeNames.value(ftCurrency), "float");
    EXPECT_EQ(SQLTypeNames.value(ftDateTime), "date");
    EXPECT_EQ(SQLTypeNames.value(ftBlob), "blob");
    EXPECT_EQ(SQLTypeNames.value(ftOraClob), "clob");
    // An unknown driver type is stored but leaves the names alone.
    SetSQLDialect(7);
    EXPECT_EQ(DriverType, 7);
    // "integer" is the Oracle name left from the switch before; falling back to MSSQL would give
    // "int".
    EXPECT_EQ(SQLTypeNames.value(ftInteger), "integer");
}

TEST_F(DialectTest, DriverSettingsAndTransactions)
{
    const QString file = vesktest::newTempDir() + "/VeskSys.ini";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Settings]\r\nDriverType=1\r\nForceTransactions=1\r\n");
    // Closing flushes the buffered text, so that the TIniMemo built from the path can read it.
    f.close();
    TIniMemo ini(file);
    // Sets DriverType and ForceTransactions but not IsSQL, which is why UseTransactions stays
    // false until the test sets IsSQL itself.
    LoadDriverSettings(&ini);
    EXPECT_EQ(DriverType, DriverOracle);
    EXPECT_TRUE(ForceTransactions);
    EXPECT_FALSE(UseTransactions()); // not on an SQL server
    IsSQL = true;
    EXPECT_TRUE(UseTransactions());
    // With IsSQL true, ForceTransactions decides on MSSQL: cleared gives false, set gives true.
    SetSQLDialect(DriverMSSQL);
    ForceTransactions = false;
    EXPECT_FALSE(UseTransactions());
    ForceTransactions = true;
    EXPECT_TRUE(UseTransactions());
}

TEST_F(DialectTest, PadEmptyKeyFieldsOnOracleOnly)
{
    const QString dir = vesktest::newTempDir("pad");
    TTable table;
    table.SetDatabaseName(dir);
    table.SetTableName("Pads");
    table.FieldDefs().Add("Code_", ftString, 10);
    table.FieldDefs().Add("Num_", ftInteger);
    table.FieldDefs().Add("Name_", ftString, 10);
    table.FieldDefs().Add("Other_", ftString, 10);
    // The key leaves out Other_, so one row covers an empty text key, an empty numeric key, a
    // filled text key and an empty field outside the key.
    table.IndexDefs().Add("", "Code_;Num_;Name_", ixPrimary | ixUnique);
    table.CreateTable();
    table.Open();

    table.Append();
    table.FieldByName("Name_")->SetAsString("kept");
    PadEmptyKeyFields(&table); // local database: nothing
    EXPECT_TRUE(table.FieldByName("Code_")->IsNull());
    IsSQL = true;
    PadEmptyKeyFields(&table); // MSSQL: nothing
    EXPECT_TRUE(table.FieldByName("Code_")->IsNull());
    SetSQLDialect(DriverOracle);
    PadEmptyKeyFields(&table);
    // Oracle treats an empty string as NULL and a primary key column cannot hold NULL, so a single
    // blank takes its place.
    EXPECT_EQ(table.FieldByName("Code_")->AsString(), " ");
    EXPECT_EQ(table.FieldByName("Name_")->AsString(), "kept");
    EXPECT_TRUE(table.FieldByName("Num_")->IsNull());
    EXPECT_TRUE(table.FieldByName("Other_")->IsNull()); // not a key field
    // Cancel ends the insert state and drops the row, which sets up the last call.
    table.Cancel();
    // Outside edit and insert state nothing is touched.
    PadEmptyKeyFields(&table);
    table.Close();
}

TEST(YesNo, Conversions)
{
    EXPECT_EQ(IntToYesNo(0), "No");
    EXPECT_EQ(IntToYesNo(-2), "Yes");
    EXPECT_EQ(YesNoToInt("yes"), 1);
    EXPECT_EQ(YesNoToInt("YES"), 1);
    // A positive number such as 5 is reduced to 1 while -3 comes back as it is, so callers should
    // test the result for nonzero and not compare it with 1.
    EXPECT_EQ(YesNoToInt("5"), 1);
    EXPECT_EQ(YesNoToInt("-3"), -3);
    EXPECT_EQ(YesNoToInt("No"), 0);
    // Text that is neither a yes nor a number gives 0, the same as "No".
    EXPECT_EQ(YesNoToInt("word"), 0);
}

TEST(ZorvFields, CodesAndNames)
{
    TZorvFields& fields = ZorvFields();
    EXPECT_EQ(fields.CodeOf(ftString), 0);
    EXPECT_EQ(fields.CodeOf(ftCurrency), 4);
    EXPECT_EQ(fields.CodeOf(ftMemo), 11);
    // 0 is also the code of ftString, so the result alone does not tell a string field from a type
    // without an entry. The way back is clear: the unused code 8 gives ftUnknown and an empty
    // name.
    EXPECT_EQ(fields.CodeOf(ftGraphic), 0); // none entered
    EXPECT_EQ(fields.TypeOf(9), ftAutoInc);
    EXPECT_EQ(fields.TypeOf(8), ftUnknown);
    EXPECT_EQ(fields.NameOf(4), "$$");
    EXPECT_EQ(fields.NameOf(8), "");
    EXPECT_EQ(fields.CodeOfName("dt"), 6);
}

// ---------------------------------------------------------------------------------

class RegistryTest : public ::testing::Test {
protected:
    // The registry is shared by all tests, so definitions left behind would change the types that
    // later tests see. Removing a name that was never registered does no harm.
    void TearDown() override
    {
        for (const char* name : {"REGTEST", "REGTEST2", "ORPHAN"})
            ZorvTables().RemoveTableDef(name);
    }
};

TEST_F(RegistryTest, FieldTypesOfRegisteredAndUnregisteredTables)
{
    TTable table;
    // The table is never created or opened; the registry works from the table name and from each
    // field's name and type.
    table.SetTableName("RegTest");
    TField flag(&table, "Marker1_", ftInteger);
    TField clob(&table, "Notes_", ftOraClob);
    TField plain(&table, "Title_", ftString, 40);

    // Not registered: the field's own type, unchanged even for a CLOB.
    EXPECT_EQ(ZorvTables().GetFieldType(&flag), ftInteger);
    EXPECT_EQ(ZorvTables().GetFieldType(&clob), ftOraClob);
    EXPECT_EQ(ZorvTables().GetFieldType(nullptr), ftUnknown);
    EXPECT_FALSE(IsFlagField(&flag));

    // Names match without regard to case, and this one call registers the table along with the
    // field.
    ZorvTables().SetFieldType("regtest", "MARKER1_", ftSmallint, 1);
    EXPECT_EQ(ZorvTables().GetFieldType(&flag), ftSmallint);
    EXPECT_TRUE(IsFlagField(&flag));
    // Registered table: an unregistered CLOB reads as memo.
    EXPECT_EQ(ZorvTables().GetFieldType(&clob), ftMemo);
    EXPECT_EQ(ZorvTables().GetFieldType(&plain), ftString);
    EXPECT_EQ(ZorvTables().GetFieldTypeByName("REGTEST", &flag), ftSmallint);
    // The second argument is the fallback, returned when the table or the field is not registered:
    // Marker1_ gives ftSmallint, Other_ and the unknown table Orphan give ftFloat.
    EXPECT_EQ(ZorvTables().GetTableFieldType("RegTest", ftUnknown, "marker1_"), ftSmallint);
    EXPECT_EQ(ZorvTables().GetTableFieldType("RegTest", ftFloat, "Other_"), ftFloat);
    EXPECT_EQ(ZorvTables().GetTableFieldType("Orphan", ftFloat, "Other_"), ftFloat);
    EXPECT_EQ(ZorvTables().GetDataSetFieldType(&table, ftUnknown, "Marker1_"), ftSmallint);

    // Registering a field twice keeps one definition with the last type and code.
    ZorvTables().SetFieldType("RegTest", "Marker1_", ftTime, 8);
    TZorvTableDef* def = ZorvTables().FindTableDef("regtest");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Name, "REGTEST");
    // The field takes the spelling of the last call, Marker1_ instead of MARKER1_, while the table
    // name is kept in upper case.
    EXPECT_EQ(def->FieldNames(), QStringList{"Marker1_"});
    EXPECT_EQ(def->FindFieldDef("MARKER1_")->Code, 8);
    EXPECT_EQ(ZorvTables().GetFieldType(&flag), ftTime);

    ZorvTables().RemoveTableDef("REGTEST");
    EXPECT_EQ(ZorvTables().FindTableDef("RegTest"), nullptr);
    EXPECT_EQ(ZorvTables().GetFieldType(&flag), ftInteger);
}

TEST_F(RegistryTest, IndexDefsAndPrimaryKey)
{
    // GetTableDef creates a missing definition, whereas FindTableDef returns null for it.
    TZorvTableDef* def = ZorvTables().GetTableDef("RegTest2");
    def->AddIndexDef("PRI_IDX_", "Closed_;PRIORITY_;ID_", ixCaseInsensitive);
    EXPECT_EQ(def->GetPrimaryKey(), "");
    def->AddIndexDef("", "ID_", ixPrimary | ixUnique);
    EXPECT_EQ(def->GetPrimaryKey(), "ID_");
    // With two primary definitions the one added later is reported, here A_;B_ instead of ID_.
    def->AddIndexDef("KEY_IDX_", "A_;B_", ixPrimary);
    EXPECT_EQ(def->GetPrimaryKey(), "A_;B_");
    // Index names carrying the table name are found without it.
    TZorvIndexDef* index = def->FindIndexDef("regtest2_pri_idx_");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->Name, "PRI_IDX_");
    EXPECT_EQ(def->FindIndexDef("OTHER_PRI_IDX_"), nullptr);
    // Adding under the prefixed name replaces the same definition.
    def->AddIndexDef("REGTEST2_PRI_IDX_", "ID_", 0);
    // The three are PRI_IDX_, the unnamed index and KEY_IDX_. A count of 4 would mean that the
    // prefixed name was stored as an index of its own.
    EXPECT_EQ(def->IndexNames().size(), 3);
}

// The registry's lock: the writer re-enters, reads inside its write, and a reader may
// become the writer; other threads wait for the writer.
TEST(ReadWriteLock, WriterReentersAndOthersWait)
{
    TReadWriteLock lock;
    // The async policy forces a separate thread. The default policy may put the work off and run
    // it on the calling thread, where the lock would not see a second thread.
    auto run = [](std::function<void()> work) {
        auto done = std::async(std::launch::async, work);
        return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    };
    // The whole sequence runs on one thread, because re-entry is a matter of the thread that holds
    // the lock. Each Begin is paired with its own End.
    ASSERT_TRUE(run([&] {
        lock.BeginWrite();
        lock.BeginWrite();
        lock.BeginRead();
        lock.EndRead();
        lock.EndWrite();
        lock.EndWrite();
        lock.BeginRead();
        lock.BeginRead();
        lock.BeginWrite(); // a stale cache reloads inside a read
        lock.EndWrite();
        lock.EndRead();
        lock.EndRead();
    }));

    std::atomic<bool> otherRead{false};
    lock.BeginWrite();
    auto reader = std::async(std::launch::async, [&] {
        lock.BeginRead();
        otherRead = true;
        lock.EndRead();
    });
    // The timeout is the wanted result here: the reader is still blocked, because this thread has
    // not ended its write.
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_FALSE(otherRead);
    lock.EndWrite();
    EXPECT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(otherRead);

    // Readers share the lock.
    lock.BeginRead();
    // This thread still holds its read lock while the second reader comes and goes.
    EXPECT_TRUE(run([&] {
        lock.BeginRead();
        lock.EndRead();
    }));
    lock.EndRead();
}

} // namespace
