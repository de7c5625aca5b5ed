// Speed of opening the rules window on the work-request table: ShowRulesForm on Log of a new
// server directory whose every field has a row in Rules, with the program started in
// process (start-up host, work data, login, main window), from the call until the window is
// shown and painted; the window is freed after each run, so every run makes it anew. Median
// of nine runs on the offscreen platform.
// Run by hand: build/bin/rulesform_bench. Its last line reads "median ms <number>".
#include "admin/rulesform.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/startup/loginform.h"
#include "app/program/programhooks.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "benchsupport.h"
#include "rulerows.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"
#include "services/workdata.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QTemporaryDir tmp;
    qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (tmp.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TVeskApplication app(argc, argv);
    const QString server = tmp.path() + QStringLiteral("/server");
    TProgramHost::CreateEmbeddedServerDirectory(server);
    int fields = 0;
    {
        TTable log;
        log.SetDatabaseName(server + QStringLiteral("/Database"));
        log.SetTableName(tnLog);
        log.Open();
        TTable rules;
        rules.SetDatabaseName(server + QStringLiteral("/Database"));
        rules.SetTableName(tnRules);
        rules.Open();
        for (int i = 0; i < log.FieldCount(); ++i) {
            // A new server directory already has the rows of its coded fields.
            EditRuleRow(rules, QStringLiteral("LOG"), log.Fields(i)->FieldName());
            rules.FieldByName(rkLabel)->SetAsString(QStringLiteral("Field %1").arg(i));
            rules.FieldByName(rkHint)->SetAsString(QStringLiteral("The hint of field %1").arg(i));
            rules.FieldByName(rkFlags)->SetAsInteger(0);
            rules.Post();
            ++fields;
        }
    }

    InstallProgramHooks();
    auto host = std::make_unique<TProgramHost>(QStringList{QStringLiteral("/P"), server, QStringLiteral("/Hidesplash")},
                                              server + QStringLiteral("/Vesk"));
    auto work = std::make_unique<TWorkData>();
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
        static_cast<TLoginForm&>(dialog).okButton->click();
        return dialog.result();
    });
    ExecuteLogin(QStringLiteral("Software\\Zorvane\\Vesk"), false);
    if (!loginInformation.LoggedIn) {
        std::printf("the login failed\n");
        return 1;
    }
    auto main = std::make_unique<TTimForm>();
    main->resize(900, 600);
    main->show();
    QApplication::processEvents();
    if (IntroForm())
        IntroForm()->close();

    std::vector<double> runs;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer clock;
        clock.start();
        TRulesForm* form = ShowRulesForm(main->CurrentTable(), QStringLiteral("Work Request"), QString());
        form->repaint();
        QApplication::processEvents();
        runs.push_back(clock.nsecsElapsed() / 1e6);
        const int listed = form->FldList->count();
        delete form;
        QApplication::processEvents();
        if (listed == 0) {
            std::printf("the window listed no fields\n");
            return 1;
        }
        std::printf("run %d: %.1f ms (%d fields listed of %d rows)\n", run + 1, runs.back(), listed, fields);
    }
    main.reset();
    work.reset();
    host.reset();
    std::printf("median ms %.1f\n", benchsupport::Median(runs));
    return 0;
}
