// Schema names: the start-up translation, the name lists, the registration and the
// name mapping of stored views.
#include "data/schema/schemanames.h"

#include "data/schema/zorvtables.h"
#include "platform/db/table.h"

#include <gtest/gtest.h>

namespace {

// The schema names, the dialect and IsSQL are global, so the fixture sets them before and after
// each test. Tests start with the names not yet built and call BuildSchemaNames() themselves once
// they have chosen a dialect.
class SchemaNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSchemaNames();
        SetSQLDialect(DriverMSSQL);
        IsSQL = false;
    }
    // Leaves the names built for tests outside this fixture that use them. The build comes last
    // because its result depends on the dialect and IsSQL set just before.
    void TearDown() override
    {
        ResetSchemaNames();
        SetSQLDialect(DriverMSSQL);
        IsSQL = false;
        BuildSchemaNames();
    }
};

TEST_F(SchemaNamesTest, TableListsExistBeforeTheBuild)
{
    EXPECT_EQ(fn_ID, "_ID");
    ASSERT_EQ(AllTableNames.size(), 22);
    EXPECT_EQ(AllTableNames.first(), "Log");
    EXPECT_EQ(AllTableNames.mid(20), (QStringList{"RevTable", "Lookups"}));
    EXPECT_EQ(LookupTables.size(), 12);
    EXPECT_EQ(LookupListNames.first(), "Table1");
    EXPECT_EQ(LookupListNames.last(), "Table20");
    // The 12 lookup tables and the 20 names Table1 to Table20, merged into one list.
    EXPECT_EQ(AllLookupNames.size(), 32);
    // The order ignores case; a plain comparison would put all capitals before small letters.
    EXPECT_TRUE(std::is_sorted(AllLookupNames.begin(), AllLookupNames.end(),
                               [](const QString& a, const QString& b) {
                                   return a.compare(b, Qt::CaseInsensitive) < 0;
                               }));
    EXPECT_EQ(PeopleLookupTables, (QStringList{"People", "Company", "Contact"}));
}

TEST_F(SchemaNamesTest, BuildTurnsNamesIntoColumnForms)
{
    BuildSchemaNames();
    // A leading underscore moves to the end, so "_ID" becomes "ID_". A name may also differ from
    // its variable, as with fnUpdate, which holds "Updated_".
    EXPECT_EQ(fn_ID, "ID_");
    EXPECT_EQ(fnClosed_, "Closed_");
    EXPECT_EQ(fnNote, "Note_");
    EXPECT_EQ(fnUpdate, "Updated_");
    EXPECT_EQ(fn_Perm, "Perm_");
    EXPECT_EQ(ix_OWNER_IDX, "OWNER_IDX_");
    EXPECT_EQ(ix_ALL_IDX, "ALL_IDX_");
    EXPECT_EQ(fn_Inactive, "Inactive_");
    EXPECT_EQ(tnLog, "Log"); // table names keep their text
    EXPECT_EQ(capRequest_Type, "Request Type");
    EXPECT_EQ(rkDefault, "Default_Value_");
    EXPECT_EQ(rkTab_Settings, "Tab_Settings_");
    EXPECT_EQ(rkTableName, "TableName_");
    EXPECT_EQ(rkFieldType_, "FieldType_");
    // Not all rk names are columns: this one gets no trailing underscore.
    EXPECT_EQ(rkRules, "Rules");
    EXPECT_EQ(sfxDate_, "Date_");
    EXPECT_EQ(fnWork_Date, "Work_Date_");
    EXPECT_EQ(ixDATE_IDX, "DATE_IDX_");

    EXPECT_EQ(DefaultFormFields.size(), 15);
    EXPECT_EQ(DefaultFormFields.first(), "STATUS_");
    // The layout holds the 15 default form fields in lower case, four to a row and three in the
    // last, so comparing it with the field lists must ignore case.
    EXPECT_EQ(DefaultFormLayout,
              (QStringList{"status_;ext_status_;ext_ref_id_;company_",
                           "product_;target_;project_;nxt_action_",
                           "author_;co_owner_;owner_;closed_by_",
                           "req_type_;int_ref_id_;est_effort_"}));
    EXPECT_EQ(UserFieldNames.size(), 70);
    EXPECT_EQ(UserFieldNames.first(), "Text1_");
    EXPECT_EQ(UserFieldNames.last(), "Marker20_");
    EXPECT_EQ(LogSystemFields.size(), 3 + 17);
    // The sums show how the lists are made up: LogSchemaFields has 15 form fields, 70 user fields,
    // 17 and 3, which is 105, and CustomizableFields has the first two groups, 85.
    EXPECT_EQ(LogSchemaFields.size(), 15 + 70 + 17 + 3);
    EXPECT_EQ(CustomizableFields.size(), 85);
    EXPECT_EQ(MemoFieldNames, (QStringList{"Memo1_", "Memo2_", "Memo3_", "Memo4_", "Memo5_"}));
    // The pair is listed in both directions, so either field can be looked up by name to find the
    // other.
    EXPECT_EQ(EffortPairs, (QStringList{"Est_Effort_=Act_Effort_", "Act_Effort_=Est_Effort_"}));
    EXPECT_EQ(PeopleFieldsText, "owner_;co_owner_;closed_by_;author_;priority_");
    EXPECT_EQ(FlagFields.size(), 21);
    EXPECT_EQ(FlagFields.last(), "Approved_");
    EXPECT_EQ(RecordSetIndexes,
              (QStringList{"OWNER_IDX_", "COWNER_IDX_", "CLOSER_IDX_", "PRI_IDX_", ""}));
    EXPECT_EQ(TimeFields, (QStringList{"Start_Time_", "End_Time_", "Time_"}));
    EXPECT_EQ(MailAddressField, "Email_");
    EXPECT_EQ(MailPeopleTable, "People");
    // The arguments are prefix, separator, suffix and count; numbering starts at 1 and no
    // separator follows the last name.
    EXPECT_EQ(NumberedNames("Text", "\n", "_", 3), "Text1_\nText2_\nText3_");

    // A second build changes nothing.
    BuildSchemaNames();
    EXPECT_EQ(fn_ID, "ID_");
}

TEST_F(SchemaNamesTest, Registration)
{
    BuildSchemaNames();
    TZorvTables& tables = ZorvTables();
    EXPECT_EQ(RegisteredFieldType("Log", "Marker7_"), ftSmallint);
    // The table name is found whatever its case.
    EXPECT_EQ(RegisteredFieldType("LOG", "Approved_"), ftSmallint);
    EXPECT_EQ(RegisteredFieldType("Log", "ID_"), ftInteger);
    EXPECT_EQ(RegisteredFieldType("Log", "Date10_"), ftDateTime);
    EXPECT_EQ(RegisteredFieldType("Log", "Target_Date_"), ftDate);
    EXPECT_EQ(RegisteredFieldType("Log", "Work_Time_"), ftTime);
    EXPECT_EQ(tables.FindTableDef("Log")->FindFieldDef("Work_Time_")->Code, 8);
    // A field that is not registered gives ftUnknown instead of an error, so callers must expect
    // that value.
    EXPECT_EQ(RegisteredFieldType("Log", "Title_"), ftUnknown);
    EXPECT_EQ(RegisteredFieldType("LogTime", "Time_"), ftTime);
    EXPECT_EQ(RegisteredFieldType("Rules", "CharCase_"), ftSmallint);
    EXPECT_EQ(RegisteredFieldType("Rules", "Flags_"), ftInteger);
    EXPECT_EQ(RegisteredFieldType("Lookups", "Inactive_"), ftSmallint);
    EXPECT_EQ(RegisteredFieldType("KnowType", "Inactive_"), ftSmallint);

    EXPECT_EQ(tables.FindTableDef("Log")->GetPrimaryKey(), "ID_");
    // Key fields are joined by semicolons in key order.
    EXPECT_EQ(tables.FindTableDef("LogRel")->GetPrimaryKey(), "ID_;Relation_;Other_ID_");
    EXPECT_EQ(tables.FindTableDef("Rules")->GetPrimaryKey(), "TableName_;FieldName_");
    EXPECT_EQ(tables.FindTableDef("Login")->GetPrimaryKey(), "Net_User_;Person_");
    EXPECT_EQ(tables.FindTableDef("ReqType")->GetPrimaryKey(), "Request_Type_");
    TZorvIndexDef* owner = tables.FindTableDef("Log")->FindIndexDef("OWNER_IDX_");
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Fields, "OWNER_;Closed_;PRIORITY_;ID_");
    // Compared as a whole, so the index must be case-insensitive and nothing more; in particular
    // it is not unique.
    EXPECT_EQ(owner->Options, TIndexOptions(ixCaseInsensitive));
    TZorvIndexDef* all = tables.FindTableDef("People")->FindIndexDef("ALL_IDX_");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->Fields, "Inactive_;Person_");
    EXPECT_EQ(tables.FindTableDef("People")->GetPrimaryKey(), "Person_");
    // Lookups has an Inactive_ field as People does, but not the index over it, so callers must
    // allow for a null result.
    EXPECT_EQ(tables.FindTableDef("Lookups")->FindIndexDef("ALL_IDX_"), nullptr);
}

TEST_F(SchemaNamesTest, OracleNames)
{
    // Both settings must be in place before the build, which reads them to decide on capitals and
    // index prefixes.
    SetSQLDialect(DriverOracle);
    IsSQL = true;
    BuildSchemaNames();
    EXPECT_EQ(tnLog, "LOG");
    EXPECT_EQ(tnKnowSrch, "KNOWSRCH");
    EXPECT_EQ(tnLogTime, "LOGTIME");
    // The constant keeps its mixed case while the entry in AllTableNames is in capitals, so
    // matching one against the other has to ignore case.
    EXPECT_EQ(tnLookups, "Lookups");
    EXPECT_EQ(AllTableNames.last(), "LOOKUPS");
    EXPECT_EQ(LookupListNames.first(), "TABLE1");
    EXPECT_EQ(fn_ID, "ID_");
    // For Oracle the index name carries its table's name in front: "OWNER_IDX_" of Log becomes
    // "LOG_OWNER_IDX_".
    EXPECT_EQ(ix_OWNER_IDX, "LOG_OWNER_IDX_");
    EXPECT_EQ(RecordSetIndexes.first(), "LOG_OWNER_IDX_");
    // The lookup accepts the prefixed name, but the definition it returns keeps the name without
    // the prefix.
    TZorvIndexDef* index = ZorvTables().FindTableDef(tnLog)->FindIndexDef(ix_OWNER_IDX);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->Name, "OWNER_IDX_");
}

TEST_F(SchemaNamesTest, LegacyNameMapping)
{
    BuildSchemaNames();
    // The underscore is moved first and the result is then matched without regard to case:
    // "_Desc_Author" becomes "Desc_Author_" and then "Description_Author_". A name with no
    // replacement keeps its own case, as "_UPDATED" does, and an empty name stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Customer_", "Company_"},     {"CUSTOMER_", "Company_"},
        {"_Customer", "Company_"},     {"_UPDATED", "UPDATED_"},
        {"DESC_DATE_", "Description_Date_"}, {"_Desc_Author", "Description_Author_"},
        {"Res_Update_", "Resolution_Date_"}, {"res_author_", "Resolution_Author_"},
        {"", ""},
    };
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(from);
        EXPECT_EQ(MapLegacyFieldNameOf(from), to);
    }
    QStringList names{"Customer_", "_Title"};
    MapLegacyFieldNames(names);
    EXPECT_EQ(names, (QStringList{"Company_", "Title_"}));
    // Only the text before the first "=" is mapped, so "Wide=80" stays whole. A line without "="
    // is taken as a name.
    QStringList lines{"Customer_=Company", "_Title=Wide=80", "Plain"};
    MapNameValueList(lines);
    EXPECT_EQ(lines, (QStringList{"Company_=Company", "Title_=Wide=80", "Plain_"}));

    // Without Oracle the table prefix is taken off, so a view stored under Oracle finds its index
    // here.
    QString index = "Log_OWNER_IDX_";
    MapIndexName("Log", index);
    EXPECT_EQ(index, "OWNER_IDX_");
    index = "_PRI_IDX";
    MapIndexName("Log", index);
    EXPECT_EQ(index, "PRI_IDX_");
    // MapIndexName looks at the dialect when it is called, so no new build is needed for the
    // prefix to appear.
    SetSQLDialect(DriverOracle);
    index = "_PRI_IDX";
    MapIndexName("LOG", index);
    EXPECT_EQ(index, "LOG_PRI_IDX_");
    // A name that already has the prefix does not get a second one, so mapping can safely be
    // repeated.
    index = "LOG_PRI_IDX_";
    MapIndexName("LOG", index);
    EXPECT_EQ(index, "LOG_PRI_IDX_");
    index = "";
    MapIndexName("LOG", index);
    EXPECT_EQ(index, "");
}

TEST_F(SchemaNamesTest, IndexDefinitionSetUps)
{
    BuildSchemaNames();
    TTable people;
    people.SetTableName("People");
    // The key is taken from the first fields, so the field definitions must be added before
    // SetLookupIndexDefs is called.
    people.FieldDefs().Add(fnPerson_, ftString, 40);
    people.FieldDefs().Add(fn_First_Name, ftString, 40);
    SetLookupIndexDefs(&people, true); // People keys on one field even when asked for two
    ASSERT_EQ(people.IndexDefs().Count(), 2);
    EXPECT_EQ(people.IndexDefs()[0]->Fields, "Person_");
    EXPECT_EQ(people.IndexDefs()[0]->Options, TIndexOptions(ixPrimary | ixUnique));
    EXPECT_EQ(people.IndexDefs()[1]->Name, "ALL_IDX_");
    EXPECT_EQ(people.IndexDefs()[1]->Fields, "Inactive_;Person_");
    EXPECT_EQ(people.IndexDefs()[1]->Options, TIndexOptions(ixUnique | ixCaseInsensitive));

    TTable lookups;
    lookups.SetTableName("Lookups");
    lookups.FieldDefs().Add(fnTable_, ftString, 40);
    lookups.FieldDefs().Add(fnField_, ftString, 40);
    lookups.FieldDefs().Add(fnDescription_, ftString, 80);
    SetLookupIndexDefs(&lookups, true);
    // Here the flag does give a key of two fields, the first two defined.
    EXPECT_EQ(lookups.IndexDefs()[0]->Fields, "Table_;Field_");
    // Asking for five names with only three fields defined gives the three and no error.
    EXPECT_EQ(FieldDefNames(&lookups, 5), "Table_;Field_;Description_");

    TTable log;
    // This table has neither a name nor fields, so the five indexes come from the schema names
    // alone.
    SetLogIndexDefs(&log);
    ASSERT_EQ(log.IndexDefs().Count(), 5);
    EXPECT_EQ(log.IndexDefs()[1]->Name, "CLOSER_IDX_");
    EXPECT_EQ(log.IndexDefs()[4]->Fields, "Closed_;PRIORITY_;ID_");
}

} // namespace
