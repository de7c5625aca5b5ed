// Crosstab and CSV export of 100,000 requests against the sqlite3 command-line program on
// the same file, in the same run:
//   1. rows owner, columns status, count       vs  GROUP BY owner, status
//   2. rows owner, columns month, sum of effort vs  GROUP BY owner, strftime month
//   3. CSV export of six columns                vs  sqlite3 -csv -header of the same columns
// and, when VESK_TEST_PG_ODBC names a PostgreSQL server, crosstab 1 there (figure only).
// Each figure is the median of several rounds, ours and the command line's taken in turn
// in each round. The command line's time is its wall time, process start included, and is
// also given less its start-up (the median time of "SELECT 1;"), so that the ratio is shown
// against both; the processor time of both sides (ours: this process's user and system
// time; the command line's: that of its process) is given as well, which a busy machine
// disturbs far less than wall time. The month crosstab is also set against a hand scan in
// this process: the three columns stepped through SQLite's C API, the month cut from the
// stored date and the sums kept in a hash of owner and month; "month crosstab/hand" gives
// the median, lowest and highest of the ratios of the rounds (ours, the hand scan and the
// command line taken in turn), and "month crosstab/warm hand" the same against a hand scan
// on a connection kept open between the rounds, as the crosstab's source table is.
// "month crosstab/warm hand with the month field" sets it against a second warm hand scan
// that makes the month as a calculated field reading dates must: the stored date text read into a date
// as the database layer reads dates stored as text (ParseIsoDateTimeUtf8), that date
// formatted "yyyy-mm" by the program's date routine (FormatDateTime) into the field's text,
// and that text keyed with the owner; nothing else changes against the warm hand scan.
// "month crosstab/fair floor" sets it against the fair floor: the warm hand scan (month cut
// from the text) on the source table's own connection, with the page cache and memory map
// the crosstab reads through. The calculated month field itself cuts the month from a date
// stored in the usual text form and reads any other value as a date to format it.
// The crosstab window's default crosstab (rows owner, columns priority, count) is opened
// in the real window on lists of 100,000 and 1,000,000 requests and set against a warm
// hand scan of its two columns ("default crosstab/hand scan", one line per size), with the
// split of an opening (window made, crosstab shown, window painted) and the engine's build
// alone.
// Usage: crosstab_bench [requests] [rounds] [count|month|csv|window] (the last runs only
// that part, for a profiler; "window" at the size given).
#include "benchsupport.h"

#include "analysis/crosstabform.h"
#include "data/shell/appglobals.h"
#include "platform/db/sqlite/sqlitedriver.h"

#include "services/analysis/crosstab.h"
#include "services/analysis/csvexport.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/query.h"
#include "platform/db/rowreader.h"
#include "platform/db/table.h"
#include "testdatasetservices.h"

#include <QApplication>
#include <QPixmap>
#include <QSqlDriver>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

namespace {

using benchsupport::Median;

// Wall time and processor time of a piece of work: this process's own, or (Child) that of
// the processes it started and waited for.
struct Sample
{
    double Wall = 0, Cpu = 0;
};

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ChildrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3
           + (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) / 1e3;
}

Sample TimeOf(const std::function<void()>& Work, bool Child = false)
{
    QElapsedTimer t;
    const double cpu = Child ? ChildrenCpuMs() : ProcessCpuMs();
    t.start();
    Work();
    Sample s;
    s.Wall = double(t.nsecsElapsed()) / 1e6;
    s.Cpu = (Child ? ChildrenCpuMs() : ProcessCpuMs()) - cpu;
    return s;
}

// Medians of the rounds and the ratio of ours to the command line's: wall time, wall time
// less the command line's start-up, processor time.
void Report(const char* What, const std::vector<Sample>& Ours, const std::vector<Sample>& Cli, const Sample& CliStart)
{
    auto median = [](const std::vector<Sample>& v, double Sample::*m) {
        std::vector<double> x;
        for (const Sample& s : v)
            x.push_back(s.*m);
        return Median(x);
    };
    const double ours = median(Ours, &Sample::Wall), cli = median(Cli, &Sample::Wall);
    const double oursCpu = median(Ours, &Sample::Cpu), cliCpu = median(Cli, &Sample::Cpu);
    std::printf("%s (median of %d):\n", What, int(Ours.size()));
    std::printf("    wall: ours %.1f ms, sqlite3 %.1f ms (%.1f ms less start-up); RATIO %.2f, %.2f less start-up\n", ours,
                cli, cli - CliStart.Wall, ours / cli, ours / (cli - CliStart.Wall));
    std::printf("    processor: ours %.1f ms, sqlite3 %.1f ms (%.1f ms less start-up); RATIO %.2f, %.2f less start-up\n",
                oursCpu, cliCpu, cliCpu - CliStart.Cpu, oursCpu / cliCpu, oursCpu / (cliCpu - CliStart.Cpu));
    std::printf("    rounds wall/processor ours:");
    for (const Sample& v : Ours)
        std::printf(" %.1f/%.1f", v.Wall, v.Cpu);
    std::printf("\n    rounds wall/processor sqlite3:");
    for (const Sample& v : Cli)
        std::printf(" %.1f/%.1f", v.Wall, v.Cpu);
    std::printf("\n");
}

void RunSqlite(const QString& File, const QStringList& Options, const QString& Sql, const QString& Out)
{
    QProcess p;
    p.setStandardOutputFile(Out);
    p.start(QStringLiteral("sqlite3"), QStringList(Options) << File << Sql);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
}

// Requests opened on one of 730 days at a minute between 8:00 and 17:59: about 44,000
// different date-times, as a real list has, far more than the export keeps formatted.
void Fill(TDatabase* Db, int Count)
{
    static const char* const statuses[] = {"Open", "Closed", "Waiting", "Testing", "Deferred", "Rejected"};
    Db->StartTransaction();
    for (int i = 1; i <= Count; ++i) {
        const TDateTime opened = EncodeDate(2023, 1, 1) + (i * 7919) % 730 + (8 * 60 + (i * 31) % 600) / 1440.0;
        Db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, ?, ?, ?, ?, ?)")
                        .arg(tnLog, fn_ID, fn_Title, fn_OWNER, fn_STATUS, fn_Est_Effort, fn_OPEN_DATE),
                    {i, QStringLiteral("Request %1, \"item\" %2").arg(i).arg(i % 97),
                     QStringLiteral("USER%1").arg(i % 50, 2, 10, QLatin1Char('0')),
                     QString::fromLatin1(statuses[i % 6]), (i % 40) * 0.25,
                     QDateTimeFromDateTime(opened)});
    }
    Db->Commit();
}

// The month crosstab by hand: owner, opening date and effort stepped through SQLite's C
// API, the month ("yyyy-mm") cut from the stored date text, and the effort summed per owner
// and month in a hash. The number of cells filled.
int HandMonthScan(sqlite3* Db)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QStringLiteral("SELECT %1, %2, %3 FROM %4").arg(fn_OWNER, fn_OPEN_DATE, fn_Est_Effort, tnLog).toUtf8();
    if (sqlite3_prepare_v2(Db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "hand scan: %s\n", sqlite3_errmsg(Db));
        std::exit(1);
    }
    std::unordered_map<std::string, double> cells;
    std::string key;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const char* owner = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const char* date = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        key.assign(owner ? owner : "");
        key.push_back('\t');
        if (date && std::strlen(date) >= 7)
            key.append(date, 7);
        cells[key] += sqlite3_column_double(stmt, 2);
    }
    sqlite3_finalize(stmt);
    return int(cells.size());
}

sqlite3* OpenReadOnly(const QString& File)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(File.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

// A date stored as "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss", a real day and time from 1900 on:
// its month is its first seven characters.
bool IsPlainIsoDay(const char* Text, int Length)
{
    if (!Text || (Length != 10 && Length != 19))
        return false;
    // A digit is a byte whose distance from '0' is below ten.
    auto digit = [Text](int At) { return unsigned(static_cast<unsigned char>(Text[At])) - unsigned('0') < 10u; };
    if (!(digit(0) & digit(1) & digit(2) & digit(3) & digit(5) & digit(6) & digit(8) & digit(9)) || Text[4] != '-'
        || Text[7] != '-')
        return false;
    if (Length == 19) {
        if (Text[10] != ' ' || Text[13] != ':' || Text[16] != ':'
            || !(digit(11) & digit(12) & digit(14) & digit(15) & digit(17) & digit(18)))
            return false;
        if ((Text[11] - '0') * 10 + (Text[12] - '0') > 23 || Text[14] > '5' || Text[17] > '5')
            return false;
    }
    const int year = (Text[0] - '0') * 1000 + (Text[1] - '0') * 100 + (Text[2] - '0') * 10 + (Text[3] - '0');
    const int month = (Text[5] - '0') * 10 + (Text[6] - '0');
    const int day = (Text[8] - '0') * 10 + (Text[9] - '0');
    return year >= 1900 && QDate::isValid(year, month, day);
}

// The warm hand scan with the month made as the calculated month field makes it: the
// stored date read into a date by the layer's reading of dates stored as text, then
// formatted "yyyy-mm" by the program's date routine into a text; a blank or unreadable
// date gives the empty month, as the field's blank.
int HandMonthFieldScan(sqlite3* Db)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QStringLiteral("SELECT %1, %2, %3 FROM %4").arg(fn_OWNER, fn_OPEN_DATE, fn_Est_Effort, tnLog).toUtf8();
    if (sqlite3_prepare_v2(Db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "hand scan: %s\n", sqlite3_errmsg(Db));
        std::exit(1);
    }
    const QString format = QStringLiteral("yyyy-mm");
    std::unordered_map<std::string, double> cells;
    std::string key;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const char* owner = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const char* date = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        QString month;
        double value = 0;
        if (date && ParseIsoDateTimeUtf8(date, sqlite3_column_bytes(stmt, 1), value))
            month = FormatDateTime(format, value);
        key.assign(owner ? owner : "");
        key.push_back('\t');
        for (QChar c : month)
            key.push_back(char(c.unicode()));
        cells[key] += sqlite3_column_double(stmt, 2);
    }
    sqlite3_finalize(stmt);
    return int(cells.size());
}

// The default crosstab by hand: owner and priority stepped through SQLite's C API and the
// records counted per owner and priority in a hash. The number of cells filled.
int HandOwnerPriorityScan(sqlite3* Db)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QStringLiteral("SELECT %1, %2 FROM %3").arg(fn_OWNER, fn_PRIORITY, tnLog).toUtf8();
    if (sqlite3_prepare_v2(Db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "hand scan: %s\n", sqlite3_errmsg(Db));
        std::exit(1);
    }
    std::unordered_map<std::string, int> cells;
    std::string key;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const char* owner = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const char* priority = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        key.assign(owner ? owner : "");
        key.push_back('\t');
        key.append(priority ? priority : "");
        ++cells[key];
    }
    sqlite3_finalize(stmt);
    return int(cells.size());
}

// The crosstab window's default crosstab (rows owner, columns priority, count of
// requests) opened on a list of every request, in the real window: made, the list copied
// into its source, the crosstab built and the grid painted. Against a hand scan of the
// two columns on a connection kept open (warm, as the list's table is), each round one of
// each, in turn.
void WindowPart(const QString& Tmp, int Records, int Rounds)
{
    const QString dbDir = CreateNewServerDirectory(Tmp + QStringLiteral("/window-") + QString::number(Records));
    {
        TTable loader;
        loader.SetDatabaseName(dbDir);
        loader.SetTableName(tnLog);
        benchsupport::FillRequests(loader.Database(), Records);
    }
    DataDatabaseName = dbDir;
    TFilterTable list;
    list.SetDatabaseName(dbDir);
    list.SetTableName(tnLog);
    list.Open();
    benchsupport::ShowListFields(list);
    sqlite3* kept = OpenReadOnly(list.Database()->DatabaseFile());
    TCrossTabForm* shown = nullptr;
    int records = 0;
    // The split of an opening: the window made, the crosstab shown (its source opened, the
    // build, the grid filled) and the window painted.
    std::vector<double> made, showed, painted, built;
    auto open = [&] {
        QElapsedTimer phase;
        phase.start();
        TCrossTabForm* form = CreateCrossTabForm();
        const double create = double(phase.nsecsElapsed()) / 1e6;
        if (!form->ShowCrosstab(&list)) {
            std::fprintf(stderr, "the crosstab window did not build: %s\n", qPrintable(form->Crosstab->BuildError));
            std::exit(1);
        }
        const double show = double(phase.nsecsElapsed()) / 1e6;
        QPixmap canvas(form->size());
        form->render(&canvas);
        made.push_back(create);
        showed.push_back(show - create);
        painted.push_back(double(phase.nsecsElapsed()) / 1e6 - show);
        records = form->Crosstab->CountedRecords;
        shown = form;
    };
    // The engine's build alone on the open window (the scan and the result table), timed
    // apart from the opening.
    auto buildAlone = [&] {
        shown->Crosstab->Close();
        built.push_back(TimeOf([&] {
                            if (!shown->Crosstab->Build())
                                std::exit(1);
                        }).Wall);
    };
    auto close = [&] {
        delete shown;
        shown = nullptr;
    };
    int cells = HandOwnerPriorityScan(kept);
    open();
    close();
    made.clear();
    showed.clear();
    painted.clear();
    std::vector<double> window, hand, ratios;
    for (int i = 0; i < Rounds; ++i) {
        const Sample w = TimeOf(open);
        buildAlone();
        close();
        const Sample h = TimeOf([&] { cells = HandOwnerPriorityScan(kept); });
        window.push_back(w.Wall);
        hand.push_back(h.Wall);
        ratios.push_back(w.Wall / h.Wall);
    }
    sqlite3_close(kept);
    std::printf("default crosstab window at %d requests: %d records counted, hand scan %d cells\n", Records, records, cells);
    benchsupport::PrintMedianSpread("    crosstab window ms", window, 1);
    benchsupport::PrintMedianSpread("    hand scan of owner and priority ms", hand, 1);
    benchsupport::PrintMedianSpread("    split: window made ms", made, 1);
    benchsupport::PrintMedianSpread("    split: crosstab shown (source opened, built, grid filled) ms", showed, 1);
    benchsupport::PrintMedianSpread("    split: window painted ms", painted, 1);
    benchsupport::PrintMedianSpread("    split: the engine's build alone (scan and result table) ms", built, 1);
    std::printf("load (1, 5, 15 min): %s\n", qPrintable(benchsupport::LoadAverage()));
    std::sort(ratios.begin(), ratios.end());
    std::printf("default crosstab/hand scan: %.2f (min %.2f, max %.2f; n %d; %d requests)\n", Median(ratios),
                ratios.front(), ratios.back(), int(ratios.size()), Records);
}

// The hand scan on a connection of its own, opened for the scan and closed after it.
int HandMonthScan(const QString& File)
{
    sqlite3* db = OpenReadOnly(File);
    const int cells = HandMonthScan(db);
    sqlite3_close(db);
    return cells;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    IsSQL = false;
    FormatSettings = USFormatSettings();
    QTemporaryDir tmp;
    const QString databaseDir = CreateNewServerDirectory(tmp.filePath(QStringLiteral("server")));
    const QString resultDir = tmp.filePath(QStringLiteral("results"));
    QDir().mkpath(resultDir);
    TDatabase* db = Session().OpenDatabase(databaseDir);
    if (only != "window")
        Fill(db, count);
    Session().SetPrivateDir(resultDir);
    const QString file = db->DatabaseFile();

    // The program's set-up of calculated fields on scan queries: the month needs the
    // opening date, and the query gets the field and its calculation.
    vesktest::TestDataSetServices services;
    services.OnCalcColumns = [](TDataSet*, QStringList& Columns, int) {
        if (Columns.contains(QStringLiteral("Month_"), Qt::CaseInsensitive))
            Columns << fn_OPEN_DATE;
    };
    // The calculation finds its two fields once per set of fields, as the program's own
    // calculations bind theirs, and cuts the month from a date stored in the usual text form
    // ("yyyy-mm-dd ...", a real day from 1900 on); any other stored value is read as a date and
    // formatted, as before.
    struct TMonthFields
    {
        const TDataSet* DataSet = nullptr;
        const TField* First = nullptr;
        int Count = 0;
        TField* Month = nullptr;
        TField* Open = nullptr;
    };
    auto bound = std::make_shared<TMonthFields>();
    auto month = [bound](TDataSet* D) {
        TMonthFields& b = *bound;
        if (b.DataSet != D || b.Count != D->FieldCount() || (b.Count > 0 && b.First != D->Fields(0))) {
            b.DataSet = D;
            b.Count = D->FieldCount();
            b.First = b.Count > 0 ? D->Fields(0) : nullptr;
            b.Month = D->FieldByName(QStringLiteral("Month_"));
            b.Open = D->FieldByName(fn_OPEN_DATE);
        }
        TRawValue raw;
        if (D->GetRawFieldValue(b.Open, raw) && raw.Storage == TRawValue::Text && IsPlainIsoDay(raw.Data, raw.Length)) {
            // Seven characters, the field's size: stored as the text is, moved in.
            D->SetFieldValue(b.Month, QVariant(QString::fromLatin1(raw.Data, 7)));
            return;
        }
        b.Month->SetAsString(FormatDateTime(QStringLiteral("yyyy-mm"), b.Open->AsDateTime()));
    };
    services.OnQueryOpening = [month](const QString&, TQuery* Q) {
        Q->CreateField(QStringLiteral("Month_"), ftString, 7, fkCalculated);
        Q->OnCalcFields = month;
    };
    TFilterTable log;
    log.SetDatabaseName(databaseDir);
    log.SetTableName(tnLog);
    RecreateFieldsFromDefs(&log);
    log.CreateField(QStringLiteral("Month_"), ftString, 7, fkCalculated);
    log.OnCalcFields = month;
    log.Open();

    TCrosstab xt;
    xt.SetDatabaseName(resultDir);
    xt.SetSourceDataSet(&log);
    xt.RowFieldName = fn_OWNER;
    auto build = [&] {
        if (!xt.Build()) {
            std::fprintf(stderr, "build failed: %s\n", qPrintable(xt.BuildError));
            std::exit(1);
        }
    };

    // The number of filled cells of the result: the lines the GROUP BY gives.
    auto filledCells = [&] {
        int filled = 0;
        for (xt.First(); !xt.Eof(); xt.Next())
            for (int i = 1; i < xt.FieldCount(); ++i)
                if (!xt.Fields(i)->Calculated() && !xt.Fields(i)->IsNull())
                    ++filled;
        return filled;
    };
    auto lines = [](const QString& File) {
        QFile f(File);
        f.open(QIODevice::ReadOnly);
        return int(f.readAll().count('\n'));
    };

    std::printf("requests: %d, rounds: %d\n", count, rounds);
    // The command line's own start: open the file, run a statement that reads nothing.
    std::vector<Sample> starts;
    for (int i = 0; i < rounds; ++i)
        starts.push_back(TimeOf([&] { RunSqlite(file, {}, QStringLiteral("SELECT 1;"), tmp.filePath(QStringLiteral("s.txt"))); }, true));
    Sample start;
    {
        std::vector<double> wall, cpu;
        for (const Sample& s : starts) {
            wall.push_back(s.Wall);
            cpu.push_back(s.Cpu);
        }
        start.Wall = Median(wall);
        start.Cpu = Median(cpu);
    }
    std::printf("sqlite3 start-up (SELECT 1): %.1f ms wall, %.1f ms processor (median)\n", start.Wall, start.Cpu);

    // 1. Count by owner and status.
    if (only.isEmpty() || only == "count") {
        xt.SetColumnFieldName(fn_STATUS);
        xt.SummaryType = xtCount;
        const QString g1 = tmp.filePath(QStringLiteral("g1.txt"));
        const QString sql = QStringLiteral("SELECT %1, %2, count(*) FROM %3 GROUP BY %1, %2;").arg(fn_OWNER, fn_STATUS, tnLog);
        build();
        RunSqlite(file, {}, sql, g1);
        std::vector<Sample> ours, cli;
        for (int i = 0; i < rounds; ++i) {
            ours.push_back(TimeOf(build));
            cli.push_back(TimeOf([&] { RunSqlite(file, {}, sql, g1); }, true));
        }
        std::printf("same work: %d filled cells, GROUP BY %d lines; %d records counted\n", filledCells(), lines(g1),
                    xt.CountedRecords);
        Report("count owner x status", ours, cli, start);
    }

    // 2. Sum of effort by owner and month (a calculated month field).
    if (only.isEmpty() || only == "month") {
        xt.SetColumnFieldName(QStringLiteral("Month_"));
        xt.SummaryType = xtSum;
        xt.SummaryFieldName = fn_Est_Effort;
        const QString g2 = tmp.filePath(QStringLiteral("g2.txt"));
        const QString sql = QStringLiteral("SELECT %1, strftime('%Y-%m', %2), sum(%3) FROM %4 GROUP BY %1, strftime('%Y-%m', %2);")
                                .arg(fn_OWNER, fn_OPEN_DATE, fn_Est_Effort, tnLog);
        build();
        RunSqlite(file, {}, sql, g2);
        int handCells = HandMonthScan(file);
        // The hand scan as the crosstab's source table is: on a connection kept open
        // between the rounds, its pages and schema already read.
        sqlite3* kept = OpenReadOnly(file);
        int warmCells = HandMonthScan(kept);
        int fieldCells = HandMonthFieldScan(kept);
        // The fair floor: the warm hand scan on the crosstab's table's own connection, with
        // its page cache and memory map, the month cut from the stored text.
        sqlite3* own = *static_cast<sqlite3**>(db->Connection().driver()->handle().data());
        int fairCells = HandMonthScan(own);
        std::vector<Sample> ours, cli, hand, warm, warmField, fair;
        std::vector<double> handRatios, warmRatios, fieldRatios, fairRatios;
        for (int i = 0; i < rounds; ++i) {
            ours.push_back(TimeOf(build));
            hand.push_back(TimeOf([&] { handCells = HandMonthScan(file); }));
            handRatios.push_back(ours.back().Wall / hand.back().Wall);
            warm.push_back(TimeOf([&] { warmCells = HandMonthScan(kept); }));
            warmRatios.push_back(ours.back().Wall / warm.back().Wall);
            warmField.push_back(TimeOf([&] { fieldCells = HandMonthFieldScan(kept); }));
            fieldRatios.push_back(ours.back().Wall / warmField.back().Wall);
            fair.push_back(TimeOf([&] { fairCells = HandMonthScan(own); }));
            fairRatios.push_back(ours.back().Wall / fair.back().Wall);
            cli.push_back(TimeOf([&] { RunSqlite(file, {}, sql, g2); }, true));
        }
        sqlite3_close(kept);
        std::printf("same work: %d filled cells in %d month columns, GROUP BY %d lines, hand scan %d cells\n",
                    filledCells(), int(xt.ColumnValues.size()), lines(g2), handCells);
        Report("sum effort owner x month", ours, cli, start);
        std::vector<double> handWall;
        for (const Sample& h : hand)
            handWall.push_back(h.Wall);
        std::printf("    hand scan: %.1f ms (min %.1f, max %.1f)\n", Median(handWall),
                    *std::min_element(handWall.begin(), handWall.end()), *std::max_element(handWall.begin(), handWall.end()));
        std::printf("month crosstab/hand: %.2f (min %.2f, max %.2f)\n", Median(handRatios),
                    *std::min_element(handRatios.begin(), handRatios.end()),
                    *std::max_element(handRatios.begin(), handRatios.end()));
        std::vector<double> warmWall;
        for (const Sample& h : warm)
            warmWall.push_back(h.Wall);
        std::printf("    warm hand scan (kept connection, %d cells): %.1f ms (min %.1f, max %.1f)\n", warmCells,
                    Median(warmWall), *std::min_element(warmWall.begin(), warmWall.end()),
                    *std::max_element(warmWall.begin(), warmWall.end()));
        benchsupport::PrintMedianSpread("month crosstab/warm hand", warmRatios);
        std::vector<double> fieldWall;
        for (const Sample& h : warmField)
            fieldWall.push_back(h.Wall);
        std::printf("    warm hand scan with the month field (%d cells): %.1f ms (min %.1f, max %.1f)\n", fieldCells,
                    Median(fieldWall), *std::min_element(fieldWall.begin(), fieldWall.end()),
                    *std::max_element(fieldWall.begin(), fieldWall.end()));
        benchsupport::PrintMedianSpread("month crosstab/warm hand with the month field", fieldRatios);
        std::vector<double> fairWall;
        for (const Sample& h : fair)
            fairWall.push_back(h.Wall);
        std::printf("    fair floor (hand scan on the table's own connection, month cut from the text, %d cells): %.1f ms"
                    " (min %.1f, max %.1f)\n",
                    fairCells, Median(fairWall), *std::min_element(fairWall.begin(), fairWall.end()),
                    *std::max_element(fairWall.begin(), fairWall.end()));
        benchsupport::PrintMedianSpread("month crosstab/fair floor", fairRatios);
        std::printf("load (1, 5, 15 min): %s\n", qPrintable(benchsupport::LoadAverage()));
    }

    // 3. CSV export of six columns, in the table's order on both sides.
    if (only.isEmpty() || only == "csv") {
        TFilterTable list;
        list.SetDatabaseName(databaseDir);
        list.SetTableName(tnLog);
        list.Open();
        const QStringList shown{fn_ID, fn_Title, fn_OWNER, fn_STATUS, fn_Est_Effort, fn_OPEN_DATE};
        for (int i = 0; i < list.FieldCount(); ++i)
            list.Fields(i)->SetVisible(shown.contains(list.Fields(i)->FieldName(), Qt::CaseInsensitive));
        const QString ourFile = tmp.filePath(QStringLiteral("list.csv")), cliFile = tmp.filePath(QStringLiteral("sqlite.csv"));
        const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3;").arg(shown.join(QStringLiteral(", ")), tnLog, fn_ID);
        const QStringList options{QStringLiteral("-csv"), QStringLiteral("-header")};
        WriteTableCSV(&list, ourFile);
        RunSqlite(file, options, sql, cliFile);
        std::vector<Sample> ours, cli;
        for (int i = 0; i < rounds; ++i) {
            ours.push_back(TimeOf([&] { WriteTableCSV(&list, ourFile); }));
            cli.push_back(TimeOf([&] { RunSqlite(file, options, sql, cliFile); }, true));
        }
        std::printf("same work: %d lines written, sqlite3 %d lines; %lld and %lld bytes\n", lines(ourFile), lines(cliFile),
                    QFileInfo(ourFile).size(), QFileInfo(cliFile).size());
        Report("CSV export", ours, cli, start);
    }

    // 4. The crosstab window's default crosstab, at the size asked for ("window") or, in a
    // whole run, at 100,000 and 1,000,000 requests.
    if (only == "window") {
        WindowPart(tmp.path(), count, rounds);
    } else if (only.isEmpty()) {
        const QString keepDir = DataDatabaseName;
        for (int size : {100000, 1000000})
            WindowPart(tmp.path(), size, rounds);
        DataDatabaseName = keepDir;
    }

    // 5. PostgreSQL through ODBC, when a server is named.
    const QByteArray pg = qgetenv("VESK_TEST_PG_ODBC");
    if (!pg.isEmpty() && only.isEmpty()) {
        IsSQL = true;
        SetSQLDialect(DriverMSSQL);
        TDatabase server;
        server.SetDatabaseName(QStringLiteral("BENCHPG"));
        server.SetDriverName(QStringLiteral("ODBC"));
        server.Params() << QStringLiteral("ODBC CONNECT STRING=") + QString::fromUtf8(pg);
        server.Open();
        server.Execute(QStringLiteral("DROP TABLE IF EXISTS benchlog"));
        server.Execute(QStringLiteral("CREATE TABLE benchlog (id_ integer primary key, owner_ varchar(40), status_ varchar(40))"));
        server.StartTransaction();
        QStringList values;
        for (int i = 1; i <= count; ++i) {
            static const char* const statuses[] = {"Open", "Closed", "Waiting", "Testing", "Deferred", "Rejected"};
            values << QStringLiteral("(%1,'USER%2','%3')").arg(i).arg(i % 50, 2, 10, QLatin1Char('0')).arg(QLatin1String(statuses[i % 6]));
            if (values.size() == 1000 || i == count) {
                server.Execute(QStringLiteral("INSERT INTO benchlog VALUES ") + values.join(QLatin1Char(',')));
                values.clear();
            }
        }
        server.Commit();
        TFilterTable remote;
        remote.SetDatabaseName(server.DatabaseName());
        remote.SetTableName(QStringLiteral("benchlog"));
        remote.Open();
        TCrosstab pxt;
        pxt.SetDatabaseName(resultDir);
        pxt.SetSourceDataSet(&remote);
        pxt.RowFieldName = QStringLiteral("owner_");
        pxt.SetColumnFieldName(QStringLiteral("status_"));
        QElapsedTimer t;
        t.start();
        if (!pxt.Build())
            std::fprintf(stderr, "PostgreSQL build failed: %s\n", qPrintable(pxt.BuildError));
        std::printf("PostgreSQL through ODBC, count owner x status: %.1f ms\n", t.nsecsElapsed() / 1e6);
        remote.Close();
        pxt.Close();
        server.Execute(QStringLiteral("DROP TABLE benchlog"));
        IsSQL = false;
    }
    return 0;
}
