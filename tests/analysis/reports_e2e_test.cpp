// A user prints the main window's list of a few hundred requests: "&Report..." shows page 1
// of the preview; Next and Last; "Report &Properties..." sets a left margin of 1.5 inches,
// OK, and the page is drawn again; "&Print" opens the print dialog, where "Print to File
// (PDF)" and a file name print the report. "Char&t..." opens the chart of the list; "Chart
// &Properties..." makes it a pie; the chart is saved as ".zvc" and as PNG. In-process on
// the offscreen platform: the preview's page and panels, the PDF (pages with pdfinfo,
// headings and records with pdftotext) and the chart model are read directly.
#include "analysis/chartprops.h"
#include "analysis/chartwindow.h"
#include "analysis/reportprops.h"
#include "analysis/reportwindow.h"
#include "app/main/timform.h"
#include "app/startup/splashform.h"
#include "bench/benchsupport.h"
#include "controls/dialogs/zorvprintoptions.h"
#include "controls/shell/refreshbroadcast.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/analysis/crosstab.h"

#include "../app/inprocessvesk.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QtCharts/QChart>
#include <gtest/gtest.h>

namespace {

void MakeServer(const QString& Server, int Requests)
{
    TSplashForm::CreateEmbeddedServerDirectory(Server);
    TTable log;
    log.SetDatabaseName(Server + QStringLiteral("/Database"));
    log.SetTableName(tnLog);
    benchsupport::FillRequests(log.Database(), Requests);
    log.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = 'ADMIN'").arg(tnLog, fn_OWNER), {});
}

QString RunTool(const QString& Program, const QStringList& Arguments)
{
    QProcess p;
    p.start(Program, Arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

template <class T>
T* NewestWindow(TWindowKind Kind)
{
    const QList<QObject*> windows = WindowsOfKind(Kind);
    return windows.isEmpty() ? nullptr : qobject_cast<T*>(windows.last());
}

TEST(ReportsEndToEnd, ReportPrintAndChartFromTheMainWindowInProcess)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("reports") + "/server";
    MakeServer(server, 300);
    vesktest::InProcessVesk road;
    ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(1000, 640)));
    TTimForm* main = road.Window.get();
    TFilterTable* table = main->CurrentTable();
    ASSERT_TRUE(table);
    const int records = table->RecNum();
    ASSERT_GT(records, 100);

    // Report...: page 1 of the preview.
    ASSERT_TRUE(main->Item("Report1")->isEnabled());
    main->Item("Report1")->trigger();
    QApplication::processEvents();
    TPrtImage* report = NewestWindow<TPrtImage>(TWindowKind::Report);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->isVisible());
    const int lpp = report->Engine().LinesPerPage;
    ASSERT_GT(lpp, 0);
    const int pages = (records + lpp - 1) / lpp;
    EXPECT_EQ(report->PageInfoPanel->text(), QStringLiteral(" Page: 1 of %1").arg(pages));
    EXPECT_EQ(report->LineInfoPanel->text(), QStringLiteral("%1 lines,  %2 lines per page").arg(records).arg(lpp));
    vesktest::KeepPicture(report->grab().toImage(), "inprocess-report-page1-100.png");

    // Next and Last.
    report->NextAction->trigger();
    EXPECT_EQ(report->PageInfoPanel->text(), QStringLiteral(" Page: 2 of %1").arg(pages));
    report->LastAction->trigger();
    EXPECT_EQ(report->Engine().PageNumber, pages);
    EXPECT_EQ(report->Engine().LinesOnPage, records - (pages - 1) * lpp);
    EXPECT_FALSE(report->NextAction->isEnabled());
    vesktest::KeepPicture(report->grab().toImage(), "inprocess-report-last-100.png");

    // Report Properties: a left margin of 1.5 inches, OK, the page is drawn again (the
    // report justified left, so that the margin shows as the table's left edge).
    report->LeftAction->trigger();
    report->PropertiesAction->trigger();
    ASSERT_TRUE(report->Properties->isVisible());
    vesktest::KeepPicture(report->Properties->grab().toImage(), "inprocess-reportproperties-100.png");
    const int drawn = report->PagesDrawn();
    report->Properties->Boxes[TRepProperties::LeftBox]->setText("1.5");
    QTest::mouseClick(report->Properties->OkButton, Qt::LeftButton);
    EXPECT_FALSE(report->Properties->isVisible());
    EXPECT_GT(report->PagesDrawn(), drawn);
    EXPECT_EQ(report->Settings().LeftMargin, "1.5");
    EXPECT_EQ(report->Engine().Layout.LeftEdge, 144); // 1.5 inches of the 96 dpi preview

    // Print: the print dialog offers the PDF file; the report goes to it.
    const QString pdf = vesktest::newTempDir("print") + "/report.pdf";
    bool pdfOffered = false;
    TDialogSeam::QueueDialogHandler([&](QDialog& d) {
        auto* print = qobject_cast<QPrintDialog*>(&d);
        pdfOffered = print && print->testOption(QAbstractPrintDialog::PrintToFile);
        ProgramPrinter()->setOutputFormat(QPrinter::PdfFormat);
        ProgramPrinter()->setOutputFileName(pdf);
        ProgramPrinter()->setPageSize(QPageSize(QPageSize::Letter));
        return int(QDialog::Accepted);
    });
    report->PrintReport();
    EXPECT_TRUE(pdfOffered);
    const QString info = RunTool("pdfinfo", {pdf});
    const int printedPages = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
    EXPECT_EQ(printedPages, report->Engine().PageCount);
    EXPECT_GT(printedPages, 1);
    EXPECT_TRUE(info.contains(QStringLiteral("Vesk Report: "))) << info.toStdString();
    const QStringList text = RunTool("pdftotext", {"-layout", pdf, "-"}).split(QChar('\f'));
    const QString idLabel = table->FieldByName(fn_ID)->DisplayLabel();
    for (int p = 0; p < printedPages; ++p)
        EXPECT_TRUE(text[p].contains(idLabel)) << "page " << p + 1;
    EXPECT_TRUE(text[0].contains(QStringLiteral("Request number")));
    RunTool("pdftoppm", {"-png", "-r", "60", "-f", "1", "-l", "1", pdf, vesktest::tempRoot() + "/printed"});
    const QImage printed(vesktest::tempRoot() + "/printed-1.png");
    ASSERT_FALSE(printed.isNull());
    vesktest::KeepPicture(printed, "inprocess-report-printed-page1-100.png");

    // Chart...: the list's chart; Chart Properties makes it a pie.
    ASSERT_TRUE(main->Item("Chart1")->isEnabled());
    main->Item("Chart1")->trigger();
    QApplication::processEvents();
    TChartForm* chart = NewestWindow<TChartForm>(TWindowKind::Chart);
    ASSERT_TRUE(chart);
    ASSERT_TRUE(chart->Crosstab()->Active());
    EXPECT_EQ(chart->Crosstab()->RowFieldName, fn_OWNER);
    EXPECT_FALSE(chart->Model().Series.empty());
    vesktest::KeepPicture(chart->grab().toImage(), "inprocess-chart-column-100.png");
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto& props = static_cast<TGraphProps&>(d);
        props.TypeButtons[ctPie]->click();
        vesktest::KeepPicture(props.grab().toImage(), "inprocess-chartproperties-pie-100.png");
        props.OkButton->click();
        return d.result();
    });
    chart->ShowProperties();
    EXPECT_EQ(chart->Settings().ChartType, ctPie);
    ASSERT_EQ(chart->Model().Series.size(), 1u);
    EXPECT_TRUE(chart->Model().Series[0].Points.front().Label.startsWith("["));
    EXPECT_TRUE(chart->isEnabled());
    QApplication::processEvents();
    vesktest::KeepPicture(chart->grab().toImage(), "inprocess-chart-pie-100.png");

    // Saved as a chart file and as PNG.
    const QString folder = vesktest::newTempDir("chartfiles");
    ASSERT_TRUE(chart->SaveChartInFormat(folder + "/owners.zvc", 1));
    TIniMemo ini(folder + "/owners.zvc");
    EXPECT_EQ(ini.ReadInteger("Chart", "ChartType", -1), int(ctPie));
    EXPECT_EQ(ini.ReadString("Crosstab", "RowField", QString()), fn_OWNER);
    ASSERT_TRUE(chart->SaveChartInFormat(folder + "/owners.png", 5));
    QImageReader png(folder + "/owners.png");
    EXPECT_FALSE(png.text("Title").isEmpty());
    EXPECT_FALSE(png.read().isNull());

    chart->close();
    TDialogSeam::QueueMessageAnswer(mrNo);
    report->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    road.Stop();
    TDialogSeam::Reset();
}

} // namespace
