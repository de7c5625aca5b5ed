// The record sets of the running program on the PostgreSQL server the test command starts:
// the program's start-up and main window, logged in as ADMIN, list exactly the requests of
// each record set chosen through New Tab and Data Properties > Records and as the Search
// dialog's default; the server does the work through the range's conditions. A saved view
// keeps its record set without the login and opens with it.
#include "analysis/listviewform.h"
#include "analysis/viewfileopen.h"
#include "analysis/datapropform.h"
#include "analysis/viewfiles.h"
#include "app/detail/searchform.h"
#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/startup/loginform.h"
#include "app/program/programhooks.h"
#include "controls/data/vesklookuplist.h"
#include "controls/dialogs/newtabform.h"
#include "controls/window/zorvtablist.h"
#include "data/inimemo.h"
#include "data/shell/appglobals.h"
#include "data/shell/recordlists.h"
#include "platform/core/registry.h"
#include "platform/ui/dialogseam.h"
#include "services/workdata.h"

#include "pgserverdir.h"
#include "recordsetrows.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace {

using namespace vesktest;

class RecordSetsSqlTest : public vesktest::PgServerDirTest
{
protected:
    void SetUp() override
    {
        PgServerDirTest::SetUp();
        if (HasFatalFailure())
            return;
        TDialogSeam::Reset();
        TRegIniFile registry;
        registry.EraseSection(QStringLiteral("Login"));
        loginInformation = TLoginInformation();
        UseServer(vesktest::newTempDir("odbc") + "/odbc.ini");
        AddRecordSetRequests(db.get());
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* list = qobject_cast<TViewGridForm*>(w))
                list->close();
        if (IntroForm())
            IntroForm()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
        work.reset();
        host.reset();
        TDialogSeam::Reset();
        PgServerDirTest::TearDown();
    }

    // The program's start-up, the login as ADMIN and the main window.
    bool Open()
    {
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
        work = std::make_unique<TWorkData>();
        TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
            auto& form = static_cast<TLoginForm&>(dialog);
            form.LoginID->setText("ADMIN");
            form.PassWord->setText("a");
            form.okButton->click();
            return dialog.result();
        });
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        if (!loginInformation.LoggedIn)
            return false;
        window = std::make_unique<TTimForm>();
        window->resize(900, 640);
        window->show();
        QApplication::processEvents();
        if (IntroForm())
            IntroForm()->close();
        return window->Started();
    }
    void NewTab(int Set, const QString& Label)
    {
        TDialogSeam::QueueDialogHandler([=](QDialog& d) {
            auto& dialog = static_cast<TNewTabForm&>(d);
            dialog.DefaultButton->setChecked(true);
            dialog.DataSourceNames->setCurrentIndex(Set);
            dialog.Tabedit->setText(Label);
            dialog.Desc->setText(Label);
            return int(mrOk);
        });
        window->Item("NewTab1")->trigger();
        QApplication::processEvents();
    }

    std::unique_ptr<TProgramHost> host;
    std::unique_ptr<TWorkData> work;
    std::unique_ptr<TTimForm> window;
};

} // namespace

TEST_F(RecordSetsSqlTest, EachRecordSetListsItsRequestsOnTheServer)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(IsSQL);
    const QStringList names = DefaultRecordSetNames();
    ASSERT_EQ(names.size(), 5);
    for (int set = 0; set < 5; ++set) {
        NewTab(set, names[set]);
        TFilterTable* table = window->CurrentTable();
        ASSERT_TRUE(table);
        // The index name is kept for the record set; the server is not asked to use it.
        EXPECT_EQ(FindRecordSetIndex(table), set) << names[set].toStdString();
        EXPECT_EQ(ViewIDs(table), Expected(set, "ADMIN")) << names[set].toStdString();
        EXPECT_EQ(GridIDs(window->Grid), Expected(set, "ADMIN")) << names[set].toStdString();
    }

    // Data > Records... on the last tab.
    window->Item("Records1")->trigger();
    TDataPropForm* props = DataPropForm();
    ASSERT_TRUE(props);
    for (int set : {1, 3, 2, 0, 4}) {
        props->RecordSets->setCurrentRow(set);
        props->ApplyButton->click();
        QApplication::processEvents();
        EXPECT_EQ(ViewIDs(window->CurrentTable()), Expected(set, "ADMIN")) << names[set].toStdString();
        EXPECT_EQ(GridIDs(window->Grid), Expected(set, "ADMIN")) << names[set].toStdString();
    }
    props->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The Search dialog offers "All Open Records"; its list shows only open requests.
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    int offered = -1;
    TDialogSeam::QueueDialogHandler([&](QDialog& d) {
        auto& form = static_cast<TSearchForm&>(d);
        offered = form.SearchDataSource->currentIndex();
        // By IDs: every request asked for (a text search needs text functions of the
        // server's dialect that this stand-in server lacks).
        form.FindEdit->setText("1 2 3 4 5 6 7 8 9 10 11 12");
        form.IDRadio->setChecked(true);
        form.FindButton->click();
        return d.result();
    });
    window->Item("SearchWorkRequests1")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(offered, 3);
    TListViewForm* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* list = qobject_cast<TListViewForm*>(w); list && !before.contains(w))
            found = list;
    ASSERT_TRUE(found);
    EXPECT_EQ(ViewIDs(found->CurrentTable()), Expected(3, "ADMIN"));

    // "Co-owner Records" saved as a view: no login in the file, opened with its range.
    NewTab(1, "Shared");
    const QString file = vesktest::newTempDir("views") + "/shared.zvl";
    ASSERT_TRUE(SaveTableViewFile(file, window->CurrentTable()));
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(text.readAll());
    EXPECT_FALSE(saved.contains("ADMIN"));
    EXPECT_TRUE(saved.contains(fn_CO_OWNER + "==")) << saved.toStdString();
    auto* list = qobject_cast<TListViewForm*>(OpenViewFilePath(file));
    ASSERT_TRUE(list);
    EXPECT_EQ(ViewIDs(list->CurrentTable()), Expected(1, "ADMIN"));
}
