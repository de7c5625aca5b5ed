// The knowledge base: articles (HTML or text documents kept as files in the article
// directory, each described by a row of KnowBase and classified by a KnowType), their word
// index, and the search pages that support staff use: a query page, a page of ranked
// results with excerpts and paging, and the article page itself.
#pragma once

#include "platform/core/datetime.h"
#include "services/pageproducer.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class TDataSet;
class TFilterTable;
class TTable;
class TZorvUniqueID;
class TZorvWordSearcher;

// The article directory: the web directory followed by "KBase/Docs/".
extern QString ArticlePath;

// ArticlePath := WebDir (a separator added when missing) + "KBase/Docs/"; traced
// ("ArticlePath"); the directory is created when missing.
void InitArticlePath(const QString& WebDir);
// Create the tables (the SQL table creation on an SQL database, the engine's locally);
// true on success, false on any error (traced). An existing table is never replaced:
// false.
bool CreateKnowBaseTable(const QString& DatabaseName, const QString& SessionName);
bool CreateKnowTypeTable(const QString& DatabaseName, const QString& SessionName);
// The name is "KnowBase", ignoring case.
bool IsKnowBaseTable(const QString& TableName);

// Creation, last-access and last-write times of a file, local time, to two seconds (the
// precision the times are kept with).
class TZorvFileTimes : public QObject
{
public:
    explicit TZorvFileTimes(QObject* Owner = nullptr) : QObject(Owner) {}
    TDateTime CreationTime = 0;
    TDateTime LastAccessTime = 0;
    TDateTime LastWriteTime = 0;

    // Reads the times of an existing file (not a directory); a time the file system does
    // not keep, or a missing file, gives 0.
    void ReadFileTimes(const QString& Path);
    // Sets the times on an existing file; nothing happens when it cannot be opened for
    // writing. The creation time cannot be set on this system and is left as it is.
    void WriteFileTimes(const QString& Path) const;
};

// Search types, keyword selections and back actions of the posted search form.
enum TKnowSearchType { kstKeyword = 0, kstArticle = 1, kstDate = 2 };
enum TKnowKeywordSelection { kksAny = 0, kksAll = 1, kksExact = 2 };

class TZorvKnowledge : public QObject
{
public:
    static constexpr int ArticleIDWeight = 100;
    static constexpr int FilterWeight = 1000000;

    // Loads the page templates "KnowQry.htm" and "KnowList.htm" from "Template/Web/" of
    // the server directory, or of the installed templates when the server directory has
    // none; raises Exception when a template cannot be read.
    TZorvKnowledge(QObject* Owner, const QString& ServerDir, const QString& SessionName,
                   const QString& DatabaseName);
    ~TZorvKnowledge() override;

    QString SessionName;
    QString DatabaseName;
    QString TemplatePath;

    // ---- articles
    void SetArticleTable(TTable* Table);
    static void SetKnowBaseFieldFlags(TDataSet* DataSet);
    void SetArticleFieldFlags();
    // Reads a document for the article being inserted or edited: raw and plain lines,
    // title, file times; fills the row's plain text, word count and title (and, while
    // inserting, the copy path).
    void LoadArticleFile(const QString& Path);
    void ReadArticleInfo();
    bool ArticleChanged();
    // Before the article row is posted: the document copy (new articles), the file times,
    // and the word index. A new article without an ID raises Exception: every article's
    // document has a file name of its own.
    void UpdateArticle();
    // Deletes the current article row; only when that succeeded, its document file and
    // its word rows go too. A row without an ID has no document and no words to delete.
    void DeleteArticle();
    void SetFieldValue(const QString& FieldName, const QVariant& Value);
    void ActivateSearchTable();
    void IncrementCounter(const QString& FieldName);
    TZorvWordSearcher* WordSearcher() const { return m_words; }

    QStringList ArticleLines;
    QStringList PlainLines;
    bool IsHtml = false;
    QString ArticleTitle;
    QString ArticleKeywords;
    QString ArticleType;
    TZorvFileTimes* ArticleTimes;

    // ---- search
    // Reads the posted fields (name=value lines: QUERY, ARTICLETYPE, SEARCHTYPE,
    // KEYWORDSELECTION, DATEOPTION, SEARCHOPTION, DISPLAYOPTION, BACKTOQUERY, BACKTOLIST,
    // PAGE), searches when asked, and loads the titles and excerpts of the page to show.
    void LoadMatchFromPost(const QStringList& Posted);
    void Search();
    // Works out the page: a PAGE below 1 (or no number) is page 1, one past the last page
    // is the last page.
    void Paginate();
    void LoadMatchingDocuments();
    // Loads the article's document with a form back to the result list; nothing for an
    // empty or unknown ID. Raises Exception "Document not found: " + the file name when
    // the article's file is missing.
    void SetCurrentDocument(const QString& ArticleID);
    QString GetDocumentTitle() const;
    void GetDocumentLines(QStringList& List) const;
    // The query page and the result list page. The pages hold no forms: each button or
    // choice is a link whose URL carries the fields its form would post (see FormLink).
    // The query page's choices link to "knowledgequery" (the page again with the choice,
    // no search: BACKTOQUERY is set); its "Search Now" links to "knowledgelist" with every
    // field but QUERY, which the window adds from its own question box.
    QString QueryPage() const;
    QString ListPage() const;

    // Action + "?" + name=value pairs joined by "&", each name and value percent-encoded
    // (every byte but letters, digits and "-._~"), in the order given.
    static QString FormLink(const QString& Action, const QList<QPair<QString, QString>>& Fields);
    // The name=value lines a link's URL carries (after its "?"), decoded, in order.
    static QStringList LinkFields(const QString& Link);
    // The fields of the query page's state, in the order of its form: ARTICLETYPE,
    // SEARCHTYPE, KEYWORDSELECTION, DATEOPTION, SEARCHOPTION, DISPLAYOPTION.
    QList<QPair<QString, QString>> QueryFields() const;

    QString QueryText;
    int ArticleTypeIndex = 0;
    int SearchType = kstKeyword;
    int KeywordSelection = kksAny;
    int KeywordMode = 0;
    bool SearchFull = true;
    int DateDays = 3;
    bool ShowExcerpts = true;
    int BackAction = 0;
    int Page = 1;
    int PreviousPage = 0;
    int NextPage = 0;
    int FirstIndex = 0;
    int LastIndex = 0;
    QStringList MatchTitles;   // ID=title
    QStringList MatchExcerpts; // ID=excerpt
    QStringList ArticleTypes;
    QString CurrentDocumentID;
    // The current article's file (its path in the article directory); empty without one.
    QString CurrentDocumentFile;
    QStringList DocumentLines;
    // The current article's document as its file gives it (HTML lines), without the form
    // back to the result list.
    QStringList ArticleDocumentLines;
    // The posted texts, posted again in the hidden fields.
    QString PostedSearchType, PostedKeywordSelection, PostedDateOption, PostedSearchOption,
        PostedDisplayOption;

    static const QString PromptText;
    static const int DateOptions[5];

    // Ranked matches of the last search (article ID, weight).
    int MatchCount() const;
    QString MatchID(int Index) const;
    int MatchWeight(int Index) const;

    // Helpers of the plain text and title of HTML documents (used by LoadArticleFile).
    static QStringList HtmlPlainText(const QStringList& Lines);
    static QString HtmlTitle(const QStringList& Lines);
    static QString Excerpt(const QString& PlainText);

private:
    void LoadArticleTypes();
    void KeepFiltered(const QString& TypeName, bool SearchText, const QString& ExactText);
    void DateSearch(const QString& TypeName);
    void DropInactive();
    QList<QPair<QString, QString>> HiddenFields() const;
    QString ChoiceLink(const QString& Name, const QString& Value, const QString& Text) const;
    QString ButtonTable() const;
    void QueryTag(const QString& Tag, const QStringList& Params, QString& Replace) const;
    void ListTag(const QString& Tag, QString& Replace) const;
    TDataSet* RunQuery(const QString& SQL, const QString& Category);
    QString FieldText(const QString& FieldName) const;

    TTable* m_articleTable = nullptr;
    TFilterTable* m_searchTable;
    TZorvWordSearcher* m_words;
    TZorvUniqueID* m_uniqueID;
    TZorvFileTimes* m_compareTimes;
    class TQuery* m_query;
    QStringList m_queryTemplate;
    QStringList m_listTemplate;
};
