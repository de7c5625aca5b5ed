// Speed of the record search of the work-request window, in-process on the offscreen
// platform, with 100,000 requests in one SQLite file on disk, 1,000 of them (every
// hundredth) holding the priority code "5", the others codes "1" to "4":
//  - Replace All of that code by "4" in the Priority combo (confirm-each switched off at the
//    first question), through the window's real save path, against the sqlite3 command line
//    doing the same writes on a copy of the file: per request one transaction with the
//    UPDATE of its row and the insert of its history row;
//  - Find Next from the first request to a title only the last request holds, against
//    sqlite3's SELECT ... WHERE finding it.
// Both are run in rounds (the command line's turn beside ours in each; the replaced codes
// are put back between rounds), and the ratios of the rounds are printed as median, lowest
// and highest, with the load.
// Run by hand: build/bin/search_bench [folder] [rounds] (or search_bench [rounds]). Prints
// "replace all/sqlite3: <median> (min .., max ..)" and "find next/sqlite3: ..." with the
// times behind them.
#include "app/program/programhooks.h"
#include "app/request/requestsearch.h"
#include "app/detail/searchdialog.h"
#include "app/program/programwindows.h"
#include "app/request/probform.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "benchsupport.h"
#include "controls/data/vesklookuplist.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/zorvformpanel.h"
#include "controls/dialogs/errorform.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/filter/filtertable.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogseam.h"

#include <QCheckBox>
#include <QPushButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <algorithm>
#include <memory>

namespace {

constexpr int Requests = 100000;
constexpr int Every = 100;

double Sqlite3(const QString& File, const QString& Script)
{
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {File});
    p.write(Script.toUtf8());
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

TRequestSearch* SearchOf(TProbForm* Form)
{
    for (const auto& d : Form->Details())
        if (auto* s = dynamic_cast<TRequestSearch*>(d.get()))
            return s;
    return nullptr;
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
    InstallProgramWindows();
    const QString folder = argc > 1 && std::atoi(argv[1]) == 0 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : (argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 3));
    QTemporaryDir disk(folder.isEmpty() ? QString() : folder + QStringLiteral("/search_bench-XXXXXX"));
    const QString server = disk.path() + QStringLiteral("/server");
    TProgramHost::CreateEmbeddedServerDirectory(server);
    const QString file = server + QStringLiteral("/Database/VeskTables.sqlite");
    {
        TDatabase db;
        db.SetDirectory(server + QStringLiteral("/Database"));
        db.Open();
        benchsupport::FillRequests(&db, Requests);
        db.Execute(QStringLiteral("UPDATE %1 SET %2 = '1' WHERE %2 = '5'").arg(tnLog, fn_PRIORITY));
        db.Execute(QStringLiteral("UPDATE %1 SET %2 = '5' WHERE %3 % %4 = 0").arg(tnLog, fn_PRIORITY, fn_ID).arg(Every));
        db.Execute(QStringLiteral("UPDATE %1 SET %2 = 'Needle in the last request' WHERE %3 = %4")
                       .arg(tnLog, fn_Title, fn_ID)
                       .arg(Requests));
        for (const char* status : {"Open", "Pending", "Review", "Hold", "Closed"})
            db.Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, 0, 0)").arg(tnStatus, fn_STATUS, fn_Action, fn_Inactive),
                       {QString::fromLatin1(status)});
        for (int code = 1; code <= 5; ++code)
            db.Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, 0)").arg(tnPriority, fn_PRIORITY, fn_Inactive),
                       {QString::number(code)});
    }
    // The file as filled, copied afresh for each round of the command line.
    const QString pristine = disk.path() + QStringLiteral("/pristine.sqlite");
    const QString copy = disk.path() + QStringLiteral("/copy.sqlite");
    QFile::copy(file, pristine);
    auto freshCopy = [&] {
        QFile::remove(copy);
        QFile::copy(pristine, copy);
    };

    // sqlite3: the same writes, one transaction per request.
    QString script;
    for (int id = Every, change = 1; id <= Requests; id += Every, ++change)
        script += QStringLiteral("BEGIN; UPDATE %1 SET %2 = '4', %11 = 46000.5 WHERE %3 = %4; INSERT INTO %5 (%3, %6, %7, %8, %9) "
                                 "VALUES (%4, %10, 46000.5, 'ADMIN', '[Log.Edits]\n%2.1=5\n%2.2=4\n'); COMMIT;\n")
                      .arg(tnLog, fn_PRIORITY, fn_ID)
                      .arg(id)
                      .arg(tnLogChg, fn_Change_ID, fn_UPDATED, fn_UPDATED_BY, fn_Change_Info)
                      .arg(change)
                      .arg(fn_UPDATED);
    const QString findScript = QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIKE '%Needle%';\n").arg(fn_ID, tnLog, fn_Title);

    TRegIniFile().EraseSection(QStringLiteral("Login"));
    loginInformation = TLoginInformation();
    InstallProgramHooks();
    auto host = std::make_unique<TProgramHost>(QStringList{QStringLiteral("/P"), server, QStringLiteral("/Hidesplash")},
                                              server + QStringLiteral("/Vesk"));
    auto work = std::make_unique<TWorkData>();
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
        static_cast<TLoginForm&>(dialog).okButton->click();
        return dialog.result();
    });
    ExecuteLogin(QStringLiteral("Software\\Zorvane\\Vesk"), false);
    ShowWorkRequest(nullptr, QStringLiteral("1"), true);
    TProbForm* form = ProbForm;
    form->resize(760, 600);
    QCoreApplication::processEvents();
    TSearchDialog* dialog = SearchOf(form)->SearchDialog();

    const auto count = [&server](const QString& Sql) {
        TQuery q;
        q.SetDatabaseName(server + QStringLiteral("/Database"));
        q.SQL() = QStringList{Sql};
        q.Open();
        return q.Fields(0)->AsInteger();
    };
    const QString historyRows =
        QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 LIKE '%%3.2=4%'").arg(tnLogChg, fn_Change_Info, fn_PRIORITY);

    // Rounds of the two, each against the command line in turn: Find Next from the first
    // request to the last, then Replace All from the first request; the replaced codes are
    // put back between rounds (the history rows stay).
    std::vector<double> findOurs, findTheirs, replaceOurs, replaceTheirs, findRatios, replaceRatios;
    for (int round = 0; round < rounds; ++round) {
        freshCopy();
        const double theirsFind = Sqlite3(copy, findScript);
        dialog->Execute(form->Log_TITLE, true, nullptr, TSearchDialog::FindPage);
        form->TabLog->LocateID(1);
        dialog->SearchTextCombo->setText(QStringLiteral("Needle"));
        // The last round's Replace All searched for whole words only.
        dialog->WholeWordBox->setChecked(false);
        QElapsedTimer clock;
        clock.start();
        const bool found = dialog->Search();
        const double oursFind = double(clock.nsecsElapsed()) / 1e6;
        if (!found || form->TabLog->FieldByName(fn_ID)->AsInteger() != Requests) {
            std::fprintf(stderr, "find next did not reach the last request\n");
            return 1;
        }
        findOurs.push_back(oursFind);
        findTheirs.push_back(theirsFind);
        findRatios.push_back(oursFind / theirsFind);
        std::printf("round %d: find next ms: %.1f, sqlite3 ms: %.1f\n", round + 1, oursFind, theirsFind);

        const double theirsReplace = Sqlite3(copy, script);
        const int historyBefore = count(historyRows);
        form->TabLog->LocateID(1);
        dialog->Execute(form->Log_PRIORITY, true, nullptr, TSearchDialog::ReplacePage);
        dialog->SearchTextCombo->setText(QStringLiteral("5"));
        dialog->WholeWordBox->setChecked(true);
        dialog->ReplaceTextCombo->setText(QStringLiteral("4"));
        TDialogSeam::QueueMessageAnswer(mrYes); // Confirm Replace All
        TDialogSeam::QueueDialogHandler([](QDialog& d) {
            static_cast<TErrorForm&>(d).ConfirmCheck->setChecked(false);
            return int(mrYes);
        });
        TDialogSeam::QueueMessageAnswer(mrOk); // Not Found at the end
        clock.restart();
        dialog->ReplaceClick(true);
        const double oursReplace = double(clock.nsecsElapsed()) / 1e6;
        // Every request replaced, each with its history row, as the sqlite3 script wrote them.
        const int left = count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = '5'").arg(tnLog, fn_PRIORITY));
        const int changes = count(historyRows) - historyBefore;
        std::printf("round %d: replace all ms: %.0f, sqlite3 ms: %.0f (requests replaced: %d, history rows: %d)\n",
                    round + 1, oursReplace, theirsReplace, Requests / Every - left, changes);
        if (left != 0 || changes != Requests / Every) {
            std::fprintf(stderr, "replace all did not replace every request with its history row\n");
            return 1;
        }
        replaceOurs.push_back(oursReplace);
        replaceTheirs.push_back(theirsReplace);
        replaceRatios.push_back(oursReplace / theirsReplace);
        form->TabLog->Database()->Execute(
            QStringLiteral("UPDATE %1 SET %2 = '5' WHERE %3 % %4 = 0").arg(tnLog, fn_PRIORITY, fn_ID).arg(Every));
    }
    std::printf("load (1, 5, 15 min): %s\n", qPrintable(benchsupport::LoadAverage()));
    benchsupport::PrintMedianSpread("replace all ms", replaceOurs, 0);
    benchsupport::PrintMedianSpread("replace all sqlite3 ms", replaceTheirs, 0);
    benchsupport::PrintMedianSpread("replace all/sqlite3", replaceRatios);
    benchsupport::PrintMedianSpread("find next ms", findOurs, 1);
    benchsupport::PrintMedianSpread("find next sqlite3 ms", findTheirs, 1);
    benchsupport::PrintMedianSpread("find next/sqlite3", findRatios);
    delete form;
    work.reset();
    host.reset();
    return 0;
}
