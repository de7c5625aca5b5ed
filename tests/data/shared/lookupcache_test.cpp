// The lookup cache: codes and inactive flags, column values, shared lookup lists, the
// stored access levels and labels.
#include "data/inimemo.h"
#include "data/shared/lookupcache.h"
#include "data/schema/newserverdir.h"
#include "data/shared/revisions.h"
#include "data/schema/schemanames.h"
#include "data/stringcipher.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include "lookuprows.h"
#include "testenv.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Fixture that gives each test a new server directory with local tables, a settings memo, a
// revision tracker with a clock set by hand, and a cache wired to the database and the tracker.
// SettingsMemo is not set here; tests that need stored properties do that themselves.
class LookupCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // IsSQL is a global, so it is set here instead of relying on what ran before.
        IsSQL = false;
        const QString server = vesktest::newTempDir("server");
        databaseDir = CreateNewServerDirectory(server);
        settings = std::make_unique<TIniMemo>(server + QStringLiteral("/VeskSys.ini"));
        revisions.DatabaseName = databaseDir;
        // The tracker asks for the time through this function, so a test moves time by changing
        // now.
        revisions.Clock = [this] { return now; };
        cache.Database = Session().OpenDatabase(databaseDir);
        cache.Revisions = &revisions;
    }

    // Appends a row to a table: the values go to the fields in order, Inactive last.
    void AddRow(const QString& tableName, const QVariantList& values, int inactive)
    {
        // The row goes straight into the table and past the cache, which does not learn of it
        // until a new revision is made.
        AddLookupRow(databaseDir, tableName, values, inactive);
    }

    QString databaseDir;
    std::unique_ptr<TIniMemo> settings;
    TDateTime now = 46000.5;
    // Declared before cache, which is given its address: members are destroyed in reverse order,
    // so the tracker outlives the cache.
    TZorvRevisions revisions;
    TZorvLookupCache cache;
};

} // namespace

TEST_F(LookupCacheTest, CodesFlagsAndValues)
{
    AddRow(tnProject, {QStringLiteral("Alpha")}, 0);
    // Beta is the only inactive code, so it tells the three filters apart.
    AddRow(tnProject, {QStringLiteral("Beta")}, 1);
    AddRow(tnProject, {QStringLiteral("Gamma")}, 0);
    TZorvTableCache* projects = cache.GetTableCache(QStringLiteral("Project"));
    EXPECT_EQ(projects->LookupName(), QStringLiteral("project"));
    EXPECT_FALSE(projects->SharedTable());
    // The name is matched without regard to case and leads to the same cache object, so rows are
    // not held twice.
    EXPECT_TRUE(projects == cache.GetTableCache(QStringLiteral("PROJECT")));

    // The answer is the code as it is stored, not as it was asked for.
    EXPECT_EQ(projects->GetDescription(QStringLiteral("alpha"), LookupFilterActive), QStringLiteral("Alpha"));
    EXPECT_EQ(projects->GetDescription(QStringLiteral("beta"), LookupFilterAll), QStringLiteral("Beta"));
    EXPECT_EQ(projects->GetDescription(QStringLiteral("beta"), LookupFilterInactive), QStringLiteral("Beta"));
    // A code that the filter holds back gives the same empty text as an unknown one.
    // FindDescription below tells the two apart.
    EXPECT_EQ(projects->GetDescription(QStringLiteral("beta"), LookupFilterActive), QString());
    EXPECT_EQ(projects->GetDescription(QStringLiteral("delta"), LookupFilterAll), QString());

    // state goes in as the filter and comes out as the inactive flag of the row found. Beta does
    // not pass the active filter, so the text is empty, but the 1 shows that the code exists.
    int state = LookupFilterActive;
    EXPECT_EQ(projects->FindDescription(QStringLiteral("BETA"), state), QString());
    EXPECT_EQ(state, 1);
    // No row here has the flag 7, so finding it again proves that nothing was written.
    state = 7;
    EXPECT_EQ(projects->FindDescription(QStringLiteral("delta"), state), QString());
    EXPECT_EQ(state, 7) << "unchanged for a code that is not cached";

    QStringList list;
    projects->FillList(list, LookupFilterActive);
    EXPECT_EQ(list, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Gamma")}));
    projects->FillList(list, LookupFilterAll);
    // Three and not five: FillList replaces what the list held from the call before.
    EXPECT_EQ(list.size(), 3);

    // Column values: a cached column of an active code; the default otherwise.
    const QString keyColumn = fn_Project;
    EXPECT_EQ(projects->LookupValue(QStringLiteral("alpha"), keyColumn, QVariant()).toString(), QStringLiteral("Alpha"));
    // Beta is cached but inactive, and LookupValue then gives the default just as it does for the
    // unknown code delta.
    EXPECT_EQ(projects->LookupValue(QStringLiteral("beta"), keyColumn, QStringLiteral("d")).toString(), QStringLiteral("d"));
    EXPECT_EQ(projects->LookupValue(QStringLiteral("delta"), keyColumn, QStringLiteral("d")).toString(), QStringLiteral("d"));
    EXPECT_EQ(projects->LookupValue(QStringLiteral("alpha"), fnNotes_, QStringLiteral("memo")).toString(),
              QStringLiteral("memo")) << "memo columns are not cached";
    // The cell is null because AddRow filled only the code of this row.
    EXPECT_EQ(projects->LookupValue(QStringLiteral("alpha"), fnDescription_, QVariant()), QVariant(QString()))
        << "a null cell with a null default gives the empty text of a text column";
}

TEST_F(LookupCacheTest, SameCodeTwiceKeepsBothRowsAndQueriesFindTheFirst)
{
    // A shared list keeps its rows in tnLookups, with the list name first and the code second.
    // These two codes differ only in case and have opposite flags.
    AddRow(tnLookups, {QStringLiteral("table3"), QStringLiteral("Red")}, 1);
    AddRow(tnLookups, {QStringLiteral("table3"), QStringLiteral("RED")}, 0);
    TZorvTableCache* list = cache.GetTableCache(QStringLiteral("Table3"));
    ASSERT_EQ(list->CodeCount(), 2);
    // The test does not fix which of the two rows comes first, so the expected values are taken
    // from row 0.
    const QString first = list->Code(0);
    EXPECT_EQ(list->GetDescription(QStringLiteral("red"), LookupFilterAll), first);
    const int firstFlag = list->InactiveFlag(0);
    // 1 - firstFlag asks for the opposite state: 0 for an inactive first row, 1 for an active one.
    // The second row has exactly that state but is not tried.
    EXPECT_EQ(list->GetDescription(QStringLiteral("red"), 1 - firstFlag), QString())
        << "the first row answers, even when its state does not pass";
}

TEST_F(LookupCacheTest, SharedLookupSelectsOnlyItsOwnRows)
{
    AddRow(tnLookups, {QStringLiteral("table7"), QStringLiteral("Seven")}, 0);
    AddRow(tnLookups, {QStringLiteral("table8"), QStringLiteral("Eight")}, 0);
    AddRow(tnLookups, {QStringLiteral("table7"), QStringLiteral("Also7")}, 1);
    TZorvTableCache* seven = cache.GetTableCache(QStringLiteral("Table7"));
    EXPECT_TRUE(seven->SharedTable());
    // The table read is the shared one, although the cache was asked for under the list's own
    // name.
    EXPECT_EQ(seven->TableName(), tnLookups);
    QStringList codes;
    seven->FillList(codes, LookupFilterAll);
    // The list comes sorted by code: Also7 was added last and stands first.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("Also7"), QStringLiteral("Seven")}));
    EXPECT_EQ(seven->GetDescription(QStringLiteral("eight"), LookupFilterAll), QString());
}

TEST_F(LookupCacheTest, ANewRevisionReloadsTheRowsOnThisDesktopToo)
{
    AddRow(tnPriority, {QStringLiteral("1")}, 0);
    TZorvTableCache* priorities = cache.GetTableCache(tnPriority);
    // The first call loads the row, and the second must give the same count from the loaded rows.
    EXPECT_EQ(priorities->CodeCount(), 1);
    EXPECT_EQ(priorities->CodeCount(), 1);
    AddRow(tnPriority, {QStringLiteral("2")}, 0);
    EXPECT_EQ(priorities->CodeCount(), 1) << "not told yet";
    // Making a new revision marks the cached rows as old even on the desktop that made it, so the
    // next CodeCount reads the table again.
    ASSERT_TRUE(priorities->NewRevision());
    EXPECT_EQ(priorities->CodeCount(), 2);
}

TEST_F(LookupCacheTest, PropertiesRoundTripAndBadLevelsReadAsOne)
{
    cache.SettingsMemo = settings.get();
    TZorvTableCache* status = cache.GetTableCache(tnStatus);
    EXPECT_EQ(status->Level(), 1) << "default level";
    status->SetLevel(2);
    status->SetTableLabel(QStringLiteral("States"));
    status->SetFieldLabel(QStringLiteral("State"));
    status->SetDisplayType(0);
    status->IniSaveSettings(settings.get());
    // The level is not stored as plain text but encrypted, under the lookup name in the TableInfo
    // section.
    const QString stored = settings->ReadString(QStringLiteral("TableInfo"), QStringLiteral("status"), QString());
    // The stored text repeats the table name next to the level, so an entry copied from another
    // table can be recognised, as the priority=0 case below shows.
    EXPECT_EQ(DecryptHexString(stored), QStringLiteral("status=2"));

    // This cache has neither a database nor a tracker, so what it knows comes from the memo alone.
    TZorvLookupCache other;
    other.SettingsMemo = settings.get();
    TZorvTableCache* copy = other.GetTableCache(QStringLiteral("Status"));
    EXPECT_EQ(copy->Level(), 2);
    EXPECT_EQ(copy->GetTableLabel(), QStringLiteral("States"));
    EXPECT_EQ(copy->GetFieldLabel(), QStringLiteral("State"));

    // Damaged or foreign values: level 1, and loading goes on.
    const QString tooLong = EncryptHexString(QString(40, QLatin1Char('x'))) + EncryptHexString(QString(70, QLatin1Char('y')));
    // In order: the entry of another table, a level out of range, a level that is no number, text
    // that is not hex, and two encrypted texts joined into an overlong one.
    const struct {
        QString value;
    } cases[] = {{EncryptHexString(QStringLiteral("priority=0"))},
                 {EncryptHexString(QStringLiteral("status=7"))},
                 {EncryptHexString(QStringLiteral("status=x"))},
                 {QStringLiteral("not hex at all")},
                 {tooLong}};
    for (const auto& c : cases) {
        settings->WriteString(QStringLiteral("TableInfo"), QStringLiteral("status"), c.value);
        EXPECT_NO_THROW(copy->IniLoadSettings(settings.get()));
        // copy stood at level 2 before the first case, so 1 shows that a bad value resets the
        // level instead of leaving the old one.
        EXPECT_EQ(copy->Level(), 1) << c.value.left(30).toStdString();
    }
    settings->WriteString(QStringLiteral("TableInfo"), QStringLiteral("status"), tooLong);
    // One damaged entry must not stop the loading of the settings as a whole.
    EXPECT_NO_THROW(other.LoadAllSettings());
}

TEST_F(LookupCacheTest, PropertiesReloadWhenTheirRevisionChanges)
{
    cache.SettingsMemo = settings.get();
    TZorvTableCache* status = cache.GetTableCache(tnStatus);
    // Loads once while nothing is stored, so that the later call has an older state to replace.
    status->LoadSettings();
    EXPECT_EQ(status->Level(), 1);

    // Another desktop writes the properties and stores the "$properties" revision.
    TZorvLookupCache otherDesktop;
    // A second memo on the same file plays the other desktop; the two caches share no objects.
    TIniMemo otherSettings(settings->FileName());
    TZorvTableCache* theirs = otherDesktop.GetTableCache(tnStatus);
    theirs->SetLevel(0);
    // The properties are written before their revision is stored. In the other order a desktop
    // could accept the new revision and still read the old level.
    theirs->IniSaveSettings(&otherSettings);
    now += 1;
    // Properties have a revision name of their own, apart from the one for the table's rows.
    ASSERT_TRUE(revisions.NewRevision(PropertiesRevisionName(tnStatus), false));

    status->LoadSettings();
    EXPECT_EQ(status->Level(), 0);
}

TEST_F(LookupCacheTest, RegistrationLabelsAndTheirChecks)
{
    // No table label is given, so one is made from the table name.
    cache.RegisterTable(tnPeople, QString(), QString(), nullptr, 0, QStringLiteral("User ID"));
    cache.RegisterTable(tnReqType, QStringLiteral("Request Type"), QString(), nullptr, 0, QStringLiteral("Request Type"));
    TZorvTableCache* people = cache.GetTableCache(tnPeople);
    EXPECT_EQ(people->GetTableLabel(), QStringLiteral("People"));
    // Labels are brought to one form, with a capital only at the start of each word: "User ID"
    // becomes "User Id".
    EXPECT_EQ(people->GetFieldLabel(), QStringLiteral("User Id"));
    TZorvTableCache* types = cache.GetTableCache(tnReqType);
    // The second argument is the cache that wants the label. The text is trimmed and compared
    // without regard to case, so " people " clashes with People. An empty result means the label
    // can be used, which includes a table's own present label.
    EXPECT_EQ(cache.CheckTableLabel(QStringLiteral(" people "), types),
              QStringLiteral("'People' has already been used for the 'people' Table Label.\r\n\r\n"
                             "You must select another Table Label."));
    EXPECT_EQ(cache.CheckTableLabel(QStringLiteral("People"), people), QString());

    QStringList labels;
    QList<TZorvTableCache*> caches;
    cache.FillTableLabels(labels, caches, {QStringLiteral("REQTYPE"), QStringLiteral("people")});
    EXPECT_EQ(labels, (QStringList{QStringLiteral("People"), QStringLiteral("Request Type")}));
    // The two lists run in parallel, caches[i] belonging to labels[i], and are ordered by label
    // and not by the names passed in.
    EXPECT_EQ(caches, (QList<TZorvTableCache*>{people, types}));

    cache.SetTableMap({QStringLiteral("Notes=LogCmt")});
    // A mapped name comes back in lower case, while a name without an entry is returned exactly as
    // given.
    EXPECT_EQ(cache.MapTableName(QStringLiteral("NOTES")), QStringLiteral("logcmt"));
    EXPECT_EQ(cache.MapTableName(QStringLiteral("Other")), QStringLiteral("Other"));
}

// On an SQL server the rows come from one query, ordered by the code.
TEST(LookupCacheSQL, RowsComeFromAQueryOrderedByTheCode)
{
    BuildSchemaNames();
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("LookupPG"));
    db.SetDriverName(QStringLiteral("ODBC"));
    db.Params() << QStringLiteral("ODBC CONNECT STRING=") + vesktest::pgConnectionString();
    db.Open();
    // Ten hex digits of a new UUID keep runs that share the server from meeting on the same table
    // name.
    const QString name = QStringLiteral("lk") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    db.Execute(QStringLiteral("CREATE TABLE %1 (Code_ varchar(40) primary key, %2 varchar(80), %3 text, %4 smallint)")
                   .arg(name, fnDescription_, fnNotes_, fn_Inactive));
    // Zulu goes in before Alpha, so the order expected below cannot come from the order of
    // insertion.
    db.Execute(QStringLiteral("INSERT INTO %1 VALUES ('Zulu', 'last', 'memo', 0), ('Alpha', NULL, NULL, 1)").arg(name));

    // No revisions table on this server: every stored id reads empty, which is a
    // steady state once accepted.
    TZorvRevisions revisions;
    // The tracker has its own IsSQL, separate from the global of that name.
    revisions.IsSQL = true;
    revisions.DatabaseName = QStringLiteral("LookupPG");
    // Built from the random name and never created, so the table is sure to be missing.
    revisions.TableName = name + QStringLiteral("_rev");
    TZorvLookupCache cache;
    cache.Database = &db;
    cache.Revisions = &revisions;
    TZorvTableCache* table = cache.GetTableCache(name);
    ASSERT_EQ(table->CodeCount(), 2);
    EXPECT_EQ(table->Code(0), QStringLiteral("Alpha"));
    EXPECT_EQ(table->InactiveFlag(0), 1);
    EXPECT_EQ(table->LookupValue(QStringLiteral("zulu"), fnDescription_, QVariant()).toString(), QStringLiteral("last"));
    EXPECT_EQ(table->LookupValue(QStringLiteral("zulu"), fnNotes_, QStringLiteral("d")).toString(), QStringLiteral("d"))
        << "memo columns are not cached";
    db.Execute(QStringLiteral("DROP TABLE ") + name);
}
