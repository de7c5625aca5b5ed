// The record detail view on a real server directory, after a real login: the window the
// main window opens for a request, the template chooser, and every output mode (print to
// PDF, save, open with its program, clipboard, notification) with the files read back.
#include "app/detail/printviewform.h"
#include "controls/buttons/buttonpanel.h"
#include "app/detail/htmlview.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/startup/loginform.h"
#include "app/program/programhooks.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"

#include "controls/data/zorvrichedit.h"
#include "controls/dialogs/zorvprintoptions.h"
#include "controls/grid/filterdbgrid.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/logins.h"
#include "data/shell/shelldocs.h"
#include "data/shell/shellservices.h"
#include "mail/notifications.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/printdetail.h"

#include "mail/mailinfo.h"
#include "controls/mail/mailcompose.h"
#include "tests/mail/peers.h"

#include "menutree.h"
#include "pictures.h"
#include "testenv.h"
#include "testwindows.h"
#include "valuescope.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextCursor>
#include <QTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include "platform/db/datasource.h"
#include <QPrinter>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QPrintDialog>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs an outside program to its end and returns its standard output. A program that is missing,
// fails or takes longer than a minute is recorded as a test failure, but the caller still gets a
// string and goes on.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Gives an empty string when the file cannot be opened, so the callers' checks on its contents
// fail with a message instead of the test stopping here.
QString ReadFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Collects the detail windows that exist at this moment, hidden ones included. The pointers are
// not owned and go stale when a window is deleted.
QList<TPrintViewForm*> DetailWindows()
{
    QList<TPrintViewForm*> list;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TPrintViewForm*>(w))
            list << form;
    return list;
}

// Runs the program's real start on a fresh server directory and tests the record detail view in
// it. A test first stores its requests, notes and times, then calls Open, which logs in and shows
// the main window over that data. From there details are opened by the window's own actions or by
// ShowRecordDetail with a mode, and the results are read back from viewers, files, clipboard or
// mail.
class DetailViewTest : public ::testing::Test
{
protected:
    // The program's windows the test has.
    vesktest::TestWindows windows;
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir("server");
        TProgramHost::CreateEmbeddedServerDirectory(server);
        TRegIniFile registry;
        // The registry outlasts a test, so a remembered login or window layout from an earlier run
        // is cleared before the program starts.
        registry.EraseSection(QStringLiteral("Login"));
        registry.EraseSection(TTimForm::LayoutSection);
        // These are program-wide values; fresh ones keep the login and template choices of one
        // test out of the next.
        loginInformation = TLoginInformation();
        TemplateInfo = TemplateInfoType();
        windows.OnShowRecordDetail = ShowRecordDetail;
    }
    void TearDown() override
    {
        // The detail windows go first, while the main window and its data, which they were opened
        // from, still exist.
        for (TPrintViewForm* form : DetailWindows())
            delete form;
        if (IntroForm())
            IntroForm()->close();
        // Carries out deletions postponed with deleteLater. They normally wait for the event loop,
        // which does not run between here and the resets below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Window, work data and host are released in the reverse of the order in which Open made
        // them.
        window.reset();
        work.reset();
        host.reset();
        TDialogSeam::Reset();
    }

    QString Database() const { return server + "/Database"; }

    void AddRequests(int Count)
    {
        TTable log;
        log.SetDatabaseName(Database());
        log.SetTableName(tnLog);
        TDatabase* db = log.Database();
        // All the rows go in as one transaction, so a list of 201 requests does not cost 201
        // separate commits.
        db->StartTransaction();
        // The title carries <, > and & to show whether each output format escapes them. The number
        // is padded to three digits in the title but not in the description: request 2 is "Request
        // 002" and "tray 2".
        for (int id = 1; id <= Count; ++id)
            db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, ?)")
                            .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fnDescription_),
                        {id, QStringLiteral("Request %1 <printer> & toner").arg(id, 3, 10, QLatin1Char('0')),
                         QStringLiteral("Open"), QStringLiteral("Paper jam in tray %1").arg(id)});
        db->Commit();
    }
    void AddNote(int Id, int NoteId, const QString& Text)
    {
        TTable notes;
        notes.SetDatabaseName(Database());
        notes.SetTableName(tnLogCmt);
        notes.Open();
        notes.Append();
        notes.FieldByName(fn_ID)->SetAsInteger(Id);
        notes.FieldByName(fn_Comment_ID)->SetAsInteger(NoteId);
        notes.FieldByName(fn_Comment_Date)->SetAsDateTime(45000.5);
        notes.FieldByName(fn_Updated_By)->SetAsString(QStringLiteral("KIM"));
        notes.FieldByName(fn_Comments)->SetAsString(Text);
        notes.Post();
    }
    void AddTime(int Id, int TimeId, const QString& Person, const QString& Text)
    {
        TTable times;
        times.SetDatabaseName(Database());
        times.SetTableName(tnLogTime);
        times.Open();
        times.Append();
        times.FieldByName(fnID_)->SetAsInteger(Id);
        times.FieldByName(fnTime_ID_)->SetAsInteger(TimeId);
        times.FieldByName(fnStart_Time_)->SetAsDateTime(45001.25);
        times.FieldByName(fnPerson_)->SetAsString(Person);
        times.FieldByName(fnDescription_)->SetAsString(Text);
        times.Post();
    }
    // The server's own template folder: the installed templates and one page of the test's.
    void AddTemplate(const QString& Name, const QByteArray& Page)
    {
        // A server folder without templates of its own gets copies of the installed ones first, so
        // the default templates can still be found beside the test's page. The copying happens on
        // the first call only; later calls just add their page.
        const QString dir = server + "/Template";
        if (!QFileInfo(dir).isDir()) {
            QDir().mkpath(dir);
            const QString installed = InstalledTemplateDir();
            for (const QString& file : QDir(installed).entryList(QDir::Files))
                QFile::copy(installed + file, dir + "/" + file);
        }
        // Opened for writing, the file is emptied first, so a page named like an installed
        // template replaces that copy.
        QFile page(dir + "/" + Name);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(Page);
    }
    bool Open()
    {
        // Order matters from here on: the hooks and the host come first, then the work data, then
        // the login, and the main window only after the login has succeeded.
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
        work = std::make_unique<TWorkData>();
        // Queued before ExecuteLogin, which opens the login form and waits for its result.
        // Pressing the form's own OK button runs its real checks, and the result they leave is
        // what the handler returns.
        TDialogSeam::QueueDialogHandler([=](QDialog& dialog) {
            auto& form = static_cast<TLoginForm&>(dialog);
            form.PassWord->clear();
            form.okButton->click();
            return dialog.result();
        });
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        if (!loginInformation.LoggedIn)
            return false;
        window = std::make_unique<TTimForm>();
        window->resize(900, 600);
        window->show();
        QApplication::processEvents();
        // The intro window may open with the main window and would lie over it; it is closed so
        // that the tests work on the main window alone.
        if (IntroForm())
            IntroForm()->close();
        return window->Started();
    }
    TFilterTable* List() { return window->CurrentTable(); }
    // Moves the list to the request with that ID.
    void GoTo(int Id)
    {
        // Walks the list from the start and leaves it on the request found. When there is none,
        // FAIL marks the test as failed but only leaves this function, so the test itself
        // continues.
        TFilterTable* list = List();
        for (list->First(); !list->Eof(); list->Next())
            if (list->FieldByName(fn_ID)->AsInteger() == Id)
                return;
        FAIL() << "no request " << Id;
    }
    // Waits for the window's first build.
    TPrintViewForm* WaitForDetail()
    {
        TPrintViewForm* form = nullptr;
        // The window is made and built after the call that asks for it returns, so this polls for
        // up to about two seconds, 100 waits of 20 ms. The result is null if no window has
        // appeared by then.
        for (int i = 0; i < 100 && !(form && form->Built); ++i) {
            QTest::qWait(20);
            const auto list = DetailWindows();
            form = list.isEmpty() ? nullptr : list.last();
        }
        return form;
    }
    QString ViewerText(TPrintViewForm* form)
    {
        // HTML pages are shown in one control and RTF or plain text in the other, with only one
        // visible at a time.
        return form->HTMLViewer->isVisible() ? form->HTMLViewer->toPlainText() : form->RichEdit1->toPlainText();
    }
    void Picture(QWidget* w, const QString& name)
    {
        QApplication::processEvents();
        const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
        vesktest::KeepPicture(w->grab().toImage(), name + "-" + scale + ".png");
    }

    // The members are declared in the order Open fills them, so even without TearDown they would
    // be destroyed in the reverse order.
    QString server;
    std::unique_ptr<TProgramHost> host;
    std::unique_ptr<TWorkData> work;
    std::unique_ptr<TTimForm> window;
};

} // namespace

// Ctrl+D on a request shows it through the default HTML template with its notes and time
// records; another template from the chooser shows it as RTF and as text.
TEST_F(DetailViewTest, ViewDetailShowsTheRequestThroughEachDefaultTemplate)
{
    AddRequests(3);
    AddNote(2, 1, QStringLiteral("Opened the tray {left}"));
    AddNote(2, 2, QStringLiteral("Replaced the roller"));
    AddTime(2, 1, QStringLiteral("LEE"), QStringLiteral("Repair work"));
    ASSERT_TRUE(Open());
    GoTo(2);
    // Finds the request by the text in the grid's first column and makes that row current, since
    // the action works on the row selected in the window. CurrentRowID then confirms the choice
    // before the action runs.
    for (int row = 0; row <= window->Grid->FilledRows() + 1; ++row)
        if (window->Grid->GetCellText(0, row).trimmed() == QLatin1String("2"))
            window->Grid->SetCurrentRow(row);
    ASSERT_EQ(window->CurrentRowID(), QStringLiteral("2"));
    QAction* viewDetail = window->findChild<QAction*>(QStringLiteral("ViewDetail1"));
    ASSERT_TRUE(viewDetail && viewDetail->isEnabled());
    EXPECT_EQ(viewDetail->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    viewDetail->trigger();
    TPrintViewForm* form = WaitForDetail();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" - Detail"))) << form->windowTitle().toStdString();
    EXPECT_TRUE(form->TemplatePanel->isVisible());
    EXPECT_EQ(form->TemplateList->currentText(), QStringLiteral("Default.htm"));
    ASSERT_TRUE(form->HTMLViewer->isVisible());
    const QString html = ViewerText(form);
    // The title is stored with a bare <printer>. Put into the page without escaping it would be
    // taken for a tag and vanish from the text shown.
    for (const char* text : {"Request 002 <printer> & toner", "Paper jam in tray 2", "Opened the tray {left}",
                             "Replaced the roller", "Repair work", "LEE"})
        EXPECT_TRUE(html.contains(QLatin1String(text))) << text << "\n" << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("Request 001")));
    Picture(form, QStringLiteral("detail-htm"));
    // Its pop-up menu and tool buttons, with their hints; no letter is on two items.
    EXPECT_EQ(vesktest::SharedItemAccelerators(form), QStringList());
    EXPECT_EQ(vesktest::MenuTree(form, true).join(QLatin1Char('\n')), QStringLiteral(R"dump(PopupMenu1|Select All|SelectAll1|Ctrl+A|on
PopupMenu1|Copy|Copy1|Ctrl+C|on
PopupMenu1|Refresh|Refresh1|F5|on
PopupMenu1|Large Buttons|LargeButtons1||on|checked
button|PrintBtn|on|tip:Print
button|EditBtn|on|tip:Edit
button|SaveBtn|on|tip:Save
button|MailButton|on|tip:Mail
button|refreshButton|on|tip:Refresh)dump"));
    // Its Select All and Copy items work on the page shown.
    QApplication::clipboard()->clear();
    form->findChild<QAction*>(QStringLiteral("SelectAll1"))->trigger();
    form->findChild<QAction*>(QStringLiteral("Copy1"))->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("Paper jam in tray 2")));
    // The toolbar follows its ticked Large Buttons item: captions under the glyphs, the
    // template chooser right of the buttons; unticked, the small buttons.
    QAction* large = form->findChild<QAction*>(QStringLiteral("LargeButtons1"));
    ASSERT_TRUE(large && large->isChecked());
    EXPECT_TRUE(form->ToolPanelWidget->BigButtons());
    EXPECT_GE(form->PrintBtn->width(), 44);
    EXPECT_EQ(form->PrintBtn->text(), QStringLiteral("Print"));
    EXPECT_GT(form->TemplatePanel->x(), form->refreshButton->geometry().right());
    // The item toggles, so this unticks it: the buttons drop to the small width while the chooser
    // stays to their right.
    large->trigger();
    EXPECT_FALSE(form->ToolPanelWidget->BigButtons());
    EXPECT_EQ(form->PrintBtn->width(), form->ToolPanelWidget->SmallWidth());
    EXPECT_GT(form->TemplatePanel->x(), form->refreshButton->geometry().right());
    Picture(form, QStringLiteral("detail-htm-small-buttons"));
    // Ticks the item again, so the pictures of the other templates show the large toolbar.
    large->trigger();

    struct Case
    {
        const char* name;
        bool rtf;
    };
    for (const Case c : {Case{"Default.rtf", true}, Case{"Default.txt", false}}) {
        const int index = form->TemplateList->findText(QLatin1String(c.name));
        ASSERT_GE(index, 0);
        form->TemplateList->setCurrentIndex(index);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand to make the window change its template.
        emit form->TemplateList->activated(index);
        QApplication::processEvents();
        ASSERT_TRUE(form->RichEdit1->isVisible()) << c.name;
        EXPECT_FALSE(form->HTMLViewer->isVisible());
        const QString text = ViewerText(form);
        for (const char* t : {"Request 002 <printer> & toner", "Replaced the roller", "Repair work"})
            EXPECT_TRUE(text.contains(QLatin1String(t))) << c.name << ": " << t << "\n" << text.toStdString();
        // A visible "\par" would mean that RTF source was shown as plain text.
        EXPECT_EQ(text.contains(QStringLiteral("\\par")), false) << c.name;
        if (!c.rtf) {
            // A text document in a fixed-pitch font, also after an RTF one.
            QTextCursor cursor(form->RichEdit1->document());
            // A cursor reports the format of the character before it, so it has to step past the
            // first character to read that character's font.
            cursor.movePosition(QTextCursor::NextCharacter);
            EXPECT_TRUE(QFontInfo(cursor.charFormat().font()).fixedPitch())
                << cursor.charFormat().font().family().toStdString();
        }
        // "Default." is eight characters long, so mid(8) leaves the ending and the pictures are
        // named detail-rtf and detail-txt.
        Picture(form, QStringLiteral("detail-") + QLatin1String(c.name).mid(8));
    }
    // What the RTF reader shows is what a real RTF reader reads.
    form->TemplateList->setCurrentIndex(form->TemplateList->findText(QStringLiteral("Default.rtf")));
    emit form->TemplateList->activated(form->TemplateList->currentIndex());
    const QString rtfFile = QDir(server).filePath(QStringLiteral("doc.rtf"));
    // Writes the document as the window holds it, so that the same RTF can be read by unrtf and by
    // the viewer.
    form->WriteDocument(rtfFile);
    const QString unrtf = RunTool(QStringLiteral("unrtf"), {QStringLiteral("--text"), rtfFile});
    // Makes the two texts comparable: drops the lines starting with ### and the lines of dashes
    // that unrtf adds, then reduces all white space to single blanks, so differing line breaks do
    // not count.
    auto words = [](const QString& t) {
        QString s = t;
        s.remove(QRegularExpression(QStringLiteral("(?m)^###.*$")));
        s.remove(QRegularExpression(QStringLiteral("^-+$"), QRegularExpression::MultilineOption));
        return s.simplified();
    };
    EXPECT_EQ(words(ViewerText(form)), words(unrtf.mid(unrtf.indexOf(QStringLiteral("Work Request")))));
    form->close();
}

// Ctrl+D on a tab whose view is filtered shows the selected request, as on a plain tab.
TEST_F(DetailViewTest, ViewDetailOnAFilteredTabShowsTheSelectedRequest)
{
    AddRequests(6);
    {
        TTable log;
        log.SetDatabaseName(Database());
        log.SetTableName(tnLog);
        // Closes the even requests before the window opens, so the filter leaves 2, 4 and 6.
        // Request 4 is then second in the view but fourth in the table, and a detail found by
        // position instead of ID would show another request.
        log.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = 'Closed' WHERE %3 IN (2, 4, 6)").arg(tnLog, fn_STATUS, fn_ID),
                                {});
    }
    ASSERT_TRUE(Open());
    TFilterTable* list = List();
    list->Filters->AddValue(fn_STATUS, QStringLiteral("Closed"))->MatchWhole = true;
    // Switches the filter on, and the Refresh action then brings the grid in line with the list.
    // The count of three proves the filter took effect before a row is looked up.
    list->SetSortOrFilter(true);
    window->findChild<QAction*>(QStringLiteral("Refresh1"))->trigger();
    QApplication::processEvents();
    ASSERT_EQ(list->RecNum(), 3);
    for (int row = 0; row <= window->Grid->FilledRows() + 1; ++row)
        if (window->Grid->GetCellText(0, row).trimmed() == QLatin1String("4"))
            window->Grid->SetCurrentRow(row);
    ASSERT_EQ(window->CurrentRowID(), QStringLiteral("4"));
    window->findChild<QAction*>(QStringLiteral("ViewDetail1"))->trigger();
    // The text after the check is worked out only if the check fails, so first() is not called on
    // an empty list.
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty()) << TDialogSeam::ShownMessages().first().Text.toStdString();
    TPrintViewForm* form = WaitForDetail();
    ASSERT_TRUE(form);
    const QString html = ViewerText(form);
    EXPECT_TRUE(html.contains(QStringLiteral("Request 004 <printer> & toner"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Paper jam in tray 4"))) << html.toStdString();
    // The whole filtered list, too.
    window->findChild<QAction*>(QStringLiteral("DetailReport1"))->trigger();
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    // The first detail window is still open and already built, so WaitForDetail could return it.
    // This loop waits for a window other than that one.
    TPrintViewForm* all = nullptr;
    for (int i = 0; i < 100 && !(all && all->Built); ++i) {
        QTest::qWait(20);
        for (TPrintViewForm* f : DetailWindows())
            if (f != form)
                all = f;
    }
    ASSERT_TRUE(all && all->Built);
    const QString rows = ViewerText(all);
    // 006 passes the filter and 005 does not; both are needed to show that the report follows the
    // view and not the whole table.
    EXPECT_TRUE(rows.contains(QStringLiteral("Request 006"))) << rows.toStdString();
    EXPECT_FALSE(rows.contains(QStringLiteral("Request 005"))) << rows.toStdString();
}

// File > Print twice in one process on a machine without printers: each dialog offers the
// PDF file printer with a file named after its own request; both files hold their request.
TEST_F(DetailViewTest, PrintingTwiceGoesToTwoPdfFilesNamedAfterTheirRequests)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has printers";
    AddRequests(6);
    ASSERT_TRUE(Open());
    const QString folder = vesktest::newTempDir(QStringLiteral("prints"));
    for (int id : {5, 6}) {
        SCOPED_TRACE(id);
        QString offered, chosen;
        const QString pdf = QStringLiteral("%1/request%2.pdf").arg(folder).arg(id);
        // Works on the real print dialog, whose controls are found by their object names. If
        // either is missing the dialog is rejected, and the values checked afterwards stay empty
        // and fail the test.
        TDialogSeam::QueueDialogHandler([&](QDialog& d) {
            d.show();
            QApplication::processEvents();
            auto* printers = d.findChild<QComboBox*>(QStringLiteral("printers"));
            auto* file = d.findChild<QLineEdit*>(QStringLiteral("filename"));
            if (!printers || !file)
                return int(QDialog::Rejected);
            // What the dialog offers is noted before the file name is replaced with the test's
            // own.
            chosen = printers->currentText();
            offered = file->text();
            if (id == 5)
                Picture(&d, QStringLiteral("detail-printdialog"));
            file->setText(pdf);
            // Goes through the dialog's own accept, which passes the file name entered above to
            // the printer; just returning Accepted would skip that.
            static_cast<QPrintDialog&>(d).accept();
            return d.result();
        });
        ShowRecordDetail(List(), QString::number(id), QString(), pvPrint, 1, nullptr,
                         QStringLiteral("Request %1").arg(id));
        EXPECT_EQ(chosen, QStringLiteral("Print to File (PDF)"));
        // In the second round this has to name request 6, so a name kept from the first print
        // would show up.
        EXPECT_EQ(QFileInfo(offered).fileName(), QStringLiteral("Request %1 - Detail.pdf").arg(id));
        const QString printed = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(printed.contains(QStringLiteral("Paper jam in tray %1").arg(id))) << printed.toStdString();
        EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    }
}

// Saving to a file takes the template of the file's kind (".html" the HTML template, ".doc"
// the RTF one); a list of more than 200 requests asks first, 200 do not; the text the
// window would print comes out of a real PDF.
TEST_F(DetailViewTest, SaveModesPickTheTemplateOfTheFileKind)
{
    AddRequests(201);
    ASSERT_TRUE(Open());
    GoTo(5);
    struct Case
    {
        const char* file;
        const char* startsWith;
    };
    // The beginning of the file shows which template was used: ".doc" gives RTF, and "f.HTML" is
    // treated like ".html" because case does not count.
    const Case cases[] = {
        {"a.txt", "Work Request 5:"}, {"b.rtf", "{\\rtf1"}, {"c.htm", "<!DOCTYPE html>"},
        {"d.html", "<!DOCTYPE html>"}, {"e.doc", "{\\rtf1"}, {"f.HTML", "<!DOCTYPE html>"},
    };
    for (const Case& c : cases) {
        const QString file = QDir(server).filePath(QLatin1String(c.file));
        // Saving needs no window, so after the loop there must be neither a detail window nor a
        // message.
        ShowRecordDetail(List(), QStringLiteral("5"), file, pvSave, 1, nullptr, QStringLiteral("Request 5"));
        const QString text = ReadFile(file);
        EXPECT_TRUE(text.startsWith(QLatin1String(c.startsWith))) << c.file << ": " << text.left(60).toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Paper jam in tray 5"))) << c.file;
    }
    EXPECT_TRUE(DetailWindows().isEmpty());
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());

    // 201 requests ask; No ends silently without a file.
    const QString list = QDir(server).filePath(QStringLiteral("list.htm"));
    // An empty ID means the whole list. With 201 requests the limit of 200 is passed by one, and
    // the No has to be queued before the call that asks.
    TDialogSeam::QueueMessageAnswer(mrNo);
    ShowRecordDetail(List(), QString(), list, pvSave, 1, nullptr, QStringLiteral("All"));
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Caption, QStringLiteral("Large Report"));
    EXPECT_TRUE(TDialogSeam::ShownMessages().first().Text.startsWith(QStringLiteral("You have selected 201 Records.")));
    EXPECT_FALSE(QFile::exists(list));
    // The same call with Yes writes the file, including the last request of the list.
    TDialogSeam::QueueMessageAnswer(mrYes);
    ShowRecordDetail(List(), QString(), list, pvSave, 1, nullptr, QStringLiteral("All"));
    EXPECT_TRUE(ReadFile(list).contains(QStringLiteral("Request 201")));

    // 200 requests build without asking.
    TDialogSeam::Reset();
    {
        TTable log;
        log.SetDatabaseName(Database());
        log.SetTableName(tnLog);
        // Deletes the row in the database behind the window's back, which brings the count to
        // exactly 200. The window's list learns of it only through the Reload that follows.
        log.Database()->Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = 201").arg(tnLog, fn_ID), {});
    }
    window->findChild<QAction*>(QStringLiteral("Reload1"))->trigger();
    // The file from the earlier save must go, or the check below could be met by old contents.
    QFile::remove(list);
    ShowRecordDetail(List(), QString(), list, pvSave, 1, nullptr, QStringLiteral("All"));
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    EXPECT_TRUE(ReadFile(list).contains(QStringLiteral("Request 200")));

    // Printing one request: the dialog's title, then the page read back from the PDF.
    const QString pdf = QDir(server).filePath(QStringLiteral("print.pdf"));
    QString title;
    // Called in place of the user's choice in the print dialog. It points the program's printer at
    // a PDF file and keeps the dialog's title for the check below.
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        // Each dialog starts a fresh printer: the file is chosen in it.
        ProgramPrinter()->setOutputFormat(QPrinter::PdfFormat);
        ProgramPrinter()->setOutputFileName(pdf);
        title = dialog.windowTitle();
        return int(QDialog::Accepted);
    });
    ShowRecordDetail(List(), QStringLiteral("5"), QString(), pvPrint, 1, nullptr, QStringLiteral("Request 5"));
    EXPECT_EQ(title, QStringLiteral("Print - Request 5 - Detail"));
    const QString printed = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(printed.contains(QStringLiteral("Paper jam in tray 5"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("Request 005 <printer> & toner"))) << printed.toStdString();
    // Renders only the first page, at 60 dots per inch. pdftoppm adds the page number to the name,
    // padded to the digits of the page count, so "page-1.png" is right only for a document of
    // fewer than ten pages.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                          QStringLiteral("1"), pdf, QDir(server).filePath(QStringLiteral("page"))});
    QImage page(QDir(server).filePath(QStringLiteral("page-1.png")));
    EXPECT_FALSE(page.isNull());
    vesktest::KeepPicture(page, QStringLiteral("detail-printed-100.png"));
    EXPECT_TRUE(DetailWindows().isEmpty());
}

// Open with its program writes the document into the private folder under the given name;
// the clipboard gets the document.
TEST_F(DetailViewTest, OpenAndCopyModes)
{
    AddRequests(2);
    ASSERT_TRUE(Open());
    GoTo(1);
    QStringList opened;
    vesktest::ValueScope opener(DesktopOpenHook, [&](const QString& FileName, const QString&) {
        opened << FileName;
        return true;
    });
    // The name given below has no ending. The template chosen here decides the kind of document,
    // and with it the ending: "Log1" becomes "Log1.rtf".
    TemplateInfo.PrintTemplate = QStringLiteral("Default.rtf");
    ShowRecordDetail(List(), QStringLiteral("1"), QStringLiteral("Log1"), pvOpen, 1, nullptr, QStringLiteral("R1"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).fileName(), QStringLiteral("Log1.rtf"));
    EXPECT_TRUE(ReadFile(opened[0]).startsWith(QStringLiteral("{\\rtf1")));

    QApplication::clipboard()->clear();
    ShowRecordDetail(List(), QStringLiteral("1"), QStringLiteral("Log1"), pvCopy, 1, nullptr, QStringLiteral("R1"));
    // The clipboard owns this object, so it is used only before the clipboard changes again. It
    // has to offer the document twice, as plain text and as RTF, so that the receiving program can
    // take either.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->text().contains(QStringLiteral("Paper jam in tray 1"))) << data->text().toStdString();
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/rtf")));
    EXPECT_TRUE(QString::fromLatin1(data->data(QStringLiteral("text/rtf"))).contains(QStringLiteral("Paper jam")));

    // A missing record and an empty view.
    TDialogSeam::Reset();
    // A request that is not in the list gives one box naming its ID.
    ShowRecordDetail(List(), QStringLiteral("99"), QString(), pvCopy, 1, nullptr, QStringLiteral("R99"));
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Text, QStringLiteral("Cannot access record: 99"));
}

// Mail from the detail view reaches a real SMTP server on loopback: Send (mode 2) through the
// compose window with the page and the template's local pictures attached; and nothing at
// all when mail is switched off.
TEST_F(DetailViewTest, MailModesReachTheSmtpServer)
{
    AddRequests(2);
    AddNote(2, 1, QStringLiteral("Replaced the roller"));
    const QString sinkDir = vesktest::newTempDir("sink");
    mailtest::Peer sink{"smtp_sink.py", {sinkDir, "--lifetime", "90"}};
    ASSERT_TRUE(Open());
    GoTo(2);
    {
        // The page names note.gif twice and attach.gif once, without a folder, so the pictures
        // have to be found beside the template. The bracketed names are replaced by the request's
        // fields.
        AddTemplate("Pictures.htm", "<html><body>\r\n[log!start]\r\n<h2>Request [ID_]: [Title_]</h2>\r\n"
                   "<p><img src=\"note.gif\"> <img src=\"attach.gif\"> <img src=\"note.gif\"></p>\r\n"
                   "[log!end]\r\n</body></html>\r\n");
    }
    vesktest::ValueScope<QString> smtpServer{MailInfo->SMTPServer, sink.server()};
    vesktest::ValueScope<int> timeout{MailInfo->SMTPTimeout, 20};
    vesktest::ValueScope<QString> login{loginInformation.LoginID, QStringLiteral("ADMIN")};

    // Send: the compose window opens filled in; an address is added and it is sent.
    {
        vesktest::ValueScope<int> mailType{MailInfo->MailType, 2};
        TemplateInfo.MailTemplate = QStringLiteral("Pictures.htm");
        TemplateInfo.MailImages = true;
        QString subject;
        QStringList attached;
        // ShowRecordDetail stays in the compose window until it is done, so the window is filled
        // in by a timer that fires from its event loop. The captured variables are still in scope
        // then. If no compose window is visible at that moment, the test fails with that message.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* compose = dynamic_cast<TSMTPForm*>(w); compose && compose->isVisible()) {
                    subject = compose->SubjectEdit->text();
                    attached = compose->FileList;
                    compose->ToEdit->AddAddress(QStringLiteral("ann@example.org"));
                    compose->SendClick();
                    return;
                }
            ADD_FAILURE() << "no compose window";
        });
        ShowRecordDetail(List(), QStringLiteral("2"), QString(), pvMail, 1, nullptr, QStringLiteral("Request 2"));
        EXPECT_EQ(subject, QStringLiteral("Request 2"));
        QStringList names;
        for (const QString& file : attached)
            names << QFileInfo(file).fileName();
        // The page itself comes first, under a name made from the request's number. Then come the
        // pictures, note.gif only once although the template uses it twice.
        EXPECT_EQ(names, (QStringList{"Req2.htm", "attach.gif", "note.gif"}));
        const QList<QJsonObject> messages = mailtest::checkMessages({sinkDir + "/1.eml"});
        ASSERT_EQ(messages.size(), 1);
        QStringList files;
        QString page;
        // Looks through the parts of the message as received, and keeps the text of the page to
        // check it in the form the recipient gets.
        for (const QJsonValue part : messages[0]["parts"].toArray()) {
            files << part["filename"].toString();
            if (part["filename"].toString() == QLatin1String("Req2.htm"))
                page = part["text"].toString();
        }
        EXPECT_TRUE(files.contains(QStringLiteral("Req2.htm"))) << files.join(',').toStdString();
        EXPECT_TRUE(files.contains(QStringLiteral("note.gif"))) << files.join(',').toStdString();
        EXPECT_TRUE(files.contains(QStringLiteral("attach.gif"))) << files.join(',').toStdString();
        // Here the source of the page is read, not its display, so the title's special characters
        // must appear as entities.
        EXPECT_TRUE(page.contains(QStringLiteral("Request 2: Request 002 &lt;printer&gt; &amp; toner")))
            << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("<img src=\"note.gif\">")));
        EXPECT_EQ(messages[0]["defects"].toArray().size(), 0);
        EXPECT_TRUE(mailtest::readFile(sinkDir + "/1.env").contains("ann@example.org"));
        EXPECT_TRUE(DetailWindows().isEmpty());
    }

    // Mail switched off: the box, and nothing sent.
    {
        vesktest::ValueScope<int> mailType{MailInfo->MailType, 0};
        ShowRecordDetail(List(), QStringLiteral("2"), QString(), pvMail, 1, nullptr, QStringLiteral("Request 2"));
        // One message in all: the box of this call. The mail sent above must therefore have gone
        // out without any box.
        ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
        EXPECT_EQ(TDialogSeam::ShownMessages().first().Caption, QStringLiteral("Mail Disabled"));
        EXPECT_FALSE(QFile::exists(sinkDir + "/2.eml"));
    }
    TemplateInfo = TemplateInfoType();
}

// Pictures named by a web address come from a real HTTP server, each once, before the page
// is set; nothing else of the page (local pictures, style sheets, links) reaches the
// network; a server that never answers leaves an empty picture once the time-out is over.
TEST_F(DetailViewTest, RemotePicturesAreFetchedOnceEach)
{
    AddRequests(1);
    const QString record = vesktest::newTempDir("http") + "/requests.txt";
    mailtest::Peer peer{"http_peer.py", {record, "60"}};
    ASSERT_TRUE(Open());
    GoTo(1);
    const QString base = QStringLiteral("http://%1").arg(peer.server());
    {
        // The page mixes what is fetched with what is not: two different remote pictures, one of
        // them used twice, beside a style sheet, a local picture and a link. Three picture tags
        // with web addresses must therefore lead to two requests.
        AddTemplate("Remote.htm", QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1/style.css\"></head><body>\r\n"
                                  "[log!start]\r\n<h2>[Title_]</h2>\r\n<p><img src=\"%1/picture/a.png\">"
                                  "<img src=\"%1/picture/b.png\"> <img src=\"%1/picture/a.png\">"
                                  "<img src=\"note.gif\"> <a href=\"%1/link\">link</a></p>\r\n[log!end]\r\n"
                                  "</body></html>\r\n")
                       .arg(base)
                       .toUtf8());
    }
    TemplateInfo.PrintTemplate = QStringLiteral("Remote.htm");
    ShowRecordDetail(List(), QStringLiteral("1"), QString(), pvShow, 1, nullptr, QStringLiteral("Request 1"));
    TPrintViewForm* form = WaitForDetail();
    ASSERT_TRUE(form);
    ASSERT_EQ(form->TemplateList->currentText(), QStringLiteral("Remote.htm"));
    form->resize(520, 300);
    QTest::qWait(50);
    const QString heads = QString::fromLatin1(mailtest::readFile(record));
    EXPECT_EQ(heads.count(QStringLiteral("GET ")), 2) << heads.toStdString();
    EXPECT_EQ(heads.count(QStringLiteral("/picture/a.png")), 1);
    EXPECT_EQ(heads.count(QStringLiteral("/picture/b.png")), 1);
    // Asks the document itself for the picture under its full address, which shows that the bytes
    // received were decoded and kept, not just requested.
    const QImage fetched =
        form->HTMLViewer->document()->resource(QTextDocument::ImageResource, QUrl(base + "/picture/a.png")).value<QImage>();
    EXPECT_EQ(fetched.size(), QSize(12, 8));
    const QImage local = form->HTMLViewer->document()->resource(QTextDocument::ImageResource, QUrl("note.gif")).value<QImage>();
    EXPECT_FALSE(local.isNull());
    Picture(form, QStringLiteral("detail-remote"));
    // Refresh: the pictures come from the window's cache.
    form->UpdateEdit();
    // The peer's record still holds two requests after the rebuild, so neither picture was asked
    // for again.
    EXPECT_EQ(QString::fromLatin1(mailtest::readFile(record)).count(QStringLiteral("GET ")), 2);

    // A silent server: an empty picture once the (shortened) time-out is over.
    form->HTMLViewer->HttpTimeOut = 2;
    QElapsedTimer clock;
    clock.start();
    // LoadLines returns only when the pictures are settled, so the silent address holds it up
    // until the time-out. The limit of 30 seconds is far above the two set here and only catches a
    // wait without an end.
    form->HTMLViewer->LoadLines({QStringLiteral("<p><img src=\"%1/hang\">x</p>").arg(base)});
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_TRUE(form->HTMLViewer->document()
                    ->resource(QTextDocument::ImageResource, QUrl(base + "/hang"))
                    .value<QImage>()
                    .isNull());
    EXPECT_TRUE(form->HTMLViewer->toPlainText().contains(QLatin1Char('x')));

    // "www." sources are fetched with "http://" in front; other sources are not remote.
    EXPECT_EQ(THtmlView::RemoteUrl(QStringLiteral("www.example.org/a.png")), QStringLiteral("http://www.example.org/a.png"));
    EXPECT_EQ(THtmlView::RemoteUrl(QStringLiteral("http://x/a.png")), QStringLiteral("http://x/a.png"));
    EXPECT_FALSE(THtmlView::IsRemote(QStringLiteral("https://x/a.png")));
    EXPECT_FALSE(THtmlView::IsRemote(QStringLiteral("note.gif")));
    form->close();
    TemplateInfo = TemplateInfoType();
}

// The template rules as a table.
TEST(DetailViewRules, TemplateOfFileAndDefaultOfKind)
{
    TemplateInfo = TemplateInfoType();
    TemplateInfo.TextTemplate = QStringLiteral("t.txt");
    TemplateInfo.RTFTemplate = QStringLiteral("r.rtf");
    TemplateInfo.HTMLTemplate = QStringLiteral("h.htm");
    // The second column is the template set in TemplateInfo, the third the default to fall back
    // on. The two do not pair up everywhere: for ".doc" and for a name without an ending the
    // chosen template is the RTF one while the default is the HTML one.
    const struct
    {
        const char* file;
        const char* wanted;
        const char* fallback;
    } cases[] = {
        {"x.txt", "t.txt", "Default.txt"}, {"x.TXT", "t.txt", "Default.txt"}, {"x.rtf", "r.rtf", "Default.rtf"},
        {"x.htm", "h.htm", "Default.htm"}, {"x.html", "h.htm", "Default.htm"}, {"x.doc", "r.rtf", "Default.htm"},
        {"noext", "r.rtf", "Default.htm"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TemplateForExtension(QLatin1String(c.file)), QLatin1String(c.wanted)) << c.file;
        EXPECT_EQ(DefaultTemplateOfKind(QLatin1String(c.file)), QLatin1String(c.fallback)) << c.file;
    }
    // An ending that goes on after "html" still counts, in either case, but a bare "htm" without a
    // dot is a name and not an ending.
    EXPECT_TRUE(IsHtmlFileName(QStringLiteral("a.HTMLX")));
    EXPECT_FALSE(IsHtmlFileName(QStringLiteral("htm")));
    TemplateInfo = TemplateInfoType();
}

// A long page shows its start first and the whole page once the event loop has run, at the
// place the user scrolled to; Finish sets it at once; a short page is set whole.
TEST(DetailViewRules, ALongPageShowsItsStartFirstThenTheWholePage)
{
    // Two lines of heading, 400 rows and one closing line make 403 lines, far more than the first
    // screen needs.
    QStringList lines{QStringLiteral("<html><body><h2>All requests</h2>"), QStringLiteral("<table border=\"1\">")};
    for (int row = 1; row <= 400; ++row)
        lines << QStringLiteral("<tr><td>%1</td><td>Request number %1</td></tr>").arg(row);
    lines << QStringLiteral("</table><p>The end</p></body></html>");
    // The reference: the same lines set in one go, against which the page built in two steps is
    // compared.
    THtmlView whole;
    whole.LoadLines(lines);

    THtmlView view;
    view.resize(400, 300);
    view.show();
    // The part shown first must fill more than a few rows but stay under a quarter of the page,
    // here 100 lines; otherwise showing it first would gain nothing.
    const qsizetype head = THtmlView::FirstScreenLines(lines);
    ASSERT_GT(head, 30);
    ASSERT_LT(head, lines.size() / 4);
    view.LoadLinesStartFirst(lines);
    // The event loop has not run since the call, so only the start can be there; the rest is set
    // from the loop.
    EXPECT_FALSE(view.PageComplete());
    EXPECT_TRUE(whole.toPlainText().startsWith(view.toPlainText().left(200)));
    EXPECT_FALSE(view.toPlainText().contains(QStringLiteral("The end")));
    // Scrolls while only the start is shown. Setting the whole page replaces the contents, and the
    // position must be put back afterwards.
    view.verticalScrollBar()->setValue(150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.PageComplete(); }, 5000));
    EXPECT_EQ(view.toPlainText(), whole.toPlainText());
    EXPECT_EQ(view.verticalScrollBar()->value(), 150);

    // The second load is finished by the call instead of the event loop, as code needs that uses
    // the whole page straight away.
    view.LoadLinesStartFirst(lines);
    view.FinishPage();
    EXPECT_TRUE(view.PageComplete());
    EXPECT_EQ(view.toPlainText(), whole.toPlainText());

    // 20 lines from the start and the closing one make 21, below the more than 30 of the first
    // screen, so the page is complete as soon as the call returns.
    const QStringList shortPage = lines.mid(0, 20) + lines.mid(lines.size() - 1);
    view.LoadLinesStartFirst(shortPage);
    EXPECT_TRUE(view.PageComplete());
    EXPECT_TRUE(view.toPlainText().contains(QStringLiteral("The end")));
}
