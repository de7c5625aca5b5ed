// A grid report of 10,000 requests with 8 columns printed to a PDF file: the widths are
// measured over every record, then every page is drawn. Each round starts from widths not
// yet measured. The figure is the median of the rounds; the last line reads
// "seconds <median>". Usage: report_bench [requests] [rounds]
#include "benchsupport.h"

#include "analysis/pageheaderfooter.h"
#include "analysis/reportengine.h"
#include "analysis/reportinfo.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "platform/db/field.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>

// Fills a request table in a temporary server directory, then prints it once per round and times
// the printing. The open table, the page settings and the footer are shared by the rounds, while
// each round has its own report, printer and PDF file. A round that does not print ends the
// program with exit code 1, before any median is written.
int main(int argc, char** argv)
{
    // Set before the QApplication is constructed, because Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int requests = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir temp;
    RegisterSchema();
    const QString dir = CreateNewServerDirectory(temp.path() + QStringLiteral("/server"));
    DataDatabaseName = dir;
    TFilterTable log;
    log.SetDatabaseName(dir);
    log.SetTableName(tnLog);
    // This first opening serves to reach the database for filling; the sort order is set while the
    // table is closed, and the second opening finds the rows in place.
    log.Open();
    benchsupport::FillRequests(log.Database(), requests);
    log.Close();
    log.Sorts = QStringList{fn_ID};
    log.Open();
    // Hiding every field first leaves exactly the eight named below visible, whatever was visible
    // before.
    for (int i = 0; i < log.FieldCount(); ++i)
        log.Fields(i)->SetVisible(false);
    for (const QString& name : {fn_ID, fn_Title, fn_STATUS, fn_PRIORITY, fn_OWNER, fn_Project, fn_OPEN_DATE, fnClosed_})
        log.FieldByName(name)->SetVisible(true);

    TZorvReportInformation info;
    info.Portrait = false;
    PageHeaderFooter hf;
    hf.Footer.Blocks[2].Lines = QStringList{QStringLiteral("Page <$page#> of <$#ofpages>")};
    std::vector<double> times;
    int pages = 0;
    qint64 bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        TGridReport report(&info, &hf);
        report.DataSet = &log;
        report.SetTitle(QStringLiteral("All Requests"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // Numbered from zero, so the line printed as "round 1" belongs to report0.pdf.
        const QString file = temp.path() + QStringLiteral("/report%1.pdf").arg(round);
        printer.setOutputFileName(file);
        printer.setPageOrientation(QPageLayout::Landscape);
        QElapsedTimer timer;
        // Started after the printer is set up, so only Print is timed; 2,500,000,000 ns is stored
        // as 2.5 s.
        timer.start();
        const auto outcome = report.Print(&printer);
        times.push_back(timer.nsecsElapsed() / 1e9);
        if (outcome != TGridReport::TPrintOutcome::Printed) {
            std::fprintf(stderr, "the report did not print\n");
            return 1;
        }
        pages = report.PageCount;
        bytes = QFileInfo(file).size();
        std::printf("round %d: %.3f s, %d pages, %d columns placed, %lld bytes\n", round + 1, times.back(), pages,
                    int(report.Layout.X.size()), static_cast<long long>(bytes));
    }
    // The rounds' printers are already destroyed, so a new one with the same mode supplies the
    // resolution; the page count is the last round's.
    std::printf("%d requests, 8 columns, %d pages at %d dpi\n", requests, pages, QPrinter(QPrinter::HighResolution).resolution());
    std::printf("seconds %.3f\n", benchsupport::Median(times));
    return 0;
}
