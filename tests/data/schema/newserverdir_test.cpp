// A new server directory: the settings file and every table of the schema, opened and
// checked table by table.
#include "data/schema/newserverdir.h"

#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

namespace {

TEST(NewServerDirectory, TableList)
{
    const QStringList names = SchemaTableNames();
    // The 22 entries of AllTableNames without tnRulesReq make 21, and the four tables named below
    // bring the count to 25. A new schema table means changing this number.
    EXPECT_EQ(names.size(), 25);
    EXPECT_FALSE(names.contains(tnRulesReq));
    for (const QString& name : AllTableNames) {
        if (name != tnRulesReq)
            EXPECT_TRUE(names.contains(name)) << name.toStdString();
    }
    for (const QString& name : {tnLogTime, tnKnowBase, tnKnowType, tnKnowSrch})
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    TTable table;
    // An unknown name is an error, so a misspelt table cannot end up as one without fields.
    EXPECT_THROW(DefineSchemaTable(&table, "NoSuchTable"), Exception);
}

TEST(NewServerDirectory, EveryTableIsThereWithItsKeysAndIndexes)
{
    // The Vesk directory does not exist yet, so the call has to make it as well as what goes
    // inside.
    const QString server = vesktest::newTempDir("server") + "/Vesk";
    const QString database = CreateNewServerDirectory(server);
    // Compared as QDir objects, not as text, so a different way of writing the same path does not
    // matter.
    EXPECT_EQ(QDir(database), QDir(server + "/Database"));

    TIniMemo ini(server + "/VeskSys.ini");
    EXPECT_EQ(ini.ReadInteger("Settings", "DatabaseLevel", 0), 14);

    for (const QString& name : SchemaTableNames()) {
        SCOPED_TRACE(name.toStdString());
        // Holds the definitions in memory only and is never created on disk. It is the measure for
        // the real table, so this loop does not check the definitions against fixed values.
        TTable expected;
        DefineSchemaTable(&expected, name);

        TTable table;
        table.SetDatabaseName(database);
        table.SetTableName(name);
        ASSERT_TRUE(table.Exists());
        table.Open();
        EXPECT_TRUE(table.IsEmpty());

        const TFieldDefs& want = expected.FieldDefs();
        const TFieldDefs& got = table.FieldDefs();
        // The loop indexes both lists with the same i, so the test has to stop here if the counts
        // differ.
        ASSERT_EQ(got.Count(), want.Count());
        for (int i = 0; i < want.Count(); ++i) {
            SCOPED_TRACE(want[i]->Name.toStdString());
            EXPECT_EQ(got[i]->Name.compare(want[i]->Name, Qt::CaseInsensitive), 0);
            EXPECT_EQ(got[i]->DataType, want[i]->DataType);
            // Sizes are compared for string fields only; for other types a different size is not
            // reported.
            if (want[i]->DataType == ftString) {
                EXPECT_EQ(got[i]->Size, want[i]->Size);
            }
        }

        const TIndexDefs& wantIndexes = expected.IndexDefs();
        TIndexDefs& gotIndexes = table.IndexDefs();
        // Reads the index definitions of the table on disk, so that the comparison does not work
        // on an unfilled list.
        gotIndexes.Update();
        ASSERT_EQ(gotIndexes.Count(), wantIndexes.Count());
        for (int i = 0; i < wantIndexes.Count(); ++i) {
            const TIndexDef* index = wantIndexes[i];
            SCOPED_TRACE(index->Name.toStdString());
            // The primary key is looked up by its role because its name need not match; other
            // indexes are found by name.
            const TIndexDef* found = index->Options & ixPrimary ? gotIndexes.Primary()
                                                                  : gotIndexes.Find(index->Name);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->Fields.compare(index->Fields, Qt::CaseInsensitive), 0);
            // Only the unique bit is compared, so a difference in another option, such as
            // case-insensitivity, would pass.
            EXPECT_EQ(bool(found->Options & ixUnique), bool(index->Options & ixUnique));
        }
        table.Close();
    }

    // The salted password hash fits into People.
    TTable people;
    people.SetDatabaseName(database);
    people.SetTableName(tnPeople);
    people.Open();
    EXPECT_EQ(people.FieldByName(fn_Password)->Size(), 128);
    EXPECT_EQ(people.FieldByName(fn_Password)->DataType(), ftString);
    // The prefix has 31 characters, so with 94 more the value is 125 long and fits into the 128 of
    // the field.
    const QString hash = "$argon2id$v=19$m=65536,t=2,p=1$" + QString(94, 'x');
    people.Append();
    people.FieldByName(fnPerson_)->SetAsString("ADMIN");
    people.FieldByName(fn_Perm)->SetAsString("System");
    people.FieldByName(fn_Password)->SetAsString(hash);
    people.FieldByName(fn_Inactive)->SetAsInteger(0);
    people.Post();
    people.Close();
    // Closing and opening again makes the value come from the table, not from the edit buffer. A
    // field that is too short would show up here as a cut hash.
    people.Open();
    EXPECT_EQ(people.FieldByName(fn_Password)->AsString(), hash);
    people.Close();

    // The primary key holds in Log.
    TTable log;
    log.SetDatabaseName(database);
    log.SetTableName(tnLog);
    log.Open();
    // The first pass stores ID 1; the second tries the same ID again and must be refused by the
    // key.
    for (int pass = 0; pass < 2; ++pass) {
        log.Append();
        log.FieldByName(fn_ID)->SetAsInteger(1);
        log.FieldByName(fn_Title)->SetAsString(QString(80, 't'));
        if (pass == 0)
            log.Post();
        else
            EXPECT_ANY_THROW(log.Post());
    }
    // After the refused Post the new record is still pending, so it is dropped before the table is
    // closed.
    log.Cancel();
    log.Close();
}

TEST(NewServerDirectory, NeverOverwritesAnExistingDirectory)
{
    const QString server = vesktest::newTempDir("again");
    // The directory already exists here but is empty, and that is accepted. What stops the second
    // call is the settings file or database inside it.
    const QString database = CreateNewServerDirectory(server);
    TIniMemo ini(server + "/VeskSys.ini");
    // A marker that a freshly written settings file would not have. Refresh() below reads the file
    // again, so the check does not rest on values held in memory.
    ini.WriteString("Settings", "Marker", "kept");
    EXPECT_THROW(CreateNewServerDirectory(server), Exception);
    ini.Refresh();
    EXPECT_EQ(ini.ReadString("Settings", "Marker", ""), "kept");
    EXPECT_TRUE(QFileInfo::exists(database));
    // A database directory alone also stops it, and the tables are not made again.
    const QString other = vesktest::newTempDir("dbonly");
    QDir(other).mkpath("Database");
    EXPECT_THROW(CreateNewServerDirectory(other), Exception);
    // The refusal comes before the settings file is written, so a failed call does not leave half
    // a server directory.
    EXPECT_FALSE(QFileInfo::exists(other + "/VeskSys.ini"));
    EXPECT_THROW(CreateSchemaTables(database), Exception);
}

// The rules a new embedded default starts with, read back from its Rules table: the
// priority from its table and not to be deleted, the knowledge base and contact fields as
// the upgrade names them, the coded fields and the assigned people from their tables; the
// program's stamped people fields stay free.
TEST(NewServerDirectory, FieldRulesTieTheCodedFieldsToTheirTables)
{
    const QString database = CreateNewServerDirectory(vesktest::newTempDir("rules"));
    // A separate step after the directory is made; it fills the Rules table that is read back
    // below.
    WriteNewServerFieldRules(database);
    TTable rules;
    rules.SetDatabaseName(database);
    rules.SetTableName(tnRules);
    rules.Open();
    QMap<QString, QString> lookups;
    QMap<QString, int> flags;
    for (rules.First(); !rules.Eof(); rules.Next()) {
        // Builds keys such as "LOG.STATUS_". Table and field names are stored in capitals, which
        // is why the expected keys use toUpper().
        const QString key = rules.FieldByName(rkTableName)->AsString() + "." + rules.FieldByName(rkFieldName)->AsString();
        lookups[key] = rules.FieldByName(rkLookupTab)->AsString();
        flags[key] = rules.FieldByName(rkFlags)->AsInteger();
        EXPECT_EQ(rules.FieldByName(rkRequired)->AsInteger(), 0) << key.toStdString();
        EXPECT_EQ(rules.FieldByName(rkProtected)->AsInteger(), 0) << key.toStdString();
    }
    const QString log = tnLog.toUpper() + ".";
    // The comparison minds case: the knowledge base and contact rules hold their lookup table in
    // capitals, while the others keep the table's own spelling.
    const QMap<QString, QString> expected{
        {log + fn_PRIORITY.toUpper(), "Priority"},
        {log + fnKnowledge_Base_.toUpper(), tnKnowBase.toUpper()},
        {tnKnowBase.toUpper() + "." + fnArticle_Type_.toUpper(), tnKnowType.toUpper()},
        {log + fnContact_.toUpper(), tnContact.toUpper()},
        {log + fn_STATUS.toUpper(), tnStatus},
        {log + fn_Ext_Status.toUpper(), tnExtStat},
        {log + fnCompany_.toUpper(), tnCompany},
        {log + fn_Product.toUpper(), tnProduct},
        {log + fn_Target.toUpper(), tnTarget},
        {log + fn_Project.toUpper(), tnProject},
        {log + fn_Req_Type.toUpper(), tnReqType},
        {log + fn_OWNER.toUpper(), tnPeople},
        {log + fn_CO_OWNER.toUpper(), tnPeople},
    };
    // Compares the whole map, so an extra rule fails the test just as a missing one does.
    EXPECT_EQ(lookups, expected);
    EXPECT_EQ(flags.value(log + fn_PRIORITY.toUpper()), 2);
    EXPECT_FALSE(lookups.contains(log + fn_AUTHOR.toUpper()));
    EXPECT_FALSE(lookups.contains(log + fn_CLOSED_BY.toUpper()));
}

} // namespace
