// A user opens a list and a crosstab from the main window, drills into a crosstab cell and
// keeps the crosstab as a view file that he opens again, in-process on the offscreen
// platform: the crosstab's cells are checked against SQL counts, the titles and captions,
// the file's sections, and that the reopened window shows the same cells.
#include "analysis/chartwindow.h"
#include "analysis/crosstabform.h"
#include "analysis/reportwindow.h"
#include "analysis/viewfiles.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/startup/loginform.h"
#include "app/startup/programhooks.h"
#include "app/startup/splashform.h"
#include "app/startup/workdata.h"
#include "bench/benchsupport.h"
#include "controls/buttons/speedbtn.h"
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
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// "-100.png", or "-150.png" when the test runs with QT_SCALE_FACTOR=1.5.
QString Scale()
{
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
    return QStringLiteral("-%1.png").arg(qRound(factor * 100));
}

// A server directory made by the program's own routine with a few hundred requests.
void MakeServer(const QString& Server, int Requests)
{
    TSplashForm::CreateEmbeddedServerDirectory(Server);
    TTable log;
    log.SetDatabaseName(Server + QStringLiteral("/Database"));
    log.SetTableName(tnLog);
    benchsupport::FillRequests(log.Database(), Requests);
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
    for (int r = 0; r < Window->Grid->FilledRows(); ++r) {
        QStringList row;
        for (int c = 0; c < Window->Grid->ColCount(); ++c)
            row << Window->Grid->GetCellText(c, r);
        texts << row.join(QLatin1Char('|'));
    }
    return texts;
}

} // namespace

TEST(ListWindowsEndToEnd, SameRoadInProcess)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("inproc") + "/server";
    MakeServer(server, 300);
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
