// The Find/Replace dialog of the work-request window on a real server directory: the
// match options and a blank search text with the buttons' hints, the whole-table starts,
// a cancelled search, a search through the notes, when replacing is offered, Replace and
// Replace All through the window's replace step, and a replacement the lookup refuses.
#include "app/program/programhooks.h"
#include "app/request/requestsearch.h"
#include "app/detail/searchdialog.h"

#include "app/request/probform.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "controls/buttons/speedbtn.h"
#include "controls/data/vesklookuplist.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/zorvformpanel.h"
#include "controls/dialogs/errorform.h"
#include "controls/dialogs/progressform.h"
#include "controls/data/zorvcontrols.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "data/stringcipher.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/formdefs.h"
#include "services/workdata.h"

#include "peoplerows.h"
#include "pictures.h"
#include "prioritycodes.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives the Find/Replace dialog of a work-request window against a freshly made server directory.
// A test inserts its rows, logs in, opens a request, takes the dialog from the window's
// TRequestSearch and binds it to one control with Execute. It then sets the dialog's boxes, calls
// Search or ReplaceClick directly, and reads the outcome from the window's current record, the
// stored rows and the messages caught by TDialogSeam. The host, the data object, the global
// ProbForm and the seam's queues are shared state, so set-up resets them and tear-down releases
// them in a fixed order.
class SearchDialogTest : public ::testing::Test
{
protected:
    // The people, statuses and priority codes go into the database before any login, because Login
    // builds the host on a directory that must already hold them. The two registry sections are
    // erased so that a login or a window layout remembered by an earlier run cannot steer this
    // one.
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir("server");
        TProgramHost::CreateEmbeddedServerDirectory(server);
        TRegIniFile registry;
        registry.EraseSection(QStringLiteral("Login"));
        registry.EraseSection(TProbForm::LayoutSection);
        loginInformation = TLoginInformation();
        AddTestPeople(Database(), {{"ANN", "System"}, {"BOB", "User"}});
        AddTestStatuses(Database(), {{"Open", 0}, {"Waiting", 0}});
        AddPriorityCodes(Database());
    }
    // The order matters: an edit still pending in the window is cancelled first, then the window
    // goes, and only then the data object and the host it was opened on.
    void TearDown() override
    {
        if (ProbForm) {
            if (ProbForm->TabLog->State() != dsBrowse)
                ProbForm->TabLog->Cancel();
            delete ProbForm.data();
        }
        // Objects released with deleteLater are destroyed only when their DeferredDelete event is
        // delivered. Sending the events here destroys them while work and host are still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        work.reset();
        host.reset();
        TDialogSeam::Reset();
    }
    QString Database() const { return server + "/Database"; }
    // The table is never opened. It serves only to reach the database object behind its name, on
    // which the statement runs with its values bound to the question marks.
    void Execute(const QString& Sql, const QVariantList& Values = {})
    {
        TTable log;
        log.SetDatabaseName(Database());
        log.SetTableName(tnLog);
        log.Database()->Execute(Sql, Values);
    }
    // The ID of a request is its place in the list, counted from 1, so the tests can name a
    // request by its position. A second call in the same test would start at 1 again.
    void AddRequests(const QStringList& Titles, const QString& Status = QStringLiteral("Open"))
    {
        for (int i = 0; i < Titles.size(); ++i)
            Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(tnLog, fn_ID, fn_Title, fn_STATUS),
                    {i + 1, Titles.at(i), Status});
    }
    // Runs the real login and reports whether it succeeded. The host must exist before the data
    // object and the handler must be queued before ExecuteLogin, since that call shows the dialog
    // and returns only after it is answered.
    bool Login(const QString& Id)
    {
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
        work = std::make_unique<TWorkData>();
        // The cast relies on the login form being the next dialog shown. Id is captured by value,
        // and the handler hands back whatever result the OK click gave the dialog.
        TDialogSeam::QueueDialogHandler([=](QDialog& dialog) {
            auto& form = static_cast<TLoginForm&>(dialog);
            form.LoginID->setText(Id);
            form.PassWord->clear();
            form.okButton->click();
            return dialog.result();
        });
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        // FormDefs is a global that can outlive one login, so it is made only when absent. The
        // test that logs in once per case would otherwise create it again each time.
        if (!FormDefs)
            CreateFormDefs(host.get(), ChangePollTable, SystemIniMemo);
        return loginInformation.LoggedIn;
    }
    // Returns the global ProbForm, which is null when no window came up, so callers assert it
    // before use. The fixed size keeps the layout independent of a default one, and the events are
    // processed so that pending layout work is done before the test looks at the window.
    TProbForm* Open(const QString& ID)
    {
        ShowWorkRequest(nullptr, ID, true);
        TProbForm* form = ProbForm;
        if (form) {
            form->resize(760, 600);
            QApplication::setActiveWindow(form);
            QApplication::processEvents();
        }
        return form;
    }
    // Picks the window's detail object by its dynamic type and returns null if none fits. The
    // window's list keeps ownership, so the pointer must not be used once the window is deleted.
    TRequestSearch* Search(TProbForm* Form)
    {
        for (const auto& d : Form->Details())
            if (auto* s = dynamic_cast<TRequestSearch*>(d.get()))
                return s;
        return nullptr;
    }
    // Tells where a search landed: a search moves TabLog itself, so its current ID is the request
    // the window shows.
    int Shown(TProbForm* Form) { return Form->TabLog->FieldByName(fn_ID)->AsInteger(); }
    // Reads through a query of its own, so the result is what has been stored and not what the
    // window holds in its edit buffer. It returns the first field of each row, in the order the
    // statement gives, which is why callers comparing several rows add ORDER BY.
    QStringList Column(const QString& Sql)
    {
        TQuery q;
        q.SetDatabaseName(Database());
        q.SQL() = QStringList{Sql};
        q.Open();
        QStringList values;
        for (; !q.Eof(); q.Next())
            values << q.Fields(0)->AsString();
        return values;
    }
    // Part of the picture names, so that runs at different scales do not share a file name. Only
    // the presence of the variable counts, not its value.
    QString Scale() const { return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100"; }

    QString server;
    // Declared before work, so that work is destroyed first even if tear-down did not reset them:
    // members go in reverse order.
    std::unique_ptr<TProgramHost> host;
    std::unique_ptr<TWorkData> work;
};

} // namespace

// Each case starts again from request 1 and searches forwards, so the expected number is the first
// match after request 1. Request 1 holds "jam" itself but is never the answer, because the search
// begins behind the current record.
TEST_F(SearchDialogTest, MatchOptionsBlankTextAndTheButtonHints)
{
    // These become requests 1 to 6. Request 2 has the empty title for the blank cases, request 4
    // differs from request 1 only in its capital letter, and request 5 is a title without "jam".
    AddRequests({"Printer jam", "", "paper JAM in tray", "printer jam", "Network", "jam"});
    ASSERT_TRUE(Login("ANN"));
    TProbForm* form = Open("1");
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->Item("Find1")->isEnabled());
    TSearchDialog* dialog = Search(form)->SearchDialog();
    dialog->Execute(form->Log_TITLE, true, form->Button(TCommandId::Find), TSearchDialog::FindPage);
    // The label is read from the field, so the expected titles and hints below hold whatever
    // display label the field carries.
    const QString label = form->TabLog->FieldByName(fn_Title)->DisplayLabel();
    EXPECT_EQ(dialog->windowTitle(), "Find - " + label);
    EXPECT_EQ(dialog->SearchFldBox->currentText(), label);
    EXPECT_EQ(dialog->SearchDataSource->currentIndex(), 4);
    EXPECT_TRUE(dialog->isVisible());
    vesktest::KeepPicture(dialog->grab().toImage(), "searchdialog-find-" + Scale() + ".png");

    struct Case
    {
        QString text;
        bool matchCase, complete, notEqual;
        int found; // 0: not found
        QString condition;
    };
    // With case ignored, "jam" stops at 3 ("paper JAM in tray"); with case kept it passes 3 and
    // stops at 4. A complete match needs the whole title, so "jam" runs on to 6. Not Containing
    // "jam" stops at the empty title of 2. An empty search text turns the condition into Blank,
    // which finds 2, or Not Blank, which passes 2 and finds 3.
    const QList<Case> cases{
        {"jam", false, false, false, 3, " Containing 'jam'"},
        {"JAM", true, false, false, 3, " Containing 'JAM'"},
        {"jam", true, false, false, 4, " Containing 'jam'"},
        {"printer jam", false, true, false, 4, " Completely Matching 'printer jam'"},
        {"jam", false, true, false, 6, " Completely Matching 'jam'"},
        {"jam", false, false, true, 2, " Not Containing 'jam'"},
        {"", false, false, true, 3, " Not Blank"},
        {"", false, false, false, 2, " Blank"},
        {"zzz", false, false, false, 0, " Containing 'zzz'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.found));
        // The message list is emptied for each case, so that the size checks below count only what
        // this search showed.
        TDialogSeam::Reset();
        // The case before may have left the window on another request, and the expected numbers
        // hold only from request 1.
        ASSERT_TRUE(form->TabLog->LocateID(1));
        dialog->SearchTextCombo->setText(c.text);
        dialog->MatchCaseBox->setChecked(c.matchCase);
        dialog->WholeWordBox->setChecked(c.complete);
        dialog->MatchNotEqualBox->setChecked(c.notEqual);
        EXPECT_EQ(dialog->Search(), c.found != 0);
        // A search without a match puts the window back on the request it started from, here 1.
        EXPECT_EQ(Shown(form), c.found ? c.found : 1);
        // Both hints follow the dialog's current text and options, whether or not the search found
        // anything.
        EXPECT_EQ(form->Button(TCommandId::FindNext)->toolTip(), "Find Next for " + label + c.condition);
        EXPECT_EQ(form->Button(TCommandId::FindPrior)->toolTip(), "Find Prior for " + label + c.condition);
        if (c.found) {
            EXPECT_TRUE(dialog->RepMessage->toPlainText().startsWith("Found Record:")) << dialog->RepMessage->toPlainText().toStdString();
            EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
        } else {
            ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
            EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Not Found");
            // The message repeats the Find Next hint behind its prefix, with two blanks after the
            // colon.
            EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, "Not Found:  Find Next for " + label + c.condition);
        }
    }

    // Find Next and Find Prior run an armed search without the dialog.
    dialog->MatchNotEqualBox->setChecked(false);
    // The last case left every match option off, so "printer" is sought anywhere in the title with
    // case ignored.
    dialog->SearchTextCombo->setText("printer");
    // Cancel hides the dialog but keeps the search text and options, which the two menu items
    // below go on using.
    dialog->CancelClick();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(form->TabLog->LocateID(1));
    form->Item("FindNext1")->trigger();
    EXPECT_EQ(Shown(form), 4);
    EXPECT_FALSE(dialog->isVisible());
    // Going back from 4, the titles of 3 and 2 do not contain "printer", so the search ends on 1.
    form->Item("FindPrior1")->trigger();
    EXPECT_EQ(Shown(form), 1);
}

// Only requests 1, 200 and 400 match: the first row, one in the middle and the last. That shows
// whether the end rows are tested themselves and which way the search goes on. The window opens on
// 250, so a search that wrongly started from the current record would land elsewhere.
TEST_F(SearchDialogTest, WholeTableStartsAndACancelledSearch)
{
    QStringList titles;
    for (int i = 1; i <= 400; ++i)
        titles << (i == 1 || i == 200 || i == 400 ? QStringLiteral("Router %1").arg(i) : QStringLiteral("Other %1").arg(i));
    AddRequests(titles);
    ASSERT_TRUE(Login("ANN"));
    TProbForm* form = Open("250");
    ASSERT_TRUE(form);
    TSearchDialog* dialog = Search(form)->SearchDialog();
    dialog->Execute(form->Log_TITLE, true, nullptr, TSearchDialog::FindPage);
    dialog->SearchTextCombo->setText("router");

    // "All From First" tests the very first row and goes on forwards.
    dialog->SearchCombo->setCurrentIndex(2);
    EXPECT_TRUE(dialog->Search());
    EXPECT_EQ(Shown(form), 1);
    // The whole-table start is used up by one search. Had the box stayed on it, the second search
    // would find request 1 again instead of 200.
    EXPECT_EQ(dialog->SearchCombo->currentText(), "Next");
    EXPECT_TRUE(dialog->Search());
    EXPECT_EQ(Shown(form), 200);
    // "All From Last" tests the last row and goes on backwards.
    dialog->SearchCombo->setCurrentIndex(3);
    EXPECT_TRUE(dialog->Search());
    EXPECT_EQ(Shown(form), 400);
    // The same holds backwards: after the hit on 400 the box stands on "Prior", so the next search
    // goes down to 200.
    EXPECT_EQ(dialog->SearchCombo->currentText(), "Prior");
    EXPECT_TRUE(dialog->Search());
    EXPECT_EQ(Shown(form), 200);

    // Cancel while the walk runs: the box, and the request it started from. The progress
    // serves its events at most every 60 ms, so the walk starts after a quiet spell, as a
    // search the user starts does.
    QTest::qWait(100);
    TDialogSeam::Reset();
    ASSERT_TRUE(form->TabLog->LocateID(250));
    // The backward searches left the box on "Prior", so the start is chosen anew for the cancelled
    // search.
    dialog->SearchCombo->setCurrentIndex(0);
    // No title contains this text, so no hit can end the walk before the cancel arrives.
    dialog->SearchTextCombo->setText("nowhere");
    // A zero timer fires when events are next processed, which happens inside Search while the
    // progress is shown, so Cancel is pressed in the middle of the walk. With the dialog as
    // context object, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] { dialog->Progress->CancelButtonClick(); });
    EXPECT_FALSE(dialog->Search());
    EXPECT_EQ(Shown(form), 250);
    // One message only: a cancelled search must not report Not Found as well.
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Search Cancelled");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, "Search Cancelled");
}

// Notes are rows of a table of their own, tied to a request by its ID, so a hit takes two moves:
// the window to the request and TabComments to the note. No title contains "toner", so a hit can
// come only from a note.
TEST_F(SearchDialogTest, ANoteSearchMovesTheWindowAndSelectsTheNote)
{
    AddRequests({"One", "Two", "Three", "Four", "Five"});
    // The number is raised before use, so the notes get 11 to 14. Notes 11, 12 and 13 belong to
    // request 2 and note 14 to request 4; note 12 lacks the word and must be passed over.
    int noteID = 10;
    for (const auto& note : {std::pair{2, "call about the toner"}, std::pair{2, "nothing"},
                             std::pair{2, "more toner"}, std::pair{4, "TONER ordered"}}) {
        Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(tnLogCmt, fn_ID, fn_Comment_ID, fn_Comments),
                {note.first, ++noteID, QString::fromLatin1(note.second)});
    }
    ASSERT_TRUE(Login("ANN"));
    TProbForm* form = Open("1");
    ASSERT_TRUE(form);
    auto* memo = form->findChild<TVeskDBMemo*>("Com_COMMENT");
    ASSERT_TRUE(memo);
    TSearchDialog* dialog = Search(form)->SearchDialog();
    dialog->Execute(memo, true, nullptr, TSearchDialog::FindPage);
    EXPECT_FALSE(dialog->SearchDataSource->isEnabled()) << "no record sets for notes";
    EXPECT_EQ(dialog->SearchFldBox->currentText(), "Notes");
    dialog->SearchTextCombo->setText("toner");
    EXPECT_TRUE(dialog->Search());
    EXPECT_EQ(Shown(form), 2);
    // The window must also turn to its notes page, or the selected note would stay out of sight.
    EXPECT_EQ(form->Notebook->currentWidget(), form->NotesPage);
    EXPECT_EQ(form->TabComments->FieldByName(fn_Comment_ID)->AsInteger(), 11);
    EXPECT_EQ(memo->toPlainText(), "call about the toner");
    // The next note of the same request, then the next request's.
    EXPECT_TRUE(dialog->Search());
    EXPECT_EQ(Shown(form), 2);
    EXPECT_EQ(form->TabComments->FieldByName(fn_Comment_ID)->AsInteger(), 13);
    EXPECT_TRUE(dialog->Search());
    EXPECT_EQ(Shown(form), 4);
    EXPECT_EQ(form->TabComments->FieldByName(fn_Comment_ID)->AsInteger(), 14);
    // Note 14 is the last hit, so the next search fails. The queued answer closes its message, and
    // the window stays on request 4.
    TDialogSeam::QueueMessageAnswer(mrOk);
    EXPECT_FALSE(dialog->Search());
    EXPECT_EQ(Shown(form), 4);
}

// Two things decide: the user's right and the kind of field. ANN may replace the status and the
// priority but not the title or the days open, while BOB is refused even for the status that ANN
// may replace.
TEST_F(SearchDialogTest, ReplaceIsOfferedByRightAndFieldKind)
{
    AddRequests({"One"});
    struct Case
    {
        QString user;
        QString field;
        bool replace;
        // Empty when replacing is allowed. The %1 stands for the field's display label and is
        // filled in at the comparison.
        QString note;
    };
    const QList<Case> cases{
        {"ANN", fn_STATUS, true, ""},                            // a string of 40
        {"ANN", fn_PRIORITY, true, ""},                          // a lookup combo
        {"ANN", fn_Title, false, "Note:\r\nCannot replace values in the '%1' field"}, // a string of 80
        {"ANN", fn_Days_Open, false, "Note:\r\nCannot replace values in the '%1' field"}, // calculated
        {"BOB", fn_STATUS, false, "Cannot Replace:\r\nYou must be an Admin user to use the replace function"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user.toStdString() + " " + c.field.toStdString());
        // Each case logs in afresh, so the window, data object and host of the case before must go
        // first, in the same order as in tear-down. The cleared loginInformation keeps the
        // previous user's login from passing as this one's.
        if (ProbForm)
            delete ProbForm.data();
        work.reset();
        host.reset();
        loginInformation = TLoginInformation();
        ASSERT_TRUE(Login(c.user));
        TProbForm* form = Open("1");
        ASSERT_TRUE(form);
        // The panel is asked first. The title, the priority and the days open fall back on the
        // window's own members when the panel does not know their control.
        QWidget* control = form->FormPanel->FindFieldControl(c.field);
        if (!control && c.field == fn_Title)
            control = form->Log_TITLE;
        if (!control && c.field == fn_PRIORITY)
            control = form->Log_PRIORITY;
        if (!control && c.field == fn_Days_Open)
            control = form->Log_Days_Open;
        ASSERT_TRUE(control);
        TSearchDialog* dialog = Search(form)->SearchDialog();
        dialog->Execute(control, true, nullptr, TSearchDialog::ReplacePage);
        EXPECT_EQ(dialog->CanReplace(), c.replace);
        EXPECT_EQ(dialog->ReplaceButton->isEnabled(), c.replace);
        EXPECT_EQ(dialog->ReplaceAllButton->isEnabled(), c.replace);
        EXPECT_EQ(dialog->ReplaceNote(), QString(c.note).replace("%1", dialog->SearchField()->DisplayLabel()));
        // The text box returns its line breaks as a plain line feed, so the carriage returns are
        // taken out of the note before the two are compared.
        EXPECT_EQ(dialog->RepMessage->toPlainText(), QString(dialog->ReplaceNote()).remove('\r'));
        EXPECT_TRUE(dialog->windowTitle().startsWith("Replace - "));
        if (c.replace)
            vesktest::KeepPicture(dialog->grab().toImage(), "searchdialog-replace-" + Scale() + ".png");
    }
}

// The Replace dialog stays on top of the program's windows; the question it asks through
// the window's replace step must stand in front of it, not under it.
TEST_F(SearchDialogTest, TheReplaceQuestionStandsInFrontOfTheReplaceDialog)
{
    AddRequests({"a", "b"});
    // Both requests hold the searched value, so the request the window stands on already matches
    // and Replace has something to ask about.
    Execute(QStringLiteral("UPDATE %1 SET %2 = 'Low'").arg(tnLog, fn_PRIORITY));
    ASSERT_TRUE(Login("ANN"));
    TProbForm* form = Open("1");
    ASSERT_TRUE(form);
    TSearchDialog* dialog = Search(form)->SearchDialog();
    dialog->Execute(form->Log_PRIORITY, true, nullptr, TSearchDialog::ReplacePage);
    dialog->show();
    QApplication::processEvents();
    // A precondition of the test: if the dialog itself did not stay on top, the check on the
    // question's flag would prove nothing.
    ASSERT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    dialog->SearchTextCombo->setText("Low");
    dialog->WholeWordBox->setChecked(true);
    dialog->ReplaceTextCombo->SetTextQuiet("Urgent");
    QString caption;
    bool onTop = false;
    // The title and flags are copied while the question exists, since it may be gone once
    // ReplaceClick returns. Answering mrCancel must leave both stored rows at "Low".
    TDialogSeam::QueueDialogHandler([&](QDialog& d) {
        caption = d.windowTitle();
        onTop = d.windowFlags() & Qt::WindowStaysOnTopHint;
        return int(mrCancel);
    });
    dialog->ReplaceClick(false);
    EXPECT_EQ(caption, "Confirm Replace");
    EXPECT_TRUE(onTop) << "the question would open under the Replace dialog";
    EXPECT_EQ(Column(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(fn_PRIORITY, tnLog, fn_ID)),
              (QStringList{"Low", "Low"}));
}

// Three passes work on the same five rows: a refused value, a single Replace and Replace All. Each
// starts from the rows and the position the pass before left, so their order cannot be changed
// freely.
TEST_F(SearchDialogTest, ReplaceAndReplaceAllThroughTheWindowsReplaceStep)
{
    AddRequests({"a", "b", "c", "d", "e"});
    Execute(QStringLiteral("UPDATE %1 SET %2 = 'Low'").arg(tnLog, fn_PRIORITY));
    // Request 3 is the one row that does not match "Low" and must come through every pass
    // unchanged.
    Execute(QStringLiteral("UPDATE %1 SET %2 = 'High' WHERE %3 = 3").arg(tnLog, fn_PRIORITY, fn_ID));
    ASSERT_TRUE(Login("ANN"));
    TProbForm* form = Open("1");
    ASSERT_TRUE(form);
    TSearchDialog* dialog = Search(form)->SearchDialog();
    dialog->Execute(form->Log_PRIORITY, true, nullptr, TSearchDialog::ReplacePage);
    dialog->SearchTextCombo->setText("Low");
    dialog->WholeWordBox->setChecked(true);

    // A value the lookup refuses replaces nothing.
    dialog->ReplaceTextCombo->SetTextQuiet("Bogus");
    // No dialog handler is queued here: the value must be refused with a message before any
    // question is asked.
    dialog->ReplaceClick(false);
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Cannot Replace");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, "The replace value 'Bogus' is not valid for this field.");
    EXPECT_EQ(Column(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(fn_PRIORITY, tnLog, fn_ID)),
              (QStringList{"Low", "Low", "High", "Low", "Low"}));

    // Replace: the question for the current request, then the search moves on to the next.
    TDialogSeam::Reset();
    dialog->ReplaceTextCombo->SetTextQuiet("Urgent");
    QStringList questions;
    // Queues the answer to one question and notes its title, so the length of questions tells how
    // often the program asked. Result and Keep are captured by value because the lambda has
    // returned by the time the handler runs. A ticked ConfirmCheck keeps the questions coming, and
    // an unticked one stops them.
    auto answer = [&questions](int Result, bool Keep) {
        TDialogSeam::QueueDialogHandler([&questions, Result, Keep](QDialog& d) {
            auto& box = static_cast<TErrorForm&>(d);
            questions << box.windowTitle();
            box.ConfirmCheck->setChecked(Keep);
            return Result;
        });
    };
    answer(mrYes, true);
    // Request 1 turns from "Low" to "Urgent" and the search then moves to request 2, the next
    // "Low", without touching it.
    dialog->ReplaceClick(false);
    EXPECT_EQ(questions, QStringList{"Confirm Replace"});
    EXPECT_EQ(Column(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(fn_PRIORITY, tnLog, fn_ID)),
              (QStringList{"Urgent", "Low", "High", "Low", "Low"}));
    EXPECT_EQ(Shown(form), 2) << "a single Replace ends on the next match";

    // Replace All: the warning, one question (its box unticked), then the rest without asking.
    questions.clear();
    // ReplaceClick runs to its end in one call, so every answer it will need is queued beforehand.
    TDialogSeam::QueueMessageAnswer(mrYes); // Confirm Replace All
    answer(mrYes, false);
    TDialogSeam::QueueMessageAnswer(mrOk); // Not Found at the end
    dialog->ReplaceClick(true);
    // One question although three requests are replaced, 2, 4 and 5, because the first answer came
    // with the box unticked.
    EXPECT_EQ(questions, QStringList{"Confirm Replace"});
    // Together with request 1 from the single Replace, four requests have now changed, which is
    // the number of history rows expected at the end.
    EXPECT_EQ(Column(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(fn_PRIORITY, tnLog, fn_ID)),
              (QStringList{"Urgent", "Urgent", "High", "Urgent", "Urgent"}));
    EXPECT_TRUE(dialog->RepMessage->toPlainText().endsWith("\r\nNo match found") ||
                dialog->RepMessage->toPlainText().endsWith("\nNo match found"))
        << dialog->RepMessage->toPlainText().toStdString();
    QStringList captions;
    for (const TShownMessage& m : TDialogSeam::ShownMessages())
        captions << m.Caption;
    EXPECT_EQ(captions, (QStringList{"Confirm Replace All", "Not Found"}));
    // One history row per replaced request.
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM %1").arg(tnLogChg)).value(0), "4");
}
