// Speed of the work-request services object on a local database of 100,000 requests:
//  1. the view of the filtered-table benchmark (filtered on two fields, sorted on two) with
//     the calculated columns of a request list shown, from open to the first page, against
//     the same view without them, measured in the same run;
//  2. a calculated filter on _OVERDUE_ through its SQL condition, against the sqlite3
//     command-line program running the same SELECT on the same file.
// Run by hand: build/bin/myapputils_bench [records]
#include "benchsupport.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "services/myapputils.h"
#include "services/windowservices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using benchsupport::Median;

// Requests as the filtered-table benchmark makes them, with the columns the calculated
// fields read: next action dates, target codes, and flag and discussion notes on some.
void Fill(TDatabase* db, int records)
{
    static const char* statuses[] = {"Open", "Pending", "Review", "Hold", "Closed"};
    static const char* owners[] = {"ANNA", "BERT", "CARL", "DORA", "EMIL", "FAYE", "GUS", "HANS", "IDA", "JON"};
    const TDateTime today = Date();
    // One transaction holds all inserts. Without it SQLite would commit every statement
    // separately, and filling 100,000 requests with their notes would take far longer.
    db->StartTransaction();
    // REL0 is delivered 100 days before today and each further target 10 days later: REL10 falls
    // on today and REL19 on today + 90, so requests get both past and coming targets.
    for (int t = 0; t < 20; ++t)
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, 0)").arg(tnTarget, fn_Target, fn_Delivery_Date, fn_Inactive),
                    {QStringLiteral("REL%1").arg(t), QDateTimeFromDateTime(today - 100 + t * 10)});
    // The fixed seed gives the same sequence of numbers on every run. The dates built from today
    // still move with the day of the run.
    std::mt19937 rng(42);
    // The first arg call fills %1 to %9 and the second %10 to %14. The 13 values bound in the loop
    // must keep this column order.
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13, %14) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fn_PRIORITY, fn_OWNER, fn_Project, fn_OPEN_DATE, fnClosed_)
            .arg(fnDescription_, fn_Nxt_Action, fn_Target, fn_Flag_Cmt, fn_Discuss_Cmt);
    const QString note = QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, 'CARL')")
                             .arg(tnLogCmt, fn_ID, fn_Comment_ID, fn_Recipients, fn_Updated_By);
    for (int id = 1; id <= records; ++id) {
        const int status = int(rng() % 5);
        const bool flagged = rng() % 4 == 0;
        const bool discussed = rng() % 5 == 0;
        // The closed column follows the status: index 4, "Closed", gives 1 and the others 0. About
        // a third of the requests get no next action date and about half no target. The others'
        // action dates run from today - 60 to today + 59.
        db->Execute(sql, {id, QStringLiteral("Request number %1 about something").arg(id), QString::fromLatin1(statuses[status]),
                          QString::number(1 + rng() % 5), QString::fromLatin1(owners[rng() % 10]),
                          QStringLiteral("Project %1").arg(rng() % 20), 40000.0 + (rng() % 3000) + (rng() % 1000) / 1000.0,
                          status == 4 ? 1 : 0,
                          QStringLiteral("A description of the request with a few words in it, as users write them. ").repeated(3),
                          rng() % 3 ? QVariant(QDateTimeFromDateTime(today - 60 + rng() % 120)) : QVariant(),
                          rng() % 2 ? QVariant(QStringLiteral("REL%1").arg(rng() % 20)) : QVariant(),
                          flagged ? -1 : 0, discussed ? -2 : 0});
        // The note's comment ID equals the value stored in the request's own column, -1 for a flag
        // and -2 for a discussion, so the two must be changed together. BOB, a recipient here, is
        // the login ID set in main.
        if (flagged)
            db->Execute(note, {id, -1, QStringLiteral("ANNA\r\nBOB\r\n")});
        if (discussed)
            db->Execute(note, {id, -2, QString()});
    }
    db->Commit();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and so gives the minimum of 1000 records.
    const int records = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    // Declared before the tables and the cache, so the folder is removed only after they are
    // destroyed.
    QTemporaryDir tmp;
    const QString dbDir = CreateNewServerDirectory(tmp.path() + QStringLiteral("/server"));
    DataDatabaseName = dbDir;
    loginInformation.LoginID = QStringLiteral("BOB");

    // This table is never opened. It only supplies the database object for filling, for the lookup
    // cache and for the file's path.
    TFilterTable loader;
    loader.SetDatabaseName(dbDir);
    loader.SetTableName(tnLog);
    TDatabase* db = loader.Database();
    QElapsedTimer fillTimer;
    fillTimer.start();
    Fill(db, records);
    std::printf("filled %d requests in %.0f ms\n", records, double(fillTimer.elapsed()));

    TZorvLookupCache cache;
    cache.Database = db;
    SetZorvLookupCache(&cache);
    TMyAppUtils utils(nullptr, nullptr, nullptr, QString());
    InstallWorkRequestServices();
    QObject window;
    RegisterWindowServices(&window, &utils);

    // The calculated columns a request list shows.
    const QStringList calculated{fn_Days_Open, fn_OVERDUE, fn_Due_Date, fn_Days_LEFT, fn_Days_Overdue,
                                 fn_Discuss, fn_Flag, fn_Flagged_By, fn_Rem_Effort};
    // Each call builds a new view, so nothing opened by an earlier call is reused through it. The
    // clock starts after sorts and filters are set and stops once the first page is read.
    auto openView = [&](bool withCalc, int& count) {
        TFilterTable view(&window);
        view.SetDatabaseName(dbDir);
        view.SetTableName(tnLog);
        // Has to be set before Open, since the calculated fields are looked up by name right after
        // it.
        if (withCalc)
            view.BeforeOpen = [&utils](TDataSet* d) { utils.PrepareDataSet(d); };
        view.Sorts = QStringList{fn_OWNER, fn_OPEN_DATE};
        // Four of five statuses are not closed and three of five priorities lie in 1 to 3, so
        // about 4/5 * 3/5 = 48% of the requests pass, some 48,000 of 100,000.
        view.Filters->AddValue(fnClosed_, QStringLiteral("0"))->MatchWhole = true;
        view.Filters->AddRange(fn_PRIORITY, QStringLiteral("1"), QStringLiteral("3"));
        QElapsedTimer t;
        t.start();
        view.Open();
        std::vector<TField*> shown;
        // Both variants read these same eight fields, so the difference between them comes from
        // the calculated columns.
        for (int i = 0; i < 8; ++i)
            shown.push_back(view.Fields(i));
        if (withCalc) {
            for (const QString& n : calculated) {
                TField* f = view.FieldByName(n);
                f->SetVisible(true);
                shown.push_back(f);
            }
        }
        // The first page of a list: 25 rows with their shown fields read.
        int n = 0;
        QString text;
        for (view.First(); !view.Eof() && n < 25; view.Next(), ++n)
            for (TField* f : shown)
                text = f->DisplayText();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        count = view.RecNum();
        return ms;
    };

    int count = 0, countCalc = 0;
    // One unmeasured run of each variant, so that first-use costs stay out of the medians.
    openView(false, count);
    openView(true, countCalc);
    std::vector<double> plain, withCalc;
    // The variants take turns, so a slow spell of the machine touches both.
    for (int round = 0; round < 5; ++round) {
        plain.push_back(openView(false, count));
        withCalc.push_back(openView(true, countCalc));
    }
    std::printf("view of %d of %d requests, open to first page: %.1f ms without calculated columns, %.1f ms with %d "
                "(%d rows) (medians of 5)\n",
                count, records, Median(plain), Median(withCalc), int(calculated.size()), countCalc);
    // The target is only printed: missing it does not change the exit code.
    std::printf("RATIO with calculated columns / without: %.2f (target at most 1.3)\n", Median(withCalc) / Median(plain));

    // The overdue filter through SQL against the command line running the same SELECT.
    TFilterItem item;
    item.FieldName = fn_OVERDUE;
    item.Values << QStringLiteral("Yes");
    QString where;
    utils.GetCalcSQLText(&item, nullptr, where);
    const QString select = QStringLiteral("Select ") + fn_ID + QStringLiteral(" from ") + tnLog + QStringLiteral(" where ") + where;
    // Reads the ID of every row, as the command line has to output every row too.
    auto runOurs = [&](int& rows) {
        QElapsedTimer t;
        t.start();
        TQuery q;
        q.SetDatabaseName(dbDir);
        q.SetSQLText(select);
        q.Open();
        rows = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            q.Fields(0)->AsInteger();
            ++rows;
        }
        return double(t.nsecsElapsed()) / 1e6;
    };
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const QString dbFile = db->DatabaseFile();
    // The time includes starting the process. Output goes to the null device, so no terminal slows
    // it, and the wait has no time limit.
    auto runCli = [&](const QString& statement) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        p.start(sqlite3, {dbFile, statement});
        p.waitForFinished(-1);
        return double(t.nsecsElapsed()) / 1e6;
    };
    int overdue = 0;
    runOurs(overdue);
    std::vector<double> ours, cli, cliStart;
    for (int round = 0; round < 5; ++round) {
        ours.push_back(runOurs(overdue));
        if (!sqlite3.isEmpty()) {
            // replace changes the string in place, so it works on a copy of the constant select.
            cli.push_back(runCli(QString(select).replace(QLatin1Char('\r'), QLatin1Char(' ')) + QLatin1Char(';')));
            cliStart.push_back(runCli(QStringLiteral("SELECT 1;")));
        }
    }
    std::printf("_OVERDUE_ = Yes through SQL: %d requests in %.1f ms (median of 5)\n", overdue, Median(ours));
    if (!cli.empty()) {
        std::printf("sqlite3 command line, same SELECT: %.1f ms wall (start-up alone %.1f ms)\n", Median(cli), Median(cliStart));
        // The start-up time is not taken off: 30 ms against 20 ms, of which 5 ms is start-up,
        // gives 1.50 and not 2.00.
        std::printf("RATIO overdue filter / sqlite3 command line: %.2f (target at most 2)\n", Median(ours) / Median(cli));
    } else {
        std::printf("sqlite3 command line not found: no comparison\n");
    }
    // The cache is a local of main, so the registered pointer is cleared before the cache is
    // destroyed.
    SetZorvLookupCache(nullptr);
    return 0;
}
