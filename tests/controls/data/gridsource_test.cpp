// Floating editors on a data grid: the data-aware combo bound to the Priority column of a
// task table in a new server directory (its entries from the Priority lookup table),
// placed on the current cell, painted as copies in the other rows, typed into and left;
// the grid's own editor kept away; focus going to the combo's list or another window is
// no exit; binding errors, detaching and the grid going first.
#include "controls/grid/dbgrid.h"
#include "controls/data/dbinccombo.h"
#include "controls/data/gridsource.h"
#include "controls/grid/stringgrid.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "prioritycodes.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Task
{
    const char* title;
    const char* priority;
};
const Task kTasks[] = {{"Printer jams", "Low"}, {"Mail down", "Urgent"}, {"New laptop", "Medium"},
                       {"Badge reader", "Low"}, {"VPN slow", "High"}};

struct GridSourceFixture : ::testing::Test
{
    QString databaseDir;
    TZorvRevisions revisions;
    TZorvLookupCache cache;
    std::unique_ptr<TTable> table;
    TDataSource source;
    QStringList priorities;
    std::unique_ptr<QWidget> window;
    TDBGrid* grid = nullptr;
    QLineEdit* other = nullptr;
    QWidget* home = nullptr;  // where the combo sits before it floats
    std::unique_ptr<TDBIncCombo> combo;

    void SetUp() override
    {
        databaseDir = MakePriorityServer(QStringLiteral("gridsrc"), revisions, cache, priorities);

        table = std::make_unique<TTable>();
        table->SetDatabaseName(databaseDir);
        table->SetTableName(QStringLiteral("Tasks"));
        table->FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
        table->FieldDefs().Add(QStringLiteral("Title"), ftString, 24);
        table->FieldDefs().Add(QStringLiteral("Priority"), ftString, 12);
        table->IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary | ixUnique);
        table->CreateTable();
        table->Open();
        int id = 1;
        for (const Task& t : kTasks) {
            table->Append();
            table->FieldByName(QStringLiteral("_ID"))->SetAsInteger(id++);
            table->FieldByName(QStringLiteral("Title"))->SetAsString(QString::fromLatin1(t.title));
            table->FieldByName(QStringLiteral("Priority"))->SetAsString(QString::fromLatin1(t.priority));
            table->Post();
        }
        table->First();
        table->FieldByName(QStringLiteral("_ID"))->SetVisible(false);
        source.SetDataSet(table.get());

        window = std::make_unique<QWidget>();
        window->resize(420, 260);
        grid = new TDBGrid(window.get());
        grid->setObjectName(QStringLiteral("TaskGrid"));
        grid->setGeometry(10, 10, 400, 170);
        grid->SetDataSource(&source);
        home = new QWidget(window.get());
        home->setGeometry(10, 190, 200, 30);
        other = new QLineEdit(window.get());
        other->setGeometry(220, 195, 150, 22);
        combo = std::make_unique<TDBIncCombo>(home);
        combo->setObjectName(QStringLiteral("PriorityCombo"));
        combo->setGeometry(0, 0, 120, 22);
        combo->SetItems(priorities);
        combo->SetDataSource(&source);
        combo->SetDataField(QStringLiteral("Priority"));
    }
    void TearDown() override
    {
        combo.reset();
        window.reset();
        source.SetDataSet(nullptr);
        table.reset();
    }

    // Binds the combo to the Priority column and shows the window with the grid focused.
    void Float(TShowWhen showWhen, bool inPanel = false)
    {
        combo->GridParent()->SetGrid(grid);
        combo->GridParent()->SetField(QStringLiteral("Priority"));
        combo->GridParent()->SetShowWhen(showWhen);
        combo->GridParent()->SetInPanel(inPanel);
        combo->Loaded();
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        grid->setFocus(Qt::TabFocusReason);
        Settle();
    }
    // Lets the grid paint and the floaters take their places.
    void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            window->repaint();
            QCoreApplication::processEvents();
        }
    }
    int PriorityCol() const { return grid->IndicatorOffset() + 1; }
    int TitleCol() const { return grid->IndicatorOffset(); }
    QPoint CellCenter(int col, int row) const { return grid->CellRect(col, row).center(); }
    QImage CellImage(const QImage& shot, int col, int row) const
    {
        const QRect cell = grid->CellRect(col, row).translated(grid->viewport()->mapTo(window.get(), QPoint()));
        return shot.copy(cell);
    }
    QString PriorityOf(int id)
    {
        TTable check;
        check.SetDatabaseName(databaseDir);
        check.SetTableName(QStringLiteral("Tasks"));
        check.Open();
        EXPECT_TRUE(check.Locate(QStringLiteral("_ID"), id, {}));
        return check.FieldByName(QStringLiteral("Priority"))->AsString();
    }
};

void SaveShot(QWidget* window, const QString& name, QWidget* list = nullptr)
{
    vesktest::KeepPicture(vesktest::GrabWithPopup(window, list, list ? 120 : 0), name);
}

} // namespace

TEST_F(GridSourceFixture, LiveComboOnTheCurrentCellCopiesInTheOtherRows)
{
    Float(swAlways);
    TFloater* floater = TGridSource::FindFloater(combo.get());
    ASSERT_NE(floater, nullptr);
    EXPECT_EQ(combo->parentWidget(), grid->viewport());
    EXPECT_EQ(combo->GridHost(), grid);
    EXPECT_EQ(floater->GridCol(), PriorityCol());
    // On another column the combo is hidden; on its own column it covers the current cell.
    EXPECT_FALSE(combo->isVisible());
    grid->SetSelectedIndex(1);
    Settle();
    ASSERT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->geometry(), grid->CellRect(PriorityCol(), grid->Row()));
    EXPECT_EQ(combo->text(), QStringLiteral("Low"));
    EXPECT_FALSE(combo->hasFocus()) << "placed on the cell without taking the focus";

    // The other rows show the combo's copy for their own record: rows with the same value
    // look alike (rows 1 and 4 are both "Low" when row 1 is not current), different values differ.
    QTest::keyClick(grid, Qt::Key_Down);
    Settle();
    EXPECT_EQ(table->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("Mail down"));
    EXPECT_EQ(combo->text(), QStringLiteral("Urgent"));
    EXPECT_EQ(combo->geometry(), grid->CellRect(PriorityCol(), grid->FixedRows() + 1));
    const QImage shot = window->grab().toImage();
    const int first = grid->FixedRows();
    EXPECT_EQ(CellImage(shot, PriorityCol(), first), CellImage(shot, PriorityCol(), first + 3));
    EXPECT_NE(CellImage(shot, PriorityCol(), first), CellImage(shot, PriorityCol(), first + 2));
    // A copy has the combo's button at the right of the cell; a plain text cell has none.
    const QRect cell = grid->CellRect(PriorityCol(), first + 4);
    const QImage copy = CellImage(shot, PriorityCol(), first + 4);
    EXPECT_EQ(QColor(copy.pixel(cell.width() - combo->ButtonWidth() / 2, 2)), combo->palette().color(QPalette::Button));
    EXPECT_EQ(table->ReadBuffer(), nullptr) << "painting leaves the dataset on its own record";
    SaveShot(window.get(), QStringLiteral("gridsource-closed.png"));

    // The drop-down opened from the floated combo: no exit, the combo stays on its cell.
    QTest::keyClick(grid, Qt::Key_F2);
    Settle();
    ASSERT_TRUE(combo->hasFocus());
    combo->DropDown(ddButton);
    // The grid repaints and places its floaters with the list open (only the source's own
    // queued placing runs: the offscreen platform would activate the list's window).
    grid->viewport()->repaint();
    QCoreApplication::sendPostedEvents(TGridSource::FindGridSource(grid), QEvent::MetaCall);
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_TRUE(combo->isVisible());
    SaveShot(window.get(), QStringLiteral("gridsource-open.png"), combo->GetDropDownControl());
    combo->CloseUp();
    EXPECT_TRUE(combo->isVisible());
    EXPECT_TRUE(combo->hasFocus());
}

TEST_F(GridSourceFixture, TypingGoesToTheComboAndAClickElsewhereWritesTheValue)
{
    Float(swCellFocused);
    grid->SetSelectedIndex(1);
    Settle();
    // A character typed on the grid opens the combo (not the grid's editor) and reaches it.
    QTest::keyClick(grid, Qt::Key_U);
    Settle();
    ASSERT_TRUE(combo->isVisible());
    EXPECT_TRUE(combo->hasFocus());
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(combo->text(), QStringLiteral("Urgent"));
    EXPECT_EQ(table->State(), dsEdit);
    EXPECT_TRUE(grid->Editing()) << "the editing option is back after the character";
    // A click on another row: the combo leaves (its value goes into the record), the grid
    // moves (posting it) and opens no editor of its own.
    const int target = grid->FixedRows() + 2;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCenter(TitleCol(), target));
    Settle();
    EXPECT_FALSE(combo->isVisible());
    EXPECT_EQ(grid->Row(), target);
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(PriorityOf(1), QStringLiteral("Urgent"));
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_TRUE(grid->Editing());
    // A second click on the same (current) cell would open the grid's editor; with the
    // source attached it does not.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCenter(TitleCol(), target));
    EXPECT_FALSE(grid->EditorMode());
    // Other columns keep the grid's own editor for typing.
    QTest::keyClick(grid, Qt::Key_X);
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->text(), QStringLiteral("x"));
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Escape);
    EXPECT_FALSE(grid->EditorMode());
    // Moving onto the combo's column with the keys shows it only as the selected cell.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Right);
    Settle();
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->geometry(), grid->CellRect(PriorityCol(), target));
    QTest::keyClick(grid, Qt::Key_Left);
    Settle();
    EXPECT_FALSE(combo->isVisible()) << "swCellFocused: only on its own column";
}

TEST_F(GridSourceFixture, OnlyAnExitWithinTheWindowHidesTheFloater)
{
    Float(swCellFocused);
    grid->SetSelectedIndex(1);
    QTest::keyClick(grid, Qt::Key_F2);
    Settle();
    ASSERT_TRUE(combo->hasFocus());
    QTest::keyClicks(combo.get(), QStringLiteral("m"));
    EXPECT_EQ(combo->text(), QStringLiteral("Medium"));
    // A popup of the combo (its context menu) takes the focus: no exit either.
    {
        QMenu menu(combo.get());
        menu.addAction(QStringLiteral("Copy"));
        menu.popup(combo->mapToGlobal(QPoint(0, combo->height())));
        Settle();
        EXPECT_TRUE(menu.isVisible());
        EXPECT_TRUE(combo->isVisible());
        menu.close();
        Settle();
    }
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(table->State(), dsEdit);
    // Another window takes the focus (a message box): the combo stays, the record unposted.
    {
        QWidget box;
        box.setWindowTitle(QStringLiteral("Message"));
        box.resize(200, 80);
        box.show();
        QApplication::setActiveWindow(&box);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        box.setFocus();
        Settle();
        EXPECT_TRUE(combo->isVisible());
        EXPECT_EQ(table->State(), dsEdit);
    }
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    combo->setFocus();
    Settle();
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->text(), QStringLiteral("Medium"));
    // The focus going to another control of the window is the exit.
    other->setFocus(Qt::TabFocusReason);
    Settle();
    EXPECT_FALSE(combo->isVisible());
    EXPECT_EQ(table->FieldByName(QStringLiteral("Priority"))->AsString(), QStringLiteral("Medium"));
}

TEST_F(GridSourceFixture, InPanelFramesTheComboAndPassesClicksOn)
{
    // A combo smaller than the cell, kept at its size: the panel's face shows around it.
    combo->resize(60, 14);
    combo->GridParent()->SetPanelColor(clYellow);
    combo->GridParent()->SetSizeToCell(false);
    Float(swAlways, true);
    TFloater* floater = TGridSource::FindFloater(combo.get());
    ASSERT_NE(floater, nullptr);
    TGridPanel* panel = floater->Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(combo->parentWidget(), panel);
    EXPECT_EQ(panel->parentWidget(), grid->viewport());
    EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
    grid->SetSelectedIndex(1);
    QTest::keyClick(grid, Qt::Key_F2);
    Settle();
    ASSERT_TRUE(panel->isVisible());
    const QRect cell = grid->CellRect(PriorityCol(), grid->Row());
    EXPECT_EQ(panel->geometry(), QRect(cell.topLeft(), QSize(grid->ColWidths(PriorityCol()), cell.height())));
    EXPECT_EQ(combo->size(), QSize(60, 14));
    EXPECT_EQ(combo->geometry().center(), panel->rect().center()) << "centred in its panel";
    EXPECT_EQ(panel->Color(), TColor(clHighlight)) << "the panel of the live editor";
    EXPECT_TRUE(combo->hasFocus());
    // The copies in the other rows have the panel's face around them.
    const QImage shot = window->grab().toImage();
    const QImage copy = CellImage(shot, PriorityCol(), grid->FixedRows() + 2);
    EXPECT_EQ(QColor(copy.pixel(3, copy.height() / 2)).rgb(), ColorToQColor(clYellow).rgb());
    SaveShot(window.get(), QStringLiteral("gridsource-panel.png"));
    // A press anywhere on the panel goes to the combo inside.
    struct Counter : QObject
    {
        QList<QPoint> at;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                at.append(static_cast<QMouseEvent*>(e)->position().toPoint());
            return false;
        }
    } counter;
    combo->installEventFilter(&counter);
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(2, 2));
    combo->removeEventFilter(&counter);
    EXPECT_EQ(counter.at, (QList<QPoint>{QPoint(1, 1)}));
}

TEST_F(GridSourceFixture, BindingErrorsDetachingAndTheGridGoingFirst)
{
    Float(swAlways);
    TGridSource* source = TGridSource::FindGridSource(grid);
    ASSERT_NE(source, nullptr);
    source->setObjectName(QStringLiteral("GridSource1"));
    EXPECT_EQ(source->parent(), window.get());
    // A second source for the same grid is refused with the first one's name.
    TGridSource second(window.get());
    try {
        second.SetGrid(grid);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("There is already a GridSource attached to this grid. <GridSource1>"));
    }
    EXPECT_EQ(second.Grid(), nullptr);
    // Painting a copy whose field text raises leaves the dataset on its own record.
    TField* priority = table->FieldByName(QStringLiteral("Priority"));
    priority->OnGetText = [](TField*, QString&, bool) { throw Exception(QStringLiteral("bad text")); };
    {
        QImage image(200, 30, QImage::Format_RGB32);
        QPainter painter(&image);
        TFloater* floater = TGridSource::FindFloater(combo.get());
        EXPECT_THROW(floater->PaintImage(painter, QRect(0, 0, 100, 20), grid->FixedRows() + 2), Exception);
    }
    EXPECT_EQ(table->ReadBuffer(), nullptr);
    priority->OnGetText = nullptr;
    // Detaching gives the combo back to its place, hidden.
    combo->GridParent()->Detach();
    EXPECT_EQ(TGridSource::FindFloater(combo.get()), nullptr);
    EXPECT_EQ(combo->parentWidget(), home);
    EXPECT_EQ(combo->geometry(), QRect(0, 0, 120, 22));
    EXPECT_EQ(combo->GridHost(), nullptr);
    // Attached again, then the grid goes first: the combo survives on its own parent.
    combo->GridParent()->Attach();
    ASSERT_EQ(combo->parentWidget(), grid->viewport());
    delete grid;
    grid = nullptr;
    EXPECT_EQ(combo->parentWidget(), home);
    EXPECT_FALSE(source->Active());
}

TEST_F(GridSourceFixture, ScrollingTheColumnOutOfViewHidesTheCombo)
{
    grid->resize(150, 170);
    Float(swAlways);
    grid->SetSelectedIndex(1);
    QTest::keyClick(grid, Qt::Key_F2);
    Settle();
    ASSERT_TRUE(combo->isVisible());
    ASSERT_GT(grid->horizontalScrollBar()->value(), 0) << "the Priority column is right of the view";
    grid->horizontalScrollBar()->setValue(0);
    Settle();
    EXPECT_FALSE(combo->isVisible());
    EXPECT_TRUE(grid->hasFocus()) << "the hidden combo hands the focus back to the grid";
}

TEST_F(GridSourceFixture, OtherGridsNameTheirDataSourceAndOptions)
{
    // A string grid standing for a data-aware grid that is not the data grid: column 1 is
    // the first visible field after the indicator column (bit 3 of Options).
    TStringGrid plain(window.get());
    plain.SetColCount(3);
    plain.SetRowCount(3);
    plain.SetFixedCols(1);
    plain.SetFixedRows(1);
    plain.setProperty("DataSource", QVariant::fromValue<QObject*>(&source));
    plain.setProperty("Options", 1 << 3);
    plain.setProperty("ReadOnly", false);
    TGridSource gs(window.get());
    gs.SetGrid(&plain);
    plain.SetCol(2);
    ASSERT_NE(gs.SelectedField(), nullptr);
    EXPECT_EQ(gs.SelectedField()->FieldName(), QStringLiteral("Priority"));
    EXPECT_EQ(gs.ColumnOfField(QStringLiteral("title")), 1);
    const TRecordBuffer* buffer = nullptr;
    EXPECT_TRUE(gs.RowInBuffer(plain.Row(), buffer));
    EXPECT_FALSE(gs.RowInBuffer(plain.Row() + 1, buffer)) << "no rows of records kept";
}

TEST_F(GridSourceFixture, BindingSettingsReachTheFloaterAndANewGridTakesIt)
{
    Float(swCellFocused);
    TFloater* floater = TGridSource::FindFloater(combo.get());
    ASSERT_NE(floater, nullptr);
    TGridSource* gridSource = TGridSource::FindGridSource(grid);
    combo->GridParent()->SetShowWhen(swAlways);
    combo->GridParent()->SetSizeToCell(false);
    EXPECT_EQ(floater->ShowWhen, swAlways);
    EXPECT_FALSE(floater->SizeToCellOn);
    combo->GridParent()->SetSizeToCell(true);
    // An invisible floater is not the column's editor.
    grid->SetSelectedIndex(1);
    combo->GridParent()->SetVisible(false);
    EXPECT_EQ(gridSource->FloaterAtSelection(), nullptr);
    combo->GridParent()->SetVisible(true);
    EXPECT_EQ(gridSource->FloaterAtSelection(), floater);
    // The message hook hears the grid's keys after the grid handled them.
    int keys = 0;
    int rowSeen = -1;
    floater->OnMessage = [&](TGridSource* s, QEvent* e) {
        if (e->type() == QEvent::KeyPress) {
            ++keys;
            rowSeen = s->Grid()->Row();
        }
    };
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(rowSeen, grid->FixedRows() + 1);
    floater->OnMessage = nullptr;
    // seTrue: on its cell of a focused grid the combo is the live editor with the focus.
    grid->setFocus();
    combo->GridParent()->SetAlwaysShowEditing(seTrue);
    EXPECT_EQ(floater->AlwaysShowEditing, seTrue);
    Settle();
    EXPECT_TRUE(combo->isVisible());
    EXPECT_TRUE(combo->hasFocus());
    // Another grid: the binding moves there with its settings.
    auto* second = new TDBGrid(window.get());
    second->setGeometry(10, 10, 400, 170);
    second->SetDataSource(&source);
    combo->GridParent()->SetGrid(second);
    EXPECT_EQ(combo->parentWidget(), second->viewport());
    EXPECT_EQ(gridSource->Floaters().Count(), 0);
    TFloater* moved = TGridSource::FindFloater(combo.get());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GridSource(), TGridSource::FindGridSource(second));
    EXPECT_EQ(moved->ShowWhen, swAlways);
    EXPECT_EQ(moved->AlwaysShowEditing, seTrue);
}

TEST_F(GridSourceFixture, AlwaysShownEditorsGiveWayOnTheFloatersColumn)
{
    grid->SetDBOptions(grid->DBOptions() | dgAlwaysShowEditor);
    Float(swCellFocused);
    // On the title column the grid's own editor is open and has the focus.
    ASSERT_TRUE(grid->EditorMode());
    ASSERT_TRUE(grid->InplaceEditor()->hasFocus());
    // Tab moves to the combo's column: the combo is the live editor there, the grid's is shut.
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Tab);
    Settle();
    EXPECT_EQ(grid->Col(), PriorityCol());
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_TRUE(combo->isVisible());
    EXPECT_TRUE(combo->hasFocus());
    EXPECT_EQ(combo->geometry(), grid->CellRect(PriorityCol(), grid->Row()));
    // Back on the title column (a click there) the grid's editor opens again, text selected.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCenter(TitleCol(), grid->Row()));
    Settle();
    EXPECT_FALSE(combo->isVisible());
    QTest::keyClick(grid, Qt::Key_Tab);
    QTest::keyClick(grid, Qt::Key_Backtab);
    Settle();
    EXPECT_EQ(grid->Col(), TitleCol());
    EXPECT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->selectedText(), QStringLiteral("Printer jams"));
}
