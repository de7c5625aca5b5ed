// Speed of the dataset layer on a local database:
//  - a forward walk of 100,000 rows of a 40-column table through TTable (First/Next,
//    reading three fields), next to the same walk with Qt's query class on the same file
//    (all columns, and only the three columns) and with a plain sqlite3_step loop over the
//    three columns on the same connection, the floor of the walk; and the same loop over
//    the statements the table itself runs for the walk (pages by key), the floor of the
//    paging alone; and those statements copying each page into a store of per-row slots
//    read back as the walk reads them, the floor of the table's design;
//  - FindKey on the primary index of tables of 1,000 to 1,000,000 rows: an indexed
//    SELECT, so the time per seek stays flat as the table grows (O(log n)).
// Run: build/bin/dataset_bench  (the tables are made in a temporary folder first). After
// the benchmarks the walk and the floors run in turn, and the last two lines give the
// medians of the walk's ratios to the sqlite3_step loop and to the copy floor, with the
// lowest and highest.
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <sqlite3.h>

namespace {

constexpr int WalkRows = 100000;

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<TDatabase> db;

    Fixture()
    {
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("BENCH"));
        db->SetDirectory(dir.path());
        db->Open();
        MakeWide();
        for (int n : {1000, 10000, 100000, 1000000})
            MakeKeyed(n);
    }

    // 40 columns: the ID, 12 texts, 12 integers, 10 numbers, 5 dates.
    void MakeWide()
    {
        TTable t;
        t.SetDatabaseName(QStringLiteral("BENCH"));
        t.SetTableName(QStringLiteral("Wide"));
        t.FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
        for (int i = 0; i < 12; ++i)
            t.FieldDefs().Add(QStringLiteral("Text%1").arg(i), ftString, 40);
        for (int i = 0; i < 12; ++i)
            t.FieldDefs().Add(QStringLiteral("Int%1").arg(i), ftInteger);
        for (int i = 0; i < 10; ++i)
            t.FieldDefs().Add(QStringLiteral("Num%1").arg(i), ftFloat);
        for (int i = 0; i < 5; ++i)
            t.FieldDefs().Add(QStringLiteral("Date%1").arg(i), ftDateTime);
        t.IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary);
        t.CreateTable();
        QStringList marks;
        for (int i = 0; i < 40; ++i)
            marks << QStringLiteral("?");
        db->StartTransaction();
        QSqlQuery q(db->Connection());
        q.prepare(QStringLiteral("INSERT INTO Wide VALUES (%1)").arg(marks.join(QLatin1Char(','))));
        for (int r = 1; r <= WalkRows; ++r) {
            int c = 0;
            q.bindValue(c++, r);
            for (int i = 0; i < 12; ++i)
                q.bindValue(c++, QStringLiteral("text %1 of row %2").arg(i).arg(r));
            for (int i = 0; i < 12; ++i)
                q.bindValue(c++, r * 13 + i);
            for (int i = 0; i < 10; ++i)
                q.bindValue(c++, r / 7.0 + i);
            for (int i = 0; i < 5; ++i)
                q.bindValue(c++, QStringLiteral("2024-02-%1 10:11:12").arg(1 + (r + i) % 28, 2, 10, QLatin1Char('0')));
            q.exec();
        }
        db->Commit();
    }

    void MakeKeyed(int rows)
    {
        TTable t;
        t.SetDatabaseName(QStringLiteral("BENCH"));
        t.SetTableName(QStringLiteral("Keyed%1").arg(rows));
        t.FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
        t.FieldDefs().Add(QStringLiteral("Title"), ftString, 60);
        t.FieldDefs().Add(QStringLiteral("Status"), ftInteger);
        t.IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary);
        t.CreateTable();
        db->StartTransaction();
        QSqlQuery q(db->Connection());
        q.prepare(QStringLiteral("INSERT INTO Keyed%1 VALUES (?, ?, ?)").arg(rows));
        for (int r = 1; r <= rows; ++r) {
            q.bindValue(0, r);
            q.bindValue(1, QStringLiteral("Request number %1").arg(r));
            q.bindValue(2, r % 5);
            q.exec();
        }
        db->Commit();
    }
};

Fixture& Data()
{
    static Fixture f;
    return f;
}

void BM_BareStatementAllColumns(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        QSqlQuery q(f.db->Connection());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT * FROM Wide ORDER BY _ID"));
        q.exec();
        qint64 sum = 0;
        int rows = 0;
        while (q.next()) {
            sum += q.value(0).toInt();
            sum += q.value(1).toString().size();
            sum += qint64(q.value(26).toDouble());
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        if (rows != WalkRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * WalkRows);
}
BENCHMARK(BM_BareStatementAllColumns)->Unit(benchmark::kMillisecond);

void BM_BareStatementThreeColumns(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        QSqlQuery q(f.db->Connection());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT _ID, Text0, Num0 FROM Wide ORDER BY _ID"));
        q.exec();
        qint64 sum = 0;
        while (q.next()) {
            sum += q.value(0).toInt();
            sum += q.value(1).toString().size();
            sum += qint64(q.value(2).toDouble());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * WalkRows);
}
BENCHMARK(BM_BareStatementThreeColumns)->Unit(benchmark::kMillisecond);

// The floor of the walk: the three columns through SQLite's C API on the walk's own
// connection (the same page cache), nothing made per value.
qint64 RawStepWalk(int& rows)
{
    sqlite3* handle = *static_cast<sqlite3**>(Data().db->Connection().driver()->handle().data());
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "SELECT _ID, Text0, Num0 FROM Wide ORDER BY _ID", -1, &stmt, nullptr);
    qint64 sum = 0;
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        sum += sqlite3_column_int64(stmt, 0);
        sqlite3_column_text(stmt, 1);
        sum += sqlite3_column_bytes(stmt, 1);
        sum += qint64(sqlite3_column_double(stmt, 2));
        ++rows;
    }
    sqlite3_finalize(stmt);
    return sum;
}

// The same loop handing the text on as the program's callers get it: a QString.
qint64 RawStepTextWalk(int& rows)
{
    sqlite3* handle = *static_cast<sqlite3**>(Data().db->Connection().driver()->handle().data());
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "SELECT _ID, Text0, Num0 FROM Wide ORDER BY _ID", -1, &stmt, nullptr);
    qint64 sum = 0;
    rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        sum += sqlite3_column_int64(stmt, 0);
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        sum += QString::fromUtf8(text, sqlite3_column_bytes(stmt, 1)).size();
        sum += qint64(sqlite3_column_double(stmt, 2));
        ++rows;
    }
    sqlite3_finalize(stmt);
    return sum;
}

// The statement of a page of the table's own forward walk: the first page, or one after
// the last key read; as the table does, each text is prepared once and kept.
sqlite3_stmt* PageStatement(int page, bool first)
{
    static std::map<int, std::pair<sqlite3_stmt*, sqlite3_stmt*>> kept;   // page -> first, later
    auto& stmts = kept[page];
    sqlite3_stmt*& stmt = first ? stmts.first : stmts.second;
    if (!stmt) {
        sqlite3* handle = *static_cast<sqlite3**>(Data().db->Connection().driver()->handle().data());
        const QByteArray sql = QByteArray("SELECT \"_ID\", \"Text0\", \"Num0\" FROM \"Wide\"")
            + (first ? "" : " WHERE \"_ID\" > ?") + " ORDER BY \"_ID\" LIMIT " + QByteArray::number(page);
        sqlite3_prepare_v2(handle, sql.constData(), -1, &stmt, nullptr);
    }
    return stmt;
}

// The statements of the table's own forward walk through SQLite's C API: pages that each
// start after the last key read (no statement, and so no read lock, is held between
// pages), 64 rows first, doubling up to 2,048.
// Runs the walk's page statements in turn: ReadPage(statement, last) reads the rows of a
// page, sets last to the last key read and returns how many rows it read; the walk ends
// with a page that is not full.
template <class TReadPage>
void WalkPages(TReadPage&& ReadPage)
{
    qint64 last = -1;
    int page = 64;
    for (bool first = true;; first = false) {
        sqlite3_stmt* stmt = PageStatement(page, first);
        if (!first)
            sqlite3_bind_int64(stmt, 1, last);
        const int got = ReadPage(stmt, last);
        sqlite3_reset(stmt);
        if (got < page)
            break;
        page = qMin(page * 2, 2048);
    }
}

qint64 RawPagedWalk(int& rows)
{
    qint64 sum = 0;
    rows = 0;
    WalkPages([&](sqlite3_stmt* stmt, qint64& last) {
        int got = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            last = sqlite3_column_int64(stmt, 0);
            sum += last;
            sqlite3_column_text(stmt, 1);
            sum += sqlite3_column_bytes(stmt, 1);
            sum += qint64(sqlite3_column_double(stmt, 2));
            ++rows;
            ++got;
        }
        return got;
    });
    return sum;
}

// The floor of the table's design: the same page statements, each page's three columns
// copied into a store of per-row slots as the table's window keeps them (the text as the
// engine gave it), then read back row by row as the walk reads them, the text made into a
// QString.
qint64 RawPagedCopyWalk(int& rows)
{
    struct Slot
    {
        int Type = SQLITE_NULL;
        int Length = 0;
        union {
            qint64 Int;
            double Real;
            size_t Offset;
        };
    };
    constexpr int Width = 3;
    static std::vector<Slot> cells;   // kept from walk to walk, as the table keeps its store
    static std::vector<char> bytes;
    qint64 sum = 0;
    rows = 0;
    WalkPages([&](sqlite3_stmt* stmt, qint64& last) {
        cells.clear();
        bytes.clear();
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int k = 0; k < Width; ++k) {
                sqlite3_value* v = sqlite3_column_value(stmt, k);
                Slot slot;
                slot.Type = sqlite3_value_type(v);
                slot.Int = 0;
                if (slot.Type == SQLITE_INTEGER) {
                    slot.Int = sqlite3_value_int64(v);
                } else if (slot.Type == SQLITE_FLOAT) {
                    slot.Real = sqlite3_value_double(v);
                } else if (slot.Type == SQLITE_TEXT) {
                    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
                    slot.Length = sqlite3_value_bytes(v);
                    slot.Offset = bytes.size();
                    bytes.insert(bytes.end(), text, text + slot.Length);
                }
                cells.push_back(slot);
            }
        }
        const int got = int(cells.size()) / Width;
        for (int r = 0; r < got; ++r) {
            const Slot* row = cells.data() + size_t(r) * Width;
            sum += row[0].Type == SQLITE_INTEGER ? int(row[0].Int) : 0;
            if (row[1].Type == SQLITE_TEXT)
                sum += QString::fromUtf8(bytes.data() + row[1].Offset, row[1].Length).size();
            sum += row[2].Type == SQLITE_FLOAT ? qint64(row[2].Real) : 0;
        }
        rows += got;
        if (got > 0)
            last = cells[size_t(got - 1) * Width].Int;
        return got;
    });
    return sum;
}

void BM_RawPagedThreeColumns(benchmark::State& state)
{
    Data();
    for (auto _ : state) {
        int rows = 0;
        benchmark::DoNotOptimize(RawPagedWalk(rows));
        if (rows != WalkRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * WalkRows);
}
BENCHMARK(BM_RawPagedThreeColumns)->Unit(benchmark::kMillisecond);

void BM_RawStepThreeColumns(benchmark::State& state)
{
    Data();
    for (auto _ : state) {
        int rows = 0;
        benchmark::DoNotOptimize(RawStepWalk(rows));
        if (rows != WalkRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * WalkRows);
}
BENCHMARK(BM_RawStepThreeColumns)->Unit(benchmark::kMillisecond);

// The walk of three fields through the table; the text read as the program reads it.
qint64 TableWalk(TTable& t, int& rows)
{
    TField* id = t.FieldByName(QStringLiteral("_ID"));
    TField* text = t.FieldByName(QStringLiteral("Text0"));
    TField* num = t.FieldByName(QStringLiteral("Num0"));
    qint64 sum = 0;
    rows = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        sum += id->AsInteger();
        sum += text->AsString().size();
        sum += qint64(num->AsFloat());
        ++rows;
    }
    return sum;
}

// The walk without its field reads (after one walk that read them, so the same three
// columns are fetched): what scrolling and keeping the rows cost.
void BM_TableNextOnly(benchmark::State& state)
{
    Data();
    TTable t;
    t.SetDatabaseName(QStringLiteral("BENCH"));
    t.SetTableName(QStringLiteral("Wide"));
    t.Open();
    int rows = 0;
    TableWalk(t, rows);
    for (auto _ : state) {
        int n = 0;
        for (t.First(); !t.Eof(); t.Next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_TableNextOnly)->Unit(benchmark::kMillisecond);

void BM_TableWalk(benchmark::State& state)
{
    Data();
    TTable t;
    t.SetDatabaseName(QStringLiteral("BENCH"));
    t.SetTableName(QStringLiteral("Wide"));
    t.Open();
    for (auto _ : state) {
        int rows = 0;
        benchmark::DoNotOptimize(TableWalk(t, rows));
        if (rows != WalkRows)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * WalkRows);
}
BENCHMARK(BM_TableWalk)->Unit(benchmark::kMillisecond);

// FindKey by random IDs, then reading a field, as a filtered view does for each record.
void BM_FindKey(benchmark::State& state)
{
    Data();
    const int rows = int(state.range(0));
    TTable t;
    t.SetDatabaseName(QStringLiteral("BENCH"));
    t.SetTableName(QStringLiteral("Keyed%1").arg(rows));
    t.Open();
    TField* title = t.FieldByName(QStringLiteral("Title"));
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(1, rows);
    qint64 sum = 0;
    for (auto _ : state) {
        if (!t.FindKey({pick(rng)}))
            state.SkipWithError("key not found");
        sum += title->AsString().size();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindKey)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The walk and its floor in turn, the ratio of each pair, their median last.
    TTable t;
    t.SetDatabaseName(QStringLiteral("BENCH"));
    t.SetTableName(QStringLiteral("Wide"));
    t.Open();
    std::vector<double> walk, raw, paged, copy, text, ratio, pagedRatio, copyRatio, textRatio, walkCopyRatio;
    QElapsedTimer timer;
    int rows = 0, rawRows = 0, pagedRows = 0, copyRows = 0, textRows = 0;
    qint64 sum = TableWalk(t, rows), rawSum = RawStepWalk(rawRows), pagedSum = RawPagedWalk(pagedRows),
           copySum = RawPagedCopyWalk(copyRows);
    RawStepTextWalk(textRows);
    for (int round = 0; round < 11; ++round) {
        timer.start();
        sum = TableWalk(t, rows);
        walk.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        rawSum = RawStepWalk(rawRows);
        raw.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        pagedSum = RawPagedWalk(pagedRows);
        paged.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        copySum = RawPagedCopyWalk(copyRows);
        copy.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        RawStepTextWalk(textRows);
        text.push_back(double(timer.nsecsElapsed()) / 1e6);
        ratio.push_back(walk.back() / raw.back());
        textRatio.push_back(walk.back() / text.back());
        pagedRatio.push_back(paged.back() / raw.back());
        copyRatio.push_back(copy.back() / raw.back());
        walkCopyRatio.push_back(walk.back() / copy.back());
    }
    if (sum != rawSum || rows != rawRows || pagedSum != rawSum || pagedRows != rawRows || copySum != rawSum
        || copyRows != rawRows)
        std::printf("walk check failed: %d/%d rows, sums %lld/%lld\n", rows, rawRows, (long long)sum, (long long)rawSum);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("table walk of 3 fields over %d rows %.2f ms, sqlite3_step loop %.2f ms (medians of 11 in turn)\n", rows,
                median(walk), median(raw));
    std::printf("the walk's own page statements through sqlite3_step %.2f ms, paged/raw: %.2f\n", median(paged),
                median(pagedRatio));
    std::printf("the page statements copied into a store and read back %.2f ms, copy floor/raw: %.2f\n", median(copy),
                median(copyRatio));
    std::printf("the same loop making a QString of each text %.2f ms, walk/raw with text: %.2f\n", median(text),
                median(textRatio));
    std::printf("walk/raw: %.2f (min %.2f, max %.2f)\n", median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()));
    // The walk against the floor of the table's design (the same pages copied into a store).
    std::printf("walk/copy floor: %.2f (min %.2f, max %.2f)\n", median(walkCopyRatio),
                *std::min_element(walkCopyRatio.begin(), walkCopyRatio.end()),
                *std::max_element(walkCopyRatio.begin(), walkCopyRatio.end()));
    return 0;
}
