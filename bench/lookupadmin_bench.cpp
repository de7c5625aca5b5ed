// Speed of the typed search of the lookup window: on a Status table of 50,000 codes the
// window is shown and painted, then codes are typed into its grid one key at a time; each
// keystroke (search, position and the grid page shown again, painted) is timed. The last
// line is the median per keystroke. Run by hand: build/bin/lookupadmin_bench [codes] [words]
#include "admin/lookupform.h"
#include "platform/db/datasource.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/shell/runtimemenus.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "services/rules.h"

#include "benchsupport.h"
#include "testmaintabs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int codes = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int words = argc > 2 ? std::atoi(argv[2]) : 40;
    QTemporaryDir dir;
    const QString database = CreateNewServerDirectory(dir.path() + "/server");
    DataDatabaseName = database;
    TDatabase* db = Session().OpenDatabase(database);
    // Codes "C000000" ... in steps that leave gaps, so typed prefixes land between codes too.
    db->StartTransaction();
    for (int i = 0; i < codes; ++i)
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, 0)").arg(tnStatus, fn_STATUS, fnDescription_, fn_Inactive),
                    {QStringLiteral("C%1").arg(i * 7, 6, 10, QLatin1Char('0')), QStringLiteral("Code number %1").arg(i)});
    db->Commit();

    TIniMemo ini(dir.path() + "/server/VeskSys.ini");
    SystemIniMemo = &ini;
    TZorvRevisions revisions;
    revisions.DatabaseName = database;
    SetZorvRevisions(&revisions);
    TZorvLookupCache lookups;
    lookups.Database = db;
    lookups.SettingsMemo = &ini;
    SetZorvLookupCache(&lookups);
    TZorvPermission permission;
    permission.SelectGroup("System");
    ProgramPermission = &permission;
    TRuleControl rules(nullptr, QString(), database);
    rules.Permission = &permission;
    SetProgramRuleControl(&rules);
    QList<TZorvTableCache*> tables{lookups.GetTableCache(tnStatus)};
    vesktest::TestMainWindowTabs mainWindow;
    mainWindow.OnFormLookupTables = [&] { return tables; };

    ShowLookupWindow(tnStatus, nullptr, QString());
    TLookupForm* form = LookupForm.data();
    form->resize(700, 500);
    form->show();
    QApplication::processEvents();

    std::mt19937 rng(7);
    std::vector<double> times;
    for (int w = 0; w < words; ++w) {
        form->GDLookupKeyPress(QChar(27));
        const QString target = QStringLiteral("C%1").arg((rng() % codes) * 7 + int(rng() % 7), 6, 10, QLatin1Char('0'));
        for (QChar key : target) {
            QElapsedTimer timer;
            timer.start();
            form->GDLookupKeyPress(key);
            form->GDlookup->repaint();
            QApplication::processEvents();
            times.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    const double median = benchsupport::Median(times);
    std::printf("codes %d, keystrokes %zu, slowest ms %.2f\n", codes, times.size(),
                *std::max_element(times.begin(), times.end()));
    std::printf("median ms %.2f\n", median);
    delete form;
    SetProgramRuleControl(nullptr);
    SetZorvLookupCache(nullptr);
    SetZorvRevisions(nullptr);
    return 0;
}
