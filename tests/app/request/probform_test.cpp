// The work-request window on real server directories: opening it, a new request typed and
// saved with F2, the checks and stamps of a save as a table of cases, the history row
// with and without transactions, post errors from another process, the commands by rights
// and state, the go-to box, the next-action date and the refresh messages.
#include "tests/app/request/requestwindowfixture.h"
#include "app/request/attachpage.h"
#include "app/request/notespage.h"
#include "controls/window/zorvtabcontrol.h"
#include "app/request/probform.h"
#include "app/request/relatedpage.h"
#include "app/request/requestdetails.h"
#include "app/request/timeform.h"
#include "app/request/timepanel.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"

#include "controls/buttons/speedbtn.h"
#include "controls/data/veskcomboedit.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/data/vesktabsheets.h"
#include "controls/grid/stringgrid.h"
#include "controls/data/zorvcontrols.h"
#include "controls/data/zorvformpanel.h"
#include "controls/dialogs/messageform.h"
#include "data/shell/refreshbroadcast.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/shared/revisions.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "data/stringcipher.h"
#include "platform/core/datetime.h"
#include "platform/core/formatting.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/refreshevent.h"
#include "services/formdefs.h"
#include "services/timerecords.h"

#include "mail/mailinfo.h"
#include "mail/notifications.h"
#include "data/filter/filterlist.h"
#include "tests/mail/peers.h"
#include "lookuprows.h"
#include "peoplerows.h"
#include "valuescope.h"
#include "pictures.h"
#include "testenv.h"

#include <QAction>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class RequestWindowTest : public vesktest::RequestWindowFixture
{
protected:
    // Count requests titled "Request n", each "Open", a status the Status table holds.
    void AddRequests(int Count)
    {
        AddMissingTestStatuses(Database(), {{"Open", 0}});
        RequestWindowFixture::AddRequests(Count, QStringLiteral("Open"));
    }
    void Picture(TProbForm* form, const QString& name)
    {
        QApplication::processEvents();
        vesktest::KeepPicture(form->grab().toImage(), "probform-" + name + "-" + Scale() + ".png");
    }
};

} // namespace

TEST_F(RequestWindowTest, NewRequestTypedAndSavedWithF2)
{
    ASSERT_TRUE(Login());
    TProbForm* form = Open("-1");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->TabLog->State(), dsInsert);
    EXPECT_EQ(form->windowTitle(), "New Work Request");
    EXPECT_EQ(form->Notebook->currentWidget(), static_cast<QWidget*>(form->DescriptionSheet));
    for (QWidget* page : {form->NotesPage, form->RelatedPage, form->AttachPage})
        EXPECT_GE(form->Notebook->indexOf(page), 0);
    // Opened today: no day open yet, worked out from the open date the insert stamped, and
    // its field shows it.
    EXPECT_EQ(form->TabLog->FieldByName(fn_Days_Open)->AsString(), "0");
    EXPECT_EQ(form->Log_Days_Open->text(), "0");
    Picture(form, "inserting");

    form->Log_TITLE->setFocus();
    QTest::keyClicks(form->Log_TITLE, "Printer on floor 2 jams");
    QTest::keyClick(form->Log_TITLE, Qt::Key_F2);
    EXPECT_EQ(form->TabLog->State(), dsBrowse) << Captions().join(", ").toStdString();
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    EXPECT_EQ(form->windowTitle(), "Work Request 1");
    Picture(form, "browsing");

    const auto rows = Rows(QStringLiteral("SELECT %1, %2, %3, %4, %5, %6 FROM %7")
                               .arg(fn_ID, fn_Title, fn_OPEN_DATE, fn_CREATE_DATE, fn_AUTHOR, fn_UPDATED, tnLog));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toInt(), 1);
    EXPECT_EQ(rows[0][1].toString(), "Printer on floor 2 jams");
    for (int i : {2, 3, 5})
        EXPECT_FALSE(rows[0][i].isNull()) << i;
    EXPECT_EQ(rows[0][4].toString(), loginInformation.LoginID);
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM %1 WHERE %2 = 1").arg(tnLogChg, fn_ID)).size(), 1);
}

// The caption names the saved request only once the save is committed: a program ended
// while the caption still says "New Work Request" has not told its user the request is kept.
TEST_F(RequestWindowTest, TheCaptionNamesTheSavedRequestOnlyAfterTheCommit)
{
    AddRequests(1);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("-1");
    ASSERT_NE(form, nullptr);
    struct TWatch : QObject
    {
        TProbForm* Form = nullptr;
        QStringList InTransaction;
        bool eventFilter(QObject*, QEvent* Event) override
        {
            if (Event->type() == QEvent::WindowTitleChange && Form->TabLog->Database()->InTransaction())
                InTransaction << Form->windowTitle();
            return false;
        }
    } watch;
    watch.Form = form;
    form->installEventFilter(&watch);
    form->Log_TITLE->setFocus();
    QTest::keyClicks(form->Log_TITLE, "Caption after commit");
    QTest::keyClick(form->Log_TITLE, Qt::Key_F2);
    ASSERT_EQ(form->TabLog->State(), dsBrowse) << Captions().join(", ").toStdString();
    EXPECT_EQ(form->windowTitle(), "Work Request 2");
    EXPECT_TRUE(watch.InTransaction.isEmpty()) << watch.InTransaction.join(", ").toStdString();
    form->removeEventFilter(&watch);
}

// A first user on a new embedded default: the status, the priority and the owner are lists
// of their tables, so a request is filed with values picked from them.
TEST_F(RequestWindowTest, TheFirstRequestTakesItsStatusPriorityAndOwnerFromLists)
{
    AddLookupRow(Database(), tnStatus, {"Open", "Not started"}, 0);
    AddLookupRow(Database(), tnPriority, {"High", "Soon"}, 0);
    AddTestPeople(Database(), {{"JOE", "User"}});
    ASSERT_TRUE(Login("JOE"));
    TProbForm* form = Open("-1");
    ASSERT_NE(form, nullptr);
    TZorvLookupCache* caches = ZorvLookupCache();
    ASSERT_NE(caches, nullptr);
    const QList<QPair<QString, QString>> lists{{fn_STATUS, tnStatus}, {fn_OWNER, tnPeople}, {fn_Project, tnProject}};
    for (const auto& [field, table] : lists) {
        auto* combo = qobject_cast<TVeskDBComboEdit*>(form->FormPanel->FindFieldControl(field));
        ASSERT_NE(combo, nullptr) << field.toStdString();
        EXPECT_EQ(combo->TableCache(), caches->GetTableCache(table)) << field.toStdString();
    }
    // The author is stamped with the login, which People need not hold: no list.
    EXPECT_EQ(qobject_cast<TVeskDBComboEdit*>(form->FormPanel->FindFieldControl(fn_AUTHOR)), nullptr);
    Picture(form, "firstrequest");

    form->Log_TITLE->setFocus();
    QTest::keyClicks(form->Log_TITLE, "First request");
    auto* status = qobject_cast<TVeskDBComboEdit*>(form->FormPanel->FindFieldControl(fn_STATUS));
    auto* owner = qobject_cast<TVeskDBComboEdit*>(form->FormPanel->FindFieldControl(fn_OWNER));
    status->setFocus();
    QTest::keyClicks(status, "Open");
    owner->setFocus();
    QTest::keyClicks(owner, "JOE");
    form->Log_PRIORITY->setFocus();
    QTest::keyClicks(form->Log_PRIORITY, "High");
    QTest::keyClick(form->Log_PRIORITY, Qt::Key_F2);
    EXPECT_EQ(form->TabLog->State(), dsBrowse) << Captions().join(", ").toStdString();
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    const auto rows = Rows(QStringLiteral("SELECT %1, %2, %3 FROM %4").arg(fn_STATUS, fn_OWNER, fn_PRIORITY, tnLog));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (QVariantList{"Open", "JOE", "High"}));
}

// The request window is hidden when closed and reused; the program's end frees it, and it
// writes its size and place then: the next session's window opens as it was left.
TEST_F(RequestWindowTest, ItsSizeAndPlaceOutliveTheSession)
{
    AddRequests(1);
    ASSERT_TRUE(Login());
    ShowWorkRequest(nullptr, "1", true);
    QPointer<TProbForm> form = ProbForm.data();
    ASSERT_TRUE(form);
    QApplication::processEvents();
    // Narrower than it came (the small offscreen screen leaves it no room to grow).
    const QSize left = form->size() - QSize(60, 0);
    form->resize(left);
    form->move(30, 10);
    QApplication::processEvents();
    form->close();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isVisible());
    FreeRequestWindows();
    EXPECT_TRUE(form.isNull());
    TRegIniFile registry;
    EXPECT_EQ(registry.ReadInteger(TProbForm::LayoutSection, "Width", 0), left.width());
    EXPECT_EQ(registry.ReadInteger(TProbForm::LayoutSection, "Height", 0), left.height());
    EXPECT_EQ(registry.ReadInteger(TProbForm::LayoutSection, "Left", 0), 30);

    ShowWorkRequest(nullptr, "1", true);
    ASSERT_TRUE(ProbForm);
    EXPECT_EQ(ProbForm->size(), left);
    EXPECT_EQ(ProbForm->x(), 30);
}

// ------------------------------------------------------------------------------ saving

namespace {

void SetLog(int Id, const QString& Field, const QVariant& Value, const QString& Database)
{
    TTable log;
    log.SetDatabaseName(Database);
    TDatabase* db = log.Database();
    db->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(tnLog, Field, fn_ID), {Value, Id});
}

} // namespace

// Every case edits its own request as the plain user JOE (ANN is the administrator) and
// saves with the Save command; the boxes shown and the stored row tell what happened.
TEST_F(RequestWindowTest, SaveChecksAndStampsByCase)
{
    AddTestPeople(Database(), {{"ANN", "Admin"}, {"JOE", "User"}});
    AddTestStatuses(Database(), {{"Open", 0}, {"Closed", 1}});
    // The people fields are typed freely here (the embedded default lists them from People,
    // which would spell "ann" as "ANN").
    {
        TTable rules;
        rules.SetDatabaseName(Database());
        rules.Database()->Execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN ('%3', '%4')")
                                      .arg(tnRules, rkFieldName, fn_OWNER.toUpper(), fn_CO_OWNER.toUpper()),
                                  {});
    }
    struct Case
    {
        const char* name;
        // The request as stored before the window opens it.
        QList<QPair<QString, QVariant>> before;
        // What JOE types into the fields.
        QList<QPair<QString, QVariant>> typed;
        QStringList boxes;       // captions shown
        bool saved;              // the window is browsing afterwards
        QList<QPair<QString, QVariant>> after; // stored values (null QVariant: null; "*": not null)
        QList<int> answers = {}; // answers to the boxes
    };
    const QVariant set = QStringLiteral("*");
    const QList<Case> cases{
        {"closing without being the closer", {}, {{fn_STATUS, "Closed"}}, {"Cannot Close"}, false,
         {{fn_CLOSE_DATE, QVariant()}}},
        {"closing with his own ID typed in as closer", {}, {{fn_STATUS, "Closed"}, {fn_CLOSED_BY, "JOE"}},
         {"Cannot Close"}, false, {{fn_CLOSE_DATE, QVariant()}, {fn_CLOSED_BY, QVariant()}}},
        {"editing a request another closed", {{fn_STATUS, "Closed"}, {fn_CLOSED_BY, "ANN"},
                                               {fn_CLOSE_DATE, QDateTime(QDate(2024, 3, 1), QTime(9, 0))}},
         {{fn_Title, "changed"}}, {"Cannot Edit"}, false, {{fn_Title, "Request 3"}}},
        {"closing as the assigned closer", {{fn_CLOSED_BY, "joe"}}, {{fn_STATUS, "Closed"}}, {}, true,
         {{fn_CLOSE_DATE, set}, {fn_CLOSED_BY, "joe"}, {fnClosed_, 1}}},
        {"reopening keeps the closer", {{fn_STATUS, "Closed"}, {fn_CLOSED_BY, "JOE"},
                                        {fn_CLOSE_DATE, QDateTime(QDate(2024, 3, 1), QTime(9, 0))}},
         {{fn_STATUS, "Open"}}, {}, true, {{fn_CLOSE_DATE, QVariant()}, {fn_CLOSED_BY, "JOE"}, {fnClosed_, 0}}},
        {"owner equal to co-owner, cleared on OK", {}, {{fn_OWNER, "ANN"}, {fn_CO_OWNER, "ANN"}},
         {"Duplicate Assignment"}, true, {{fn_CO_OWNER, QVariant()}, {fn_OWNER, "ANN"}}, {mrOk}},
        {"owner equal to co-owner, Cancel keeps editing", {}, {{fn_OWNER, "ANN"}, {fn_CO_OWNER, "ANN"}},
         {"Duplicate Assignment"}, false, {{fn_CO_OWNER, QVariant()}}, {mrCancel}},
        {"co-owner differing only in case", {}, {{fn_OWNER, "ANN"}, {fn_CO_OWNER, "ann"}}, {}, true,
         {{fn_CO_OWNER, "ann"}}},
        {"a memo another wrote keeps its author", {{fnDescription_, "by Ann"}, {fnDescription_Author_, "ANN"}},
         {{fnDescription_, "by Ann, then Joe"}}, {}, true, {{fnDescription_Author_, "ANN"}}},
        {"a new memo gets its author and date", {}, {{fnResolution_, "fixed"}}, {}, true,
         {{fnResolution_Author_, "JOE"}, {fnResolution_Date_, set}}},
        {"an emptied memo loses author and date", {{fnDescription_, "old"}, {fnDescription_Author_, "ANN"},
                                                   {fnDescription_Date_, QDateTime(QDate(2024, 1, 1), QTime())}},
         {{fnDescription_, QString()}}, {}, true, {{fnDescription_Author_, QVariant()}, {fnDescription_Date_, QVariant()}}},
    };
    AddRequests(cases.size());
    int id = 0;
    for (const Case& c : cases) {
        ++id;
        for (const auto& v : c.before)
            SetLog(id, v.first, v.second, Database());
    }
    ASSERT_TRUE(Login("JOE"));
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    id = 0;
    for (const Case& c : cases) {
        ++id;
        SCOPED_TRACE(c.name);
        TDialogSeam::Reset();
        ShowWorkRequest(nullptr, QString::number(id), true);
        ASSERT_EQ(form->TabLog->Fields(0)->AsInteger(), id);
        form->TabLog->Edit();
        for (const auto& v : c.typed)
            form->TabLog->FieldByName(v.first)->SetValue(v.second);
        for (int a : c.answers)
            TDialogSeam::QueueMessageAnswer(a);
        try {
            form->SaveButtonClick(true);
        } catch (const EAbort&) {
        }
        EXPECT_EQ(Captions(), c.boxes);
        EXPECT_EQ(form->TabLog->State() == dsBrowse, c.saved);
        if (form->TabLog->State() != dsBrowse)
            form->TabLog->Cancel();
        const auto stored = Rows(QStringLiteral("SELECT * FROM %1 WHERE %2 = %3").arg(tnLog, fn_ID).arg(id));
        ASSERT_EQ(stored.size(), 1);
        TTable log;
        log.SetDatabaseName(Database());
        log.SetTableName(tnLog);
        log.Open();
        ASSERT_TRUE(log.Locate(fn_ID, id, {}));
        for (const auto& v : c.after) {
            const QVariant value = log.FieldByName(v.first)->Value();
            if (v.second == set)
                EXPECT_FALSE(value.isNull()) << v.first.toStdString();
            else if (v.second.isNull())
                EXPECT_TRUE(value.isNull() || value.toString().isEmpty()) << v.first.toStdString() << " "
                                                                         << value.toString().toStdString();
            else
                EXPECT_EQ(value.toString(), v.second.toString()) << v.first.toStdString();
        }
    }
}

TEST_F(RequestWindowTest, NewRequestOnAFilledTableTakesTheNextID)
{
    AddRequests(5);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("-1");
    ASSERT_NE(form, nullptr);
    form->TabLog->FieldByName(fn_Title)->SetAsString("sixth");
    form->SaveButtonClick(true);
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_EQ(form->TabLog->Fields(0)->AsInteger(), 6);
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'sixth'").arg(fn_ID, tnLog, fn_Title)),
              (QList<QVariantList>{{6}}));
}

// Confirm Save Changes is asked before a post that navigation started, not before one the
// Save command started.
TEST_F(RequestWindowTest, ConfirmWorkSaveFromNavigationOnly)
{
    AddRequests(3);
    ASSERT_TRUE(Login());
    ProgramUserOptions->ConfirmWorkSave = true;
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("by the button");
    form->SaveButtonClick(true);
    EXPECT_TRUE(Captions().isEmpty());
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("by moving on");
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->Navigate(2);
    EXPECT_EQ(Captions(), QStringList{"Confirm Save Changes"});
    EXPECT_EQ(form->TabLog->Fields(0)->AsInteger(), 2);
    // No answers No: the record stays in edit with the typed text.
    TDialogSeam::Reset();
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("kept in edit");
    TDialogSeam::QueueMessageAnswer(mrNo);
    EXPECT_THROW(form->Navigate(2), EAbort);
    EXPECT_EQ(form->TabLog->State(), dsEdit);
    EXPECT_EQ(form->TabLog->FieldByName(fn_Title)->AsString(), "kept in edit");
    form->TabLog->Cancel();
    ProgramUserOptions->ConfirmWorkSave = false;
    QStringList titles;
    for (const QVariantList& row : Rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(fn_Title, tnLog, fn_ID)))
        titles << row[0].toString();
    EXPECT_EQ(titles, (QStringList{"by moving on", "Request 2", "Request 3"}));
}

// A post the table itself refuses (a column it requires left empty) ends the save: the
// edit stays, nothing is written, and the window is no longer saving (a note page clicked
// next starts its own edit again).
TEST_F(RequestWindowTest, APostTheTableRefusesEndsTheSave)
{
    AddRequests(1);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    form->TabLog->FieldByName(fn_Title)->SetRequired(true);
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->Clear();
    EXPECT_THROW(form->SaveButtonClick(true), EDatabaseError);
    EXPECT_EQ(form->TabLog->State(), dsEdit);
    EXPECT_FALSE(form->Saving());
    form->TabLog->FieldByName(fn_Title)->SetAsString("given");
    form->SaveButtonClick(true);
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_FALSE(form->Saving());
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2").arg(fn_Title, tnLog))[0][0].toString(), "given");
}

// A save whose only change is a child row (a note posted during the edit) stamps the
// request as updated by the user and clears the child flags.
TEST_F(RequestWindowTest, ChildChangeStampsUpdated)
{
    AddRequests(1);
    AddTestPeople(Database(), {{"ANN", "System"}, {"JOE", "User"}});
    ASSERT_TRUE(Login("JOE"));
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    form->TabLog->Edit();
    form->TabComments->Changed = true;
    EXPECT_TRUE(form->ChildRowsChanged());
    form->SaveButtonClick(true);
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    const auto row = Rows(QStringLiteral("SELECT %1, %2 FROM %3").arg(fn_UPDATED, fn_UPDATED_BY, tnLog));
    EXPECT_FALSE(row[0][0].isNull());
    EXPECT_EQ(row[0][1].toString(), "JOE");
    EXPECT_TRUE(form->ChangedAtSave());
    EXPECT_FALSE(form->TabComments->Changed);
    EXPECT_FALSE(form->ChildRowsChanged());
}

// One history row per save with the request's ID and the table label; without
// transactions (a local directory) a history table that refuses the row is reported and
// the request stays saved.
TEST_F(RequestWindowTest, HistoryRowAndARefusedHistoryWrite)
{
    AddRequests(2);
    ASSERT_TRUE(Login());
    ASSERT_FALSE(UseTransactions());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("first save");
    form->SaveButtonClick(true);
    const auto history = Rows(QStringLiteral("SELECT %1, %2 FROM %3").arg(fn_ID, fn_Change_Info, tnLogChg));
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0][0].toInt(), 1);
    EXPECT_TRUE(history[0][1].toString().contains("Log")) << history[0][1].toString().toStdString();
    EXPECT_TRUE(history[0][1].toString().contains("first save")) << history[0][1].toString().toStdString();

    // The history table refuses every new row.
    TTable log;
    log.SetDatabaseName(Database());
    log.SetTableName(tnLog);
    log.Database()->Execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 BEGIN "
                                           "SELECT RAISE(ABORT, 'history refused'); END")
                                .arg(tnLogChg));
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("second save");
    form->SaveButtonClick(true);
    // The request's row and its history row are one transaction: the refused history row
    // takes the request's change back with it, and the window shows what is stored.
    ASSERT_EQ(Captions(), QStringList{"Cannot Save Changes"});
    EXPECT_TRUE(TDialogSeam::ShownMessages()[0].Text.contains("history refused"));
    EXPECT_FALSE(log.Database()->InTransaction());
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Title, tnLog, fn_ID))[0][0].toString(),
              "first save");
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM %1").arg(tnLogChg)).size(), 1);
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_EQ(form->TabLog->FieldByName(fn_Title)->AsString(), "first save");
    EXPECT_EQ(form->Log_TITLE->text(), "first save");
    Picture(form, "history-refused");

    // Another program's connection finds the file unlocked, and the next save keeps both rows.
    {
        QProcess other;
        other.start("sqlite3", {log.Database()->DatabaseFile(), "DROP TRIGGER refuse;"});
        ASSERT_TRUE(other.waitForFinished(20000));
        EXPECT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    }
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("third save");
    form->SaveButtonClick(true);
    EXPECT_EQ(Captions().size(), 1);
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Title, tnLog, fn_ID))[0][0].toString(),
              "third save");
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM %1").arg(tnLogChg)).size(), 2);
}

// Delete removes the request with its notes; a cascade that stops half-way (the request's
// own row refused) leaves the notes and the request as they were.
TEST_F(RequestWindowTest, DeleteIsWholeOrNothing)
{
    AddRequests(3);
    TTable notes;
    notes.SetDatabaseName(Database());
    notes.SetTableName(tnLogCmt);
    notes.Open();
    for (int id : {2, 3}) {
        notes.Append();
        notes.FieldByName(fn_ID)->SetAsInteger(id);
        notes.FieldByName(fn_Comment_ID)->SetAsInteger(-id);
        notes.Post();
    }
    notes.Close();
    notes.Database()->Execute(QStringLiteral("CREATE TRIGGER keep3 BEFORE DELETE ON %1 WHEN old.%2 = 3 BEGIN "
                                             "SELECT RAISE(ABORT, 'request 3 is kept'); END")
                                  .arg(tnLog, fn_ID));
    ASSERT_TRUE(Login());
    TProbForm* form = Open("2");
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->Item("Delete1")->isEnabled());
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->DeleteClick();
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(fn_ID, tnLog)), (QList<QVariantList>{{1}, {3}}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2").arg(fn_ID, tnLogCmt)), (QList<QVariantList>{{3}}));

    TDialogSeam::Reset();
    ShowWorkRequest(nullptr, "3", true);
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->DeleteClick();
    EXPECT_EQ(Captions(), (QStringList{"Confirm Delete Work Request", "Cannot Delete"}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(fn_ID, tnLog)), (QList<QVariantList>{{1}, {3}}));
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2").arg(fn_ID, tnLogCmt)), (QList<QVariantList>{{3}}));
}

// ------------------------------------------------------------------------------ another desktop

namespace {

void OtherDesktop(const QString& Database, const QStringList& Arguments)
{
    QProcess other;
    other.start(vesktest::helperProgram("app", "requestedit"), QStringList{Database} + Arguments);
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
}

} // namespace

// A request deleted on another desktop while this one edits it: the save shows "Record
// Deleted" and the edit is cancelled.
TEST_F(RequestWindowTest, SavingARequestDeletedElsewhere)
{
    AddRequests(3);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("2");
    ASSERT_NE(form, nullptr);
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("too late");
    OtherDesktop(Database(), {"delete", "2"});
    EXPECT_THROW(form->SaveButtonClick(true), EAbort);
    EXPECT_EQ(Captions(), QStringList{"Record Deleted"});
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_TRUE(Rows(QStringLiteral("SELECT * FROM %1 WHERE %2 = 2").arg(tnLog, fn_ID)).isEmpty());
}

// A save is announced at once to the windows that list requests, and not to the window that
// made it, which shows the row it has just written.
TEST_F(RequestWindowTest, ASaveIsAnnouncedToTheOtherWindowsOnly)
{
    // Writes down the changed requests each refresh of code 6 carried.
    struct Notices : QObject
    {
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == TRefreshEvent::EventType()
                && static_cast<TRefreshEvent*>(e)->Code() == rcRecordsChangedElsewhere)
                seen << *ChangedRecords;
            return false;
        }
        bool event(QEvent* e) override
        {
            if (e->type() != TRefreshEvent::EventType())
                return QObject::event(e);
            eventFilter(this, e);
            // As the main window, which has taken the changes.
            RefreshListWindows = true;
            e->accept();
            return true;
        }
        QList<QList<int>> seen;
    };
    AddRequests(2);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("2");
    ASSERT_NE(form, nullptr);
    host->PollChanges();
    Notices mainWindow, ownWindow;
    RegisterWindow(&mainWindow, TWindowKind::Main);
    form->installEventFilter(&ownWindow);

    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("saved here");
    form->SaveButtonClick(true);
    ASSERT_EQ(form->TabLog->State(), dsBrowse) << Captions().join(", ").toStdString();
    // The poll runs once the save has returned.
    EXPECT_TRUE(mainWindow.seen.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(mainWindow.seen, (QList<QList<int>>{{2}}));
    EXPECT_TRUE(ownWindow.seen.isEmpty());
    EXPECT_EQ(form->Log_TITLE->text(), "saved here");

    // A change made elsewhere still reaches it.
    OtherDesktop(Database(), {"retitle", "2", "Changed elsewhere"});
    host->PollChanges();
    EXPECT_EQ(ownWindow.seen, (QList<QList<int>>{{2}}));
    EXPECT_EQ(form->Log_TITLE->text(), "Changed elsewhere");
    form->removeEventFilter(&ownWindow);
}

// With the option to confirm saves, a Save pressed while nothing was edited does not spare
// the question to the next save that is not a Save (a move to another request).
TEST_F(RequestWindowTest, ASaveWithNothingToSaveDoesNotSkipTheNextConfirmation)
{
    AddRequests(2);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    ASSERT_NE(ProgramUserOptions, nullptr);
    vesktest::ValueScope confirm(ProgramUserOptions->ConfirmWorkSave, true);
    form->SaveButtonClick(true);
    EXPECT_TRUE(Captions().isEmpty());

    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("moved away");
    TDialogSeam::QueueMessageAnswer(mrYes);
    form->TabLog->Post();
    EXPECT_EQ(Captions(), QStringList{"Confirm Save Changes"});
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Title, tnLog, fn_ID))[0][0].toString(),
              "moved away");
}

// Code 6 from the change poll: a browsing window shows the other desktop's title.
TEST_F(RequestWindowTest, RecordsChangedElsewhereRefreshBrowsingWindow)
{
    AddRequests(3);
    {
        TTable priority;
        priority.SetDatabaseName(Database());
        priority.SetTableName(tnPriority);
        priority.Open();
        for (const char* p : {"1 - High", "2 - Normal"}) {
            priority.Append();
            priority.FieldByName(fn_PRIORITY)->SetAsString(QLatin1String(p));
            priority.FieldByName(fn_Inactive)->SetAsInteger(0);
            priority.Post();
        }
    }
    ASSERT_TRUE(Login());
    TProbForm* form = Open("2");
    ASSERT_NE(form, nullptr);
    host->PollChanges();
    OtherDesktop(Database(), {"retitle", "2", "Changed elsewhere"});
    host->PollChanges();
    EXPECT_EQ(form->TabLog->FieldByName(fn_Title)->AsString(), "Changed elsewhere");
    EXPECT_EQ(form->Log_TITLE->text(), "Changed elsewhere");

    // Once more: the next poll brings the next change.
    OtherDesktop(Database(), {"retitle", "2", "Changed once more"});
    host->PollChanges();
    EXPECT_EQ(form->TabLog->FieldByName(fn_Title)->AsString(), "Changed once more");

    // While the priority's drop-down list is open the record stays as the user sees it;
    // once the list is closed the next change comes in.
    form->Log_PRIORITY->setFocus();
    QTest::keyClick(form->Log_PRIORITY, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(form->Log_PRIORITY->DroppedDown());
    OtherDesktop(Database(), {"retitle", "2", "Changed while choosing"});
    host->PollChanges();
    EXPECT_EQ(form->TabLog->FieldByName(fn_Title)->AsString(), "Changed once more");
    EXPECT_EQ(form->Log_TITLE->text(), "Changed once more");
    form->Log_PRIORITY->CloseUp();
    ASSERT_FALSE(form->Log_PRIORITY->DroppedDown());
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    OtherDesktop(Database(), {"retitle", "2", "Changed after choosing"});
    host->PollChanges();
    EXPECT_EQ(form->TabLog->FieldByName(fn_Title)->AsString(), "Changed after choosing");
    EXPECT_EQ(form->Log_TITLE->text(), "Changed after choosing");
}

// Another session changed the form definitions, so the window rebuilds its form when it
// first shows: a new request stays unsaved and an edit stays open, with what was typed.
TEST_F(RequestWindowTest, RebuildWhenShownSavesNothing)
{
    AddRequests(1);
    ASSERT_TRUE(Login());
    TZorvRevisions* revisions = ZorvRevisions();
    ASSERT_NE(revisions, nullptr);
    // The stored revision of the form definitions moves on, as another session's save does.
    auto otherSessionSaves = [&] { ASSERT_TRUE(revisions->NewRevision(FormDefs->LayoutRevisionKey, false)); };
    otherSessionSaves();
    TProbForm* form = Open("-1");
    ASSERT_NE(form, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(revisions->IsUpToDate(FormDefs->LayoutRevisionKey)) << "the window did not rebuild";
    EXPECT_EQ(form->TabLog->State(), dsInsert);
    EXPECT_EQ(form->windowTitle(), "New Work Request");
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2").arg(fn_ID, tnLog)), (QList<QVariantList>{{1}}));
    // Saved when asked.
    form->Log_TITLE->setFocus();
    QTest::keyClicks(form->Log_TITLE, "Asked for");
    QTest::keyClick(form->Log_TITLE, Qt::Key_F2);
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1").arg(fn_ID, fn_Title, tnLog)),
              (QList<QVariantList>{{1, "Request 1"}, {2, "Asked for"}}));

    // An edit with its text still in the control, then the window hidden and shown again.
    ShowWorkRequest(nullptr, "1", true);
    form->Log_TITLE->setFocus();
    form->Log_TITLE->selectAll();
    QTest::keyClicks(form->Log_TITLE, "Typed, not saved");
    ASSERT_EQ(form->TabLog->State(), dsEdit);
    form->hide();
    otherSessionSaves();
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(form->TabLog->State(), dsEdit);
    EXPECT_EQ(form->TabLog->FieldByName(fn_Title)->AsString(), "Typed, not saved");
    EXPECT_EQ(form->Log_TITLE->text(), "Typed, not saved");
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 1").arg(fn_Title, tnLog, fn_ID))[0][0].toString(),
              "Request 1");
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
}

// The Notes tab counts the notes of the request shown after every move: PgDn, PgUp, the
// go-to box, Last and First.
TEST_F(RequestWindowTest, NotesTabFollowsEveryMove)
{
    AddRequests(3);
    {
        TTable notes;
        notes.SetDatabaseName(Database());
        notes.SetTableName(tnLogCmt);
        notes.Open();
        for (int n = 1; n <= 2; ++n) {
            notes.Append();
            notes.FieldByName(fn_ID)->SetAsInteger(2);
            notes.FieldByName(fn_Comment_ID)->SetAsInteger(-n);
            notes.FieldByName(fn_Comments)->SetAsString(QStringLiteral("note %1").arg(n));
            notes.Post();
        }
    }
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    const auto notesTab = [&] { return form->Notebook->tabText(form->Notebook->indexOf(form->NotesPage)).trimmed(); };
    EXPECT_EQ(notesTab(), "Notes - 0");
    auto gotoID = [&](const QString& ID) {
        form->Item("Goto1")->trigger();
        QTest::keyClicks(form->GotoID, ID);
        QTest::keyClick(form->GotoID, Qt::Key_Return);
    };
    const QList<std::pair<std::function<void()>, QString>> moves{
        {[&] { form->Item("Next1")->trigger(); }, "Notes - 2"},
        {[&] { form->Item("Next1")->trigger(); }, "Notes - 0"},
        {[&] { form->Item("Prior1")->trigger(); }, "Notes - 2"},
        {[&] { gotoID("1"); }, "Notes - 0"},
        {[&] { gotoID("2"); }, "Notes - 2"},
        {[&] { form->Item("Last1")->trigger(); }, "Notes - 0"},
    };
    for (int i = 0; i < moves.size(); ++i) {
        moves[i].first();
        EXPECT_EQ(notesTab(), moves[i].second) << "move " << i << " to " << form->windowTitle().toStdString();
    }
    // A save that adds no note shows the same tabs, before and after it has returned.
    gotoID("2");
    TRequestDetails* details = nullptr;
    for (const auto& d : form->Details())
        if (auto* found = dynamic_cast<TRequestDetails*>(d.get()))
            details = found;
    ASSERT_NE(details, nullptr);
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("saved with its notes");
    form->SaveButtonClick(true);
    ASSERT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_EQ(notesTab(), "Notes - 2");
    EXPECT_EQ(details->Notes->Comtab->count(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(notesTab(), "Notes - 2");
    EXPECT_EQ(details->Notes->Comtab->count(), 2);
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
}

// Another desktop saves request 2 while this one shows it: F5, moving away and back, and
// saving another field each show the stored title, and the save here keeps it.
TEST_F(RequestWindowTest, AnOpenRequestShowsAnotherDesktopsSave)
{
    AddRequests(3);
    AddTestStatuses(Database(), {{"Waiting", 0}});
    ASSERT_TRUE(Login());
    TProbForm* form = Open("2");
    ASSERT_NE(form, nullptr);
    const auto shows = [&](const QString& Title) {
        return form->TabLog->FieldByName(fn_Title)->AsString() == Title && form->Log_TITLE->text() == Title;
    };
    OtherDesktop(Database(), {"retitle", "2", "Saved elsewhere 1"});
    form->Item("Refresh1")->trigger();
    EXPECT_TRUE(shows("Saved elsewhere 1")) << form->Log_TITLE->text().toStdString();

    OtherDesktop(Database(), {"retitle", "2", "Saved elsewhere 2"});
    form->Item("Next1")->trigger();
    form->Item("Prior1")->trigger();
    EXPECT_EQ(form->windowTitle(), "Work Request 2");
    EXPECT_TRUE(shows("Saved elsewhere 2")) << form->Log_TITLE->text().toStdString();

    OtherDesktop(Database(), {"retitle", "2", "Saved elsewhere 3"});
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_STATUS)->SetAsString("Waiting");
    form->SaveButtonClick(true);
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_TRUE(shows("Saved elsewhere 3")) << form->Log_TITLE->text().toStdString();
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = 2").arg(fn_Title, fn_STATUS, tnLog, fn_ID)),
              (QList<QVariantList>{{"Saved elsewhere 3", "Waiting"}}));
}

// The attachments and relations another desktop added while this one edited the request
// are on its pages once the save shows the request again.
TEST_F(RequestWindowTest, PagesShowWhatWasAddedElsewhereDuringTheEditAfterTheSave)
{
    AddRequests(2);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    TRequestDetails* details = nullptr;
    for (const auto& d : form->Details())
        if (auto* found = dynamic_cast<TRequestDetails*>(d.get()))
            details = found;
    ASSERT_NE(details, nullptr);
    ASSERT_EQ(details->Attachments->Count, 0);
    ASSERT_EQ(details->Related->Count, 0);

    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("Edited here");
    {
        TTable other;
        other.SetDatabaseName(Database());
        TDatabase* db = other.Database();
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (1, 1, 'added.txt', 0)")
                        .arg(tnLogAtt, fn_ID, fn_Attach_ID, fn_Name, fn_Type));
        db->Execute(QStringLiteral("INSERT INTO %1 VALUES (1, 0, 2)").arg(tnLogRel));
        db->Execute(QStringLiteral("INSERT INTO %1 VALUES (2, 0, 1)").arg(tnLogRel));
    }
    form->SaveButtonClick(true);
    ASSERT_EQ(form->TabLog->State(), dsBrowse) << Captions().join(", ").toStdString();
    // The save changed no relation: the page reads them once the save has returned.
    EXPECT_EQ(details->Related->Count, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(details->Attachments->Count, 1);
    ASSERT_EQ(details->Attachments->ListView->count(), 1);
    EXPECT_EQ(details->Attachments->ListView->item(0)->text(), "added.txt");
    EXPECT_TRUE(details->Attachments->AttDelete->isEnabled());
    EXPECT_EQ(details->Related->Count, 1);
    EXPECT_EQ(details->Related->RelGrid->Cells(0, 1), "2");
    EXPECT_EQ(details->Related->RelGrid->Cells(1, 1), "Request 2");
    form->show();
    form->Notebook->setCurrentWidget(form->AttachPage);
    Picture(form, "saved-attachments");
    form->Notebook->setCurrentWidget(form->RelatedPage);
    Picture(form, "saved-related");
}

// ------------------------------------------------------------------------------ commands

TEST_F(RequestWindowTest, GotoBox)
{
    AddRequests(5);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    struct Case
    {
        QString typed;
        QString caption;
        QString text;
        int shown;
    };
    const QList<Case> cases{
        {"4", "", "", 4},
        {" 3 ", "", "", 3},
        {"77", "Not Found", "Work Request 77 not found.", 3},
        {"", "", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        TDialogSeam::Reset();
        form->GotoClick();
        form->GotoID->setText(c.typed);
        form->GotoEntered();
        EXPECT_EQ(Captions(), c.caption.isEmpty() ? QStringList() : QStringList{c.caption});
        if (!c.text.isEmpty())
            EXPECT_EQ(TDialogSeam::ShownMessages().value(0).Text, c.text);
        EXPECT_EQ(form->TabLog->Fields(0)->AsInteger(), c.shown);
        EXPECT_TRUE(form->GotoID->text().isEmpty() || c.typed.isEmpty());
    }
    // The box takes digits only.
    form->GotoID->clear();
    form->GotoID->setFocus();
    QTest::keyClicks(form->GotoID, "a1b2");
    EXPECT_EQ(form->GotoID->text(), "12");
}

TEST_F(RequestWindowTest, NextActionDateUpAndDown)
{
    AddRequests(1);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    const QDate today(2025, 6, 10);
    form->Today = [today] { return today; };
    TField* next = form->TabLog->FieldByName(fn_Nxt_Action);
    auto date = [next] { return next->IsNull() ? QDate() : QDateFromDateTime(next->AsDateTime()); };
    struct Step
    {
        QVariant start; // null: empty
        bool up;
        QDate result;
    };
    const QList<Step> steps{
        {QVariant(), true, today.addDays(1)},
        {QVariant(), false, today},
        {QDateTime(today.addDays(3), QTime()), true, today.addDays(4)},
        {QDateTime(today.addDays(3), QTime()), false, today.addDays(2)},
        {QDateTime(today, QTime()), false, today},
        {QDateTime(today.addDays(-5), QTime()), false, today.addDays(-5)},
    };
    for (const Step& s : steps) {
        if (form->TabLog->State() == dsBrowse)
            form->TabLog->Edit();
        if (s.start.isNull())
            next->Clear();
        else
            next->SetAsDateTime(DateTimeFromQDateTime(s.start.toDateTime()));
        s.up ? form->IncDate() : form->DecDate();
        EXPECT_EQ(date(), s.result) << s.start.toString().toStdString() << (s.up ? " up" : " down");
    }
    form->TabLog->Cancel();
    // A browsing request goes into edit by the button.
    form->IncDate();
    EXPECT_EQ(form->TabLog->State(), dsEdit);
    form->TabLog->Cancel();
}

// Which commands a user has by right, record state and the mail setting.
TEST_F(RequestWindowTest, CommandsByRightAndState)
{
    struct Case
    {
        QString user;
        bool inserting;
        bool mail;
        // Expected enabled: New, Save, Delete, Print, Mail.
        bool newItem, save, del, print, mailItem;
    };
    const QList<Case> cases{
        {"ANN", false, true, true, true, true, true, true},
        {"ANN", false, false, true, true, true, true, false},
        {"ANN", true, true, true, true, false, false, false},
        {"JOE", false, true, true, true, false, true, true},
        {"GUS", false, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.user + (c.inserting ? " inserting" : " browsing") + (c.mail ? " mail" : "")).toStdString());
        TearDown();
        SetUp();
        AddRequests(2);
        AddTestPeople(Database(), {{"ANN", "System"}, {"JOE", "User"}, {"GUS", "Guest"}});
        ASSERT_TRUE(Login(c.user));
        StartupValues.MailEnabled = c.mail;
        TProbForm* form = Open(c.inserting ? "-1" : "1");
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Item("NewWorkRequest1")->isEnabled(), c.newItem);
        EXPECT_EQ(form->Item("Save1")->isEnabled(), c.save);
        EXPECT_EQ(form->Item("Delete1")->isEnabled(), c.del);
        EXPECT_EQ(form->Item("Print1")->isEnabled(), c.print);
        EXPECT_EQ(form->Item("ToMailRecipient1")->isEnabled(), c.mailItem);
        EXPECT_EQ(form->TabLog->ReadOnly(), c.user == "GUS");
        // Find searches whatever the rights; replacing is decided by the dialog.
        EXPECT_TRUE(form->Item("Find1")->isEnabled());
        EXPECT_EQ(form->Item("ChangeHistory1")->isEnabled(), c.newItem);
    }
    StartupValues.MailEnabled = true;
}

// Log In with a pending edit asks to save it first, as closing does; Cancel stops there.
TEST_F(RequestWindowTest, LogInWithAPendingEditAsksFirst)
{
    AddRequests(1);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("pending");
    TDialogSeam::QueueMessageAnswer(mrCancel);
    form->LogInClick();
    EXPECT_EQ(Captions(), QStringList{"Save Work Request"});
    EXPECT_EQ(form->TabLog->State(), dsEdit);
    // Yes saves, then the login dialog comes (cancelled here).
    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrYes);
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) { return int(QDialog::Rejected); });
    form->LogInClick();
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2").arg(fn_Title, tnLog))[0][0].toString(), "pending");
}

// Closing with a pending edit: No discards it, Cancel keeps the window open.
TEST_F(RequestWindowTest, ClosingWithAPendingEdit)
{
    AddRequests(1);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    form->show();
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("never stored");
    TDialogSeam::QueueMessageAnswer(mrCancel);
    form->close();
    EXPECT_TRUE(form->isVisible());
    TDialogSeam::QueueMessageAnswer(mrNo);
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2").arg(fn_Title, tnLog))[0][0].toString(), "Request 1");
}

// ------------------------------------------------------------------------------ looks

// The window browsing, editing and inserting with the default form, then with a form that
// has a user memo page and the Time page (code 4 rebuilds it). Run with QT_SCALE_FACTOR=1.5
// for the pictures at 150%.
TEST_F(RequestWindowTest, DefaultAndCustomizedLayouts)
{
    AddRequests(3);
    ASSERT_TRUE(Login());
    TProbForm* form = Open("2");
    ASSERT_NE(form, nullptr);
    form->show();
    QApplication::processEvents();
    // The header: ID at the left, Days Open at the right, title and priority between.
    EXPECT_EQ(form->log_ID->x(), 16);
    EXPECT_GT(form->Log_TITLE->x(), form->log_ID->geometry().right());
    EXPECT_LT(form->Log_TITLE->geometry().right(), form->Log_PRIORITY->x());
    EXPECT_LT(form->Log_PRIORITY->geometry().right(), form->Log_Days_Open->x());
    EXPECT_GT(form->FormPanel->findChildren<QWidget*>().size(), 10);
    EXPECT_GT(form->Notebook->y(), form->FormPanel->geometry().bottom());
    Picture(form, "default-browsing");
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("Request 2, edited");
    Picture(form, "default-editing");
    form->TabLog->Cancel();
    form->NewRecord();
    Picture(form, "default-inserting");
    form->TabLog->Cancel();

    TZorvFormDef* def = form->CurrentFormDef();
    ASSERT_NE(def, nullptr);
    QString field;
    for (const QString& tab : {QStringLiteral("Memo1_"), QStringLiteral("Time")}) {
        def->Tabs << tab;
        def->TabKinds << def->GetTabKind(tab, field);
    }
    SendRefresh(form, rcRulesChanged);
    QApplication::processEvents();
    QStringList captions;
    for (int i = 0; i < form->Notebook->count(); ++i)
        captions << form->Notebook->tabText(i);
    // The Time page shows the number of the request's time records.
    EXPECT_TRUE(captions.contains("Time - 0")) << captions.join(",").toStdString();
    EXPECT_NE(form->TimeSheet, nullptr);
    EXPECT_EQ(captions.size(), 7) << captions.join(",").toStdString();
    form->Notebook->setCurrentIndex(form->Notebook->count() - 2);
    Picture(form, "custom-memo-page");
    form->Notebook->setCurrentWidget(static_cast<QWidget*>(form->TimeSheet));
    Picture(form, "custom-time-page");
    // The time tools stand beside the grid's panel, not over it, also in a wider window.
    auto* tools = form->TimeSheet->findChild<QWidget*>("TimeToolPanel");
    ASSERT_NE(tools, nullptr);
    for (int width : {0, 300}) {
        form->resize(form->width() + width, form->height());
        QApplication::processEvents();
        const QRect inner = form->TimeSheet->InnerPanel()->geometry();
        EXPECT_GT(tools->x(), inner.right()) << width;
        EXPECT_LE(tools->geometry().right(), form->TimeSheet->width()) << width;
    }
}

// The Time page's tools: Add needs right 1 and a saved request, Show and Delete also a
// record; Add stores through the time entry dialog and Delete asks first. The page's
// caption shows the time worked.
TEST_F(RequestWindowTest, TimePageToolsByRightRecordsAndState)
{
    struct Case
    {
        QString user;
        bool editable;
    };
    for (const Case& c : {Case{"ANN", true}, Case{"GUS", false}}) {
        SCOPED_TRACE(c.user.toStdString());
        TearDown();
        SetUp();
        AddRequests(2);
        AddTestPeople(Database(), {{"ANN", "System"}, {"GUS", "Guest"}});
        {
            // Request 2 has one record already.
            TZorvTimeRecorder recorder(nullptr, QString(), Database(), tnLogTime);
            TZorvTimeRecord record(nullptr, &recorder);
            record.ID = 2;
            record.Person = "ANN";
            record.Start = EncodeDate(2026, 3, 2) + EncodeTime(9, 0, 0, 0);
            record.SetDuration(1.0 / 24);
            record.Description = "kept";
            ASSERT_GT(recorder.AddRecord(&record), 0);
        }
        ASSERT_TRUE(Login(c.user));
        TProbForm* form = Open("1");
        ASSERT_NE(form, nullptr);
        TZorvFormDef* def = form->CurrentFormDef();
        ASSERT_NE(def, nullptr);
        QString field;
        def->Tabs << "Time";
        def->TabKinds << def->GetTabKind("Time", field);
        SendRefresh(form, rcRulesChanged);
        QApplication::processEvents();
        ASSERT_NE(form->TimeSheet, nullptr);
        auto* tools = form->TimeSheet->findChild<TTimePanel*>("TimeToolPanel");
        ASSERT_NE(tools, nullptr);
        const auto caption = [&] { return form->Notebook->tabText(form->Notebook->indexOf(form->TimeSheet)); };
        const auto enabled = [&] {
            return QList<bool>{tools->ShowTimeBtn->isEnabled(), tools->AddTimeBtn->isEnabled(),
                               tools->DeleteTimeBtn->isEnabled()};
        };
        form->Notebook->setCurrentWidget(form->TimeSheet);
        EXPECT_EQ(caption(), "Time - 0");
        EXPECT_EQ(enabled(), (QList<bool>{false, c.editable, false}));

        ShowWorkRequest(nullptr, "2", true);
        EXPECT_EQ(caption(), "Time - 1:00");
        // The grid shows the record: its start, person, time worked and description.
        TStringGrid* grid = form->TimeSheet->Grid();
        const int row = grid->FixedRows();
        EXPECT_TRUE(grid->Cells(0, row).startsWith(DateToStr(EncodeDate(2026, 3, 2)))) << grid->Cells(0, row).toStdString();
        EXPECT_EQ(QStringList({grid->Cells(1, row), grid->Cells(2, row), grid->Cells(3, row)}),
                  QStringList({"ANN", "1:00", "kept"}));
        EXPECT_EQ(enabled(), (QList<bool>{c.editable, c.editable, c.editable}));
        if (c.editable) {
            // Add: one hour worked, OK.
            TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
                auto& entry = static_cast<TTimeForm&>(dialog);
                entry.DurationHourBox->setCurrentIndex(1);
                entry.DescriptionMemo->setPlainText("added");
                entry.accept();
                return int(QDialog::Accepted);
            });
            tools->AddTimeBtn->click();
            EXPECT_EQ(caption(), "Time - 2:00");
            Picture(form, "time-tools");
            // Delete asks; No keeps the record, Yes removes it.
            TDialogSeam::QueueMessageAnswer(mrNo);
            tools->DeleteTimeBtn->click();
            EXPECT_EQ(caption(), "Time - 2:00");
            TDialogSeam::QueueMessageAnswer(mrYes);
            tools->DeleteTimeBtn->click();
            EXPECT_EQ(caption(), "Time - 1:00");
            EXPECT_EQ(Captions(), (QStringList{"Confirm Delete Time Entry", "Confirm Delete Time Entry"}));
            EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM %1 WHERE %2 = 2").arg(tnLogTime, fnID_)).size(), 1);

            form->NewRecord();
            EXPECT_EQ(form->TabLog->State(), dsInsert);
            EXPECT_EQ(enabled(), (QList<bool>{false, false, false}));
            form->TabLog->Cancel();
        } else {
            EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM %1 WHERE %2 = 2").arg(tnLogTime, fnID_)).size(), 1);
        }
    }
}

// The memo pages hold the memo tools, Show and Help, right of the memo as the other pages
// hold theirs; Show opens the memo of the page shown in a viewer of its own.
TEST_F(RequestWindowTest, MemoPagesHoldShowAndHelp)
{
    AddRequests(1);
    SetLog(1, fnResolution_, "Roller replaced", Database());
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());
    for (TVeskTabSheet* sheet : {form->DescriptionSheet, form->ResolutionSheet}) {
        SCOPED_TRACE(sheet->objectName().toStdString());
        form->Notebook->setCurrentWidget(sheet);
        QApplication::processEvents();
        auto* show = sheet->findChild<QPushButton*>("ShowMemoBtn");
        auto* help = sheet->findChild<QPushButton*>("MemoHelpBtn");
        ASSERT_NE(show, nullptr);
        ASSERT_NE(help, nullptr);
        EXPECT_TRUE(show->isVisible());
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(QStringList({show->text(), help->text()}), QStringList({"Show", "Help"}));
        const QRect inner = sheet->InnerPanel()->geometry();
        const QRect at(show->mapTo(sheet, QPoint()), show->size());
        EXPECT_GT(at.left(), inner.right());
        EXPECT_LE(at.right(), sheet->width());
        EXPECT_EQ(at.top(), inner.top());
        Picture(form, sheet == form->DescriptionSheet ? "description-tools" : "resolution-tools");
    }

    form->ResolutionSheet->findChild<QPushButton*>("ShowMemoBtn")->click();
    QApplication::processEvents();
    QPointer<QWidget> viewer;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != form && w->isVisible() && w->findChild<QPlainTextEdit*>() && w->windowTitle().startsWith("Resolution"))
            viewer = w;
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->findChild<QPlainTextEdit*>()->toPlainText(), "Roller replaced");
    form->close();
    QApplication::processEvents();
    EXPECT_TRUE(!viewer || !viewer->isVisible());
}

// ------------------------------------------------------------------------------ notifications

// A rule that matches the saved request sends its message through the SMTP server on
// loopback; the rule that does not match sends nothing.
TEST_F(RequestWindowTest, MatchingRuleMailArrivesAtTheSmtpServer)
{
    const QString sinkDir = vesktest::newTempDir("sink");
    mailtest::Peer sink{"smtp_sink.py", {sinkDir, "--lifetime", "60"}};
    AddRequests(1);
    AddTestPeople(Database(), {{"ANN", "System"}, {"BOB", "User"}});
    {
        TTable people;
        people.SetDatabaseName(Database());
        people.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = 'bob@example.org' WHERE %3 = 'BOB'")
                                       .arg(tnPeople, fn_Email, fnPerson_));
    }
    {
        TIniMemo ini(SystemIni());
        TZorvNotifications rules;
        for (const auto& r : {std::pair{"R1", "Open"}, std::pair{"R2", "Never"}}) {
            TZorvNotify* rule = rules.AddNotify();
            rule->ID = QLatin1String(r.first);
            rule->Subject = QStringLiteral("Rule %1: ").arg(QLatin1String(r.first));
            rule->SetMailTo(QStringLiteral("BOB"));
            rule->Template = QStringLiteral("Notify.txt");
            rule->Conditions->AddValue(fn_STATUS, QLatin1String(r.second));
        }
        rules.Enabled = true;
        rules.SaveToIniMemo(&ini);
        rules.Updated = 45000.5;
        rules.WriteUpdated(&ini);
    }
    ASSERT_TRUE(Login("ANN"));
    // The rule's template, where the merge looks for it.
    for (const QString& dir : {StartupValues.TemplateDir, server + "/Template"}) {
        QDir().mkpath(dir);
        QFile t(dir + "/Notify.txt");
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("Request [ID_]: [Title_]\r\n");
    }
    vesktest::ValueScope<int> notifyType{MailInfo->NotifyType, 2};
    vesktest::ValueScope<QString> smtpServer{MailInfo->SMTPServer, sink.server()};
    vesktest::ValueScope<int> timeout{MailInfo->SMTPTimeout, 20};
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("Printer jam");
    form->SaveButtonClick(true);
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    ASSERT_TRUE(QFile::exists(sinkDir + "/1.eml"));
    EXPECT_FALSE(QFile::exists(sinkDir + "/2.eml"));
    QFile eml(sinkDir + "/1.eml");
    ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(eml.readAll());
    EXPECT_TRUE(text.contains("Subject: Rule R1: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("Request 1: Printer jam")) << text.toStdString();
    QFile env(sinkDir + "/1.env");
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(env.readAll()).contains("bob@example.org"));

    // Another desktop changes the rules: the next save follows them.
    {
        TIniMemo ini(SystemIni());
        TZorvNotifications rules;
        rules.LoadFromIniMemo(&ini);
        ASSERT_EQ(rules.Count(), 2);
        rules.GetNotify(0)->Conditions->Clear();
        rules.GetNotify(0)->Conditions->AddValue(fn_STATUS, QStringLiteral("Never"));
        rules.GetNotify(1)->Conditions->Clear();
        rules.GetNotify(1)->Conditions->AddValue(fn_STATUS, QStringLiteral("Open"));
        rules.SaveToIniMemo(&ini);
        rules.MarkUpdated(&ini);
    }
    form->TabLog->Edit();
    form->TabLog->FieldByName(fn_Title)->SetAsString("Printer jam again");
    form->SaveButtonClick(true);
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    QFile second(sinkDir + "/2.eml");
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const QString secondText = QString::fromUtf8(second.readAll());
    EXPECT_TRUE(secondText.contains("Subject: Rule R2: ")) << secondText.toStdString();
    EXPECT_TRUE(secondText.contains("Request 1: Printer jam again")) << secondText.toStdString();
    EXPECT_FALSE(QFile::exists(sinkDir + "/3.eml"));
}

// The find dialog's replace step: a hit is selected; with replace on, "Confirm Replace"
// names the record, the field and both values, Yes stores the new value and Cancel stops.
TEST_F(RequestWindowTest, ReplaceStepOfTheFindDialog)
{
    AddRequests(1);
    SetLog(1, fn_Title, "Printer jam on floor 2", Database());
    ASSERT_TRUE(Login());
    TProbForm* form = Open("1");
    ASSERT_NE(form, nullptr);
    form->show();
    TField* title = form->TabLog->FieldByName(fn_Title);
    const auto jam = [](const QString& Text) { return Text.contains("jam"); };
    const auto none = [](const QString&) { return false; };

    EXPECT_TRUE(form->ReplaceCallback(form->Log_TITLE, title, "x", false, none));
    EXPECT_TRUE(form->Log_TITLE->selectedText().isEmpty());
    EXPECT_TRUE(form->ReplaceCallback(form->Log_TITLE, title, "x", false, jam));
    EXPECT_EQ(form->Log_TITLE->selectedText(), "Printer jam on floor 2");

    struct Case
    {
        QString newValue;
        int answer;
        bool goOn;
        QString shown;  // expected in the question
        QString stored; // title afterwards
    };
    const QList<Case> cases{
        {"Paper jam", mrCancel, false, "with 'Paper jam'?", "Printer jam on floor 2"},
        {"Paper jam", mrNo, true, "with 'Paper jam'?", "Printer jam on floor 2"},
        {"Paper jam", mrYes, true, "with 'Paper jam'?", "Paper jam"},
        {"", mrYes, true, "with BLANK?", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newValue.toStdString() + " " + std::to_string(c.answer));
        QString caption, text;
        TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
            caption = dialog.windowTitle();
            text = static_cast<TMessageForm&>(dialog).Message();
            return c.answer;
        });
        EXPECT_EQ(form->ReplaceCallback(form->Log_TITLE, title, c.newValue, true, jam),
                  c.goOn);
        EXPECT_EQ(caption, "Confirm Replace");
        EXPECT_TRUE(text.contains("Found in record 1.")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();
        EXPECT_EQ(form->TabLog->State(), dsBrowse);
        EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2").arg(fn_Title, tnLog))[0][0].toString(), c.stored);
    }
}
