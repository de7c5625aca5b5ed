// A chart made in the running program on the PostgreSQL server the test command starts counts
// the requests of its filtered view, as SQL on the server does: Data > Filter on the main tab
// (a Status code with an accent, quotes and a comma), then Chart; its file opened again; a
// crosstab of the tab and its chart; a filter on "[Current User]"; a filter on a calculated
// field.
#include "analysis/chartwindow.h"
#include "analysis/crosstabform.h"
#include "analysis/datapropform.h"
#include "analysis/proplist.h"
#include "controls/data/veskdblist.h"
#include "controls/data/vesklookuplist.h"
#include "controls/filter/filterdefform.h"
#include "controls/filter/zorvcondition.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "app/startup/loginform.h"
#include "app/main/introform.h"
#include "data/shell/refreshbroadcast.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/ui/dialogseam.h"
#include "services/analysis/crosstab.h"

#include "chartroad.h"
#include "inprocessvesk.h"
#include "pgserverdir.h"
#include "recordsetrows.h"
#include "platform/core/registry.h"
#include "leavevesk.h"
#include "lookuprows.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A Status code with an accent, quotes and a comma.
const QString kCode = QString::fromUtf8("R\u00e9vis\u00e9, \"bis\"");

using namespace chartroad;


// Fixture for both tests. SetUp only readies the database and the login state; a test first writes
// the rows it wants with db, then calls Open() to start the program on them, so the main window
// loads the changed data.
class ChartSqlRoad : public vesktest::PgServerDirTest
{
protected:
    void SetUp() override
    {
        PgServerDirTest::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it is checked here
        // before db and server are used.
        if (HasFatalFailure())
            return;
        TDialogSeam::Reset();
        TRegIniFile registry;
        // The stored Login section and the global login record outlive a test within one process;
        // both are emptied so that Open() starts from no earlier login.
        registry.EraseSection(QStringLiteral("Login"));
        loginInformation = TLoginInformation();
        UseServer(vesktest::newTempDir("odbc") + "/odbc.ini");
        vesktest::AddRecordSetRequests(db.get());
        // The text test of the server dialect, as a site adds it to PostgreSQL.
        db->Execute("CREATE OR REPLACE FUNCTION instr(text, text) RETURNS integer "
                    "AS 'SELECT strpos($1, $2)' LANGUAGE sql IMMUTABLE");
    }
    void TearDown() override
    {
        // Both change marks are cleared before close(), so a chart left by a test that stopped
        // halfway has no unsaved change to ask about.
        for (QObject* w : WindowsOfKind(TWindowKind::Chart))
            if (auto* c = qobject_cast<TChartForm*>(w)) { c->ChartChanged = false; c->Crosstab()->SetViewChanged(false); c->close(); }
        Settle();
        // Reverse of the order in Open(), and before the base TearDown: left to the destructors,
        // these objects would outlive it. After an Open() that failed or never ran, resetting an
        // empty pointer does nothing.
        window.reset();
        work.reset();
        host.reset();
        TDialogSeam::Reset();
        PgServerDirTest::TearDown();
    }
    // Returns false when the login did not take or the main window did not start. What was built
    // by then stays in the members for TearDown to release.
    bool Open()
    {
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
        work = std::make_unique<TWorkData>();
        // Queued before ExecuteLogin, because the login dialog is answered from inside that call.
        // The cast is unchecked, so the login form must be the first dialog to appear.
        TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
            auto& form = static_cast<TLoginForm&>(dialog);
            form.LoginID->setText("ADMIN");
            form.PassWord->setText("a");
            form.okButton->click();
            return dialog.result();
        });
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        if (!loginInformation.LoggedIn)
            return false;
        window = std::make_unique<TTimForm>();
        window->resize(900, 640);
        window->show();
        QApplication::processEvents();
        if (IntroForm())
            IntroForm()->close();
        return window->Started();
    }
    // The expected number, asked of the server directly and not through the program's filter.
    // Where is pasted into the statement as it is, so it must be a complete SQL condition;
    // COUNT(*) gives one row even when nothing matches.
    int Count(const QString& Where)
    {
        TQuery q;
        q.SetDatabaseName(db->DatabaseName());
        q.SQL() = QStringList{QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(tnLog, Where)};
        q.Open();
        return q.Fields(0)->AsInteger();
    }
    std::unique_ptr<TProgramHost> host;
    std::unique_ptr<TWorkData> work;
    std::unique_ptr<TTimForm> window;
};

} // namespace

// A filter on a calculated field (Days Open), which the server cannot test: the chart of the
// tab, the chart of a crosstab of it and the chart file opened again count the tab's requests.
TEST_F(ChartSqlRoad, AFilterOnACalculatedFieldHoldsInTheChart)
{
    // Request 1 is opened 10 days ago, 2 is 20, 3 is 30 and 4 is 40, so a range of 0 to 35 keeps
    // requests 1 to 3. The limit lies 5 days from either neighbour, so a date change during the
    // run does not alter the count.
    db->Execute(QStringLiteral("UPDATE %1 SET %2 = CURRENT_DATE - %3 * 10").arg(tnLog, fn_OPEN_DATE, fn_ID), {});
    const int young = Count(QStringLiteral("%1 <= 3").arg(fn_ID));
    ASSERT_EQ(young, 3);
    ASSERT_TRUE(Open());
    TFilterTable* tab = window->CurrentTable();
    ASSERT_TRUE(tab);
    window->Item("Filter1")->trigger();
    TDataPropForm* props = DataPropForm();
    ASSERT_TRUE(props);
    ASSERT_NO_FATAL_FAILURE(AddCondition(props, tab->FieldByName(fn_Days_Open)->DisplayLabel(), [](TFilterDefForm& f) {
        f.RangeButton->click();
        f.StartEdit->setText("0");
        f.EndEdit->setText("35");
    }));
    props->OKButton->click();
    Settle();
    // Checked before any chart is made, so that a wrong count further down points at the chart and
    // not at the tab's filter.
    ASSERT_EQ(tab->RecNum(), young);

    window->RunCommand(TCommandId::Chart);
    Settle();
    TChartForm* chart = Newest<TChartForm>(TWindowKind::Chart);
    ASSERT_TRUE(chart);
    EXPECT_EQ(Shown(chart), young);
    const QString path = vesktest::newTempDir("charts") + "/young.zvc";
    ASSERT_TRUE(chart->SaveChartFile(path));
    chart->close();
    Settle();
    chart = OpenChartFileWindow(path);
    ASSERT_TRUE(chart);
    EXPECT_EQ(Shown(chart), young) << "reopened";
    chart->close();
    Settle();

    window->RunCommand(TCommandId::Crosstab);
    Settle();
    TCrossTabForm* cross = Newest<TCrossTabForm>(TWindowKind::Crosstab);
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->Crosstab->CountedRecords, young);
    cross->RunCommand(TCommandId::Chart);
    Settle();
    chart = Newest<TChartForm>(TWindowKind::Chart);
    ASSERT_TRUE(chart);
    EXPECT_EQ(Shown(chart), young) << "from the crosstab";
    // Unlike the first chart, this one was never saved, so its change marks are cleared before it
    // is closed.
    chart->ChartChanged = false;
    chart->Crosstab()->SetViewChanged(false);
    chart->close();
    // The answer must be waiting before close(), which asks its question while it runs; No drops
    // the crosstab unsaved.
    TDialogSeam::QueueMessageAnswer(mrNo);
    cross->close();
    Settle();
}

TEST_F(ChartSqlRoad, DataFilterChartsCountTheFilteredRequests)
{
    {
        // The block ends the table's life before the program starts. The code gets its own Status
        // row, so that it is a known status and not just text in the requests.
        TTable status;
        status.SetDatabaseName(db->DatabaseName());
        status.SetTableName(tnStatus);
        status.Open();
        status.Append();
        status.Fields(0)->SetAsString(kCode);
        status.FieldByName(fn_Action)->SetAsInteger(0);
        status.FieldByName(fn_Inactive)->SetAsInteger(0);
        status.Post();
    }
    // The code is bound as a parameter because it holds quotes and a comma. Requests 1, 4, 7 and
    // so on get it; "% 3" has a space, so arg() leaves it as the SQL remainder operator.
    db->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 % 3 = 1").arg(tnLog, fn_STATUS, fn_ID), {kCode});
    const int coded = Count(QStringLiteral("%1 % 3 = 1").arg(fn_ID));
    ASSERT_GT(coded, 0);
    // Some requests must fall outside the filter, or a chart that ignored it would still show the
    // right number.
    ASSERT_LT(coded, Count("1 = 1"));
    ASSERT_TRUE(Open());
    TFilterTable* tab = window->CurrentTable();
    ASSERT_TRUE(tab);
    // An ASSERT inside the lambda leaves only the lambda, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE. Clear removes the earlier condition first: the later owner filter
    // replaces the Status one instead of narrowing it.
    auto filterTab = [&](const QString& Field, const QString& Text) {
        window->Item("Filter1")->trigger();
        TDataPropForm* props = DataPropForm();
        ASSERT_TRUE(props);
        props->ClearButton->click();
        ASSERT_NO_FATAL_FAILURE(AddCondition(props, tab->FieldByName(Field)->DisplayLabel(), Value(Text)));
        props->OKButton->click();
        Settle();
    };
    auto chartOfTab = [&] {
        window->RunCommand(TCommandId::Chart);
        Settle();
        return Newest<TChartForm>(TWindowKind::Chart);
    };

    ASSERT_NO_FATAL_FAILURE(filterTab(fn_STATUS, kCode));
    TChartForm* chart = chartOfTab();
    ASSERT_TRUE(chart);
    EXPECT_EQ(Shown(chart), coded);
    const QString path = vesktest::newTempDir("charts") + "/coded.zvc";
    ASSERT_TRUE(chart->SaveChartFile(path));
    chart->close();
    Settle();
    chart = OpenChartFileWindow(path);
    ASSERT_TRUE(chart);
    EXPECT_EQ(Shown(chart), coded) << "reopened";
    chart->close();
    Settle();

    window->RunCommand(TCommandId::Crosstab);
    Settle();
    TCrossTabForm* cross = Newest<TCrossTabForm>(TWindowKind::Crosstab);
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->Crosstab->CountedRecords, coded);
    cross->RunCommand(TCommandId::Chart);
    Settle();
    chart = Newest<TChartForm>(TWindowKind::Chart);
    ASSERT_TRUE(chart);
    EXPECT_EQ(Shown(chart), coded) << "from the crosstab";
    chart->ChartChanged = false;
    chart->Crosstab()->SetViewChanged(false);
    chart->close();
    TDialogSeam::QueueMessageAnswer(mrNo);
    cross->close();
    Settle();

    // "[Current User]" is the login, ADMIN.
    const int mine = Count(QStringLiteral("%1 = 'ADMIN'").arg(fn_OWNER));
    ASSERT_GT(mine, 0);
    ASSERT_NO_FATAL_FAILURE(filterTab(fn_OWNER, "[Current User]"));
    EXPECT_EQ(tab->RecNum(), mine);
    // This chart stays open at the end of the test; TearDown closes it.
    chart = chartOfTab();
    ASSERT_TRUE(chart);
    EXPECT_EQ(Shown(chart), mine) << "[Current User]";
}
