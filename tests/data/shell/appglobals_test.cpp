// Program-wide objects and the routines shared by the windows; the shell's services to the
// lower layers: the one table-opening routine and the lookup-table access check.
#include "data/shell/appglobals.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/shared/lookupcache.h"
#include "data/schema/newserverdir.h"
#include "data/shell/permission.h"
#include "data/shared/revisions.h"
#include "data/schema/schemanames.h"
#include "data/shell/shellservices.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "platform/core/formatting.h"
#include "platform/core/registry.h"
#include "platform/db/dberrors.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"

#include "lookuprows.h"
#include "testenv.h"
#include "valuescope.h"
#include "testprogramhost.h"

#include <QAction>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Gives each test its own newly made server directory and points the program-wide DataDatabaseName
// at it, so rows added by one test are not seen by the next. Tests of routines that take no
// database argument depend on that global.
class SharedTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsSQL = false;
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
        DataDatabaseName = databaseDir;
        // Queued answers and recorded messages live in the seam itself, not in the fixture, so
        // leftovers of an earlier test are dropped here.
        TDialogSeam::Reset();
    }

    // This member hides the free function of the same name, so the call inside needs the leading
    // :: to reach it.
    void AddLookupRow(const QString& tableName, const QVariantList& values, const QVariant& inactive)
    {
        ::AddLookupRow(databaseDir, tableName, values, inactive);
    }

    QString databaseDir;
};

} // namespace

TEST(AppGlobals, FourDigitYearIsForcedUnlessSwitchedOff)
{
    // FormatSettings is program-wide, so it is saved here and put back in the last line. The
    // checks in between are EXPECT and not ASSERT, which would return early and leave a changed
    // date format to later tests.
    const TFormatSettings saved = FormatSettings;
    TIniMemo ini;
    ini.TextOnly = true;
    // A run of two or three y's becomes four, in either case: "m/d/yy" gives "m/d/yyyy" and
    // "d/m/YY" gives "d/m/yyyy". A format that already has four is left as it is.
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {{"m/d/yy", "m/d/yyyy"}, {"dd.mm.yyy", "dd.mm.yyyy"}, {"yyyy-mm-dd", "yyyy-mm-dd"},
                 {"d/m/YY", "d/m/yyyy"}};
    for (const auto& c : cases) {
        FormatSettings.ShortDateFormat = QString::fromLatin1(c.format);
        ApplyFourDigitYear(&ini);
        EXPECT_EQ(FormatSettings.ShortDateFormat, QString::fromLatin1(c.expected)) << c.format;
    }
    // The cases above ran with this key absent, so forcing is the default. Only the written false
    // keeps "m/d/yy" unchanged.
    ini.WriteBool(QStringLiteral("Settings"), QStringLiteral("ForceFourDigitYear"), false);
    FormatSettings.ShortDateFormat = QStringLiteral("m/d/yy");
    ApplyFourDigitYear(&ini);
    EXPECT_EQ(FormatSettings.ShortDateFormat, QStringLiteral("m/d/yy"));
    FormatSettings = saved;
}

TEST(AppGlobals, CreatedOnceAndFreedOnlyForTheMainForm)
{
    ASSERT_TRUE(CreateAppGlobals());
    ASSERT_NE(RegistrySettings, nullptr);
    EXPECT_EQ(appInformation.RegistrySettings, RegistrySettings);
    ASSERT_NE(ProgramExtraFilters, nullptr);
    EXPECT_TRUE(ProgramExtraFilters->IsMergedList);
    ASSERT_NE(UserSettings, nullptr);
    ASSERT_NE(ChangedRecords, nullptr);

    QObject mainForm;
    QObject otherForm;
    // ApplicationMainForm is what FreeAppGlobals compares its argument with. The scope is declared
    // after mainForm and so ends before it.
    vesktest::ValueScope mainFormScope(ApplicationMainForm, &mainForm);
    // Any window may pass itself in while closing; for one that is not the main form the globals
    // must survive, as the others still use them.
    FreeAppGlobals(&otherForm);
    EXPECT_NE(RegistrySettings, nullptr);
    FreeAppGlobals(&mainForm);
    // The pointers are reset to null as well as freed, so later code can test them.
    EXPECT_EQ(RegistrySettings, nullptr);
    EXPECT_EQ(UserSettings, nullptr);
    EXPECT_EQ(ChangedRecords, nullptr);
    EXPECT_EQ(ProgramExtraFilters, nullptr);
}

TEST_F(SharedTablesTest, UserProfileTypesAndNames)
{
    TTable people;
    people.SetDatabaseName(databaseDir);
    people.SetTableName(tnPeople);
    people.Open();
    // The type comes from the bits: 2 alone gives 1, 2 + 16 = 18 gives 2 and 3 = 2 + 1 gives 3.
    // The name follows the type: type 1 reads "Default" for an empty profile as well as for
    // DEFAULT.ZVP, type 2 reads "Private" whatever the file is called, and type 3 shows the file
    // name itself.
    const struct {
        const char* profile;
        int typeBits;
        int type;
        const char* name;
    } cases[] = {{"", 2, 1, "Default"},           {"DEFAULT.ZVP", 2, 1, "Default"},
                 {"mine.zvp", 2 + 16, 2, "Private"}, {"shared.zvp", 3, 3, "shared.zvp"}};
    for (const auto& c : cases) {
        people.Append();
        // The first two cases share the bits 2, so the profile is appended to keep the names
        // apart: "user2" and "user2DEFAULT.ZVP".
        people.Fields(0)->SetAsString(QStringLiteral("user") + QString::number(c.typeBits) + QString::fromLatin1(c.profile));
        people.FieldByName(fn_Profile)->SetAsString(QString::fromLatin1(c.profile));
        people.FieldByName(fn_Profile_Type)->SetAsInteger(c.typeBits);
        people.Post();
        // No case expects -1, so a type that GetUserProfile fails to set shows up as an error.
        int type = -1;
        QString name;
        GetUserProfile(&people, type, name);
        EXPECT_EQ(type, c.type) << c.profile;
        EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.profile;
    }
}

TEST_F(SharedTablesTest, RequestCaptionAndTableTests)
{
    TTable log;
    log.SetDatabaseName(databaseDir);
    log.SetTableName(tnLog);
    log.Open();
    log.Append();
    // The record is still being inserted and has no number yet, hence the fixed caption. Once
    // posted, the caption is the number, two spaces and the title.
    EXPECT_EQ(RequestCaption(&log), QStringLiteral("New Work Request"));
    log.FieldByName(fn_ID)->SetAsInteger(7);
    log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Printer jam"));
    log.Post();
    EXPECT_EQ(RequestCaption(&log), QStringLiteral("7  Printer jam"));
    EXPECT_TRUE(IsLogTable(&log));

    TTable people;
    // This table gets no database and is never opened, so the three tests can go by the table name
    // alone, and they ignore its case.
    people.SetTableName(QStringLiteral("PEOPLE"));
    EXPECT_TRUE(IsPeopleTable(&people));
    EXPECT_FALSE(IsLogTable(&people));
    people.SetTableName(QStringLiteral("lookups"));
    EXPECT_TRUE(IsLookupsTable(&people));
}

TEST_F(SharedTablesTest, CreateAndOpenTableGivesNullForAMissingTable)
{
    QObject owner;
    auto* filterTable = new TFilterTable(&owner);
    filterTable->SetDatabaseName(databaseDir);
    // A table that does not exist is reported by a null result and not by an exception, so callers
    // have to check the pointer before use.
    TTable* missing = CreateAndOpenTable(QStringLiteral("NoSuchTable"), filterTable);
    EXPECT_EQ(missing, nullptr);
    TTable* sysInfo = OpenSysInfoTable(filterTable);
    ASSERT_NE(sysInfo, nullptr);
    EXPECT_TRUE(sysInfo->Active());
    // The new table belongs to the owner of the filter table, not to the filter table itself. It
    // therefore stays alive if the filter table is deleted first, and goes when the owner does.
    EXPECT_EQ(sysInfo->parent(), &owner);
}

TEST_F(SharedTablesTest, LookupRowsAreFoundUnderTheirInactiveFlag)
{
    // The flag is stored in three ways, as 0, as 1 and as null, and a row must be found whichever
    // it has.
    AddLookupRow(tnProject, {QStringLiteral("Alpha")}, 0);
    AddLookupRow(tnProject, {QStringLiteral("Old")}, 1);
    AddLookupRow(tnProject, {QStringLiteral("Legacy")}, QVariant());
    AddLookupRow(tnLookups, {QStringLiteral("table2"), QStringLiteral("Blue")}, 0);
    TZorvLookupCache cache;
    TZorvTableCache* projects = cache.GetTableCache(tnProject);
    TZorvTableCache* table2 = cache.GetTableCache(QStringLiteral("Table2"));

    TTable table;
    table.SetDatabaseName(databaseDir);
    table.SetTableName(tnProject);
    table.Open();
    EXPECT_EQ(InactiveKeyFields(&table), fn_Inactive + QStringLiteral(";") + fn_Project);
    // LocateLookupValue is not told the flag and still finds all three codes, leaving the table on
    // the matching row, which the check of the first field proves.
    for (const char* code : {"Alpha", "Old", "Legacy"}) {
        EXPECT_TRUE(LocateLookupValue(&table, projects, QString::fromLatin1(code))) << code;
        EXPECT_EQ(table.Fields(0)->AsString(), QString::fromLatin1(code));
    }
    EXPECT_TRUE(UsesInactiveKeyIndex(&table));
    EXPECT_FALSE(LocateLookupValue(&table, projects, QStringLiteral("Nothing")));
    // FindLookupRow looks under the one flag it is given. "Old" is stored with 1, so asking for it
    // with 0 finds nothing although the code exists.
    EXPECT_FALSE(FindLookupRow(&table, projects, QStringLiteral("Old"), QStringLiteral("0")));

    TTable lookups;
    lookups.SetDatabaseName(databaseDir);
    lookups.SetTableName(tnLookups);
    lookups.Open();
    EXPECT_TRUE(LocateLookupValue(&lookups, table2, QStringLiteral("Blue")));
    // The Lookups table holds the values of several lists, told apart by the list name in the
    // first column. "Blue" was added for table2 only, so the cache of Table3 must not match it.
    EXPECT_FALSE(LocateLookupValue(&lookups, cache.GetTableCache(QStringLiteral("Table3")), QStringLiteral("Blue")));
}

TEST_F(SharedTablesTest, OpenTableWithRepairOpensAndLabelsTheTable)
{
    TTable status;
    // A wrong database name is set on purpose, to show that opening replaces it.
    status.SetDatabaseName(QStringLiteral("elsewhere"));
    status.SetTableName(tnStatus);
    QStringList shown;
    {
        // The hook lives only in this block, so the status text of the first opening is all that
        // reaches the list.
        vesktest::TestProgramHost statusHook;
        statusHook.OnOpenStatus = [&](const QString& text) { shown << text; };
        EXPECT_TRUE(OpenTableWithRepair(&status));
    }
    EXPECT_TRUE(status.Active());
    EXPECT_EQ(status.DatabaseName(), databaseDir) << "every table opens on the data database";
    EXPECT_EQ(shown, QStringList{QStringLiteral("Opening ") + tnStatus});
    EXPECT_EQ(status.FieldByName(fnDescription_)->DisplayLabel(), QStringLiteral("Description"));
    EXPECT_TRUE(OpenTableWithRepair(&status)) << "an open table is left as it is";
}

TEST_F(SharedTablesTest, OpenTableWithRepairReportsAndRaisesOtherErrors)
{
    TTable missing;
    missing.SetTableName(QStringLiteral("NoSuchTable"));
    // The answer has to be queued before the call, because the message is shown while the table is
    // being opened, ahead of the exception reaching the test.
    TDialogSeam::QueueMessageAnswer(mrOk);
    EXPECT_THROW(OpenTableWithRepair(&missing), EDatabaseError);
    const QList<TShownMessage> messages = TDialogSeam::ShownMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).Caption, QStringLiteral("Cannot Open Database"));
    EXPECT_TRUE(messages.at(0).Text.startsWith(QStringLiteral("Cannot open Table.\r\r")));
    EXPECT_FALSE(missing.Active());
}

TEST_F(SharedTablesTest, LookupTablesAreEditableFromTheirLevelUp)
{
    TZorvLookupCache cache;
    // The global now points at a local object, so it must be changed again before this test ends.
    SetZorvLookupCache(&cache);
    TZorvPermission permission;
    vesktest::ValueScope programPermission(ProgramPermission, nullptr);
    EXPECT_FALSE(CanUseLookupTable(tnStatus)) << "nobody logged in";
    ProgramPermission = &permission;

    // A table may be edited when the group's level is at least the table's. Guest is -1, User 0,
    // Admin 1 and System 2, so User passes at table level 0 but not at 1, and Guest fails even at
    // 0.
    const struct {
        const char* group;
        int tableLevel;
        bool allowed;
    } cases[] = {{"User", 1, false}, {"Admin", 1, true}, {"User", 0, true},
                 {"Guest", 0, false}, {"System", 2, true}, {"Admin", 2, false}};
    for (const auto& c : cases) {
        permission.SelectGroup(QString::fromLatin1(c.group));
        cache.GetTableCache(tnStatus)->SetLevel(c.tableLevel);
        EXPECT_EQ(CanUseLookupTable(QStringLiteral("status")), c.allowed) << c.group << " " << c.tableLevel;
    }

    // Without a cache, the program's is made on the data database, once.
    SetZorvLookupCache(nullptr);
    // Making the cache can also make the program's revisions object. The earlier pointer is kept
    // so that the end of the test can tell whether there is a new one to delete.
    TZorvRevisions* revisionsBefore = ZorvRevisions();
    permission.SelectGroup(QStringLiteral("Admin"));
    ASSERT_NE(Session().OpenDatabase(databaseDir), nullptr);
    EXPECT_TRUE(CanUseLookupTable(tnStatus));
    TZorvLookupCache* created = ZorvLookupCache();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Database, Session().FindDatabase(DataDatabaseName));
    EXPECT_TRUE(CanUseLookupTable(tnPriority));
    EXPECT_EQ(ZorvLookupCache(), created) << "made once";
    // Both globals are reset before the objects are deleted, so neither is left pointing at freed
    // memory. The revisions are deleted only if they are new, since otherwise the restored global
    // still uses them.
    SetZorvLookupCache(nullptr);
    TZorvRevisions* revisionsMade = ZorvRevisions();
    SetZorvRevisions(revisionsBefore);
    if (revisionsMade != revisionsBefore)
        delete revisionsMade;
    delete created;
}

TEST(ShellServices, HintsAndMenuHooks)
{
    QWidget window;

    auto* copy = new QAction(&window);
    copy->setObjectName(QStringLiteral("Copy1"));
    auto* button = new QWidget(&window);
    button->setObjectName(QStringLiteral("SaveButton"));
    // The component is looked up by object name. An action takes the hint as its status tip and a
    // widget as its tool tip, while a name that matches nothing is passed over without an error.
    SetComponentHint(&window, QStringLiteral("Copy1"), QStringLiteral("Copy the selection"), 0);
    SetComponentHint(&window, QStringLiteral("SaveButton"), QStringLiteral("Save"), 0);
    SetComponentHint(&window, QStringLiteral("Missing1"), QStringLiteral("nothing"), 0);
    EXPECT_EQ(copy->statusTip(), QStringLiteral("Copy the selection"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Save"));

    int clicks = 0;
    QAction* hooked = HookMenuItem(nullptr, &window, QStringLiteral("Copy1"), [&] { ++clicks; }, QStringLiteral("Copy"));
    ASSERT_EQ(hooked, copy);
    copy->trigger();
    EXPECT_EQ(clicks, 1);
    // With no item of that name there is nothing to hook, so null comes back and the empty handler
    // does no harm.
    EXPECT_EQ(HookMenuItem(nullptr, &window, QStringLiteral("Paste1"), nullptr, QString()), nullptr);
}
