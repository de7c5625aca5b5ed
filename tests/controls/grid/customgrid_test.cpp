// The grid base: cell geometry with fixed rows and columns, scrolling in whole cells, the
// current cell with its veto, keys and mouse, and the string grid's cells.
#include "controls/grid/stringgrid.h"
#include "pictures.h"
#include "testenv.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// 10 columns of 50, 100 rows of 20, one fixed row and column, shown in a 262x222 viewport
// (5 columns and 10 rows of 51/21 pixels with their lines after the fixed ones... plus one
// pixel to spare).
struct GridFixture : ::testing::Test
{
    TStringGrid grid;
    void SetUp() override
    {
        grid.SetScrollBars(ssNone);
        grid.setFrameStyle(0);
        grid.SetColCount(10);
        grid.SetRowCount(100);
        grid.SetDefaultColWidth(50);
        grid.SetDefaultRowHeight(20);
        grid.resize(51 * 5 + 7, 21 * 10 + 12);
        grid.show();
    }
};
} // namespace

TEST_F(GridFixture, CellGeometryAndVisibleCounts)
{
    EXPECT_EQ(grid.CellRect(0, 0), QRect(0, 0, 50, 20));
    EXPECT_EQ(grid.CellRect(1, 1), QRect(51, 21, 50, 20));
    EXPECT_EQ(grid.CellRect(3, 2), QRect(153, 42, 50, 20));
    EXPECT_EQ(grid.VisibleColCount(), 4);
    EXPECT_EQ(grid.VisibleRowCount(), 9);
    EXPECT_EQ(grid.MaxTopRow(), 91);
    EXPECT_EQ(grid.GridWidth(), 510);
    int col, row;
    EXPECT_TRUE(grid.MouseToCell(QPoint(160, 45), col, row));
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(grid.MouseCoord(QPoint(160, 45)), QPoint(3, 2));
    EXPECT_EQ(grid.MouseCoord(QPoint(-1, 45)), QPoint(-1, -1));
    // Scrolled: the fixed parts stay, the first scrolled cell follows them.
    grid.SetTopRow(11);
    grid.SetLeftCol(3);
    EXPECT_EQ(grid.CellRect(0, 0), QRect(0, 0, 50, 20));
    EXPECT_EQ(grid.CellRect(3, 11), QRect(51, 21, 50, 20));
    EXPECT_TRUE(grid.CellRect(1, 5).isEmpty());
    EXPECT_TRUE(grid.MouseToCell(QPoint(60, 30), col, row));
    EXPECT_EQ(col, 3);
    EXPECT_EQ(row, 11);
    grid.SetTopRow(500);
    EXPECT_EQ(grid.TopRow(), 91);
    // Without line options the lines take no room.
    grid.SetOptions(TGridOptions());
    EXPECT_EQ(grid.GridWidth(), 500);
}

TEST_F(GridFixture, ANegativeColumnWidthBringsLaterColumnsBackIntoView)
{
    // Column 8 starts past the right edge (at 408 of 262) until column 6, itself past the
    // edge, takes 350 back.
    EXPECT_TRUE(grid.CellRect(8, 1).isEmpty());
    grid.SetColWidths(6, -300);
    EXPECT_TRUE(grid.CellRect(6, 1).isEmpty());
    EXPECT_EQ(grid.CellRect(8, 1), QRect(58, 21, 50, 20));
    grid.SetColWidths(6, 50);
    EXPECT_TRUE(grid.CellRect(8, 1).isEmpty());
    // Every column negative, then all widths alike again.
    grid.SetDefaultColWidth(-10);
    EXPECT_EQ(grid.CellRect(9, 1), QRect(-81, 21, -10, 20));
    grid.SetDefaultColWidth(50);
    EXPECT_TRUE(grid.CellRect(9, 1).isEmpty());
}

TEST_F(GridFixture, CurrentCellScrollsIntoViewAndCanBeVetoed)
{
    int topLeftChanges = 0;
    grid.OnTopLeftChanged = [&](TCustomGrid*) { ++topLeftChanges; };
    EXPECT_EQ(grid.Row(), 1);
    grid.SetRow(50);
    EXPECT_EQ(grid.Row(), 50);
    EXPECT_EQ(grid.TopRow(), 42); // the row becomes the last one shown
    EXPECT_EQ(topLeftChanges, 1);
    grid.SetRow(5);
    EXPECT_EQ(grid.TopRow(), 5);

    grid.OnSelectCell = [](TCustomGrid*, int col, int row, bool& can) { can = row != 7; };
    EXPECT_FALSE(grid.FocusCell(2, 7));
    EXPECT_EQ(grid.Row(), 5);
    EXPECT_TRUE(grid.FocusCell(2, 8));
    // Fixed cells are never current.
    grid.FocusCell(0, 0);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_EQ(grid.verticalScrollBar()->value(), 0);
}

TEST_F(GridFixture, KeysAndMouseMoveTheCurrentCell)
{
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.Col(), 2);
    QTest::keyClick(&grid, Qt::Key_PageDown);
    EXPECT_EQ(grid.Row(), 11);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), 99);
    EXPECT_EQ(grid.TopRow(), 91);
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid.Row(), 1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(3, 4).center());
    EXPECT_EQ(grid.Col(), 3);
    EXPECT_EQ(grid.Row(), 4);
    // Row select: left and right scroll instead of moving.
    grid.SetOptions(grid.Options() | goRowSelect);
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.Col(), 3);
    EXPECT_EQ(grid.LeftCol(), 2);
}

TEST_F(GridFixture, StringCellsAndPaintedHighlight)
{
    grid.SetCells(2, 3, QStringLiteral("Alpha"));
    grid.SetObjects(2, 3, 42);
    EXPECT_EQ(grid.Cells(2, 3), QStringLiteral("Alpha"));
    EXPECT_EQ(grid.Objects(2, 3).toInt(), 42);
    EXPECT_EQ(grid.Cells(20, 3), QString());
    grid.SetRows(4, {QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(grid.Rows(4).mid(0, 3), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString()}));
    grid.SetOptions(grid.Options() | goRowSelect);
    grid.FocusCell(1, 2);
    const QImage image = grid.viewport()->grab().toImage();
    const QColor highlight = grid.palette().color(QPalette::Highlight);
    EXPECT_EQ(image.pixelColor(grid.CellRect(4, 2).topLeft() + QPoint(40, 15)), highlight);
    EXPECT_NE(image.pixelColor(grid.CellRect(4, 3).topLeft() + QPoint(40, 15)), highlight);
    vesktest::KeepPicture(grid.grab().toImage(), QStringLiteral("stringgrid.png"));
}
