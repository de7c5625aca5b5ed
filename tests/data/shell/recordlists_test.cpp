// The record sets of a work-request view, field lists for pickers and the search filter,
// on a real server directory.
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/shell/recordlists.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// The log table is only pointed at the new database here. Each test opens it itself.
class RecordListsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsSQL = false;
        server = vesktest::newTempDir("server");
        databaseDir = CreateNewServerDirectory(server);
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
    }

    QString server, databaseDir;
    TFilterTable log;
};

} // namespace

TEST_F(RecordListsTest, RecordSetsTakeTheirIndexAndRange)
{
    log.Open();
    // A table just opened stands on its primary index, which counts as set 4.
    EXPECT_EQ(FindRecordSetIndex(&log), 4);

    // Set 4 on the primary index only turns the range off; the table stays open.
    SetRecordSet(&log, 4, QStringLiteral("BOB"));
    EXPECT_TRUE(log.Active());
    EXPECT_FALSE(log.RangeActive());

    SetRecordSet(&log, 0, QStringLiteral("BOB"));
    EXPECT_TRUE(log.Active());
    EXPECT_EQ(log.IndexName(), ix_OWNER_IDX);
    // The set number is worked out from the table's present index, so it follows the switch made
    // by SetRecordSet.
    EXPECT_EQ(FindRecordSetIndex(&log), 0);
    // Every priority: no upper bound that would drop codes after "Z".
    EXPECT_EQ(log.RangeList, (QStringList{fn_OWNER + QStringLiteral("=BOB=BOB"), fn_PRIORITY + QStringLiteral("==")}));
    EXPECT_TRUE(log.RangeActive());

    SetRecordSet(&log, 3, QStringLiteral("BOB"));
    EXPECT_EQ(log.IndexName(), ix_PRI_IDX);
    // A range entry reads field=low=high. "=BOB=BOB" pins the field to one value, while "=="
    // leaves both ends open. Set 3 covers everybody's open records, so the person passed in is not
    // used.
    EXPECT_EQ(log.RangeList, QStringList{fn_PRIORITY + QStringLiteral("==")});
    SetRecordSet(&log, 2, QStringLiteral("ANN"));
    EXPECT_EQ(log.RangeList.at(0), fn_CLOSED_BY + QStringLiteral("=ANN=ANN"));
    EXPECT_EQ(FindRecordSetIndex(&log), 2);
}

TEST_F(RecordListsTest, RecordSetNamesNeedTheThreePeopleFields)
{
    log.Open();
    // The set names are built from the display labels, so the label has to be set before they are
    // loaded: "Owner" gives "Owner Records".
    log.FieldByName(fn_OWNER)->SetDisplayLabel(QStringLiteral("Owner"));
    QStringList names;
    LoadDefaultRecordSets(&log, &names);
    EXPECT_EQ(names.size(), 5);
    EXPECT_EQ(names.at(0), QStringLiteral("Owner Records"));
    EXPECT_EQ(names.at(3), QStringLiteral("All Open Records"));
    EXPECT_EQ(DefaultRecordSetHints().at(0),
              QStringLiteral("The record set includes all open records where the 'Owner' field matches the "
                             "currently logged in user."));

    // A dataset without the closer field: a clear error naming the field.
    TTable people;
    people.SetDatabaseName(databaseDir);
    people.SetTableName(tnPeople);
    people.Open();
    try {
        LoadDefaultRecordSets(&people, nullptr);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(fn_OWNER)) << e.Message().toStdString();
    }
    // The failed call leaves the names loaded earlier in place.
    EXPECT_EQ(DefaultRecordSetNames().at(0), QStringLiteral("Owner Records"));
}

TEST_F(RecordListsTest, FieldListsAndLabels)
{
    log.Open();
    QStringList columns{fn_Title};
    const QStringList defaults{fn_ID, fn_Title, fn_STATUS};
    ApplyFieldNameList(columns, defaults, &log, fn_ID);
    // A single name is applied, then the list falls back to the defaults.
    EXPECT_TRUE(log.FieldByName(fn_Title)->Visible());
    EXPECT_FALSE(log.FieldByName(fn_STATUS)->Visible());
    EXPECT_EQ(log.FieldByName(fn_ID)->Index(), 0);
    // The list is both input and output. The table was laid out from the single name, so the
    // status field is hidden, yet the list handed back holds all three defaults.
    EXPECT_EQ(columns, defaults);

    QStringList all;
    // With neither names nor defaults, the list is filled from the fields of the dataset, less
    // those that are not meant to be picked.
    ApplyFieldNameList(all, {}, &log, QString());
    EXPECT_TRUE(all.contains(fn_Title));
    EXPECT_FALSE(all.contains(fnDescription_));

    MarkFieldHidden(&log, fn_STATUS);
    EXPECT_EQ(log.FieldByName(fn_STATUS)->Tag(), 0x8000);
    TFieldLabelList labels;
    // Names in the layout match in any case. The status field is in the layout but was marked
    // hidden above, so it is still left out; Text2_ is dropped because the layout does not name
    // it.
    const QStringList layout{fn_STATUS.toLower(), QStringLiteral("text1_")};
    LoadFieldLabels(&log, &layout, &labels, -1);
    QStringList names;
    for (const auto& entry : labels)
        names << entry.second->FieldName();
    EXPECT_FALSE(names.contains(fn_STATUS));
    EXPECT_TRUE(names.contains(QStringLiteral("Text1_")));
    EXPECT_FALSE(names.contains(QStringLiteral("Text2_")));
    EXPECT_FALSE(names.contains(fnDescription_));
    // The label list is required: a null one raises an exception, whereas the layout may be left
    // out.
    EXPECT_THROW(LoadFieldLabels(&log, nullptr, nullptr, -1), Exception);

    TFieldLabelList measures;
    LoadMeasureFieldLabels(&log, measures);
    // An empty list would pass the order check below without testing anything.
    ASSERT_FALSE(measures.isEmpty());
    for (int i = 1; i < measures.size(); ++i)
        EXPECT_LE(QString::compare(measures.at(i - 1).first, measures.at(i).first, Qt::CaseInsensitive), 0);

    // The answer depends on the table as well as the field: the same field name counts as a system
    // field in the log but not in the people table.
    EXPECT_TRUE(IsSystemField(tnLog, fn_UPDATED));
    EXPECT_FALSE(IsSystemField(tnLog, fn_Title));
    EXPECT_FALSE(IsSystemField(tnPeople, fn_UPDATED));
}

TEST_F(RecordListsTest, SearchFilterByKindOfText)
{
    log.Open();
    TFilterTable target;
    target.SetDatabaseName(databaseDir);
    target.SetTableName(tnLog);
    // The text is taken as a request number, so a single condition on the number field is enough.
    ApplySearchFilter(&log, &target, QStringLiteral("17"), true, 0, 0, 1);
    ASSERT_EQ(target.Filters->Count(), 1);
    EXPECT_EQ(target.Filters->GetItem(0)->FieldName, fn_ID);
    EXPECT_EQ(target.Filters->GetItem(0)->Changed, 1);

    target.Filters->Clear();
    ApplySearchFilter(&log, &target, QStringLiteral("printer jam"), false, 2, 3, 1);
    // The two words give one title condition each, and the 3 passed in adds one on the update
    // field ahead of them: 1 + 2 = 3.
    ASSERT_EQ(target.Filters->Count(), 3);
    EXPECT_EQ(target.Filters->GetItem(0)->FieldName, fn_UPDATED);
    EXPECT_EQ(target.Filters->GetItem(1)->FieldName, fn_Title);
    EXPECT_EQ(target.Filters->GetItem(1)->Changed, 2);

    target.Filters->Clear();
    ApplySearchFilter(&log, &target, QStringLiteral("printer"), false, 1, 0, 0);
    bool hasNumber = false, hasTitle = false;
    // The number and order of the conditions are not fixed for this kind of search, so the loop
    // looks for the fields by name. Text that is not a number must not be compared with a number
    // field.
    for (int i = 0; i < target.Filters->Count(); ++i) {
        hasNumber = hasNumber || target.Filters->GetItem(i)->FieldName == QStringLiteral("Number1_");
        hasTitle = hasTitle || target.Filters->GetItem(i)->FieldName == fn_Title;
    }
    EXPECT_TRUE(hasTitle);
    EXPECT_FALSE(hasNumber);
}

// A search for all of more words than there are levels to nest, saved as a list, opens
// again: every word is a condition AND-ed below the one before, on every field searched.
TEST_F(RecordListsTest, ASearchForManyWordsSavedAsAListOpensAgain)
{
    log.Open();
    // This one row holds only the first two words, so it can pass the filter only when every later
    // word has been removed.
    log.Database()->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (1, 'w0 w1')").arg(tnLog, fn_ID, fn_Title));
    QStringList words;
    for (int i = 0; i < 300; ++i)
        words << QStringLiteral("w%1").arg(i);
    TFilterTable target;
    target.SetDatabaseName(databaseDir);
    target.SetTableName(tnLog);
    ApplySearchFilter(&log, &target, words.join(QLatin1Char(' ')), false, 2, 0, 1);
    ASSERT_EQ(target.Filters->Count(), 300);
    target.SetSortOrFilter(true);
    TIniMemo memo;
    memo.TextOnly = true;
    target.SaveToIni(&memo, QString());

    TFilterTable list;
    ASSERT_TRUE(list.LoadFromIni(&memo, QString(), nullptr, TFilterTable::vlmOpenAndLayout));
    ASSERT_EQ(list.Filters->Count(), 300);
    // Each word sits one level below the word before it, so the last of the 300 is at level 300.
    EXPECT_EQ(list.Filters->GetItem(299)->Level, 300);
    EXPECT_EQ(list.RecNum(), 0);
    // Taking out w299 at the end and w2 near the start leaves 298 conditions. The row still lacks
    // w3 and the rest, so nothing is found.
    list.Filters->Delete(299);
    list.Filters->Delete(2);
    list.Reapply();
    EXPECT_EQ(list.RecNum(), 0);
    // Deleting always at index 2 moves the next word into its place, until only w0 and w1 remain.
    // Both are in the row, which then shows up.
    while (list.Filters->Count() > 2)
        list.Filters->Delete(2);
    list.Reapply();
    EXPECT_EQ(list.RecNum(), 1);
}

TEST_F(RecordListsTest, LookupCacheSetUp)
{
    // The cache and revisions are program-wide, so they are removed even when an ASSERT ends the
    // test early. Being declared first, this object is destroyed last, after the tables and the
    // ini.
    struct Restore {
        ~Restore()
        {
            delete ZorvLookupCache();
            TZorvRevisions* revisions = ZorvRevisions();
            SetZorvRevisions(nullptr);
            delete revisions;
        }
    } restore;
    TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
    TZorvLookupCache* cache = CreateLookupCache(nullptr, Session().OpenDatabase(databaseDir), QString(), &log, &ini);
    EXPECT_EQ(ZorvLookupCache(), cache);
    ASSERT_NE(ZorvRevisions(), nullptr);
    EXPECT_TRUE(cache->HasTableCache(QStringLiteral("table7")));
    EXPECT_EQ(cache->GetTableCache(tnReqType)->GetTableLabel(), QStringLiteral("Request Type"));
    // Table names can have aliases: "notes" stands for the table logcmt.
    EXPECT_EQ(cache->MapTableName(QStringLiteral("notes")), QStringLiteral("logcmt"));

    TTable people;
    people.SetDatabaseName(databaseDir);
    people.SetTableName(tnPeople);
    people.Open();
    people.Append();
    people.Fields(0)->SetAsString(QStringLiteral("BOB"));
    people.Post();
    QStringList names;
    // The routine is given neither table nor database, so it relies on the program-wide state set
    // up above, and the record has to be posted before it is called.
    LoadPeopleNames(names);
    EXPECT_EQ(names, QStringList{QStringLiteral("BOB")});
}
