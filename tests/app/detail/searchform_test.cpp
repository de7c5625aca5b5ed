// The Search dialog after a real login: the choices saved in the user's settings memo only
// when they changed, the question history of the run, the days clamp, the knowledge-base
// mode, and the requests and title of the list window that shows the results.
#include "app/program/programhooks.h"
#include "app/detail/knowledgesearchform.h"
#include "app/detail/searchform.h"

#include "analysis/listviewform.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "controls/data/vesklookuplist.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/refreshbroadcast.h"
#include "data/stringcipher.h"
#include "platform/core/datetime.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/workdata.h"

#include "peoplerows.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

// Runs the Search dialog after a real login on a new server directory and checks what it leaves
// behind. Run queues a handler that fills the controls and presses a button, then opens the
// dialog, which is finished when the call returns. The outcome is read afterwards, from the stored
// settings through a separate query and from the list windows the search opened. Settings, windows
// and the global SearchQuestionHistory last beyond one Run, so later runs in a test build on
// earlier ones and tear-down has to clear them.
class SearchFormTest : public ::testing::Test
{
protected:
    // The person must be in the database and the login handler in the queue before ExecuteLogin,
    // which shows the dialog and waits for its answer.
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir("server");
        TProgramHost::CreateEmbeddedServerDirectory(server);
        TRegIniFile().EraseSection(QStringLiteral("Login"));
        loginInformation = TLoginInformation();
        TTable log;
        log.SetDatabaseName(server + "/Database");
        log.SetTableName(tnLog);
        // The titles differ only in their number, so a search for "Printer 2" in the titles can
        // match just one request.
        for (int id = 1; id <= 3; ++id)
            log.Database()->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(tnLog, fn_ID, fn_Title),
                                    {id, QStringLiteral("Printer %1").arg(id)});
        AddTestPeople(server + "/Database", {{"ANN", "System"}});
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
        work = std::make_unique<TWorkData>();
        TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
            auto& login = static_cast<TLoginForm&>(dialog);
            login.LoginID->setText("ANN");
            login.PassWord->clear();
            login.okButton->click();
            return dialog.result();
        });
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        // A fatal failure in set-up keeps the test body from running, so the tests may rely on a
        // logged-in user.
        ASSERT_TRUE(loginInformation.LoggedIn);
        // The history is a global of the process and would otherwise carry questions from one test
        // into the next.
        SearchQuestionHistory.clear();
    }
    void TearDown() override
    {
        // Freeing a window may free others: the list is taken first.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TKnowledgeSearchForm*>(w) || dynamic_cast<TListViewForm*>(w))
                windows << w;
        // A QPointer turns null when its widget is destroyed. A window already freed along with
        // another one is therefore deleted as null, which does nothing.
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        // Delivers the pending deleteLater requests while the data object and the host still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        work.reset();
        host.reset();
        SearchQuestionHistory.clear();
        TDialogSeam::Reset();
    }
    // The user's settings memo as stored.
    QString StoredSettings()
    {
        // A fresh query shows what is in the row, so a choice the program holds only in memory
        // does not appear here.
        TQuery q;
        q.SetDatabaseName(server + "/Database");
        q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = '%4'")
                                  .arg(fn_Settings, tnPeople, fnPerson_, loginInformation.LoginID)};
        q.Open();
        // Without a row for the user the answer is an empty string.
        return q.Eof() ? QString() : q.Fields(0)->AsString();
    }
    // The list windows the searches opened, oldest first: the title and the request IDs of each.
    QList<std::pair<QString, QList<int>>> ResultLists()
    {
        // Windows that are no list form, or whose table is missing or closed, are passed over, so
        // the size of the result counts only windows with an open table.
        QList<std::pair<QString, QList<int>>> lists;
        for (QObject* w : WindowsOfKind(TWindowKind::List)) {
            auto* list = dynamic_cast<TListViewForm*>(w);
            TFilterTable* table = list ? list->CurrentTable() : nullptr;
            if (!table || !table->Active())
                continue;
            QList<int> ids;
            // The walk uses the window's own table and leaves it at the end, so the window's
            // current record is not kept.
            for (table->First(); !table->Eof(); table->Next())
                ids << table->FieldByName(fn_ID)->AsInteger();
            lists.append({table->GetTitle(), ids});
        }
        return lists;
    }
    // Runs the dialog with the answer of Fill (which sets the controls and presses a button).
    int Run(const std::function<void(TSearchForm&)>& Fill)
    {
        // Fill must end the dialog itself, by a button or reject, because form.result() is read
        // straight after it and becomes the answer of ShowSearchDialog.
        TDialogSeam::QueueDialogHandler([Fill](QDialog& d) {
            auto& form = static_cast<TSearchForm&>(d);
            Fill(form);
            return form.result();
        });
        return ShowSearchDialog();
    }

    QString server;
    // Must outlive work. As members are destroyed in reverse order, declaring it first ensures
    // that.
    std::unique_ptr<TProgramHost> host;
    std::unique_ptr<TWorkData> work;
};

} // namespace

// Four runs in a row: a cancelled one, a first search, the same search repeated and one with a
// changed choice. After each, the stored settings show whether the dialog wrote them.
TEST_F(SearchFormTest, TheResultsOpenInAListWindowAndTheChoicesAreSavedOnChange)
{
    // Taken before the first run, to compare with the row after Cancel.
    const QString before = StoredSettings();
    // Defaults: work requests, "All Open Records", keyword search, full text.
    EXPECT_EQ(Run([](TSearchForm& f) {
                  EXPECT_EQ(f.SearchKindEdit->currentText(), "Work Requests");
                  EXPECT_EQ(f.SearchDataSource->currentIndex(), 3);
                  EXPECT_TRUE(f.KeywordRadio->isChecked());
                  EXPECT_TRUE(f.MemosRadio->isChecked());
                  EXPECT_FALSE(f.FindButton->isEnabled()) << "an empty question";
                  // Every label with an accelerator leads somewhere (else it shows its "&").
                  for (QLabel* label : f.findChildren<QLabel*>())
                      if (label->text().contains('&'))
                          EXPECT_TRUE(label->buddy()) << label->text().toStdString();
                  const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
                  f.show();
                  vesktest::KeepPicture(f.grab().toImage(), "searchform-requests-" + scale + ".png");
                  // Index 0 is the knowledge base. It uses neither the record set nor the days, so
                  // both go grey, and Find is allowed with an empty question, unlike in
                  // work-request mode just above.
                  f.SearchKindEdit->setCurrentIndex(0);
                  EXPECT_FALSE(f.SearchDataSource->isEnabled());
                  EXPECT_FALSE(f.DaysEdit->isEnabled());
                  EXPECT_TRUE(f.FindButton->isEnabled()) << "knowledge-base mode";
                  EXPECT_EQ(f.HelpContext(), 417);
                  vesktest::KeepPicture(f.grab().toImage(), "searchform-knowledge-" + scale + ".png");
                  f.hide();
                  f.reject();
              }),
              int(QDialog::Rejected));
    EXPECT_EQ(StoredSettings(), before) << "Cancel writes nothing";

    EXPECT_EQ(Run([](TSearchForm& f) {
                  f.FindEdit->setText("Printer 2");
                  // Moved away from the default index 3, so that the next run can tell a restored
                  // choice from a default one.
                  f.SearchDataSource->setCurrentIndex(4);
                  f.TitleRadio->setChecked(true);
                  f.FindButton->click();
              }),
              int(QDialog::Accepted));
    ASSERT_EQ(ResultLists().size(), 1);
    EXPECT_EQ(ResultLists().at(0).first, "Find: Printer 2");
    // Of "Printer 1" to "Printer 3" only request 2 matches the whole question.
    EXPECT_EQ(ResultLists().at(0).second, QList<int>{2});
    if (auto* list = dynamic_cast<QWidget*>(WindowsOfKind(TWindowKind::List).value(0))) {
        const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
        vesktest::KeepPicture(list->grab().toImage(), "searchform-results-" + scale + ".png");
    }
    const QString saved = StoredSettings();
    EXPECT_TRUE(saved.contains("[Search]")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Text=Printer 2")) << saved.toStdString();
    // The number stands for the chosen radio button: 2 for TitleRadio here, and 1 for FieldsRadio
    // at the end of the test.
    EXPECT_TRUE(saved.contains("LookIn=2")) << saved.toStdString();
    EXPECT_EQ(SearchQuestionHistory, QStringList{"Printer 2"});

    // The same choices again: the row is not written (a section added behind the
    // dialog's back survives).
    TTable people;
    people.SetDatabaseName(server + "/Database");
    // The char(13, 10) adds a carriage return and a line feed, so the new section starts on a line
    // of its own behind whatever the memo already holds.
    people.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = %2 || char(13, 10) || '[Marker]' || char(13, 10) || "
                                              "'Kept=1' WHERE %3 = '%4'")
                                   .arg(tnPeople, fn_Settings, fnPerson_, loginInformation.LoginID));
    // The controls come up with the choices of the run before, so pressing Find alone repeats the
    // search exactly.
    Run([](TSearchForm& f) {
        EXPECT_EQ(f.FindEdit->text(), "Printer 2");
        EXPECT_EQ(f.SearchDataSource->currentIndex(), 4);
        EXPECT_TRUE(f.TitleRadio->isChecked());
        f.FindButton->click();
    });
    ASSERT_EQ(ResultLists().size(), 2) << "each search its own list window";
    // The newest window stands last in the list, so index 1 is the one this run opened.
    EXPECT_EQ(ResultLists().at(1).second, QList<int>{2});
    EXPECT_TRUE(StoredSettings().contains("[Marker]")) << StoredSettings().toStdString();
    // A change is written.
    Run([](TSearchForm& f) {
        f.FieldsRadio->setChecked(true);
        f.FindButton->click();
    });
    EXPECT_TRUE(StoredSettings().contains("LookIn=1")) << StoredSettings().toStdString();
}

// The history is filled first, then the days are tried with an empty question, and last the
// knowledge base is opened. The runs that only inspect the dialog end with reject, so they start
// no search.
TEST_F(SearchFormTest, HistoryDaysClampAndKnowledgeBase)
{
    for (const char* question : {"first question", "second question"})
        Run([question](TSearchForm& f) {
            f.FindEdit->setText(QLatin1String(question));
            f.FindButton->click();
        });
    // The newest question goes to the front, and the dialog offers that one when it opens again.
    EXPECT_EQ(SearchQuestionHistory, (QStringList{"second question", "first question"}));
    Run([](TSearchForm& f) {
        EXPECT_EQ(f.FindEdit->text(), "second question") << "the last question comes back";
        EXPECT_TRUE(f.FindEdit->Items().contains("first question"));
        f.reject();
    });

    // "What is new in the last": Find without a question; the days clamp.
    struct Case
    {
        QString days;
        bool daysRadio;
        int expect; // -1: today's day number less one
    };
    // "5" is taken as it is, "abc" is no number and counts as 0, and "100000" lies beyond today's
    // day number, so it is cut to that number less one. In the last case the box holds "5" too,
    // but the keyword choice is set and the days count as 0.
    for (const Case& c : QList<Case>{{"5", true, 5}, {"abc", true, 0}, {"100000", true, -1}, {"5", false, 0}}) {
        SCOPED_TRACE(c.days.toStdString());
        Run([&c](TSearchForm& f) {
            f.FindEdit->setText(QString());
            (c.daysRadio ? f.DaysRadio : f.KeywordRadio)->setChecked(true);
            f.DaysEdit->setText(c.days);
            // The question is empty here, so the choice of days alone decides whether Find can be
            // pressed.
            EXPECT_EQ(f.FindButton->isEnabled(), c.daysRadio);
            // The date is a day number counted as a floating-point value, so its whole part is the
            // number the limit is derived from.
            const int today = int(std::floor(Date()));
            EXPECT_EQ(f.SearchDays(), c.expect < 0 ? today - 1 : c.expect);
            f.reject();
        });
    }

    // A question is all a work-request search needs.
    Run([](TSearchForm& f) {
        f.FindEdit->setText("printer");
        EXPECT_TRUE(f.FindButton->isEnabled());
        // The knowledge base opens its window on the question.
        f.SearchKindEdit->setCurrentIndex(0);
        EXPECT_TRUE(f.FindButton->isEnabled());
        f.FindButton->click();
    });
    // The knowledge-base window is not handed back by the dialog, so it is looked up by type among
    // the top-level windows. Its question was typed in work-request mode and must survive the
    // switch of kind.
    TKnowledgeSearchForm* kb = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* k = qobject_cast<TKnowledgeSearchForm*>(w))
            kb = k;
    ASSERT_TRUE(kb);
    EXPECT_EQ(kb->QueryEdit->text(), "printer");
}
