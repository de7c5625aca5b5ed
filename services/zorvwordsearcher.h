// The word index of the knowledge base and its keyword search.
#pragma once

#include "services/zorvweightlist.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TDatabase;
class TDataSet;
class TQuery;
class TTable;

// Word types of the index.
enum TZorvWordType { wtKeyword = 1, wtTitle = 2, wtText = 3 };
// Search modes of LoadKeyWordSearch: any word scores; only articles with all words.
enum TZorvSearchMode { smAnyWord = 0, smAllWords = 1 };

// Keeps the word index table (KnowSrch): one row per article, word type and distinct
// word (all lower case), with the word's number of occurrences. Builds the word list of
// an article (Words), stores and deletes an article's rows, and answers keyword queries
// with article IDs ranked by score (Matches).
//
// Columns (names from the schema name variables): ID_ string 40, Type_ integer, Word_
// string 40, Count_ integer; primary index on ID_, Type_, Word_; unique index WORD_IDX on
// Word_, Type_, ID_.
//
// Words longer than WordSize characters are cut to their first WordSize characters, both
// when collected and when searched, so two long words that share those characters count
// as one word.
class TZorvWordSearcher : public QObject
{
public:
    static constexpr int WordSize = 40;
    static constexpr int MatchLimit = 200;

    // Sets up the tables on TableName of the database and creates the table when it does
    // not exist (CreateIndexTable). Never raises for a table that cannot be created: later
    // operations then fail with the database's error.
    TZorvWordSearcher(QObject* Owner, const QString& SessionName, const QString& DatabaseName,
                      const QString& TableName);
    ~TZorvWordSearcher() override;

    QString TableName() const { return m_tableName; }
    QString SessionName() const { return m_sessionName; }
    QString DatabaseName() const { return m_databaseName; }

    // Creates the table and its indexes (through the SQL table creation on an SQL
    // database, the engine's table creation locally). True on success; any error is
    // swallowed and gives false.
    bool CreateIndexTable();

    // Empties Words.
    void ClearWords();
    // Lower-cases Text, cuts it into words at blanks, control characters, line breaks and
    // the separators ~`,<.>/?!@#$%^&*()=+\|{}[]:;'" and adds 1 to the weight of each
    // word with Type in Words.
    void AddTextWords(const QString& Text, int Type);
    // AddTextWords for every line.
    void AddLinesWords(const QStringList& Lines, int Type);
    // Distinct word and type pairs in Words.
    int WordCount() const { return Words.Count(); }
    // List := the words of the lower-cased Text, cut as by AddTextWords, in text order
    // (repeats kept).
    void SplitWords(const QString& Text, QStringList& List) const;

    // Replaces the index rows of the article (ID lower-cased) by the entries of Words.
    // All or nothing: the old rows are deleted and the new ones written in one
    // transaction (joined to the database's transaction when one is already active); on
    // an error a transaction started here is rolled back, so the article keeps its old
    // rows, and the error propagates.
    void StoreWords(const QString& ArticleID);
    // Bulk store, for indexing many articles at once (a full index build): between
    // BeginBulkStore and EndBulkStore, StoreWords only keeps the article's rows (an
    // article stored again replaces its earlier rows); EndBulkStore then replaces the
    // index rows of every article kept, all or nothing in one transaction (joined to an
    // active one) as StoreWords does, and leaves the same rows and indexes that storing
    // the articles one by one would. On a local database the rows go in sorted by the
    // primary index, and when they are at least half as many as the rows the table holds,
    // the word-order index is made again after them rather than updated row by row.
    // A bulk store never ended is dropped with the searcher.
    void BeginBulkStore();
    void EndBulkStore();
    bool InBulkStore() const { return m_bulk != nullptr; }

    // Deletes every index row of the article (ID lower-cased), in one transaction as
    // StoreWords does; the error of a failed delete propagates.
    void DeleteWords(const QString& ArticleID);

    // Scores the articles that hold the words of Text with word type Type into Matches:
    // each matching row adds max(Factor, 1) x its count to its article's weight. Mode
    // smAllWords: only the first word scores, and only articles that also hold every other
    // word with the same type qualify; any other mode: every word scores alone. Matches is
    // not cleared first, so calls for several types add up. A text without words changes
    // nothing.
    void LoadKeyWordSearch(const QString& Text, int Type, int Mode, int Factor);
    // Empties Matches.
    void ClearMatches();
    // Drops the lowest-scored entries of Matches until at most MatchLimit remain.
    void TrimMatches();

    // The words being collected: keyed (word:type), weight = occurrences.
    TZorvWeightList Words{true};
    // Search results: article ID, weight = score, best first.
    TZorvWeightList Matches{false};

private:
    TDataSet* LoadWordMatches(const QString& Word, int Type);
    // Calls Row with the article ID and count of every index row of the word and type.
    void ForEachWordRow(const QString& Word, int Type, const std::function<void(const QString&, int)>& Row);
    QSet<QString> WordArticles(const QString& Word, int Type);
    void MatchWord(const QString& Word, int Type, const QStringList& OtherWords, int Factor);
    struct TBulk;
    TDatabase* WriteDatabase();
    void KeepBulkRows(const QString& ID);
    void InsertByStatements(TDatabase* Database, const QString& ID, const QStringList& Words,
                            const QList<int>& Types, const QList<int>& Counts);
    void DeleteRows(TDatabase* Database, const QString& ID);
    void PrepareTable(TTable* Table) const;

    QString m_sessionName;
    QString m_databaseName;
    QString m_tableName;
    TTable* m_rangeTable = nullptr;   // the table: its existence and its database
    TQuery* m_query = nullptr;        // word matches, on local and SQL databases
    std::unique_ptr<TBulk> m_bulk;    // rows kept by a bulk store
};
