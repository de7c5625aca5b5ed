#include "services/zorvwordsearcher.h"

#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QMap>
#include <algorithm>
#include "dialectscope.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

const QStringList Vocabulary = {
    "alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet",
    "kilo", "lima", "mike", "november", "oscar", "papa", "quebec", "romeo", "sierra", "tango",
    "uniform", "victor", "whiskey", "xray", "yankee", "zulu", "printer", "network", "server", "e-mail",
};

QString ArticleId(int i) { return QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')); }

// How often word j occurs in article i with a word type; the test's own model of the
// corpus, independent of the code under test.
int Occurrences(int i, int j, int type)
{
    switch (type) {
    case wtText: {
        const int c = (i * 37 + j * 11 + (i * j) % 7) % 13;
        return c >= 1 && c <= 4 ? c : 0;
    }
    case wtTitle:
        return (i + j * 5) % 23 == 0 ? 1 : 0;
    default:
        return (i * 3 + j) % 29 == 0 ? 1 : 0;
    }
}

// The text of one type of an article: every occurrence written in a different dress
// (case, punctuation, tabs, line breaks), the words interleaved.
QString ArticleText(int i, int type)
{
    QString text;
    for (int k = 0; k < 5; ++k) {
        for (int j = 0; j < Vocabulary.size(); ++j) {
            if (k >= Occurrences(i, j, type))
                continue;
            const QString w = Vocabulary.at(j);
            switch ((i + j + k) % 5) {
            case 0: text += w.toUpper() + QStringLiteral(", "); break;
            case 1: text += QStringLiteral("(") + w + QStringLiteral(")\t"); break;
            case 2: text += w.left(1).toUpper() + w.mid(1) + QStringLiteral("!\r\n"); break;
            case 3: text += QStringLiteral("\"") + w + QStringLiteral("\" "); break;
            default: text += w + QStringLiteral(". "); break;
            }
        }
    }
    return text;
}

using Scores = QMap<QString, int>;

Scores MatchesOf(const TZorvWeightList& list)
{
    Scores scores;
    for (int i = 0; i < list.Count(); ++i)
        scores.insert(list.Strings(i), list.GetWeight(i));
    return scores;
}

bool HeaviestFirst(const TZorvWeightList& list)
{
    for (int i = 1; i < list.Count(); ++i) {
        if (list.GetWeight(i - 1) < list.GetWeight(i))
            return false;
    }
    return true;
}

class WordSearcher : public ::testing::Test
{
protected:
    static constexpr int ArticleCount = 300;

    void SetUp() override
    {
        TranslateWordIndexNames();
        dir = vesktest::newTempDir(QStringLiteral("kb"));
        searcher = std::make_unique<TZorvWordSearcher>(nullptr, QString(), dir, tnKnowSrch);
    }
    void TearDown() override
    {
        searcher.reset();
        Session().Close();
    }

    void StoreArticle(int i)
    {
        searcher->ClearWords();
        searcher->AddTextWords(ArticleText(i, wtText), wtText);
        searcher->AddTextWords(ArticleText(i, wtTitle), wtTitle);
        searcher->AddTextWords(ArticleText(i, wtKeyword), wtKeyword);
        searcher->StoreWords(ArticleId(i));
    }

    // One transaction around the whole load, as a bulk import would do: each article's
    // store joins it, and the disk is synced once instead of once per article.
    void StoreCorpus()
    {
        TDatabase* database = Session().OpenDatabase(dir);
        database->StartTransaction();
        for (int i = 0; i < ArticleCount; ++i)
            StoreArticle(i);
        database->Commit();
    }

    // The stored rows of an article as "word:type=count", sorted.
    QStringList RowsOf(const QString& id)
    {
        TQuery query;
        query.SetDatabaseName(dir);
        query.SetSQLText(QStringLiteral("select Word_, Type_, Count_ from KnowSrch where ID_ = '%1'").arg(id));
        query.Open();
        QStringList rows;
        for (query.First(); !query.Eof(); query.Next()) {
            rows << query.FieldByName(QStringLiteral("Word_"))->AsString() + QLatin1Char(':')
                    + query.FieldByName(QStringLiteral("Type_"))->AsString() + QLatin1Char('=')
                    + query.FieldByName(QStringLiteral("Count_"))->AsString();
        }
        rows.sort();
        return rows;
    }

    static QStringList ExpectedRows(int i)
    {
        QStringList rows;
        for (int type : {wtKeyword, wtTitle, wtText}) {
            for (int j = 0; j < Vocabulary.size(); ++j) {
                const int c = Occurrences(i, j, type);
                if (c > 0)
                    rows << QStringLiteral("%1:%2=%3").arg(Vocabulary.at(j)).arg(type).arg(c);
            }
        }
        rows.sort();
        return rows;
    }

    // Expected scores of a query, by the model.
    static Scores ExpectedScores(const QStringList& words, int type, int mode, int factor)
    {
        Scores scores;
        const int f = std::max(factor, 1);
        for (int i = 0; i < ArticleCount; ++i) {
            auto count = [&](const QString& w) {
                const int j = int(Vocabulary.indexOf(w));
                return j < 0 ? 0 : Occurrences(i, j, type);
            };
            if (mode == smAllWords) {
                bool all = count(words.first()) > 0;
                for (const QString& w : words)
                    all = all && count(w) > 0;
                if (all)
                    scores[ArticleId(i)] += f * count(words.first());
                continue;
            }
            for (const QString& w : words) {
                if (count(w) > 0)
                    scores[ArticleId(i)] += f * count(w);
            }
        }
        return scores;
    }

    QString dir;
    std::unique_ptr<TZorvWordSearcher> searcher;
};

} // namespace

TEST_F(WordSearcher, CollectsWordsOfAText)
{
    searcher->AddTextWords(QStringLiteral("The printer, PRINTER! (Printer)"), wtText);
    ASSERT_EQ(searcher->WordCount(), 2);
    EXPECT_EQ(searcher->Words.Strings(0), QStringLiteral("printer:000003"));
    EXPECT_EQ(searcher->Words.GetWeight(0), 3);
    EXPECT_EQ(searcher->Words.Strings(1), QStringLiteral("the:000003"));

    // The same word with another type is another entry.
    searcher->AddTextWords(QStringLiteral("printer"), wtTitle);
    EXPECT_EQ(searcher->WordCount(), 3);
    searcher->ClearWords();
    EXPECT_EQ(searcher->WordCount(), 0);

    struct Case {
        const char* text;
        QStringList words;
    };
    const QString longWord = QString(45, QLatin1Char('x'));
    const QStringList everySeparatorSplits = QStringLiteral("a b c d e f g h i j k l m n o p q r s t u v w x y z 0 1 2 3 4")
                                                 .split(QLatin1Char(' '));
    const Case cases[] = {
        {"a~b`c,d<e.f>g/h?i!j@k#l$m%n^o&p*q(r)s=t+u\\v|w{x}y[z]0:1;2'3\"4", everySeparatorSplits},
        {"e-mail under_score", {"e-mail", "under_score"}},
        {"tab\tseparated\r\nlines\rand\nmore", {"tab", "separated", "lines", "and", "more"}},
        {"  ,,;;  ", {}},
        {"Dup dup DUP", {"dup", "dup", "dup"}},
        // Letters outside ASCII are lower-cased too, one of them into two characters.
        {"\xc3\x84PFEL,Stra\xc3\x9f" "e;\xc4\xb0stanbul", {"\xc3\xa4pfel", "stra\xc3\x9f" "e", "i\xcc\x87stanbul"}},
    };
    for (const Case& c : cases) {
        QStringList words;
        searcher->SplitWords(QString::fromUtf8(c.text), words);
        EXPECT_EQ(words, c.words) << c.text;
    }

    // Long words are cut to the field size when collected.
    searcher->AddTextWords(longWord + QStringLiteral(" ") + longWord + QStringLiteral("y"), wtText);
    ASSERT_EQ(searcher->WordCount(), 1);
    EXPECT_EQ(searcher->Words.Strings(0), QString(40, QLatin1Char('x')) + QStringLiteral(":000003"));
    EXPECT_EQ(searcher->Words.GetWeight(0), 2);

    // The cut counts the characters of the lower-cased word.
    searcher->ClearWords();
    searcher->AddTextWords(QStringLiteral("ab") + QString(40, QChar(0x130)), wtTitle);
    ASSERT_EQ(searcher->WordCount(), 1);
    EXPECT_EQ(searcher->Words.Strings(0),
              QStringLiteral("ab") + QString(QStringLiteral("i\u0307")).repeated(19) + QStringLiteral(":000002"));
}

TEST_F(WordSearcher, StoresAndSearchesAnArticleBase)
{
    StoreCorpus();
    for (int i : {0, 1, 57, 199, 299})
        EXPECT_EQ(RowsOf(ArticleId(i)), ExpectedRows(i)) << i;

    struct Query {
        const char* text;
        int type, mode, factor;
    };
    const Query queries[] = {
        {"alpha", wtText, smAnyWord, 1},
        {"Printer, NETWORK", wtText, smAnyWord, 1},
        {"alpha bravo charlie", wtText, smAllWords, 1},
        {"zulu e-mail", wtText, smAllWords, 3},
        {"server server", wtText, smAnyWord, 2},
        {"golf hotel", wtTitle, smAnyWord, 0},
        {"kilo lima mike", wtKeyword, smAnyWord, 5},
        {"tango xray", wtTitle, smAllWords, 1},
        {"nosuchword alpha", wtText, smAllWords, 1},
        {"nosuchword alpha", wtText, smAnyWord, 1},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.text);
        QStringList words;
        searcher->SplitWords(QString::fromUtf8(q.text), words);
        searcher->ClearMatches();
        searcher->LoadKeyWordSearch(QString::fromUtf8(q.text), q.type, q.mode, q.factor);
        EXPECT_EQ(MatchesOf(searcher->Matches), ExpectedScores(words, q.type, q.mode, q.factor));
        EXPECT_TRUE(HeaviestFirst(searcher->Matches));
    }
    // The all-words query above is not vacuous.
    EXPECT_GT(ExpectedScores({"alpha", "bravo", "charlie"}, wtText, smAllWords, 1).size(), 10);
    EXPECT_GT(ExpectedScores({"zulu", "e-mail"}, wtText, smAllWords, 1).size(), 10);

    // Several types add up in one result, as the search window asks for them.
    searcher->ClearMatches();
    Scores expected;
    for (int type : {wtKeyword, wtTitle, wtText}) {
        searcher->LoadKeyWordSearch(QStringLiteral("delta echo"), type, smAnyWord, 4 - type);
        const Scores part = ExpectedScores({"delta", "echo"}, type, smAnyWord, 4 - type);
        for (auto it = part.begin(); it != part.end(); ++it)
            expected[it.key()] += it.value();
    }
    EXPECT_EQ(MatchesOf(searcher->Matches), expected);
    EXPECT_TRUE(HeaviestFirst(searcher->Matches));

    // A wide query finds more than the limit; trimming keeps the best scores.
    searcher->ClearMatches();
    const QStringList wide = {"alpha", "bravo", "charlie", "delta", "echo"};
    searcher->LoadKeyWordSearch(wide.join(QLatin1Char(' ')), wtText, smAnyWord, 1);
    QList<int> all = MatchesOf(searcher->Matches).values();
    ASSERT_GT(all.size(), TZorvWordSearcher::MatchLimit);
    std::sort(all.begin(), all.end(), std::greater<int>());
    searcher->TrimMatches();
    ASSERT_EQ(searcher->Matches.Count(), TZorvWordSearcher::MatchLimit);
    QList<int> kept;
    for (int i = 0; i < searcher->Matches.Count(); ++i)
        kept << searcher->Matches.GetWeight(i);
    EXPECT_EQ(kept, all.mid(0, TZorvWordSearcher::MatchLimit));

    // A query without words changes nothing.
    searcher->LoadKeyWordSearch(QStringLiteral(" ,.;!? "), wtText, smAnyWord, 1);
    EXPECT_EQ(searcher->Matches.Count(), TZorvWordSearcher::MatchLimit);
}

TEST_F(WordSearcher, ReplacesAndDeletesAnArticlesWords)
{
    StoreArticle(5);
    StoreArticle(6);
    StoreArticle(5);   // again: the old rows go first
    EXPECT_EQ(RowsOf(ArticleId(5)), ExpectedRows(5));

    searcher->ClearWords();
    searcher->AddTextWords(QStringLiteral("Fresh words, fresh"), wtText);
    searcher->StoreWords(QStringLiteral("ABC001"));
    EXPECT_EQ(RowsOf(QStringLiteral("abc001")), (QStringList{"fresh:3=2", "words:3=1"}));

    searcher->DeleteWords(ArticleId(5));
    EXPECT_TRUE(RowsOf(ArticleId(5)).isEmpty());
    EXPECT_EQ(RowsOf(ArticleId(6)), ExpectedRows(6));
    searcher->DeleteWords(QStringLiteral("Abc001"));
    EXPECT_TRUE(RowsOf(QStringLiteral("abc001")).isEmpty());

    // An article without words stores no rows.
    searcher->ClearWords();
    searcher->StoreWords(ArticleId(6));
    EXPECT_TRUE(RowsOf(ArticleId(6)).isEmpty());
}

TEST_F(WordSearcher, FailedStoreKeepsTheOldWords)
{
    searcher->ClearWords();
    searcher->AddTextWords(QStringLiteral("old words here"), wtText);
    searcher->StoreWords(QStringLiteral("000900"));
    const QStringList oldRows = RowsOf(QStringLiteral("000900"));
    ASSERT_EQ(oldRows.size(), 3);

    // The database refuses one word; it is written after the first one.
    TDatabase* database = Session().OpenDatabase(dir);
    database->Execute(QStringLiteral("CREATE TRIGGER refuse_boom BEFORE INSERT ON KnowSrch "
                                     "WHEN NEW.Word_ = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    searcher->ClearWords();
    searcher->AddTextWords(QStringLiteral("alpha alpha alpha new boom"), wtText);
    ASSERT_EQ(searcher->Words.Strings(1), QStringLiteral("boom:000003"));
    EXPECT_ANY_THROW(searcher->StoreWords(QStringLiteral("000900")));
    EXPECT_EQ(RowsOf(QStringLiteral("000900")), oldRows);
    EXPECT_FALSE(database->InTransaction());

    // Inside the caller's transaction the caller decides.
    database->Execute(QStringLiteral("DROP TRIGGER refuse_boom"));
    database->StartTransaction();
    searcher->StoreWords(QStringLiteral("000900"));
    EXPECT_TRUE(database->InTransaction());
    database->Rollback();
    EXPECT_EQ(RowsOf(QStringLiteral("000900")), oldRows);

    searcher->StoreWords(QStringLiteral("000900"));
    EXPECT_EQ(RowsOf(QStringLiteral("000900")), (QStringList{"alpha:3=3", "boom:3=1", "new:3=1"}));
}

TEST_F(WordSearcher, LongWordsAreSearchedByTheirStoredForm)
{
    const QString longWord = QStringLiteral("supercalifragilisticexpialidociousnessandmore");
    searcher->ClearWords();
    searcher->AddTextWords(longWord, wtText);
    searcher->StoreWords(QStringLiteral("000001"));
    searcher->ClearMatches();
    searcher->LoadKeyWordSearch(longWord.toUpper(), wtText, smAllWords, 1);
    EXPECT_EQ(MatchesOf(searcher->Matches), (Scores{{"000001", 1}}));
}

TEST_F(WordSearcher, TableIsCreatedOnceWithItsIndexes)
{
    TTable table;
    table.SetDatabaseName(dir);
    table.SetTableName(tnKnowSrch);
    ASSERT_TRUE(table.Exists());
    table.IndexDefs().Update();
    TIndexDef* primary = table.IndexDefs().Primary();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->FieldList(), (QStringList{"ID_", "Type_", "Word_"}));
    TIndexDef* byWord = table.IndexDefs().GetIndexForFields(QStringLiteral("Word_;Type_;ID_"), false);
    ASSERT_NE(byWord, nullptr);
    EXPECT_TRUE(byWord->Options & ixUnique);

    // A second searcher on the same table keeps its rows.
    searcher->ClearWords();
    searcher->AddTextWords(QStringLiteral("kept"), wtText);
    searcher->StoreWords(QStringLiteral("000001"));
    TZorvWordSearcher second(nullptr, QString(), dir, tnKnowSrch);
    second.ClearMatches();
    second.LoadKeyWordSearch(QStringLiteral("kept"), wtText, smAnyWord, 1);
    EXPECT_EQ(second.Matches.Count(), 1);

    // A table that cannot be created is reported, not raised.
    TZorvWordSearcher nowhere(nullptr, QString(), dir + QStringLiteral("/missing/dir"), tnKnowSrch);
    EXPECT_FALSE(nowhere.CreateIndexTable());
}

// Every row of the word index, "id|type|word|count", in key order.
QStringList AllRows(const QString& dir)
{
    TQuery query;
    query.SetDatabaseName(dir);
    query.SetSQLText(QStringLiteral("select ID_, Type_, Word_, Count_ from KnowSrch order by ID_, Type_, Word_"));
    query.Open();
    QStringList rows;
    for (query.First(); !query.Eof(); query.Next()) {
        QStringList cols;
        for (int c = 0; c < 4; ++c)
            cols << query.Fields(c)->AsString();
        rows << cols.join(QLatin1Char('|'));
    }
    return rows;
}

// The table and its indexes as the database declares them.
QStringList Declarations(const QString& dir)
{
    TQuery query;
    query.SetDatabaseName(dir);
    query.SetSQLText(QStringLiteral("select type || ' ' || name || ': ' || coalesce(sql, '') as d from sqlite_master "
                                    "where tbl_name = 'KnowSrch' order by type, name"));
    query.Open();
    QStringList rows;
    for (query.First(); !query.Eof(); query.Next())
        rows << query.Fields(0)->AsString();
    return rows;
}

// The word index as directories made before it was kept in key order hold it: a table
// with a row store of its own, the same columns and keys.
void MakeRowStoreTable(const QString& Dir)
{
    TTable table;
    table.SetDatabaseName(Dir);
    table.SetTableName(tnKnowSrch);
    table.FieldDefs().Add(QStringLiteral("ID_"), ftString, 40);
    table.FieldDefs().Add(QStringLiteral("Type_"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("Word_"), ftString, 40);
    table.FieldDefs().Add(QStringLiteral("Count_"), ftInteger);
    table.IndexDefs().Add(QString(), QStringLiteral("ID_;Type_;Word_"), ixPrimary | ixUnique);
    table.IndexDefs().Add(QStringLiteral("WORD_IDX"), QStringLiteral("Word_;Type_;ID_"), ixUnique);
    table.CreateTable();
}

// A bulk store leaves the rows and the indexes that storing article by article leaves:
// into an empty table and over all the old rows (the word-order index made again after
// the rows), into a table that keeps more rows than come (the index updated), with
// articles kept twice, articles without words and IDs in mixed case; in a table kept in
// key order as new directories make it, and in one with a row store of its own as older
// directories have it.
TEST_F(WordSearcher, BulkStoreLeavesWhatArticleByArticleLeaves)
{
    const QStringList declared = Declarations(dir);
    ASSERT_EQ(declared.size(), 2);   // the table (its primary key within) and the word-order index
    EXPECT_TRUE(declared.last().contains(QLatin1String("WITHOUT ROWID"))) << declared.join('\n').toStdString();

    auto store = [](TZorvWordSearcher& s, int i, int variant) {
        s.ClearWords();
        if (variant != 2) {
            s.AddTextWords(ArticleText(i + variant, wtText), wtText);
            s.AddTextWords(ArticleText(i, wtTitle), wtTitle);
            s.AddTextWords(ArticleText(i, wtKeyword), wtKeyword);
        }
        s.StoreWords(i % 2 ? ArticleId(i) : QStringLiteral("Ab") + ArticleId(i));
    };
    // Rounds of (article, variant): variant 1 other words, 2 no words at all.
    const std::vector<std::vector<std::pair<int, int>>> rounds = {
        {{3, 0}, {1, 0}, {2, 0}, {0, 1}, {4, 0}, {0, 0}, {5, 2}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}},
        {{2, 1}, {11, 0}, {4, 2}},
        {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 1}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}},
    };
    for (const auto& round : rounds) {
        for (const auto& [i, variant] : round)
            store(*searcher, i, variant);
    }
    const QStringList rows = AllRows(dir);
    ASSERT_GT(rows.size(), 100);

    for (bool rowStore : {false, true}) {
        SCOPED_TRACE(rowStore);
        const QString bulkDir = vesktest::newTempDir(QStringLiteral("kbbulk"));
        if (rowStore)
            MakeRowStoreTable(bulkDir);
        TZorvWordSearcher bulk(nullptr, QString(), bulkDir, tnKnowSrch);
        const QStringList bulkDeclared = Declarations(bulkDir);
        if (!rowStore)
            EXPECT_EQ(bulkDeclared, declared);
        for (const auto& round : rounds) {
            bulk.BeginBulkStore();
            for (const auto& [i, variant] : round)
                store(bulk, i, variant);
            EXPECT_TRUE(bulk.InBulkStore());
            bulk.EndBulkStore();
            EXPECT_FALSE(bulk.InBulkStore());
            EXPECT_EQ(Declarations(bulkDir), bulkDeclared);
        }
        EXPECT_EQ(AllRows(bulkDir), rows);
        TDatabase* database = Session().OpenDatabase(bulkDir);
        EXPECT_TRUE(database->VerifyTable(tnKnowSrch).isEmpty());
        EXPECT_FALSE(database->InTransaction());
        bulk.ClearMatches();
        bulk.LoadKeyWordSearch(QStringLiteral("alpha bravo"), wtText, smAllWords, 1);
        searcher->ClearMatches();
        searcher->LoadKeyWordSearch(QStringLiteral("alpha bravo"), wtText, smAllWords, 1);
        EXPECT_EQ(MatchesOf(bulk.Matches), MatchesOf(searcher->Matches));

        // A failed bulk store changes nothing and keeps nothing for later.
        database->Execute(QStringLiteral("CREATE TRIGGER refuse_boom BEFORE INSERT ON KnowSrch "
                                         "WHEN NEW.Word_ = 'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        bulk.BeginBulkStore();
        for (int i = 0; i < 40; ++i) {
            bulk.ClearWords();
            bulk.AddTextWords(i == 33 ? QStringLiteral("boom") : ArticleText(i, wtText), wtText);
            bulk.StoreWords(ArticleId(i));
        }
        EXPECT_ANY_THROW(bulk.EndBulkStore());
        EXPECT_FALSE(bulk.InBulkStore());
        EXPECT_FALSE(database->InTransaction());
        EXPECT_EQ(AllRows(bulkDir), rows);
        EXPECT_EQ(Declarations(bulkDir).mid(0, bulkDeclared.size()), bulkDeclared);   // and the trigger
    }
}

// The SQL path: table created through the SQL table creation, matches read by query;
// on the SQLite ODBC driver and on the PostgreSQL server.
class WordSearcherSQL : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { TranslateWordIndexNames(); }
    vesktest::DialectScope dialect{true, DriverOracle};

    static QString ConnectionString()
    {
        if (QByteArray(GetParam()) == "pg")
            return vesktest::pgConnectionString();
        return vesktest::sqliteOdbcConnectionString(vesktest::newTempDir(QStringLiteral("kbodbc"))
                                                    + QStringLiteral("/kb.sqlite"));
    }
};

INSTANTIATE_TEST_SUITE_P(Servers, WordSearcherSQL, ::testing::Values("sqlite", "pg"));

TEST_P(WordSearcherSQL, StoresAndSearches)
{
    // A table of this program's own: test programs share the server.
    const QString table = tnKnowSrch + QStringLiteral("T") + QString::number(QCoreApplication::applicationPid());
    TDatabase database;
    database.SetDatabaseName(QStringLiteral("KbOdbc"));
    database.SetDriverName(QStringLiteral("ODBC"));
    database.Params() << QStringLiteral("ODBC CONNECT STRING=") + ConnectionString();
    database.Open();
    database.Execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);

    TZorvWordSearcher searcher(nullptr, QString(), QStringLiteral("KbOdbc"), table);
    EXPECT_TRUE(database.TableExists(table));
    const QStringList texts = {
        "Printer offline, printer jammed", "Network printer queue", "Server network down",
        "O'Brien's printer", "server Server SERVER",
    };
    for (int i = 0; i < texts.size(); ++i) {
        searcher.ClearWords();
        searcher.AddTextWords(texts.at(i), wtText);
        searcher.StoreWords(ArticleId(i));
    }
    searcher.ClearMatches();
    searcher.LoadKeyWordSearch(QStringLiteral("printer server"), wtText, smAnyWord, 1);
    EXPECT_EQ(MatchesOf(searcher.Matches),
              (Scores{{"000001", 2}, {"000002", 1}, {"000003", 1}, {"000004", 1}, {"000005", 3}}));
    EXPECT_EQ(searcher.Matches.Strings(0), QStringLiteral("000005"));

    // A bulk store on a server writes the same rows, article by article.
    searcher.BeginBulkStore();
    for (int i = 0; i < 2; ++i) {
        searcher.ClearWords();
        searcher.AddTextWords(texts.at(1 - i), wtText);
        searcher.StoreWords(ArticleId(i));
    }
    searcher.EndBulkStore();
    searcher.ClearMatches();
    searcher.LoadKeyWordSearch(QStringLiteral("printer"), wtText, smAnyWord, 1);
    EXPECT_EQ(MatchesOf(searcher.Matches),
              (Scores{{"000001", 1}, {"000002", 2}, {"000004", 1}}));
    for (int i = 0; i < 2; ++i) {
        searcher.ClearWords();
        searcher.AddTextWords(texts.at(i), wtText);
        searcher.StoreWords(ArticleId(i));
    }

    searcher.ClearMatches();
    searcher.LoadKeyWordSearch(QStringLiteral("network printer"), wtText, smAllWords, 1);
    EXPECT_EQ(MatchesOf(searcher.Matches), (Scores{{"000002", 1}}));

    searcher.DeleteWords(ArticleId(1));
    searcher.ClearMatches();
    searcher.LoadKeyWordSearch(QStringLiteral("network"), wtText, smAnyWord, 1);
    EXPECT_EQ(MatchesOf(searcher.Matches), (Scores{{"000003", 1}}));

    // An apostrophe splits words, so the query text never carries one.
    searcher.ClearMatches();
    searcher.LoadKeyWordSearch(QStringLiteral("o'brien"), wtText, smAllWords, 1);
    EXPECT_EQ(MatchesOf(searcher.Matches), (Scores{{"000004", 1}}));

    database.Execute(QStringLiteral("DROP TABLE ") + table);
    database.Close();
}
