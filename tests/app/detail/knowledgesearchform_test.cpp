// The knowledge-base window over articles stored by the knowledge base itself: paging by
// clicking the page's links, the back levels, a question that round-trips exactly, pages
// without forms, an article mailed to an SMTP server on loopback, its pictures fetched
// over HTTP, and links that are never handed to the desktop.
#include "app/detail/knowledgesearchform.h"
#include "app/detail/printviewform.h"

#include "app/detail/htmlview.h"
#include "controls/mail/mailcompose.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shelldocs.h"
#include "data/shell/shellservices.h"
#include "mail/mailinfo.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/knowbase.h"
#include "tests/mail/peers.h"

#include "fixedlocale.h"
#include "pictures.h"
#include "testenv.h"
#include "testwindows.h"
#include "valuescope.h"

#include <QApplication>
#include <QLabel>
#include "controls/data/zorvrichedit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Fills a knowledge base through its own loading code and then works the search window as a user
// would. AddArticle sends a file through TZorvKnowledge into the articles table,
// OpenKnowledgeSearch makes the window over the same database, and ClickLink presses links in the
// page it shows. The path and database globals are wrapped by members built before SetUp assigns
// them.
class KnowledgeWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir(QStringLiteral("server"));
        database = CreateNewServerDirectory(server);
        StartupValues.ServerDir = server;
        DataDatabaseName = database;
        InitArticlePath(server + QStringLiteral("/VeskWeb"));
        sources = vesktest::newTempDir(QStringLiteral("sources"));
        kb = std::make_unique<TZorvKnowledge>(nullptr, server, QString(), database);
        articles.SetDatabaseName(database);
        articles.SetTableName(tnKnowBase);
        kb->SetArticleTable(&articles);
        articles.Open();
        kb->SetArticleFieldFlags();
    }
    void TearDown() override
    {
        // The tests leave their search window open, and it is deleted here. The loop walks its own
        // copy of the list, so a deletion does not disturb it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TKnowledgeSearchForm*>(w))
                delete w;
        articles.Close();
        // articles is declared after kb and would be destroyed first. Resetting kb here lets it go
        // while the table it was given still exists.
        kb.reset();
        TDialogSeam::Reset();
    }
    QString AddArticle(const QString& Name, const QString& Text)
    {
        QFile f(sources + QLatin1Char('/') + Name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text.toUtf8());
        // Closing writes the text to disk, where LoadArticleFile then reads it by name.
        f.close();
        // The article is built in a new row: the file is loaded into it, UpdateArticle completes
        // it, and the ID is read before Post while this row is certainly the current one.
        articles.Insert();
        kb->LoadArticleFile(f.fileName());
        kb->UpdateArticle();
        const QString id = articles.FieldByName(fnArticle_ID_)->AsString();
        articles.Post();
        return id;
    }
    // Clicks the first link of the viewer whose address passes Pick, as a person would.
    bool ClickLink(TKnowledgeSearchForm* Form, const std::function<bool(const QString&, const QString&)>& Pick)
    {
        THtmlView* view = Form->HTMLViewer;
        QTextDocument* doc = view->document();
        // A fragment is a run of text in one format, so a link shows up as a fragment with an
        // address. The walk follows the document's order, and the first match wins.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (!f.charFormat().isAnchor() || !Pick(f.charFormat().anchorHref(), f.text()))
                    continue;
                QTextCursor c(doc);
                // The middle of the link's text is used so that the click does not land on its
                // edge: for "Next" the caret goes between the second and third letters.
                c.setPosition(f.position() + f.length() / 2);
                view->setTextCursor(c);
                view->ensureCursorVisible();
                QApplication::processEvents();
                // Taken after the scrolling, because cursorRect is relative to the visible part of
                // the page.
                const QPoint at = view->cursorRect(c).center();
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                QApplication::processEvents();
                // Leaves at once: the click may have put another page into the document, and the
                // block and iterator of the loop would no longer be valid.
                return true;
            }
        return false;
    }
    bool ClickText(TKnowledgeSearchForm* Form, const QString& Text)
    {
        // Any part of the link's text matches, in the same case, so the text given must not occur
        // in a link further up the page.
        return ClickLink(Form, [Text](const QString&, const QString& t) { return t.contains(Text); });
    }
    void Picture(TKnowledgeSearchForm* Form, const QString& State)
    {
        QApplication::processEvents();
        const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
        vesktest::KeepPicture(Form->grab().toImage(), "knowledgebase-" + State + "-" + scale + ".png");
    }

    vesktest::USFormatScope us;
    vesktest::ValueScope<QString> serverDir{StartupValues.ServerDir};
    vesktest::ValueScope<QString> dataName{DataDatabaseName};
    vesktest::ValueScope<QString> articlePath{ArticlePath};
    QString server, database, sources;
    std::unique_ptr<TZorvKnowledge> kb;
    TTable articles;
};

} // namespace

// Follows one search through its levels: 0 is the question, 1 the result list, 2 an article.
// Turning pages stays on level 1, which is why opening an article after five page clicks gives
// level 2 and two presses of Back lead to the question again.
TEST_F(KnowledgeWindowTest, PagesByLinksAndGoesBackLevelByLevel)
{
    QStringList edited;
    vesktest::TestWindows windows;
    windows.OnShowLookupEditor = [&edited](const QString& Table, QWidget*, const QString& Value) { edited = {Table, Value}; };
    // With ten matches to a page, 45 articles make four full pages and a last one with five.
    for (int i = 1; i <= 45; ++i)
        AddArticle(QStringLiteral("tip%1.txt").arg(i), QStringLiteral("Printer tip %1\nClear the printer tray.").arg(i));
    TKnowledgeSearchForm* form = OpenKnowledgeSearch(QString());
    form->resize(620, 560);
    EXPECT_EQ(form->windowTitle(), "Search Knowledge Base");
    EXPECT_EQ(form->BackLevel(), 0);
    EXPECT_TRUE(form->QueryEdit->isVisible());
    EXPECT_FALSE(form->BackBtn->isEnabled());
    EXPECT_FALSE(form->EditBtn->isEnabled());
    Picture(form, "query");

    // An empty question: "Value Required".
    QTest::keyClick(form->QueryEdit, Qt::Key_Return);
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Value Required");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, "Please enter a search value.");

    // A choice only shows the page again with it.
    ASSERT_TRUE(ClickText(form, "titles only"));
    EXPECT_FALSE(form->Engine->ShowExcerpts);
    EXPECT_EQ(form->BackLevel(), 0);
    // The question is still empty here, so a real search would have brought a second box. The
    // count staying at one shows that the choice did not start a search.
    EXPECT_EQ(TDialogSeam::ShownMessages().size(), 1);
    ASSERT_TRUE(ClickText(form, "titles and excerpts"));

    QTest::keyClicks(form->QueryEdit, "printer");
    QTest::keyClick(form->QueryEdit, Qt::Key_Return);
    EXPECT_EQ(form->BackLevel(), 1);
    EXPECT_EQ(form->StatusText->text(), "Search for: 'printer'");
    EXPECT_EQ(form->windowTitle(), "Search for: 'printer' - Knowledge Base");
    EXPECT_TRUE(form->HTMLViewer->toPlainText().contains("found 45 matches. 1 through 10 are listed below."))
        << form->HTMLViewer->toPlainText().toStdString();
    Picture(form, "results");
    for (int page = 2; page <= 5; ++page) {
        ASSERT_TRUE(ClickText(form, "Next")) << page;
        // For page 5 this gives 41 through 45, because the end is limited to the number of
        // articles.
        const QString expect = QStringLiteral("%1 through %2 are listed below.").arg(page * 10 - 9).arg(std::min(45, page * 10));
        EXPECT_TRUE(form->HTMLViewer->toPlainText().contains(expect)) << page;
        EXPECT_FALSE(form->PageText().contains("<form", Qt::CaseInsensitive));
    }
    // The loop ended on page 5, so one step back is page 4, matches 31 through 40.
    ASSERT_TRUE(ClickText(form, "Previous"));
    EXPECT_TRUE(form->HTMLViewer->toPlainText().contains("31 through 40 are listed below."));

    // An article, then Back twice.
    ASSERT_TRUE(ClickLink(form, [](const QString& href, const QString&) { return href.startsWith("knowledgedoc?doc="); }));
    EXPECT_EQ(form->BackLevel(), 2);
    EXPECT_TRUE(form->StatusText->text().startsWith("Article: "));
    EXPECT_TRUE(form->windowTitle().endsWith(" - Knowledge Base"));
    EXPECT_TRUE(form->HTMLViewer->toPlainText().contains("Clear the printer tray."));
    EXPECT_TRUE(form->SaveBtn->isEnabled());
    EXPECT_TRUE(form->MailButton->isEnabled());
    // Edit opens the lookup editor of the knowledge base at the article shown.
    EXPECT_TRUE(form->EditBtn->isEnabled());
    form->EditBtn->click();
    EXPECT_EQ(edited, (QStringList{tnKnowBase, form->Engine->CurrentDocumentID}));
    EXPECT_FALSE(form->Engine->CurrentDocumentID.isEmpty());
    Picture(form, "article");
    form->BackBtn->click();
    // The list comes back from the article, and Save goes off again because no article is shown.
    EXPECT_EQ(form->BackLevel(), 1);
    EXPECT_TRUE(form->HTMLViewer->toPlainText().contains("listed below."));
    EXPECT_FALSE(form->SaveBtn->isEnabled());
    form->BackBtn->click();
    EXPECT_EQ(form->BackLevel(), 0);
    EXPECT_EQ(form->QueryEdit->text(), "printer");
    EXPECT_FALSE(form->BackBtn->isEnabled());
    EXPECT_FALSE(form->PageText().contains("<form", Qt::CaseInsensitive));
}

// The question travels inside the addresses of the page's links and has to come out unchanged. Its
// characters each mean something in an address: unencoded, & would start another parameter, #
// would cut the rest off and + could be read as a blank.
TEST_F(KnowledgeWindowTest, AQuestionRoundTripsThroughThePageLinks)
{
    // Twelve matches are needed to get past the ten of the first page; without a second page there
    // is no Next link to test.
    for (int i = 1; i <= 12; ++i)
        AddArticle(QStringLiteral("tip%1.txt").arg(i), QStringLiteral("Printer tip %1\nCafé printer.").arg(i));
    const QString question = QStringLiteral("printer \"tray\" a&b c=d #1 50% x+y café");
    TKnowledgeSearchForm* form = OpenKnowledgeSearch(question);
    EXPECT_EQ(form->QueryEdit->text(), question);
    // The first check reads the question as typed, the second after it has been through the Next
    // link.
    form->SearchNow();
    EXPECT_EQ(form->Engine->QueryText, question);
    ASSERT_TRUE(ClickText(form, "Next"));
    EXPECT_EQ(form->Engine->QueryText, question);
    EXPECT_EQ(form->Engine->Page, 2);
    // This is the Back link within the page, not the window's button, so the question must survive
    // this address as well.
    ASSERT_TRUE(ClickText(form, "Back"));
    EXPECT_EQ(form->BackLevel(), 0);
    EXPECT_EQ(form->QueryEdit->text(), question);
}

// Takes one article through three ways out of the window: its picture from an HTTP peer, its links
// to the desktop, and the article itself to an SMTP peer. The HTTP peer has to run before the
// article is written, because its port is part of the picture's address.
TEST_F(KnowledgeWindowTest, MailsTheArticleFetchesItsPicturesAndOpensOnlyWebLinks)
{
    const QString record = vesktest::newTempDir("http") + "/requests.txt";
    mailtest::Peer http("http_peer.py", {record, "30"});
    const QString id = AddArticle(
        "guide.htm",
        QStringLiteral("<html><head><title>Toner guide</title></head><body><p>Change the toner.</p>"
                       "<img src=\"http://127.0.0.1:%1/len/toner.png\">"
                       "<a href=\"/bin/sh\">local</a> <a href=\"file:///etc/passwd\">file</a> "
                       "<a href=\"www.example.org/toner\">web</a></body></html>")
            .arg(http.port()));
    TKnowledgeSearchForm* form = OpenKnowledgeSearch(QString());
    form->QueryEdit->setText("toner");
    form->SearchNow();
    ASSERT_TRUE(ClickLink(form, [&id](const QString& href, const QString&) { return href == "knowledgedoc?doc=" + id; }));
    ASSERT_EQ(form->BackLevel(), 2);
    EXPECT_TRUE(QString::fromUtf8(mailtest::readFile(record)).contains("GET /len/toner.png"))
        << "the picture is fetched over HTTP";

    // Links: only web addresses reach the desktop.
    QStringList opened;
    // The hook stands in for the desktop: it records the address and reports success, so nothing
    // is opened on the machine running the test.
    vesktest::ValueScope<std::function<bool(const QString&, const QString&)>> desktop{
        DesktopOpenHook, [&opened](const QString& File, const QString&) {
            opened << File;
            return true;
        }};
    for (const char* text : {"local", "file", "web"})
        ASSERT_TRUE(ClickText(form, QLatin1String(text))) << text;
    // These go to the handler directly, without a link in the page. The https address passes; the
    // drive path and the mail address do not.
    form->LinkClicked("https://example.org/a");
    form->LinkClicked("C:\\Windows\\notepad.exe");
    form->LinkClicked("mailto:bob@example.org");
    EXPECT_EQ(opened, (QStringList{"http://www.example.org/toner", "https://example.org/a"}));

    // Mail: the compose window with the article's file and its title as subject.
    const QString sinkDir = vesktest::newTempDir("sink");
    mailtest::Peer sink("smtp_sink.py", {sinkDir, "--lifetime", "60"});
    vesktest::ValueScope<int> mailType(MailInfo->MailType, 2);
    vesktest::ValueScope<QString> smtp(MailInfo->SMTPServer, sink.server());
    vesktest::ValueScope<QString> login(loginInformation.LoginID, QStringLiteral("ME"));
    QString subject;
    // MailClick does not return until the compose window is finished, so the window has to be
    // filled in from a timer that fires while it is open. The captured subject outlives that
    // because the test waits in MailClick meanwhile.
    QTimer::singleShot(200, [&subject] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* mail = dynamic_cast<TSMTPForm*>(w); mail && mail->isVisible()) {
                subject = mail->SubjectEdit->text();
                mail->ToEdit->AddAddress(QStringLiteral("bob@example.org"));
                mail->SendClick();
            }
    });
    form->MailClick();
    EXPECT_EQ(subject, form->Engine->GetDocumentTitle());
    // The peer numbers what it receives, so the first message is 1.eml.
    const QString eml = QString::fromUtf8(mailtest::readFile(sinkDir + "/1.eml"));
    EXPECT_TRUE(eml.contains("Toner guide")) << eml.toStdString();
    // The article, a text file, is the message's body.
    EXPECT_TRUE(eml.contains("Change the")) << eml.toStdString();
}

// An article's links that name a local file through a web scheme, or climb out of the
// site's path, never reach the desktop; a well-formed address with a host does.
TEST_F(KnowledgeWindowTest, OnlyWellFormedWebLinksWithAHostReachTheDesktop)
{
    // The first address has no host and the second an empty one. The third has a host, but its
    // encoded slashes and dots climb above the site's root. In the fourth the encoded slash is in
    // the query, where it is plain data.
    const QString id = AddArticle(
        "paths.htm", QStringLiteral("<html><head><title>Paths</title></head><body><p>Where paths lead.</p>"
                                    "<a href=\"http:/etc/passwd\">one</a> <a href=\"http:///etc/passwd\">two</a> "
                                    "<a href=\"www.x/%2F..%2F..%2Fetc%2Fpasswd\">three</a> "
                                    "<a href=\"https://example.org/guide?next=%2Fhome\">four</a></body></html>"));
    TKnowledgeSearchForm* form = OpenKnowledgeSearch(QString());
    form->QueryEdit->setText("paths");
    form->SearchNow();
    ASSERT_TRUE(ClickLink(form, [&id](const QString& href, const QString&) { return href == "knowledgedoc?doc=" + id; }));
    ASSERT_EQ(form->BackLevel(), 2);
    QStringList opened;
    vesktest::ValueScope<std::function<bool(const QString&, const QString&)>> desktop{
        DesktopOpenHook, [&opened](const QString& File, const QString&) {
            opened << File;
            return true;
        }};
    for (const char* text : {"one", "two", "three", "four"})
        ASSERT_TRUE(ClickText(form, QLatin1String(text))) << text;
    // More forms that are refused: no slashes after the scheme, dots written as %2e in either
    // case, backslashes used as separators, and a blank inside the host name.
    for (const char* link : {"http:etc/passwd", "https://example.org/a/%2e%2e/%2E%2E/etc/passwd",
                             "http://example.org/..\\..\\etc", "http://exa mple.org/"})
        form->LinkClicked(QLatin1String(link));
    // The one accepted address arrives exactly as written, with %2F still encoded.
    EXPECT_EQ(opened, (QStringList{"https://example.org/guide?next=%2Fhome"}));
}

// The detail of an article's row (the info of a lookup field, a row of the lookup window)
// shows the article's document after the row's fields.
TEST_F(KnowledgeWindowTest, TheDetailOfAnArticleRowShowsItsDocument)
{
    const QString id = AddArticle(QStringLiteral("fuser.txt"), QStringLiteral("Fuser replacement\nLift the fuser out with both hands."));
    ShowRecordDetail(&articles, id, QString(), pvShow, pvInfoIcon | pvLookupPage, nullptr, QStringLiteral("Article: ") + id);
    TPrintViewForm* form = nullptr;
    // The window is built after ShowRecordDetail returns, so this polls for up to about four
    // seconds, 200 waits of 20 ms, until Built is set.
    for (int i = 0; i < 200 && !(form && form->Built); ++i) {
        QTest::qWait(20);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* detail = qobject_cast<TPrintViewForm*>(w))
                form = detail;
    }
    ASSERT_TRUE(form && form->Built);
    const QString shown = form->HTMLViewer->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Lift the fuser out with both hands."))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(id)) << shown.toStdString();
    form->resize(520, 420);
    QApplication::processEvents();
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
    vesktest::KeepPicture(form->grab().toImage(), "detail-knowledgebase-" + scale + ".png");
    // TearDown removes search windows only, so a detail window has to be deleted by the test that
    // opened it.
    delete form;
}

// The lookup window's Detail of an article's row (no template: the fields as RTF) shows
// the article as it reads, not its HTML, and without the result list's Back link.
TEST_F(KnowledgeWindowTest, TheDetailOfAnArticleRowRendersItsHtml)
{
    const QString id = AddArticle(QStringLiteral("toner.htm"),
                                  QStringLiteral("<html><head><title>Toner</title></head>\n<body><p>Shake the <b>toner</b> "
                                                 "cartridge &amp; put it back.</p></body></html>"));
    // The same call as in the test above but with no flags, which leads to the view without a
    // template.
    ShowRecordDetail(&articles, id, QString(), pvShow, 0, nullptr, QStringLiteral("Knowledge Base: ") + id);
    TPrintViewForm* form = nullptr;
    for (int i = 0; i < 200 && !(form && form->Built); ++i) {
        QTest::qWait(20);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* detail = qobject_cast<TPrintViewForm*>(w))
                form = detail;
    }
    ASSERT_TRUE(form && form->Built);
    // Either viewer may hold the result, so the text is taken from the one that is visible.
    const QString shown = form->HTMLViewer->isVisible() ? form->HTMLViewer->toPlainText() : form->RichEdit1->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Shake the toner cartridge & put it back."))) << shown.toStdString();
    // The stored article is HTML; tags or an undecoded "&amp;" in the text would mean it was
    // inserted as source. The sentence checked above also has to read on across the bold word.
    for (const char* raw : {"<p>", "<b>", "&amp;", "knowledgelist", "</html>"})
        EXPECT_FALSE(shown.contains(QLatin1String(raw))) << raw << "\n" << shown.toStdString();
    EXPECT_TRUE(shown.contains(id)) << shown.toStdString();
    form->resize(520, 420);
    QApplication::processEvents();
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
    vesktest::KeepPicture(form->grab().toImage(), "detail-knowledgebase-rtf-" + scale + ".png");
    delete form;
}
