// A user narrows the main window's list through Data Properties: "&Filter..." opens the
// window on its Filters page, "Status" goes from "Available Columns" onto the condition
// tree, "Open" is typed in the filter dialog, OK, Apply: the list shows only the open
// requests. On the Columns page one column is removed, OK. First on a real desktop with the
// real program, then the same road in-process on the offscreen platform, where the tree's
// rows, the codes the main window received, the table's filter and columns and the grid's
// rows are read directly.
#include "analysis/datapropform.h"
#include "analysis/proplist.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/startup/loginform.h"
#include "app/program/programhooks.h"
#include "controls/data/veskdblist.h"
#include "controls/filter/filterdefform.h"
#include "controls/filter/zorvcondition.h"
#include "controls/grid/filterdbgrid.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/refreshevent.h"
#include "services/workdata.h"

#include "../app/inprocessvesk.h"
#include "../app/leavevesk.h"
#include "desktop.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QProcess>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

int OpenCount(const QString& Database)
{
    TQuery q;
    q.SetDatabaseName(Database);
    q.SQL() = QStringList{QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 'Open'").arg(tnLog, fn_STATUS)};
    q.Open();
    return q.Fields(0)->AsInteger();
}

// Records the refresh codes a window receives.
class TCodeRecorder : public QObject
{
public:
    QList<int> Codes;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == TRefreshEvent::EventType())
            Codes << static_cast<TRefreshEvent*>(event)->Code();
        return false;
    }
};

QStringList VisibleFields(TFilterTable* Table)
{
    QStringList names;
    for (int i = 0; i < Table->FieldCount(); ++i)
        if (Table->Fields(i)->Visible())
            names << Table->Fields(i)->FieldName();
    return names;
}

QListWidgetItem* EntryByLabel(QListWidget* List, const QString& Label)
{
    const auto found = List->findItems(Label, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

TEST(DataPropertiesEndToEnd, FilterAndColumnsOnADesktop)
{
    const QString server = vesktest::newTempDir("desktop") + "/server";
    MakeRequestServer(server, 36, true);
    const int open = OpenCount(server + "/Database");
    ASSERT_GT(open, 0);

    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));
    ASSERT_TRUE(desktop.Activate(main));
    desktop.Grab("desktop-dataprops-main-100.png");

    // Data > Filter...
    const QString props = desktop.MenuForWindow(main, "alt+d", "f", "^Data Properties - ");
    ASSERT_FALSE(props.isEmpty()) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.Activate(props));
    desktop.Grab("desktop-dataprops-filters-100.png");
    // "Status" dragged from the field list onto the tree: the list stands at the left of
    // the page, the tree right of it.
    // A click or keys sent while the new window still takes the focus can be lost: the
    // steps go again (a few times at most) until the filter dialog shows, but only while
    // the properties still take the focus (a filter dialog in front of them is just slow).
    QString filter;
    for (int attempt = 0; attempt < 3 && filter.isEmpty(); ++attempt) {
        if (!desktop.Activate(props)) {
            filter = desktop.WaitForWindow(" - Filter$", 60000);
            break;
        }
        ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", props, "60", "75"}));
        ASSERT_TRUE(desktop.Click());
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Status"}));
        desktop.Grab("desktop-dataprops-field-100.png");
        ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));
        filter = desktop.WaitForWindow(" - Filter$", attempt < 2 ? 15000 : 60000);
    }
    ASSERT_FALSE(filter.isEmpty()) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.Activate(filter));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Open"}));
    desktop.Grab("desktop-dataprops-dialog-100.png");
    // OK stands third from the right of the dialog's bottom row.
    QSize size = desktop.WindowSize(filter);
    ASSERT_FALSE(size.isEmpty());
    ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", filter, QString::number(size.width() - 225),
                                 QString::number(size.height() - 23)}));
    ASSERT_TRUE(desktop.Click());
    ASSERT_TRUE(desktop.WaitForWindowGone(" - Filter$", 30000)) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.Activate(props));
    desktop.Grab("desktop-dataprops-tree-100.png");
    // Enter presses Apply, the window's default button.
    ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));
    QTest::qWait(1000);
    desktop.Grab("desktop-dataprops-applied-100.png");
    // OK closes the window.
    QSize propsSize = desktop.WindowSize(props);
    ASSERT_FALSE(propsSize.isEmpty());
    ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", props, "270", QString::number(propsSize.height() - 22)}));
    ASSERT_TRUE(desktop.Click());
    ASSERT_TRUE(desktop.WaitForWindowGone("^Data Properties - ", 30000)) << desktop.Error().toStdString();
    QTest::qWait(500);
    desktop.Grab("desktop-dataprops-done-100.png");
    vesk->kill();
    vesk->waitForFinished(5000);
}

TEST(DataPropertiesEndToEnd, SameRoadInProcess)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("inproc") + "/server";
    MakeRequestServer(server, 36, true);
    const int open = OpenCount(server + "/Database");
    ASSERT_GT(open, 0);
    vesktest::InProcessVesk road;
    ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(1000, 640)));
    TTimForm* window = road.Window.get();
    TCodeRecorder codes;
    window->installEventFilter(&codes);
    TFilterTable* table = window->CurrentTable();
    ASSERT_TRUE(table);

    // Data > Filter... opens the window on its Filters page.
    ASSERT_TRUE(window->Item("Filter1")->isEnabled());
    window->Item("Filter1")->trigger();
    TDataPropForm* props = DataPropForm();
    ASSERT_TRUE(props);
    EXPECT_EQ(props->Pages->currentIndex(), int(dpFilters));
    EXPECT_TRUE(props->windowTitle().startsWith("Data Properties - "));
    vesktest::KeepPicture(props->grab().toImage(), "inprocess-dataprops-filters-100.png");

    // "Status" dragged onto the tree; the dialog gets "Open".
    const QString statusLabel = table->FieldByName(fn_STATUS)->DisplayLabel();
    QListWidgetItem* status = EntryByLabel(props->FldList, statusLabel);
    ASSERT_TRUE(status);
    props->FldList->setCurrentItem(status);
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& f = static_cast<TFilterDefForm&>(d);
        f.ValueList->SetCells(0, 0, QStringLiteral("Open"));
        f.OKButton->click();
        return d.result();
    });
    QMimeData mime;
    mime.setData(kPropListMime, "FldList\n" + QByteArray::number(props->FldList->currentRow()));
    mime.setData("application/x-qabstractitemmodeldatalist", "FldList");
    const QPoint at(20, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(props->FilterTree->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(props->FilterTree->viewport(), &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(props->FilterTree->viewport(), &drop);
    EXPECT_EQ(props->FilterTree->RowTexts(), QStringList{"\"" + statusLabel + "\" = Open"});
    vesktest::KeepPicture(props->grab().toImage(), "inprocess-dataprops-tree-100.png");

    // Apply: code 3, the table's filter, the grid's rows.
    ASSERT_TRUE(props->ApplyButton->isEnabled());
    props->ApplyButton->click();
    EXPECT_EQ(codes.Codes, QList<int>{3});
    ASSERT_EQ(table->Filters->Count(), 1);
    EXPECT_EQ(table->Filters->GetItem(0)->FieldName, fn_STATUS);
    EXPECT_EQ(table->Filters->GetItem(0)->Values, QStringList{"Open"});
    QApplication::processEvents();
    EXPECT_EQ(table->RecNum(), open);
    const int statusColumn = int(VisibleFields(table).indexOf(fn_STATUS));
    ASSERT_GE(statusColumn, 0);
    const int shown = std::min(open, window->Grid->RowsPerPage());
    for (int row = 0; row < shown; ++row)
        EXPECT_EQ(window->Grid->GetCellText(statusColumn, row).trimmed(), "Open") << row;
    vesktest::KeepPicture(window->grab().toImage(), "inprocess-dataprops-mainwindow-filtered-100.png");

    // Columns: one removed, OK: code 0, the table no longer shows it.
    props->Pages->setCurrentIndex(dpColumns);
    const QStringList before = props->ShownColumns();
    ASSERT_GE(before.size(), 3);
    const QString removed = before[2];
    props->flds->setCurrentRow(2);
    props->ColRemoveButton->click();
    vesktest::KeepPicture(props->grab().toImage(), "inprocess-dataprops-columns-100.png");
    props->OKButton->click();
    QApplication::processEvents();
    EXPECT_EQ(codes.Codes, QList<int>({3, 0}));
    EXPECT_FALSE(VisibleFields(table).contains(removed));
    EXPECT_EQ(VisibleFields(table).size(), before.size() - 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(DataPropForm());

    window->removeEventFilter(&codes);
    road.Stop();
    TDialogSeam::Reset();
}
