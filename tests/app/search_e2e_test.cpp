// Searching as a new user would, on a server directory made here with requests, their
// relations and knowledge-base articles stored by the knowledge base itself: Tools >
// Search Knowledge Base, a question typed and Enter, an article opened from the result
// list, Back and Back; the project tree of a request with a parent and children; a request
// opened, its title focused, Ctrl+F, a word typed and Find, which moves the window to the
// matching request. First on a real desktop (the real program, screenshots at each step),
// then in-process on the offscreen platform, where the viewer's text, the tree's lines
// and the shown request are read directly.
#include "app/detail/detailtreeform.h"
#include "app/detail/htmlview.h"
#include "app/detail/knowledgesearchform.h"
#include "app/request/requestsearch.h"
#include "app/detail/searchdialog.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/request/probform.h"
#include "app/startup/loginform.h"
#include "app/program/programhooks.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "controls/data/vesklookuplist.h"
#include "controls/data/veskdbedit.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/knowbase.h"
#include "services/relations.h"
#include "services/workdata.h"

#include "desktop.h"
#include "inprocessvesk.h"
#include "leavevesk.h"
#include "pictures.h"
#include "prioritycodes.h"
#include "testenv.h"
#include "valuescope.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

// Requests 1..6: 1 is the parent of 2, 2 of 3 and 4; 5 is a peer of 2; 6 holds "toner".
// Twelve knowledge-base articles about printers.
void FillServer(const QString& Server)
{
    const QString database = Server + "/Database";
    {
        TTable log;
        log.SetDatabaseName(database);
        log.SetTableName(tnLog);
        const QStringList titles{"Printer room", "Printer on floor 2", "Tray 1 jams", "Tray 2 jams", "Paper order",
                                 "Order toner for floor 3"};
        for (int i = 0; i < titles.size(); ++i)
            log.Database()->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, 'Open')").arg(tnLog, fn_ID, fn_Title, fn_STATUS),
                                    {i + 1, titles.at(i)});
    }
    TZorvRelated related(nullptr, QString(), database, fn_Title, tnLog, tnLogRel);
    related.Relate("1", "2", RelationChild);
    related.Relate("2", "3", RelationChild);
    related.Relate("2", "4", RelationChild);
    related.Relate("2", "5", RelationPeer);

    const QString saved = ArticlePath;
    InitArticlePath(Server + "/VeskWeb");
    TZorvKnowledge kb(nullptr, Server, QString(), database);
    TTable articles;
    articles.SetDatabaseName(database);
    articles.SetTableName(tnKnowBase);
    kb.SetArticleTable(&articles);
    articles.Open();
    kb.SetArticleFieldFlags();
    const QString sources = vesktest::newTempDir("articles");
    for (int i = 1; i <= 12; ++i) {
        QFile f(sources + QStringLiteral("/tip%1.txt").arg(i));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("Printer tip %1\nOpen the cover and clear the printer tray %1.").arg(i).toUtf8());
        f.close();
        articles.Insert();
        kb.LoadArticleFile(f.fileName());
        kb.UpdateArticle();
        articles.Post();
    }
    articles.Close();
    ArticlePath = saved;
}

bool ClickLink(THtmlView* View, const std::function<bool(const QString&)>& Pick)
{
    QTextDocument* doc = View->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isAnchor() || !Pick(f.charFormat().anchorHref()))
                continue;
            QTextCursor c(doc);
            c.setPosition(f.position() + f.length() / 2);
            View->setTextCursor(c);
            View->ensureCursorVisible();
            QApplication::processEvents();
            QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->cursorRect(c).center());
            QApplication::processEvents();
            return true;
        }
    return false;
}

// The program's windows from the bottom of the stack to its top, as the window manager
// keeps them (decimal window IDs, as xdotool gives them).
QStringList StackingOrder(vesktest::Desktop& Desktop)
{
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", Desktop.Display());
    xprop.setProcessEnvironment(env);
    xprop.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    if (!xprop.waitForFinished(10000))
        return {};
    const QString line = QString::fromLatin1(xprop.readAllStandardOutput());
    QStringList ids;
    for (const QString& part : line.section('#', 1).split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qulonglong id = part.trimmed().toULongLong(&ok, 16);
        if (ok)
            ids << QString::number(id);
    }
    return ids;
}

TKnowledgeSearchForm* KnowledgeWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TKnowledgeSearchForm*>(w); form && form->isVisible())
            return form;
    return nullptr;
}

} // namespace

TEST(SearchEndToEnd, KnowledgeBaseTreeAndFindOnTheDesktop)
{
    const QString server = vesktest::newTempDir("desk") + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
    FillServer(server);
    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));

    // Tools > Search Knowledge Base; a question and Enter; the first article; Back; Back.
    const QString kb = desktop.MenuForWindow(main, "alt+t", "k", "^Search Knowledge Base$");
    ASSERT_FALSE(kb.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-search-kbquery-100.png");
    ASSERT_TRUE(desktop.TypeInto(kb, "printer", 20));
    ASSERT_FALSE(desktop.KeyForWindow(kb, {"Return"}, "^Search for: 'printer' - Knowledge Base$").isEmpty())
        << desktop.Error().toStdString();
    desktop.Grab("desktop-search-kbresults-100.png");
    // The viewer has the focus: Tab selects the first link (the first article), Return opens it.
    ASSERT_TRUE(desktop.Keys(kb, {"Tab", "Return"}));
    ASSERT_FALSE(desktop.WaitForWindow(" Printer tip .* - Knowledge Base$").isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-search-kbarticle-100.png");
    // Back and Back: the window's Back button, the fourth of its tool bar.
    {
        TKnowledgeSearchForm probe;
        probe.show();
        QApplication::processEvents();
        const QPoint back = probe.BackBtn->mapTo(&probe, probe.BackBtn->rect().center());
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(desktop.XDoTool({"mousemove", "--window", kb, QString::number(back.x()), QString::number(back.y())}));
            ASSERT_TRUE(desktop.Click());
            ASSERT_FALSE(desktop.WaitForWindow(i == 0 ? "^Search for: 'printer' - Knowledge Base$" : "^Search Knowledge Base$")
                             .isEmpty())
                << desktop.Error().toStdString();
            desktop.Grab(i == 0 ? "desktop-search-kbback-100.png" : "desktop-search-kbback2-100.png");
        }
    }
    ASSERT_TRUE(desktop.KeyToClose(kb, {"alt+F4"})) << desktop.Error().toStdString();

    // A request with a parent and children: its window, Tools > Project Tree.
    QString request = desktop.KeyForWindow(main, {"ctrl+w"}, "^Work Request [0-9]+$");
    ASSERT_FALSE(request.isEmpty()) << desktop.Error().toStdString();
    // The go-to box: request 2.
    ASSERT_TRUE(desktop.Keys(request, {"ctrl+g"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "2"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "Return"}));
    request = desktop.WaitForWindow("^Work Request 2$");
    ASSERT_FALSE(request.isEmpty()) << desktop.Error().toStdString();
    const QString tree = desktop.MenuForWindow(request, "alt+t", "p", "^Project Tree - Work Request 2$");
    ASSERT_FALSE(tree.isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-search-tree-100.png");
    ASSERT_TRUE(desktop.KeyToClose(tree, {"alt+F4"})) << desktop.Error().toStdString();

    // The title focused, Ctrl+F, a word, Find.
    const QString find = desktop.KeyForWindow(request, {"ctrl+f"}, "^Find - ");
    ASSERT_FALSE(find.isEmpty()) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.TypeInto(find, "toner", 20));
    desktop.Grab("desktop-search-find-100.png");
    ASSERT_TRUE(desktop.XDoTool({"key", "alt+f"}));
    ASSERT_FALSE(desktop.WaitForWindow("^Work Request 6$").isEmpty()) << desktop.Error().toStdString();
    desktop.Grab("desktop-search-found-100.png");
    ASSERT_TRUE(desktop.Keys(find, {"Escape"}));
    ASSERT_TRUE(desktop.KeyToClose(request, {"alt+F4"})) << desktop.Error().toStdString();
    ExitVesk(desktop, *vesk, main, "desktop-search-stuck.png");
}

// Replace All on the desktop: the Replace dialog stays on top of the program's windows,
// and the questions it asks, "Confirm Replace All" and then "Confirm Replace" for the
// first hit, stand in front of it where they can be answered.
TEST(SearchEndToEnd, ReplaceAllAsksInFrontOfTheReplaceDialog)
{
    const QString server = vesktest::newTempDir("desk") + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
    AddPriorityCodes(server + "/Database");
    {
        TTable log;
        log.SetDatabaseName(server + "/Database");
        log.SetTableName(tnLog);
        for (int i = 1; i <= 4; ++i)
            log.Database()->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, 'Open', 'Low')")
                                        .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fn_PRIORITY),
                                    {i, QStringLiteral("Printer %1").arg(i)});
    }
    vesktest::Desktop desktop;
    QProcess* vesk = nullptr;
    QString main;
    ASSERT_NO_FATAL_FAILURE(StartAsAdmin(desktop, server, vesk, main));
    const QString request = desktop.KeyForWindow(main, {"ctrl+w"}, "^Work Request [0-9]+$");
    ASSERT_FALSE(request.isEmpty()) << desktop.Error().toStdString();
    const QString replace = desktop.KeyForWindow(request, {"ctrl+h"}, "^Replace - ");
    ASSERT_FALSE(replace.isEmpty()) << desktop.Error().toStdString();
    // Look In: Priority; Find What: Low; Replace With: High; Replace All.
    ASSERT_TRUE(desktop.Keys(replace, {"alt+l"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Priority"}));
    ASSERT_FALSE(desktop.WaitForWindow("^Replace - Priority$", 5000).isEmpty()) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.XDoTool({"key", "alt+i"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "Low"}));
    ASSERT_TRUE(desktop.XDoTool({"key", "alt+w"}));
    ASSERT_TRUE(desktop.XDoTool({"type", "--delay", "30", "High"}));
    desktop.Grab("desktop-replace-dialog-100.png");
    const QString warning = desktop.KeyForWindow(replace, {"alt+a"}, "^Confirm Replace All$");
    ASSERT_FALSE(warning.isEmpty()) << desktop.Error().toStdString();
    // Yes is the box's default button.
    const QString question = desktop.KeyForWindow(warning, {"Return"}, "^Confirm Replace$");
    ASSERT_FALSE(question.isEmpty()) << desktop.Error().toStdString();
    QTest::qWait(300);
    desktop.Grab("desktop-replace-question-100.png");
    const QStringList stack = StackingOrder(desktop);
    ASSERT_TRUE(stack.contains(question) && stack.contains(replace)) << stack.join(' ').toStdString();
    EXPECT_GT(stack.indexOf(question), stack.indexOf(replace)) << "the question is under the Replace dialog";
    // Cancel stops the replacing: nothing was replaced.
    ASSERT_TRUE(desktop.KeyToClose(question, {"Escape"})) << desktop.Error().toStdString();
    ASSERT_TRUE(desktop.Keys(replace, {"Escape"}));
    ASSERT_TRUE(desktop.KeyToClose(request, {"alt+F4"})) << desktop.Error().toStdString();
    ExitVesk(desktop, *vesk, main, "desktop-replace-stuck.png");
    TTable log;
    log.SetDatabaseName(server + "/Database");
    log.SetTableName(tnLog);
    log.Open();
    for (log.First(); !log.Eof(); log.Next())
        EXPECT_EQ(log.FieldByName(fn_PRIORITY)->AsString(), "Low");
}

TEST(SearchEndToEnd, SameRoadInProcess)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("inproc") + "/server";
    TProgramHost::CreateEmbeddedServerDirectory(server);
    FillServer(server);
    vesktest::InProcessVesk road;
    ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(900, 600)));
    TTimForm* window = road.Window.get();

    // Tools > Search Knowledge Base.
    QAction* searchKb = window->findChild<QAction*>("SearchKnowledgeBase1");
    ASSERT_TRUE(searchKb && searchKb->isEnabled());
    searchKb->trigger();
    TKnowledgeSearchForm* kb = KnowledgeWindow();
    ASSERT_TRUE(kb);
    kb->resize(620, 560);
    QApplication::setActiveWindow(kb);
    QTest::keyClicks(kb->QueryEdit, "printer");
    QTest::keyClick(kb->QueryEdit, Qt::Key_Return);
    EXPECT_EQ(kb->windowTitle(), "Search for: 'printer' - Knowledge Base");
    EXPECT_TRUE(kb->HTMLViewer->toPlainText().contains("found 12 matches. 1 through 10 are listed below."))
        << kb->HTMLViewer->toPlainText().toStdString();
    vesktest::KeepPicture(kb->grab().toImage(), "inprocess-search-kbresults-100.png");
    ASSERT_TRUE(ClickLink(kb->HTMLViewer, [](const QString& href) { return href.startsWith("knowledgedoc?doc="); }));
    EXPECT_EQ(kb->BackLevel(), 2);
    EXPECT_TRUE(kb->HTMLViewer->toPlainText().contains("clear the printer tray")) << kb->HTMLViewer->toPlainText().toStdString();
    vesktest::KeepPicture(kb->grab().toImage(), "inprocess-search-kbarticle-100.png");
    kb->BackBtn->click();
    EXPECT_TRUE(kb->HTMLViewer->toPlainText().contains("listed below."));
    kb->BackBtn->click();
    EXPECT_EQ(kb->BackLevel(), 0);
    EXPECT_EQ(kb->windowTitle(), "Search Knowledge Base");
    kb->close();

    // Tools > Project Tree of request 2 in its window.
    ShowWorkRequest(nullptr, "2", true);
    TProbForm* form = ProbForm;
    ASSERT_TRUE(form);
    form->resize(900, 640);
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    ASSERT_TRUE(form->Item("ProjectTree1")->isEnabled());
    form->Item("ProjectTree1")->trigger();
    ASSERT_TRUE(DetailTreeForm());
    EXPECT_EQ(DetailTreeForm()->Lines(),
              (QStringList{"1   Printer room", " 2   Printer on floor 2", "  3   Tray 1 jams", "  4   Tray 2 jams",
                           "Peers of Work Request 2", " 5   Paper order"}));
    EXPECT_EQ(DetailTreeForm()->SelectedLine(), 1);
    vesktest::KeepPicture(DetailTreeForm()->grab().toImage(), "inprocess-search-tree-100.png");
    DetailTreeForm()->close();

    // The title focused, Ctrl+F, a word, Find.
    QApplication::setActiveWindow(form);
    form->Log_TITLE->setFocus();
    QTest::keyClick(form->Log_TITLE, Qt::Key_F, Qt::ControlModifier);
    TSearchDialog* find = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TSearchDialog*>(w); d && d->isVisible())
            find = d;
    ASSERT_TRUE(find);
    EXPECT_TRUE(find->windowTitle().startsWith("Find - "));
    QTest::keyClicks(find->SearchTextCombo, "toner");
    QTest::mouseClick(find->SearchNextButton, Qt::LeftButton);
    EXPECT_EQ(form->TabLog->FieldByName(fn_ID)->AsInteger(), 6);
    EXPECT_EQ(form->windowTitle(), "Work Request 6");
    vesktest::KeepPicture(find->grab().toImage(), "inprocess-search-find-100.png");
    find->CancelClick();

    delete form;
    road.Stop();
    TDialogSeam::Reset();
}
