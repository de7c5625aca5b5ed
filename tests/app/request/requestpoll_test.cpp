// The change poll of a whole program (the main window with its tabs and the request window
// opened from it): another desktop's saves reach an open request that this desktop only
// browses, and typing into it starts from the row as stored; a request another desktop
// deleted is left with the edit in progress stopped and the user told, and the keys typed
// on carry nothing into the request the window moves to.
#include "app/request/notespage.h"
#include "app/request/probform.h"
#include "app/request/requestdetails.h"
#include "controls/data/veskdbmemo.h"
#include "controls/grid/stringgrid.h"
#include "controls/data/vesktabsheets.h"
#include "platform/ui/application.h"
#include "controls/data/veskdbedit.h"
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"

#include "tests/app/inprocessvesk.h"
#include "peoplerows.h"
#include "pictures.h"
#include "testenv.h"

#include <QProcess>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void OtherDesktop(const QString& Database, const QStringList& Arguments)
{
    QProcess other;
    other.start(vesktest::helperProgram("app", "requestedit"), QStringList{Database} + Arguments);
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
}

QString StoredTitle(const QString& Database, int ID)
{
    TQuery q;
    q.SetDatabaseName(Database);
    q.SQL() = QStringList{QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(fn_Title, tnLog, fn_ID).arg(ID)};
    q.Open();
    return q.Fields(0)->AsString();
}

} // namespace

TEST(RequestPoll, AnOpenRequestOfTheWholeProgramFollowsAnotherDesktopsSaves)
{
    TDialogSeam::Reset();
    const QString server = vesktest::newTempDir("server");
    TProgramHost::CreateEmbeddedServerDirectory(server);
    const QString database = server + "/Database";
    AddMissingTestStatuses(database, {{"Open", 0}});
    {
        TTable log;
        log.SetDatabaseName(database);
        TDatabase* db = log.Database();
        for (int id = 1; id <= 3; ++id)
            db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, 'Open')").arg(tnLog, fn_ID, fn_Title, fn_STATUS),
                        {id, QStringLiteral("Request %1").arg(id)});
    }
    vesktest::InProcessVesk vesk;
    ASSERT_NO_FATAL_FAILURE(vesk.Start(server));
    vesk.Host->TimerTick();
    ShowWorkRequest(nullptr, "3", true);
    TProbForm* form = ProbForm;
    ASSERT_NE(form, nullptr);
    QApplication::setActiveWindow(form);
    form->Log_TITLE->setFocus();
    for (const char* title : {"Saved by BOB 1", "Saved by BOB 2"}) {
        OtherDesktop(database, {"retitle", "3", title});
        vesk.Host->TimerTick();
        QApplication::processEvents();
        EXPECT_EQ(form->Log_TITLE->text(), title);
    }
    OtherDesktop(database, {"retitle", "3", "Saved by BOB 3"});
    form->Log_TITLE->end(false);
    QTest::keyClicks(form->Log_TITLE, " and ANNA");
    QTest::keyClick(form->Log_TITLE, Qt::Key_F2);
    EXPECT_EQ(form->TabLog->State(), dsBrowse);
    EXPECT_EQ(StoredTitle(database, 3), "Saved by BOB 3 and ANNA");
    delete form;
    vesk.Stop();
    TDialogSeam::Reset();
}


namespace {

TNotesPage* NotesOf(TProbForm* Form)
{
    for (const auto& d : Form->Details())
        if (auto* details = dynamic_cast<TRequestDetails*>(d.get()))
            return details->Notes;
    return nullptr;
}

QStringList Column(const QString& Database, const QString& Sql)
{
    TQuery q;
    q.SetDatabaseName(Database);
    q.SQL() = QStringList{Sql};
    q.Open();
    QStringList values;
    for (; !q.Eof(); q.Next())
        values << q.Fields(0)->AsString();
    return values;
}

// Keys typed where the focus is, each handled as the program's event loop handles it: an
// error goes to the program's error handler.
void TypeAtFocus(const QString& Text)
{
    for (const QChar c : Text)
        RunGuarded([&] {
            if (QWidget* focus = QApplication::focusWidget())
                QTest::keyClick(focus, c.toLatin1());
        });
}

} // namespace

// The request shown is deleted on another desktop while the user works on its Notes page or
// its Description: typing either starts after the next poll, or has started before it (its
// first key finds the request gone). Either way the window moves off the request with the
// user told, and what is typed on, Add and F2 store nothing in the request it moves to.
TEST(RequestPoll, TypingOnARequestDeletedElsewhereCarriesNothingIntoTheNextRequest)
{
    struct TCase
    {
        const char* Page;
        bool TypedBeforePoll;
        const char* Box;
    } cases[] = {
        {"Notes", false, "Work Request 2 has been deleted by another user."},
        {"Notes", true, "Record/Key deleted."},
        {"Description", false, "Work Request 2 has been deleted by another user."},
        {"Description", true, "Record/Key deleted."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Page) + (c.TypedBeforePoll ? ", typed before the poll" : ", typed after the poll"));
        TDialogSeam::Reset();
        const QString server = vesktest::newTempDir("server");
        TProgramHost::CreateEmbeddedServerDirectory(server);
        const QString database = server + "/Database";
        AddMissingTestStatuses(database, {{"Open", 0}});
        {
            TTable log;
            log.SetDatabaseName(database);
            for (int id = 1; id <= 3; ++id)
                log.Database()->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, 'Open', 'as stored')")
                                            .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fnDescription_),
                                        {id, QStringLiteral("Request %1").arg(id)});
        }
        vesktest::InProcessVesk vesk;
        ASSERT_NO_FATAL_FAILURE(vesk.Start(server));
        vesk.Host->TimerTick();
        ShowWorkRequest(nullptr, "2", true);
        TProbForm* form = ProbForm;
        ASSERT_NE(form, nullptr);
        QApplication::setActiveWindow(form);
        TNotesPage* notes = NotesOf(form);
        ASSERT_NE(notes, nullptr);
        const bool onNotes = QLatin1String(c.Page) == QLatin1String("Notes");
        QWidget* memo = onNotes ? static_cast<QWidget*>(notes->Com_COMMENT) : form->DescriptionSheet->Memo();
        form->Notebook->setCurrentWidget(onNotes ? form->NotesPage : static_cast<QWidget*>(form->DescriptionSheet));
        memo->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), memo);

        OtherDesktop(database, {"remove", "2"});
        if (c.TypedBeforePoll)
            TypeAtFocus("abc");
        vesk.Host->TimerTick();
        QApplication::processEvents();
        TypeAtFocus("typed on");
        if (onNotes)
            notes->AddCommentButton->click();
        if (QApplication::focusWidget())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QApplication::processEvents();
        vesktest::KeepPicture(form->grab().toImage(), QStringLiteral("inprocess-deleted-%1-%2.png")
                                                          .arg(c.Page, c.TypedBeforePoll ? "before" : "after"));

        // Told once, the window on the next request, nothing left being edited.
        QStringList boxes;
        for (const TShownMessage& m : TDialogSeam::ShownMessages())
            boxes << m.Caption + QStringLiteral(": ") + m.Text.section(QLatin1Char('\n'), 0, 0);
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Record Deleted: ") + c.Box});
        EXPECT_EQ(form->windowTitle(), "Work Request 3");
        EXPECT_EQ(form->TabLog->State(), dsBrowse);
        EXPECT_EQ(notes->TabComments->State(), dsBrowse);
        EXPECT_FALSE(form->DescriptionSheet->Memo()->toPlainText().contains("typed"));
        EXPECT_FALSE(notes->Com_COMMENT->toPlainText().contains("typed"));
        // Nothing typed reached a stored request: no note (Add's empty one goes as it is
        // posted), no Description.
        EXPECT_EQ(Column(database, QStringLiteral("SELECT %1 FROM %2").arg(fn_Comments, tnLogCmt)), QStringList{});
        EXPECT_EQ(Column(database, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(fnDescription_, tnLog, fn_ID)),
                  (QStringList{"as stored", "as stored"}));
        delete form;
        vesk.Stop();
        TDialogSeam::Reset();
    }
}
