#include "services/zorvwordsearcher.h"

#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "data/schema/zorvtables.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/rowreader.h"
#include "platform/db/rowwriter.h"
#include "platform/db/table.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Blanks, tabs and the other control characters (line breaks among them) end a word as
// the listed separators " ~`,<.>/?!@#$%^&*()=+\|{}[]:;'" do, so indented or tabbed text
// yields clean words.
struct TSeparatorTable {
    bool Separator[128] = {};
    constexpr TSeparatorTable()
    {
        for (int c = 0; c <= 0x20; ++c)
            Separator[c] = true;
        const char* listed = " ~`,<.>/?!@#$%^&*()=+\\|{}[]:;'\"";
        for (const char* p = listed; *p; ++p)
            Separator[int(*p)] = true;
    }
};
constexpr TSeparatorTable Separators;

inline bool IsWordSeparator(char16_t c)
{
    return c < 128 && Separators.Separator[c];
}

// Calls Word with each word of Text in order, lower-cased and cut to MaxLength characters
// (0: no limit). Word gets a view of Buffer, valid until it returns. Plain ASCII words
// are lower-cased as they are copied; any other word takes the full Unicode lower-casing
// (a letter may become two), which gives what lower-casing the whole text first would,
// as every separator is ASCII and stays what it is.
template <typename F>
void ForEachWord(QStringView Text, int MaxLength, QString& Buffer, F Word)
{
    const char16_t* text = Text.utf16();
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && IsWordSeparator(text[i]))
            ++i;
        const qsizetype start = i;
        bool ascii = true;
        while (i < n && !IsWordSeparator(text[i])) {
            ascii = ascii && text[i] < 128;
            ++i;
        }
        if (i == start)
            continue;
        if (ascii) {
            Buffer.resize(i - start);
            char16_t* out = reinterpret_cast<char16_t*>(Buffer.data());
            for (qsizetype k = start; k < i; ++k) {
                const char16_t c = text[k];
                *out++ = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
            }
        } else {
            Buffer = Text.mid(start, i - start).toString().toLower();
        }
        if (MaxLength > 0 && Buffer.size() > MaxLength)
            Buffer.truncate(MaxLength);
        Word(QStringView(Buffer));
    }
}

// The text and type of a key of the keyed word list ("word:000003").
void SplitWordKey(const QString& Key, QStringView& Word, int& Type)
{
    const qsizetype length = qMax<qsizetype>(0, Key.size() - 7);
    Word = QStringView(Key).left(length);
    Type = 0;
    for (qsizetype i = qMax<qsizetype>(0, Key.size() - 6); i < Key.size(); ++i) {
        const char16_t c = Key.at(i).unicode();
        if (c < u'0' || c > u'9') {
            Type = 0;
            return;
        }
        Type = Type * 10 + (c - u'0');
    }
}

// UTF-8 of a word into Out (ASCII copied as it is).
void Utf8Into(QStringView Word, std::string& Out)
{
    for (const QChar c : Word) {
        if (c.unicode() >= 128) {
            Out += Word.toUtf8().toStdString();
            return;
        }
    }
    for (const QChar c : Word)
        Out += char(c.unicode());
}

TRawValue TextValue(const char* Data, size_t Length)
{
    TRawValue v;
    v.Storage = TRawValue::Text;
    v.Data = Data;
    v.Length = int(Length);
    return v;
}

TRawValue IntegerValue(qint64 Value)
{
    TRawValue v;
    v.Storage = TRawValue::Integer;
    v.Int = Value;
    return v;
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

// The rows of a bulk store: every article's rows as they were kept, words in one text.
struct TZorvWordSearcher::TBulk {
    struct Row {
        int Article;   // in IDs
        int Type;
        int Count;
        quint32 WordAt, WordLength;   // in Text
    };
    QStringList IDs;                  // lower case, in the order kept
    std::vector<bool> Live;           // per ID: false once the article was kept again
    QHash<QString, int> Latest;       // ID -> its latest entry in IDs
    std::vector<Row> Rows;
    std::string Text;                 // the words, UTF-8
};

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
        // The rows live in the primary key itself (as a new server directory makes the
        // table): one structure less to write for every word.
        table.SetRowsInKeyOrder(true);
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
    QString buffer;
    ForEachWord(Text, WordSize, buffer, [&](QStringView word) { Words.AddLowerWeight(word, Type, 1); });
}

void TZorvWordSearcher::AddLinesWords(const QStringList& Lines, int Type)
{
    for (const QString& line : Lines)
        AddTextWords(line, Type);
}

void TZorvWordSearcher::SplitWords(const QString& Text, QStringList& List) const
{
    List.clear();
    QString buffer;
    ForEachWord(Text, 0, buffer, [&](QStringView word) { List.append(word.toString()); });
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

void TZorvWordSearcher::BeginBulkStore()
{
    m_bulk = std::make_unique<TBulk>();
}

void TZorvWordSearcher::KeepBulkRows(const QString& ID)
{
    TBulk& bulk = *m_bulk;
    const int article = int(bulk.IDs.size());
    auto it = bulk.Latest.find(ID);
    if (it != bulk.Latest.end()) {
        bulk.Live[size_t(it.value())] = false;
        it.value() = article;
    } else {
        bulk.Latest.insert(ID, article);
    }
    bulk.IDs.append(ID);
    bulk.Live.push_back(true);
    // The rows are sorted when written: the list's own order is not needed.
    Words.ForEachUnordered([&](const QString& key, int weight) {
        QStringView word;
        int type = 0;
        SplitWordKey(key, word, type);
        const size_t at = bulk.Text.size();
        Utf8Into(word, bulk.Text);
        bulk.Rows.push_back({article, type, weight, quint32(at), quint32(bulk.Text.size() - at)});
    });
}

void TZorvWordSearcher::InsertByStatements(TDatabase* Database, const QString& ID, const QStringList& WordList,
                                           const QList<int>& Types, const QList<int>& Counts)
{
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
    const int count = int(WordList.size());
    int i = 0;
    for (int chunk = largest; chunk >= 1; chunk /= 2) {
        if (count - i < chunk)
            continue;
        const QString insert = insertText(chunk);
        while (count - i >= chunk) {
            QVariantList values;
            values.reserve(chunk * 4);
            for (int r = 0; r < chunk; ++r, ++i)
                values << WordList.at(i) << ID << Types.at(i) << Counts.at(i);
            Database->Execute(insert, values);
        }
    }
}

void TZorvWordSearcher::StoreWords(const QString& ArticleID)
{
    const QString id = ArticleID.toLower();
    if (m_bulk) {
        KeepBulkRows(id);
        return;
    }
    TDatabase* database = WriteDatabase();
    database->Open();
    InTransaction(database, [&] {
        DeleteRows(database, id);
        // A local database takes the rows straight into the engine.
        if (std::unique_ptr<TRowWriter> writer = database->OpenRowWriter(
                m_tableName, {fnWord_, fnID_, fnType_, fnCount_}, false, m_tableName)) {
            const QByteArray idText = id.toUtf8();
            std::string word;
            TRawValue values[4];
            values[1] = TextValue(idText.constData(), size_t(idText.size()));
            for (int i = 0; i < Words.Count(); ++i) {
                const QString key = Words.Strings(i);
                QStringView text;
                int type = 0;
                SplitWordKey(key, text, type);
                word.clear();
                Utf8Into(text, word);
                values[0] = TextValue(word.data(), word.size());
                values[2] = IntegerValue(type);
                values[3] = IntegerValue(Words.GetWeight(i));
                writer->Add(values);
            }
            writer->Finish();
            return;
        }
        QStringList words;
        QList<int> types, counts;
        for (int i = 0; i < Words.Count(); ++i) {
            QString word;
            int type = 0;
            Words.SplitKey(Words.Strings(i), word, type);
            words << word;
            types << type;
            counts << Words.GetWeight(i);
        }
        InsertByStatements(database, id, words, types, counts);
    });
}

void TZorvWordSearcher::EndBulkStore()
{
    if (!m_bulk)
        return;
    // Whatever happens, the kept rows are gone afterwards: a failed store is not retried
    // with rows the caller no longer knows of.
    const std::unique_ptr<TBulk> bulk = std::move(m_bulk);
    TDatabase* database = WriteDatabase();
    database->Open();
    // The articles in the order of the primary index, each article's rows too.
    std::vector<int> articles;
    for (int a = 0; a < bulk->IDs.size(); ++a) {
        if (bulk->Live[size_t(a)])
            articles.push_back(a);
    }
    std::vector<QByteArray> idTexts(size_t(bulk->IDs.size()));
    for (int a : articles)
        idTexts[size_t(a)] = bulk->IDs.at(a).toUtf8();
    std::sort(articles.begin(), articles.end(), [&](int x, int y) { return idTexts[size_t(x)] < idTexts[size_t(y)]; });
    std::vector<size_t> firstRow(size_t(bulk->IDs.size()) + 1, bulk->Rows.size());
    for (size_t r = bulk->Rows.size(); r-- > 0;)
        firstRow[size_t(bulk->Rows[r].Article)] = r;
    auto rowsOf = [&](int article) {
        // Rows of one article are kept together, in the order of the articles.
        const size_t from = firstRow[size_t(article)];
        size_t to = from;
        while (to < bulk->Rows.size() && bulk->Rows[to].Article == article)
            ++to;
        return std::make_pair(from, to);
    };
    const char* text = bulk->Text.data();
    auto wordOf = [&](const TBulk::Row& row) { return std::string_view(text + row.WordAt, row.WordLength); };
    size_t liveRows = 0;
    for (int a : articles) {
        const auto [from, to] = rowsOf(a);
        std::sort(bulk->Rows.begin() + qsizetype(from), bulk->Rows.begin() + qsizetype(to),
                  [&](const TBulk::Row& x, const TBulk::Row& y) {
                      return x.Type != y.Type ? x.Type < y.Type : wordOf(x) < wordOf(y);
                  });
        liveRows += to - from;
    }

    InTransaction(database, [&] {
        std::unique_ptr<TRowWriter> writer;
        if (!database->IsSQLBased()) {
            qint64 held = 0;
            std::unique_ptr<TRowReader> count = database->OpenRowReader(
                QStringLiteral("SELECT count(*) FROM ") + m_tableName, {}, m_tableName);
            TRawValue value;
            if (count && count->Next(&value) && value.Storage == TRawValue::Integer)
                held = value.Int;
            count.reset();
            // A load of at least half as many rows as the table holds (a full index
            // build, into an empty table or over the old one) makes the word-order index
            // again after the rows: one sort instead of a scattered update per row
            // deleted and inserted. The old rows go after the index is put aside.
            writer = database->OpenRowWriter(m_tableName, {fnID_, fnType_, fnWord_, fnCount_},
                                             liveRows > 0 && 2 * qint64(liveRows) >= held, m_tableName);
            if (writer && held > 0) {
                for (int a : articles)
                    DeleteRows(database, bulk->IDs.at(a));
            }
        }
        if (writer) {
            TRawValue values[4];
            for (int a : articles) {
                const QByteArray& id = idTexts[size_t(a)];
                values[0] = TextValue(id.constData(), size_t(id.size()));
                const auto [from, to] = rowsOf(a);
                for (size_t r = from; r < to; ++r) {
                    const TBulk::Row& row = bulk->Rows[r];
                    values[1] = IntegerValue(row.Type);
                    values[2] = TextValue(text + row.WordAt, row.WordLength);
                    values[3] = IntegerValue(row.Count);
                    writer->Add(values);
                }
            }
            writer->Finish();
            return;
        }
        // SQL servers: article by article, as StoreWords writes them.
        for (int a : articles) {
            const QString& id = bulk->IDs.at(a);
            DeleteRows(database, id);
            QStringList words;
            QList<int> types, counts;
            const auto [from, to] = rowsOf(a);
            for (size_t r = from; r < to; ++r) {
                const TBulk::Row& row = bulk->Rows[r];
                words << QString::fromUtf8(text + row.WordAt, qsizetype(row.WordLength));
                types << row.Type;
                counts << row.Count;
            }
            InsertByStatements(database, id, words, types, counts);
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
        const QString id = reader->TextOf(values[0], 0);
        const int count = values[1].Storage == TRawValue::Null ? 0 : reader->IntOf(values[1], 1);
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
