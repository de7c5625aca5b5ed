#include "services/knowbase.h"

#include "data/generalroutines.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "data/shared/zorvuniqueid.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "services/printdetail.h"
#include "services/webtext.h"
#include "services/zorvwordsearcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <cmath>

QString ArticlePath;

const QString TZorvKnowledge::PromptText = QStringLiteral("Type your Keywords or Question here and press Search Now");
const int TZorvKnowledge::DateOptions[5] = {3, 7, 14, 30, 90};

namespace {

const QString CR = QStringLiteral("\r");

QString Enc(const QString& Text) { return EncodeHtmlText(Text); }

QStringList ReadLines(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"") + FileName + QStringLiteral("\". ") + file.errorString());
    return SplitProducedLines(QString::fromUtf8(file.readAll()));
}

// Runs of blanks as one blank.
QString SqueezeBlanks(const QString& Text)
{
    QString out;
    out.reserve(Text.size());
    for (QChar c : Text) {
        if (c == QLatin1Char(' ') && out.endsWith(QLatin1Char(' ')))
            continue;
        out += c;
    }
    return out;
}

bool EndsWithBreak(const QString& Text)
{
    return Text.endsWith(QLatin1Char(' ')) || Text.endsWith(QLatin1Char('\r')) || Text.endsWith(QLatin1Char('\n'));
}

// Appends a piece of document text: one blank between pieces unless one side already
// has a blank or a line break there.
void AppendPiece(QString& Text, const QString& Piece)
{
    if (Piece.isEmpty())
        return;
    if (!Text.isEmpty() && !EndsWithBreak(Text) && !Piece.startsWith(QLatin1Char(' ')) &&
        !Piece.startsWith(QLatin1Char('\r')) && !Piece.startsWith(QLatin1Char('\n')))
        Text += QLatin1Char(' ');
    Text += Piece;
}

bool CreateSchemaTable(const QString& TableName, const QString& DatabaseName, const QString& SessionName)
{
    try {
        TTable table;
        table.SetSessionName(SessionName);
        table.SetDatabaseName(DatabaseName);
        table.SetTableName(TableName);
        DefineSchemaTable(&table, TableName);
        if (IsSQL) {
            TQuery query;
            query.SetSessionName(SessionName);
            query.SetDatabaseName(DatabaseName);
            TTableCreate creator;
            creator.Query = &query;
            creator.CreateTable(&table, TableName, false, true, QString(), TableName);
            creator.CreateIndexes(&table, TableName, true, QString());
        } else {
            // The engine would replace an existing table with an empty one; an upgrade that
            // runs twice must not lose the articles.
            if (table.Exists()) {
                WriteTrace(QStringLiteral("Knowledge Base"), TableName + QStringLiteral(" exists already"));
                return false;
            }
            table.CreateTable();
        }
        return true;
    } catch (const Exception& e) {
        // The upgrade reports the table as not created; the trace says why.
        TraceIgnored(QStringLiteral("Knowledge Base"), e);
        return false;
    }
}

QString QuotedIDList(const QStringList& IDs)
{
    if (IDs.isEmpty())
        return QStringLiteral("''");
    QStringList quoted;
    quoted.reserve(IDs.size());
    for (const QString& id : IDs)
        quoted.append(QuoteSQLString(id));
    return quoted.join(QStringLiteral(", "));
}

// The document file of a row: its name only, so a stored value never reaches outside
// the article directory.
QString DocumentFileName(const QString& Stored) { return QFileInfo(Stored).fileName(); }

TDateTime ToDosPrecision(const QDateTime& Time)
{
    if (!Time.isValid())
        return 0;
    const QDateTime local = Time.toLocalTime();
    const QDate d = local.date();
    if (d.year() < 1980 || d.year() > 2107)
        return 0;
    const QTime t = local.time();
    return DateTimeFromQDateTime(QDateTime(d, QTime(t.hour(), t.minute(), t.second() / 2 * 2)));
}

} // namespace

void InitArticlePath(const QString& WebDir)
{
    QString dir = WebDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    ArticlePath = dir + QStringLiteral("KBase/Docs/");
    WriteTrace(QStringLiteral("ArticlePath"), ArticlePath);
    if (!QFileInfo(ArticlePath).isDir())
        QDir().mkpath(ArticlePath);
}

bool CreateKnowBaseTable(const QString& DatabaseName, const QString& SessionName)
{
    return CreateSchemaTable(tnKnowBase, DatabaseName, SessionName);
}

bool CreateKnowTypeTable(const QString& DatabaseName, const QString& SessionName)
{
    return CreateSchemaTable(tnKnowType, DatabaseName, SessionName);
}

bool IsKnowBaseTable(const QString& TableName)
{
    return TableName.compare(QLatin1String("KnowBase"), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------- file times

void TZorvFileTimes::ReadFileTimes(const QString& Path)
{
    const QFileInfo info(Path);
    if (!info.isFile()) {
        CreationTime = LastAccessTime = LastWriteTime = 0;
        return;
    }
    CreationTime = ToDosPrecision(info.birthTime());
    LastAccessTime = ToDosPrecision(info.lastRead());
    LastWriteTime = ToDosPrecision(info.lastModified());
}

void TZorvFileTimes::WriteFileTimes(const QString& Path) const
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return;
    if (LastAccessTime > 0)
        file.setFileTime(QDateTimeFromDateTime(LastAccessTime), QFileDevice::FileAccessTime);
    if (LastWriteTime > 0)
        file.setFileTime(QDateTimeFromDateTime(LastWriteTime), QFileDevice::FileModificationTime);
}

// ---------------------------------------------------------------- engine

TZorvKnowledge::TZorvKnowledge(QObject* Owner, const QString& ServerDir, const QString& Session,
                               const QString& Database)
    : QObject(Owner),
      SessionName(Session),
      DatabaseName(Database),
      ArticleTimes(new TZorvFileTimes(this)),
      m_searchTable(new TFilterTable(this)),
      m_words(new TZorvWordSearcher(this, Session, Database, tnKnowSrch)),
      m_uniqueID(new TZorvUniqueID(this)),
      m_compareTimes(new TZorvFileTimes(this)),
      m_query(new TQuery(this))
{
    m_query->SetSessionName(SessionName);
    m_query->SetDatabaseName(DatabaseName);
    PostedSearchType = QStringLiteral("KEYWORD");
    PostedKeywordSelection = QStringLiteral("ANY");
    PostedDateOption = QStringLiteral("3");
    PostedSearchOption = QStringLiteral("FULL");
    PostedDisplayOption = QStringLiteral("EXCERPTS");
    const QString own = QDir(ServerDir).filePath(QStringLiteral("Template/Web"));
    TemplatePath = !ServerDir.isEmpty() && QFileInfo(own).isDir() ? own + QLatin1Char('/')
                                                                  : InstalledTemplateDir() + QStringLiteral("Web/");
    WriteTrace(QStringLiteral("TZorvKnowledge"), QStringLiteral("TemplatePath=") + TemplatePath);
    m_queryTemplate = ReadLines(TemplatePath + QStringLiteral("KnowQry.htm"));
    m_listTemplate = ReadLines(TemplatePath + QStringLiteral("KnowList.htm"));
    WriteTrace(QStringLiteral("TZorvKnowledge"), QStringLiteral("Create"));
}

TZorvKnowledge::~TZorvKnowledge() = default;

int TZorvKnowledge::MatchCount() const { return m_words->Matches.Count(); }
QString TZorvKnowledge::MatchID(int Index) const { return m_words->Matches.Strings(Index); }
int TZorvKnowledge::MatchWeight(int Index) const { return m_words->Matches.GetWeight(Index); }

void TZorvKnowledge::SetArticleTable(TTable* Table)
{
    m_articleTable = Table;
    m_uniqueID->SetDataset(Table);
    m_uniqueID->IDFieldName = fnArticle_ID_;
    m_uniqueID->IndexFieldNames = fnArticle_ID_;
    m_uniqueID->IDFormat = QStringLiteral("%6.6d");
}

void TZorvKnowledge::SetKnowBaseFieldFlags(TDataSet* DataSet)
{
    for (const QString& name : {fnArticle_ID_, fnTitle_, fnFile_Created_, fnFile_Modified_, fnUpdated_, fnHit_Count_,
                                fnKeyWords_, fnPlain_Text_, fnWord_Count_}) {
        if (TField* f = DataSet->FindField(name))
            f->SetReadOnly(true);
    }
    for (const QString& name : {fnFile_Path_, fnCopy_Path_, fnUseful_Query_Count_, fnUseful_Count_}) {
        if (TField* f = DataSet->FindField(name))
            f->SetTag(f->Tag() | 0x8000);
    }
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        if (DataSet->Fields(i)->Tag() & 0x8000)
            DataSet->Fields(i)->SetVisible(false);
    }
}

void TZorvKnowledge::SetArticleFieldFlags()
{
    if (m_articleTable)
        SetKnowBaseFieldFlags(m_articleTable);
}

void TZorvKnowledge::SetFieldValue(const QString& FieldName, const QVariant& Value)
{
    TField* field = m_articleTable->FieldByName(FieldName);
    const bool readOnly = field->ReadOnly();
    field->SetReadOnly(false);
    try {
        field->SetValue(Value);
    } catch (const Exception&) {
        field->SetReadOnly(readOnly);
        throw;
    }
    field->SetReadOnly(readOnly);
}

QString TZorvKnowledge::FieldText(const QString& FieldName) const
{
    return m_articleTable->FieldByName(FieldName)->AsString();
}

QStringList TZorvKnowledge::HtmlPlainText(const QStringList& Lines)
{
    QString text;
    bool inTag = false;
    bool inScript = false;
    for (const QString& raw : Lines) {
        const QString line = BreakHtmlLines(SqueezeBlanks(raw));
        QString piece;
        auto flush = [&] {
            AppendPiece(text, DecodeHtmlText(piece));
            piece.clear();
        };
        qsizetype i = 0;
        const qsizetype n = line.size();
        while (i < n) {
            if (inScript) {
                const qsizetype end = line.indexOf(QLatin1String("</script>"), i, Qt::CaseInsensitive);
                if (end < 0) {
                    i = n;
                    break;
                }
                i = end + 9;
                inScript = false;
                continue;
            }
            if (inTag) {
                const qsizetype end = line.indexOf(QLatin1Char('>'), i);
                if (end < 0) {
                    i = n;
                    break;
                }
                i = end + 1;
                inTag = false;
                continue;
            }
            const QChar c = line.at(i);
            if (c != QLatin1Char('<')) {
                piece += c;
                ++i;
                continue;
            }
            flush();
            if (line.mid(i, 7).compare(QLatin1String("<script"), Qt::CaseInsensitive) == 0) {
                inScript = true;
                i += 7;
            } else {
                inTag = true;
                ++i;
            }
        }
        flush();
    }
    QStringList lines = SplitProducedLines(text);
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    return lines;
}

QString TZorvKnowledge::HtmlTitle(const QStringList& Lines)
{
    // The pieces of a title over several lines meet at one blank, whatever blanks the
    // lines had there.
    QStringList pieces;
    bool inTitle = false;
    for (const QString& line : Lines) {
        QString rest = line;
        if (!inTitle) {
            const qsizetype at = rest.indexOf(QLatin1String("<title>"), 0, Qt::CaseInsensitive);
            if (at < 0)
                continue;
            rest = rest.mid(at + 7);
            inTitle = true;
        }
        const qsizetype end = rest.indexOf(QLatin1String("</title>"), 0, Qt::CaseInsensitive);
        const QString piece = (end < 0 ? rest : rest.left(end)).trimmed();
        if (!piece.isEmpty())
            pieces.append(piece);
        if (end >= 0)
            break;
    }
    return DecodeHtmlText(pieces.join(QLatin1Char(' ')));
}

QString TZorvKnowledge::Excerpt(const QString& PlainText)
{
    QString text = PlainText.left(200);
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
    if (blank < 0)
        return QStringLiteral("...");
    text.truncate(blank + 1);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text + QStringLiteral("...");
}

void TZorvKnowledge::LoadArticleFile(const QString& Path)
{
    ArticleLines = ReadLines(Path);
    PlainLines = ArticleLines;
    IsHtml = IsHtmlFile(Path);
    if (IsHtml) {
        PlainLines = HtmlPlainText(ArticleLines);
        ArticleTitle = HtmlTitle(ArticleLines);
    } else {
        ArticleTitle.clear();
        for (const QString& line : ArticleLines) {
            if (!line.trimmed().isEmpty()) {
                ArticleTitle = line.trimmed();
                break;
            }
        }
    }
    ArticleTimes->ReadFileTimes(Path);
    if (m_articleTable->State() == dsInsert) {
        SetFieldValue(fnCopy_Path_, Path);
        const QString id = FieldText(fnArticle_ID_).trimmed();
        // No shared "KB_.htm": the name waits for the ID (UpdateArticle sets it again).
        SetFieldValue(fnFile_Path_, id.isEmpty() ? QVariant() : QVariant(QStringLiteral("KB_") + id + (IsHtml ? QStringLiteral(".htm") : QStringLiteral(".txt"))));
    }
    SetFieldValue(fnPlain_Text_, PlainLines.join(QStringLiteral("\r\n")));
    m_words->ClearWords();
    m_words->AddLinesWords(PlainLines, wtText);
    SetFieldValue(fnWord_Count_, m_words->WordCount());
    SetFieldValue(fnTitle_, ArticleTitle.left(254));
}

void TZorvKnowledge::ReadArticleInfo()
{
    ArticleTimes->CreationTime = m_articleTable->FieldByName(fnFile_Created_)->AsDateTime();
    ArticleTimes->LastWriteTime = m_articleTable->FieldByName(fnFile_Modified_)->AsDateTime();
    ArticleTitle = FieldText(fnTitle_);
    ArticleKeywords = FieldText(fnKeyWords_);
    ArticleType = FieldText(fnArticle_Type_);
}

bool TZorvKnowledge::ArticleChanged()
{
    m_compareTimes->ReadFileTimes(ArticlePath + DocumentFileName(FieldText(fnFile_Path_)));
    // Stored times may carry rounding of the date-time column; the times are kept to two
    // seconds, so anything below one second is the same time.
    return std::fabs(m_compareTimes->LastWriteTime - ArticleTimes->LastWriteTime) > 1.0 / SecsPerDay ||
           FieldText(fnKeyWords_) != ArticleKeywords || FieldText(fnArticle_Type_) != ArticleType;
}

void TZorvKnowledge::UpdateArticle()
{
    const QString id = FieldText(fnArticle_ID_).trimmed();
    if (m_articleTable->State() == dsInsert) {
        if (id.isEmpty())
            throw Exception(QStringLiteral("The article has no ID yet, so its document cannot be saved."));
        const QString fileName = QStringLiteral("KB_") + id + (IsHtml ? QStringLiteral(".htm") : QStringLiteral(".txt"));
        SetFieldValue(fnFile_Path_, fileName);
        const QString path = ArticlePath + fileName;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(ArticleLines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n") < 0 || !file.commit())
            throw Exception(QStringLiteral("Cannot write the article document ") + path + QStringLiteral(": ") +
                            file.errorString());
        ArticleTimes->WriteFileTimes(path);
    } else {
        const QString path = ArticlePath + DocumentFileName(FieldText(fnFile_Path_));
        if (!QFileInfo(path).isFile() || !ArticleChanged())
            return;
        LoadArticleFile(path);
    }
    SetFieldValue(fnFile_Created_, ArticleTimes->CreationTime);
    SetFieldValue(fnFile_Modified_, ArticleTimes->LastWriteTime);
    m_words->ClearWords();
    m_words->AddLinesWords(PlainLines, wtText);
    SetFieldValue(fnWord_Count_, m_words->WordCount());
    m_words->AddTextWords(ArticleTitle, wtTitle);
    ArticleKeywords = FieldText(fnKeyWords_);
    m_words->AddTextWords(ArticleKeywords, wtKeyword);
    m_words->StoreWords(id);
    SetFieldValue(fnUpdated_, Now());
}

void TZorvKnowledge::DeleteArticle()
{
    const QString id = FieldText(fnArticle_ID_).trimmed();
    const QString fileName = DocumentFileName(FieldText(fnFile_Path_));
    m_articleTable->Delete();
    ArticleLines.clear();
    PlainLines.clear();
    if (id.isEmpty())
        return;
    if (!fileName.isEmpty() && QFileInfo::exists(ArticlePath + fileName) && !QFile::remove(ArticlePath + fileName))
        WriteTrace(QStringLiteral("DeleteArticle"), QStringLiteral("Cannot delete ") + ArticlePath + fileName);
    m_words->DeleteWords(id);
}

void TZorvKnowledge::ActivateSearchTable()
{
    m_searchTable->Close();
    m_searchTable->SetSessionName(SessionName);
    m_searchTable->SetDatabaseName(DatabaseName);
    m_searchTable->SetTableName(tnKnowBase);
    m_searchTable->SetIndexName(QString());
    m_searchTable->Open();
    WriteTrace(QStringLiteral("ActivateSearchTable"),
               QStringLiteral("TableName=%1, IndexName=%2, SessionName=%3, DatabaseName=%4, RecordCount=%5")
                   .arg(m_searchTable->TableName(), m_searchTable->IndexName(), SessionName, DatabaseName)
                   .arg(m_searchTable->RecordCount()));
}

void TZorvKnowledge::IncrementCounter(const QString& FieldName)
{
    try {
        m_searchTable->Edit();
        TField* field = m_searchTable->FieldByName(FieldName);
        field->SetAsInteger(field->AsInteger() + 1);
        m_searchTable->Post();
    } catch (const Exception& e) {
        // A counter is a statistic: a busy row must never keep an article from showing.
        if (m_searchTable->State() != dsBrowse)
            m_searchTable->Cancel();
        TraceIgnored(QStringLiteral("IncrementCounter"), e);
    }
}

// ---------------------------------------------------------------- search

TDataSet* TZorvKnowledge::RunQuery(const QString& SQL, const QString& Category)
{
    WriteTrace(Category, SQL);
    m_query->Close();
    m_query->SetSQLText(SQL);
    m_query->Open();
    return m_query;
}

void TZorvKnowledge::LoadMatchFromPost(const QStringList& Posted)
{
    WriteTrace(QStringLiteral("LoadMatchFromPost:"), Posted.join(QLatin1Char('\n')));
    auto value = [&](const QString& key, QString& out) {
        for (const QString& line : Posted) {
            if (line.startsWith(key + QLatin1Char('='))) {
                out = line.mid(key.size() + 1);
                return true;
            }
        }
        return false;
    };
    QString v;
    if (value(QStringLiteral("ARTICLETYPE"), v)) {
        bool ok = false;
        ArticleTypeIndex = v.trimmed().toInt(&ok);
        if (!ok || ArticleTypeIndex < 0)
            ArticleTypeIndex = 0;
    }
    if (value(QStringLiteral("QUERY"), v))
        QueryText = v == PromptText ? QString() : v;
    if (value(QStringLiteral("SEARCHTYPE"), PostedSearchType)) {
        SearchType = PostedSearchType.compare(QLatin1String("ARTICLE"), Qt::CaseInsensitive) == 0 ? kstArticle
                     : PostedSearchType.compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0  ? kstDate
                                                                                                  : kstKeyword;
    }
    if (value(QStringLiteral("KEYWORDSELECTION"), PostedKeywordSelection)) {
        KeywordSelection = PostedKeywordSelection.compare(QLatin1String("ALL"), Qt::CaseInsensitive) == 0 ? kksAll
                           : PostedKeywordSelection.compare(QLatin1String("EXACT"), Qt::CaseInsensitive) == 0 ? kksExact
                                                                                                              : kksAny;
        KeywordMode = KeywordSelection == kksAny ? 0 : 1;
    }
    if (value(QStringLiteral("DATEOPTION"), PostedDateOption)) {
        bool ok = false;
        DateDays = PostedDateOption.trimmed().toInt(&ok);
        if (!ok)
            DateDays = 3;
    }
    if (value(QStringLiteral("SEARCHOPTION"), PostedSearchOption))
        SearchFull = PostedSearchOption == QLatin1String("FULL");
    if (value(QStringLiteral("DISPLAYOPTION"), PostedDisplayOption))
        ShowExcerpts = PostedDisplayOption == QLatin1String("EXCERPTS");
    BackAction = 0;
    if (value(QStringLiteral("BACKTOQUERY"), v) && !v.isEmpty())
        BackAction = 1;
    else if (value(QStringLiteral("BACKTOLIST"), v) && !v.isEmpty())
        BackAction = 2;
    Page = 1;
    if (value(QStringLiteral("PAGE"), v)) {
        bool ok = false;
        const int page = v.trimmed().toInt(&ok);
        Page = ok ? page : 1;
    }
    WriteTrace(QStringLiteral("LoadMatchFromPost"),
               QStringLiteral("Backaction=%1QueryValue=").arg(BackAction) + QueryText);
    if (BackAction == 0 && (!QueryText.trimmed().isEmpty() || SearchType == kstDate)) {
        Search();
        Paginate();
        LoadMatchingDocuments();
    } else if (BackAction != 1) {
        Paginate();
        LoadMatchingDocuments();
    }
    QStringList matches;
    for (int i = 0; i < MatchCount(); ++i)
        matches.append(QStringLiteral("%1=%2").arg(MatchID(i)).arg(MatchWeight(i)));
    WriteTrace(QStringLiteral("LoadMatchFromPost Post Complete:"), matches.join(QLatin1Char('\n')));
}

void TZorvKnowledge::LoadArticleTypes()
{
    ArticleTypes.clear();
    // In the order of the type index, letter case ignored, so that a posted type number
    // names the type the page offered.
    TDataSet* rows = RunQuery(QStringLiteral("select ") + fnArticle_Type_ + QStringLiteral(" from ") + tnKnowType +
                                  QStringLiteral(" where ") + fn_Inactive + QStringLiteral("= 0 order by lower(") +
                                  fnArticle_Type_ + QStringLiteral(")"),
                              QStringLiteral("LoadArticleTypes"));
    for (rows->First(); !rows->Eof(); rows->Next())
        ArticleTypes.append(rows->Fields(0)->AsString());
    m_query->Close();
    WriteTrace(QStringLiteral("Article Types"), ArticleTypes.join(QLatin1Char(',')));
}

void TZorvKnowledge::Search()
{
    TZorvWeightList& matches = m_words->Matches;
    m_words->ClearMatches();
    const QString query = QueryText.toLower();
    LoadArticleTypes();
    const QString typeName =
        ArticleTypeIndex >= 1 && ArticleTypeIndex <= ArticleTypes.size() ? ArticleTypes.at(ArticleTypeIndex - 1) : QString();
    int type = SearchType;
    if (type == kstDate && !query.trimmed().isEmpty())
        type = kstKeyword;
    else if (type != kstDate)
        DateDays = 0;

    if (type == kstArticle) {
        bool ok = false;
        const int number = query.trimmed().toInt(&ok);
        const QString id = Format(QStringLiteral("%6.6d"), {ok ? number : 0});
        TDataSet* rows = RunQuery(QStringLiteral("Select ") + fnArticle_ID_ + QStringLiteral(" from ") + tnKnowBase +
                                      QStringLiteral(" where ") + fnArticle_ID_ + QStringLiteral(" = ") + QuoteSQLString(id),
                                  QStringLiteral("ArticleSearch"));
        if (!rows->IsEmpty())
            matches.AddWeight(id, 0, ArticleIDWeight);
    } else if (type == kstDate) {
        DateSearch(typeName);
    } else {
        const int mode = KeywordSelection == kksExact ? smAllWords : KeywordMode;
        m_words->LoadKeyWordSearch(query, wtKeyword, mode, 1);
        m_words->LoadKeyWordSearch(query, wtTitle, mode, 1);
        if (SearchFull)
            m_words->LoadKeyWordSearch(query, wtText, mode, 1);
        if (KeywordSelection == kksExact)
            KeepFiltered(typeName, SearchFull, query);
        else if (!typeName.isEmpty() || DateDays > 0)
            KeepFiltered(typeName, false, QString());
    }
    m_query->Close();
    DropInactive();
    m_words->TrimMatches();
}

// The scan of the matched articles: every one that passes the type, the day limit and the
// exact text gets FilterWeight added; the others are dropped.
void TZorvKnowledge::KeepFiltered(const QString& TypeName, bool SearchText, const QString& ExactText)
{
    TZorvWeightList& matches = m_words->Matches;
    QStringList ids;
    for (int i = 0; i < matches.Count(); ++i)
        ids.append(matches.Strings(i));
    QString fields = fnArticle_ID_ + QStringLiteral(", ") + fnArticle_Type_ + QStringLiteral(", ") + fnUpdated_ +
                     QStringLiteral(", ") + fnTitle_;
    if (!ExactText.isEmpty() && SearchText)
        fields += QStringLiteral(", ") + fnPlain_Text_;
    TDataSet* rows = RunQuery(QStringLiteral("Select ") + fields + QStringLiteral(" from ") + tnKnowBase +
                                  QStringLiteral(" where ") + fnArticle_ID_ + QStringLiteral(" IN (") + QuotedIDList(ids) +
                                  QLatin1Char(')'),
                              QStringLiteral("GetIDScanDataset"));
    const TDateTime since = Date() - DateDays;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        if (!TypeName.isEmpty() &&
            rows->FieldByName(fnArticle_Type_)->AsString().compare(TypeName, Qt::CaseInsensitive) != 0)
            continue;
        if (DateDays > 0 && rows->FieldByName(fnUpdated_)->AsDateTime() < since)
            continue;
        if (!ExactText.isEmpty()) {
            const bool inTitle = rows->FieldByName(fnTitle_)->AsString().toLower().contains(ExactText);
            const bool inText = SearchText && rows->FieldByName(fnPlain_Text_)->AsString().toLower().contains(ExactText);
            if (!inTitle && !inText)
                continue;
        }
        matches.AddWeight(rows->FieldByName(fnArticle_ID_)->AsString(), 0, FilterWeight);
    }
    for (int i = matches.Count() - 1; i >= 0; --i) {
        if (matches.GetWeight(i) < FilterWeight)
            matches.Delete(i);
    }
}

void TZorvKnowledge::DateSearch(const QString& TypeName)
{
    TDataSet* rows = RunQuery(QStringLiteral("Select ") + fnArticle_ID_ + QStringLiteral(", ") + fnUpdated_ +
                                  QStringLiteral(", ") + fnArticle_Type_ + QStringLiteral(" from ") + tnKnowBase,
                              QStringLiteral("GetDateScanDataset"));
    const TDateTime since = Date() - DateDays;
    const TDateTime until = Date() + 1;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const TDateTime updated = rows->FieldByName(fnUpdated_)->AsDateTime();
        if (DateDays > 0 && (updated < since || updated > until))
            continue;
        if (!TypeName.isEmpty() &&
            rows->FieldByName(fnArticle_Type_)->AsString().compare(TypeName, Qt::CaseInsensitive) != 0)
            continue;
        m_words->Matches.AddWeight(rows->FieldByName(fnArticle_ID_)->AsString(), 0, int(std::floor(updated)));
    }
}

// Inactive articles never show in results, on SQL servers and local tables alike.
void TZorvKnowledge::DropInactive()
{
    TZorvWeightList& matches = m_words->Matches;
    if (matches.Count() == 0)
        return;
    TDataSet* rows = RunQuery(QStringLiteral("Select ") + fnArticle_ID_ + QStringLiteral(" from ") + tnKnowBase +
                                  QStringLiteral(" where ") + fn_Inactive + QStringLiteral(" <> 0"),
                              QStringLiteral("InactiveArticles"));
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const int at = matches.IndexOf(rows->Fields(0)->AsString().toLower());
        if (at >= 0)
            matches.Delete(at);
    }
    m_query->Close();
}

void TZorvKnowledge::Paginate()
{
    const int size = ShowExcerpts ? 10 : 20;
    const int count = MatchCount();
    if (count == 0) {
        PreviousPage = NextPage = FirstIndex = LastIndex = 0;
        return;
    }
    const int lastPage = (count + size - 1) / size;
    Page = qBound(1, Page, lastPage);
    PreviousPage = Page - 1;
    NextPage = Page * size < count ? Page + 1 : 0;
    FirstIndex = (Page - 1) * size;
    LastIndex = qMin(Page * size - 1, count - 1);
}

void TZorvKnowledge::LoadMatchingDocuments()
{
    WriteTrace(QStringLiteral("LoadMatchingDocuments:"), QueryText);
    MatchTitles.clear();
    MatchExcerpts.clear();
    if (MatchCount() == 0)
        return;
    QStringList ids;
    for (int i = FirstIndex; i <= LastIndex && i < MatchCount(); ++i)
        ids.append(MatchID(i));
    QString fields = fnArticle_ID_ + QLatin1Char(',') + fnTitle_;
    if (ShowExcerpts)
        fields += QLatin1Char(',') + fnPlain_Text_;
    TDataSet* rows = RunQuery(QStringLiteral("Select ") + fields + QStringLiteral(" from ") + tnKnowBase +
                                  QStringLiteral(" where ") + fnArticle_ID_ + QStringLiteral(" IN (") + QuotedIDList(ids) +
                                  QLatin1Char(')'),
                              QStringLiteral("LoadInfoFromQuery"));
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const QString id = rows->Fields(0)->AsString();
        MatchTitles.append(id + QLatin1Char('=') + rows->Fields(1)->AsString());
        if (ShowExcerpts)
            MatchExcerpts.append(id + QLatin1Char('=') + Excerpt(rows->Fields(2)->AsString()));
    }
    m_query->Close();
}

// ---------------------------------------------------------------- documents

void TZorvKnowledge::SetCurrentDocument(const QString& ArticleID)
{
    DocumentLines.clear();
    ArticleDocumentLines.clear();
    CurrentDocumentFile.clear();
    CurrentDocumentID = ArticleID;
    WriteTrace(QStringLiteral("SetCurrentDocument"), ArticleID);
    if (ArticleID.isEmpty())
        return;
    QString path;
    try {
        ActivateSearchTable();
        if (!m_searchTable->FindKey({ArticleID}))
            return;
        path = ArticlePath + DocumentFileName(m_searchTable->FieldByName(fnFile_Path_)->AsString());
        if (!QFileInfo(path).isFile())
            throw Exception(QStringLiteral("Document not found: ") + path);
        WriteTrace(QStringLiteral("SetCurrentDocument"), QStringLiteral("PDocumentPath=") + path);
        QStringList lines = ReadLines(path);
        if (!IsHtmlFile(path))
            lines = SplitProducedLines(TextToHtmlLines(lines.join(QStringLiteral("\r\n"))) + QStringLiteral("<BR>"));
        int position = -1;
        bool htmlTag = false;
        for (int i = 0; i < lines.size(); ++i) {
            const QString lower = lines.at(i).toLower();
            if (lower.contains(QLatin1String("</html>"))) {
                position = i;
                htmlTag = true;
            } else if (lower.contains(QLatin1String("<html>"))) {
                htmlTag = true;
            }
        }
        ArticleDocumentLines = lines;
        QList<QPair<QString, QString>> back{{QStringLiteral("BACKTOLIST"), QStringLiteral("Back")}};
        back += HiddenFields();
        back.append({QStringLiteral("PAGE"), QStringLiteral("1")});
        const QString form = QStringLiteral("      <p><a href=\"") + Enc(FormLink(QStringLiteral("knowledgelist"), back))
                             + QStringLiteral("\">Back</a></p>\r");
        const QString block = htmlTag ? QStringLiteral("<p></p>") + form
                                      : QStringLiteral("</HTML><HTML>") + form + QStringLiteral("</HTML>");
        if (position < 0)
            lines.append(block);
        else
            lines.insert(position, block);
        DocumentLines = lines;
        CurrentDocumentFile = path;
        IncrementCounter(fnHit_Count_);
    } catch (const Exception&) {
        CurrentDocumentID.clear();
        CurrentDocumentFile.clear();
        DocumentLines.clear();
        throw;
    }
}

QString TZorvKnowledge::GetDocumentTitle() const
{
    for (const QString& line : MatchTitles) {
        if (line.startsWith(CurrentDocumentID + QLatin1Char('=')))
            return CurrentDocumentID + QLatin1Char(' ') + line.mid(CurrentDocumentID.size() + 1);
    }
    return CurrentDocumentID + QLatin1Char(' ');
}

void TZorvKnowledge::GetDocumentLines(QStringList& List) const { List.append(DocumentLines); }

// ---------------------------------------------------------------- pages

QString TZorvKnowledge::FormLink(const QString& Action, const QList<QPair<QString, QString>>& Fields)
{
    QStringList pairs;
    for (const auto& field : Fields)
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(field.first)) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(field.second)));
    return Action + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}

QStringList TZorvKnowledge::LinkFields(const QString& Link)
{
    QStringList lines;
    const qsizetype at = Link.indexOf(QLatin1Char('?'));
    if (at < 0)
        return lines;
    for (const QString& pair : Link.mid(at + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? pair : pair.left(eq);
        const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
        lines.append(QUrl::fromPercentEncoding(name.toLatin1()) + QLatin1Char('=')
                     + QUrl::fromPercentEncoding(value.toLatin1()));
    }
    return lines;
}

QList<QPair<QString, QString>> TZorvKnowledge::HiddenFields() const
{
    return {{QStringLiteral("ARTICLETYPE"), QString::number(ArticleTypeIndex)},
            {QStringLiteral("QUERY"), QueryText},
            {QStringLiteral("SEARCHTYPE"), PostedSearchType},
            {QStringLiteral("KEYWORDSELECTION"), PostedKeywordSelection},
            {QStringLiteral("DATEOPTION"), PostedDateOption},
            {QStringLiteral("SEARCHOPTION"), PostedSearchOption},
            {QStringLiteral("DISPLAYOPTION"), PostedDisplayOption}};
}

QList<QPair<QString, QString>> TZorvKnowledge::QueryFields() const
{
    const QString searchType = SearchType == kstArticle ? QStringLiteral("ARTICLE")
                               : SearchType == kstDate  ? QStringLiteral("DATE")
                                                        : QStringLiteral("KEYWORD");
    const QString selection = KeywordSelection == kksAll     ? QStringLiteral("ALL")
                              : KeywordSelection == kksExact ? QStringLiteral("EXACT")
                                                             : QStringLiteral("ANY");
    // The days as posted (a keyword search sets DateDays to 0 for its own use).
    bool ok = false;
    int days = PostedDateOption.trimmed().toInt(&ok);
    if (!ok)
        days = DateDays > 0 ? DateDays : 3;
    return {{QStringLiteral("ARTICLETYPE"), ArticleTypeIndex == 0 ? QStringLiteral("ANY")
                                                                  : QString::number(ArticleTypeIndex)},
            {QStringLiteral("SEARCHTYPE"), searchType},
            {QStringLiteral("KEYWORDSELECTION"), selection},
            {QStringLiteral("DATEOPTION"), QString::number(days)},
            {QStringLiteral("SEARCHOPTION"), SearchFull ? QStringLiteral("FULL") : QStringLiteral("TITLE")},
            {QStringLiteral("DISPLAYOPTION"), ShowExcerpts ? QStringLiteral("EXCERPTS") : QStringLiteral("TITLES")}};
}

QString TZorvKnowledge::ChoiceLink(const QString& Name, const QString& Value, const QString& Text) const
{
    QList<QPair<QString, QString>> fields{{QStringLiteral("BACKTOQUERY"), QStringLiteral("Back")}};
    bool chosen = false;
    for (auto field : QueryFields()) {
        if (field.first == Name) {
            chosen = field.second.compare(Value, Qt::CaseInsensitive) == 0;
            field.second = Value;
        }
        fields.append(field);
    }
    // The chosen entry is marked and bold, as a set radio button or selected option; both
    // circles are in the Liberation fonts installed with the program.
    const QString mark = chosen ? QStringLiteral("&#9679;&nbsp;<b>") : QStringLiteral("&#9675;&nbsp;");
    return QStringLiteral("<a href=\"") + Enc(FormLink(QStringLiteral("knowledgequery"), fields)) + QStringLiteral("\">")
           + mark + Enc(Text) + (chosen ? QStringLiteral("</b>") : QString()) + QStringLiteral("</a>");
}

QString TZorvKnowledge::ButtonTable() const
{
    auto link = [this](const QString& Text, const QList<QPair<QString, QString>>& Lead, int Page) {
        QList<QPair<QString, QString>> fields = Lead;
        fields += HiddenFields();
        fields.append({QStringLiteral("PAGE"), QString::number(Page)});
        return QStringLiteral("      <td width=8></td><td><a href=\"") + Enc(FormLink(QStringLiteral("knowledgelist"), fields))
               + QStringLiteral("\">") + Text + QStringLiteral("</a></td>\r");
    };
    QString out = QStringLiteral("<p></p><table border=\"0\" cellPadding=\"0\" cellSpacing=\"0\">\r  <tbody>\r     <tr>\r");
    if (PreviousPage != 0)
        out += link(QStringLiteral("&lt;&lt; Previous "), {}, PreviousPage);
    if (NextPage != 0)
        out += link(QStringLiteral("Next  &gt;&gt;"), {}, NextPage);
    out += link(QStringLiteral("Back"), {{QStringLiteral("BACKTOQUERY"), QStringLiteral("Back")}}, 1);
    return out + QStringLiteral("     </tr>\r  </tbody>\r</table>\r");
}

void TZorvKnowledge::QueryTag(const QString& Tag, const QStringList& Params, QString& Replace) const
{
    auto param = [&Params](const QString& Name) {
        for (const QString& p : Params)
            if (p.startsWith(Name + QLatin1Char('='), Qt::CaseInsensitive))
                return p.mid(Name.size() + 1);
        return QString();
    };
    if (Tag == QLatin1String("QUERYHELP")) {
        Replace = PromptText;
    } else if (Tag == QLatin1String("CHOICE")) {
        Replace = ChoiceLink(param(QStringLiteral("NAME")), param(QStringLiteral("VALUE")), param(QStringLiteral("TEXT")));
    } else if (Tag == QLatin1String("DATEOPTIONS")) {
        QStringList links;
        for (int option : DateOptions)
            links.append(ChoiceLink(QStringLiteral("DATEOPTION"), QString::number(option), QString::number(option)));
        Replace = links.join(QStringLiteral(" &nbsp;"));
    } else if (Tag == QLatin1String("SEARCHNOW")) {
        Replace = QStringLiteral("<a href=\"") + Enc(FormLink(QStringLiteral("knowledgelist"), QueryFields()))
                  + QStringLiteral("\"><b>Search Now</b></a>");
    } else if (Tag == QLatin1String("ARTICLETYPE") && !ArticleTypes.isEmpty()) {
        Replace = QStringLiteral("<tr>\r<td width=\"40\" valign=\"bottom\"></td>\r"
                                 "<td valign=\"bottom\" height=\"40\" colspan=\"2\"><b><font face=\"Arial\" "
                                 "size=\"2\">My Search is about:</font></b></td>\r</tr>\r<tr>\r<td width=\"40\"></td>\r"
                                 "<td colspan=\"2\"><font face=\"Arial\" size=\"2\">")
                  + ChoiceLink(QStringLiteral("ARTICLETYPE"), QStringLiteral("ANY"), QStringLiteral("--- All Topics ---"));
        for (int n = 1; n <= ArticleTypes.size(); ++n)
            Replace += QStringLiteral("<br>\r") + ChoiceLink(QStringLiteral("ARTICLETYPE"), QString::number(n), ArticleTypes.at(n - 1));
        Replace += QStringLiteral("</font></td>\r</tr>");
    }
}

void TZorvKnowledge::ListTag(const QString& Tag, QString& Replace) const
{
    if (Tag == QLatin1String("SEARCHFOUNDMSG")) {
        const QString lead = QueryText.trimmed().isEmpty() ? QString() : QStringLiteral("for ");
        const QString query = Enc(QueryText);
        const int count = MatchCount();
        if (count == 0)
            Replace = QStringLiteral("Your search %1<b><i>%2</i></b> found no matches.").arg(lead, query);
        else if (count == 1)
            Replace = QStringLiteral("Your search %1<b><i>%2</i></b> found one match.").arg(lead, query);
        else
            // One pass over the placeholders: the query may hold "%1" of its own.
            Replace = QStringLiteral("Your search %1<b><i>%2</i></b> found <b>%3</b> matches.")
                          .arg(lead, query, QString::number(count)) +
                      QStringLiteral(" <b>%1</b> through <b>%2</b> are listed below.").arg(FirstIndex + 1).arg(LastIndex + 1);
    } else if (Tag == QLatin1String("SEARCHROWS")) {
        for (int i = FirstIndex; i <= LastIndex && i < MatchCount(); ++i) {
            const QString id = MatchID(i);
            QString title, excerpt;
            for (const QString& line : MatchTitles) {
                if (line.startsWith(id + QLatin1Char('=')))
                    title = line.mid(id.size() + 1);
            }
            for (const QString& line : MatchExcerpts) {
                if (line.startsWith(id + QLatin1Char('=')))
                    excerpt = line.mid(id.size() + 1);
            }
            Replace += QStringLiteral("<tr WIDTH=\"100%\">\r<td vAlign=\"top\" width=\"20\"><font face=\"Verdana, Arial, "
                                      "Helvetica\" size=\"2\"><b>%1</b></font></td>\r<td><font face=\"Verdana, Arial, "
                                      "Helvetica\" size=\"2\"><b><a href=\"knowledgedoc?doc=%2\">%3\r- %4</a></b></font></td>"
                                      "\r</tr>\r")
                           .arg(i + 1)
                           .arg(Enc(id), Enc(id), Enc(title));
            if (ShowExcerpts)
                Replace += QStringLiteral("<tr>\r<td width=\"20\"></td>\r<td><font face=\"Verdana, Arial, Helvetica\" "
                                          "size=\"1\"><i>Excerpt from this page:</i><cite>%1</cite></font></td>\r</tr>")
                               .arg(Enc(excerpt));
        }
    } else if (Tag == QLatin1String("BUTTONS")) {
        Replace = ButtonTable();
    }
}

QString TZorvKnowledge::QueryPage() const
{
    TPageProducer producer;
    producer.OnHTMLTag = [this](const QString& Tag, const QStringList& Params, QString& Replace) {
        QueryTag(Tag, Params, Replace);
    };
    return producer.ContentFromString(m_queryTemplate.join(QStringLiteral("\r\n")));
}

QString TZorvKnowledge::ListPage() const
{
    TPageProducer producer;
    producer.OnHTMLTag = [this](const QString& Tag, const QStringList&, QString& Replace) { ListTag(Tag, Replace); };
    return producer.ContentFromString(m_listTemplate.join(QStringLiteral("\r\n")));
}
