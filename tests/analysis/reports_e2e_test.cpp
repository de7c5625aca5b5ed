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
#include "controls/dialogs/zorvprintoptions.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "controls/mail/mailcompose.h"
#include "data/shell/refreshbroadcast.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/shell/appglobals.h"
#include "mail/mailinfo.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/analysis/crosstab.h"

#include "../app/inprocessvesk.h"
#include "../app/leavevesk.h"
#include "../mail/peers.h"
#include "desktop.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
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
#include <QTimer>
#include <QtCharts/QChart>
#include <gtest/gtest.h>

namespace {

QString RunTool(const QString& Program, const QStringList& Arguments)
{
    QProcess p;
    p.start(Program, Arguments);
    EXPECT_TRUE(p.waitForFinished(60000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Waits until the program wrote the file: there, not empty, and of the same size a moment
// later.
bool WaitForFile(const QString& File, int TimeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    while (clock.elapsed() < TimeoutMs) {
        const qint64 size = QFileInfo(File).size();
        if (size > 0 && size == last)
            return true;
        last = size;
        QTest::qWait(200);
    }
    return false;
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
    MakeRequestServer(server, 300, true);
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

    // Sen&d...: the report's records go out through the compose window to a real SMTP
    // server on loopback.
    {
        const QString sinkDir = vesktest::newTempDir("sink");
        mailtest::Peer sink{"smtp_sink.py", {sinkDir, "--lifetime", "90"}};
        vesktest::ValueScope<int> mailType{MailInfo->MailType, 2};
        vesktest::ValueScope<QString> smtp{MailInfo->SMTPServer, sink.server()};
        vesktest::ValueScope<int> timeout{MailInfo->SMTPTimeout, 20};
        QString subject;
        QTimer::singleShot(200, [&subject] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* mail = dynamic_cast<TSMTPForm*>(w); mail && mail->isVisible()) {
                    subject = mail->SubjectEdit->text();
                    vesktest::KeepPicture(mail->grab().toImage(), "inprocess-report-send-100.png");
                    mail->ToEdit->AddAddress(QStringLiteral("ann@example.org"));
                    mail->SendClick();
                    return;
                }
            ADD_FAILURE() << "no compose window";
        });
        TDialogSeam::Reset();
        // "Large Report": all 300 records go.
        TDialogSeam::QueueMessageAnswer(mrYes);
        report->SendAction->trigger();
        EXPECT_FALSE(subject.isEmpty());
        const QString eml = QString::fromUtf8(mailtest::readFile(sinkDir + "/1.eml"));
        EXPECT_TRUE(eml.contains("Request number 1 about something")) << eml.left(2000).toStdString();
        EXPECT_TRUE(mailtest::readFile(sinkDir + "/1.env").contains("ann@example.org"));
    }

    // The report and the chart kept as files open again from the main window's "&Open...".
    const QString reportFile = folder + "/owners.zvr";
    ASSERT_TRUE(report->SaveReportFile(reportFile));
    const int reportPages = report->Engine().PageCount;
    chart->close();
    report->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(WindowsOfKind(TWindowKind::Report).isEmpty());
    ASSERT_TRUE(WindowsOfKind(TWindowKind::Chart).isEmpty());
    TDialogSeam::Reset();
    TDialogSeam::QueueFileAnswer(reportFile);
    main->Item("Open1")->trigger();
    report = NewestWindow<TPrtImage>(TWindowKind::Report);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->SaveDialog->FileName, reportFile);
    EXPECT_EQ(report->Engine().PageCount, reportPages);
    EXPECT_EQ(report->Settings().LeftMargin, "1.5");
    EXPECT_EQ(report->PageInfoPanel->text(), QStringLiteral(" Page: 1 of %1").arg(reportPages));
    vesktest::KeepPicture(report->grab().toImage(), "inprocess-report-reopened-100.png");
    TDialogSeam::QueueFileAnswer(folder + "/owners.zvc");
    main->Item("Open1")->trigger();
    chart = NewestWindow<TChartForm>(TWindowKind::Chart);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->Settings().ChartType, ctPie);
    EXPECT_EQ(chart->FileName, folder + "/owners.zvc");
    ASSERT_EQ(chart->Model().Series.size(), 1u);
    QApplication::processEvents();
    vesktest::KeepPicture(chart->grab().toImage(), "inprocess-chart-reopened-100.png");
    // Only what the report says of its width (the main list is wider than the page).
    for (const auto& shown : TDialogSeam::ShownMessages())
        EXPECT_EQ(shown.Caption, "Report Too Wide") << shown.Text.toStdString();

    chart->close();
    report->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    road.Stop();
    TDialogSeam::Reset();
}

// The same road on a real desktop with the real program: menus by their accelerators, the
// print dialog's file printer, the chart's properties and the chart saved as a file and as
// PNG; the screen is grabbed after each step.
TEST(ReportsEndToEnd, ReportPrintAndChartOnARealDesktop)
{
    vesktest::Desktop desktop;
    // Pictures carry the scale the run was started with (QT_SCALE_FACTOR).
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
    const QString at = QStringLiteral("-%1.png").arg(qRound(scale * 100));
    const QString server = vesktest::newTempDir("deskreports") + "/server";
    MakeRequestServer(server, 300, true);
    const QString out = vesktest::newTempDir("deskout");
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));
    auto keys = [&](const QString& Window, const QStringList& Keys) {
        ASSERT_TRUE(desktop.Activate(Window));
        for (const QString& k : Keys)
            ASSERT_TRUE(desktop.XDoTool({"key", "--delay", "150", k}));
    };
    auto wait = [&](const QString& Title) {
        const QString id = desktop.WaitForWindow(Title, 60000);
        EXPECT_FALSE(id.isEmpty()) << desktop.Error().toStdString() << vesk->readAllStandardError().toStdString();
        return id;
    };
    // The main list is wider than a page: the report says so after each drawing from the
    // start; OK.
    auto tooWide = [&](const QString& Picture) {
        const QString note = wait("^Report Too Wide$");
        ASSERT_FALSE(note.isEmpty());
        if (!Picture.isEmpty())
            desktop.Grab(Picture);
        ASSERT_TRUE(desktop.KeyToClose(note, {"Return"})) << desktop.Error().toStdString();
        ASSERT_TRUE(desktop.WaitForWindowGone("^Report Too Wide$", 10000)) << desktop.Error().toStdString();
    };

    // Tools > Report...: page 1 of the preview; then Page > Next and Page > Last.
    const QString report = desktop.MenuForWindow(main, "alt+t", "r", " - Untitled$", vesk->processId());
    ASSERT_FALSE(report.isEmpty());
    ASSERT_NO_FATAL_FAILURE(tooWide("desktop-report-toowide" + at));
    desktop.Grab("desktop-report-page1" + at);
    ASSERT_TRUE(desktop.Menu(report, "alt+p", "n"));
    desktop.Grab("desktop-report-next" + at);
    ASSERT_TRUE(desktop.Menu(report, "alt+p", "l"));
    desktop.Grab("desktop-report-last" + at);

    // Format > Report Properties...: a left margin of 1.5 inches, OK.
    const QString props = desktop.MenuForWindow(report, "alt+o", "p", "^Report Properties$", vesk->processId());
    ASSERT_FALSE(props.isEmpty());
    // From the Apply button: the tab bar, Top, Bottom, Left.
    ASSERT_NO_FATAL_FAILURE(keys(props, {"Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+a"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "40", "1.5"}));
    desktop.Grab("desktop-report-properties" + at);
    ASSERT_NO_FATAL_FAILURE(keys(props, {"Return"}));
    ASSERT_NO_FATAL_FAILURE(tooWide(QString()));
    desktop.Grab("desktop-report-margin" + at);

    // File > Print: the dialog's file printer and a file name.
    const QString pdf = out + "/report.pdf";
    const QString print = desktop.MenuForWindow(report, "alt+f", "p", "^Print - ", vesk->processId());
    ASSERT_FALSE(print.isEmpty());
    desktop.Grab("desktop-report-printdialog" + at);
    // "Output &file:" of the file printer.
    ASSERT_NO_FATAL_FAILURE(keys(print, {"alt+f", "ctrl+a"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", pdf}));
    desktop.Grab("desktop-report-printfile" + at);
    ASSERT_NO_FATAL_FAILURE(keys(print, {"Return"}));
    ASSERT_NO_FATAL_FAILURE(tooWide(QString()));
    const QString printed = wait("^Report Printed$");
    ASSERT_FALSE(printed.isEmpty());
    desktop.Grab("desktop-report-printed" + at);
    ASSERT_NO_FATAL_FAILURE(keys(printed, {"Return"}));
    ASSERT_NO_FATAL_FAILURE(tooWide(QString()));
    const QString info = RunTool("pdfinfo", {pdf});
    EXPECT_GT(QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt(), 1) << info.toStdString();
    EXPECT_TRUE(RunTool("pdftotext", {"-layout", pdf, "-"}).contains("Request number")) << pdf.toStdString();
    // The wider left margin leaves room for one column fewer than the 0.75 inches did
    // (the centred table ended with "Contact" then).
    const QString page1 = RunTool("pdftotext", {"-layout", "-f", "1", "-l", "1", pdf, "-"});
    const QString headings = page1.section('\n', 2, 2);
    EXPECT_TRUE(headings.trimmed().endsWith("Company")) << page1.left(600).toStdString();

    // Tools > Chart...; Chart Properties makes it a pie.
    const QString chart = desktop.MenuForWindow(report, "alt+t", "t", "Untitled Chart$", vesk->processId());
    ASSERT_FALSE(chart.isEmpty());
    QTest::qWait(1000);
    desktop.Grab("desktop-chart-column" + at);
    const QString chartProps = desktop.MenuForWindow(chart, "alt+v", "p", "^Chart Properties$", vesk->processId());
    ASSERT_FALSE(chartProps.isEmpty());
    // From the percent box back over 3D to the last type, Pie, checked by Space.
    ASSERT_NO_FATAL_FAILURE(keys(chartProps, {"alt+percent", "shift+Tab", "shift+Tab", "space"}));
    desktop.Grab("desktop-chart-properties" + at);
    ASSERT_NO_FATAL_FAILURE(keys(chartProps, {"Return"}));
    QTest::qWait(1000);
    desktop.Grab("desktop-chart-pie" + at);

    // File > Save As...: a chart file, then the same as PNG by its file type.
    QString save = desktop.MenuForWindow(chart, "alt+f", "a", "^Save Chart$", vesk->processId());
    ASSERT_FALSE(save.isEmpty());
    ASSERT_NO_FATAL_FAILURE(keys(save, {"ctrl+a"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", out + "/owners.zvc"}));
    desktop.Grab("desktop-chart-savedialog" + at);
    ASSERT_TRUE(desktop.KeyToClose(save, {"Return"})) << desktop.Error().toStdString();
    ASSERT_TRUE(WaitForFile(out + "/owners.zvc"));
    TIniMemo ini(out + "/owners.zvc");
    EXPECT_EQ(ini.ReadInteger("Chart", "ChartType", -1), int(ctPie));
    save = desktop.MenuForWindow(chart, "alt+f", "a", "^Save Chart$", vesk->processId());
    ASSERT_FALSE(save.isEmpty());
    // The name box holds the last name: replaced.
    ASSERT_NO_FATAL_FAILURE(keys(save, {"ctrl+a"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "20", out + "/owners.png"}));
    // The file types stand at the bottom of the dialog: their list opened by a click, PNG
    // is the last type.
    const QSize saveSize = desktop.WindowSize(save);
    ASSERT_FALSE(saveSize.isEmpty());
    ASSERT_TRUE(desktop.ClickAt(save, saveSize.width() / 2, saveSize.height() - qRound(26 * scale)));
    QTest::qWait(500);
    ASSERT_TRUE(desktop.XDoTool({"key", "--delay", "150", "End", "Return"}));
    desktop.Grab("desktop-chart-savepng" + at);
    ASSERT_TRUE(desktop.KeyToClose(save, {"Return"})) << desktop.Error().toStdString();
    ASSERT_TRUE(WaitForFile(out + "/owners.png"));
    QImageReader png(out + "/owners.png");
    EXPECT_EQ(png.format(), "png");
    EXPECT_FALSE(png.text("Title").isEmpty());
    desktop.Grab("desktop-chart-saved" + at);

    // Both windows closed (the report asks nothing: its view did not change), then out.
    ASSERT_TRUE(desktop.KeyToClose(chart, {"alt+F4"})) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.KeyToClose(report, {"alt+F4"})) << desktop.Error().toStdString();
    ExitVesk(desktop, *vesk, main, "desktop-reports-stuck.png");
}

} // namespace
