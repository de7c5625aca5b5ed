// Speed of opening a list window on the filtered-table benchmark's view of 100,000 work
// requests (filtered on two fields, sorted on two): the window copies the view, opens it,
// fits its width and paints its first page, against the paged grid alone opened on a copy
// of the same view with its first page painted, in the same run. The two sides take turns
// after one warm-up each; the medians are compared (target: at most 1.5x).
// Run by hand: build/bin/listwindow_bench [records]   (VESK_BENCH_DIR keeps the server folder)
// The last line reads "ratio <number>".
#include "analysis/listviewform.h"
#include "benchsupport.h"
#include "controls/grid/filterdbgrid.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

using benchsupport::Median;
using benchsupport::PrepareListView;
using benchsupport::ShowListFields;

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    QTemporaryDir tmp;
    const QString dbDir = benchsupport::RequestServer(tmp.path(), records);
    DataDatabaseName = dbDir;
    Session().SetPrivateDir(tmp.path());

    // The main window's view the list is opened from.
    TFilterTable main;
    PrepareListView(main, dbDir);
    main.SetSortOrFilter(true);
    main.Open();
    ShowListFields(main);
    std::printf("view: %d of %d records\n", main.RecNum(), records);

    QWidget host;
    host.resize(1000, 560);
    host.show();

    // The grid alone: a copy of the view opened and its first page painted.
    auto gridAlone = [&] {
        TFilterTable view;
        TDataSource source;
        auto* grid = new TFilterDBGrid(&host);
        grid->SetWidth(1000);
        grid->SetHeight(560);
        grid->show();
        QPixmap canvas(grid->size());
        QElapsedTimer t;
        t.start();
        view.CopyFrom(&main);
        view.Open();
        CopyFieldLayout(&view, &main, true);
        source.SetDataSet(&view);
        grid->SetDatasource(&source);
        grid->render(&canvas);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        delete grid;
        source.SetDataSet(nullptr);
        return ms;
    };
    // The list window: created, filled from the view, fitted and painted.
    auto listWindow = [&] {
        QElapsedTimer t;
        t.start();
        TListViewForm* form = CreateListViewForm();
        form->OpenList(&main, QStringLiteral("Open requests"));
        QPixmap canvas(form->size());
        form->render(&canvas);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        delete form;
        return ms;
    };
    gridAlone();
    listWindow();
    std::vector<double> grid, window;
    for (int round = 0; round < 7; ++round) {
        grid.push_back(gridAlone());
        window.push_back(listWindow());
    }
    const double g = Median(grid), w = Median(window);
    std::printf("open: paged grid alone %.1f ms, list window %.1f ms (medians of 7)\n", g, w);
    std::printf("ratio %.3f\n", w / g);
    return 0;
}
