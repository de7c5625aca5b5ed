// The work-request pages on a real Log table and its time table: a memo page with its
// companions, typing into the memo and posting, the "Time" page loading real time records,
// and column sizing for every column count.
#include "controls/grid/stringgrid.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/vesktabsheets.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/generalroutines.h"
#include "data/schema/zorvtables.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "services/timerecords.h"

#include "pictures.h"
#include "datacontrolfixture.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The base class supplies the open Log table, its data source and the database directory; this
// class adds a window with a tab widget on it. One plain "Notes" page is there from the start, so
// a page inserted at 0, 1 or 2 has a neighbour to be placed against. The tests create their pages
// into the tab widget, and closing the window removes whatever pages are left.
class TabSheetsTest : public DataControlFixture
{
protected:
    void SetUp() override
    {
        OpenLog("tabsheets", 5, QStringLiteral("Backup fails"));
        window = std::make_unique<QWidget>();
        window->resize(760, 300);
        pages = new QTabWidget(window.get());
        pages->setGeometry(0, 0, 760, 300);
        pages->addTab(new QWidget, QStringLiteral("Notes"));
    }
    void TearDown() override
    {
        // The window goes before the base class cleans up, because its pages still hold editors
        // linked to the base's data source.
        window.reset();
        DataControlFixture::TearDown();
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window as its child, so it is not deleted separately and must not be used once
    // the window is gone.
    QTabWidget* pages = nullptr;
};

} // namespace

TEST_F(TabSheetsTest, MemoPageShowsItsFieldAndPostsTyping)
{
    int createdCount = 0;
    const auto created = [&](TVeskBaseTabSheet*) { ++createdCount; };
    auto* page = new TVeskTabSheet(window.get(), created, 0, pages, fnDescription_ + QStringLiteral("Date_"),
                                   fnDescription_ + QStringLiteral("Author_"), fnDescription_, &source);
    // The callback has to run exactly once, and already within the constructor.
    EXPECT_EQ(createdCount, 1);
    EXPECT_EQ(pages->indexOf(page), 0);
    EXPECT_EQ(pages->tabText(0), log.FieldByName(fnDescription_)->DisplayLabel());
    ASSERT_TRUE(page->AuthorEdit() && page->DateEdit() && page->Memo());
    // Fixed pixel places: the author edit ends at 179, the bevel covers 185 and 186, and the date
    // edit starts at 190, so the bevel stands in the gap between the two.
    EXPECT_EQ(page->AuthorEdit()->geometry(), QRect(10, 3, 170, 17));
    EXPECT_EQ(page->DateEdit()->geometry(), QRect(190, 3, 200, 17));
    EXPECT_TRUE(page->AuthorEdit()->isReadOnly());
    EXPECT_TRUE(page->AuthorEdit()->ReadOnlyLocked());
    EXPECT_EQ(page->Bevel()->geometry(), QRect(185, 2, 2, 17));

    // A page without companions and whose memo is no field: only the bevel and the memo.
    auto* bare = new TVeskTabSheet(window.get(), nullptr, 2, pages, QString(), QString(),
                                   QStringLiteral("NoSuchMemo"), &source);
    // With no field to take a display label from, the tab shows the given name itself. The new
    // page is third because the first page stands at 0 and "Notes" has moved to 1.
    EXPECT_EQ(pages->tabText(2), QStringLiteral("NoSuchMemo"));
    EXPECT_EQ(bare->AuthorEdit(), nullptr);
    EXPECT_EQ(bare->DateEdit(), nullptr);
    EXPECT_NE(bare->Bevel(), nullptr);

    // The shared panel moves onto the shown page and survives the page.
    QPointer<QWidget> shared = new QWidget(window.get());
    page->SetSharedPanel(shared);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    pages->setCurrentWidget(page);
    // Activating moves the shared panel onto this page and the focus into its memo, which the key
    // clicks below rely on.
    page->ActivatePage(true);
    EXPECT_EQ(shared->parentWidget(), page);
    EXPECT_TRUE(page->Memo()->hasFocus());
    QTest::keyClicks(page->Memo(), QStringLiteral("Disk full"));
    log.Post();
    // A second table object reads the record from the database, so the check does not depend on
    // what the first one holds in memory.
    TTable check;
    check.SetDatabaseName(databaseDir);
    check.SetTableName(tnLog);
    check.Open();
    EXPECT_EQ(check.FieldByName(fnDescription_)->AsString(), QStringLiteral("Disk full"));

    vesktest::KeepPicture(window->grab().toImage(), QStringLiteral("memopage.png"));
    // Qt deletes a widget's children along with it, and the panel is a child of this page by now.
    // The page therefore has to give the panel up before it goes, and the QPointer shows whether
    // it did.
    delete page;
    ASSERT_FALSE(shared.isNull());
    delete shared.data();
}

TEST_F(TabSheetsTest, TimePageLoadsRecordsAndSizesColumns)
{
    TZorvTimeRecorder recorder(nullptr, QString(), databaseDir, tnLogTime);
    auto* page = new TVeskTimeTabSheet(window.get(), nullptr, 1, pages,
                                       QStringLiteral("Person_\nStart_Time_\nDescription_\nTime_"));
    page->Recorder = &recorder;
    // With no time records the page shows a total of 0 and keeps one blank row, not an empty grid.
    page->LoadTimeRecords(5);
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Time - 0"));
    EXPECT_EQ(page->Grid()->RowCount(), 1);
    EXPECT_EQ(page->Grid()->Cells(0, 0), QString());

    int timeIDs[2];
    for (int i = 0; i < 2; ++i) {
        TZorvTimeRecord record(nullptr, &recorder);
        // 5 is the number the fixture passed to OpenLog and the one LoadTimeRecords asks for, so
        // it ties the time record to that request.
        record.ID = 5;
        record.Person = i ? QStringLiteral("Ann") : QStringLiteral("Bob");
        // Times are counted in days: .25 is six in the morning, and adding i puts the second
        // record a day later. A duration of 1.5 / 24 is ninety minutes, so the two records add up
        // to the 3.0 / 24 expected in the tab.
        record.Start = 46000.25 + i;
        record.SetDuration(1.5 / 24);
        record.Description = QStringLiteral("Restored the tape");
        timeIDs[i] = recorder.AddRecord(&record);
    }
    page->LoadTimeRecords(5);
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Time - ") + FormatHoursMinutes(3.0 / 24));
    ASSERT_EQ(page->Grid()->RowCount(), 2);
    EXPECT_EQ(page->Grid()->Cells(0, 0), QStringLiteral("Bob"));
    EXPECT_EQ(page->HeaderLabels().at(0)->text(), QStringLiteral("Person"));
    // Selection goes by the number AddRecord returned, not by row; the second record stands in row
    // 1 because rows count from 0.
    page->SelectTimeRecord(timeIDs[1]);
    EXPECT_EQ(page->Grid()->Row(), 1);
    // No column is narrower than its header caption + 10.
    for (int col = 0; col < 4; ++col)
        EXPECT_GE(page->Width(col), page->HeaderLabels().at(col)->width() + 10) << col;
    // Headers stand over their columns.
    const int gridLeft = page->Grid()->x();
    // The 1 is the grid line after the column. With a first column of 80 and the grid at 0, the
    // second header starts at 83 and the bevel before it at 79.
    EXPECT_EQ(page->HeaderLabels().at(1)->x(), page->Width(0) + 1 + gridLeft + 2);
    EXPECT_EQ(page->HeaderBevels().at(0)->x(), page->Width(0) + 1 + gridLeft - 2);
    window->show();
    pages->setCurrentWidget(page);
    vesktest::KeepPicture(window->grab().toImage(), QStringLiteral("timepage.png"));
}

TEST_F(TabSheetsTest, FewerThanThreeColumnsSizeWithoutDividing)
{
    for (const QString& columns : {QStringLiteral("Person_"), QStringLiteral("Person_\nTime_")}) {
        auto* page = new TVeskTimeTabSheet(window.get(), nullptr, 1, pages, columns);
        page->Grid()->SetCells(0, 0, QStringLiteral("A rather long person name"));
        page->ClearGrid();
        // ClearGrid emptied the cell, so the text is set again to give AutoSizeColumns something
        // to measure.
        page->Grid()->SetCells(0, 0, QStringLiteral("A rather long person name"));
        page->AutoSizeColumns();
        // The cell text is far longer than the header "Person", so the text plus 6 pixels decides
        // the width and the header's minimum does not come into play.
        const int expected = QFontMetrics(page->Grid()->font())
                                 .horizontalAdvance(QStringLiteral("A rather long person name")) + 6;
        EXPECT_EQ(page->Grid()->ColWidths(0), expected) << columns.toStdString();
        // Removing the page also removes its tab, so the next column list starts from the same
        // pages as the first.
        delete page;
    }
}
