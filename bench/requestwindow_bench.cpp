// Speed of the work-request window, in-process on the offscreen platform with 1,000
// requests whose lookup values are all in their lookup tables, and 20 notification rules
// of which none matches:
//  - saving an edited request (field rules, one history row, the rules evaluated) with the
//    server directory on a RAM file system (/dev/shm), and the same on disk (TMPDIR);
//  - Next from one request to the next with its display refresh.
// Medians of 100 runs each after 10 not counted, saves and moves taking turns. Run by hand:
// build/bin/requestwindow_bench. Prints "save ms: <median>", "save on disk ms: <median>"
// and "next ms: <median>", each with the lowest and highest time behind it.
#include "app/request/probform.h"
#include "app/startup/loginform.h"
#include "app/startup/splashform.h"
#include "app/startup/workdata.h"
#include "benchsupport.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/stringcipher.h"
#include "data/shell/appglobals.h"
#include "mail/notifications.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// The lookup values the requests hold (benchsupport::FillRequests), so that the save's
// lookup checks accept them as they do on a kept database.
void FillLookupValues(TDatabase* db, const QString& Directory)
{
    db->StartTransaction();
    const QStringList statuses{"Open", "Pending", "Review", "Hold", "Closed"};
    for (const QString& status : statuses)
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, 0)").arg(tnStatus, fn_STATUS, fn_Action, fn_Inactive),
                    {status, status == QStringLiteral("Closed") ? 1 : 0});
    for (int p = 1; p <= 5; ++p)
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, 0)").arg(tnPriority, fn_PRIORITY, fn_Inactive),
                    {QString::number(p)});
    for (int p = 0; p < 20; ++p)
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, 0)").arg(tnProject, fn_Project, fn_Inactive),
                    {QStringLiteral("Project %1").arg(p)});
    db->Commit();
    // The owners, ANNA the administrator the bench logs in as (no password).
    TTable people;
    people.SetDatabaseName(Directory);
    people.SetTableName(tnPeople);
    people.Open();
    for (const char* person : {"ANNA", "BERT", "CARL", "DORA", "EMIL", "FAYE", "GUS", "HANS", "IDA", "JON"}) {
        people.Append();
        people.FieldByName(fnPerson_)->SetAsString(QString::fromLatin1(person));
        people.FieldByName(fn_First_Name)->SetAsString(QString::fromLatin1(person).toLower());
        people.FieldByName(fn_Last_Name)->SetAsString(QStringLiteral("Tester"));
        people.FieldByName(fn_Perm)->SetAsString(QLatin1String(person) == QLatin1String("ANNA") ? QStringLiteral("System")
                                                                                                  : QStringLiteral("User"));
        StoreStringHash(QString(), people.FieldByName(fn_Password));
        people.FieldByName(fn_Inactive)->SetAsInteger(0);
        people.FieldByName(fn_Profile_Type)->SetAsInteger(1);
        people.Post();
    }
}

// The lowest, middle and highest of a set of timings.
struct TSpread
{
    double min = 0;
    double median = 0;
    double max = 0;
};

TSpread Spread(std::vector<double> Times)
{
    std::sort(Times.begin(), Times.end());
    return {Times.front(), benchsupport::Median(Times), Times.back()};
}

struct TRun
{
    TSpread save;
    TSpread next;
};

constexpr int Warm = 10;
constexpr int Runs = 100;

TRun Measure(const QString& Root)
{
    const QString server = Root + QStringLiteral("/server");
    TSplashForm::CreateEmbeddedServerDirectory(server);
    {
        TDatabase db;
        db.SetDirectory(server + QStringLiteral("/Database"));
        db.Open();
        benchsupport::FillRequests(&db, 1000);
        FillLookupValues(&db, server + QStringLiteral("/Database"));
    }
    {
        // Twenty rules, none of which matches a request of the table.
        TIniMemo ini(server + QStringLiteral("/VeskSys.ini"));
        TZorvNotifications rules;
        for (int i = 1; i <= 20; ++i) {
            TZorvNotify* rule = rules.AddNotify();
            rule->ID = QStringLiteral("R%1").arg(i);
            rule->Subject = QStringLiteral("Rule %1").arg(i);
            rule->SetMailTo(QStringLiteral("nobody@example.org"));
            rule->Conditions->AddValue(fn_STATUS, QStringLiteral("Never %1").arg(i));
        }
        rules.Enabled = true;
        rules.SaveToIniMemo(&ini);
    }
    TRegIniFile().EraseSection(QStringLiteral("Login"));
    loginInformation = TLoginInformation();
    auto host = std::make_unique<TSplashForm>(QStringList{QStringLiteral("/P"), server, QStringLiteral("/Hidesplash")},
                                              server + QStringLiteral("/Vesk"));
    auto work = std::make_unique<TWorkData>();
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
        auto& login = static_cast<TLoginForm&>(dialog);
        login.LoginID->setText(QStringLiteral("ANNA"));
        login.PassWord->clear();
        login.okButton->click();
        return dialog.result();
    });
    ExecuteLogin(QStringLiteral("Software\\Zorvane\\Vesk"), false);
    ShowWorkRequest(nullptr, QStringLiteral("1"), true);
    TProbForm* form = ProbForm;
    form->resize(760, 600);
    QCoreApplication::processEvents();

    TRun result;
    // The first saves and moves fill the caches and the file system's pages; they are run
    // and not counted. Saves and moves then take turns, so that a busy moment of the
    // machine falls on both alike.
    std::vector<double> saves, nexts;
    for (int i = 0; i < Warm + Runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        form->TabLog->Edit();
        form->TabLog->FieldByName(fn_Title)->SetAsString(QStringLiteral("Edited %1").arg(i));
        form->SaveButtonClick(true);
        const double save = clock.nsecsElapsed() / 1e6;
        clock.restart();
        form->Navigate(2);
        QCoreApplication::processEvents();
        const double next = clock.nsecsElapsed() / 1e6;
        if (i >= Warm) {
            saves.push_back(save);
            nexts.push_back(next);
        }
    }
    result.save = Spread(saves);
    result.next = Spread(nexts);
    delete form;
    work.reset();
    host.reset();
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TVeskApplication app(argc, argv);
    InstallRequestWindow();
    QTemporaryDir ram(QStringLiteral("/dev/shm/vesk-bench-XXXXXX"));
    const TRun inRam = Measure(ram.isValid() ? ram.path() : home.path() + QStringLiteral("/ram"));
    QTemporaryDir disk;
    const TRun onDisk = Measure(disk.path());
    const auto spread = [](const char* Name, const TSpread& Times) {
        std::printf("%s ms: %.2f (min %.2f, max %.2f)\n", Name, Times.median, Times.min, Times.max);
    };
    spread("save", inRam.save);
    spread("save on disk", onDisk.save);
    spread("next", inRam.next);
    return 0;
}
