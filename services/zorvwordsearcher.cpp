#include "services/zorvwordsearcher.h"

#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/shell/trace.h"
#include "platform/core/exception.h"
#include "data/schema/zorvtables.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/rowreader.h"
#include "platform/db/table.h"

#include <memory>

namespace {

const QString WordSeparators = QStringLiteral(" ~`,<.>/?!@#$%^&*()=+\\|{}[]:;'\"");

// Blanks, tabs and the other control characters (line breaks among them) end a word as
// the listed separators do, so indented or tabbed text yields clean words.
bool IsWordSeparator(QChar c)
{
    return c.unicode() <= 0x20 || WordSeparators.contains(c);
}

// The words of Text in order, each at most MaxLength characters (0: no limit).
QStringList CutWords(const QString& Text, int MaxLength)
{
    QStringList words;
    const QString lower = Text.toLower();
    qsizetype i = 0;
    while (i < lower.size()) {
        while (i < lower.size() && IsWordSeparator(lower.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < lower.size() && !IsWordSeparator(lower.at(i)))
            ++i;
        if (i == start)
            continue;
        QString word = lower.mid(start, i - start);
        if (MaxLength > 0 && word.size() > MaxLength)
            word.truncate(MaxLength);
        words << word;
    }
    return words;
}

QString IndexWord(const QString& Word)
{
    return Word.trimmed().toLower().left(TZorvWordSearcher::WordSize);
}

// Runs Work inside a transaction of Database: a new one when none is active (committed
// on success, rolled back on any error), else the active one, whose owner decides.
template <typename F>
void InTransaction(TDatabase* Database, F Work)
{
    const bool own = !Database->InTransaction();
    if (own)
        Database->StartTransaction();
    try {
        Work();
    } catch (const Exception&) {
        if (own && Database->InTransaction())
            Database->Rollback();
        throw;
    }
    if (own)
        Database->Commit();
}

// Closes a dataset when leaving a scope, errors included.
struct CloseOnExit {
    TDataSet* DataSet;
    ~CloseOnExit()
    {
        // A destructor must not raise; the close of a dataset that already failed has
        // nothing left to report.
        try {
            DataSet->Close();
        } catch (const Exception& e) {
            TraceIgnored(QStringLiteral("Word Index"), e);
        }
    }
};

} // namespace

TZorvWordSearcher::TZorvWordSearcher(QObject* Owner, const QString& SessionName,
                                     const QString& DatabaseName, const QString& TableName)
    : QObject(Owner)
    , m_sessionName(SessionName)
    , m_databaseName(DatabaseName)
    , m_tableName(TableName)
{
    m_rangeTable = new TTable(this);
    PrepareTable(m_rangeTable);
    try {
        if (!m_rangeTable->Exists())
            CreateIndexTable();
    } catch (const Exception& e) {
        // A database that cannot be reached now reports itself at the first real use.
        TraceIgnored(QStringLiteral("Word Index"), e);
    }
}

TZorvWordSearcher::~TZorvWordSearcher() = default;

void TZorvWordSearcher::PrepareTable(TTable* Table) const
{
    Table->SetSessionName(m_sessionName);
    Table->SetDatabaseName(m_databaseName);
    Table->SetTableName(m_tableName);
}

bool TZorvWordSearcher::CreateIndexTable()
{
    try {
        TTable table;
        PrepareTable(&table);
        TFieldDefs& fields = table.FieldDefs();
        fields.Clear();
        fields.Add(fnID_, ftString, WordSize);
        fields.Add(fnType_, ftInteger);
        fields.Add(fnWord_, ftString, WordSize);
        fields.Add(fnCount_, ftInteger);
        TIndexDefs& indexes = table.IndexDefs();
        indexes.Clear();
        indexes.Add(QString(), fnID_ + QLatin1Char(';') + fnType_ + QLatin1Char(';') + fnWord_,
                    ixPrimary | ixUnique);
        indexes.Add(ixWORD_IDX, fnWord_ + QLatin1Char(';') + fnType_ + QLatin1Char(';') + fnID_, ixUnique);
        if (IsSQL) {
            TQuery query;
            query.SetSessionName(m_sessionName);
            query.SetDatabaseName(m_databaseName);
            TTableCreate creator;
            creator.Query = &query;
            creator.CreateTable(&table, m_tableName, false, true, QString(), m_tableName);
            creator.CreateIndexes(&table, m_tableName, true, QString());
        } else {
            table.CreateTable();
        }
        table.Close();
        return true;
    } catch (const Exception& e) {
        // The caller learns of the missing table from the result; the trace says why.
        TraceIgnored(QStringLiteral("Word Index"), e);
        return false;
    }
}

void TZorvWordSearcher::ClearWords()
{
    Words.Clear();
}

void TZorvWordSearcher::AddTextWords(const QString& Text, int Type)
{
    for (const QString& word : CutWords(Text, WordSize))
        Words.AddWeight(word, Type, 1);
}

void TZorvWordSearcher::AddLinesWords(const QStringList& Lines, int Type)
{
    for (const QString& line : Lines)
        AddTextWords(line, Type);
}

void TZorvWordSearcher::SplitWords(const QString& Text, QStringList& List) const
{
    List = CutWords(Text, 0);
}

TDatabase* TZorvWordSearcher::WriteDatabase()
{
    return m_rangeTable->Database();
}

void TZorvWordSearcher::DeleteRows(TDatabase* Database, const QString& ID)
{
    Database->Execute(QStringLiteral("DELETE FROM ") + m_tableName + QStringLiteral(" WHERE ") + fnID_
                          + QStringLiteral(" = ?"),
                      {ID});
}

void TZorvWordSearcher::DeleteWords(const QString& ArticleID)
{
    const QString id = ArticleID.toLower();
    TDatabase* database = WriteDatabase();
    database->Open();
    InTransaction(database, [&] { DeleteRows(database, id); });
}

void TZorvWordSearcher::StoreWords(const QString& ArticleID)
{
    const QString id = ArticleID.toLower();
    TDatabase* database = WriteDatabase();
    database->Open();
    // Rows go in by statements of several rows each (64, 32, ... 1): one statement per
    // word would cost more than the row itself. ORACLE knows only one row per VALUES.
    const int largest = IsOracle() ? 1 : 64;
    auto insertText = [&](int rows) {
        QString text = QStringLiteral("INSERT INTO ") + m_tableName + QStringLiteral(" (") + fnWord_
            + QStringLiteral(", ") + fnID_ + QStringLiteral(", ") + fnType_ + QStringLiteral(", ") + fnCount_
            + QStringLiteral(") VALUES (?, ?, ?, ?)");
        for (int r = 1; r < rows; ++r)
            text += QStringLiteral(", (?, ?, ?, ?)");
        return text;
    };
    InTransaction(database, [&] {
        DeleteRows(database, id);
        const int count = Words.Count();
        int i = 0;
        for (int chunk = largest; chunk >= 1; chunk /= 2) {
            if (count - i < chunk)
                continue;
            const QString insert = insertText(chunk);
            while (count - i >= chunk) {
                QVariantList values;
                values.reserve(chunk * 4);
                for (int r = 0; r < chunk; ++r, ++i) {
                    QString word;
                    int type = 0;
                    Words.SplitKey(Words.Strings(i), word, type);
                    values << word << id << type << Words.GetWeight(i);
                }
                database->Execute(insert, values);
            }
        }
    });
}

TDataSet* TZorvWordSearcher::LoadWordMatches(const QString& Word, int Type)
{
    // One query read at once, on local and SQL databases alike: a snapshot of the rows
    // of the word, by the word index, without a table cursor to open and walk.
    if (!m_query) {
        m_query = new TQuery(this);
        m_query->SetSessionName(m_sessionName);
        m_query->SetDatabaseName(m_databaseName);
    }
    m_query->Close();
    m_query->SetSQLText(QStringLiteral("Select ") + fnID_ + QLatin1Char(',') + fnCount_ + QStringLiteral(" from ")
                        + m_tableName + QStringLiteral(" where (") + fnWord_ + QStringLiteral(" = ")
                        + QuoteSQLString(Word) + QStringLiteral(") and (") + fnType_ + QStringLiteral(" = ")
                        + QString::number(Type) + QLatin1Char(')'));
    m_query->Open();
    if (TraceDetail())
        WriteTrace(QStringLiteral("LoadWordMatches"), QStringLiteral("Word:") + Word + QStringLiteral(", idType:")
                       + QString::number(Type) + QStringLiteral(", RecordCount=")
                       + QString::number(m_query->RecordCount()));
    return m_query;
}

void TZorvWordSearcher::ForEachWordRow(const QString& Word, int Type,
                                       const std::function<void(const QString&, int)>& Row)
{
    // A local database hands the rows over straight from the engine: a common word has
    // thousands of rows, and a value object per column would cost more than the look-up.
    TDatabase* database = m_rangeTable->Database();
    database->Open();
    std::unique_ptr<TRowReader> reader = database->OpenRowReader(
        QStringLiteral("Select ") + fnID_ + QLatin1Char(',') + fnCount_ + QStringLiteral(" from ") + m_tableName
            + QStringLiteral(" where (") + fnWord_ + QStringLiteral(" = ?) and (") + fnType_ + QStringLiteral(" = ?)"),
        {Word, Type}, QStringLiteral("LoadWordMatches"));
    if (!reader) {
        TDataSet* rows = LoadWordMatches(Word, Type);
        TField* idField = rows->FieldByName(fnID_);
        TField* countField = rows->FieldByName(fnCount_);
        for (rows->First(); !rows->Eof(); rows->Next())
            Row(idField->AsString(), countField->AsInteger());
        rows->Close();
        return;
    }
    TRawValue values[2];
    int found = 0;
    while (reader->Next(values)) {
        ++found;
        const QString id = values[0].Storage == TRawValue::Text ? QString::fromUtf8(values[0].Data, values[0].Length)
                                                                : reader->Value(0).toString();
        int count = 0;
        if (values[1].Storage == TRawValue::Integer)
            count = int(values[1].Int);
        else if (values[1].Storage != TRawValue::Null)
            count = reader->Value(1).toInt();
        Row(id, count);
    }
    if (TraceDetail())
        WriteTrace(QStringLiteral("LoadWordMatches"), QStringLiteral("Word:") + Word + QStringLiteral(", idType:")
                       + QString::number(Type) + QStringLiteral(", RecordCount=") + QString::number(found));
}

QSet<QString> TZorvWordSearcher::WordArticles(const QString& Word, int Type)
{
    QSet<QString> ids;
    ForEachWordRow(Word, Type, [&](const QString& id, int) { ids.insert(id); });
    return ids;
}

void TZorvWordSearcher::MatchWord(const QString& Word, int Type, const QStringList& OtherWords, int Factor)
{
    const QString word = IndexWord(Word);
    if (word.isEmpty())
        return;
    // The articles of every other word first: an article qualifies when each set holds it.
    std::vector<QSet<QString>> others;
    for (const QString& other : OtherWords) {
        const QString otherWord = IndexWord(other);
        others.push_back(otherWord.isEmpty() ? QSet<QString>() : WordArticles(otherWord, Type));
    }
    const int factor = qMax(Factor, 1);
    ForEachWordRow(word, Type, [&](const QString& id, int count) {
        for (const QSet<QString>& set : others) {
            if (!set.contains(id))
                return;
        }
        Matches.AddWeight(id, 0, factor * count);
    });
}

void TZorvWordSearcher::LoadKeyWordSearch(const QString& Text, int Type, int Mode, int Factor)
{
    QStringList words;
    SplitWords(Text, words);
    WriteTrace(QStringLiteral("LoadKeyWordSearch"), QStringLiteral("Start"));
    if (words.isEmpty())
        return;
    if (Mode == smAllWords) {
        const QString first = words.takeFirst();
        MatchWord(first, Type, words, Factor);
        return;
    }
    for (const QString& word : words)
        MatchWord(word, Type, QStringList(), Factor);
}

void TZorvWordSearcher::ClearMatches()
{
    Matches.Clear();
}

void TZorvWordSearcher::TrimMatches()
{
    while (Matches.Count() > MatchLimit)
        Matches.Delete(Matches.Count() - 1);
}
