// The condition tree and the filter dialog on a real SQLite request table: conditions
// added through the dialog with AND and OR anchors, moved with their sub-conditions,
// removed with promotion, saved and loaded again. Every filter built selects exactly the
// requests that the equivalent SQL WHERE selects on the same file.
#include "bench/benchsupport.h"
#include "controls/data/veskdblist.h"
#include "controls/data/vesklookuplist.h"
#include "controls/data/zorvinccombo.h"
#include "controls/filter/filterdefform.h"
#include "controls/filter/zorvcondition.h"
#include "data/filter/filteritem.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/ui/dialogseam.h"

#include "fixedlocale.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QListWidgetItem>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

// Each test gets a new server directory with 60 requests and a condition tree bound to that table.
// Add builds conditions the way a user would, through the dialog. FilteredIDs runs the tree's
// conditions as a filter on the table, and SqlIDs asks the same files with a separate query, so
// two independent ways of selecting can be compared as sorted lists of IDs.
class ConditionTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        RegisterSchema();
        dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("tree")));
        log.SetDatabaseName(dir);
        log.SetTableName(tnLog);
        log.Open();
        benchsupport::FillRequests(log.Database(), 60);
        // The requests are written through the database, so the table is closed and opened again
        // to start from the filled state.
        log.Close();
        log.Open();
        tree.DataSet = &log;
        tree.TitleSuffix = QStringLiteral("Filter");
        tree.resize(420, 200);
    }
    void TearDown() override { TDialogSeam::Reset(); }

    TField* Field(const QString& name) { return log.FieldByName(name); }
    // The rows of the tree quote the display label and not the field name, so expected texts are
    // built with this.
    QString Label(const QString& name) { return Field(name)->DisplayLabel(); }

    // Adds a condition through the dialog: the values typed into the list, anchored on the
    // row AnchorRow (-1: the selected one), AND or OR.
    void Add(const QString& FieldName, const QStringList& Values, int AnchorRow, bool And)
    {
        // The handler only waits in the queue here. It runs when EditCondition opens the dialog
        // below, so it has to be queued first.
        TDialogSeam::QueueDialogHandler([Values, And](QDialog& d) {
            auto& form = static_cast<TFilterDefForm&>(d);
            // Leaves one blank row after the values. The blank row is not stored: the values 1 and
            // 2 fill two of three rows and the condition reads "= 1, 2".
            form.ValueList->SetRowCount(int(Values.size()) + 1);
            for (int i = 0; i < Values.size(); ++i)
                form.ValueList->SetCells(0, i, Values[i]);
            (And ? form.ANDButton : form.ORButton)->setChecked(true);
            form.OKButton->click();
            return d.result();
        });
        const int changes = changed;
        tree.OnChanged = [this](TZorvCondition*) { ++changed; };
        // Null in place of an item asks for a new condition instead of a change to an existing
        // one.
        tree.EditCondition(nullptr, Field(FieldName), AnchorRow);
        // Adding a condition has to report exactly one change, however many steps the tree takes
        // inside.
        EXPECT_EQ(changed, changes + 1);
    }

    std::vector<int> FilteredIDs()
    {
        // The conditions have to be in the table's own filter list before Reapply uses them, and
        // the view is refreshed before it is read. The filter stays on the table afterwards.
        tree.SaveFilters(log.Filters.get());
        log.Reapply();
        log.RefreshView();
        std::vector<int> ids;
        for (log.First(); !log.Eof(); log.Next())
            ids.push_back(log.FieldByName(fn_ID)->AsInteger());
        // The view has its own order, so the IDs are sorted to match the ORDER BY in SqlIDs.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<int> SqlIDs(const QString& Where)
    {
        TQuery q;
        q.SetDatabaseName(dir);
        // The arg call with three strings replaces the places in one pass, so %1 is filled both
        // times and a percent sign inside Where is left alone.
        q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %1").arg(fn_ID, tnLog, Where)};
        q.Open();
        std::vector<int> ids;
        for (; !q.Eof(); q.Next())
            ids.push_back(q.Fields(0)->AsInteger());
        return ids;
    }
    QString Is(const QString& FieldName, const QString& Value) { return FieldName + QStringLiteral(" = '") + Value + "'"; }

    // Declared first, so the formats are set before the table and the tree are built and last
    // until both are gone.
    vesktest::USFormatScope formats;
    QString dir;
    // Has to stand before the tree, which points at it and is therefore destroyed first.
    TFilterTable log;
    TZorvCondition tree;
    // Counts change reports from the first Add on, since Add is what installs the callback.
    int changed = 0;
};

TEST_F(ConditionTreeTest, AndOrMovesRemovalSaveAndLoadSelectWhatSqlSelects)
{
    const QString status = Label(fn_STATUS), priority = Label(fn_PRIORITY), owner = Label(fn_OWNER);
    Add(fn_STATUS, {"Open"}, -1, true);
    Add(fn_PRIORITY, {"1", "2"}, 0, true);
    // Row 0 already has the priority as its sub-condition, so OR places the new row behind that
    // one, at index 2 and level 1.
    Add(fn_STATUS, {"Hold"}, 0, false);
    // A row is indented by one blank for each level below the first. AND marks a row joined to its
    // parent and OR a row beside an earlier one of the same level.
    EXPECT_EQ(tree.RowTexts(), QStringList({"\"" + status + "\" = Open", " AND \"" + priority + "\" = 1, 2",
                                            "OR \"" + status + "\" = Hold"}));
    EXPECT_EQ(tree.SelectedRow(), 2); // the new row, last
    const QString openAndHigh = "(" + Is(fn_STATUS, "Open") + " AND " + fn_PRIORITY + " IN ('1','2'))";
    std::vector<int> expected = SqlIDs(openAndHigh + " OR " + Is(fn_STATUS, "Hold"));
    // Makes sure the data has enough matches; two empty lists would be equal and prove nothing.
    ASSERT_GT(expected.size(), 5u);
    EXPECT_EQ(FilteredIDs(), expected);

    // Owner ANNA ORed at the top, then "Open" (with its sub-condition) moved below it.
    Add(fn_OWNER, {"ANNA"}, 2, false);
    // Both numbers are rows before the move. Rows 0 and 1 leave together, ANNA slides from 3 to 1,
    // and "Open" enters below it at 2. Its level goes from 1 to 2 and that of the priority from 2
    // to 3. The selection follows the moved row.
    tree.MoveItem(0, 3);
    EXPECT_EQ(tree.RowTexts(), QStringList({"\"" + status + "\" = Hold", "OR \"" + owner + "\" = ANNA",
                                            " AND \"" + status + "\" = Open", "  AND \"" + priority + "\" = 1, 2"}));
    EXPECT_EQ(tree.SelectedRow(), 2);
    EXPECT_EQ(FilteredIDs(), SqlIDs(Is(fn_STATUS, "Hold") + " OR (" + Is(fn_OWNER, "ANNA") + " AND " + openAndHigh + ")"));

    // A condition cannot go below itself.
    const QStringList before = tree.RowTexts();
    // The refused move shows a message, so its answer has to be waiting before the call.
    TDialogSeam::QueueMessageAnswer(mrOk);
    // Row 3 is the priority, which lies below ANNA through "Open", so a deeper descendant is
    // refused as well as a direct one.
    tree.MoveItem(1, 3);
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Cannot move to sub item");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, "A item cannot be moved below itself.");
    EXPECT_EQ(tree.RowTexts(), before);

    // Removing ANNA lifts its subtree one level: Hold OR (Open AND priority).
    tree.SelectRow(1);
    tree.RemoveSelected();
    // "Open" rises from level 2 to 1 and now reads OR, while the priority goes from 3 to 2 and
    // stays joined to it. The selection stays at row 1, where "Open" has taken the place of the
    // removed row.
    EXPECT_EQ(tree.RowTexts(), QStringList({"\"" + status + "\" = Hold", "OR \"" + status + "\" = Open",
                                            " AND \"" + priority + "\" = 1, 2"}));
    EXPECT_EQ(tree.SelectedRow(), 1);
    EXPECT_TRUE(tree.Modified);
    EXPECT_EQ(FilteredIDs(), SqlIDs(Is(fn_STATUS, "Hold") + " OR " + openAndHigh));

    // Saved through the INI form and loaded again: the same rows, the same records.
    TFilterList saved;
    tree.SaveFilters(&saved);
    TIniMemo memo;
    memo.TextOnly = true;
    saved.SaveToIni(&memo, QStringLiteral("View"));
    TFilterList loaded;
    loaded.LoadFromIni(&memo, QStringLiteral("View"));
    TZorvCondition again;
    again.DataSet = &log;
    again.LoadFilters(&loaded);
    // Loading is not an edit, so the tree starts unmodified, with its last row selected.
    EXPECT_FALSE(again.Modified);
    EXPECT_EQ(again.RowTexts(), tree.RowTexts());
    EXPECT_EQ(again.SelectedRow(), 2);
    for (int i = 0; i < again.RowCount(); ++i) {
        EXPECT_EQ(again.RowItem(i)->Level, tree.RowItem(i)->Level);
        // The row text joins the values with commas, so only this comparison tells one value "1,
        // 2" from the two values 1 and 2.
        EXPECT_EQ(again.RowItem(i)->Values, tree.RowItem(i)->Values);
    }
}

// More conditions than there are levels to nest, each added through the dialog AND-ed
// under the last one: saved and loaded again, the same rows select the same records.
TEST_F(ConditionTreeTest, ALongChainOfAndsBuiltInTheDialogLoadsAgain)
{
    constexpr int Count = 260;
    // The first pass has -1 as anchor and starts at level 1. After that each condition is anchored
    // on the row before it, so row i ends at level i + 1 and the last one at 260.
    for (int i = 0; i < Count; ++i)
        Add(fn_STATUS, {"Open"}, i - 1, true);
    ASSERT_EQ(tree.RowCount(), Count);
    EXPECT_EQ(tree.RowItem(Count - 1)->Level, Count);
    TFilterList saved;
    tree.SaveFilters(&saved);
    TIniMemo memo;
    memo.TextOnly = true;
    saved.SaveToIni(&memo, QStringLiteral("View"));
    TFilterList loaded;
    loaded.LoadFromIni(&memo, QStringLiteral("View"));
    TZorvCondition again;
    again.DataSet = &log;
    again.LoadFilters(&loaded);
    EXPECT_EQ(again.RowTexts(), tree.RowTexts());
    // The same condition joined by AND any number of times selects what it selects once, so a
    // single comparison is enough as the SQL side.
    const std::vector<int> open = SqlIDs(Is(fn_STATUS, "Open"));
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(FilteredIDs(), open);
}

TEST_F(ConditionTreeTest, RemovingWithNothingSelectedBeepsAndStillTells)
{
    Add(fn_STATUS, {"Open"}, -1, true);
    tree.SelectRow(-1);
    tree.RemoveSelected();
    EXPECT_EQ(tree.RowCount(), 1);
    // One report comes from Add and one from the removal that found no selected row: the callback
    // runs although the tree did not change.
    EXPECT_EQ(changed, 2);
    tree.SelectRow(0);
    tree.RemoveSelected();
    EXPECT_EQ(tree.RowCount(), 0);
    // With the last row gone there is nothing left to select, which shows as -1.
    EXPECT_EQ(tree.SelectedRow(), -1);
}

TEST_F(ConditionTreeTest, AConditionOnAFieldTheDataSetLacksIsShownAndKept)
{
    TFilterList list;
    list.AddFirstValue(fn_STATUS, QStringLiteral("Open"));
    list.AddValue(QStringLiteral("_GONE_FIELD"), QStringLiteral("x"));
    tree.LoadFilters(&list);
    // A field the table does not have appears under its raw name, as there is no display label to
    // take.
    EXPECT_EQ(tree.RowTexts(),
              QStringList({"\"" + Label(fn_STATUS) + "\" = Open", " AND \"_GONE_FIELD\" = x"}));
    // An edit elsewhere rebuilds the rows and keeps the condition.
    Add(fn_OWNER, {"BERT"}, 1, false);
    TFilterList saved;
    tree.SaveFilters(&saved);
    // Stops here if a condition was lost, because the lines below index into the list. The owner
    // was joined by OR to row 1 and so comes after it, which leaves the unknown field at index 1
    // and level 2.
    ASSERT_EQ(saved.Count(), 3);
    EXPECT_EQ(saved[1]->FieldName, "_GONE_FIELD");
    EXPECT_EQ(saved[1]->Level, 2);
}

TEST_F(ConditionTreeTest, DropsFromTheFieldListAddAndRowDropsMove)
{
    TZorvListBox fields;
    auto* entry = new QListWidgetItem(Label(fn_PRIORITY), &fields);
    SetListEntryField(entry, Field(fn_PRIORITY));
    // The drop takes its field from the current entry of this list. The bytes in the drag data
    // below name no field.
    fields.setCurrentItem(entry);
    tree.FieldList = &fields;
    tree.show();
    Add(fn_STATUS, {"Open"}, -1, true);
    Add(fn_STATUS, {"Hold"}, 0, false);

    // A field dropped on row 0 opens the dialog anchored there.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& form = static_cast<TFilterDefForm&>(d);
        // Entry 0 of the box is the blank one for no anchor, so row 0 of the tree is entry 1.
        EXPECT_EQ(form.FilterBox->ItemIndex(), 1);
        form.ValueList->SetCells(0, 0, QStringLiteral("3"));
        form.OKButton->click();
        return d.result();
    });
    QMimeData fieldMime;
    fieldMime.setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), QByteArray("entry"));
    const QPoint row0 = tree.RowRect(0).center();
    // Qt delivers moves and drops to the widget that accepted the drag's entry.
    QDragEnterEvent enter(row0, Qt::CopyAction, &fieldMime, Qt::LeftButton, Qt::NoModifier);
    // The events go to the viewport, because that is the widget of a scroll area that receives
    // drags.
    QApplication::sendEvent(tree.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent over(row0, Qt::CopyAction, &fieldMime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &over);
    EXPECT_TRUE(over.isAccepted());
    // While the drag is over the tree, DropRow names the row under the pointer. The drop sets it
    // back to -1.
    EXPECT_EQ(tree.DropRow(), 0);
    QDropEvent drop(row0, Qt::CopyAction, &fieldMime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &drop);
    EXPECT_EQ(tree.DropRow(), -1);
    EXPECT_EQ(tree.RowItem(1)->FieldName, fn_PRIORITY);
    // A dropped field is joined by AND, so the priority sits at level 2 between "Open" and "Hold".
    EXPECT_EQ(tree.RowItem(1)->Level, 2);

    // Row 2 (Hold) dropped on row 0 becomes its sub-condition.
    QMimeData rowMime;
    // A dragged row travels as its number in text. "Hold" is row 2 now, since the priority was
    // inserted before it.
    rowMime.setData(kConditionRowMime, "2");
    QDragEnterEvent enterRow(tree.RowRect(0).center(), Qt::MoveAction, &rowMime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &enterRow);
    QDropEvent move(tree.RowRect(0).center(), Qt::MoveAction, &rowMime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &move);
    // The moved row goes directly after its new parent and so comes before the priority that was
    // already there.
    EXPECT_EQ(tree.RowItem(1)->Values, QStringList{"Hold"});
    EXPECT_EQ(tree.RowItem(1)->Level, 2);
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
}

TEST_F(ConditionTreeTest, ThreeLevelTreePicture)
{
    Add(fn_STATUS, {"Open", "Pending"}, -1, true);
    Add(fn_PRIORITY, {"1"}, 0, true);
    Add(fn_OWNER, {"ANNA"}, 1, true);
    Add(fn_STATUS, {"Hold"}, 0, false);
    tree.show();
    QTest::qWait(10);
    vesktest::KeepPicture(tree.grab().toImage(),
                          QStringLiteral("conditiontree-three-levels-%1.png").arg(qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100"));
    // Guards the picture: without a row at level 3 it would not show what its name says.
    EXPECT_EQ(tree.RowItem(2)->Level, 3);
}

// --- the dialog on its own

class FilterDialogTest : public ConditionTreeTest
{
};

TEST_F(FilterDialogTest, InvalidValuesKeepTheDialogOpenAndListsStoreByCount)
{
    auto form = CreateFilterDefForm(QStringLiteral("Filter"), nullptr, nullptr);
    TFilterItemList none;
    // A list of empty rows is one empty value: a "Blank" condition.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        static_cast<TFilterDefForm&>(d).OKButton->click();
        return d.result();
    });
    TFilterItem* item = nullptr;
    // With a null item the dialog makes a new one and passes it back through the last argument.
    // The caller has to free it, which the unique_ptr below does.
    TFilterItem* result = form->EditItem(none, Field(fn_Title), false, -1, item);
    std::unique_ptr<TFilterItem> owned(item);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Kind, fkSingleValue);
    // One empty value and not an empty list: rows left blank still count as a condition, the one
    // that matches blank fields.
    EXPECT_EQ(result->Values, QStringList{QString()});
    EXPECT_EQ(DescribeFilterItem(*result, true), "Blank");
    EXPECT_EQ(form->windowTitle(), Label(fn_Title) + " - Filter");

    // A range without end is stored with one value; the ID is an integer field.
    TDialogSeam::QueueMessageAnswer(mrOk);
    // The first OK is refused because "x" is not a number, and the dialog stays open for the
    // second try with 7. The message appears in the middle of this handler, so its answer was
    // queued beforehand.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& f = static_cast<TFilterDefForm&>(d);
        f.RangeButton->click();
        f.StartEdit->setText(QStringLiteral(" x "));
        f.OKButton->click();
        EXPECT_FALSE(f.result() == QDialog::Accepted);
        // The trimmed text is written back to the edit even though the value was refused.
        EXPECT_EQ(f.StartEdit->text(), "x");
        f.StartEdit->setText(QStringLiteral("7"));
        f.StartExclude->setChecked(true);
        // Ticked without an end value. The stored item has ExcludeEnd off, as there is no end to
        // exclude.
        f.EndExclude->setChecked(true);
        f.OKButton->click();
        return d.result();
    });
    TFilterItem* idItem = nullptr;
    result = form->EditItem(none, Field(fn_ID), false, -1, idItem);
    std::unique_ptr<TFilterItem> ownedID(idItem);
    ASSERT_TRUE(result);
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Invalid Value");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, "Value must be a number");
    EXPECT_EQ(result->Kind, fkRange);
    EXPECT_EQ(result->Values, QStringList{"7"});
    EXPECT_TRUE(result->ExcludeStart);
    EXPECT_FALSE(result->ExcludeEnd);
    EXPECT_EQ(DescribeFilterItem(*result, true), "Range: 7 (Exclude Start)");

    // Cancel gives nothing.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        static_cast<TFilterDefForm&>(d).CancelButton->click();
        return d.result();
    });
    TFilterItem* cancelled = nullptr;
    EXPECT_EQ(form->EditItem(none, Field(fn_Title), true, -1, cancelled), nullptr);
    // Frees whatever the cancelled dialog may have left in the argument; deleting null does
    // nothing.
    delete cancelled;
}

TEST_F(FilterDialogTest, EnablingFollowsTheFieldAndTheChangedMode)
{
    auto form = CreateFilterDefForm(QStringLiteral("Notify"), nullptr, nullptr);
    form->ShowChanged = true;
    TFilterItem existing;
    existing.FieldName = fn_STATUS;
    existing.Values = QStringList{"Open"};
    existing.Changed = 2;
    // The edited condition is the only one in the list, and it is not offered as its own anchor.
    // That is why the box has nothing but the blank entry.
    TFilterItemList items{&existing};
    TDialogSeam::QueueDialogHandler([&](QDialog& d) {
        auto& f = static_cast<TFilterDefForm&>(d);
        // Match Changed: no value entry at all.
        EXPECT_TRUE(f.MatchAnyBtn->isChecked());
        EXPECT_FALSE(f.RangeButton->isEnabled());
        EXPECT_FALSE(f.ValueList->isEnabled());
        EXPECT_FALSE(f.MatchNotEqualBox->isEnabled());
        EXPECT_FALSE(f.FilterBox->isEnabled()); // only the blank entry
        EXPECT_EQ(f.HelpContext(), 799);
        // Leaving the changed-only mode turns the value controls on again, including the text
        // options, as the status is a text field.
        f.MatchConditionBtn->click();
        EXPECT_TRUE(f.RangeButton->isEnabled());
        EXPECT_TRUE(f.MatchCaseBox->isEnabled());
        EXPECT_TRUE(f.WholeWordBox->isEnabled());
        // The button names the form it leads to, so the simple form shows "Advanced >>". The value
        // of the list moves into the single box, and the help number follows the form.
        f.ToggleSimple();
        EXPECT_EQ(f.SimpleButton->text(), "Advanced >>");
        EXPECT_EQ(f.ValueBox->text(), "Open");
        EXPECT_EQ(f.HelpContext(), 809);
        f.ToggleSimple();
        EXPECT_EQ(f.SimpleButton->text(), "<< Simple");
        f.CancelButton->click();
        return d.result();
    });
    // Points at an item on the stack, so unlike the new items in these tests it must not be
    // deleted.
    TFilterItem* item = &existing;
    form->EditItem(items, Field(fn_STATUS), false, -1, item);

    // A flag field has no range and no text options.
    auto flags = CreateFilterDefForm(QStringLiteral("Filter"), nullptr, nullptr);
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& f = static_cast<TFilterDefForm&>(d);
        EXPECT_FALSE(f.RangeButton->isEnabled());
        EXPECT_FALSE(f.MatchCaseBox->isEnabled());
        EXPECT_EQ(f.HelpContext(), 62);
        f.CancelButton->click();
        return d.result();
    });
    TFilterItem* flagItem = nullptr;
    flags->EditItem({}, Field(fnClosed_), false, -1, flagItem);
    delete flagItem;
}

TEST_F(FilterDialogTest, AnExistingItemsAnchorIsItsNearestShallowerOrEqualPredecessor)
{
    Add(fn_STATUS, {"Open"}, -1, true);
    Add(fn_PRIORITY, {"1"}, 0, true);
    // OR on row 0 puts the owner behind the priority, which gives the levels 1, 2 and 1.
    Add(fn_OWNER, {"ANNA"}, 0, false);
    auto form = CreateFilterDefForm(QStringLiteral("Filter"), nullptr, nullptr);
    TFilterItemList items;
    for (int i = 0; i < tree.RowCount(); ++i)
        items << tree.RowItem(i);
    // Entry counts from the blank one at 0. For row 2 the walk back skips the deeper priority and
    // finds "Open" at the same level, so entry 1 with OR. Row 1 finds the shallower "Open", so
    // entry 1 with AND. Row 0 has no predecessor and gets the blank entry. Its list has two
    // entries, the blank one and the owner, because its sub-condition is left out with it.
    struct Case
    {
        int Row;
        int Entry;
        bool And;
        int Entries;
    } cases[] = {{1, 1, true, 3}, {2, 1, false, 3}, {0, 0, true, 2}};
    for (const auto& c : cases) {
        TDialogSeam::QueueDialogHandler([&](QDialog& d) {
            auto& f = static_cast<TFilterDefForm&>(d);
            EXPECT_EQ(f.FilterBox->ItemIndex(), c.Entry) << c.Row;
            EXPECT_EQ(f.ANDButton->isChecked(), c.And) << c.Row;
            // The edited item and its subtree are not offered.
            EXPECT_EQ(f.FilterBox->Items().size(), c.Entries) << c.Row;
            f.CancelButton->click();
            return d.result();
        });
        // A copy of the pointer, since the dialog takes it by reference. The handler cancels, so
        // the rows after this one still see the same tree.
        TFilterItem* item = items[c.Row];
        form->EditItem(items, Field(item->FieldName), false, -1, item);
    }
}

TEST_F(FilterDialogTest, Pictures)
{
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? QStringLiteral("150") : QStringLiteral("100");
    Add(fn_STATUS, {"Open"}, -1, true);
    TFilterItemList items{tree.RowItem(0)};
    // Mode 0 opens the simple form, mode 1 the advanced one, and mode 2 the advanced one with the
    // changed options.
    for (int mode = 0; mode < 3; ++mode) {
        auto form = CreateFilterDefForm(QStringLiteral("Filter"), nullptr, nullptr);
        form->ShowChanged = mode == 2;
        TDialogSeam::QueueDialogHandler([&](QDialog& d) {
            auto& f = static_cast<TFilterDefForm&>(d);
            if (mode > 0) {
                f.ValueList->SetCells(0, 0, QStringLiteral("ANNA"));
                f.ValueList->SetRowCount(2);
            }
            f.show();
            QTest::qWait(20);
            const char* names[] = {"simple", "advanced", "changed"};
            vesktest::KeepPicture(f.grab().toImage(), QStringLiteral("filterdialog-%1-%2.png").arg(names[mode], scale));
            f.hide();
            // No button is clicked, so the handler itself supplies the result, and the dialog ends
            // as if it had been cancelled.
            return int(QDialog::Rejected);
        });
        TFilterItem* item = nullptr;
        form->EditItem(items, Field(fn_OWNER), mode == 0, -1, item);
        delete item;
    }
}

} // namespace
