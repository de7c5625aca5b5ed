// Speed of the paged list grid on the filtered-table benchmark's view of 100,000 work
// requests (filtered on two fields, sorted on two), painted offscreen:
//  1. NextPage through 1,000 pages and PriorPage back, each page filled and the whole
//     grid (cells, header, scroll bars) rendered: median time per page (target: under
//     3 ms), with the processor time per page beside it (all threads; steadier than the
//     wall clock on a busy machine) and the split into fill and paint;
//  2. the same page moves as the screen sees them: the window repaints what changed;
//  3. opening the grid on the view with its first page painted, against opening the view
//     alone (its first page of fields read), same run (target: at most 1.2x).
// Run by hand: build/bin/grid_bench [records]   (VESK_BENCH_DIR keeps the server folder;
// VESK_BENCH_PNG=file saves the grid as painted at page 1,001)
#include "benchsupport.h"
#include "controls/grid/filterdbgrid.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace {

using benchsupport::Median;
using benchsupport::PrepareListView;
using benchsupport::ShowListFields;

// Processor time of the whole process (every thread), in milliseconds.
double ProcessMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    QTemporaryDir tmp;
    const QString dbDir = benchsupport::RequestServer(tmp.path(), records);

    QWidget window;
    window.resize(1000, 560);
    window.show();

    // 1. Paging.
    {
        TFilterTable view;
        PrepareListView(view, dbDir);
        view.Open();
        ShowListFields(view);
        TDataSource source;
        source.SetDataSet(&view);
        auto* grid = new TFilterDBGrid(&window);
        grid->SetWidth(1000);
        grid->SetHeight(560);
        // Shown, as the user has it (a child added to a shown window stays hidden).
        grid->show();
        grid->SetDatasource(&source);
        grid->FirstPage();
        QCoreApplication::processEvents();
        std::printf("view: %d records, %d rows per page\n", view.RecNum(), grid->RowsPerPage());
        QPixmap canvas(grid->size());
        std::vector<double> perPage, perPageCpu;
        QElapsedTimer t;
        auto step = [&](bool down) {
            const double cpu = ProcessMs();
            t.start();
            down ? grid->NextPage() : grid->PriorPage();
            grid->render(&canvas);
            perPage.push_back(double(t.nsecsElapsed()) / 1e6);
            perPageCpu.push_back(ProcessMs() - cpu);
        };
        for (int i = 0; i < 1000; ++i)
            step(true);
        const QString far = grid->GetCellText(0, 0);
        if (const QString png = qEnvironmentVariable("VESK_BENCH_PNG"); !png.isEmpty())
            canvas.save(png);
        for (int i = 0; i < 1000; ++i)
            step(false);
        {
            // Where the time goes: the page fill alone and the painting alone.
            std::vector<double> fill, paint;
            for (int i = 0; i < 200; ++i) {
                t.start();
                i < 100 ? grid->NextPage() : grid->PriorPage();
                fill.push_back(double(t.nsecsElapsed()) / 1e6);
                t.start();
                grid->render(&canvas);
                paint.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::printf("split: fill %.3f ms, paint %.3f ms (medians)\n", Median(fill), Median(paint));
        }
        {
            // What the screen shows: the window's own repaint of what the move changed.
            std::vector<double> screen;
            QCoreApplication::processEvents();
            for (int i = 0; i < 200; ++i) {
                t.start();
                i < 100 ? grid->NextPage() : grid->PriorPage();
                QCoreApplication::processEvents();
                screen.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            std::printf("screen: page move and window repaint, median %.3f ms\n", Median(screen));
        }
        std::printf("paging: 2,000 page moves (page 1,001 starts with ID %s), median %.3f ms per page (processor "
                    "%.3f ms), max %.3f ms\n",
                    qPrintable(far), Median(perPage), Median(perPageCpu),
                    *std::max_element(perPage.begin(), perPage.end()));
        delete grid;
        source.SetDataSet(nullptr);
    }

    // 2. Opening: the view alone against the view with the grid's first page painted.
    auto openAlone = [&] {
        TFilterTable view;
        PrepareListView(view, dbDir);
        QElapsedTimer t;
        t.start();
        view.Open();
        int n = 0;
        QString text;
        for (view.First(); !view.Eof() && n < 25; view.Next(), ++n)
            for (int i = 0; i < 8; ++i)
                text = view.Fields(i)->DisplayText();
        return double(t.nsecsElapsed()) / 1e6;
    };
    auto openGrid = [&] {
        TFilterTable view;
        PrepareListView(view, dbDir);
        TDataSource source;
        auto* grid = new TFilterDBGrid(&window);
        grid->SetWidth(1000);
        grid->SetHeight(560);
        QPixmap canvas(grid->size());
        QElapsedTimer t;
        t.start();
        view.Open();
        ShowListFields(view);
        source.SetDataSet(&view);
        grid->SetDatasource(&source);
        grid->render(&canvas);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        delete grid;
        source.SetDataSet(nullptr);
        return ms;
    };
    openAlone();
    openGrid();
    std::vector<double> alone, withGrid;
    for (int round = 0; round < 7; ++round) {
        alone.push_back(openAlone());
        withGrid.push_back(openGrid());
    }
    const double a = Median(alone), g = Median(withGrid);
    std::printf("open: view alone %.1f ms, grid with first page painted %.1f ms, ratio %.3f\n", a, g, g / a);
    return 0;
}
