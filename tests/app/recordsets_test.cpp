// The record sets of the running program on a real server directory with requests of
// several owners, open and closed: the program's start-up and main window, logged in as
// ADMIN, list exactly the requests of "Owner Records", "Co-owner Records", "Closed by
// Records", "All Open Records" and "All Records", chosen through New Tab, through Data
// Properties > Records and as the Search dialog's default. A saved view keeps its record
// set without the login and opens with the range of whoever opens it.
#include "analysis/listviewform.h"
#include "analysis/viewfileopen.h"
#include "analysis/datapropform.h"
#include "analysis/viewfiles.h"
#include "app/detail/searchform.h"
#include "controls/data/vesklookuplist.h"
#include "controls/dialogs/newtabform.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/window/zorvtablist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/shell/recordlists.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"

#include "inprocessvesk.h"
#include "peoplerows.h"
#include "recordsetrows.h"
#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <algorithm>

namespace {

using namespace vesktest;

// Each test gets its own server directory holding the shared requests, but SetUp does not start
// the program: a test starts it itself, since the login and the number of runs differ.
class RecordSetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir("records") + "/server";
        // The directory has to exist first, because the people and the requests are then written
        // into its Database folder.
        TProgramHost::CreateEmbeddedServerDirectory(server);
        AddTestPeople(server + "/Database", {{"ADMIN", "System"}, {"USER1", "System"}, {"USER2"}});
        // The table is not opened here; with its directory and name set it only gives access to
        // the database object that the inserts run on.
        TTable log;
        log.SetDatabaseName(server + "/Database");
        log.SetTableName(tnLog);
        AddRecordSetRequests(log.Database());
    }
    void TearDown() override
    {
        // The list windows are top-level windows of their own, so they are closed while the
        // program they show data from is still running.
        CloseListWindows();
        road.Stop();
        TDialogSeam::Reset();
    }
    static void CloseListWindows()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* list = qobject_cast<TViewGridForm*>(w))
                list->close();
        // A plain processEvents does not carry out deferred deletes at this level, so they are
        // sent by hand; otherwise a closed window could linger among the top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Before is a snapshot taken ahead of the command that opens the window. The first list window
    // not in it is returned, or null if there is none, so the command should open just one.
    static TListViewForm* NewestListWindow(const QList<QWidget*>& Before)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* list = qobject_cast<TListViewForm*>(w); list && !Before.contains(w))
                return list;
        return nullptr;
    }
    // Tabs > New Tab from the standard record set Set.
    void NewTab(int Set, const QString& Label)
    {
        // The answer must be queued before the menu item is triggered, because the dialog is
        // answered during the trigger. Set and Label are captured by value.
        TDialogSeam::QueueDialogHandler([=](QDialog& d) {
            auto& dialog = static_cast<TNewTabForm&>(d);
            dialog.DefaultButton->setChecked(true);
            dialog.DataSourceNames->setCurrentIndex(Set);
            dialog.Tabedit->setText(Label);
            dialog.Desc->setText(Label);
            return int(mrOk);
        });
        road.Window->Item("NewTab1")->trigger();
        QApplication::processEvents();
    }

    QString server;
    vesktest::InProcessVesk road;
};

} // namespace

TEST_F(RecordSetsTest, EachRecordSetListsItsRequestsFromNewTabAndDataProperties)
{
    ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(900, 640), "ADMIN"));
    TTimForm* window = road.Window.get();
    const QStringList names = DefaultRecordSetNames();
    ASSERT_EQ(names.size(), 5);
    EXPECT_EQ(names[3], "All Open Records");

    // New Tab, one tab per record set.
    for (int set = 0; set < 5; ++set) {
        NewTab(set, names[set]);
        TFilterTable* table = window->CurrentTable();
        ASSERT_TRUE(table);
        ASSERT_EQ(window->TabList->TabName(window->TabList->CurrentIndex()), names[set]);
        EXPECT_EQ(FindRecordSetIndex(table), set) << names[set].toStdString();
        // For ADMIN the sets give 1, 9, 10 as owner, 3 as co-owner, 5 as closer, the seven open
        // requests 1, 3, 5, 7, 9, 10, 11, and all twelve. No two are alike, so a mixed-up set
        // cannot pass.
        EXPECT_EQ(ViewIDs(table), Expected(set, "ADMIN")) << names[set].toStdString();
        EXPECT_EQ(GridIDs(window->Grid), Expected(set, "ADMIN")) << names[set].toStdString();
        if (set == 3)
            vesktest::KeepPicture(window->grab().toImage(), "recordsets-newtab-allopen-100.png");
    }

    // Data > Records... on the last tab: each set in turn, Apply.
    window->Item("Records1")->trigger();
    TDataPropForm* props = DataPropForm();
    ASSERT_TRUE(props);
    EXPECT_EQ(props->Pages->currentIndex(), int(dpRecords));
    // The last tab stands on set 4, so beginning with 0 makes the first Apply a real change, and
    // the closing 0 narrows all twelve requests back to 1, 9, 10.
    for (int set : {0, 1, 2, 3, 4, 0}) {
        props->RecordSets->setCurrentRow(set);
        props->ApplyButton->click();
        QApplication::processEvents();
        TFilterTable* table = window->CurrentTable();
        EXPECT_EQ(ViewIDs(table), Expected(set, "ADMIN")) << names[set].toStdString();
        EXPECT_EQ(GridIDs(window->Grid), Expected(set, "ADMIN")) << names[set].toStdString();
    }
    props->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(RecordSetsTest, TheSearchDialogLooksInTheOpenRequestsByDefault)
{
    ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(900, 600), "ADMIN"));
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    // Stays -1 if the dialog never appears, so the check for 3 fails then too.
    int offered = -1;
    TDialogSeam::QueueDialogHandler([&](QDialog& d) {
        auto& form = static_cast<TSearchForm&>(d);
        offered = form.SearchDataSource->currentIndex();
        // Every title is "Request" and a number, so the text matches all twelve requests and only
        // the record set can narrow the result.
        form.FindEdit->setText("Request");
        form.TitleRadio->setChecked(true);
        form.FindButton->click();
        return d.result();
    });
    road.Window->Item("SearchWorkRequests1")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(offered, 3);
    TListViewForm* list = NewestListWindow(before);
    ASSERT_TRUE(list);
    EXPECT_EQ(ViewIDs(list->CurrentTable()), Expected(3, "ADMIN"));
}

TEST_F(RecordSetsTest, ASavedViewKeepsItsRecordSetWithoutTheLogin)
{
    ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(900, 600), "ADMIN"));
    NewTab(0, "Mine");
    TFilterTable* table = road.Window->CurrentTable();
    ASSERT_EQ(ViewIDs(table), Expected(0, "ADMIN"));
    const QString file = vesktest::newTempDir("views") + "/mine.zvl";
    ASSERT_TRUE(SaveTableViewFile(file, table));
    {
        // The inner block closes the file before the view is opened from it.
        TIniMemo view(file);
        EXPECT_TRUE(view.ReadBool("Table", "Range", false));
        EXPECT_EQ(view.ReadString("Table", "IndexName", ""), ix_OWNER_IDX);
        QFile text(file);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        EXPECT_FALSE(QString::fromUtf8(text.readAll()).contains("ADMIN")) << "no login in a saved view";
    }

    // Opened by ADMIN: ADMIN's open requests.
    QWidget* opened = OpenViewFilePath(file);
    auto* list = qobject_cast<TListViewForm*>(opened);
    ASSERT_TRUE(list);
    EXPECT_EQ(ViewIDs(list->CurrentTable()), Expected(0, "ADMIN"));
    EXPECT_EQ(FindRecordSetIndex(list->CurrentTable()), 0);
    // Saved again from the list window: still without the login.
    const QString again = vesktest::newTempDir("views") + "/again.zvl";
    // This table was opened with ADMIN's range in force, so saving it shows that the login is left
    // out again.
    ASSERT_TRUE(SaveTableViewFile(again, list->CurrentTable()));
    {
        QFile text(again);
        ASSERT_TRUE(text.open(QIODevice::ReadOnly));
        const QString saved = QString::fromUtf8(text.readAll());
        EXPECT_FALSE(saved.contains("ADMIN"));
        // A range line holds the field and its two bounds; with both left empty, only the two
        // equals signs follow the name.
        EXPECT_TRUE(saved.contains(fn_OWNER + "==")) << saved.toStdString();
    }
    CloseListWindows();

    // Opened by USER1 in a later run: USER1's open requests.
    road.Stop();
    ASSERT_NO_FATAL_FAILURE(road.Start(server, QSize(900, 600), "USER1"));
    list = qobject_cast<TListViewForm*>(OpenViewFilePath(file));
    ASSERT_TRUE(list);
    // USER1 owns the open requests 3, 5, 11, none of which are ADMIN's 1, 9, 10, so a login kept
    // from the first run would show.
    EXPECT_EQ(ViewIDs(list->CurrentTable()), Expected(0, "USER1"));
    // Guards the comparison above, which two empty lists would also satisfy.
    ASSERT_FALSE(Expected(0, "USER1").isEmpty());
}
