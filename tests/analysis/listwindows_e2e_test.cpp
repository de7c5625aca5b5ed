// A user opens a list and a crosstab from the main window, drills into a crosstab cell and
// keeps the crosstab as a view file that he opens again, in-process on the offscreen
// platform: the crosstab's cells are checked against SQL counts, the titles and captions,
// the file's sections, and that the reopened window shows the same cells.
#include "analysis/chartwindow.h"
#include "analysis/crosstabform.h"
#include "analysis/listviewform.h"
#include "analysis/reportwindow.h"
#include "analysis/viewfiles.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/startup/loginform.h"
#include "app/program/programhooks.h"
#include "services/workdata.h"
#include "controls/buttons/speedbtn.h"
#include "controls/filter/filterdefform.h"
#include "controls/data/vesklookuplist.h"
#include "platform/db/datasource.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/window/titleframe.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/msgdlgtypes.h"
#include "services/analysis/crosstab.h"

#include "../app/inprocessvesk.h"
#include "../app/leavevesk.h"
#include "desktop.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// "-100.png", or "-150.png" when the test runs with QT_SCALE_FACTOR=1.5.
QString Scale()
{
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    return QStringLiteral("-%1.png").arg(qRound(factor * 100));
}

int Count(const QString& Database, const QString& Where)
{
    TQuery q;
    q.SetDatabaseName(Database);
    q.SQL() = QStringList{QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(tnLog, Where)};
    q.Open();
    return q.Fields(0)->AsInteger();
}

// The windows of a kind that are showing.
template <class W>
QList<W*> Showing()
{
    QList<W*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<W*>(w); t && t->isVisible())
            found << t;
    return found;
}

QStringList Cells(TCrossTabForm* Window)
{
    QStringList texts;
    QStringList labels;
    for (int c = 0; c < Window->Crosstab->FieldCount(); ++c)
        labels << Window->Crosstab->Fields(c)->DisplayLabel();
    texts << labels.join(QLatin1Char('|'));
    for (int r = 0; r < Window->Grid->FilledRows(); ++r) {
        QStringList row;
        for (int c = 0; c < Window->Grid->ColCount(); ++c)
            row << Window->Grid->GetCellText(c, r);
        texts << row.join(QLatin1Char('|'));
    }
    return texts;
}

} // namespace

// The road on a real desktop. Windows are closed through their File menu: Alt+F4 is the
// window manager's, and a key held while the machine is busy repeats onto the window
// that takes the focus next.
TEST(ListWindowsEndToEnd, ListCrosstabCellListAndViewFileOnADesktop)
{
    const QString server = vesktest::newTempDir("desktop") + "/server";
    MakeRequestServer(server, 300);
    const QString saved = vesktest::newTempDir("views") + "/owners.zvx";

    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));
    auto running = [&] {
        return ::testing::Message() << desktop.Error().toStdString() << " running " << (vesk->state() == QProcess::Running)
                                    << " " << vesk->readAllStandardError().toStdString();
    };
    // Window co-ordinates measured at 100%, at the scale the program runs with.
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    auto at = [factor](int Pixels) { return QString::number(qRound(Pixels * factor)); };
    auto grab = [&](const QString& Name) {
        QTest::qWait(400);
        desktop.Grab(Name + Scale());
    };

    // Tools > List...
    const QString list = desktop.MenuForWindow(main, "alt+t", "l", " List$");
    ASSERT_FALSE(list.isEmpty()) << running();
    ASSERT_TRUE(desktop.Activate(list));
    grab("desktop-list-window");
    // A click on a column header sorts the list.
    ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", list, at(30), at(80)}));
    ASSERT_TRUE(desktop.Click());
    grab("desktop-list-sorted");
    // The sort is a change of the view: closing asks to save it; No.
    const QString question = desktop.MenuForWindow(list, "alt+f", "c", "^Save List$");
    ASSERT_FALSE(question.isEmpty()) << running();
    grab("desktop-list-save-question");
    // No, to the box once it holds the focus, again while it still stands.
    ASSERT_TRUE(desktop.KeyToClose(question, {"n"})) << running();

    // Tools > Crosstab...: owner by priority with totals.
    const QString crosstab = desktop.MenuForWindow(main, "alt+t", "c", "Untitled Crosstab$");
    ASSERT_FALSE(crosstab.isEmpty()) << running();
    ASSERT_TRUE(desktop.Activate(crosstab));
    grab("desktop-crosstab-window");

    // A double click on the cell of the second row and the second priority column.
    ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", crosstab, at(315), at(125)}));
    ASSERT_TRUE(desktop.Click(2));
    const QString cells = desktop.WaitForWindow(" is '.*' and .* is '.*List$");
    ASSERT_FALSE(cells.isEmpty()) << running();
    grab("desktop-cell-list");
    ASSERT_TRUE(MenuCommand(desktop, cells, "alt+f", "c"));

    // The Save button of a crosstab without a file asks for one: the crosstab file.
    ASSERT_TRUE(desktop.Activate(crosstab)) << running();
    ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", crosstab, at(96), at(36)}));
    ASSERT_TRUE(desktop.Click());
    const QString dialog = desktop.WaitForWindow("^Save Crosstab$");
    ASSERT_FALSE(dialog.isEmpty()) << running();
    grab("desktop-crosstab-save-dialog");
    ASSERT_TRUE(desktop.Activate(dialog));
    ASSERT_TRUE(desktop.XDoTool({"type", "--window", dialog, "--delay", "20", saved}));
    // A completion list of the typed folders may be up: the Save button by its accelerator.
    ASSERT_TRUE(desktop.XDoTool({"key", "--window", dialog, "alt+s"})) << running();
    const QString named = desktop.WaitForWindow("owners Crosstab$");
    ASSERT_FALSE(named.isEmpty()) << running();
    EXPECT_TRUE(QFileInfo::exists(saved));
    ASSERT_TRUE(MenuCommand(desktop, named, "alt+f", "c"));
    QTest::qWait(500);

    // File > Open... in the main window brings it back.
    const QString open = desktop.MenuForWindow(main, "alt+f", "o", "^Open$");
    ASSERT_FALSE(open.isEmpty()) << running();
    ASSERT_TRUE(desktop.Activate(open));
    // The dialog starts on lists: Files of type, next after the name, takes Crosstabs; then
    // the name is typed.
    ASSERT_TRUE(desktop.XDoTool({"key", "--window", open, "--delay", "150", "Tab", "c", "alt+n"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--window", open, "--delay", "20", saved}));
    grab("desktop-open-dialog");
    // The name's completion list is up: the Open button by its accelerator.
    ASSERT_TRUE(desktop.XDoTool({"key", "--window", open, "alt+o"}));
    const QString reopened = desktop.WaitForWindow("owners Crosstab$");
    ASSERT_FALSE(reopened.isEmpty()) << running();
    grab("desktop-crosstab-reopened");
    ASSERT_TRUE(MenuCommand(desktop, reopened, "alt+f", "c"));
    QTest::qWait(500);
    ASSERT_NO_FATAL_FAILURE(ExitVesk(desktop, *vesk, main, "desktop-lists-stuck" + Scale()));
}

TEST(ListWindowsEndToEnd, SameRoadInProcess)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("inproc") + "/server";
    MakeRequestServer(server, 300);
    const QString database = server + "/Database";
    vesktest::InProcessVesk vesk;
    ASSERT_NO_FATAL_FAILURE(vesk.Start(server, QSize(1000, 640)));
    TTimForm* window = vesk.Window.get();

    // Tools > List...: a list of every request, sorted by a click on a header.
    ASSERT_TRUE(window->Item("List1")->isEnabled());
    window->Item("List1")->trigger();
    QList<TListViewForm*> lists = Showing<TListViewForm>();
    ASSERT_EQ(lists.size(), 1);
    TListViewForm* list = lists.first();
    EXPECT_EQ(list->TabSource->RecNum(), window->CurrentTable()->RecNum());
    EXPECT_TRUE(list->windowTitle().endsWith(" - Untitled List")) << list->windowTitle().toStdString();
    vesktest::KeepPicture(list->grab().toImage(), QStringLiteral("inprocess-list-window") + Scale());
    QList<TSpeedBtn*> headers = list->Grid->HeaderButtons();
    ASSERT_FALSE(headers.isEmpty());
    TField* first = list->Grid->HeaderButtonField(headers.first());
    ASSERT_TRUE(first);
    headers.first()->Click();
    QApplication::processEvents();
    EXPECT_EQ(list->TabSource->Sorts.value(0), first->FieldName());
    // The rows follow the column's values in the order of their kind.
    QStringList firstColumn;
    for (int r = 0; r < list->Grid->FilledRows(); ++r)
        firstColumn << list->Grid->GetCellText(0, r);
    std::vector<int> numbers;
    for (const QString& t : firstColumn)
        numbers.push_back(t.toInt());
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << firstColumn.join(",").toStdString();
    EXPECT_TRUE(list->Item("Save1")->isEnabled());
    TDialogSeam::QueueMessageAnswer(mrNo);
    list->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Tools > Crosstab...: owner by priority with totals, against SQL.
    window->Item("Crosstab1")->trigger();
    QList<TCrossTabForm*> crosstabs = Showing<TCrossTabForm>();
    ASSERT_EQ(crosstabs.size(), 1);
    TCrossTabForm* x = crosstabs.first();
    ASSERT_TRUE(x->Crosstab->Active());
    EXPECT_EQ(x->Crosstab->RowFieldName, fn_OWNER);
    EXPECT_EQ(x->Crosstab->ColumnFieldName(), fn_PRIORITY);
    EXPECT_TRUE(x->windowTitle().endsWith(" - Untitled Crosstab")) << x->windowTitle().toStdString();
    const int columns = x->Grid->ColCount();
    for (int r = 0; r < x->Grid->FilledRows(); ++r) {
        const QString owner = x->Grid->GetCellText(0, r);
        for (int c = 1; c < columns - 1; ++c) {
            const QString priority = x->Crosstab->Fields(c)->DisplayLabel();
            const QString text = x->Grid->GetCellText(c, r);
            EXPECT_EQ(text.isEmpty() ? 0 : text.toInt(),
                      Count(database, QStringLiteral("%1 = '%2' AND %3 = '%4'").arg(fn_OWNER, owner, fn_PRIORITY, priority)));
        }
        EXPECT_EQ(x->Grid->GetCellText(columns - 1, r).toInt(), Count(database, QStringLiteral("%1 = '%2'").arg(fn_OWNER, owner)));
    }
    vesktest::KeepPicture(x->grab().toImage(), QStringLiteral("inprocess-crosstab-window") + Scale());

    // A double click on a cell: the cell list, titled with the owner and the priority.
    x->Grid->StringGrid()->SetRow(1);
    x->Grid->StringGrid()->SetCol(2);
    const QString owner = x->Grid->GetCellText(0, 1);
    const QString priority = x->Crosstab->Fields(2)->DisplayLabel();
    x->Grid->OnDblClick(x->Grid);
    lists = Showing<TListViewForm>();
    ASSERT_EQ(lists.size(), 1);
    TListViewForm* cells = lists.first();
    const QString title = window->CurrentTable()->FieldByName(fn_OWNER)->DisplayLabel() + " is '" + owner + "' and "
                          + window->CurrentTable()->FieldByName(fn_PRIORITY)->DisplayLabel() + " is '" + priority + "'";
    EXPECT_EQ(cells->TitlePanel->caption(), title);
    EXPECT_EQ(cells->windowTitle(), title + " - Untitled List");
    EXPECT_EQ(cells->TabSource->RecNum(),
              Count(database, QStringLiteral("%1 = '%2' AND %3 = '%4'").arg(fn_OWNER, owner, fn_PRIORITY, priority)));
    vesktest::KeepPicture(cells->grab().toImage(), QStringLiteral("inprocess-cell-list") + Scale());
    cells->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Save As...: the crosstab file and its sections.
    const QStringList shown = Cells(x);
    const QString path = vesktest::newTempDir("views") + "/owners.zvx";
    TDialogSeam::QueueFileAnswer(path);
    x->Item("SaveAs1")->trigger();
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(x->windowTitle().endsWith(" - owners Crosstab")) << x->windowTitle().toStdString();
    {
        TIniMemo ini(path);
        EXPECT_EQ(ini.ReadString("Crosstab", "RowField", ""), fn_OWNER);
        EXPECT_EQ(ini.ReadString("Crosstab", "ColField", ""), fn_PRIORITY);
        EXPECT_EQ(ini.ReadString("Crosstab_Source:Table", "TableName", ""), tnLog);
        EXPECT_EQ(ini.SectionKeyCount("Crosstab_Source:Fields"), 0);
        EXPECT_EQ(ini.SectionKeyCount("Fields"), 0);
        EXPECT_EQ(ini.SectionKeyCount("Filters"), 0);
        EXPECT_FALSE(ini.ReadString("Table", "TableName", "").isEmpty());
    }
    x->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Showing<TCrossTabForm>().isEmpty());

    // File > Open... brings it back with the same cells.
    TDialogSeam::QueueFileAnswer(path);
    window->Item("Open1")->trigger();
    crosstabs = Showing<TCrossTabForm>();
    ASSERT_EQ(crosstabs.size(), 1);
    TCrossTabForm* again = crosstabs.first();
    EXPECT_TRUE(again->windowTitle().endsWith(" - owners Crosstab")) << again->windowTitle().toStdString();
    EXPECT_EQ(Cells(again), shown);
    vesktest::KeepPicture(again->grab().toImage(), QStringLiteral("inprocess-crosstab-reopened") + Scale());

    // The crosstab's own Report... and Chart... open their windows on it.
    ASSERT_TRUE(again->Item("Report1")->isEnabled());
    again->Item("Report1")->trigger();
    QApplication::processEvents();
    TPrtImage* report = nullptr;
    TChartForm* chart = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* r = qobject_cast<TPrtImage*>(w); r && r->isVisible())
            report = r;
    }
    ASSERT_TRUE(report);
    ASSERT_TRUE(again->Item("Chart1")->isEnabled());
    again->Item("Chart1")->trigger();
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* c = qobject_cast<TChartForm*>(w); c && c->isVisible())
            chart = c;
    }
    ASSERT_TRUE(chart);
    vesktest::KeepPicture(report->grab().toImage(), QStringLiteral("inprocess-crosstab-report") + Scale());
    vesktest::KeepPicture(chart->grab().toImage(), QStringLiteral("inprocess-crosstab-chart") + Scale());
    TDialogSeam::QueueMessageAnswer(mrNo);
    chart->close();
    TDialogSeam::QueueMessageAnswer(mrNo);
    report->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    again->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    vesk.Stop();
    TDialogSeam::Reset();
}

// A right-button press on a column header of a list or crosstab window opens the main
// window's quick sort and filter menu, which changes that window's own table: the list's
// sort, the crosstab source's filter on its column field. The totals column has none.
TEST(ListWindowsEndToEnd, HeaderMenuSortsAndFiltersTheWindowsOwnTable)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("menu") + "/server";
    MakeRequestServer(server, 120);
    const QString database = server + "/Database";
    vesktest::InProcessVesk vesk;
    ASSERT_NO_FATAL_FAILURE(vesk.Start(server, QSize(1000, 640)));
    TTimForm* window = vesk.Window.get();

    // The menu's items as shown; the one named Choice is chosen.
    QStringList shown;
    QString choice;
    TSpeedBtn::PopupMenuHook = [&](QMenu* Menu, const QPoint&) {
        shown.clear();
        for (QAction* a : Menu->actions())
            shown << a->text();
        if (QAction* a = Menu->findChild<QAction*>(choice))
            a->trigger();
    };
    auto header = [](TViewGridForm* Window, const std::function<bool(TField*)>& Which) -> TSpeedBtn* {
        for (TSpeedBtn* b : Window->Grid->HeaderButtons())
            if (TField* f = Window->Grid->HeaderButtonField(b); f && b->isVisible() && Which(f))
                return b;
        return nullptr;
    };
    auto press = [&](TSpeedBtn* Button, const QString& Choice) {
        shown.clear();
        choice = Choice;
        QTest::mousePress(Button, Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseRelease(Button, Qt::RightButton, {}, QPoint(5, 5));
        QApplication::processEvents();
    };

    window->Item("List1")->trigger();
    QList<TListViewForm*> lists = Showing<TListViewForm>();
    ASSERT_EQ(lists.size(), 1);
    TListViewForm* list = lists.first();
    TSpeedBtn* owner = header(list, [](TField* f) { return f->FieldName() == fn_OWNER; });
    ASSERT_TRUE(owner);
    EXPECT_FALSE(list->Item("Save1")->isEnabled());
    press(owner, "QuickSort1");
    EXPECT_EQ(shown, QStringList({"Add Filter", "Add Sort"}));
    EXPECT_TRUE(list->TabSource->IsSortField(fn_OWNER));
    EXPECT_FALSE(window->CurrentTable()->IsSortField(fn_OWNER));
    EXPECT_TRUE(list->Item("Save1")->isEnabled());
    // The list shows its rows in owner order.
    const int ownerColumn = list->Grid->HeaderButtons().indexOf(owner);
    QStringList owners;
    for (int r = 0; r < list->Grid->FilledRows(); ++r)
        owners << list->Grid->GetCellText(ownerColumn, r);
    QStringList ordered = owners;
    std::sort(ordered.begin(), ordered.end());
    EXPECT_EQ(owners, ordered);
    owner = header(list, [](TField* f) { return f->FieldName() == fn_OWNER; });
    press(owner, QString());
    EXPECT_EQ(shown, QStringList({"Add Filter", "Remove Sort"}));
    // A left click sorts as before and opens no menu.
    shown.clear();
    QTest::mousePress(owner, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(shown.isEmpty());
    QTest::mouseRelease(owner, Qt::LeftButton, {}, QPoint(5, 5));
    TDialogSeam::QueueMessageAnswer(mrNo);
    list->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A crosstab: the priority columns filter the source on the priority.
    window->Item("Crosstab1")->trigger();
    QList<TCrossTabForm*> crosstabs = Showing<TCrossTabForm>();
    ASSERT_EQ(crosstabs.size(), 1);
    TCrossTabForm* x = crosstabs.first();
    ASSERT_TRUE(x->Crosstab->Active());
    ASSERT_EQ(x->Crosstab->CountedRecords, 120);
    const QString priority = x->Crosstab->Fields(2)->DisplayLabel();
    TSpeedBtn* column = header(x, [&](TField* f) { return f->Index() == 2; });
    ASSERT_TRUE(column);
    TDialogSeam::QueueDialogHandler([&](QDialog& d) {
        auto& form = static_cast<TFilterDefForm&>(d);
        form.ValueBox->setText(priority);
        form.OKButton->click();
        return d.result();
    });
    press(column, "QuickFilter1");
    EXPECT_EQ(shown, QStringList({"Add Filter", "Add Sort"}));
    EXPECT_TRUE(x->TabSource->HasFieldFilter(fn_PRIORITY));
    EXPECT_EQ(x->Crosstab->CountedRecords, Count(database, QStringLiteral("%1 = '%2'").arg(fn_PRIORITY, priority)));
    EXPECT_TRUE(x->Item("Save1")->isEnabled());
    EXPECT_FALSE(window->CurrentTable()->HasFieldFilter(fn_PRIORITY));
    // The row labels act on the owner; the totals column has no menu.
    press(header(x, [](TField* f) { return f->Index() == 0; }), QString());
    EXPECT_EQ(shown, QStringList({"Add Filter", "Add Sort"}));
    TSpeedBtn* totals = header(x, [&](TField* f) { return f->FieldName() == x->Crosstab->TotalsColumn; });
    ASSERT_TRUE(totals);
    press(totals, QString());
    EXPECT_TRUE(shown.isEmpty());
    // Remove Filter brings every record back.
    press(header(x, [](TField* f) { return f->Index() == 1; }), "QuickFilter1");
    EXPECT_EQ(shown, QStringList({"Remove Filter", "Add Sort"}));
    EXPECT_FALSE(x->TabSource->HasFieldFilter(fn_PRIORITY));
    EXPECT_EQ(x->Crosstab->CountedRecords, 120);
    TDialogSeam::QueueMessageAnswer(mrNo);
    x->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TSpeedBtn::PopupMenuHook = nullptr;
    vesk.Stop();
    TDialogSeam::Reset();
}
