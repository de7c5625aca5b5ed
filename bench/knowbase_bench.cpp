// Speed of the knowledge base over 10,000 generated articles, against SQLite's FTS5 on
// the same texts, measured in the same run:
//  1. indexing: the word index of every article (keyword, title and text words) and its
//     KnowBase row with the plain text, against inserting the same texts into an FTS5
//     table; both in one transaction. Also against the floor of the stored format: a
//     writer on SQLite's C API that writes the same KnowBase and KnowSrch rows into tables
//     and indexes declared as ours, with the same journal, sync and cache settings, the
//     words already collected and sorted (bulk: the word-order index made again after
//     the rows; article by article: each article's old words deleted, its rows and its
//     KnowBase row written with the indexes kept, as saving an article does);
//  2. a two-word keyword search (any word, titles, keywords and full text) with its first
//     result page of 10 titles and excerpts, against the FTS5 query for either word
//     ranked by bm25 with the first 10 titles and 200-character excerpts.
// Run by hand: build/bin/knowbase_bench [articles]; KB_BENCH_REINDEX=1 also times a second
// build over the first one's rows, KB_BENCH_DETAIL=1 the steps of the search.
#include "benchsupport.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "services/knowbase.h"
#include "services/zorvwordsearcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <sqlite3.h>

namespace {

using benchsupport::Median;

struct Article
{
    QString id, title, keywords, body;
};

// A vocabulary of pronounceable words, used with a Zipf-like frequency as real text is.
QStringList Vocabulary(int count, std::mt19937& rng)
{
    static const char* syllables[] = {"ka", "to", "ri", "mo", "sen", "lu", "par", "vi", "nor", "de", "ba",
                                      "stel", "qui", "ro", "ma", "zen", "fi", "gal", "tor", "ne", "pri", "su"};
    QStringList words;
    QSet<QString> seen;
    while (words.size() < count) {
        QString w;
        const int parts = 2 + int(rng() % 3);
        for (int i = 0; i < parts; ++i)
            w += QLatin1String(syllables[rng() % (sizeof(syllables) / sizeof(*syllables))]);
        if (!seen.contains(w)) {
            seen.insert(w);
            words.append(w);
        }
    }
    return words;
}

std::vector<Article> Generate(int count)
{
    std::mt19937 rng(7);
    const QStringList vocab = Vocabulary(6000, rng);
    std::vector<double> cumulative;
    double sum = 0;
    for (int i = 0; i < vocab.size(); ++i) {
        sum += 1.0 / (i + 10);
        cumulative.push_back(sum);
    }
    std::uniform_real_distribution<double> pick(0, sum);
    auto word = [&] {
        return vocab.at(int(std::lower_bound(cumulative.begin(), cumulative.end(), pick(rng)) - cumulative.begin()));
    };
    auto words = [&](int n) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list.append(word());
        return list;
    };
    std::vector<Article> articles;
    articles.reserve(size_t(count));
    for (int i = 1; i <= count; ++i) {
        Article a;
        a.id = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        a.title = words(4 + int(rng() % 5)).join(QLatin1Char(' '));
        a.keywords = words(3).join(QLatin1Char(' '));
        QStringList lines;
        for (int l = 0; l < 10; ++l)
            lines.append(words(12 + int(rng() % 8)).join(QLatin1Char(' ')) + QLatin1Char('.'));
        a.body = lines.join(QStringLiteral("\r\n"));
        articles.push_back(a);
    }
    return articles;
}

// The rows and declarations of the word index and the article table of a built
// database, kept as the engine's own values, to be written again by the floor writer.
struct FormatRows
{
    QList<QByteArray> Tables;  // CREATE TABLE statements
    QList<QByteArray> Indexes; // CREATE INDEX statements of the word table
    QList<QByteArray> IndexNames;
    std::vector<sqlite3_value*> Articles, Words; // row after row
    int ArticleColumns = 0, WordColumns = 0, WordIDColumn = 0, ArticleIDColumn = 0;

    ~FormatRows()
    {
        for (sqlite3_value* v : Articles)
            sqlite3_value_free(v);
        for (sqlite3_value* v : Words)
            sqlite3_value_free(v);
    }
};

int ReadRows(sqlite3* db, const QByteArray& sql, std::vector<sqlite3_value*>& into, const QString& idColumn, int& idAt)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    const int columns = sqlite3_column_count(stmt);
    for (int i = 0; i < columns; ++i)
        if (QString::fromUtf8(sqlite3_column_name(stmt, i)).compare(idColumn, Qt::CaseInsensitive) == 0)
            idAt = i;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        for (int i = 0; i < columns; ++i)
            into.push_back(sqlite3_value_dup(sqlite3_column_value(stmt, i)));
    sqlite3_finalize(stmt);
    return columns;
}

void ReadFormat(const QString& file, FormatRows& rows)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray schema = "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND tbl_name IN ('"
                              + tnKnowBase.toUtf8() + "', '" + tnKnowSrch.toUtf8() + "')";
    sqlite3_prepare_v2(db, schema.constData(), -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const QByteArray type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        const QByteArray sql = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
        if (type == "table") {
            rows.Tables << sql;
        } else if (sql.contains(tnKnowSrch.toUtf8())) {
            rows.Indexes << sql;
            rows.IndexNames << reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        } else {
            rows.Tables << sql; // an index of the article table: made with the table
        }
    }
    sqlite3_finalize(stmt);
    rows.ArticleColumns = ReadRows(db, "SELECT * FROM " + tnKnowBase.toUtf8() + " ORDER BY rowid", rows.Articles,
                                   fnArticle_ID_, rows.ArticleIDColumn);
    // The word table's own order: the order of its primary key.
    rows.WordColumns = ReadRows(db, "SELECT * FROM " + tnKnowSrch.toUtf8(), rows.Words, fnID_, rows.WordIDColumn);
    sqlite3_close(db);
}

void Exec(sqlite3* db, const QByteArray& sql)
{
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.constData(), sqlite3_errmsg(db));
        std::exit(1);
    }
}

// A new database with the tables and indexes of the stored format and the settings of
// the layer's connections.
sqlite3* FloorDatabase(const QString& file, const FormatRows& rows)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Exec(db, "PRAGMA journal_mode=DELETE");
    Exec(db, "PRAGMA synchronous=FULL");
    Exec(db, "PRAGMA cache_size=-65536");
    Exec(db, "PRAGMA temp_store=MEMORY");
    for (const QByteArray& sql : rows.Tables)
        Exec(db, sql);
    for (const QByteArray& sql : rows.Indexes)
        Exec(db, sql);
    return db;
}

sqlite3_stmt* InsertStatement(sqlite3* db, const QString& table, int columns, int rows)
{
    QByteArray one = "(?";
    for (int i = 1; i < columns; ++i)
        one += ",?";
    one += ")";
    QByteArray sql = "INSERT INTO " + table.toUtf8() + " VALUES " + one;
    for (int r = 1; r < rows; ++r)
        sql += "," + one;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    return stmt;
}

// Binds `count` rows starting at `from` and runs the statement.
void InsertRows(sqlite3* db, sqlite3_stmt* stmt, const std::vector<sqlite3_value*>& values, int columns, size_t from,
                int count)
{
    for (int i = 0; i < count * columns; ++i)
        sqlite3_bind_value(stmt, i + 1, values[from * size_t(columns) + size_t(i)]);
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        std::fprintf(stderr, "floor insert: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_reset(stmt);
}

// The floor of a bulk build: the article rows, then the word rows in key order by
// statements of 16 rows with the word-order index put aside and made again after them.
double FloorBulk(const QString& file, const FormatRows& rows)
{
    sqlite3* db = FloorDatabase(file, rows);
    QElapsedTimer timer;
    timer.start();
    Exec(db, "BEGIN");
    sqlite3_stmt* article = InsertStatement(db, tnKnowBase, rows.ArticleColumns, 1);
    for (size_t r = 0; r < rows.Articles.size() / size_t(rows.ArticleColumns); ++r)
        InsertRows(db, article, rows.Articles, rows.ArticleColumns, r, 1);
    sqlite3_finalize(article);
    for (const QByteArray& name : rows.IndexNames)
        Exec(db, "DROP INDEX " + name);
    const size_t words = rows.Words.size() / size_t(rows.WordColumns);
    sqlite3_stmt* sixteen = InsertStatement(db, tnKnowSrch, rows.WordColumns, 16);
    sqlite3_stmt* one = InsertStatement(db, tnKnowSrch, rows.WordColumns, 1);
    size_t r = 0;
    for (; r + 16 <= words; r += 16)
        InsertRows(db, sixteen, rows.Words, rows.WordColumns, r, 16);
    for (; r < words; ++r)
        InsertRows(db, one, rows.Words, rows.WordColumns, r, 1);
    sqlite3_finalize(sixteen);
    sqlite3_finalize(one);
    // The index sorted with temporary storage allowed: the engine then sorts in large
    // blocks instead of an allocation per row (the layer's row writer does the same).
    Exec(db, "PRAGMA temp_store=FILE");
    for (const QByteArray& sql : rows.Indexes)
        Exec(db, sql);
    Exec(db, "PRAGMA temp_store=MEMORY");
    Exec(db, "COMMIT");
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
}

// The floor of saving article after article: each article's old words deleted, its word
// rows written with every index kept, then its article row; one transaction for all.
double FloorPerArticle(const QString& file, const FormatRows& rows)
{
    sqlite3* db = FloorDatabase(file, rows);
    QElapsedTimer timer;
    timer.start();
    Exec(db, "BEGIN");
    sqlite3_stmt* article = InsertStatement(db, tnKnowBase, rows.ArticleColumns, 1);
    sqlite3_stmt* sixteen = InsertStatement(db, tnKnowSrch, rows.WordColumns, 16);
    sqlite3_stmt* one = InsertStatement(db, tnKnowSrch, rows.WordColumns, 1);
    sqlite3_stmt* remove = nullptr;
    sqlite3_prepare_v2(db, "DELETE FROM " + tnKnowSrch.toUtf8() + " WHERE " + fnID_.toUtf8() + " = ?", -1, &remove,
                       nullptr);
    const size_t words = rows.Words.size() / size_t(rows.WordColumns);
    const size_t wc = size_t(rows.WordColumns);
    size_t r = 0;
    for (size_t a = 0; a < rows.Articles.size() / size_t(rows.ArticleColumns); ++a) {
        sqlite3_value* id = rows.Articles[a * size_t(rows.ArticleColumns) + size_t(rows.ArticleIDColumn)];
        const QByteArray lower = QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(id))).toLower();
        sqlite3_bind_text(remove, 1, lower.constData(), int(lower.size()), SQLITE_STATIC);
        sqlite3_step(remove);
        sqlite3_reset(remove);
        // This article's rows: the word table's rows are in key order, grouped by article
        // in the order of the article IDs, which the generated articles are written in.
        size_t end = r;
        while (end < words
               && std::strcmp(reinterpret_cast<const char*>(sqlite3_value_text(rows.Words[end * wc + size_t(rows.WordIDColumn)])),
                              lower.constData())
                      == 0)
            ++end;
        for (; r + 16 <= end; r += 16)
            InsertRows(db, sixteen, rows.Words, rows.WordColumns, r, 16);
        for (; r < end; ++r)
            InsertRows(db, one, rows.Words, rows.WordColumns, r, 1);
        InsertRows(db, article, rows.Articles, rows.ArticleColumns, a, 1);
    }
    sqlite3_finalize(article);
    sqlite3_finalize(sixteen);
    sqlite3_finalize(one);
    sqlite3_finalize(remove);
    Exec(db, "COMMIT");
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (r != words)
        std::fprintf(stderr, "floor: %zu of %zu word rows written article by article\n", r, words);
    sqlite3_close(db);
    return ms;
}

void Check(bool ok, const char* what, const QSqlQuery& q)
{
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", what, qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(100, atoi(argv[1])) : 10000;
    QTemporaryDir tmp;
    const std::vector<Article> articles = Generate(count);
    std::printf("%d articles, %lld words of text\n", count,
                [&] { qint64 n = 0; for (const Article& a : articles) n += a.body.count(QLatin1Char(' ')) + 10; return n; }());

    // ---- ours
    IsSQL = false;
    const QString server = tmp.path() + QStringLiteral("/server");
    const QString databaseDir = CreateNewServerDirectory(server);
    InitArticlePath(server + QStringLiteral("/VeskWeb"));
    TDatabase* db = Session().OpenDatabase(databaseDir);
    TZorvKnowledge kb(nullptr, server, QString(), databaseDir);
    TZorvWordSearcher* words = kb.WordSearcher();
    const QString insertRow = QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7, %8, %9) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                                  .arg(tnKnowBase, fnArticle_ID_, fnTitle_, fnKeyWords_, fnPlain_Text_, fnWord_Count_,
                                       fnUpdated_, fn_Inactive, fnFile_Path_);
    // One article indexed and its row written, as saving it does.
    auto addArticle = [&insertRow](TZorvWordSearcher* Words, TDatabase* Db, const Article& a) {
        Words->ClearWords();
        Words->AddTextWords(a.body, wtText);
        const int distinct = Words->WordCount();
        Words->AddTextWords(a.title, wtTitle);
        Words->AddTextWords(a.keywords, wtKeyword);
        Words->StoreWords(a.id);
        Db->Execute(insertRow, {a.id, a.title, a.keywords, a.body, distinct, 46000.0, 0,
                                QStringLiteral("KB_") + a.id + QStringLiteral(".txt")});
    };
    QElapsedTimer timer;
    timer.start();
    db->StartTransaction();
    words->BeginBulkStore();
    for (const Article& a : articles)
        addArticle(words, db, a);
    const double oursCollect = double(timer.nsecsElapsed()) / 1e6;
    words->EndBulkStore();
    db->Commit();
    const double oursIndex = double(timer.nsecsElapsed()) / 1e6;
    std::printf("  ours: words collected and articles written %.1f ms, word rows written %.1f ms\n", oursCollect,
                oursIndex - oursCollect);
    if (qEnvironmentVariableIsSet("KB_BENCH_REINDEX")) {
        // The same build again over the rows of the first: every article's old rows replaced.
        timer.restart();
        db->StartTransaction();
        words->BeginBulkStore();
        for (const Article& a : articles) {
            words->ClearWords();
            words->AddTextWords(a.body, wtText);
            words->AddTextWords(a.title, wtTitle);
            words->AddTextWords(a.keywords, wtKeyword);
            words->StoreWords(a.id);
        }
        words->EndBulkStore();
        db->Commit();
        std::printf("  word index built again over the old rows: %.1f ms\n", double(timer.nsecsElapsed()) / 1e6);
    }

    // ---- the floor of the stored format, same rows
    FormatRows format;
    ReadFormat(db->DatabaseFile(), format);
    const double floorBulk = FloorBulk(tmp.path() + QStringLiteral("/floor-bulk.sqlite"), format);
    std::printf("  format floor (C API, %zu word rows): bulk %.1f ms\n", format.Words.size() / size_t(format.WordColumns),
                floorBulk);

    // ---- ours, article by article: each article's words stored as saving that article
    // stores them (no bulk store), all in one transaction as a batch of saves would be;
    // in turn with the floor, three rounds on fresh databases (the ratio: their median).
    std::vector<double> perArticleTimes, floorArticleTimes, articleRatios;
    for (int round = 0; round < 3; ++round) {
        const QString serverDir = tmp.path() + QStringLiteral("/server-a%1").arg(round);
        const QString databaseDir2 = CreateNewServerDirectory(serverDir);
        TDatabase* db2 = Session().OpenDatabase(databaseDir2);
        {
            TZorvKnowledge kb2(nullptr, serverDir, QString(), databaseDir2);
            TZorvWordSearcher* words2 = kb2.WordSearcher();
            timer.restart();
            db2->StartTransaction();
            for (const Article& a : articles)
                addArticle(words2, db2, a);
            db2->Commit();
            perArticleTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        floorArticleTimes.push_back(
            FloorPerArticle(tmp.path() + QStringLiteral("/floor-article%1.sqlite").arg(round), format));
        articleRatios.push_back(perArticleTimes.back() / floorArticleTimes.back());
        std::printf("  article by article, round %d: ours %.1f ms, format floor %.1f ms\n", round + 1,
                    perArticleTimes.back(), floorArticleTimes.back());
    }
    const double perArticle = Median(perArticleTimes);

    // ---- FTS5 on a database of its own
    {
        QSqlDatabase fts = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fts"));
        fts.setDatabaseName(tmp.path() + QStringLiteral("/fts.sqlite"));
        if (!fts.open()) {
            std::fprintf(stderr, "cannot open the FTS5 database\n");
            return 1;
        }
        QSqlQuery q(fts);
        Check(q.exec(QStringLiteral("CREATE VIRTUAL TABLE kb USING fts5(id UNINDEXED, title, keywords, body)")),
              "FTS5 table", q);
        timer.restart();
        Check(q.exec(QStringLiteral("BEGIN")), "begin", q);
        QSqlQuery ins(fts);
        ins.prepare(QStringLiteral("INSERT INTO kb (id, title, keywords, body) VALUES (?, ?, ?, ?)"));
        for (const Article& a : articles) {
            ins.addBindValue(a.id);
            ins.addBindValue(a.title);
            ins.addBindValue(a.keywords);
            ins.addBindValue(a.body);
            Check(ins.exec(), "insert", ins);
        }
        Check(q.exec(QStringLiteral("COMMIT")), "commit", q);
        const double ftsIndex = double(timer.nsecsElapsed()) / 1e6;

        // Two words as users search for them: the 40th and the 400th most frequent of the
        // vocabulary (about one article in three, and one in twenty, holds them); the
        // first word alone gives more than the 200 matches kept, so both sides rank.
        std::mt19937 rng(7);
        const QStringList vocab = Vocabulary(6000, rng);
        const QString w1 = vocab.at(40), w2 = vocab.at(400);
        const QString query = w1 + QLatin1Char(' ') + w2;

        std::vector<double> oursTimes, ftsTimes;
        int oursMatches = 0, ftsRows = 0;
        const QStringList posted = {QStringLiteral("ARTICLETYPE=ANY"),  QStringLiteral("QUERY=") + query,
                                    QStringLiteral("SEARCHTYPE=KEYWORD"), QStringLiteral("KEYWORDSELECTION=ANY"),
                                    QStringLiteral("DATEOPTION=3"),       QStringLiteral("SEARCHOPTION=FULL"),
                                    QStringLiteral("DISPLAYOPTION=EXCERPTS"), QStringLiteral("PAGE=1")};
        QSqlQuery sel(fts);
        sel.prepare(QStringLiteral("SELECT id, title, substr(body, 1, 200) FROM kb WHERE kb MATCH ? ORDER BY rank LIMIT 10"));
        for (int run = 0; run < 21; ++run) {
            timer.restart();
            kb.LoadMatchFromPost(posted);
            const QString page = kb.ListPage();
            oursTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
            oursMatches = kb.MatchCount();
            if (page.isEmpty())
                return 1;

            timer.restart();
            sel.addBindValue(w1 + QStringLiteral(" OR ") + w2);
            Check(sel.exec(), "match", sel);
            QStringList rows;
            while (sel.next())
                rows.append(sel.value(0).toString() + sel.value(1).toString() + sel.value(2).toString());
            ftsTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
            ftsRows = int(rows.size());
        }
        if (qEnvironmentVariableIsSet("KB_BENCH_DETAIL")) {
            auto lap = [&](const char* what, const std::function<void()>& f) {
                timer.restart();
                for (int i = 0; i < 10; ++i)
                    f();
                std::printf("  %-28s %8.2f ms\n", what, double(timer.nsecsElapsed()) / 1e7);
            };
            lap("LoadKeyWordSearch text", [&] { words->ClearMatches(); words->LoadKeyWordSearch(query, wtText, 0, 1); });
            lap("LoadKeyWordSearch title", [&] { words->ClearMatches(); words->LoadKeyWordSearch(query, wtTitle, 0, 1); });
            lap("Search", [&] { kb.Search(); });
            lap("Paginate+LoadMatching", [&] { kb.Paginate(); kb.LoadMatchingDocuments(); });
            lap("ListPage", [&] { kb.ListPage(); });
        }
        QSqlQuery total(fts);
        Check(total.exec(QStringLiteral("SELECT count(*) FROM kb WHERE kb MATCH '") + w1 + QStringLiteral(" OR ") + w2 +
                         QStringLiteral("'")),
              "count", total);
        total.next();
        const int ftsMatches = total.value(0).toInt();
        const double oursSearch = Median(oursTimes), ftsSearch = Median(ftsTimes);
        std::printf("indexing:  ours %9.1f ms   FTS5 %9.1f ms   ratio %.2f (target <= 3)\n", oursIndex, ftsIndex,
                    oursIndex / ftsIndex);
        std::printf("indexing article by article: ours %9.1f ms   ratio to FTS5 %.2f\n", perArticle,
                    perArticle / ftsIndex);
        std::printf("search \"%s\": ours %7.2f ms (%d matches, page of %lld)   FTS5 %7.2f ms (%d matches, %d rows)   "
                    "ratio %.2f (target <= 3)\n",
                    qPrintable(query), oursSearch, oursMatches, qlonglong(kb.MatchTitles.size()), ftsSearch, ftsMatches,
                    ftsRows, oursSearch / ftsSearch);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fts"));
    std::printf("bulk/format floor: %.2f\n", oursIndex / floorBulk);
    std::printf("article/format floor: %.2f\n", Median(articleRatios));
    return 0;
}
