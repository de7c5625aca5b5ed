// The filter model: levels of the add operations, deleting, merging extra conditions,
// binding, the hooks set and unset, and the INI form.
#include "data/filter/filterlist.h"

#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/zorvtables.h"
#include "platform/core/datetime.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/table.h"
#include "fixedlocale.h"
#include "testenv.h"
#include "testdatasetservices.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Levels in list order, as one value a test can compare: a list of the wrong length fails the same
// comparison as a wrong level, so callers need no separate count check.
QList<int> Levels(const TFilterList& list)
{
    QList<int> levels;
    for (int i = 0; i < list.Count(); ++i)
        levels << list.GetItem(i)->Level;
    return levels;
}

// The names as the items hold them, in list order. The comparison is case-sensitive, so it also
// shows when loading or adding has changed the spelling of a name.
QStringList FieldNames(const TFilterList& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.GetItem(i)->FieldName;
    return names;
}

// Registers the kinds of some fields of a table for one test.
struct RegisteredKinds
{
    RegisteredKinds(const QString& Table, std::initializer_list<std::pair<const char*, TFieldType>> Kinds)
        : table(Table)
    {
        for (const auto& [field, kind] : Kinds)
            ZorvTables().SetFieldType(table, QString::fromLatin1(field), kind, 0);
    }
    // The definitions live in a registry shared by the whole program, so they have to go when the
    // test ends. This drops the table's whole definition and not just the listed fields, so give a
    // table name that belongs to the test.
    ~RegisteredKinds() { ZorvTables().RemoveTableDef(table); }
    QString table;
};

// Dataset services for the test, and IsSQL reset after it.
class FilterModelTest : public ::testing::Test
{
protected:
    // IsSQL is global. GoogleTest runs TearDown even after a failed ASSERT has left the test body,
    // so a test may set the flag and need not put it back.
    void TearDown() override { IsSQL = false; }

    vesktest::TestDataSetServices services;

    // The caller owns the memo. TextOnly is set before anything is written, because it decides the
    // form of the text: a true flag is saved as -1 here and as 1 in a file.
    static TIniMemo* NewMemo()
    {
        auto* memo = new TIniMemo;
        memo->TextOnly = true;
        return memo;
    }

private:
    // The tests write dates and times as literals such as 12/31/2000 and 2:30:00 PM, which are
    // read and compared in this form whatever the locale of the machine.
    vesktest::USFormatScope m_usFormats;
};

TEST_F(FilterModelTest, AddOperationsNestEachItemUnderThePreviousOne)
{
    TFilterList list;
    list.AddValue("A", "1");
    list.AddRange("B", "1", "5");
    list.AddValue("C", "x");
    EXPECT_EQ(Levels(list), (QList<int>{1, 2, 3}));
    EXPECT_EQ(list.GetItem(1)->Kind, fkRange);
    EXPECT_EQ(list.GetItem(1)->Values, (QStringList{"1", "5"}));
    EXPECT_EQ(list.GetItem(0)->List, &list);

    // "First" is about the level, not the place: the item is appended at index 3 but starts again
    // at level 1, where AddValue would have given 4.
    list.AddFirstValue("D", "y");
    EXPECT_EQ(list.GetItem(3)->Level, 1);

    // A bare AddItem counts from 0, while the operations that take a value count from 1.
    TFilterList items;
    items.AddItem();
    items.AddItem();
    EXPECT_EQ(Levels(items), (QList<int>{0, 1}));
}

TEST_F(FilterModelTest, ValueListsSplitWordsOnce)
{
    TFilterList list;
    // The double space yields no empty word, and RED is dropped because red is there already when
    // case is ignored. The first spelling stays, and the three words left share one item.
    list.AddValueList("F", "red Blue  RED green");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItem(0)->Kind, fkValueList);
    EXPECT_EQ(list.GetItem(0)->Values, (QStringList{"red", "Blue", "green"}));
    EXPECT_EQ(list.GetItem(0)->Level, 1);

    // With one word no list is made: the item gets the single-value kind and keeps its text
    // untrimmed, blanks included. Its level is 1 again, so AddValueList does not nest under the
    // item before it.
    list.AddValueList("G", " single ");
    EXPECT_EQ(list.GetItem(1)->Kind, fkSingleValue);
    EXPECT_EQ(list.GetItem(1)->Values, QStringList{" single "});
    EXPECT_EQ(list.GetItem(1)->Level, 1);

    TFilterList words;
    // Unlike AddValueList this makes one item per word, the first at the level given and each next
    // one deeper: a, b and c get 2, 3 and 4. The repeated A takes up no level.
    words.AddValues("F", "a b A c", 2);
    EXPECT_EQ(FieldNames(words), (QStringList{"F", "F", "F"}));
    EXPECT_EQ(Levels(words), (QList<int>{2, 3, 4}));
    EXPECT_EQ(words.GetItem(2)->Values, QStringList{"c"});
    words.AddValues("G", "one", 5);
    EXPECT_EQ(words.GetItem(3)->Level, 5);
}

TEST_F(FilterModelTest, DeletingAFieldLiftsItsDeeperItems)
{
    TFilterList list;
    list.AddValue("A", "1");
    list.AddValue("B", "1");
    list.AddValue("C", "1");
    // The name matches without regard to case. B and C stood at levels 2 and 3 below A, so each
    // rises by one and no gap is left at level 1.
    list.DeleteField("a");
    EXPECT_EQ(FieldNames(list), (QStringList{"B", "C"}));
    EXPECT_EQ(Levels(list), (QList<int>{1, 2}));

    // Only the run of deeper items directly after the deleted one moves up.
    TFilterList mixed;
    for (const char* name : {"A", "B", "C", "D", "E"})
        mixed.AddValue(name, "1");
    // Set by hand, since AddValue would give 1 to 5. Here C lies below B, and E lies below D,
    // which is at B's own level.
    const int levels[] = {1, 2, 3, 2, 3};
    for (int i = 0; i < 5; ++i)
        mixed.GetItem(i)->Level = levels[i];
    // C follows B directly and is deeper, so it goes from 3 to 2. D at 2 is not deeper than B was
    // and ends the run, so E keeps its 3 although it is deeper.
    mixed.DeleteField("B");
    EXPECT_EQ(FieldNames(mixed), (QStringList{"A", "C", "D", "E"}));
    EXPECT_EQ(Levels(mixed), (QList<int>{1, 2, 2, 3}));

    mixed.DeleteField("missing");
    EXPECT_EQ(mixed.Count(), 4);

    // Starting from 7 shows that the call writes the index on a hit. A miss writes -1 instead of
    // leaving the 2 from the call before.
    int index = 7;
    EXPECT_TRUE(mixed.IndexOfField("d", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(mixed.IndexOfField("B", index));
    EXPECT_EQ(index, -1);
}

TEST_F(FilterModelTest, AssignAndBlankness)
{
    TFilterList source;
    // An empty end is kept as a second, empty value. The flags below are all set to true, so one
    // that Assign left out would show up in the copy.
    TFilterItem* item = source.AddRange("F", "a", "");
    item->MatchCase = item->MatchWhole = item->MatchNot = true;
    item->ExcludeStart = item->ExcludeEnd = true;
    item->Changed = 2;
    item->Preset = true;
    source.FieldMap << "Work_Date=Start_Time_";

    TFilterList copy;
    // Assign replaces what the target holds, so this item must be gone afterwards.
    copy.AddValue("old", "x");
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 1);
    const TFilterItem* c = copy.GetItem(0);
    // The copied item has to point at its new list. Were the source's pointer taken over, the item
    // would refer to a list that may be gone before the copy is.
    EXPECT_EQ(c->List, &copy);
    EXPECT_EQ(c->Values, (QStringList{"a", ""}));
    EXPECT_TRUE(c->MatchCase && c->MatchWhole && c->MatchNot && c->ExcludeStart && c->ExcludeEnd);
    EXPECT_EQ(c->Changed, 2);
    EXPECT_EQ(c->Level, 1);
    // Preset is the one flag set above that does not travel with a copy.
    EXPECT_FALSE(c->Preset);
    EXPECT_EQ(copy.FieldMap, source.FieldMap);

    // Blank means that no value holds text: no values at all, one empty value or two empty ones
    // count alike, for ranges too. Text in either place is enough to make the item count.
    TFilterItem blank;
    EXPECT_TRUE(blank.IsBlank());
    blank.Values = {"", ""};
    EXPECT_TRUE(blank.IsBlank());
    blank.Values = {"", "x"};
    EXPECT_FALSE(blank.IsBlank());
    blank.Kind = fkRange;
    blank.Values = {"", ""};
    EXPECT_TRUE(blank.IsBlank());
    blank.Values = {""};
    EXPECT_TRUE(blank.IsBlank());
    blank.Values = {"", "x"};
    EXPECT_FALSE(blank.IsBlank());
    blank.Values = {"x"};
    EXPECT_FALSE(blank.IsBlank());

    EXPECT_EQ(SpaceString(3), "   ");
    EXPECT_EQ(SpaceString(0), "");
    EXPECT_EQ(SpaceString(-2), "");
}

// A closed table with persistent fields is enough to bind a list.
struct FieldSet
{
    // The fields differ in what SQL can do with them: Name_ and Price_ are plain, Total_ is
    // calculated and Notes_ is a memo. The second table holds the field that a FieldMap entry
    // leads to.
    FieldSet()
    {
        table.SetTableName("Catalog");
        table.CreateField("Name_", ftString, 40);
        table.CreateField("Price_", ftFloat);
        table.CreateField("Total_", ftFloat, 0, fkCalculated);
        table.CreateField("Notes_", ftMemo);
        other.SetTableName("Times");
        other.CreateField("Start_Time_", ftDateTime);
    }
    TTable table;
    TTable other;
};

TEST_F(FilterModelTest, BindingFindsFieldsThroughTheMapAndMarksThem)
{
    FieldSet fields;
    TFilterList list;
    list.AddValue("name_", "x");
    list.AddValue("Work_Date", "1/1/2000");
    list.AddValue("Missing", "x");

    // A name without a field is no error: the item stays in the list with a null Field, so code
    // that uses Field after binding must allow for null.
    list.BindDataSet(&fields.table);
    EXPECT_EQ(list.DataSet, &fields.table);
    EXPECT_FALSE(list.IsFilterTable);
    EXPECT_EQ(list.GetItem(0)->Field, fields.table.FindField("Name_"));
    EXPECT_EQ(list.GetItem(1)->Field, nullptr);
    EXPECT_EQ(list.GetItem(2)->Field, nullptr);
    // Just bit 2 of the tag is tested, the mark binding puts on a field that has a condition.
    // Price_ has none and stays unmarked.
    EXPECT_EQ(fields.table.FindField("Name_")->Tag() & 2, 2);
    EXPECT_EQ(fields.table.FindField("Price_")->Tag() & 2, 0);

    // The fields are looked up during binding, so the mapped dataset and the map are set first and
    // the list is bound again. Work_Date then leads to Start_Time_ in the other table, while name_
    // is still found in the main one.
    list.MappedDataSet = &fields.other;
    list.FieldMap << "Work_Date=Start_Time_";
    list.BindDataSet(&fields.table);
    EXPECT_EQ(list.GetItem(0)->Field, fields.table.FindField("Name_"));
    EXPECT_EQ(list.GetItem(1)->Field, fields.other.FindField("Start_Time_"));
    EXPECT_EQ(fields.other.FindField("Start_Time_")->Tag() & 2, 2);

    // Unbinding clears the field of every item, also the one found through MappedDataSet, which is
    // itself still set. No item is left pointing into a dataset the list has let go.
    list.BindDataSet(nullptr);
    EXPECT_EQ(list.DataSet, nullptr);
    EXPECT_EQ(list.GetItem(0)->Field, nullptr);
    EXPECT_EQ(list.GetItem(1)->Field, nullptr);

    TFilterTable filterTable;
    filterTable.SetTableName("Log");
    // A filter table is recognised by its type, and the list takes over the table's name.
    list.BindDataSet(&filterTable);
    EXPECT_TRUE(list.IsFilterTable);
    EXPECT_EQ(list.TableName, "Log");
}

TEST_F(FilterModelTest, ScanQueryFieldNamesDependOnTheDatabaseKind)
{
    FieldSet fields;
    TFilterList list;
    list.AddValue("Name_", "x");
    list.AddValue("Total_", "1");
    list.AddValue("Notes_", "y");
    list.AddValue("Gone_", "z");
    list.BindDataSet(&fields.table);

    QString text;
    IsSQL = false;
    // Names come in lower case, joined by line feeds with none at the end, and replace what the
    // text held. Without SQL both calls give the same four names, even gone_, which has no field.
    list.QueryFieldNames(text);
    EXPECT_EQ(text, "name_\ntotal_\nnotes_\ngone_");
    list.AllFieldNames(text);
    EXPECT_EQ(text, "name_\ntotal_\nnotes_\ngone_");

    IsSQL = true;
    // With SQL the two calls part: this one gives the calculated field and the name without a
    // field, AllFieldNames gives the plain field, and the memo field notes_ is in neither.
    list.QueryFieldNames(text);
    EXPECT_EQ(text, "total_\ngone_");
    list.AllFieldNames(text);
    EXPECT_EQ(text, "name_");
}

TEST_F(FilterModelTest, AllItemsInSQLAsksTheDataSetServices)
{
    FieldSet fields;
    TFilterList list;
    list.AddValue("Name_", "x");
    list.BindDataSet(&fields.table);
    EXPECT_TRUE(list.AllItemsInSQL());

    list.AddValue("Total_", "1");
    // The item was added after the last binding and has no Field until the list is bound again.
    list.BindDataSet(&fields.table);
    EXPECT_FALSE(list.AllItemsInSQL()); // no SQL for it

    // The hook answers for one field and leaves the text empty for others, which stands for "no
    // SQL". The next call gives true without a new binding, so the services are asked at each call
    // and no earlier answer is kept.
    services.OnCalcFieldSQL = [](TFilterItem* item, TDataSet*, QString& sql) {
        if (item->FieldName == "Total_")
            sql = "(Price_ * 2 = 1)";
    };
    EXPECT_TRUE(list.AllItemsInSQL());

    // One item without a field turns the answer for the whole list to false, although Name_ and
    // Total_ both have SQL.
    list.AddValue("Gone_", "z");
    list.BindDataSet(&fields.table);
    EXPECT_FALSE(list.AllItemsInSQL()); // an unbound item never is
}

TEST_F(FilterModelTest, ExtraConditionsComeFromTheServicesAndTheBypassedRange)
{
    TFilterTable table;
    table.SetTableName("Log");
    table.CreateField("Status_", ftString, 20);
    table.CreateField("Owner_", ftString, 20);
    table.CreateField("Title_", ftString, 60);

    TFilterList& own = *table.Filters;
    own.AddValue("Title_", "x");
    own.BindDataSet(&table);

    // No extra list, no bypass: nothing is merged.
    EXPECT_FALSE(own.MergeExtraFilters(true));
    EXPECT_FALSE(own.HasHookFilters());
    int index = -1;
    // With nothing merged the search falls back to the list's own items, so Title_ is found at 0
    // and Status_ is not found.
    EXPECT_FALSE(own.IndexOfMergedField("Status_", index));
    EXPECT_TRUE(own.IndexOfMergedField("Title_", index));
    EXPECT_EQ(index, 0);

    TFilterList extra;
    extra.IsMergedList = true;
    // Both items stand at level 1, which makes them alternatives: Open or New. Merging must keep
    // them at one common level, or they would turn into two conditions that must both hold.
    extra.AddValue("Status_", "Open")->Level = 1;
    extra.AddValue("Status_", "New")->Level = 1;
    services.OnExtraFilters = [&](TDataSet* dataSet) { return dataSet == &table ? &extra : nullptr; };

    IsSQL = true; // the index is bypassed
    table.SetIndexName("_OWNER_IDX");
    table.RangeFilters->AddValue("Owner_", "jdoe");

    // The bypassed range comes first at level 1, and the extra items are moved below it, from 1 to
    // 2, still side by side. False leaves out the list's own Title_ item.
    ASSERT_TRUE(own.MergeExtraFilters(false));
    EXPECT_EQ(Levels(*own.MergedList()), (QList<int>{1, 2, 2}));
    EXPECT_EQ(FieldNames(*own.MergedList()), (QStringList{"Owner_", "Status_", "Status_"}));
    EXPECT_EQ(own.MergedList()->GetItem(0)->Field, table.FindField("Owner_"));

    // With true the own items go below the rest, so Title_ moves from level 1 to 3. Each call
    // builds the merged list anew: it goes from three items to four here and to two in the last
    // step.
    ASSERT_TRUE(own.MergeExtraFilters(true));
    EXPECT_EQ(Levels(*own.MergedList()), (QList<int>{1, 2, 2, 3}));
    // Now the search runs over the merged list, ignoring case, and gives the first of the two
    // Status_ items, the one after Owner_.
    EXPECT_TRUE(own.IndexOfMergedField("status_", index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(own.HasHookFilters());

    // A range list and a merged list never merge themselves.
    EXPECT_FALSE(table.RangeFilters->MergeExtraFilters(true));
    EXPECT_FALSE(own.MergedList()->MergeExtraFilters(true));

    // The merged fields are marked too.
    own.BindDataSet(&table);
    EXPECT_EQ(table.FindField("Owner_")->Tag() & 2, 2);
    EXPECT_EQ(table.FindField("Status_")->Tag() & 2, 2);

    // Without bypass the range stays with the engine.
    IsSQL = false;
    ASSERT_TRUE(own.MergeExtraFilters(false));
    EXPECT_EQ(FieldNames(*own.MergedList()), (QStringList{"Status_", "Status_"}));
}

TEST_F(FilterModelTest, HasFiltersCountsTheServicesOnlyForAnEmptyList)
{
    FieldSet fields;
    TFilterList list;
    list.BindDataSet(&fields.table);
    EXPECT_FALSE(list.HasFilters());

    TFilterList extra;
    services.OnExtraFilters = [&](TDataSet*) { return &extra; };
    // The services do hand out a list now, but an empty one is no filter; it begins to count with
    // its first item.
    EXPECT_FALSE(list.HasFilters());
    extra.AddValue("Name_", "x");
    EXPECT_TRUE(list.HasFilters());
    EXPECT_TRUE(list.HasHookFilters());

    // The hook is still set and would still return its list, but without a dataset there is
    // nothing to ask it about.
    list.BindDataSet(nullptr);
    EXPECT_FALSE(list.HasHookFilters());

    services.OnExtraFilters = {};
    EXPECT_FALSE(list.HasFilters());
    // An own item is enough for HasFilters, with no dataset bound and no hook set.
    list.AddValue("Name_", "y");
    EXPECT_TRUE(list.HasFilters());
}

// --- INI form ----------------------------------------------------------------------

TFilterList* SampleList()
{
    // Five items that together use each part of the stored form; the caller owns the list. The
    // levels come out as 1, 2, 3, 1, 2: Owner_ is put back from 4 to 1, and Title_, added after
    // it, goes one deeper to 2.
    auto* list = new TFilterList;
    list->AddValue("Status_", "Open")->MatchWhole = true;
    TFilterItem* values = list->AddValue("Category_", "A");
    values->Kind = fkValueList;
    values->Values = {"A", "B", "C"};
    TFilterItem* range = list->AddRange("Priority_", "1", "3");
    range->ExcludeEnd = true;
    range->MatchNot = true;
    TFilterItem* changed = list->AddValue("Owner_", "x");
    changed->Level = 1;
    changed->Changed = 1;
    changed->MatchCase = true;
    // The second value is taken off again, leaving a range with a start alone. That differs from a
    // range whose end is empty and must stay different through a save.
    list->AddRange("Title_", "M", "")->Values = QStringList{"M"};
    return list;
}

// The number after a name is the item's position, from 1. The first section holds each first
// value, the second just what departs from the defaults. A level is written when it differs from
// the position: Category_.2 at level 2 has none, Owner_.4 at level 1 does. Title_.5 has no
// RangeEnd because it has one value. Order counts, since tests compare whole lines.
const QStringList SampleText = {
    "[Log:Filters]",
    "Status_.1=Open",
    "Category_.2=A",
    "Priority_.3=1",
    "Owner_.4=x",
    "Title_.5=M",
    "",
    "[Log:Filters.Detail]",
    "Status_.1.MatchWhole=-1",
    "Category_.2.Type=1",
    "Category_.2.2=B",
    "Category_.2.3=C",
    "Category_.2.Count=3",
    "Priority_.3.Type=2",
    "Priority_.3.RangeEnd=3",
    "Priority_.3.ExcludeEnd=-1",
    "Priority_.3.MatchNot=-1",
    "Owner_.4.MatchCase=-1",
    "Owner_.4.Changed=1",
    "Owner_.4.Level=1",
    "Title_.5.Type=2",
    "Title_.5.Level=2",
};

TEST_F(FilterModelTest, SavingWritesTheTwoSections)
{
    std::unique_ptr<TFilterList> list(SampleList());
    std::unique_ptr<TIniMemo> memo(NewMemo());
    list->SaveToIni(memo.get(), "Log");
    EXPECT_EQ(memo->Lines, SampleText);

    // A list of plain added values writes no levels.
    TFilterList plain;
    // The levels 1, 2, 3 equal the positions, so there is no detail to store and the detail
    // section is left out altogether. An empty view name also drops the colon from the section
    // name.
    plain.AddValue("A", "1");
    plain.AddValue("B", "2");
    plain.AddValue("C", "3");
    std::unique_ptr<TIniMemo> other(NewMemo());
    plain.SaveToIni(other.get(), "");
    EXPECT_EQ(other->Lines, (QStringList{"[Filters]", "A.1=1", "B.2=2", "C.3=3"}));
    TFilterList back;
    back.LoadFromIni(other.get(), "");
    EXPECT_EQ(Levels(back), (QList<int>{1, 2, 3}));
}

TEST_F(FilterModelTest, SavingReplacesOldSectionsWithIdenticalText)
{
    std::unique_ptr<TFilterList> list(SampleList());
    std::unique_ptr<TIniMemo> memo(NewMemo());
    // The old sections lie between two foreign ones and hold an item the new list lacks, so a
    // leftover line or a damaged neighbour would show.
    memo->Lines = QStringList{"[View]", "Title=Mine", "", "[Log:Filters]", "Old.1=x", "",
                              "[Log:Filters.Detail]", "Old.1.Type=1", "Old.1.Count=1", "",
                              "[Other]", "Key=1"};
    list->SaveToIni(memo.get(), "Log");
    // Earlier sections stay; the filter sections are written anew at the end.
    EXPECT_EQ(memo->Lines.mid(0, 7),
              (QStringList{"[View]", "Title=Mine", "", "[Other]", "Key=1", "", "[Log:Filters]"}));
    EXPECT_EQ(memo->Lines.mid(6), SampleText);

    // Saving the same list again writes the same sections.
    QStringList filters, detail;
    memo->ReadSectionLines("Log:Filters", filters);
    memo->ReadSectionLines("Log:Filters.Detail", detail);
    list->SaveToIni(memo.get(), "Log");
    QStringList again;
    memo->ReadSectionLines("Log:Filters", again);
    EXPECT_EQ(again, filters);
    memo->ReadSectionLines("Log:Filters.Detail", again);
    EXPECT_EQ(again, detail);
    EXPECT_EQ(memo->ReadString("View", "Title", ""), "Mine");
    EXPECT_EQ(memo->ReadString("Other", "Key", ""), "1");

    EraseFilterSections(memo.get(), "Log");
    EXPECT_EQ(memo->FindSection("Log:Filters"), -1);
    EXPECT_EQ(memo->FindSection("Log:Filters.Detail"), -1);
    EXPECT_NE(memo->FindSection("View"), -1);
}

TEST_F(FilterModelTest, FilesTakeTheFileFormOfBooleans)
{
    const QString file = vesktest::newTempDir("ini") + "/view.zvl";
    {
        // The block ends the memo's life before the file is read back as plain bytes.
        TIniMemo ini(file);
        std::unique_ptr<TFilterList> list(SampleList());
        list->SaveToIni(&ini, "Log");
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The text "MatchWhole=1" does not occur in "MatchWhole=-1", so this fails if the memo form
    // gets into a file.
    EXPECT_TRUE(text.contains("Status_.1.MatchWhole=1")) << text.toStdString();
    EXPECT_TRUE(text.contains("Priority_.3.ExcludeEnd=1"));

    TIniMemo ini(file);
    TFilterList back;
    back.LoadFromIni(&ini, "Log");
    ASSERT_EQ(back.Count(), 5);
    EXPECT_TRUE(back.GetItem(0)->MatchWhole);
    EXPECT_TRUE(back.GetItem(2)->ExcludeEnd);
}

TEST_F(FilterModelTest, LoadingGivesBackWhatWasSaved)
{
    std::unique_ptr<TFilterList> list(SampleList());
    std::unique_ptr<TIniMemo> memo(NewMemo());
    list->SaveToIni(memo.get(), "Log");

    TFilterList back;
    // Loading replaces the content, so this item must not survive; the count below would be six
    // instead of five.
    back.AddValue("Stale", "x");
    back.LoadFromIni(memo.get(), "Log");
    ASSERT_EQ(back.Count(), list->Count());
    for (int i = 0; i < list->Count(); ++i) {
        const TFilterItem* a = list->GetItem(i);
        const TFilterItem* b = back.GetItem(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(b->FieldName, a->FieldName);
        EXPECT_EQ(b->Values, a->Values);
        EXPECT_EQ(b->Kind, a->Kind);
        // This covers both ways a level comes back: from a Level line for Owner_ and Title_, and
        // from the position for the other three.
        EXPECT_EQ(b->Level, a->Level);
        EXPECT_EQ(b->MatchCase, a->MatchCase);
        EXPECT_EQ(b->MatchWhole, a->MatchWhole);
        EXPECT_EQ(b->MatchNot, a->MatchNot);
        EXPECT_EQ(b->Changed, a->Changed);
        EXPECT_EQ(b->ExcludeStart, a->ExcludeStart);
        EXPECT_EQ(b->ExcludeEnd, a->ExcludeEnd);
        EXPECT_EQ(b->List, &back);
    }
    // The one-value range stays a one-value range.
    EXPECT_EQ(back.GetItem(4)->Values, QStringList{"M"});
}

TEST_F(FilterModelTest, LoadingToleratesOddKeysAndMapsOldNames)
{
    std::unique_ptr<TIniMemo> memo(NewMemo());
    // One oddity per line: a key without a number, an old field name, a kind no list uses, and a
    // second old name in other letter case. The detail section adds a level that is not a number.
    memo->Lines = QStringList{"[Q:Filters]", "NoDot=[$Today]", "customer_.2=abc", "Odd.3=v", "Res_Update_.4=x",
                              "", "[Q:Filters.Detail]", "Odd.3.Type=7", "customer_.2.Level=x"};
    TFilterList list;
    list.LoadFromIni(memo.get(), "Q");
    ASSERT_EQ(list.Count(), 4);
    // Names load in the program's form: an old name as its current one (ignoring case),
    // any other under the name rule.
    EXPECT_EQ(list.GetItem(0)->FieldName, "NoDot_");
    // The older variable form loses its dollar sign on loading: [$Today] becomes [Today].
    EXPECT_EQ(list.GetItem(0)->Values, QStringList{"[Today]"});
    EXPECT_EQ(list.GetItem(1)->FieldName, "Company_");
    EXPECT_EQ(list.GetItem(1)->Level, 2); // a level that is no number takes the position
    EXPECT_EQ(list.GetItem(2)->FieldName, "Odd_");
    // The unknown kind is kept as stored, but its value is not loaded, so the item stays in its
    // place with nothing to compare.
    EXPECT_EQ(list.GetItem(2)->Kind, 7);
    EXPECT_TRUE(list.GetItem(2)->Values.isEmpty());
    EXPECT_EQ(list.GetItem(3)->FieldName, "Resolution_Date_");

    // A missing section is no error: the list just ends up empty, and the four items from before
    // are gone.
    memo->Lines.clear();
    list.LoadFromIni(memo.get(), "Q");
    EXPECT_EQ(list.Count(), 0);
}

// A value list's "Count" is only text: a damaged one reads the values the section holds
// and no more. Values that look like quotes or the older variable form load as saved.
TEST_F(FilterModelTest, LoadingTrustsNoCountAndKeepsValuesAsSaved)
{
    std::unique_ptr<TIniMemo> memo(NewMemo());
    // The detail section has three lines, so at most 1 + 3 = 4 values are read, however large the
    // count is. Taken at its word, the count would ask for over two billion.
    memo->Lines = QStringList{"[Q:Filters]", "Status_.1=Open", "", "[Q:Filters.Detail]",
                              "Status_.1.Type=1", "Status_.1.2=Hold", "Status_.1.Count=2147483647"};
    TFilterList list;
    list.LoadFromIni(memo.get(), "Q");
    ASSERT_EQ(list.Count(), 1);
    // The first value and at most one more per line of the detail section.
    EXPECT_EQ(list.GetItem(0)->Values.size(), 4);
    EXPECT_EQ(list.GetItem(0)->Values.mid(0, 2), (QStringList{"Open", "Hold"}));

    TFilterList saved;
    // Quotes are kept as part of the value, and "[$5 off" has no closing bracket, so it is not
    // taken for a variable. The third value has the full form and does change.
    saved.AddValue("Title_", "'open'");
    saved.AddValue("Project_", "[$5 off");
    saved.AddValue("Due_", "[$Today]");
    std::unique_ptr<TIniMemo> round(NewMemo());
    saved.SaveToIni(round.get(), "R");
    TFilterList back;
    back.LoadFromIni(round.get(), "R");
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.GetItem(0)->Values, QStringList{"'open'"});
    EXPECT_EQ(back.GetItem(1)->Values, QStringList{"[$5 off"});
    EXPECT_EQ(back.GetItem(2)->Values, QStringList{"[Today]"}); // the older form of a variable
}

// A stored filter nests groups of alternatives at most MaxFilterLevel deep: deeper
// (each group an OR whose last alternative holds the next) is refused as damaged at once
// and leaves the list empty. A chain of conditions AND-ed one below the other nests
// nothing however long, and stored levels far beyond the items count only by their
// order: those texts load whole, such levels made consecutive.
TEST_F(FilterModelTest, FiltersNestedBeyondTheBoundAreDamaged)
{
    // Without a detail section each level is the item's position, so item i stands one below item
    // i - 1.
    auto chain = [](int items) {
        QStringList lines{"[D:Filters]"};
        for (int i = 1; i <= items; ++i)
            lines << QStringLiteral("Qty_.%1=%1").arg(i);
        return lines;
    };
    // Two alternatives at each of the levels 1 to Depth.
    auto alternatives = [](int depth) {
        QStringList lines{"[D:Filters]"};
        QStringList detail{"[D:Filters.Detail]"};
        for (int i = 1; i <= 2 * depth; ++i) {
            lines << QStringLiteral("Qty_.%1=%1").arg(i);
            detail << QStringLiteral("Qty_.%1.Level=%2").arg(i).arg((i + 1) / 2);
        }
        return lines + detail;
    };
    struct Case
    {
        const char* name;
        QStringList lines;
        int loaded; // -1: damaged
        int lastLevel;
    };
    // The two cases of alternatives stand on either side of the bound, so a limit off by one fails
    // one of them. The huge levels show the renumbering: 100,000,000 after level 1 loads as 2, and
    // 2147483647 on the first item loads as 1.
    const Case cases[] = {
        {"20,000 items, each one deeper", chain(20000), 20000, 20000},
        {"groups of alternatives one past the bound", alternatives(MaxFilterLevel + 1), -1, 0},
        {"groups of alternatives as deep as allowed", alternatives(MaxFilterLevel), 2 * MaxFilterLevel, MaxFilterLevel},
        {"a level of 100,000,000", {"[D:Filters]", "Qty_.1=1", "Qty_.2=2", "[D:Filters.Detail]", "Qty_.2.Level=100000000"}, 2, 2},
        {"a level of 2147483647", {"[D:Filters]", "Qty_.1=1", "[D:Filters.Detail]", "Qty_.1.Level=2147483647"}, 1, 1},
        {"20,000 items side by side", [&] {
             QStringList lines = chain(20000);
             lines << "[D:Filters.Detail]";
             for (int i = 1; i <= 20000; ++i)
                 lines << QStringLiteral("Qty_.%1.Level=1").arg(i);
             return lines;
         }(), 20000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TIniMemo> memo(NewMemo());
        memo->Lines = c.lines;
        TFilterList list;
        // Gives the list something to lose: a refused load must leave it empty, not with its
        // former item.
        list.AddValue("Old_", "x");
        try {
            list.LoadFromIni(memo.get(), "D");
            // This also catches a damaged text that loads, since no count equals -1. The handler
            // below catches the reverse, a good text that is refused.
            ASSERT_EQ(list.Count(), c.loaded);
            EXPECT_EQ(list.GetItem(list.Count() - 1)->Level, c.lastLevel);
        } catch (const EDamagedIni& e) {
            EXPECT_EQ(c.loaded, -1) << e.Message().toStdString();
            EXPECT_EQ(e.Reason(), QStringLiteral("its filter is nested deeper than 256 levels"));
            EXPECT_EQ(list.Count(), 0);
        }
    }
}

// What the add operations write reads back whole, however many conditions they AND:
// 300 values added one below the other, the words of a text one per item.
TEST_F(FilterModelTest, LongChainsTheAddOperationsWriteReadBack)
{
    // 300 is more than the 256 levels allowed for nested groups, so a check that counted plain
    // levels would refuse this chain. The words all differ because AddValues drops repeats.
    QStringList words;
    for (int i = 0; i < 300; ++i)
        words << QStringLiteral("w%1").arg(i);
    TFilterList added;
    for (const QString& w : words)
        added.AddValue("Name_", w);
    TFilterList split;
    split.AddValues("Name_", words.join(QLatin1Char(' ')), 1);
    for (TFilterList* written : {&added, &split}) {
        std::unique_ptr<TIniMemo> memo(NewMemo());
        written->SaveToIni(memo.get(), "L");
        TFilterList back;
        back.LoadFromIni(memo.get(), "L");
        ASSERT_EQ(back.Count(), 300);
        for (int i = 0; i < 300; ++i) {
            EXPECT_EQ(back.GetItem(i)->Level, i + 1);
            EXPECT_EQ(back.GetItem(i)->Values, QStringList{words[i]});
        }
        // Each level holds a single item and so no alternatives: 300 levels still count as one
        // group.
        EXPECT_EQ(back.GroupNesting(), 1);
    }
}

// Kinds come from the registered fields of the list's table (or the open dataset);
// without them values are stored as typed.
TEST_F(FilterModelTest, DatesAndTimesAreStoredAsDayNumbers)
{
    // The table name alone is enough to find the registered kinds; no dataset is bound here.
    TFilterList list;
    list.TableName = "KindsTest";
    list.AddValue("Due_", "1/1/2000");
    list.AddRange("Due_", "[Today]-1", "12/31/2000")->ExcludeEnd = true;
    list.AddValue("Stamp_", "1/1/2000 2:30:00 PM");
    list.AddValue("Stamp_", "1/2/2000");
    list.AddValue("Clock_", "6:00:00 PM");
    list.AddValue("Due_", "not a date");
    list.AddValue("Name_", "1/1/2000");

    std::unique_ptr<TIniMemo> plain(NewMemo());
    list.SaveToIni(plain.get(), "V");
    EXPECT_EQ(plain->ReadString("V:Filters", "Due_.1", ""), "1/1/2000");

    RegisteredKinds kinds("KindsTest", {{"Due_", ftDate}, {"Stamp_", ftDateTime}, {"Clock_", ftTime}, {"Name_", ftString}});
    // The items have been through one save with no kinds registered. Setting the kind back to 0
    // lets the next save look it up again.
    for (int i = 0; i < list.Count(); ++i)
        list.GetItem(i)->FieldKind = 0;
    std::unique_ptr<TIniMemo> memo(NewMemo());
    list.SaveToIni(memo.get(), "V");
    // Day numbers count from 30 December 1899, so 1 January 2000 is 36526, and 31 December of that
    // leap year is 36526 + 365 = 36891. The time is the fraction: 14.5 / 24 = 0.6041666667 for
    // 2:30 PM and 18 / 24 = 0.75 for 6 PM. Text that is no date, such as [Today]-1, stays as
    // typed, even when the other end of the range is converted.
    EXPECT_EQ(memo->ReadString("V:Filters", "Due_.1", ""), "36526");
    EXPECT_EQ(memo->ReadString("V:Filters", "Due_.2", ""), "[Today]-1");
    EXPECT_EQ(memo->ReadString("V:Filters.Detail", "Due_.2.RangeEnd", ""), "36891");
    EXPECT_EQ(memo->ReadString("V:Filters", "Stamp_.3", ""), "36526.6041666667");
    EXPECT_EQ(memo->ReadString("V:Filters", "Stamp_.4", ""), "36527");
    EXPECT_EQ(memo->ReadString("V:Filters", "Clock_.5", ""), "0.75");
    EXPECT_EQ(memo->ReadString("V:Filters", "Due_.6", ""), "not a date");
    EXPECT_EQ(memo->ReadString("V:Filters", "Name_.7", ""), "1/1/2000");

    TFilterList back;
    // The name must be set before loading. Without the kinds the stored numbers could not be told
    // from typed ones and would stay 36526 and the like.
    back.TableName = "KindsTest";
    back.LoadFromIni(memo.get(), "V");
    ASSERT_EQ(back.Count(), 7);
    EXPECT_EQ(back.GetItem(0)->Values, QStringList{"1/1/2000"});
    EXPECT_EQ(back.GetItem(1)->Values, (QStringList{"[Today]-1", "12/31/2000"}));
    // A date-time keeps its time of day.
    EXPECT_EQ(back.GetItem(2)->Values, QStringList{"1/1/2000 2:30:00 PM"});
    EXPECT_EQ(back.GetItem(3)->Values, QStringList{"1/2/2000"});
    EXPECT_EQ(back.GetItem(4)->Values, QStringList{"6:00:00 PM"});
    EXPECT_EQ(back.GetItem(5)->Values, QStringList{"not a date"});
    EXPECT_EQ(back.GetItem(0)->FieldKind, ftDate);
}

TEST_F(FilterModelTest, StoredNumbersUseAPointWhateverTheDecimalSeparator)
{
    // The comma and the point swap their usual roles here. Written with these settings, the stored
    // fraction would get a comma and the file could not be read under others.
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ShortDateFormat = "d.m.yyyy";
    FormatSettings.DateSeparator = '.';
    RegisteredKinds kinds("KindsTest", {{"Stamp_", ftDateTime}, {"Clock_", ftTime}});
    TFilterList list;
    list.TableName = "KindsTest";
    list.AddValue("Stamp_", "1.1.2000 14:30:00");
    list.AddValue("Clock_", "18:00:00");
    std::unique_ptr<TIniMemo> memo(NewMemo());
    list.SaveToIni(memo.get(), "V");
    EXPECT_EQ(memo->ReadString("V:Filters", "Stamp_.1", ""), "36526.6041666667");
    EXPECT_EQ(memo->ReadString("V:Filters", "Clock_.2", ""), "0.75");

    TFilterList back;
    back.TableName = "KindsTest";
    back.LoadFromIni(memo.get(), "V");
    const TDateTime stamp = StrToDateTime(back.GetItem(0)->Values.at(0));
    // 14.5 / 24 has no end in decimals and is stored with ten of them, so the time comes back
    // rounded and is compared with a tolerance, not for equality.
    EXPECT_NEAR(stamp, EncodeDate(2000, 1, 1) + EncodeTime(14, 30, 0, 0), 1e-9);
    EXPECT_NEAR(StrToTime(back.GetItem(1)->Values.at(0)), 0.75, 1e-9);
}

} // namespace

// A saved view means after loading what it meant before saving: field names with dots,
// ranges with an open end. What the form cannot hold is refused with a message naming
// the field, and the sections already there stay as they were.
TEST_F(FilterModelTest, SavedListsMeanWhatTheyMeantOrAreRefused)
{
    struct Item
    {
        QString field;
        unsigned char kind;
        QStringList values;
        bool excludeEnd;
    };
    // Dots in a name look like the dot before the position: the second item is stored under
    // "A.1_.2", so the key has to be split at its last dot. The four ranges differ in which ends
    // are given, empty or absent, and each must come back with the same number of values.
    const QList<Item> kept = {
        {"Log.Status_", fkSingleValue, {"Open"}, false},
        {"A.1_", fkSingleValue, {"x"}, false},
        {"Title_", fkRange, {"a", ""}, true},
        {"Title_", fkRange, {"", ""}, false},
        {"Title_", fkRange, {"", "b"}, false},
        {"Title_", fkRange, {"m"}, false},
        {"T.x.9_", fkValueList, {"p", "", "q r"}, false},
    };
    TFilterList list;
    for (const Item& k : kept) {
        TFilterItem* item = list.AddValue(k.field, QString());
        item->Kind = k.kind;
        item->Values = k.values;
        item->ExcludeEnd = k.excludeEnd;
    }
    std::unique_ptr<TIniMemo> memo(NewMemo());
    list.SaveToIni(memo.get(), "V");
    TFilterList back;
    back.LoadFromIni(memo.get(), "V");
    ASSERT_EQ(back.Count(), kept.size());
    for (int i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.GetItem(i)->FieldName, kept.at(i).field);
        EXPECT_EQ(back.GetItem(i)->Kind, kept.at(i).kind);
        EXPECT_EQ(back.GetItem(i)->Values, kept.at(i).values);
        EXPECT_EQ(back.GetItem(i)->ExcludeEnd, kept.at(i).excludeEnd);
    }

    // The memo already holds the sections of the good list under the same view name. A save that
    // erased them before checking the new list would lose the user's stored filter.
    const QStringList before = memo->Lines;
    const QList<std::pair<QString, QString>> refused = {
        {"Memo_", "first\r\nsecond"}, {"Memo_", "first\nsecond"}, {"Memo_", "a\r"},
        {"Two\r\nLines", "x"},        {"a=b", "x"},                {"[Section", "x"},
        {" Blank", "x"},
    };
    for (const auto& [field, value] : refused) {
        SCOPED_TRACE(field.toStdString() + " / " + value.toStdString());
        TFilterList bad;
        // A sound item goes first, so that a save that writes as it checks would leave a trace.
        // The bad value is the range's end, which shows that later values are checked as well as
        // the first.
        bad.AddValue("Fine_", "ok");
        bad.AddRange(field, "a", value);
        try {
            bad.SaveToIni(memo.get(), "V");
            ADD_FAILURE() << "saved";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("The filter on the field \"") + field + "\" cannot be saved: "))
                << e.Message().toStdString();
        }
        EXPECT_EQ(memo->Lines, before);
    }

    // Keys of older files read as they always did, the names in the program's form.
    std::unique_ptr<TIniMemo> old(NewMemo());
    // A part after the dot that is no number is dropped too, so Odd.Key loads as Odd_. The list
    // still holds the seven items from above, which this load replaces.
    old->Lines = QStringList{"[O:Filters]", "Status_.1=Open", "Odd.Key=v", "Plain=w"};
    back.LoadFromIni(old.get(), "O");
    EXPECT_EQ(FieldNames(back), (QStringList{"Status_", "Odd_", "Plain_"}));
}
