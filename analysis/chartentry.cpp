#include "analysis/chartentry.h"

#include "analysis/chartwindow.h"
#include "data/messagebox.h"
#include "data/trace.h"

#include <QFileInfo>
#include <QString>
#include <dlfcn.h>

namespace {

using TEntryFunction = const TChartWindowEntry* (*)();

// The folder of the library this routine is in (libvesk, or the analysis library of a test).
QString OwnLibraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ChartWindows), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

const TChartWindowEntry* LoadChartWindows()
{
    // Linked in already (the libraries of the folders have the chart windows in them).
    if (auto linked = reinterpret_cast<TEntryFunction>(dlsym(RTLD_DEFAULT, "vesk_chart_windows")))
        return linked();
    const QString path = OwnLibraryFolder() + QLatin1Char('/') + QLatin1String(ChartLibraryName);
    // Kept loaded for the rest of the process: its windows and their classes live there.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    const char* error = nullptr;
    if (library) {
        if (auto entry = reinterpret_cast<TEntryFunction>(dlsym(library, "vesk_chart_windows")))
            return entry();
        error = dlerror();
    } else {
        error = dlerror();
    }
    const QString why = error ? QString::fromLocal8Bit(error) : path;
    WriteTrace(QStringLiteral("Chart"), QStringLiteral("library not loaded: ") + why);
    MessageBoxDlg(QStringLiteral("Error"), QStringLiteral("The chart windows could not be loaded:\n") + why, mtError,
                  TMsgDlgButtons(mbOK));
    return nullptr;
}

} // namespace

const TChartWindowEntry* ChartWindows()
{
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
