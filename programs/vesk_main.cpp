// Vesk: the work-request tracker's main program.
//
// The program's host reads the command line and configuration (the embedded default server
// directory is made on first run), opens the database and People; then the user logs
// in; the main window opens and the program runs until it is closed.
#include "app/main/timform.h"
#include "app/program/programhooks.h"
#include "app/request/probform.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "controls/grid/customgrid.h"
#include "controls/grid/filterdbgrid.h"
#include "platform/db/datasource.h"
#include "controls/buttons/commandicons.h"
#include "controls/dialogs/traceform.h"
#include "data/messagebox.h"
#include "data/schema/dbengine.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/fileversion.h"
#include "data/shell/logins.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/ui/application.h"
#include "platform/ui/startupwarmup.h"
#include "platform/ui/terminatesignal.h"

#include <QEvent>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <memory>

VESK_FILE_VERSION_RECORD(VESK_VERSION_MAJOR, VESK_VERSION_MINOR, VESK_VERSION_PATCH, 0);

namespace {

// For timing the start-up from outside (VESK_REPORT_FIRST_LIST set): each stage's end goes
// to standard error as "stage <name> <monotonic clock in ns> <peak memory so far in kB>
// <processor time so far in ns>", so that the timer can split the start-up, its memory and
// its processor time into stages; once the main window's list has been painted with its
// rows, "first list painted" follows.
bool ReportStages = false;

long long PeakMemoryKB()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long long kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lld", &kb) == 1)
            break;
    std::fclose(status);
    return kb;
}

void ReportStage(const char* Name)
{
    if (!ReportStages)
        return;
    timespec now{}, cpu{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "stage %s %lld %lld %lld\n", Name, (long long)now.tv_sec * 1000000000LL + now.tv_nsec,
                 PeakMemoryKB(), (long long)cpu.tv_sec * 1000000000LL + cpu.tv_nsec);
    std::fflush(stderr);
}

// The main window's first list on the screen: once it has been painted with its rows, the
// login is recorded (and, when asked, the painted list reported). A list that shows no rows
// records it a little later; any write of the session before then writes it first.
class TFirstListWatch : public QObject
{
public:
    explicit TFirstListWatch(TTimForm* Window) : m_window(Window)
    {
        if (m_window && m_window->Grid)
            m_window->Grid->StringGrid()->viewport()->installEventFilter(this);
        else
            QTimer::singleShot(0, this, [] { RecordLogin(); });
        QTimer::singleShot(2000, this, [] { RecordLogin(); });
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        TFilterDBGrid* grid = m_window->Grid;
        if (!m_painted && Event->type() == QEvent::Paint && grid->FilledRows() > 0 && grid->StringGrid()->isVisible()) {
            m_painted = true;
            Watched->removeEventFilter(this);
            // After this paint and the rest of the window's update are done.
            QTimer::singleShot(0, this, [] {
                if (ReportStages) {
                    ReportStage("painted");
                    std::fputs("first list painted\n", stderr);
                    std::fflush(stderr);
                }
                RecordLogin();
            });
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    static void RecordLogin()
    {
        if (!WorkData || !WorkData->LoginRecordPending())
            return;
        WorkData->RecordPendingLogin();
        ReportStage("recorded");
    }

    TTimForm* m_window;
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    ReportStages = qEnvironmentVariableIsSet("VESK_REPORT_FIRST_LIST");
    ReportStage("main");
    TVeskApplication app(argc, argv);
    // The fonts and the picture readers are set up while the host opens the database; the
    // first window waits for them only if they are not ready by then.
    const TStartUpWarmUp warmUp({QApplication::font(), TFilterDBGrid::DefaultGridFont()});
    // A logout or a kill ends the program once the work in hand (a save) is done.
    EndOnTerminateSignals();
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(ApplicationTitle);
    QGuiApplication::setDesktopFileName(QStringLiteral("com.zorvane.Vesk"));
    UseProgramIcons();
    QStringList arguments = QApplication::arguments();
    // The name the program was started by (a link keeps its own name), in its folder.
    const QString programFile =
        QApplication::applicationDirPath() + QLatin1Char('/') + QFileInfo(arguments.takeFirst()).fileName();

    // The program's wiring: its host, hooks, window interfaces and dataset services are in
    // place before the host starts.
    InstallProgramHooks();
    std::unique_ptr<TProgramHost> host;
    try {
        host = std::make_unique<TProgramHost>(arguments, programFile);
    } catch (const EProgramStop& stop) {
        return stop.Code;
    } catch (const Exception& e) {
        // Nothing of the program can run without its start-up.
        MessageBoxDlg(ApplicationTitle, e.Message(), mtError, mbOK);
        MessageBoxDlg(ApplicationTitle + QStringLiteral(" Closing"), QStringLiteral("  The program cannot continue."),
                      mtError, mbOK);
        return 1;
    }
    if (host->Stopped())
        return host->StopCode();
    ReportStage("host");

    std::unique_ptr<TTraceForm> trace;
    if (StartupValues.Trace) {
        trace = std::make_unique<TTraceForm>();
        trace->show();
        WriteTrace(QStringLiteral("Version"), ZorvFileVersion().GetVersionText());
    }

    std::unique_ptr<TZorvFileTrace> fileTrace;
    if (StartupValues.TraceToFile) {
        fileTrace = std::make_unique<TZorvFileTrace>();
        fileTrace->SetFileName(StartupValues.TraceFile);
        SetCurrentFileTrace(fileTrace.get());
        TraceDatabaseInfo(host->SqlConnect());
        QApplication::processEvents();
    }

    // From here on an error goes to the program host's handler, which ends a start-up
    // that has not finished; once the event loop runs, the program goes on after it.
    std::unique_ptr<TWorkData> work;
    std::unique_ptr<TTimForm> mainWindow;
    if (!RunGuarded([&] {
            work = std::make_unique<TWorkData>();
            // The login is recorded once the first list is on the screen.
            work->DeferLoginRecord();
            ExecuteLogin(QStringLiteral("Software\\Zorvane\\Vesk"), false);
            ReportStage("login");
            if (!host->Stopped() && loginInformation.LoggedIn)
                mainWindow = std::make_unique<TTimForm>();
            ReportStage("window");
        }))
        return host->Stopped() ? host->StopCode() : 1;
    if (host->Stopped())
        return host->StopCode();
    if (!loginInformation.LoggedIn)
        return 0;

    int code = 0;
    {
        if (StartupValues.HaltStage == 5 || StartupValues.HaltStage == 6)
            return 0;
        // The start-up is complete: the splash goes.
        host->HideSplash();
        auto firstList = std::make_unique<TFirstListWatch>(mainWindow.get());
        code = TerminateRequested() ? 0 : RunEventLoop();
        firstList.reset();
        if (host->Stopped())
            code = host->StopCode();
        // The request windows go before the main window, while the settings they write
        // their layouts to are still there.
        FreeRequestWindows();
        mainWindow.reset();
    }
    if (IsSQL)
        DeleteNetFiles(QString(), false);
    WriteTrace(QStringLiteral("halt"), QStringLiteral("Application run complete"));
    work.reset();
    host.reset();
    if (fileTrace)
        SetCurrentFileTrace(nullptr);
    return code;
}
