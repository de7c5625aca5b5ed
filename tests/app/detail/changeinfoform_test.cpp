// The change-history window over a real change table: its caption and page, the copy in
// the clipboard's "HTML Format" with its byte offsets, and the page as plain text; a long
// history shown first screen first, the rest of its page following.
#include "app/detail/changedocument.h"
#include "app/detail/changeinfoform.h"
#include "app/detail/htmlview.h"

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/shellservices.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "services/changehtml.h"

#include "fixedlocale.h"
#include "menutree.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

void AddChangeRow(const QString& Database, int ChangeId, int Id, double When, const QString& By, const QString& Info)
{
    TTable changes;
    changes.SetDatabaseName(Database);
    changes.SetTableName(tnLogChg);
    changes.Open();
    changes.Append();
    changes.FieldByName(fn_Change_ID)->SetAsInteger(ChangeId);
    changes.FieldByName(fn_ID)->SetAsInteger(Id);
    changes.FieldByName(fn_UPDATED)->SetAsDateTime(When);
    changes.FieldByName(fn_UPDATED_BY)->SetAsString(By);
    changes.FieldByName(fn_Change_Info)->SetAsString(Info);
    changes.Post();
}

} // namespace

TEST(ChangeInfoForm, ShowsTheHistoryAndCopiesItAsHtmlFormat)
{
    vesktest::USFormatScope us;
    const QString server = vesktest::newTempDir(QStringLiteral("server"));
    const QString database = CreateNewServerDirectory(server);
    const QString saved = StartupValues.DatabaseDir;
    StartupValues.DatabaseDir = database;
    {
        TTable log;
        log.SetDatabaseName(database);
        log.SetTableName(tnLog);
        log.Open();
        log.Append();
        log.FieldByName(fn_ID)->SetAsInteger(7);
        log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Printer & toner"));
        log.Post();
    }
    AddChangeRow(database, 1, 7, 45000.5, QStringLiteral("KIM"),
                 QStringLiteral("[Log.Edits]\r\n_Title.1=Printer\r\n_Title.2=Printer & toner\r\n_STATUS.2=Open\r\n"
                                "[Log.Description_]\r\nInf=-1,1,-1,0,0,-1,,\r\nFirst line\r\nSecond <line>\r\n"));
    AddChangeRow(database, 2, 7, 45001.5, QStringLiteral("LEE"),
                 QStringLiteral("[LogRel.Edits]\r\nID_.2=7\r\nOther_ID_.2=12\r\n[LogAtt.Edits]\r\n_Type.1=1\r\n"
                                "_Name.1=plan.doc\r\n[LogTime.Edits]\r\nStart_Time_.1=45001.25\r\n"
                                "End_Time_.1=45001.5\r\nPerson_.1=LEE\r\n"));
    AddChangeRow(database, 3, 8, 45001.5, QStringLiteral("ANA"), QStringLiteral("[Log.Edits]\r\n_Title.2=Other\r\n"));

    OpenChangeHistory(QStringLiteral("7"), true);
    TChangeInfoForm* form = ChangeInfoForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Change History - 7 Printer & toner"));
    QTest::qWait(250);
    const QString text = form->HTMLViewer1->toPlainText();
    for (const char* t : {"Printer & toner", "Second <line>", "edit by LEE", "Peer of 12", "plan.doc",
                          "Time Record"})
        EXPECT_TRUE(text.contains(QLatin1String(t))) << t << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ANA")));
    form->resize(560, 520);
    QTest::qWait(50);
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
    vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("changes-kinds-") + scale + QStringLiteral(".png"));
    // The page's pop-up menu as it opens, without and with a selection.
    const auto popupLines = [form] {
        emit form->PopupMenu1->aboutToShow();
        QStringList lines;
        QSet<QMenu*> seen;
        vesktest::AddMenuLines(form->PopupMenu1, QStringLiteral("popup"), lines, seen, true);
        return lines.join(QLatin1Char('\n'));
    };
    EXPECT_EQ(popupLines(), QStringLiteral(R"dump(popup|Select All|SelectAll1||on
popup|Copy|Copy1||off
popup|Copy HTML|CopyHTML1||on
popup|Large Buttons|||on)dump"));
    form->HTMLViewer1->selectAll();
    EXPECT_EQ(popupLines(), QStringLiteral(R"dump(popup|Select All|SelectAll1||on
popup|Copy|Copy1||on
popup|Copy HTML|CopyHTML1||on
popup|Large Buttons|||on)dump"));
    // Copy of the whole page is the page's HTML copy; of a part, the part's text.
    QApplication::clipboard()->clear();
    form->findChild<QAction*>(QStringLiteral("Copy1"))->trigger();
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QStringLiteral("HTML Format")));

    // The viewer lays the page out as paragraphs: the same text, fonts and marks as Qt shows
    // the page's HTML.
    THtmlView htmlView;
    htmlView.resize(form->HTMLViewer1->size());
    htmlView.LoadLines(form->ZorvChangeHTML1->HTMLLines());
    EXPECT_EQ(text.simplified(), htmlView.toPlainText().simplified());
    vesktest::KeepPicture(htmlView.grab().toImage(), QStringLiteral("changes-kinds-html-") + scale + QStringLiteral(".png"));
    QStringList struck, underlined;
    for (QTextBlock block = form->HTMLViewer1->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().fontStrikeOut())
                struck << it.fragment().text();
            if (it.fragment().charFormat().fontUnderline())
                underlined << it.fragment().text();
        }
    EXPECT_TRUE(struck.contains(QStringLiteral("Printer"))) << struck.join('|').toStdString();
    EXPECT_TRUE(underlined.contains(QStringLiteral("Field"))) << underlined.join('|').toStdString();

    // Copy HTML: the offsets point at the document, the fragment and its end.
    form->CopyHTML1Click();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasFormat(QStringLiteral("HTML Format")));
    const QByteArray html = data->data(QStringLiteral("HTML Format"));
    auto offset = [&](const char* key) {
        const qsizetype at = html.indexOf(key) + qstrlen(key) + 1;
        return html.mid(at, 9).toLongLong();
    };
    EXPECT_EQ(html.mid(offset("StartHTML"), 9), QByteArray("<!DOCTYPE"));
    EXPECT_EQ(offset("EndHTML"), html.size());
    EXPECT_EQ(html.mid(offset("StartFragment") - 20, 20), QByteArray("<!--StartFragment-->"));
    EXPECT_TRUE(html.mid(offset("EndFragment")).startsWith("<!--EndFragment--></body>"));
    EXPECT_EQ(offset("StartSelection"), offset("StartFragment"));
    EXPECT_TRUE(data->text().contains(QStringLiteral("Second <line>"))) << data->text().toStdString();
    EXPECT_FALSE(data->text().contains(QStringLiteral("<br>")));

    // Without the show flag a visible window follows another request; the same request
    // gives the same page again.
    const QStringList before = form->ZorvChangeHTML1->HTMLLines();
    OpenChangeHistory(QStringLiteral("7"), false);
    EXPECT_EQ(form->ZorvChangeHTML1->HTMLLines(), before);
    OpenChangeHistory(QStringLiteral("8"), false);
    EXPECT_TRUE(form->HTMLViewer1->toPlainText().contains(QStringLiteral("ANA")));
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ChangeInfoForm());
    OpenChangeHistory(QStringLiteral("7"), false);
    EXPECT_FALSE(ChangeInfoForm());
    StartupValues.DatabaseDir = saved;
}

TEST(ChangeInfoForm, ALongHistoryShowsItsFirstScreenFirstThenTheWholePage)
{
    vesktest::USFormatScope us;
    const QString server = vesktest::newTempDir(QStringLiteral("server"));
    const QString database = CreateNewServerDirectory(server);
    const QString saved = StartupValues.DatabaseDir;
    StartupValues.DatabaseDir = database;
    {
        TTable changes;
        changes.SetDatabaseName(database);
        changes.SetTableName(tnLogChg);
        changes.Open();
        changes.Database()->StartTransaction();
        for (int row = 1; row <= 300; ++row) {
            QString info = QStringLiteral("[Log.Edits]\r\n");
            for (int f = 1; f <= 6; ++f)
                info += QStringLiteral("_Title.1=old %1 <%2>\r\n_Title.2=new %1 & %2\r\n").arg(row).arg(f);
            if (row % 7 == 0)
                info += QStringLiteral("[Log.Description_]\r\nInf=0,0,4,3,3,2,,\r\nline one\r\nline two\r\n");
            changes.Append();
            changes.FieldByName(fn_Change_ID)->SetAsInteger(row);
            changes.FieldByName(fn_ID)->SetAsInteger(7);
            // A new group every few rows: another editor or another minute.
            changes.FieldByName(fn_UPDATED)->SetAsDateTime(45000.0 + (row / 3) / 1440.0);
            changes.FieldByName(fn_UPDATED_BY)->SetAsString(row % 2 ? QStringLiteral("KIM") : QStringLiteral("LEE"));
            changes.FieldByName(fn_Change_Info)->SetAsString(info);
            changes.Post();
        }
        changes.Database()->Commit();
    }

    OpenChangeHistory(QStringLiteral("7"), true);
    TChangeInfoForm* form = ChangeInfoForm();
    ASSERT_TRUE(form);
    QTextDocument* shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shown = form->HTMLViewer1->document();
        return shown->characterCount() > 1;
    }, 10000));
    // The page as one piece, built and laid the way it was before.
    TZorvChangeHTML built;
    built.ID = QStringLiteral("7");
    built.DatabaseName = database;
    built.BuildPage();
    // Only the first screen's rows of the page were built before it showed.
    EXPECT_FALSE(form->ZorvChangeHTML1->PageDone());
    EXPECT_LT(form->ZorvChangeHTML1->MarkedPage.size(), built.MarkedPage.size() / 4);
    EXPECT_TRUE(built.MarkedPage.startsWith(form->ZorvChangeHTML1->MarkedPage));
    QTextDocument whole;
    whole.setDefaultFont(shown->defaultFont());
    whole.setDocumentMargin(shown->documentMargin());
    LayChangePage(built.MarkedPage, &whole);
    ASSERT_GT(whole.blockCount(), 2000);

    // The viewer showed its first screen with a small part of the page; the rest follows
    // while the event loop runs, to the same document as the page laid in one piece.
    const auto firstScreen = [&] {
        EXPECT_FALSE(form->PageComplete());
        EXPECT_LT(form->HTMLViewer1->document()->blockCount(), whole.blockCount() / 4);
        EXPECT_TRUE(form->HTMLViewer1->toPlainText().startsWith(whole.toPlainText().left(400)));
    };
    firstScreen();
    form->resize(560, 520);
    vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("changes-first-screen-100.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->PageComplete(); }, 10000));
    EXPECT_EQ(form->HTMLViewer1->document()->toHtml(), whole.toHtml());
    EXPECT_EQ(form->ZorvChangeHTML1->MarkedPage, built.MarkedPage);

    // Select All, Ctrl+A and Copy take the whole page at once, however far it has come.
    const auto refreshed = [&] {
        form->Refresh();
        firstScreen();
    };
    refreshed();
    form->RunCommand(TCommandId::SelectAll);
    EXPECT_TRUE(form->PageComplete());
    EXPECT_EQ(form->HTMLViewer1->textCursor().selectedText().size(), whole.characterCount() - 1);
    EXPECT_EQ(form->HTMLViewer1->document()->toHtml(), whole.toHtml());
    refreshed();
    QTest::keyClick(form, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(form->PageComplete());
    EXPECT_EQ(form->HTMLViewer1->textCursor().selectedText().size(), whole.characterCount() - 1);
    refreshed();
    QApplication::clipboard()->clear();
    form->Copy1Click();
    EXPECT_TRUE(form->PageComplete());
    EXPECT_EQ(form->HTMLViewer1->toPlainText(), whole.toPlainText());
    refreshed();
    form->RunCommand(TCommandId::CopyHtml);
    EXPECT_TRUE(form->PageComplete());
    EXPECT_EQ(QApplication::clipboard()->mimeData()->html(), built.HTMLPage());

    // A window closed while its page still fills ends cleanly.
    refreshed();
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ChangeInfoForm());
    QTest::qWait(20);
    StartupValues.DatabaseDir = saved;
}
