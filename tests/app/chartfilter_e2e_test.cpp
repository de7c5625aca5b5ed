// A chart counts exactly the records of the view it was made from, on the roads a user takes
// through the running program (in-process): Data > Filter on a main tab, then Chart; the
// chart's and a crosstab's own Data > Filter; a tab whose filter changed after a first chart;
// a date range; "[Current User]"; and each chart file saved and opened again. Codes and
// titles hold accents, quotes and commas. Every count is checked against SQL on the database.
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
#include "data/shell/refreshbroadcast.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/ui/dialogseam.h"
#include "services/analysis/crosstab.h"

#include "chartroad.h"
#include "inprocessvesk.h"
#include "leavevesk.h"
#include "lookuprows.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPushButton>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A Status code with an accent, quotes and a comma.
const QString kCode = QString::fromUtf8("R\u00e9vis\u00e9, \"bis\"");

int SqlCount(const QString& Database, const QString& Where)
{
    TQuery q;
    q.SetDatabaseName(Database);
    q.SQL() = QStringList{QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(tnLog, Where)};
    q.Open();
    return q.Fields(0)->AsInteger();
}

using namespace chartroad;

// 30 requests, every third on kCode, every fourth the administrator's, titles with
// accents, quotes and commas.
struct ChartRoad : ::testing::Test
{
    QString server, db, files;
    vesktest::InProcessVesk vesk;
    TTimForm* window = nullptr;
    TFilterTable* tab = nullptr;

    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir("server") + "/server";
        files = vesktest::newTempDir("charts");
        MakeRequestServer(server, 30);
        db = server + "/Database";
        AddLookupRow(db, tnStatus, {kCode}, QVariant());
        TQuery q;
        q.SetDatabaseName(db);
        q.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 % 3 = 1").arg(tnLog, fn_STATUS, fn_ID), {kCode});
        q.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = %2 || ', \"x\" \u00e9'").arg(tnLog, fn_Title), {});
        q.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = 'ADMIN' WHERE %3 % 4 = 0").arg(tnLog, fn_OWNER, fn_ID), {});
        ASSERT_NO_FATAL_FAILURE(vesk.Start(server, QSize(1000, 640)));
        window = vesk.Window.get();
        tab = window->CurrentTable();
        ASSERT_TRUE(tab);
    }

    void TearDown() override
    {
        for (QObject* w : WindowsOfKind(TWindowKind::Chart))
            if (auto* c = qobject_cast<TChartForm*>(w)) {
                c->ChartChanged = false;
                c->Crosstab()->SetViewChanged(false);
                c->close();
            }
        Settle();
        vesk.Stop();
        TDialogSeam::Reset();
    }

    QString Label(const QString& Field) { return tab->FieldByName(Field)->DisplayLabel(); }

    // Data > Filter of the main window: the tab's conditions replaced by one, OK.
    void FilterTab(const QString& Field, std::function<void(TFilterDefForm&)> Fill)
    {
        window->Item("Filter1")->trigger();
        TDataPropForm* props = DataPropForm();
        ASSERT_TRUE(props);
        props->ClearButton->click();
        ASSERT_NO_FATAL_FAILURE(AddCondition(props, Label(Field), Fill));
        props->OKButton->click();
        Settle();
    }

    // Shows Expected now, after its file is saved and opened again, and after Refresh there.
    void ExpectChartAndFile(TChartForm* Chart, int Expected, const QString& Name)
    {
        ASSERT_TRUE(Chart);
        EXPECT_EQ(Shown(Chart), Expected) << Name.toStdString();
        EXPECT_EQ(Chart->Crosstab()->CountedRecords, Expected) << Name.toStdString();
        const QString path = files + "/" + Name + ".zvc";
        ASSERT_TRUE(Chart->SaveChartFile(path));
        Chart->close();
        Settle();
        TChartForm* reopened = OpenChartFileWindow(path);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(Shown(reopened), Expected) << Name.toStdString() << " reopened";
        reopened->RunCommand(TCommandId::ViewRefresh);
        EXPECT_EQ(Shown(reopened), Expected) << Name.toStdString() << " refreshed";
        // File > Open of that chart window, then File > Open of the main window.
        TDialogSeam::QueueFileAnswer(path);
        reopened->RunCommand(TCommandId::ViewOpen);
        Settle();
        TChartForm* again = Newest<TChartForm>(TWindowKind::Chart);
        ASSERT_TRUE(again && again != reopened);
        EXPECT_EQ(Shown(again), Expected) << Name.toStdString() << " opened from a chart";
        reopened->close();
        again->close();
        Settle();
        TDialogSeam::QueueFileAnswer(path);
        window->RunCommand(TCommandId::OpenFile);
        Settle();
        again = Newest<TChartForm>(TWindowKind::Chart);
        ASSERT_TRUE(again);
        EXPECT_EQ(Shown(again), Expected) << Name.toStdString() << " opened from the main window";
        again->close();
        Settle();
    }

    TChartForm* ChartOfTab()
    {
        EXPECT_TRUE(window->RunCommand(TCommandId::Chart));
        Settle();
        return Newest<TChartForm>(TWindowKind::Chart);
    }
};

} // namespace

TEST_F(ChartRoad, DataFilterOfTabChartAndCrosstabCountTheViewOnly)
{
    const int coded = SqlCount(db, QStringLiteral("%1 % 3 = 1").arg(fn_ID));
    ASSERT_EQ(coded, 10);
    ASSERT_NO_FATAL_FAILURE(FilterTab(fn_STATUS, Value(kCode)));
    ASSERT_EQ(tab->RecNum(), coded);
    ASSERT_NO_FATAL_FAILURE(ExpectChartAndFile(ChartOfTab(), coded, "tab"));

    // The chart's own Data > Filter narrows it further.
    const int third = SqlCount(db, QStringLiteral("%1 % 3 = 1 AND %2 = '3'").arg(fn_ID, fn_PRIORITY));
    ASSERT_GT(third, 0);
    TChartForm* chart = ChartOfTab();
    ASSERT_TRUE(chart);
    chart->RunCommand(TCommandId::ViewFilter);
    ASSERT_NO_FATAL_FAILURE(AddCondition(DataPropForm(), Label(fn_PRIORITY), Value("3")));
    DataPropForm()->OKButton->click();
    Settle();
    ASSERT_NO_FATAL_FAILURE(ExpectChartAndFile(chart, third, "chart-filter"));

    // A crosstab of the tab, then its chart; then the crosstab's own filter and its chart.
    ASSERT_TRUE(window->RunCommand(TCommandId::Crosstab));
    Settle();
    TCrossTabForm* cross = Newest<TCrossTabForm>(TWindowKind::Crosstab);
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->Crosstab->CountedRecords, coded);
    cross->RunCommand(TCommandId::Chart);
    Settle();
    ASSERT_NO_FATAL_FAILURE(ExpectChartAndFile(Newest<TChartForm>(TWindowKind::Chart), coded, "crosstab"));
    cross->RunCommand(TCommandId::Filter);
    ASSERT_NO_FATAL_FAILURE(AddCondition(DataPropForm(), Label(fn_PRIORITY), Value("3")));
    DataPropForm()->OKButton->click();
    Settle();
    EXPECT_EQ(cross->Crosstab->CountedRecords, third);
    cross->RunCommand(TCommandId::Chart);
    Settle();
    ASSERT_NO_FATAL_FAILURE(ExpectChartAndFile(Newest<TChartForm>(TWindowKind::Chart), third, "crosstab-filter"));
    TDialogSeam::QueueMessageAnswer(mrNo);
    cross->close();
    Settle();

    // The tab's filter changed to a date range: the next chart follows it.
    const int dated = SqlCount(db, QStringLiteral("%1 >= 40544 AND %1 < 41275").arg(fn_OPEN_DATE));
    ASSERT_GT(dated, 0);
    ASSERT_NO_FATAL_FAILURE(FilterTab(fn_OPEN_DATE, [](TFilterDefForm& f) {
        f.RangeButton->click();
        f.StartEdit->setText("1/1/2011");
        f.EndEdit->setText("12/31/2012");
    }));
    ASSERT_EQ(tab->RecNum(), dated);
    ASSERT_NO_FATAL_FAILURE(ExpectChartAndFile(ChartOfTab(), dated, "dated"));
}

// "[Current User]" is the login of whoever runs the program, in the tab and in its chart.
TEST_F(ChartRoad, ACurrentUserFilterCountsTheLoginsRequests)
{
    const int mine = SqlCount(db, QStringLiteral("%1 = 'ADMIN'").arg(fn_OWNER));
    ASSERT_EQ(mine, 7);
    ASSERT_NO_FATAL_FAILURE(FilterTab(fn_OWNER, Value("[Current User]")));
    EXPECT_EQ(tab->RecNum(), mine);
    ASSERT_NO_FATAL_FAILURE(ExpectChartAndFile(ChartOfTab(), mine, "mine"));
}

// A filter on a calculated field (Days Open) holds in the chart of the tab and of a crosstab
// of it, and in the chart file opened again.
TEST_F(ChartRoad, AFilterOnACalculatedFieldHoldsInTheChart)
{
    const double today = double(QDate::currentDate().toJulianDay() - QDate(1899, 12, 30).toJulianDay());
    TQuery q;
    q.SetDatabaseName(db);
    q.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = ? - %3 * 10").arg(tnLog, fn_OPEN_DATE, fn_ID), {today});
    q.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = 0").arg(tnLog, fnClosed_), {});
    window->RunCommand(TCommandId::Refresh);
    Settle();
    ASSERT_NO_FATAL_FAILURE(FilterTab(fn_Days_Open, [](TFilterDefForm& f) {
        f.RangeButton->click();
        f.StartEdit->setText("0");
        f.EndEdit->setText("35");
    }));
    ASSERT_EQ(tab->RecNum(), 3);
    ASSERT_NO_FATAL_FAILURE(ExpectChartAndFile(ChartOfTab(), 3, "young"));
    ASSERT_TRUE(window->RunCommand(TCommandId::Crosstab));
    Settle();
    TCrossTabForm* cross = Newest<TCrossTabForm>(TWindowKind::Crosstab);
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->Crosstab->CountedRecords, 3);
    cross->RunCommand(TCommandId::Chart);
    Settle();
    ASSERT_NO_FATAL_FAILURE(ExpectChartAndFile(Newest<TChartForm>(TWindowKind::Chart), 3, "young-crosstab"));
    TDialogSeam::QueueMessageAnswer(mrNo);
    cross->close();
    Settle();
}

// The same road on a real desktop with the real program: Data > Filter on the main tab (a
// Status code holding a quote and a comma, AND Days Open, a calculated field, up to 35;
// titles and project codes hold accents), Tools >
// Chart, the chart saved, then opened again through the main window's File > Open. The saved
// file, opened afterwards in-process, counts the filtered requests only, as SQL does. The
// screen is grabbed at each step (QT_SCALE_FACTOR gives the scale of the run).
TEST(ChartRoadOnADesktop, DataFilterChartSaveAndOpenAgain)
{
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
    const QString at = QStringLiteral("-%1.png").arg(qRound(scale * 100));
    const QString code = QStringLiteral("Parked, \"ext\"");
    const QString server = vesktest::newTempDir("deskchart") + "/server";
    MakeRequestServer(server, 30);
    const QString db = server + "/Database";
    AddLookupRow(db, tnStatus, {code}, QVariant());
    {
        TQuery q;
        q.SetDatabaseName(db);
        q.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 % 3 = 0").arg(tnLog, fn_STATUS, fn_ID), {code});
        q.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = %2 || ', \"x\" \u00e9'").arg(tnLog, fn_Title), {});
        q.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = 'Caf\u00e9, \"Nord\"' WHERE %3 % 2 = 0").arg(tnLog, fn_Project, fn_ID), {});
        // Open 3, 6, ... 90 days ago, none closed.
        const double today = double(QDate::currentDate().toJulianDay() - QDate(1899, 12, 30).toJulianDay());
        q.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = ? - %3 * 3, %4 = 0").arg(tnLog, fn_OPEN_DATE, fn_ID, fnClosed_), {today});
    }
    // The code on every third request, and Days Open, a calculated field, up to 35: 3 of 30.
    const int filtered = SqlCount(db, QStringLiteral("%1 = '%2' AND %3 <= 11").arg(fn_STATUS, QString(code).replace("'", "''"), fn_ID));
    ASSERT_EQ(filtered, 3);
    const QString out = vesktest::newTempDir("deskchartout");
    const QString file = out + "/parked.zvc";

    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));
    CloseWelcome(desktop);
    auto keys = [&](const QString& Window, const QStringList& Keys) {
        ASSERT_TRUE(desktop.Activate(Window));
        for (const QString& k : Keys)
            ASSERT_TRUE(desktop.XDoTool({"key", "--delay", "150", k}));
    };
    auto wait = [&](const QString& Title) {
        const QString id = desktop.WaitForWindow(Title, 30000);
        EXPECT_FALSE(id.isEmpty()) << Title.toStdString() << ": " << desktop.Error().toStdString();
        return id;
    };

    // Data > Filter...: Status from the field list, the code typed in the filter dialog, OK;
    // Apply, OK.
    const QString props = desktop.MenuForWindow(main, "alt+d", "f", "^Data Properties - ");
    ASSERT_FALSE(props.isEmpty()) << desktop.Error().toStdString();
    QString filter;
    for (int attempt = 0; attempt < 3 && filter.isEmpty(); ++attempt) {
        // Again only while the properties take the focus: a filter dialog in front of
        // them means the last try took, and it is only slow to show.
        if (!desktop.Activate(props)) {
            filter = desktop.WaitForWindow(" - Filter$", 60000);
            break;
        }
        ASSERT_TRUE(desktop.ClickAt(props, qRound(60 * scale), qRound(75 * scale)));
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Status"}));
        ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));
        filter = desktop.WaitForWindow(" - Filter$", attempt < 2 ? 15000 : 60000);
    }
    ASSERT_FALSE(filter.isEmpty()) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.Activate(filter));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", code}));
    desktop.Grab("desktop-chartfilter-dialog" + at);
    const QSize size = desktop.WindowSize(filter);
    ASSERT_FALSE(size.isEmpty());
    ASSERT_TRUE(desktop.ClickAt(filter, size.width() - qRound(225 * scale), size.height() - qRound(23 * scale)));
    ASSERT_TRUE(desktop.WaitForWindowGone(" - Filter$", 30000)) << desktop.Grab("desktop-chartfilter-stuck" + at).toStdString();
    // Days Open from 0 to 35, AND-ed with it.
    filter.clear();
    for (int attempt = 0; attempt < 3 && filter.isEmpty(); ++attempt) {
        // Again only while the properties take the focus: a filter dialog in front of
        // them means the last try took, and it is only slow to show.
        if (!desktop.Activate(props)) {
            filter = desktop.WaitForWindow(" - Filter$", 60000);
            break;
        }
        ASSERT_TRUE(desktop.ClickAt(props, qRound(60 * scale), qRound(75 * scale)));
        ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Days Open"}));
        ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));
        filter = desktop.WaitForWindow(" - Filter$", attempt < 2 ? 15000 : 60000);
    }
    ASSERT_FALSE(filter.isEmpty()) << desktop.Error().toStdString();
    ASSERT_NO_FATAL_FAILURE(keys(filter, {"alt+r", "alt+s"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "0"}));
    ASSERT_NO_FATAL_FAILURE(keys(filter, {"alt+e"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "35"}));
    desktop.Grab("desktop-chartfilter-range" + at);
    const QSize rangeSize = desktop.WindowSize(filter);
    ASSERT_TRUE(desktop.ClickAt(filter, rangeSize.width() - qRound(225 * scale), rangeSize.height() - qRound(23 * scale)));
    ASSERT_TRUE(desktop.WaitForWindowGone(" - Filter$", 30000)) << desktop.Grab("desktop-chartfilter-stuck" + at).toStdString();
    ASSERT_NO_FATAL_FAILURE(keys(props, {"Return"}));
    QTest::qWait(1000);
    desktop.Grab("desktop-chartfilter-applied" + at);
    const QSize propsSize = desktop.WindowSize(props);
    ASSERT_TRUE(desktop.ClickAt(props, qRound(270 * scale), propsSize.height() - qRound(22 * scale)));
    ASSERT_TRUE(desktop.WaitForWindowGone("^Data Properties - ", 30000)) << desktop.Error().toStdString();
    desktop.Grab("desktop-chartfilter-tab" + at);

    // Tools > Chart..., with its value labels; saved as a chart file.
    const QString chart = desktop.MenuForWindow(main, "alt+t", "t", "Untitled Chart$");
    ASSERT_FALSE(chart.isEmpty()) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.Menu(chart, "alt+v", "v"));
    QTest::qWait(1000);
    desktop.Grab("desktop-chartfilter-chart" + at);
    const QString save = desktop.KeyForWindow(chart, {"ctrl+s"}, "^Save Chart$");
    ASSERT_FALSE(save.isEmpty()) << desktop.Error().toStdString();
    ASSERT_NO_FATAL_FAILURE(keys(save, {"ctrl+a"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", file}));
    ASSERT_NO_FATAL_FAILURE(keys(save, {"Return"}));
    ASSERT_FALSE(wait(" - parked Chart$").isEmpty());
    ASSERT_TRUE(desktop.KeyToClose(chart, {"alt+F4"})) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.WaitForWindowGone(" - parked Chart$", 30000)) << desktop.Error().toStdString();

    // File > Open of the main window takes it again.
    const QString open = desktop.KeyForWindow(main, {"ctrl+o"}, "^Open$");
    ASSERT_FALSE(open.isEmpty()) << desktop.Error().toStdString();
    ASSERT_NO_FATAL_FAILURE(keys(open, {"ctrl+a"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", file}));
    ASSERT_NO_FATAL_FAILURE(keys(open, {"Return"}));
    const QString reopened = wait(" - parked Chart$");
    ASSERT_FALSE(reopened.isEmpty());
    QTest::qWait(1000);
    desktop.Grab("desktop-chartfilter-reopened" + at);
    ASSERT_TRUE(desktop.KeyToClose(reopened, {"alt+F4"})) << desktop.Error().toStdString();
    // File > Exit; the tab's changed filter is not kept.
    const QString question = desktop.MenuForWindow(main, "alt+f", "x", "^Confirm Save Tab Settings$", vesk->processId());
    ASSERT_FALSE(question.isEmpty()) << desktop.Grab("desktop-chartfilter-stuck" + at).toStdString();
    desktop.Grab("desktop-chartfilter-exit" + at);
    ASSERT_TRUE(desktop.KeyToClose(question, {"alt+n"})) << desktop.Error().toStdString();
    // The backup reminder, when it comes (at whatever speed), is put off.
    QElapsedTimer leaving;
    leaving.start();
    while (!vesk->waitForFinished(200) && leaving.elapsed() < 60000) {
        if (const QString reminder = desktop.WaitForWindowOf(vesk->processId(), "Backup Reminder!", 0); !reminder.isEmpty()) {
            ASSERT_TRUE(desktop.KeyToClose(reminder, {"Escape"})) << desktop.Error().toStdString();
        }
    }
    ASSERT_TRUE(vesk->state() == QProcess::NotRunning)
        << desktop.Grab("desktop-chartfilter-stuck" + at).toStdString();

    // The file keeps the filter and counts its requests only.
    TIniMemo ini(file);
    QStringList conditions;
    ini.ReadSection("Crosstab_Source:Filters", conditions);
    EXPECT_EQ(conditions, QStringList({fn_STATUS + ".1", fn_Days_Open + ".2"})) << file.toStdString();
    TDialogSeam::Reset();
    vesktest::InProcessVesk road;
    ASSERT_NO_FATAL_FAILURE(road.LogIn(server));
    TChartForm* again = OpenChartFileWindow(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(Shown(again), filtered);
    EXPECT_EQ(again->Crosstab()->CountedRecords, filtered);
    again->close();
    Settle();
    road.Stop();
    TDialogSeam::Reset();
}
