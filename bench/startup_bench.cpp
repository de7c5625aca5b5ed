// Speed of the start-up: the start-up host's creation plus an automatic login on a server
// directory with 100,000 requests and 1,000 People rows, in-process (median of five);
// and one change-poll tick finding 10 new change rows among 200,000, against a bare
// prepared SQLite statement reading the same rows, in the same run.
// Run by hand: QT_QPA_PLATFORM=offscreen build/bin/startup_bench
// Prints "startup ms: <median>" and "poll/bare: <ratio>".
#include "app/program/programhooks.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "benchsupport.h"
#include "data/schema/dbengine.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/ui/application.h"
#include "services/workdata.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

// Adds all rows in one transaction, because SQLite would otherwise commit each insert by itself.
// The caller passes an open database, and main relies on the exact names and change numbers
// written here.
void FillPeopleAndChanges(TDatabase* db, int people, int changes)
{
    db->StartTransaction();
    const QString person = QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, ?, ?, ?, ?, 0)")
                               .arg(tnPeople, fnPerson_, fn_First_Name, fn_Last_Name, fn_Perm, fn_Net_Login, fn_Inactive);
    // Numbers are padded to four digits, so person 1 is USER0001, the login main stores in the
    // registry. That row alone carries the network name of whoever runs the program; the others
    // get PC2, PC3 and so on.
    for (int i = 1; i <= people; ++i)
        db->Execute(person, {QStringLiteral("USER%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("User"),
                             QString::number(i), QStringLiteral("User"),
                             i == 1 ? GetNetworkUserName() : QStringLiteral("PC%1").arg(i)});
    const QString change = QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, 'OTHER')")
                               .arg(tnLogChg, fn_ID, fn_Change_ID, fn_UPDATED_BY);
    // The remainder keeps request numbers within 1 to 100000: change 99999 belongs to request
    // 100000 and change 100000 to request 1. Change numbers rise without gaps from 1, which the
    // poll's baseline counts on.
    for (int i = 1; i <= changes; ++i)
        db->Execute(change, {1 + i % 100000, i});
    db->Commit();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir tmp;
    qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/config")).toLocal8Bit());
    // A platform chosen by the caller is kept. This has to come before the application object,
    // since Qt picks its platform while that is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TVeskApplication app(argc, argv);
    const QString server = tmp.path() + QStringLiteral("/server");
    TProgramHost::CreateEmbeddedServerDirectory(server);
    {
        // The block ends this database object before a host is started on the same directory.
        TDatabase db;
        db.SetDirectory(server + QStringLiteral("/Database"));
        db.Open();
        benchsupport::FillRequests(&db, 100000);
        FillPeopleAndChanges(&db, 1000, 200000);
    }
    {
        // No dialog handler is queued in this program, so the login has to complete from these two
        // stored values.
        TRegIniFile registry;
        registry.WriteString(QStringLiteral("Login"), QStringLiteral("LoginID"), QStringLiteral("USER0001"));
        registry.WriteBool(QStringLiteral("Login"), QStringLiteral("AutomaticLogin"), true);
    }
    const QStringList arguments{QStringLiteral("/P"), server, QStringLiteral("/Hidesplash")};
    const QString programFile = server + QStringLiteral("/Vesk");

    std::vector<double> startup;
    // The host and work data are locals of the loop body, so each run builds them anew. They are
    // destroyed after the clock has been read, work data first, and their teardown is not counted.
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        InstallProgramHooks();
        auto host = std::make_unique<TProgramHost>(arguments, programFile);
        auto work = std::make_unique<TWorkData>();
        ExecuteLogin(QStringLiteral("Software\\Zorvane\\Vesk"), false);
        startup.push_back(clock.nsecsElapsed() / 1e6);
        if (!loginInformation.LoggedIn) {
            std::printf("automatic login failed\n");
            return 1;
        }
    }
    std::printf("startup ms: %.1f\n", benchsupport::Median(startup));

    // The poll: the baseline 10 rows before the end.
    InstallProgramHooks();
    // The timed hosts ended with their loop bodies, so the poll gets its own, which serves all 21
    // runs.
    auto host = std::make_unique<TProgramHost>(arguments, programFile);
    // A named connection leaves Qt's default one alone. It opens the same file the session uses,
    // so both sides read the same rows.
    QSqlDatabase bare = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
    bare.setDatabaseName(Session().FindDatabase(DataDatabaseName)->DatabaseFile());
    bare.open();
    QSqlQuery statement(bare);
    // Prepared once outside the loop, so a run times only binding, executing and reading.
    statement.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %2 > ? ORDER BY %2").arg(fn_ID, fn_Change_ID, tnLogChg));
    std::vector<double> poll, plain;
    for (int run = 0; run < 21; ++run) {
        ChangedRecords->clear();
        // With changes numbered up to 200000, this baseline leaves 199991 to 200000, ten rows.
        // They belong to requests 99992 to 100000 and request 1, all different. List and baseline
        // are both set again in each run so that every poll starts from the same state.
        LastChangeNumber = 199990;
        QElapsedTimer clock;
        clock.start();
        host->PollChanges();
        poll.push_back(double(clock.nsecsElapsed()));
        if (ChangedRecords->size() != 10) {
            std::printf("poll found %d rows\n", int(ChangedRecords->size()));
            return 1;
        }
        // Restarting here keeps the check above out of the bare time.
        clock.restart();
        statement.addBindValue(199990);
        statement.exec();
        QList<int> ids;
        while (statement.next())
            ids << statement.value(0).toInt();
        plain.push_back(double(clock.nsecsElapsed()));
    }
    std::printf("poll us: %.1f  bare us: %.1f\n", benchsupport::Median(poll) / 1e3, benchsupport::Median(plain) / 1e3);
    // Both medians are in nanoseconds, so the ratio needs no conversion.
    std::printf("poll/bare: %.2f\n", benchsupport::Median(poll) / benchsupport::Median(plain));
    statement.finish();
    return 0;
}
