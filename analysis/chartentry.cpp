/*
 * Opens chart windows through a table of two function pointers fetched from the chart library on
 * first use. Both open routines go through ChartWindows and return null when the library could not
 * be loaded, after the user has seen the message.
 */
#include "analysis/chartentry.h"

#include "analysis/chartwindow.h"
#include "data/messagebox.h"
#include "data/trace.h"
#include "platform/core/module.h"

#include <QString>

namespace {

using TEntryFunction = const TChartWindowEntry* (*)();

const TChartWindowEntry* LoadChartWindows()
{
    QString why;
    // Kept loaded for the rest of the process: its windows and their classes live there.
    if (auto entry = reinterpret_cast<TEntryFunction>(
            ModuleEntry(reinterpret_cast<const void*>(&ChartWindows), ChartLibraryName, "vesk_chart_windows", &why)))
        return entry();
    WriteTrace(QStringLiteral("Chart"), QStringLiteral("library not loaded: ") + why);
    MessageBoxDlg(QStringLiteral("Error"), QStringLiteral("The chart windows could not be loaded:\n") + why, mtError,
                  TMsgDlgButtons(mbOK));
    return nullptr;
}

} // namespace

const TChartWindowEntry* ChartWindows()
{
    // Only a successful load is remembered. After a failure the pointer stays null, so the next
    // call tries again and reports again.
    static const TChartWindowEntry* entry = nullptr;
    if (!entry)
        entry = LoadChartWindows();
    return entry;
}

TChartForm* OpenChartWindow(QWidget* Button, TDataSet* Table)
{
    const TChartWindowEntry* entry = ChartWindows();
    return entry ? entry->OpenOver(Button, Table) : nullptr;
}

TChartForm* OpenChartFileWindow(const QString& Path)
{
    const TChartWindowEntry* entry = ChartWindows();
    return entry ? entry->OpenFile(Path) : nullptr;
}
