// The change poll of a whole program (the main window with its tabs and the request window
// opened from it): another desktop's saves reach an open request that this desktop only
// browses, and typing into it starts from the row as stored.
#include "app/request/probform.h"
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
#include "testenv.h"

#include <QProcess>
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
