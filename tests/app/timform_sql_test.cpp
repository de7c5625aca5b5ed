// The main window on the PostgreSQL server the test command starts: each tab browses the
// server through a query of its own, a switch closes the tab left, F5 shows what the
// server holds now, and Exit logs the user out of the server.
#include "app/program/programhooks.h"
#include "app/main/timform.h"
#include "app/main/introform.h"
#include "app/startup/loginform.h"
#include "services/workdata.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/window/zorvtablist.h"
#include "data/filter/filtertable.h"
#include "data/shell/appglobals.h"
#include "platform/core/registry.h"
#include "platform/ui/dialogseam.h"

#include "pgserverdir.h"

#include "platform/db/datasource.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class MainWindowSqlTest : public vesktest::PgServerDirTest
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
        registry.EraseSection(TTimForm::LayoutSection);
        loginInformation = TLoginInformation();
        UseServer(vesktest::newTempDir("odbc") + "/odbc.ini");
    }
    void TearDown() override
    {
        if (IntroForm())
            IntroForm()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
        work.reset();
        host.reset();
        TDialogSeam::Reset();
            PgServerDirTest::TearDown();
    }

    // Starts the host, logs in as Id with Password and opens the main window.
    bool Open(const QString& Id, const QString& Password)
    {
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
        work = std::make_unique<TWorkData>();
        TDialogSeam::QueueDialogHandler([=](QDialog& dialog) {
            auto& form = static_cast<TLoginForm&>(dialog);
            form.LoginID->setText(Id);
            form.PassWord->setText(Password);
            form.okButton->click();
            return dialog.result();
        });
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        if (!loginInformation.LoggedIn)
            return false;
        window = std::make_unique<TTimForm>();
        window->resize(900, 600);
        QApplication::processEvents();
        if (IntroForm())
            IntroForm()->close();
        return window->Started();
    }
    QString Cell(int Col, int Row) { return window->Grid->GetCellText(Col, Row).trimmed(); }

    std::unique_ptr<TProgramHost> host;
    std::unique_ptr<TWorkData> work;
    std::unique_ptr<TTimForm> window;
};

} // namespace

TEST_F(MainWindowSqlTest, TabsBrowseTheServerAndASwitchClosesTheTabLeft)
{
    for (int id = 1; id <= 40; ++id)
        db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(tnLog, fn_ID, fn_Title, fn_STATUS),
                    {id, QStringLiteral("Request %1").arg(id, 3, 10, QLatin1Char('0')), QStringLiteral("Open")});
    {
        // Two shared tabs, each a plain view of the requests.
        TIniMemo memo(server + "/Default.zvp");
        memo.WriteInteger("Tabs", "Count", 2);
        const QStringList names{"First", "Second"};
        for (int i = 0; i < names.size(); ++i) {
            memo.WriteString("Tabs", QStringLiteral("Tab%1").arg(i + 1), names[i]);
            memo.WriteInteger("Tabs", QStringLiteral("Tab%1.Position").arg(i + 1), i);
            memo.WriteString(QStringLiteral("Tab%1:Table").arg(i + 1), "TableName", "Log");
        }
    }
    ASSERT_TRUE(Open("USER1", "pw"));
    EXPECT_TRUE(IsSQL);
    EXPECT_EQ(Rows(tnLogin), 1);
    ASSERT_EQ(window->TabList->Count(), 2);
    TFilterTable* first = window->TabList->GetTable(0);
    TFilterTable* second = window->TabList->GetTable(1);
    EXPECT_TRUE(first->UseQuery());
    EXPECT_TRUE(first->Active());
    EXPECT_FALSE(second->Active());
    EXPECT_EQ(Cell(0, 0), "1");
    EXPECT_EQ(Cell(1, 0), "Request 001");

    // The second tab opens its own query; the first is closed, not kept open beside it.
    window->SelectTab(1);
    EXPECT_TRUE(second->UseQuery());
    EXPECT_TRUE(second->Active());
    EXPECT_FALSE(first->Active());
    EXPECT_EQ(window->windowTitle(), "Second - Zorvane Vesk");
    EXPECT_EQ(Cell(1, 0), "Request 001");

    // What another desktop saved on the server shows at F5, and on the way back.
    db->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(tnLog, fn_Title, fn_ID),
                {QStringLiteral("Changed on the server"), 1});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(Cell(1, 0), "Changed on the server");
    window->SelectTab(0);
    EXPECT_TRUE(first->Active());
    EXPECT_FALSE(second->Active());
    EXPECT_EQ(Cell(1, 0), "Changed on the server");

    window->Item("Exit1")->trigger();
    EXPECT_TRUE(host->Stopped());
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    // The host logs the user out as the program ends.
    window.reset();
    work.reset();
    host.reset();
    EXPECT_EQ(Rows(tnLogin), 0);
}
