#include "services/zorvwordsearcher.h"

#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/shell/trace.h"
#include "platform/core/exception.h"
#include "data/schema/zorvtables.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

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
    m_lookupTable = new TTable(this);
    PrepareTable(m_rangeTable);
    PrepareTable(m_lookupTable);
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
    const QString insert = QStringLiteral("INSERT INTO ") + m_tableName + QStringLiteral(" (") + fnWord_
        + QStringLiteral(", ") + fnID_ + QStringLiteral(", ") + fnType_ + QStringLiteral(", ") + fnCount_
        + QStringLiteral(") VALUES (?, ?, ?, ?)");
    InTransaction(database, [&] {
        DeleteRows(database, id);
        for (int i = 0; i < Words.Count(); ++i) {
            QString word;
            int type = 0;
            Words.SplitKey(Words.Strings(i), word, type);
            database->Execute(insert, {word, id, type, Words.GetWeight(i)});
        }
    });
}

TDataSet* TZorvWordSearcher::LoadWordMatches(const QString& Word, int Type)
{
    if (IsSQL) {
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
        return m_query;
    }
    m_rangeTable->SetRange({Word, Type}, {Word, Type});
    WriteTrace(QStringLiteral("LoadWordMatches"), QStringLiteral("Word:") + Word + QStringLiteral(", idType:")
                   + QString::number(Type) + QStringLiteral(", RecordCount=")
                   + QString::number(m_rangeTable->RecordCount()));
    return m_rangeTable;
}

void TZorvWordSearcher::MatchWord(const QString& Word, int Type, const QStringList& OtherWords, int Factor)
{
    const QString word = IndexWord(Word);
    if (word.isEmpty())
        return;
    TDataSet* rows = LoadWordMatches(word, Type);
    WriteTrace(QStringLiteral("MatchWord"),
               QStringLiteral("After Range dset.recordcount=") + QString::number(rows->RecordCount()));
    const int factor = qMax(Factor, 1);
    TField* idField = rows->FieldByName(fnID_);
    TField* countField = rows->FieldByName(fnCount_);
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const QString id = idField->AsString();
        bool accepted = true;
        for (const QString& other : OtherWords) {
            if (!m_lookupTable->FindKey({id, Type, IndexWord(other)})) {
                accepted = false;
                break;
            }
        }
        if (accepted)
            Matches.AddWeight(id, 0, factor * countField->AsInteger());
    }
}

void TZorvWordSearcher::LoadKeyWordSearch(const QString& Text, int Type, int Mode, int Factor)
{
    QStringList words;
    SplitWords(Text, words);
    WriteTrace(QStringLiteral("LoadKeyWordSearch"), QStringLiteral("Start"));
    if (words.isEmpty())
        return;

    if (!m_lookupTable->Active()) {
        m_lookupTable->SetIndexFieldNames(QString());
        m_lookupTable->Open();
    }
    m_rangeTable->Close();
    m_rangeTable->SetIndexFieldNames(fnWord_ + QLatin1Char(';') + fnType_ + QLatin1Char(';') + fnID_);
    m_rangeTable->Open();
    CloseOnExit closeRange{m_rangeTable};
    WriteTrace(QStringLiteral("LoadKeyWordSearch"),
               QStringLiteral("PWordSearchTable.recordCount: ") + QString::number(m_lookupTable->RecordCount()));
    WriteTrace(QStringLiteral("LoadKeyWordSearch"),
               QStringLiteral("PWordTable.recordCount: ") + QString::number(m_rangeTable->RecordCount()));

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
