// The knowledge base on a real server directory: articles of each kind loaded, saved and
// deleted with their documents and words; searches, result pages and paging; the
// article page; and the SQL path on PostgreSQL through ODBC.
#include "services/knowbase.h"

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "services/zorvwordsearcher.h"
#include "fixedlocale.h"
#include "pgschema.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Parses a page with html5lib and prints its problems ("ERROR ...") and, per form, the
// names and values of its inputs ("FORM", then "name=value" lines).
const char* const PageScript = R"PY(
import sys, html5lib
parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder('etree'), namespaceHTMLElements=False)
doc = parser.parse(open(sys.argv[1], encoding='utf-8').read())
for pos, code, info in parser.errors:
    print('ERROR', pos, code, info)
for form in doc.iter('form'):
    print('FORM')
    for inp in form.iter('input'):
        if inp.get('type') == 'hidden':
            print('%s=%s' % (inp.get('name'), inp.get('value')))
for a in doc.iter('a'):
    print('LINK', a.get('href'), ''.join(a.itertext()).replace('\r', ' ').replace('\n', ' '))
)PY";

// Result of one PageScript run. Forms and links keep the order they have in the page, so the tests
// can address the Next and Back links by index.
struct ParsedPage
{
    // Whole output lines, still with their ERROR prefix; an empty list means that html5lib
    // accepted the page without a complaint.
    QStringList errors;
    // One list per form, each with the "name=value" lines of its hidden inputs; a form without
    // hidden inputs still adds an empty list.
    QList<QStringList> forms;
    // Each entry is the href, a blank and the link text. The hrefs write blanks as %20, so the
    // part before the first blank is the whole href.
    QStringList links;
};

// Runs html5lib in a separate Python process, so the machine needs /usr/bin/python3 with that
// package. EXPECT is used throughout because gtest's ASSERT macros can't be used in a function
// that returns a value; after a failure the caller still gets what was parsed so far.
ParsedPage ParsePage(const QString& html)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("page"));
    QFile page(dir + QStringLiteral("/page.htm"));
    EXPECT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(html.toUtf8());
    // Closed here so that the buffered text is on disk before Python opens the file.
    page.close();
    QFile script(dir + QStringLiteral("/page.py"));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(PageScript);
    script.close();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {script.fileName(), page.fileName()});
    EXPECT_TRUE(p.waitForFinished(60000));
    // The error stream is read only when the exit code is wrong, as gtest evaluates the streamed
    // message on failure alone.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    ParsedPage parsed;
    // The script prints every form before the first link, so a line without a known prefix belongs
    // to the form started last.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("ERROR")))
            parsed.errors.append(line);
        else if (line == QLatin1String("FORM"))
            parsed.forms.append(QStringList());
        else if (line.startsWith(QLatin1String("LINK ")))
            parsed.links.append(line.mid(5));
        else if (!line.isEmpty() && !parsed.forms.isEmpty())
            parsed.forms.last().append(line);
    }
    return parsed;
}

// Writes the text as UTF-8, replacing a file of the same name, and returns the path exactly as it
// was put together. ArticlesOfEachKind compares that path with the one stored in the article row.
QString WriteSource(const QString& dir, const QString& name, const QString& text)
{
    QFile f(dir + QLatin1Char('/') + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
    f.close();
    return f.fileName();
}

// The article directory for one test.
struct ArticlePathScope
{
    // The member is initialized before the body runs, so it holds the old global path; saving it
    // inside the body after InitArticlePath would keep the new one.
    explicit ArticlePathScope(const QString& webDir) : saved(ArticlePath) { InitArticlePath(webDir); }
    ~ArticlePathScope() { ArticlePath = saved; }
    QString saved;
};

// Fields of a search as the query page would post them, unencoded. ARTICLETYPE has to stay at
// index 0, because SearchKinds replaces that element to choose a type.
QStringList Posted(const QString& query, const QString& page = QStringLiteral("1"),
                   const QString& display = QStringLiteral("EXCERPTS"), const QString& type = QStringLiteral("KEYWORD"),
                   const QString& selection = QStringLiteral("ANY"), const QString& days = QStringLiteral("3"))
{
    return {QStringLiteral("ARTICLETYPE=ANY"),       QStringLiteral("QUERY=") + query,
            QStringLiteral("SEARCHTYPE=") + type,    QStringLiteral("KEYWORDSELECTION=") + selection,
            QStringLiteral("DATEOPTION=") + days,     QStringLiteral("SEARCHOPTION=FULL"),
            QStringLiteral("DISPLAYOPTION=") + display, QStringLiteral("PAGE=") + page};
}

// Articles through the engine as the administration window adds them.
class KnowledgeBaseFixture
{
public:
    // Steps depend on each other: the article path must point into this server before the engine
    // works with documents, the engine gets the table before it opens, and the field flags are set
    // once the open table has its fields.
    void Open(const QString& server, const QString& databaseName)
    {
        m_paths = std::make_unique<ArticlePathScope>(server + QStringLiteral("/VeskWeb"));
        sources = vesktest::newTempDir(QStringLiteral("sources"));
        kb = std::make_unique<TZorvKnowledge>(nullptr, server, QString(), databaseName);
        articles.SetDatabaseName(databaseName);
        articles.SetTableName(tnKnowBase);
        kb->SetArticleTable(&articles);
        articles.Open();
        kb->SetArticleFieldFlags();
    }
    // Undoes Open from the inside out: the table closes while the engine still exists, and the
    // global article path goes back last, when nothing here uses it any more.
    void Close()
    {
        articles.Close();
        kb.reset();
        m_paths.reset();
    }

    // Inserts one row, lets the engine load the file into it, fills in what a user would type, and
    // saves. The returned ID is the one the new row got, such as 000001 for the first article of
    // an empty table.
    QString AddArticle(const QString& file, const QString& keywords, const QString& type = QString(), int inactive = 0)
    {
        articles.Insert();
        kb->LoadArticleFile(file);
        // The flag is lifted for each article, so the assignment works whatever
        // SetArticleFieldFlags left on the field.
        articles.FieldByName(fnKeyWords_)->SetReadOnly(false);
        articles.FieldByName(fnKeyWords_)->SetAsString(keywords);
        articles.FieldByName(fnArticle_Type_)->SetAsString(type);
        articles.FieldByName(fn_Inactive)->SetAsInteger(inactive);
        // Has to follow the assignments and precede Post: the engine decides from the keywords
        // whether to rebuild the words, and what it changes in the row is stored by the Post
        // below.
        kb->UpdateArticle();
        // Read while the row is still being edited, so the result does not depend on where the
        // cursor stands after Post.
        const QString id = articles.FieldByName(fnArticle_ID_)->AsString();
        articles.Post();
        return id;
    }
    QString AddText(const QString& name, const QString& text, const QString& keywords, int inactive = 0)
    {
        return AddArticle(WriteSource(sources, name, text), keywords, QString(), inactive);
    }

    // Kept apart from the article directory, so that a test can tell the source file from the copy
    // the engine makes of it.
    QString sources;
    std::unique_ptr<TZorvKnowledge> kb;
    // The engine works on this table through the pointer it got in Open, so moving the cursor here
    // also chooses the article that DeleteArticle or UpdateArticle acts on.
    TTable articles;

private:
    // Held by pointer so that the path change lasts from Open to Close and not for the life of the
    // object.
    std::unique_ptr<ArticlePathScope> m_paths;
};

// Runs the shared fixture on a new local database for each test, which is why the expected IDs can
// count from 000001.
class KnowBaseTest : public ::testing::Test, public KnowledgeBaseFixture
{
protected:
    void SetUp() override
    {
        // A global that the SQL test below switches on; set here so that these tests take the
        // local path in whatever order they run.
        IsSQL = false;
        server = vesktest::newTempDir(QStringLiteral("server"));
        databaseDir = CreateNewServerDirectory(server);
        Open(server, databaseDir);
    }
    void TearDown() override { Close(); }

    // Number of word rows stored for one article. A query of its own reads them from the table, so
    // the count shows what was really stored and not what the engine remembers. The ID is quoted
    // because it is text with leading zeros.
    int IndexRows(const QString& id)
    {
        TQuery q;
        q.SetDatabaseName(databaseDir);
        q.SetSQLText(QStringLiteral("select count(*) from ") + tnKnowSrch + QStringLiteral(" where ") + fnID_ +
                     QStringLiteral(" = '") + id + QLatin1Char('\''));
        q.Open();
        return q.Fields(0)->AsInteger();
    }

    vesktest::USFormatScope us;
    // Stops the clock at noon of day 46000. The Updated stamp can then be compared exactly, and
    // the date searches count back from a known day. As a member it is in effect before SetUp
    // runs.
    vesktest::FixedNowScope now{46000.5};
    QString server;
    QString databaseDir;
};

} // namespace

TEST_F(KnowBaseTest, ArticlesOfEachKind)
{
    // Each piece of the page tries one rule: a title broken over lines, scripts in lower and upper
    // case whose content must vanish, a doubly escaped tag that may be decoded only once, and the
    // p and br tags that become line breaks.
    const QString html = WriteSource(sources, QStringLiteral("Printer.html"),
                                     QStringLiteral("<html><head><TITLE>Printer\n  jams and\nstuck paper</title>\n"
                                                    "<script>var x = \"<b>hidden</b>\";</script>After  the   script "
                                                    "<b>bold</b> &amp;lt;tag&amp;gt; &quot;q&quot;\n"
                                                    "<SCRIPT type=\"text/javascript\">\nnever();\n</script>\n"
                                                    "<p>Clear the tray.<br>Close the lid.</body></html>\n"));
    {
        // The file has to be open for setFileTime; the block closes it before the engine reads it.
        // The odd second is deliberate: 10:20:31 must come back as 10:20:30 both on the copy and
        // in the row.
        QFile source(html);
        ASSERT_TRUE(source.open(QIODevice::ReadWrite));
        source.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 31)), QFileDevice::FileModificationTime);
    }
    const QString id = AddArticle(html, QStringLiteral("printer paper"), QStringLiteral("Hardware"));
    EXPECT_EQ(id, QStringLiteral("000001"));
    articles.First();
    // The document is named after the article ID, and the extension .html becomes .htm.
    EXPECT_EQ(articles.FieldByName(fnFile_Path_)->AsString(), QStringLiteral("KB_000001.htm"));
    EXPECT_EQ(articles.FieldByName(fnCopy_Path_)->AsString(), html);
    // Line breaks and runs of blanks inside the title shrink to single blanks.
    EXPECT_EQ(articles.FieldByName(fnTitle_)->AsString(), QStringLiteral("Printer jams and stuck paper"));
    // The title leads the text. "&amp;lt;" ends as "&lt;", one level decoded, while "&quot;"
    // becomes a real quote. The text after the second script starts a new line at the p tag and
    // another at the br tag.
    EXPECT_EQ(articles.FieldByName(fnPlain_Text_)->AsString(),
              QStringLiteral("Printer jams and stuck paper After the script bold &lt;tag&gt; \"q\"\r\nClear the tray."
                             "\r\nClose the lid."));
    const QString copy = ArticlePath + QStringLiteral("KB_000001.htm");
    ASSERT_TRUE(QFileInfo(copy).isFile());
    EXPECT_EQ(QFileInfo(copy).lastModified(), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    EXPECT_EQ(articles.FieldByName(fnFile_Modified_)->AsDateTime(),
              DateTimeFromQDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))));
    EXPECT_EQ(articles.FieldByName(fnUpdated_)->AsDateTime(), 46000.5);
    // A lower bound, so that the exact splitting into words can change without breaking this test.
    EXPECT_GT(IndexRows(id), 5);

    // The first two lines hold blanks at most; the title must come from the third line, trimmed to
    // "Mail setup".
    const QString text = AddText(QStringLiteral("Mail.txt"), QStringLiteral("\n   \n  Mail setup  \nUse port 587.\n"),
                                 QStringLiteral("mail"));
    EXPECT_EQ(text, QStringLiteral("000002"));
    // False means that the table was there already. The row count after it proves that the call
    // did not replace the table.
    EXPECT_FALSE(CreateKnowBaseTable(databaseDir, QString()));
    articles.Refresh();
    EXPECT_EQ(articles.RecordCount(), 2);
    ASSERT_TRUE(articles.FindKey({text}));
    EXPECT_EQ(articles.FieldByName(fnTitle_)->AsString(), QStringLiteral("Mail setup"));
    EXPECT_EQ(articles.FieldByName(fnFile_Path_)->AsString(), QStringLiteral("KB_000002.txt"));
    // A document of blank lines is still an article: it gets an ID and can be found, with an empty
    // title and no words.
    const QString blank = AddText(QStringLiteral("Blank.txt"), QStringLiteral("  \n\n \n"), QString());
    ASSERT_TRUE(articles.FindKey({blank}));
    EXPECT_EQ(articles.FieldByName(fnTitle_)->AsString(), QString());
    EXPECT_EQ(articles.FieldByName(fnWord_Count_)->AsInteger(), 0);

    // Saving an unchanged article leaves the word index alone; a changed keyword rebuilds it.
    ASSERT_TRUE(articles.FindKey({id}));
    // Makes the engine read the article under the cursor, so that the next UpdateArticle has a
    // stored state to compare with.
    kb->ReadArticleInfo();
    {
        // The words are removed behind the engine's back. That makes a rebuild visible: the count
        // stays 0 if UpdateArticle skips the index and rises again if it rebuilds it.
        TQuery q;
        q.SetDatabaseName(databaseDir);
        q.SetSQLText(QStringLiteral("delete from ") + tnKnowSrch + QStringLiteral(" where ") + fnID_ + QStringLiteral(" = '") +
                     id + QLatin1Char('\''));
        q.ExecSQL();
    }
    articles.Edit();
    kb->UpdateArticle();
    articles.Post();
    EXPECT_EQ(IndexRows(id), 0);
    // Same steps as before with one word of the keywords changed, "paper" to "toner"; that alone
    // has to bring the whole index back.
    articles.Edit();
    articles.FieldByName(fnKeyWords_)->SetReadOnly(false);
    articles.FieldByName(fnKeyWords_)->SetAsString(QStringLiteral("printer toner"));
    kb->UpdateArticle();
    articles.Post();
    EXPECT_GT(IndexRows(id), 5);
}

// A new article without an ID never gets the shared document name; a delete that fails
// keeps the document and the words.
TEST_F(KnowBaseTest, DocumentNamesAndDeletes)
{
    const QString id = AddText(QStringLiteral("Vpn.txt"), QStringLiteral("VPN access\nInstall the client."),
                               QStringLiteral("vpn"));
    const QString doc = ArticlePath + QStringLiteral("KB_") + id + QStringLiteral(".txt");
    ASSERT_TRUE(QFileInfo(doc).isFile());

    // Makes the table refuse the delete. As the document and its words must survive, DeleteArticle
    // has to delete the row first and clean up afterwards.
    articles.BeforeDelete = [](TDataSet*) { throw Exception(QStringLiteral("row is busy")); };
    ASSERT_TRUE(articles.FindKey({id}));
    EXPECT_THROW(kb->DeleteArticle(), Exception);
    EXPECT_TRUE(QFileInfo(doc).isFile());
    EXPECT_GT(IndexRows(id), 0);
    // With the hook gone the same call succeeds, and the row, the document and the words must all
    // disappear.
    articles.BeforeDelete = nullptr;
    kb->DeleteArticle();
    EXPECT_FALSE(QFileInfo(doc).exists());
    EXPECT_EQ(IndexRows(id), 0);
    EXPECT_FALSE(articles.FindKey({id}));

    // A table without the ID generator: the row has no ID when the document is saved.
    TTable plain;
    // A second table object on the same data, opened without the fixture's setup; the engine is
    // pointed at it for the rest of the test.
    plain.SetDatabaseName(databaseDir);
    plain.SetTableName(tnKnowBase);
    plain.Open();
    kb->SetArticleTable(&plain);
    plain.Insert();
    // Cleared by hand, so the ID is null even if the insert filled it.
    plain.FieldByName(fnArticle_ID_)->SetReadOnly(false);
    plain.FieldByName(fnArticle_ID_)->Clear();
    kb->LoadArticleFile(WriteSource(sources, QStringLiteral("NoId.htm"), QStringLiteral("<title>x</title>y")));
    // Loading works without an ID but leaves the document name empty, since the name is built from
    // the ID.
    EXPECT_EQ(plain.FieldByName(fnFile_Path_)->AsString(), QString());
    // Saving must fail here. Otherwise every article without an ID would write to the same KB_
    // file and overwrite the one before.
    EXPECT_THROW(kb->UpdateArticle(), Exception);
    plain.Cancel();
    EXPECT_FALSE(QFileInfo::exists(ArticlePath + QStringLiteral("KB_.htm")));
    EXPECT_FALSE(QFileInfo::exists(ArticlePath + QStringLiteral("KB_.txt")));
}

// 21 matches over pages of 10: the buttons, the posted page numbers that are out of range,
// and a query with quotes and markup carried through the hidden fields of the page.
TEST_F(KnowBaseTest, PagingAcross21Matches)
{
    // Articles 1 to 21 hold the searched words and 22 to 25 do not, so a count of 21 also proves
    // that the others were left out. The run of x grows with i to make the texts differ, and the
    // tail is long enough that the excerpts get cut.
    for (int i = 1; i <= 25; ++i) {
        const bool hit = i <= 21;
        AddText(QStringLiteral("a%1.txt").arg(i),
                QStringLiteral("Topic %1\n").arg(i) + QString(hit ? "The printer \"tray\" <b> jams " : "Other words ") +
                    QString(i, QLatin1Char('x')) + QStringLiteral(" and more text to make an excerpt long enough to be cut "
                                                                 "somewhere in the middle of this sentence which goes on "
                                                                 "and on well past two hundred characters of plain text."),
                QString());
    }
    // The %1 is part of the query and is not replaced here. It would be lost if the page were
    // built by chained arg() calls that replace markers inside text already inserted.
    const QString query = QStringLiteral("printer \"tray\" <b> %1");
    struct Case
    {
        // The page number as posted, which need not be a number.
        QString page;
        // First and last are match indexes from 0; previous and next are page numbers from 1, with
        // 0 for a button that is not shown.
        int shown, first, last, previous, next;
    };
    // With 21 matches in tens there are three pages, and the third holds index 20 alone. Numbers
    // below 1 and text that is no number give page 1; 9 is cut back to page 3.
    const Case cases[] = {
        {QStringLiteral("1"), 1, 0, 9, 0, 2},    {QStringLiteral("2"), 2, 10, 19, 1, 3},
        {QStringLiteral("3"), 3, 20, 20, 2, 0},  {QStringLiteral("0"), 1, 0, 9, 0, 2},
        {QStringLiteral("-4"), 1, 0, 9, 0, 2},   {QStringLiteral("abc"), 1, 0, 9, 0, 2},
        {QStringLiteral("9"), 3, 20, 20, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        kb->LoadMatchFromPost(Posted(query, c.page));
        EXPECT_EQ(kb->MatchCount(), 21);
        EXPECT_EQ(kb->Page, c.shown);
        EXPECT_EQ(kb->FirstIndex, c.first);
        EXPECT_EQ(kb->LastIndex, c.last);
        EXPECT_EQ(kb->PreviousPage, c.previous);
        EXPECT_EQ(kb->NextPage, c.next);
        // Titles are loaded for the shown page and not for all matches: ten on page 1, one on page
        // 3.
        EXPECT_EQ(kb->MatchTitles.size(), c.last - c.first + 1);
    }

    kb->LoadMatchFromPost(Posted(query, QStringLiteral("1")));
    const QString page = kb->ListPage();
    // Checks two things at once: the query is escaped with its %1 intact, and the indexes 0 to 9
    // are shown to the reader as 1 to 10.
    EXPECT_TRUE(page.contains(QStringLiteral("Your search for <b><i>printer &quot;tray&quot; &lt;b&gt; %1</i></b> found "
                                             "<b>21</b> matches. <b>1</b> through <b>10</b> are listed below.")));
    const ParsedPage parsed = ParsePage(page);
    EXPECT_EQ(parsed.errors, QStringList());
    EXPECT_TRUE(parsed.forms.isEmpty());
    // ASSERT, because the at() calls below need the entries to exist.
    ASSERT_EQ(parsed.links.size(), 12); // ten articles, Next and Back
    EXPECT_TRUE(parsed.links.value(0).startsWith(QStringLiteral("knowledgedoc?doc=0000")));
    // The buttons are links that carry exactly what their forms posted, in order.
    const QStringList hidden{QStringLiteral("ARTICLETYPE=0"), QStringLiteral("QUERY=") + query,
                             QStringLiteral("SEARCHTYPE=KEYWORD"), QStringLiteral("KEYWORDSELECTION=ANY"),
                             QStringLiteral("DATEOPTION=3"), QStringLiteral("SEARCHOPTION=FULL"),
                             QStringLiteral("DISPLAYOPTION=EXCERPTS")};
    const QString next = parsed.links.at(10).section(QLatin1Char(' '), 0, 0);
    EXPECT_TRUE(parsed.links.at(10).endsWith(QStringLiteral("Next  >>"))) << parsed.links.at(10).toStdString();
    // LinkFields decodes the href into the same "name=value" strings that LoadMatchFromPost takes.
    // The type posted as ANY comes back as 0, and the page number stands last.
    EXPECT_EQ(TZorvKnowledge::LinkFields(next), hidden + QStringList{QStringLiteral("PAGE=2")});
    const QString back = parsed.links.at(11).section(QLatin1Char(' '), 0, 0);
    // Back differs in two ways: it starts with BACKTOQUERY and keeps the current page number, 1,
    // where Next has 2.
    EXPECT_EQ(TZorvKnowledge::LinkFields(back),
              QStringList{QStringLiteral("BACKTOQUERY=Back")} + hidden + QStringList{QStringLiteral("PAGE=1")});

    // What the viewer posts back from the Next link pages on with the same query.
    kb->LoadMatchFromPost(TZorvKnowledge::LinkFields(next));
    EXPECT_EQ(kb->QueryText, query);
    EXPECT_EQ(kb->Page, 2);
    EXPECT_EQ(kb->MatchCount(), 21);
    const ParsedPage second = ParsePage(kb->ListPage());
    // A middle page has one link more: ten articles, Previous, Next and Back. Previous therefore
    // takes index 10 and moves Next to 11.
    ASSERT_EQ(second.links.size(), 13);
    EXPECT_TRUE(second.links.at(10).contains(QStringLiteral("<< Previous")));
    EXPECT_TRUE(TZorvKnowledge::LinkFields(second.links.at(10).section(QLatin1Char(' '), 0, 0))
                    .contains(QStringLiteral("PAGE=1")));
    EXPECT_TRUE(TZorvKnowledge::LinkFields(second.links.at(11).section(QLatin1Char(' '), 0, 0))
                    .contains(QStringLiteral("PAGE=3")));

    // The query page: well-formed, no forms; "Search Now" carries the choices (the window
    // adds the question).
    const QString queryPage = kb->QueryPage();
    EXPECT_FALSE(queryPage.contains(QStringLiteral("<form"), Qt::CaseInsensitive));
    const ParsedPage parsedQuery = ParsePage(queryPage);
    EXPECT_EQ(parsedQuery.errors, QStringList());
    ASSERT_FALSE(parsedQuery.links.isEmpty());
    // Any type is written ANY here but 0 in the links of the list page; both were accepted by the
    // searches above.
    EXPECT_EQ(parsedQuery.links.last(),
              QStringLiteral("knowledgelist?ARTICLETYPE=ANY&SEARCHTYPE=KEYWORD&KEYWORDSELECTION=ANY&DATEOPTION=3&"
                             "SEARCHOPTION=FULL&DISPLAYOPTION=EXCERPTS Search Now"));

    // Titles only: pages of 20.
    kb->LoadMatchFromPost(Posted(query, QStringLiteral("2"), QStringLiteral("TITLES")));
    // Page 2 starts at index 20 and shows the last match alone. In tens the same page number would
    // start at index 10.
    EXPECT_EQ(kb->FirstIndex, 20);
    EXPECT_EQ(kb->PreviousPage, 1);
    EXPECT_TRUE(kb->MatchExcerpts.isEmpty());

    // The prompt text is no query: no new search, the earlier matches stay.
    kb->LoadMatchFromPost(Posted(TZorvKnowledge::PromptText));
    EXPECT_EQ(kb->MatchCount(), 21);
    EXPECT_EQ(kb->QueryText, QString());
}

// Three articles that share most of their words, so that each kind of search has to pick its own
// subset. The third fits several queries but is inactive and must stay out of every result.
TEST_F(KnowBaseTest, SearchKinds)
{
    const QString a = AddText(QStringLiteral("a.txt"), QStringLiteral("Printer queue stuck\nRestart the spooler."),
                              QStringLiteral("printer"));
    const QString b = AddText(QStringLiteral("b.txt"), QStringLiteral("Network printer\nThe queue of the printer."),
                              QStringLiteral("network"));
    const QString c = AddText(QStringLiteral("c.txt"), QStringLiteral("Old printer\nprinter queue stuck"), QStringLiteral("old"),
                              1);
    {
        // The types are added out of alphabetical order, to show below that the offered list is
        // sorted.
        TTable types;
        types.SetDatabaseName(databaseDir);
        types.SetTableName(tnKnowType);
        types.Open();
        for (const char* t : {"Software", "Hardware"}) {
            types.Append();
            types.FieldByName(fnArticle_Type_)->SetAsString(QLatin1String(t));
            types.FieldByName(fn_Inactive)->SetAsInteger(0);
            types.Post();
        }
    }
    ASSERT_TRUE(articles.FindKey({b}));
    // The type is posted straight to the table; the search must read it from the row without an
    // UpdateArticle.
    articles.Edit();
    articles.FieldByName(fnArticle_Type_)->SetAsString(QStringLiteral("Hardware"));
    articles.Post();

    // The matches in ranked order, so the comparisons below check the order as well as the
    // selection.
    auto ids = [&] {
        QStringList list;
        for (int i = 0; i < kb->MatchCount(); ++i)
            list.append(kb->MatchID(i));
        return list;
    };
    kb->LoadMatchFromPost(Posted(QStringLiteral("printer queue")));
    EXPECT_EQ(ids(), (QStringList{a, b})); // the inactive article is left out
    kb->LoadMatchFromPost(Posted(QStringLiteral("printer stuck"), QStringLiteral("1"), QStringLiteral("EXCERPTS"),
                                 QStringLiteral("KEYWORD"), QStringLiteral("ALL")));
    // Both articles have "printer", but the second lacks "stuck".
    EXPECT_EQ(ids(), QStringList{a});
    kb->LoadMatchFromPost(Posted(QStringLiteral("queue stuck"), QStringLiteral("1"), QStringLiteral("EXCERPTS"),
                                 QStringLiteral("KEYWORD"), QStringLiteral("EXACT")));
    // The phrase stands in the title of the first article; the second has "queue" without "stuck"
    // after it.
    EXPECT_EQ(ids(), QStringList{a});
    kb->LoadMatchFromPost(Posted(QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("EXCERPTS"), QStringLiteral("ARTICLE")));
    // An article number may be typed without its leading zeros: 2 finds 000002.
    EXPECT_EQ(ids(), QStringList{b});
    kb->LoadMatchFromPost(Posted(QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("EXCERPTS"), QStringLiteral("ARTICLE")));
    // Article 3 exists but is inactive, so even its exact number finds nothing.
    EXPECT_EQ(ids(), QStringList());
    EXPECT_TRUE(kb->ListPage().contains(QStringLiteral("Your search for <b><i>3</i></b> found no matches.")));

    // The type chosen by its number in the offered list (Hardware, Software).
    QStringList typed = Posted(QStringLiteral("printer"));
    // Numbers count from 1 in the sorted list, so 1 is Hardware although Software was added first.
    typed[0] = QStringLiteral("ARTICLETYPE=1");
    kb->LoadMatchFromPost(typed);
    EXPECT_EQ(kb->ArticleTypes, (QStringList{QStringLiteral("Hardware"), QStringLiteral("Software")}));
    EXPECT_EQ(ids(), QStringList{b});
    EXPECT_EQ(kb->ListPage().count(QStringLiteral("knowledgedoc?doc=")), 1);
    // The filled circle marks the chosen type and the open circle the others.
    EXPECT_TRUE(kb->QueryPage().contains(QStringLiteral("&#9679;&nbsp;<b>Hardware</b>")));
    EXPECT_TRUE(kb->QueryPage().contains(QStringLiteral("&#9675;&nbsp;Software")));

    // Date search: the updated day ranks; a query makes it a keyword search in those days.
    ASSERT_TRUE(articles.FindKey({a}));
    // Posted without the engine, which could stamp the row with the current time. The first
    // article is now 20 days old and the second is from today.
    articles.Edit();
    articles.FieldByName(fnUpdated_)->SetReadOnly(false);
    articles.FieldByName(fnUpdated_)->SetAsDateTime(46000.5 - 20);
    articles.Post();
    // Twenty days lie outside the 7 searched here but inside the 30 of the next search, which
    // lists the newer article first.
    kb->LoadMatchFromPost(Posted(QString(), QStringLiteral("1"), QStringLiteral("EXCERPTS"), QStringLiteral("DATE"),
                                 QStringLiteral("ANY"), QStringLiteral("7")));
    EXPECT_EQ(ids(), QStringList{b});
    kb->LoadMatchFromPost(Posted(QString(), QStringLiteral("1"), QStringLiteral("EXCERPTS"), QStringLiteral("DATE"),
                                 QStringLiteral("ANY"), QStringLiteral("30")));
    EXPECT_EQ(ids(), (QStringList{b, a}));
    // "queue" is in both articles; the 7 days remove the older one.
    kb->LoadMatchFromPost(Posted(QStringLiteral("queue"), QStringLiteral("1"), QStringLiteral("EXCERPTS"),
                                 QStringLiteral("DATE"), QStringLiteral("ANY"), QStringLiteral("7")));
    EXPECT_EQ(ids(), QStringList{b});
}

TEST_F(KnowBaseTest, ArticlePages)
{
    const QString html = AddArticle(
        WriteSource(sources, QStringLiteral("Guide.htm"), QStringLiteral("<html><title>Guide</title><body>Read me\n</body>\n</html>\n")),
        QString());
    const QString text = AddText(QStringLiteral("t.txt"), QStringLiteral("Line <one>\nLine two"), QString());
    // Set directly in place of a search; the quotes must come out encoded in the link back to the
    // list.
    kb->QueryText = QStringLiteral("a \"b\"");
    kb->SetCurrentDocument(html);
    // The file has three lines. The fourth is the link back to the list, inserted ahead of the
    // closing html line.
    ASSERT_EQ(kb->DocumentLines.size(), 4);
    EXPECT_TRUE(kb->DocumentLines.at(2).startsWith(
        QStringLiteral("<p></p>      <p><a href=\"knowledgelist?BACKTOLIST=Back&amp;ARTICLETYPE=0&amp;QUERY=a%20%22b%22&amp;")))
        << kb->DocumentLines.at(2).toStdString();
    EXPECT_FALSE(kb->DocumentLines.join(QString()).contains(QStringLiteral("<form")));
    EXPECT_EQ(kb->DocumentLines.at(3), QStringLiteral("</html>"));
    // Opened a second time, so the hit count must be 2; Refresh makes the table read the stored
    // row again.
    kb->SetCurrentDocument(html);
    ASSERT_TRUE(articles.FindKey({html}));
    articles.Refresh();
    EXPECT_EQ(articles.FieldByName(fnHit_Count_)->AsInteger(), 2);

    kb->SetCurrentDocument(text);
    // In a text article the markup characters are escaped and each line gets its own BR. The link
    // follows after the last line.
    EXPECT_EQ(kb->DocumentLines.value(0), QStringLiteral("Line &lt;one&gt;<BR>"));
    EXPECT_EQ(kb->DocumentLines.value(1), QStringLiteral("Line two<BR>"));
    EXPECT_TRUE(kb->DocumentLines.value(2).startsWith(QStringLiteral("</HTML><HTML>")));

    // An unknown ID gives an empty page without an exception; an article whose file is gone
    // throws, as the next step shows.
    kb->SetCurrentDocument(QStringLiteral("999999"));
    EXPECT_TRUE(kb->DocumentLines.isEmpty());
    QFile::remove(ArticlePath + QStringLiteral("KB_") + text + QStringLiteral(".txt"));
    // A try block in place of EXPECT_THROW, because the message with the full path is checked too.
    try {
        kb->SetCurrentDocument(text);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Document not found: ") + ArticlePath + QStringLiteral("KB_") + text +
                                   QStringLiteral(".txt"));
    }
    // After the failure no document counts as current.
    EXPECT_EQ(kb->CurrentDocumentID, QString());
}

// The SQL path: tables made through the SQL table creation on a PostgreSQL server, in a
// schema of this test program's own.
namespace {
// The ORACLE dialect on an SQL server for one test.
struct SQLDialectScope
{
    // Both globals are saved before the body changes them. The destructor puts the driver back
    // through SetSQLDialect, the way it was set, and not by assigning DriverType.
    SQLDialectScope() : savedIsSQL(IsSQL), savedDriver(DriverType)
    {
        IsSQL = true;
        SetSQLDialect(DriverOracle);
    }
    ~SQLDialectScope()
    {
        IsSQL = savedIsSQL;
        SetSQLDialect(savedDriver);
    }
    bool savedIsSQL;
    int savedDriver;
};
} // namespace

// Needs a reachable PostgreSQL server. The fixture is used here as a plain object, so Open and
// Close are called by hand.
TEST(KnowBaseSQL, SearchOnPostgreSQL)
{
    SQLDialectScope dialect;
    TDatabase db;
    // The tables and the engine find this connection by its name, which is passed on as the
    // database name below.
    db.SetDatabaseName(QStringLiteral("KbPG"));
    db.SetDriverName(QStringLiteral("ODBC"));
    db.Params() << QStringLiteral("ODBC CONNECT STRING=") + vesktest::pgConnectionString();
    db.Open();
    {
        // The block ends the schema scope while the connection is still open; db.Close() comes
        // after it.
        vesktest::PgSchema schema(db, QStringLiteral("kb_"));
        vesktest::USFormatScope us;
        EXPECT_TRUE(CreateKnowBaseTable(QStringLiteral("KbPG"), QString()));
        EXPECT_TRUE(CreateKnowTypeTable(QStringLiteral("KbPG"), QString()));
        // A second call reports false, as on the local database, because the table exists.
        EXPECT_FALSE(CreateKnowTypeTable(QStringLiteral("KbPG"), QString()));
        KnowledgeBaseFixture f;
        f.Open(vesktest::newTempDir(QStringLiteral("server")), QStringLiteral("KbPG"));
        QStringList ids;
        // The apostrophe in O'Brien has to survive both the insert and the search text. Article 5
        // is inactive, which leaves 11 of the 12 to be found.
        for (int i = 1; i <= 12; ++i)
            ids.append(f.AddText(QStringLiteral("p%1.txt").arg(i), QStringLiteral("Printer %1\nO'Brien's printer jams").arg(i),
                                 QStringLiteral("printer"), i == 5 ? 1 : 0));
        EXPECT_EQ(ids.first(), QStringLiteral("000001"));
        f.kb->LoadMatchFromPost(Posted(QStringLiteral("printer o'brien")));
        EXPECT_EQ(f.kb->MatchCount(), 11);
        // Eleven matches make one full page of ten and a second page with one.
        EXPECT_EQ(f.kb->NextPage, 2);
        EXPECT_EQ(f.kb->MatchTitles.size(), 10);
        EXPECT_EQ(f.kb->MatchExcerpts.size(), 10);
        for (int i = 0; i < f.kb->MatchCount(); ++i)
            EXPECT_NE(f.kb->MatchID(i), QStringLiteral("000005"));
        // Page 7 is past the end and is cut back to 2.
        f.kb->LoadMatchFromPost(Posted(QStringLiteral("printer"), QStringLiteral("7")));
        EXPECT_EQ(f.kb->Page, 2);
        EXPECT_EQ(f.kb->MatchTitles.size(), 1);
        f.kb->LoadMatchFromPost(Posted(QStringLiteral("12"), QStringLiteral("1"), QStringLiteral("EXCERPTS"),
                                       QStringLiteral("ARTICLE")));
        ASSERT_EQ(f.kb->MatchCount(), 1);
        EXPECT_EQ(f.kb->MatchID(0), QStringLiteral("000012"));
        // No fixed clock is used here; the articles were added moments ago, so every active one
        // lies within the 7 days.
        f.kb->LoadMatchFromPost(Posted(QString(), QStringLiteral("1"), QStringLiteral("EXCERPTS"), QStringLiteral("DATE"),
                                       QStringLiteral("ANY"), QStringLiteral("7")));
        EXPECT_EQ(f.kb->MatchCount(), 11);
        f.kb->SetCurrentDocument(QStringLiteral("000003"));
        EXPECT_EQ(f.kb->DocumentLines.value(0), QStringLiteral("Printer 3<BR>"));
        f.Close();
    }
    db.Close();
}
