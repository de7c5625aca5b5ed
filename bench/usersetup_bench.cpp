// Speed of opening the User Setup dialog: TOptsForm::ShowUserSetup on a People table of
// 10,000 rows with 200 notification rules in the system INI, from the dialog's creation
// until it would be shown (the dialog seam answers it at once), median of nine runs on the
// offscreen platform. Each run opens the dialog on another person, so the row is looked up.
// Run by hand: build/bin/usersetup_bench. Its last line reads "median ms <number>".
#include "admin/optsform.h"
#include "benchsupport.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "mail/notifications.h"
#include "platform/db/database.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <cstdio>

// Sets up by hand, without a host or a login, the program-wide state for the dialog: system INI,
// server folder, permission, user options and logged-in person. Several of these globals point at
// locals of main, so the locals must outlive the last dialog.
int main(int argc, char** argv)
{
    QTemporaryDir tmp;
    qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TVeskApplication app(argc, argv);
    IsSQL = false;
    const QString server = tmp.path() + QStringLiteral("/server");
    const QString database = CreateNewServerDirectory(server);
    constexpr int People = 10000;
    constexpr int Rules = 200;
    {
        TDatabase db;
        db.SetDirectory(database);
        db.Open();
        // One transaction spares a commit for each of the 10,000 inserts.
        db.StartTransaction();
        // The text ends with the Notify heading, so the line appended for each person falls into
        // that section.
        const QString settings = QStringLiteral("[Settings]\r\nToolBarHints=-1\r\nAutoSaveTabs=0\r\n\r\n[Notify]\r\n");
        // Each person names one rule that exists, as the remainder runs from 0 to 199: P00200 gets
        // R0 and P00201 gets R1. Only P00001 is in the System group.
        for (int i = 1; i <= People; ++i)
            db.Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8) VALUES (?, ?, ?, ?, 0, ?, ?)")
                           .arg(tnPeople, fnPerson_, fn_First_Name, fn_Last_Name, fn_Perm, fn_Inactive, fn_Profile_Type,
                                fn_Settings),
                       {QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("First"),
                        QStringLiteral("Last %1").arg(i), i == 1 ? QStringLiteral("System") : QStringLiteral("User"),
                        0x8001, settings + QStringLiteral("R%1=-1\r\n").arg(i % Rules)});
        db.Commit();
    }
    TIniMemo systemIni(server + QStringLiteral("/VeskSys.ini"));
    {
        // The rule list lives only in this block; what remains for the dialog is its saved form in
        // systemIni.
        TZorvNotifications rules;
        // IDs R0 to R199 match the names in the people's settings. The remainder spreads the rules
        // over 20 projects, ten rules to each.
        for (int i = 0; i < Rules; ++i) {
            TZorvNotify* rule = rules.AddNotify();
            rule->ID = QStringLiteral("R%1").arg(i);
            rule->Subject = QStringLiteral("Rule %1 for the requests of a project").arg(i);
            rule->SetMailTo(QStringLiteral("P00001; [_OWNER]; desk@example.org"));
            rule->Conditions->AddValue(fn_STATUS, QStringLiteral("Open"));
            rule->Conditions->AddValue(fn_Project, QStringLiteral("Project %1").arg(i % 20));
        }
        rules.Enabled = true;
        rules.SaveToIniMemo(&systemIni);
    }
    SystemIniMemo = &systemIni;
    StartupValues.ServerDir = server;
    TZorvPermission permission;
    // The same group that P00001, the person logged in below, has in the table.
    permission.SelectGroup(QStringLiteral("System"));
    ProgramPermission = &permission;
    TVeskUserOptions options;
    ProgramUserOptions = &options;
    TFilterTable people;
    people.SetDatabaseName(database);
    people.SetTableName(tnPeople);
    people.Open();
    loginInformation.LoginID = QStringLiteral("P00001");
    loginInformation.People = &people;

    std::vector<double> runs;
    for (int run = 0; run < 9; ++run) {
        // Steps of 977 give P01000, P01977 and so on up to P08816, so all nine people differ and
        // lie within the 10,000 rows.
        const QString person = QStringLiteral("P%1").arg(1000 + run * 977, 5, 10, QLatin1Char('0'));
        // Stays -1 if the handler never runs, which the check after the dialog then reports as a
        // failure.
        int rows = -1;
        // Queued before the dialog opens, as it answers in place of a user. It counts the listed
        // rules while the form still exists, then rejects the dialog. The cast holds only while
        // the next dialog to open is a TOptsForm.
        TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
            rows = static_cast<TOptsForm&>(dialog).ComNotifListView->topLevelItemCount();
            return int(QDialog::Rejected);
        });
        QElapsedTimer clock;
        clock.start();
        {
            // Construction falls inside the timed span, but destruction at the end of the block
            // comes after the clock is read.
            TOptsForm form;
            form.ShowUserSetup(&people, person, true);
            runs.push_back(clock.nsecsElapsed() / 1e6);
        }
        // A run counts only if the dialog listed all 200 rules, so a fast but incomplete opening
        // cannot pass.
        if (rows != Rules) {
            std::printf("the dialog on %s listed %d rules\n", qPrintable(person), rows);
            return 1;
        }
        std::printf("run %d (%s): %.1f ms\n", run + 1, qPrintable(person), runs.back());
    }
    // The globals are cleared while the objects they point to still exist, so nothing that runs
    // during the teardown of main's locals finds a dangling pointer in them.
    SystemIniMemo = nullptr;
    ProgramPermission = nullptr;
    ProgramUserOptions = nullptr;
    loginInformation.People = nullptr;
    std::printf("median ms %.1f\n", benchsupport::Median(runs));
    return 0;
}
