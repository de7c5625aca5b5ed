// The paged list grid over a real view of work requests: page moves and one-record moves,
// the thumb estimate, header sorting, marks and attention colour, cell texts and the
// options kept in the registry.
#include "controls/grid/filterdbgrid.h"
#include "controls/buttons/speedbtn.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/ui/imagelist.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString g_db;
// A small-integer column of the request table standing in for the overdue mark.
const QString Overdue = QStringLiteral("Marker1_");

struct GridFixture : ::testing::Test
{
    static void SetUpTestSuite()
    {
        if (!g_db.isEmpty())
            return;
        g_db = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("grid")) + QStringLiteral("/s"));
        TFilterTable loader;
        loader.SetDatabaseName(g_db);
        loader.SetTableName(tnLog);
        TDatabase* db = loader.Database();
        db->StartTransaction();
        for (int id = 1; id <= 100; ++id)
            AddRequest(db, id);
        db->Commit();
    }
    static void AddRequest(TDatabase* db, int id)
    {
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (?, ?, ?, ?, ?)")
                        .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fn_Discuss, Overdue),
                    {id, QStringLiteral("Request %1").arg(id, 3, 10, QLatin1Char('0')),
                     id % 3 == 0 ? QStringLiteral("Open") : QStringLiteral("Closed"), id == 4 ? 1 : 0,
                     id == 6 ? 1 : 0});
    }

    QWidget window;
    std::unique_ptr<TFilterTable> table;
    TDataSource source;
    TFilterDBGrid* grid = nullptr;

    void SetUp() override
    {
        table = std::make_unique<TFilterTable>();
        table->SetDatabaseName(g_db);
        table->SetTableName(tnLog);
        table->Open();
        const QStringList shown{fn_ID, fn_Title, fn_STATUS, fn_OPEN_DATE};
        for (int i = 0; i < table->FieldCount(); ++i)
            table->Fields(i)->SetVisible(shown.contains(table->Fields(i)->FieldName(), Qt::CaseInsensitive));
        table->FieldByName(fn_Title)->SetDisplayWidth(25);
        source.SetDataSet(table.get());
        window.resize(900, 400);
        grid = new TFilterDBGrid(&window);
        grid->DiscussFieldName = fn_Discuss;
        grid->OverDueFieldName = Overdue;
        grid->SetOptions(grid->Options() | gridButtonsActive);
        SizeForRows(10);
        window.show();
        grid->SetDatasource(&source);
    }
    void TearDown() override
    {
        delete grid;
        source.SetDataSet(nullptr);
    }
    // Height that gives the string grid n rows per page.
    void SizeForRows(int n)
    {
        const int rh = grid->StringGrid()->DefaultRowHeight() + 1;
        grid->SetHeight(grid->HeaderPanel()->height() + 2 + n * rh + rh / 2);
        grid->SetWidth(880);
    }
    QStringList FirstColumn() const
    {
        QStringList ids;
        for (int r = 0; r < grid->StringGrid()->RowCount(); ++r)
            ids << grid->GetCellText(0, r);
        return ids;
    }
    static QStringList Range(int from, int to)
    {
        QStringList l;
        for (int i = from; i <= to; ++i)
            l << QString::number(i);
        return l;
    }
};

} // namespace

TEST_F(GridFixture, PagesOverlapByOneRecordAndTheLastPageLeavesItsLastRowEmpty)
{
    ASSERT_EQ(grid->RowsPerPage(), 10);
    grid->FirstPage();
    EXPECT_EQ(FirstColumn(), Range(1, 10));
    EXPECT_TRUE(grid->StringGrid()->isVisible());
    EXPECT_EQ(grid->VertScrollBar()->maximum(), 100);
    EXPECT_EQ(grid->VertScrollBar()->value(), 0);
    grid->NextPage();
    EXPECT_EQ(FirstColumn(), Range(10, 19));
    EXPECT_EQ(grid->VertScrollBar()->value(), 19); // the record number of the page's end
    grid->PriorPage();
    EXPECT_EQ(FirstColumn(), Range(1, 10));

    grid->LastPage();
    EXPECT_EQ(FirstColumn(), Range(92, 100));
    EXPECT_EQ(grid->FilledRows(), 9);
    EXPECT_EQ(grid->VertScrollBar()->value(), 100);
    grid->ScrollDown();
    EXPECT_EQ(FirstColumn(), Range(92, 100));

    // A thumb dropped at the maximum always shows the last page, at the minimum the first.
    grid->FirstPage();
    grid->ScrollBarReleased(100);
    EXPECT_EQ(FirstColumn(), Range(92, 100));
    grid->ScrollBarReleased(0);
    EXPECT_EQ(FirstColumn(), Range(1, 10));
    // A drag moves the page head by the distance dragged.
    grid->ScrollBarReleased(30);
    EXPECT_EQ(FirstColumn().first(), "31");
    // Scroll-bar codes.
    grid->ScrollBarAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(FirstColumn(), Range(1, 10));
    grid->ScrollBarAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(FirstColumn(), Range(10, 19));
    grid->ScrollBarAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(FirstColumn(), Range(11, 20));
    grid->ScrollBarAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(FirstColumn(), Range(10, 19));
}

TEST_F(GridFixture, OneRecordMovesShiftTheRowsAndKeepTheSelection)
{
    grid->FirstPage();
    grid->SetCurrentRow(4);
    grid->StringGrid()->setFocus();
    // The selection follows the key, not the row.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(grid->StringGrid()->CellRect(1, 4).center()),
                        QPointF(), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->StringGrid()->viewport(), &release);
    EXPECT_EQ(grid->SelectedKey(), "5");
    grid->ScrollDown();
    EXPECT_EQ(FirstColumn(), Range(2, 11));
    EXPECT_EQ(grid->CurrentRow(), 3);
    EXPECT_EQ(grid->GetCellText(0, grid->CurrentRow()), "5");
    grid->ScrollDown();
    grid->ScrollUp();
    EXPECT_EQ(FirstColumn(), Range(2, 11));
    // The marks move with their rows: request 4 (discussion) and 6 (overdue).
    EXPECT_EQ(grid->RowMark(2), int(rmDiscuss));
    EXPECT_EQ(grid->RowMark(4), int(rmOverdue));
    grid->ScrollUp();
    grid->ScrollUp(); // at the head: nothing more
    EXPECT_EQ(FirstColumn(), Range(1, 10));
    EXPECT_FALSE(table->ControlsDisabled());
    // A page that no longer fits the grid is read again, with the controls enabled.
    grid->ScrollDown();
    SizeForRows(8);
    grid->ScrollUp();
    EXPECT_FALSE(table->ControlsDisabled());
    EXPECT_EQ(FirstColumn().first(), "1");
}

TEST_F(GridFixture, SmallViewsAndEmptyViewsAndShortGrids)
{
    // A view that fits starts at its first record whatever the current one was.
    table->Filters->AddRange(fn_ID, QStringLiteral("1"), QStringLiteral("10"));
    table->SetSortOrFilter(true);
    ASSERT_EQ(table->RecNum(), 10);
    table->MoveBy(5);
    grid->FreeBookmarks();
    grid->RefreshPage();
    EXPECT_EQ(FirstColumn(), Range(1, 10));
    EXPECT_EQ(grid->VertScrollBar()->value(), 0);

    // A grid lower than one row still shows one row per page.
    grid->SetHeight(grid->HeaderPanel()->height() + 3);
    EXPECT_EQ(grid->RowsPerPage(), 1);

    // An empty view hides the string grid.
    table->Filters->Clear();
    table->Filters->AddValue(fn_STATUS, QStringLiteral("Nothing"))->MatchWhole = true;
    table->SetSortOrFilter(true);
    ASSERT_EQ(table->RecNum(), 0);
    grid->SetDatasource(nullptr);
    grid->SetDatasource(&source);
    EXPECT_FALSE(grid->StringGrid()->isVisibleTo(grid));

    // The remembered bounds survive alignment.
    grid->SetLeft(7);
    grid->SetAlign(alClient);
    EXPECT_EQ(grid->Left(), 7);
}

TEST_F(GridFixture, HeaderClicksSortByOneFieldAndShiftAddsAKey)
{
    grid->FirstPage();
    auto button = [&](const QString& name) -> TSpeedBtn* {
        for (TSpeedBtn* b : grid->HeaderButtons())
            if (b && b->isVisibleTo(grid) && grid->HeaderButtonField(b)
                && grid->HeaderButtonField(b)->FieldName().compare(name, Qt::CaseInsensitive) == 0)
                return b;
        return nullptr;
    };
    TSpeedBtn* status = button(fn_STATUS);
    TSpeedBtn* title = button(fn_Title);
    ASSERT_TRUE(status && title);
    EXPECT_EQ(status->Caption(), table->FieldByName(fn_STATUS)->DisplayLabel());
    int before = 0, after = 0;
    grid->BeforeScan = [&](QObject*) { ++before; };
    grid->AfterScan = [&](QObject*) { ++after; };

    QTest::mouseClick(status, Qt::LeftButton);
    EXPECT_EQ(table->Sorts, QStringList{fn_STATUS});
    EXPECT_TRUE(table->SortOrFilter());
    EXPECT_TRUE(status->Down());
    EXPECT_EQ(grid->GetCellText(2, 0), "Closed");
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);

    // Shift adds a further key on a sorted view; the rows follow both.
    QTest::mouseClick(button(fn_Title), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(table->Sorts, (QStringList{fn_STATUS, fn_Title}));
    EXPECT_EQ(grid->GetCellText(0, 0), "1");
    // A plain click on another field sorts by it alone; a second plain click removes it.
    QTest::mouseClick(button(fn_ID), Qt::LeftButton);
    EXPECT_EQ(table->Sorts, QStringList{fn_ID});
    EXPECT_FALSE(button(fn_STATUS)->Down());
    QTest::mouseClick(button(fn_ID), Qt::LeftButton);
    EXPECT_TRUE(table->Sorts.isEmpty());
    EXPECT_FALSE(table->SortOrFilter());
    EXPECT_FALSE(button(fn_ID)->Down());
    // A plain click on one of several keys removes all sorting.
    QTest::mouseClick(button(fn_STATUS), Qt::LeftButton);
    QTest::mouseClick(button(fn_Title), Qt::LeftButton, Qt::ShiftModifier);
    QTest::mouseClick(button(fn_Title), Qt::LeftButton);
    EXPECT_TRUE(table->Sorts.isEmpty());

    // Inactive buttons leave the view alone and stay up.
    grid->SetOptions(grid->Options() & ~gridButtonsActive);
    EXPECT_FALSE(button(fn_STATUS)->isEnabled());
    button(fn_STATUS)->Click();
    EXPECT_TRUE(table->Sorts.isEmpty());
    EXPECT_FALSE(button(fn_STATUS)->Down());
}

TEST_F(GridFixture, CellTextsByFieldKind)
{
    grid->FirstPage();
    // Find a float and a date-time field of the request table by their registered kind.
    TField* flt = nullptr;
    TField* dt = nullptr;
    for (int i = 0; i < table->FieldCount(); ++i) {
        TField* f = table->Fields(i);
        if (!flt && EffectiveFieldType(f) == ftFloat && f->DataType() == ftFloat)
            flt = f;
        if (!dt && EffectiveFieldType(f) == ftDateTime && !IsTimeDateField(f->FieldName()))
            dt = f;
    }
    ASSERT_TRUE(flt);
    ASSERT_TRUE(dt);
    table->Edit();
    flt->SetAsFloat(2.5);
    EXPECT_EQ(grid->FormatFieldText(flt), "2.5");
    flt->SetAsFloat(0);
    EXPECT_EQ(grid->FormatFieldText(flt), "0");
    flt->Clear();
    EXPECT_EQ(grid->FormatFieldText(flt), "");
    dt->SetAsDateTime(0);
    EXPECT_EQ(grid->FormatFieldText(dt), "");
    table->Cancel();
}

TEST_F(GridFixture, AttentionRowsArePaintedInTheAttentionColour)
{
    grid->FirstPage();
    grid->SetCurrentRow(0);
    EXPECT_EQ(grid->RowMark(3), int(rmDiscuss));
    EXPECT_EQ(grid->RowMark(5), int(rmOverdue));
    EXPECT_EQ(grid->RowMark(1), 0);
    const QImage img = grid->StringGrid()->viewport()->grab().toImage();
    const QRect attention = grid->StringGrid()->CellRect(1, 3);
    const QRect plain = grid->StringGrid()->CellRect(1, 1);
    EXPECT_EQ(img.pixelColor(attention.right() - 2, attention.top() + 2), QColor(0xFF, 0xFF, 0xAA));
    EXPECT_EQ(img.pixelColor(plain.right() - 2, plain.top() + 2),
              grid->StringGrid()->palette().color(QPalette::Base));
    // Inactive level from bits 12-15.
    grid->InactiveFieldName = Overdue;
    grid->RefreshPage();
    EXPECT_EQ(grid->RowMark(5), int(rmOverdue) | (1 << rmInactiveShift));
}

TEST_F(GridFixture, OptionsAreKeptInTheRegistryAndMirroredOnTheGrid)
{
    TRegIniFile reg(QStringLiteral("Software\\Zorvane\\VeskGridTest"));
    reg.EraseSection(QStringLiteral("DaduRora"));
    // Missing keys keep the current options.
    const TFDBGridOptions before = grid->Options();
    grid->IniOpen(&reg, QStringLiteral("DaduRora"));
    EXPECT_EQ(grid->Options(), before);
    grid->IniOpen(nullptr, QStringLiteral("DaduRora"));

    grid->SetOptions(gridColLines | gridButtonsActive);
    EXPECT_EQ(grid->StringGrid()->FixedCols(), 0);
    EXPECT_FALSE(grid->StringGrid()->Options() & goHorzLine);
    grid->IniSave(&reg, QStringLiteral("DaduRora"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("DaduRora"), QStringLiteral("RowLines"), QString()), "0");
    EXPECT_EQ(reg.ReadString(QStringLiteral("DaduRora"), QStringLiteral("ColLines"), QString()), "1");
    EXPECT_EQ(reg.ReadString(QStringLiteral("DaduRora"), QStringLiteral("FixedCol"), QString()), "0");
    EXPECT_EQ(reg.ReadString(QStringLiteral("DaduRora"), QStringLiteral("SizeColumns"), QString()), "0");

    reg.WriteBool(QStringLiteral("DaduRora"), QStringLiteral("FixedCol"), true);
    reg.WriteBool(QStringLiteral("DaduRora"), QStringLiteral("SizeColumns"), true);
    grid->IniOpen(&reg, QStringLiteral("DaduRora"));
    EXPECT_EQ(grid->Options(), gridColLines | gridFixedCol | gridButtonsActive);
    EXPECT_TRUE(grid->SqueezeColumns());
    EXPECT_EQ(grid->StringGrid()->FixedCols(), 1);
    reg.EraseSection(QStringLiteral("DaduRora"));
}

TEST_F(GridFixture, ShowCurrentRecordCentresARecordOffThePage)
{
    grid->FirstPage();
    ASSERT_TRUE(table->FindKey({50}));
    grid->ShowCurrentRecord();
    EXPECT_EQ(grid->GetCellText(0, grid->CurrentRow()), "50");
    EXPECT_EQ(grid->CurrentRow(), 5);
    // Already on the page: only the selection moves.
    ASSERT_TRUE(table->FindKey({47}));
    grid->ShowCurrentRecord();
    EXPECT_EQ(grid->GetCellText(0, grid->CurrentRow()), "47");
    EXPECT_EQ(grid->GetCellText(0, 0), "45");
}

TEST_F(GridFixture, ARecordShownWhileOtherRecordsAreAddedBeforeItStaysCurrent)
{
    // Records another program adds between the page's steps back and its read push the last
    // record off the page: the grid must still show it and leave the table on it, not on the
    // row it held before (an edit would then change another record).
    TDatabase* db = table->Database();
    const QList<int> others{93, 95, 97, 99};
    for (int id : others)
        db->Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(tnLog, fn_ID), {id});
    bool added = false;
    auto addOthers = [&] {
        if (!std::exchange(added, true))
            for (int id : others)
                AddRequest(db, id);
    };
    const auto restore = qScopeGuard([&] {
        table->AfterScroll = nullptr;
        addOthers();
    });
    table->Refresh();
    grid->FirstPage();
    ASSERT_TRUE(table->FindKey({100}));
    // The others' records arrive once the table has stepped back from the record.
    table->AfterScroll = [&](TDataSet*) {
        if (table->FieldByName(fn_ID)->AsInteger() < 100)
            addOthers();
    };
    grid->ShowCurrentRecord();
    ASSERT_TRUE(added);
    EXPECT_EQ(table->FieldByName(fn_ID)->AsInteger(), 100);
    EXPECT_EQ(grid->GetCellText(0, grid->CurrentRow()), "100");
}

TEST_F(GridFixture, APageReadAgainLeavesATableThatFollowsTheSelectionOnItsRecord)
{
    // Records another program added between the page's first row and the current record,
    // more than the page holds, push the record off the page read again: the table that
    // follows the selected row must stay on its record, shown and selected, not move to the
    // record now in its row.
    grid->SetOptions(grid->Options() | gridMoveTableOnSelect);
    TDatabase* db = table->Database();
    db->Execute(QStringLiteral("DELETE FROM %1 WHERE %2 BETWEEN 41 AND 59").arg(tnLog, fn_ID));
    const auto restore = qScopeGuard([&] {
        for (int id = 41; id <= 60; ++id)
            db->Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(tnLog, fn_ID), {id});
        for (int id = 41; id <= 60; ++id)
            AddRequest(db, id);
    });
    table->Refresh();
    grid->FirstPage();
    ASSERT_TRUE(table->FindKey({60}));
    grid->ShowCurrentRecord();
    ASSERT_EQ(grid->GetCellText(0, grid->CurrentRow()), "60");
    ASSERT_NE(grid->GetCellText(0, 0), "60");
    for (int id = 41; id <= 59; ++id)
        AddRequest(db, id);

    grid->RefreshPage();
    EXPECT_EQ(table->FieldByName(fn_ID)->AsInteger(), 60);
    EXPECT_EQ(grid->GetCellText(0, grid->CurrentRow()), "60");
    EXPECT_TRUE(FirstColumn().contains("59")) << FirstColumn().join(' ').toStdString();

    // A record deleted meanwhile cannot be kept: the table follows the row selected instead.
    db->Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = 60").arg(tnLog, fn_ID));
    grid->RefreshPage();
    EXPECT_EQ(QString::number(table->FieldByName(fn_ID)->AsInteger()), grid->GetCellText(0, grid->CurrentRow()));
}

TEST_F(GridFixture, PictureOfASortedMarkedGrid)
{
    TImageList clock(nullptr, 10, 10);
    QPixmap pm(10, 10);
    pm.fill(Qt::red);
    clock.Add(pm);
    grid->ClockImageList = &clock;
    table->Sorts = QStringList{fn_Title};
    table->SetSortOrFilter(true);
    grid->FirstPage();
    grid->SetCurrentRow(2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(grid->StringGrid()->horizontalScrollBar()->isVisible());
    vesktest::KeepPicture(window.grab().toImage(), QStringLiteral("grid.png"));
    grid->ClockImageList = nullptr;
}

namespace {

// Every field of the request table shown, each narrow: far more columns than the grid's
// width holds.
struct WideGridFixture : GridFixture
{
    void SetUp() override
    {
        GridFixture::SetUp();
        for (int i = 0; i < table->FieldCount(); ++i) {
            table->Fields(i)->SetVisible(true);
            table->Fields(i)->SetDisplayWidth(6);
        }
        grid->FirstPage();
        QCoreApplication::processEvents();
    }
    TField* ColumnField(int col) const
    {
        for (int i = 0; i < table->FieldCount(); ++i)
            if (table->Fields(i)->Visible() && col-- == 0)
                return table->Fields(i);
        return nullptr;
    }
    // The shown button of a field (without making the rest: HeaderButtons() would).
    TSpeedBtn* ButtonOf(TField* field) const
    {
        for (TSpeedBtn* b : grid->HeaderPanel()->findChildren<TSpeedBtn*>())
            if (b->isVisibleTo(grid) && grid->HeaderButtonField(b) == field)
                return b;
        return nullptr;
    }
    // Each column in view (the fixed one too) has the button of its field over its cells.
    void ExpectButtonsOverTheColumnsInView(int least = 4) const
    {
        TStringGrid* cells = grid->StringGrid();
        int checked = 0;
        for (int col = 0; col < cells->ColCount(); ++col) {
            const QRect cell = cells->CellRect(col, 0);
            if (cell.isEmpty() || cell.left() >= cells->viewport()->width())
                continue;
            TSpeedBtn* b = ButtonOf(ColumnField(col));
            ASSERT_TRUE(b) << "column " << col << " " << ColumnField(col)->FieldName().toStdString();
            const int centre = b->mapTo(grid, b->rect().center()).x();
            const QRect over(cells->viewport()->mapTo(grid, cell.topLeft()), cell.size());
            EXPECT_TRUE(centre >= over.left() && centre <= over.right() + 1)
                << "column " << col << ": button centre " << centre << ", cell " << over.left() << "-"
                << over.right();
            EXPECT_EQ(b->Caption(), ColumnField(col)->DisplayLabel());
            ++checked;
        }
        EXPECT_GE(checked, least);
    }
    // What the header shows: each shown button's place, size, caption and field.
    QStringList HeaderInView() const
    {
        QStringList shown;
        for (TSpeedBtn* b : grid->HeaderPanel()->findChildren<TSpeedBtn*>())
            if (b->isVisibleTo(grid) && b->x() < grid->HeaderPanel()->width()) {
                TField* f = grid->HeaderButtonField(b);
                shown << QStringLiteral("%1,%2 %3x%4 %5 %6 %7")
                             .arg(b->x())
                             .arg(b->y())
                             .arg(b->width())
                             .arg(b->height())
                             .arg(b->Caption(), f ? f->FieldName() : QString())
                             .arg(b->RightBevel() && b->RightBevel()->isVisibleTo(grid) ? b->RightBevel()->x() : -1);
            }
        shown.sort();
        return shown;
    }
    int ButtonsMade() const { return int(grid->HeaderPanel()->findChildren<TSpeedBtn*>().size()); }
};

} // namespace

// The header makes buttons for the columns in view only; scrolling brings the next ones
// in over their columns, and they sort. Every button is made when asked for all of them,
// and the header looks the same as when they are made on demand.
TEST_F(WideGridFixture, HeaderButtonsAreMadeForTheColumnsInViewAndScrolledIn)
{
    TStringGrid* cells = grid->StringGrid();
    ASSERT_GT(cells->ColCount(), 60);
    vesktest::KeepPicture(window.grab().toImage(), QStringLiteral("grid-wide.png"));
    EXPECT_LT(ButtonsMade(), cells->ColCount() / 3);
    ExpectButtonsOverTheColumnsInView();

    cells->SetLeftCol(40);
    QCoreApplication::processEvents();
    ASSERT_EQ(cells->LeftCol(), 40);
    vesktest::KeepPicture(window.grab().toImage(), QStringLiteral("grid-wide-scrolled.png"));
    ExpectButtonsOverTheColumnsInView();
    EXPECT_LT(ButtonsMade(), cells->ColCount() / 3);

    // A column scrolled in sorts by a click, and shows the sort.
    TField* field = ColumnField(42);
    TSpeedBtn* b = ButtonOf(field);
    ASSERT_TRUE(b);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(table->Sorts, QStringList{field->FieldName()});
    ASSERT_TRUE(ButtonOf(field));
    EXPECT_TRUE(ButtonOf(field)->Down());
    ExpectButtonsOverTheColumnsInView();

    // All the buttons on demand: one per column, and the header in view unchanged.
    const QStringList inView = HeaderInView();
    const QList<TSpeedBtn*> all = grid->HeaderButtons();
    EXPECT_EQ(all.size(), ButtonsMade());
    EXPECT_GE(all.size(), cells->ColCount() - cells->LeftCol() + 1);
    EXPECT_EQ(HeaderInView(), inView);
    EXPECT_EQ(grid->HeaderButtonField(all.last()), ColumnField(cells->ColCount() - 1));
}

// Each column is as wide as the widest of its display width, its cell texts and its caption
// (bold, in the header's font), the columns far out of view too, whenever they are asked
// for: after the first page, after the measured texts are reset, and scrolled right.
TEST_F(WideGridFixture, ColumnsOutOfViewGetTheWidthsOfTheirTextsAndCaptions)
{
    TStringGrid* cells = grid->StringGrid();
    const QFontMetrics cellFont(cells->font());
    QFont bold = grid->font();
    bold.setBold(true);
    const QFontMetrics captionFont(QFont(bold, grid->HeaderPanel()));
    const int filterWidth = grid->FilterImage ? grid->FilterImage->pixmap().width() : 0;
    enum { ByDisplay, ByText, ByCaption };
    auto expected = [&](int col, int* decider) {
        TField* f = ColumnField(col);
        int count = f->DisplayWidth();
        switch (EffectiveFieldType(f)) {
        case ftBoolean: count = 1; break;
        case ftDate: count = 8; break;
        case ftDateTime: count = 15; break;
        default: break;
        }
        const int byDisplay = count * cellFont.horizontalAdvance(QLatin1Char('H')) + 5;
        int byText = 0;
        for (int row = 0; row < cells->RowCount(); ++row)
            if (!cells->Cells(col, row).isEmpty())
                byText = std::max(byText, cellFont.horizontalAdvance(cells->Cells(col, row)) + 6);
        const int byCaption = captionFont.horizontalAdvance(f->DisplayLabel()) + 6 + filterWidth;
        const int w = std::max({byDisplay, byText, byCaption});
        *decider = w == byText ? ByText : w == byCaption ? ByCaption : ByDisplay;
        return w;
    };
    // Far right first: the columns are asked for in the opposite order from the painting.
    auto check = [&](const char* when) {
        int decided[3] = {0, 0, 0};
        for (int col = cells->ColCount() - 1; col >= 1; --col) {
            int decider = 0;
            EXPECT_EQ(cells->ColWidths(col), expected(col, &decider))
                << when << ": column " << col << " " << ColumnField(col)->FieldName().toStdString();
            ++decided[decider];
        }
        // Each rule decides some column, so each is checked.
        EXPECT_GT(decided[ByDisplay], 0) << when;
        EXPECT_GT(decided[ByText], 0) << when;
        EXPECT_GT(decided[ByCaption], 0) << when;
    };
    ASSERT_GT(cells->ColCount(), 60);
    // The titles (wider than their display width) in a middle column, out of view (the
    // last columns are measured for the scroll bar's range).
    TField* title = table->FieldByName(fn_Title);
    title->SetIndex(table->FieldCount() / 2);
    grid->ResetColumnWidths();
    grid->FirstPage();
    int titleCol = 0;
    while (ColumnField(titleCol) != title)
        ++titleCol;
    ASSERT_GT(titleCol, cells->LeftCol() + cells->VisibleColCount());
    ASSERT_LT(titleCol, cells->ColCount() - cells->VisibleColCount() - 1);
    check("first page");

    grid->FirstPage();
    grid->ResetColumnWidths();
    check("reset after a page");
    int decider = 0;
    expected(titleCol, &decider);
    EXPECT_EQ(decider, ByText);

    cells->SetLeftCol(40);
    grid->RefreshPage();
    ASSERT_EQ(cells->LeftCol(), 40);
    check("scrolled right");
}

// Columns moved or widened across the header's edge, and a wider grid, keep a button over
// every column in view.
TEST_F(WideGridFixture, MovedAndResizedColumnsAcrossTheEdgeKeepTheirButtons)
{
    // A column from far right moved to second place.
    TField* far = ColumnField(70);
    far->SetIndex(1);
    grid->RefreshPage();
    EXPECT_EQ(ColumnField(1), far);
    ExpectButtonsOverTheColumnsInView();
    ASSERT_TRUE(ButtonOf(far));

    // The second column widened past the edge, then narrowed: the columns after it go out
    // of view and come back with their buttons.
    far->SetDisplayWidth(200);
    grid->RefreshPage();
    EXPECT_GT(grid->StringGrid()->ColWidths(1), grid->width());
    ExpectButtonsOverTheColumnsInView(2);
    far->SetDisplayWidth(3);
    grid->ResetColumnWidths();
    grid->RefreshPage();
    ExpectButtonsOverTheColumnsInView();

    // A wider grid shows more columns, each with its button.
    const int before = ButtonsMade();
    window.resize(1700, 400);
    grid->SetWidth(1680);
    QCoreApplication::processEvents();
    ExpectButtonsOverTheColumnsInView();
    EXPECT_GT(ButtonsMade(), before);
    // Also when the page is not read again for the new size.
    grid->BlockRefresh = true;
    window.resize(2500, 400);
    grid->SetWidth(2480);
    QCoreApplication::processEvents();
    ExpectButtonsOverTheColumnsInView();
    grid->BlockRefresh = false;
}
