// Speed of applying a filter condition through the Data Properties window: an owner window
// shows the 100,000-request table in a paged grid; one new condition (Status = Open, then
// Pending, alternating) is added on the Filters page and applied, and the owner refills its
// first page on the refresh message. Measured against setting the same condition on the
// table and refilling the grid directly, in the same run (medians; target at most 1.2x).
// Run by hand: build/bin/dataprops_bench [records]   (VESK_BENCH_DIR keeps the server folder)
#include "analysis/datapropform.h"
#include "benchsupport.h"
#include "controls/data/veskdblist.h"
#include "controls/filter/filterdefform.h"
#include "controls/filter/zorvcondition.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/window/zorvform.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/ui/dialogseam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

namespace {

using benchsupport::Median;

// The owner: a grid on the view, refilled from its first page on every refresh message.
class TOwner : public TZorvForm
{
public:
    TFilterDBGrid* Grid = nullptr;
    TFilterTable* View = nullptr;
    int Refreshes = 0;

    void Refill()
    {
        View->Reapply();
        View->RefreshView();
        Grid->FirstPage();
    }

protected:
    bool RefreshMessage(int) override
    {
        ++Refreshes;
        Refill();
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    QTemporaryDir tmp;
    const QString dbDir = benchsupport::RequestServer(tmp.path(), records);
    RegisterSchema();
    // The window's services object opens its detail tables on the program's database.
    DataDatabaseName = dbDir;

    TFilterTable view;
    view.SetDatabaseName(dbDir);
    view.SetTableName(tnLog);
    view.Sorts = QStringList{fn_OWNER, fn_ID};
    view.Open();
    const QStringList shown{fn_ID, fn_Title, fn_STATUS, fn_PRIORITY, fn_OWNER};
    for (int i = 0; i < view.FieldCount(); ++i)
        view.Fields(i)->SetVisible(shown.contains(view.Fields(i)->FieldName(), Qt::CaseInsensitive));
    TOwner owner;
    owner.resize(1000, 560);
    TDataSource source;
    source.SetDataSet(&view);
    owner.Grid = new TFilterDBGrid(&owner);
    owner.Grid->SetWidth(1000);
    owner.Grid->SetHeight(540);
    owner.View = &view;
    owner.show();
    owner.Grid->show();
    owner.Grid->SetDatasource(&source);
    owner.Grid->FirstPage();
    QCoreApplication::processEvents();

    const char* statuses[] = {"Open", "Pending"};
    constexpr int runs = 15;
    QElapsedTimer t;

    // Directly: the condition on the table, the grid refilled.
    std::vector<double> direct;
    for (int i = 0; i < runs; ++i) {
        t.start();
        view.Filters->Clear();
        view.Filters->AddFirstValue(fn_STATUS, QString::fromLatin1(statuses[i % 2]));
        view.FiltersChanged = true;
        owner.Refill();
        direct.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const QString directFirst = owner.Grid->GetCellText(0, 0);

    // Through the window: one condition added on the Filters page and applied.
    view.Filters->Clear();
    owner.Refill();
    ShowDataProperties(&owner, QStringLiteral("Bench"), &view, 0, dpFilters, {}, nullptr);
    TDataPropForm* form = DataPropForm();
    TField* status = view.FieldByName(fn_STATUS);
    std::vector<double> through;
    for (int i = 0; i < runs; ++i) {
        const QString value = QString::fromLatin1(statuses[i % 2]);
        t.start();
        form->FilterTree->Clear();
        TDialogSeam::QueueDialogHandler([value](QDialog& d) {
            auto& f = static_cast<TFilterDefForm&>(d);
            f.ValueList->SetCells(0, 0, value);
            f.OKButton->click();
            return d.result();
        });
        form->FilterTree->EditCondition(nullptr, status, -1);
        form->FiltersChanged = true;
        form->ApplyChanges();
        through.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const QString throughFirst = owner.Grid->GetCellText(0, 0);
    form->CloseNow();

    std::printf("view: %d records after the last condition, %d refreshes\n", view.RecNum(), owner.Refreshes);
    std::printf("direct: median %.3f ms (first row %s)\n", Median(direct), qPrintable(directFirst.trimmed()));
    std::printf("data properties: median %.3f ms (first row %s)\n", Median(through), qPrintable(throughFirst.trimmed()));
    std::printf("ratio %.3f\n", Median(through) / Median(direct));
    return 0;
}
