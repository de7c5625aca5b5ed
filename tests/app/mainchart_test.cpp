// A chart made from the main window's filtered tab counts the tab's records only, in the
// running program (in-process): Tools > Chart on a tab filtered to the open requests.
#include "analysis/chartwindow.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/refreshbroadcast.h"
#include "platform/db/field.h"
#include "platform/ui/dialogseam.h"
#include "services/analysis/crosstab.h"

#include "inprocessvesk.h"
#include "leavevesk.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <gtest/gtest.h>

TEST(MainWindowChart, AChartOfAFilteredTabCountsItsRecordsOnly)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("server") + "/server";
    MakeRequestServer(server, 30);
    vesktest::InProcessVesk vesk;
    ASSERT_NO_FATAL_FAILURE(vesk.LogIn(server));
    ASSERT_NO_FATAL_FAILURE(vesk.ShowMain());
    TFilterTable* tab = vesk.Window->CurrentTable();
    ASSERT_TRUE(tab);
    // The tab's own records, then its filter: the open ones.
    int all = 0, open = 0;
    for (tab->First(); !tab->Eof(); tab->Next()) {
        ++all;
        if (tab->FieldByName(fn_STATUS)->AsString() == "Open")
            ++open;
    }
    ASSERT_GT(open, 0);
    tab->Filters->AddValue(fn_STATUS, "Open");
    tab->Reapply();
    int shown = 0;
    for (tab->First(); !tab->Eof(); tab->Next())
        ++shown;
    ASSERT_EQ(shown, open) << all;

    ASSERT_TRUE(vesk.Window->RunCommand(TCommandId::Chart));
    QApplication::processEvents();
    TChartForm* chart = nullptr;
    for (QObject* w : WindowsOfKind(TWindowKind::Chart))
        if (auto* c = qobject_cast<TChartForm*>(w))
            chart = c;
    ASSERT_TRUE(chart);
    double sum = 0;
    for (const auto& series : chart->Model().Series)
        for (const TChartPoint& point : series.Points)
            sum += point.Value;
    EXPECT_EQ(int(sum), open) << "of " << all;
    EXPECT_EQ(chart->Crosstab()->CountedRecords, open);
    chart->ChartChanged = false;
    chart->Crosstab()->SetViewChanged(false);
    chart->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TDialogSeam::Reset();
}
