// The main window on real server directories: what its creation builds and shows, its
// commands by object name, the refresh messages, requests saved by another process, and
// the user's tabs in every store (shared file, People row, own file) with their faults.
#include "app/program/programhooks.h"
#include "app/main/timform.h"
#include "app/main/introform.h"
#include "app/request/probform.h"
#include "analysis/reportwindow.h"
#include "app/startup/loginform.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"

#include "controls/buttons/speedbtn.h"
#include "controls/dialogs/newtabform.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/shell/commandactions.h"
#include "controls/shell/peopletable.h"
#include "platform/db/datasource.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/window/titleframe.h"
#include "controls/window/veskstatuspanel.h"
#include "controls/window/zorvtabcontrol.h"
#include "controls/window/zorvtablist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "data/shell/useroptions.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/refreshevent.h"
#include "data/stringcipher.h"

#include "menutree.h"
#include "peoplerows.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <csignal>
#include <sys/resource.h>


namespace {

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir("server");
        TProgramHost::CreateEmbeddedServerDirectory(server);
        TRegIniFile registry;
        registry.EraseSection(QStringLiteral("Login"));
        registry.EraseSection(TTimForm::LayoutSection);
        loginInformation = TLoginInformation();
        LoggedInWithoutPeopleRow = false;
        TabSettingsChangedFlag = false;
    }
    void TearDown() override
    {
        // The welcome screen is one for the program: a test that leaves it open must not
        // leave it to the next.
        if (IntroForm())
            IntroForm()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
        work.reset();
        host.reset();
        TDialogSeam::Reset();
    }

    QString Database() const { return server + "/Database"; }

    // Requests 1..Count with a few marks: every 7th has a discussion, every 4th is overdue
    // by its target, a date typed as the target code.
    void AddRequests(int Count)
    {
        TTable log;
        log.SetDatabaseName(Database());
        log.SetTableName(tnLog);
        TDatabase* db = log.Database();
        db->StartTransaction();
        for (int id = 1; id <= Count; ++id)
            db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6, %7) VALUES (?, ?, ?, ?, ?, ?)")
                            .arg(tnLog, fn_ID, fn_Title, fn_STATUS, fn_Discuss, fn_Target, fn_Target_Date),
                        {id, QStringLiteral("Request %1").arg(id, 3, 10, QLatin1Char('0')),
                         id % 3 == 0 ? QStringLiteral("Closed") : QStringLiteral("Open"), id % 7 == 0 ? 1 : 0,
                         id % 4 == 0 ? QVariant(QStringLiteral("1/2/2020")) : QVariant(),
                         id % 4 == 0 ? QVariant(QDateTime(QDate(2020, 1, 2), QTime(0, 0))) : QVariant()});
        db->Commit();
    }
    QVariant PeopleValue(const QString& id, const QString& field)
    {
        TTable table;
        table.SetDatabaseName(Database());
        table.SetTableName(tnPeople);
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName(fnPerson_)->AsString() == id)
                return table.FieldByName(field)->Value();
        return {};
    }
    // Starts the host, logs in as Id (empty: OK on the dialog as it comes) and opens the
    // main window; false when the window did not come up.
    bool Open(const QString& Id = QString(), const QStringList& Extra = {})
    {
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"} + Extra, server + "/Vesk");
        work = std::make_unique<TWorkData>();
        TDialogSeam::QueueDialogHandler([=](QDialog& dialog) {
            auto& form = static_cast<TLoginForm&>(dialog);
            if (!Id.isEmpty())
                form.LoginID->setText(Id);
            form.PassWord->clear();
            form.okButton->click();
            return dialog.result();
        });
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        if (!loginInformation.LoggedIn)
            return false;
        window = std::make_unique<TTimForm>();
        window->resize(900, 600);
        QApplication::processEvents();
        return window->Started();
    }
    QStringList Captions()
    {
        QStringList captions;
        for (const TShownMessage& m : TDialogSeam::ShownMessages())
            captions << m.Caption;
        return captions;
    }
    QStringList TabNames()
    {
        QStringList names;
        for (int i = 0; i < window->TabList->Count(); ++i)
            names << window->TabList->TabName(i);
        return names;
    }
    QString Cell(int Col, int Row) { return window->Grid->GetCellText(Col, Row).trimmed(); }
    // Keeps a picture of the window as "<name>-<scale>.png" (QT_SCALE_FACTOR=1.5 gives 150).
    void Picture(const QString& name)
    {
        QApplication::processEvents();
        const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
        vesktest::KeepPicture(window->grab().toImage(), name + "-" + scale + ".png");
    }
    // A tab-settings file with the named tabs, each a plain view of Log with its title.
    void WriteTabFile(const QString& file, const QStringList& names)
    {
        TIniMemo memo(file);
        memo.WriteInteger("Tabs", "Count", names.size());
        for (int i = 0; i < names.size(); ++i) {
            memo.WriteString("Tabs", QStringLiteral("Tab%1").arg(i + 1), names[i]);
            memo.WriteInteger("Tabs", QStringLiteral("Tab%1.Position").arg(i + 1), i);
            memo.WriteString(QStringLiteral("Tab%1:Table").arg(i + 1), "TableName", "Log");
            memo.WriteInteger(QStringLiteral("Tab%1:Table").arg(i + 1), "TitleLines", 1);
            memo.WriteString(QStringLiteral("Tab%1:Table").arg(i + 1), "TitleLine.0", names[i] + " title");
        }
    }

    QString server;
    std::unique_ptr<TProgramHost> host;
    std::unique_ptr<TWorkData> work;
    std::unique_ptr<TTimForm> window;
};

// The main window's menus and tool buttons for the built-in administrator over no requests.
const QString AdminMenus = QStringLiteral(R"(bar|&File|File1
File1|&New Work Request...|NewWorkRequest1|Ctrl+N|on|tip:Creates a new Work Request
File1|Open &Work Request...|OpenWorkRequest1|Ctrl+W|off|tip:Opens the current Work Request
File1|&View Detail...|ViewDetail1|Ctrl+D|on|tip:Shows the Work Request detail information
File1|-
File1|&Open...|Open1|Ctrl+O|on|tip:Opens a List, Crosstab, Chart, or Report file
File1|&Save As...|SaveAs1|Ctrl+S|on|tip:Save to a List, CSV (Comma delimited), or HTML file
File1|Save &Tab Settings|SaveTabSettings2||off|tip:Saves the current tabs settings
File1|Delete &All|DeleteAll1||on|tip:Deletes all the records in the current list
File1|-
File1|P&rint Work Request|PrintWorkRequest1||on|tip:Prints the Work Request
File1|&Print Default Report|PrintDefaultReport1|Ctrl+P|on|tip:Prints a Report of the current view
File1|Sen&d...|Send1||on|tip:Sends this information to mail recipient(s)
File1|-
File1|&Log In...|LogIn1|Ctrl+L|on|tip:Log in as another user
File1|E&xit|Exit1|Alt+F4|on|tip:Exits this application
bar|&Edit|Edit1
Edit1|&Undo|Undo1|Ctrl+Z|on|tip:Undo|Undo last edit
Edit1|-
Edit1|Cu&t|Cut1|Ctrl+X|on|tip:Cut|Cuts the selection and puts it on the Clipboard
Edit1|&Copy|Copy1|Ctrl+C|on|tip:Copy|Copies the selection and puts it on the Clipboard
Edit1|&Paste|Paste1|Ctrl+V|on|tip:Paste|Inserts the contents of the Clipboard
Edit1|Select &All|SelectAll1|Ctrl+A|on|tip:Selects all text
bar|&View|View1
View1|&Toolbar|ToolBar1||on|checked|tip:Shows or hides the toolbar
View1|Status &Bar|StatusBar1||on|checked|tip:Shows or hides the status bar
View1|&Large Buttons|LargeButtons1||on|checked
View1|-
View1|&Refresh|Refresh1|F5|on|tip:Refreshes the current view
View1|Reloa&d|Reload1||on|tip:Rereads all data and refreshes the current view
bar|F&ormat|Format1
Format1|&Font...|Font1||on|tip:Changes appearence of the characters
Format1|&Bold Font|BoldFont1||on|tip:Sets bold or regular characters
Format1|&Set Title|SetTitle1||on|tip:Changes the title text of the view
Format1|-
Format1|&Row Lines|RowLines1||on|checked|tip:Shows or hides the horizontal lines
Format1|&Column Lines|ColumnLines1||on|checked|tip:Shows or hides the vertical lines
Format1|&Autosize Columns|AutosizeColumns1||on|checked|tip:Sets autosize or standard column widths
Format1|Fit &Width|FitWidth1||on|tip:Enables or disables automatic window sizing
bar|Ta&bs|Tabs1
Tabs1|&New Tab...|NewTab1||on|tip:Adds a new tab to the window
Tabs1|&Modify Tab...|ModifyTab1||on|tip:Changes the tab name or description
Tabs1|&Delete Tab...|DeleteTab1||off|tip:Deletes the tab
Tabs1|-
Tabs1|Re&load Tabs|ReloadTabs1||on|tip:Resets the tabs settings
Tabs1|Sa&ve Tab Settings|SaveTabSettings1||off|tip:Saves the current tabs settings
Tabs1|-
Tabs1|&Tab Display...|TabDisplay1||on|tip:Changes the position and style of the tabs
bar|&Tools|Tools1
Tools1|&List...|List1||on|tip:Opens a List using the current tab
Tools1|&Crosstab...|Crosstab1||on|tip:Calculates summary data for trend analysis
Tools1|Char&t...|Chart1||on|tip:Charts summary data for trend analysis
Tools1|&Report...|Report1||on|tip:Open a Report from the current view
Tools1|&Detail Report...|DetailReport1||on|tip:Open a Report with the Work Request details from the current view
Tools1|New &Work Request Window...|NewWorkRequestWindow1||off|hidden
Tools1|-
Tools1|&Search Work Requests...|SearchWorkRequests1||on|tip:Searches for work requests or knowledge base articles
Tools1|Search &Knowledge Base...|SearchKnowledgeBase1||on|tip:Searches for knowledge base articles
Tools1|&Project Tree...|ProjectTree1||on|tip:Opens tree view of related work requests
Tools1|Change &History...|ChangeHistory1||off|tip:Shows the history of edits made to the work request
Tools1|-
Tools1|&Options...|OptionsMenu1||on|tip:Change user options settings|help:779
bar|&Data|Data1
Data1|&Sort...|Sort1||on|tip:Modifies the order of the items by sorting
Data1|&Filter...|Filter1||on|tip:Modifies the number of items by filtering
Data1|&Columns...|Columns1||on|tip:Modifies the set of columns and their positions
Data1|&Records...|Records1||on|tip:Selects the initial set of items before filters are applied
bar|&Admin|Admin1
Admin1|&People...|People1||on|tip:Set Up People|Set up user registrations|help:282
Admin1|-
Admin1|-
Admin1|R&ules...|Rules1||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
Admin1|&Customize Work Request...|CustomizeWorkRequest1||on|tip:Adds, removes, or changes the position of fields on the work request form|help:550
Admin1|Change &Attachment Paths...|ChangeAttachementPaths1||on|tip:Changes the paths used for attachments linked to work requests|help:875
Admin1|-
Admin1|&Backup Reminder...|BackupRem1||on|tip:Sets the database backup reminder interval|help:667
Admin1|&Database Utility...|DBUtility1||on|tip:Opens the Database Utility for database maintenance and shutdown|help:295
bar|&Window|Window
Window|-
Window|&Minimize All|MinimizeAll1||on|tip:Minimizes all windows|help:160
bar|&Help|Help1
Help1|Zorvane Vesk Help &Contents...|HelpContents1||off|tip:Shows Help Contents|help:441
Help1|&Search for Help on...|HelpSearch1||off|tip:Seaches help for a keyword|help:445
Help1|-
Help1|W&elcome Screen...|WelcomeScreen1||on|tip:Opens the Welcome Screen|help:810
Help1|Zorvane Vesk &ReadMe...|ReadMe1||on|tip:Shows the ReadMe file|help:4
Help1|-
Help1|System &Information...|SystemInfo1||on|tip:Shows general settings, database information, network connections, and maintenance information|help:41
Help1|-
Help1|Zorvane &Web Page...|WebPage1||on|tip:Opens the Zorvane web page with your browser|help:503
Help1|&About...|About1||on|tip:Displays program information|help:506
PopupOpen|Open...|Details1||off|tip:Opens the current Work Request
PopupOpen|View Detail...|PopViewDetail1||off|tip:Shows the Work Request detail information
PopupOpen|Print...|PopPrint1||off|tip:Prints the Work Request
PopupOpen|-
PopupOpen|Detail &Report...|PopDetailReport1||on
PopupOpen|Data Properties...|DataProperties1||on
PopupOpen|-
PopupOpen|&New Tab...|PopNewTab1||on|tip:Adds a new tab to the window
PopupOpen|&Modify Tab...|PopModifyTab1||on|tip:Changes the tab name or description
PopupOpen|&Delete Tab...|PopDeleteTab1||off|tip:Deletes the tab
PopupOpen|&Tab Display...|PopTabDisplay1||on|tip:Changes the position and style of the tabs
PopupOpen|-
PopupOpen|&Font...|PopFont1||on|tip:Changes appearence of the characters
PopupOpen|&Bold Font|PopBoldFont1||on|tip:Sets bold or regular characters
PopupOpen|Fit &Width|PopFitWidth1||on|tip:Enables or disables automatic window sizing
MyPopupTextMenu|Undo|UndoMenuItem||on|tip:Undo|Undo last edit|help:179
MyPopupTextMenu|-
MyPopupTextMenu|Cut|CutMenuItem||on|tip:Cut|Cuts the selection and puts it on the Clipboard|help:27
MyPopupTextMenu|Copy|CopyMenuItem||on|tip:Copy|Copies the selection and puts it on the Clipboard|help:263
MyPopupTextMenu|Paste|PasteMenuItem||on|tip:Paste|Inserts the contents of the Clipboard|help:308
MyPopupTextMenu|Delete|deleteMenuItem||on|tip:Erases text|help:444
MyPopupTextMenu|Select All|SelectMenuItem||on|tip:Selects all text|help:442
MyPopupTextMenu|-
MyPopupTextMenu|Copy To File...|saveMenuItem||on|tip:Copies all text to a file|help:361
MyPopupTextMenu|Paste From File...|loadMenuItem||on|tip:Pastes the text from a file|help:296
MyPopupTextMenu|-
MyPopupTextMenu|Usage Notes...|NotesMenuItem||on|tip:Shows Usage Notes|help:192
MyPopupTextMenu|Rules Setup...|RulesMenuItem||on|tip:Set Up Field Rules|Modifies the database field attributes and permissions|help:131
MyPopupTextMenu|Table|FieldMenuItem||on|tip:Set Up Table|Set the values in a Lookup Table|help:122
button|NewButton|on|tip:New Work Request|Creates a new Work Request
button|DetailsButton|off|tip:Open Work Request|Opens the current Work Request
button|OpenButton|on|tip:Open File|Opens a List, Crosstab, Chart, or Report file
button|SaveButton|on|tip:Save List As|Save to a List, CSV (Comma delimited), or HTML file
button|PrintButton|on|tip:Print|Prints a Report of the current view
button|DetailButton|on|tip:Open Detail|Shows the Work Request detail information
button|RefreshButton|on|tip:Refresh|Refreshes the current view
button|SearchBtn|on|tip:Search|Searches for work requests or knowledge base articles
button|btnFirst|on|tip:First Record Set|Displays first set of records
button|BtnPriorPage|on|tip:Prior Record Set|Displays prior set of records
button|BtnPrior|on|tip:Prior Record|Shifts the display back one record
button|BtnNext|on|tip:Next Record|Shifts the display forward one record
button|BtnNextPage|on|tip:Next Record Set|Displays the next set of records
button|BtnLast|on|tip:Last Record Set|Displays last set of records
button|SortButton|on|tip:Sort|Modifies the order of the items by sorting
button|FilterButton|on|tip:Filter|Modifies the number of items by filtering
button|ColsButton|on|tip:Columns|Modifies the set of columns and their positions
button|RecsButton|on|tip:Records|Selects the initial set of items before filters are applied
button|SizeButton|on|tip:Autosize Columns|Sets autosize or standard column widths
button|ListButton|on|tip:Open List|Opens a List using the current tab
button|CrosstabButton|on|tip:Open Crosstab|Calculates summary data for trend analysis
button|ChartButton|on|tip:Open Chart|Charts summary data for trend analysis
button|ReportDesignButton|on|tip:Open Report|Open a Report from the current view
button|TreeButton|on|tip:Open Project Tree|Opens tree view of related work requests
button|PeopleButton|on|tip:Set Up People|Set up user registrations
button|FieldSetupButton|on|tip:Set Up Table|Set the values in a Lookup Table
button|RulesButton|on|tip:Set Up Field Rules|Modifies the database field attributes and permissions
button|LeftShiftButton|off
button|RightShiftButton|on)");

} // namespace

TEST_F(MainWindowTest, OpensWithOneTabOverTheRequests)
{
    AddRequests(300);
    ASSERT_TRUE(Open());
    EXPECT_EQ(TabNames(), QStringList{"My Work"});
    EXPECT_EQ(window->windowTitle(), "My Work - Zorvane Vesk");
    EXPECT_EQ(window->TitlePanel->caption(), "My Work");
    EXPECT_TRUE(StartupValues.StartupFinished);
    EXPECT_EQ(CurrentListTable, window->TabList->GetTable(0));
    ASSERT_GT(window->Grid->FilledRows(), 5);
    EXPECT_EQ(Cell(0, 0), "1");
    EXPECT_EQ(window->CurrentRowID(), "1");
    // The welcome screen comes over the new window.
    ASSERT_NE(IntroForm(), nullptr);
    EXPECT_TRUE(IntroForm()->isVisible());
    IntroForm()->close();
    // The status bar counts the view's records once the window has been painted (the
    // window shows without waiting for the count).
    const int count = window->StatusPanel->GetPanel(0);
    ASSERT_GE(count, 0);
    const QString records = QString::number(CurrentListTable->RecNum()) + " Records";
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->StatusPanel->Panel(count).Text == records; }, 10000))
        << window->StatusPanel->Panel(count).Text.toStdString();
    // The list's scroll bar, first sized for "more than a page", spans the records then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Grid->VertScrollBar()->maximum() == CurrentListTable->RecNum(); }, 10000))
        << window->Grid->VertScrollBar()->maximum();
    Picture("mainwindow-requests");
    // The toolbar is wider than 900 pixels: its shift buttons show, with their arrows.
    for (const char* name : {"LeftShiftButton", "RightShiftButton"}) {
        auto* shift = window->findChild<TSpeedBtn*>(name);
        ASSERT_NE(shift, nullptr) << name;
        EXPECT_TRUE(shift->isVisible()) << name;
        EXPECT_FALSE(shift->Glyph().isNull()) << name;
    }
    // The menus by their object names, as the run-time menus find them.
    for (const char* name : {"File1", "Edit1", "View1", "Format1", "Tabs1", "Tools1", "Data1", "Admin1", "Window",
                             "Help1", "Rules1", "DeleteAll1", "ToolBar1", "StatusBar1"})
        EXPECT_NE(window->findChild<QAction*>(name), nullptr) << name;
    EXPECT_EQ(window->Item("NewWorkRequest1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(window->Button(TCommandId::Refresh)->toolTip(), "Refresh|Refreshes the current view");

    // F5 refreshes; File > Exit closes the window, which ends the program; the window's
    // layout is kept in the registry.
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(Cell(1, 0), "Request 001");
    // An administrator is reminded of the backup at exit: none was ever made.
    QString reminder;
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        if (auto* age = dialog.findChild<QLabel*>("AgeLabel"))
            reminder = age->text();
        return int(QDialog::Rejected);
    });
    window->Item("Exit1")->trigger();
    EXPECT_EQ(reminder, "The last backup date cannot be determined.");
    EXPECT_TRUE(host->Stopped());
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    window.reset();
    TRegIniFile registry;
    EXPECT_TRUE(registry.SectionExists(TTimForm::LayoutSection));
    EXPECT_TRUE(registry.ValueExists(TTimForm::LayoutSection, "FitPage"));
    EXPECT_EQ(registry.ReadInteger(TTimForm::LayoutSection, "Width", 0), 900);
}

namespace {

// Reports what the status bar's count and the list's scroll bar showed when the list's
// first page had been painted and that paint's own queued work ran (what a user sees of
// the first paint, and when a start-up timing takes it).
class FirstListWatch : public QObject
{
public:
    explicit FirstListWatch(TTimForm* Window) : m_window(Window)
    {
        m_window->Grid->StringGrid()->viewport()->installEventFilter(this);
    }
    bool Seen = false;
    QString CountText;
    int ScrollMaximum = -1;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (!m_queued && Event->type() == QEvent::Paint && m_window->Grid->FilledRows() > 0) {
            m_queued = true;
            QTimer::singleShot(0, this, [this] {
                Seen = true;
                CountText = m_window->StatusPanel->Panel(m_window->StatusPanel->GetPanel(0)).Text;
                ScrollMaximum = m_window->Grid->VertScrollBar()->maximum();
            });
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    TTimForm* m_window;
    bool m_queued = false;
};

} // namespace

TEST_F(MainWindowTest, TheFirstListIsPaintedBeforeAnyCountOfItsRecords)
{
    AddRequests(300);
    host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
    work = std::make_unique<TWorkData>();
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
        static_cast<TLoginForm&>(dialog).okButton->click();
        return dialog.result();
    });
    ExecuteLogin("Software\\Zorvane\\Vesk", false);
    ASSERT_TRUE(loginInformation.LoggedIn);
    window = std::make_unique<TTimForm>();
    window->resize(900, 600);
    FirstListWatch watch(window.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.Seen; }, 10000));
    const int total = CurrentListTable->RecNum();
    ASSERT_GT(total, 100);
    // Neither the status bar nor the scroll bar had counted the list's requests yet...
    EXPECT_EQ(watch.CountText, "");
    EXPECT_LT(watch.ScrollMaximum, 100);
    // ... and both show the count once the paint is done.
    const int count = window->StatusPanel->GetPanel(0);
    const QString records = QString::number(total) + " Records";
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->StatusPanel->Panel(count).Text == records; }, 10000))
        << window->StatusPanel->Panel(count).Text.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Grid->VertScrollBar()->maximum() == total; }, 10000))
        << window->Grid->VertScrollBar()->maximum();
}

// ------------------------------------------------------------------------------ refresh

namespace {

// A list window standing in for the analysis windows: records the codes it is sent.
class CodeWatcher : public QObject
{
public:
    explicit CodeWatcher(TWindowKind kind) { RegisterWindow(this, kind); }
    bool event(QEvent* e) override
    {
        if (e->type() != TRefreshEvent::EventType())
            return QObject::event(e);
        codes << static_cast<TRefreshEvent*>(e)->Code();
        return true;
    }
    QList<int> codes;
};

void SaveElsewhere(const QString& database, const QStringList& ids)
{
    QProcess other;
    other.start(vesktest::helperProgram("app", "changes"), QStringList{database} + ids);
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
}

} // namespace

TEST_F(MainWindowTest, RefreshMessagesByCode)
{
    AddRequests(40);
    ASSERT_TRUE(Open());
    // What each code does that can be seen: the grid reloads its page (0-4, 7), the tabs
    // are read again (5), the tab hints are rebuilt (11, and 1-3, which select the tab
    // again); other codes change nothing.
    struct Case
    {
        int code;
        bool pageReloaded;
        bool tabsReloaded;
        bool hintsRebuilt;
    };
    const QList<Case> cases{
        {rcViewChanged, true, false, false},     {rcSortChanged, true, false, true},
        {rcDefinitionChanged, true, false, true}, {rcRecordSetChanged, true, false, true},
        {rcRulesChanged, true, false, false},    {rcUserChanged, true, true, false},
        {rcTargetsChanged, true, false, false},  {rcShowFoundRecord, false, false, false},
        {rcLookupValuesChanged, false, false, false}, {rcLogTableChanged, false, false, false},
        {rcHintsChanged, false, false, true},    {rcTablePropsChanged, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        window->TabList->GetTable(0)->setObjectName("before");
        window->NoteBook->SetTabHints({});
        const QDateTime loaded = window->GridLoadTime();
        QTest::qWait(5);
        EXPECT_TRUE(SendRefresh(window.get(), c.code));
        EXPECT_EQ(window->GridLoadTime() != loaded, c.pageReloaded);
        EXPECT_EQ(window->TabList->GetTable(0)->objectName() != "before", c.tabsReloaded);
        EXPECT_EQ(!window->NoteBook->TabHints().isEmpty(), c.hintsRebuilt || c.tabsReloaded);
        EXPECT_FALSE(window->Updating());
        EXPECT_FALSE(window->Refreshing());
        EXPECT_EQ(Cell(0, 0), "1");
    }
}

TEST_F(MainWindowTest, ARefreshArrivingDuringARefreshChangesNothing)
{
    AddRequests(40);
    ASSERT_TRUE(Open());
    QList<bool> nestedSeen;
    int depth = 0;
    window->Grid->BeforeDisplay = [&](QObject*) {
        if (depth++ == 0 && window->Refreshing()) {
            const QDateTime loaded = window->GridLoadTime();
            SendRefresh(window.get(), rcSortChanged);
            nestedSeen << (window->GridLoadTime() == loaded) << window->Refreshing();
        }
        --depth;
    };
    window->RefreshGrid(3);
    EXPECT_EQ(nestedSeen, (QList<bool>{true, true}));
    EXPECT_FALSE(window->Refreshing());
    EXPECT_FALSE(window->Button(TCommandId::Refresh)->Down());
}

// The paging row moves the list a set or a record at a time and to its ends; the grid lines
// go off and on from the Format items, and the next session finds them as they were left.
TEST_F(MainWindowTest, ThePagingRowMovesTheListAndTheGridLinesAreKept)
{
    AddRequests(250);
    ASSERT_TRUE(Open());
    if (IntroForm())
        IntroForm()->close();
    auto click = [&](TCommandId Id) {
        QTest::mouseClick(window->Button(Id), Qt::LeftButton);
        QApplication::processEvents();
        return Cell(0, 0).toInt();
    };
    const int rows = window->Grid->FilledRows();
    ASSERT_GT(rows, 5);
    ASSERT_EQ(Cell(0, 0), "1");
    const int second = click(TCommandId::NextPage);
    EXPECT_GT(second, 1);
    EXPECT_LE(second, rows + 1);
    EXPECT_EQ(click(TCommandId::Next), second + 1);
    EXPECT_EQ(click(TCommandId::Prior), second);
    EXPECT_EQ(click(TCommandId::PriorPage), 1);
    click(TCommandId::Last);
    EXPECT_EQ(Cell(0, window->Grid->FilledRows() - 1), "250");
    EXPECT_EQ(click(TCommandId::First), 1);

    window->Item("RowLines1")->trigger();
    EXPECT_FALSE(window->Grid->Options() & gridRowLines);
    EXPECT_FALSE(window->Item("RowLines1")->isChecked());
    EXPECT_TRUE(window->Grid->Options() & gridColLines);
    window->Item("ColumnLines1")->trigger();
    window->Item("ColumnLines1")->trigger();
    EXPECT_TRUE(window->Grid->Options() & gridColLines);
    EXPECT_TRUE(window->Item("ColumnLines1")->isChecked());
    window.reset();
    const TRegIniFile registry;
    EXPECT_FALSE(registry.ReadBool(TTimForm::LayoutSection, "RowLines", true));
    EXPECT_TRUE(registry.ReadBool(TTimForm::LayoutSection, "ColLines", false));
}

TEST_F(MainWindowTest, ARequestSavedByAnotherProcessShowsAtTheNextPoll)
{
    vesktest::ValueScope interval(TProgramHost::TimerInterval, 40);
    AddRequests(12);
    ASSERT_TRUE(Open());
    CodeWatcher list(TWindowKind::List);
    window->Grid->LastPage();
    const auto shown = [&] {
        for (int row = 0; row < window->Grid->FilledRows(); ++row)
            if (Cell(0, row) == "13")
                return true;
        return false;
    };
    ASSERT_FALSE(shown());
    host->StartTimer();
    SaveElsewhere(Database(), {"+13"});
    // The poll announces it; the window applies it to its tabs and reloads its page.
    EXPECT_TRUE(QTest::qWaitFor(shown, 10000));
    EXPECT_TRUE(list.codes.contains(rcRecordsChangedElsewhere));
    // The local database file changed: the list windows hear it from the main window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.codes.contains(rcLogTableChanged); }, 10000));
    EXPECT_TRUE(window->ChangeStamp(window->Log).isValid());
    Picture("mainwindow-savedelsewhere");
}

TEST_F(MainWindowTest, ACancelledLogInKeepsTheUserSilently)
{
    AddTestPeople(Database(), {{"ANN", "System"}, {"BOB", "User"}});
    ASSERT_TRUE(Open("ANN"));
    TDialogSeam::Reset();
    TDialogSeam::QueueDialogHandler([](QDialog&) { return int(mrCancel); });
    window->Item("LogIn1")->trigger();
    EXPECT_EQ(loginInformation.LoginID, "ANN");
    EXPECT_TRUE(loginInformation.LoggedIn);
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    EXPECT_TRUE(window->Started());
}

// --------------------------------------------------------------------------------- tabs

namespace {

QByteArray FileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lets writes of this process fail beyond Bytes (as a full disk or quota would) while it
// lives; every process of a test runs as the same user, so a read-only folder would not do.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t Bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    sighandler_t m_handler = nullptr;
};

} // namespace

TEST_F(MainWindowTest, TabsComeFromTheStoreOfTheProfileType)
{
    const QString shared = server + "/Default.zvp";
    WriteTabFile(shared, {"Shared A", "Shared B"});
    const QString own = server + "/own.zvp";
    WriteTabFile(own, {"Own"});
    // The private store holds the text a save writes.
    const QString privateText =
        "[Tabs]\r\nCount=1\r\nTab1=Private\r\nTab1.Position=0\r\n\r\n[Tab1:Table]\r\nTableName=Log\r\n";
    struct Case
    {
        const char* name;
        TestPerson person;
        QStringList tabs;
        QStringList boxes;
    };
    const QList<Case> cases{
        {"shared default", {"DEF", "User", 1, ""}, {"Shared A", "Shared B"}, {}},
        {"private", {"PRI", "User", 2, "", privateText}, {"Private"}, {}},
        {"private, nothing stored yet", {"NEW", "User", 2, ""}, {"Shared A", "Shared B"}, {}},
        {"own file", {"OWN", "User", 3, own}, {"Own"}, {}},
        {"own file missing", {"GONE", "User", 3, server + "/missing.zvp"}, {"Shared A", "Shared B"},
         {"Cannot Load Tab Settings"}},
    };
    QList<TestPerson> people;
    for (const Case& c : cases)
        people << c.person;
    AddTestPeople(Database(), people);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        TDialogSeam::Reset();
        loginInformation = TLoginInformation();
        TabSettingsChangedFlag = false;
        ASSERT_TRUE(Open(c.person.id));
        EXPECT_EQ(TabNames(), c.tabs);
        EXPECT_EQ(Captions(), c.boxes);
        EXPECT_EQ(window->TabSettingsChanged(), QString(c.name) == "private, nothing stored yet");
    }
    // No tab anywhere: the single tab "My Work".
    TearDown();
    QFile::resize(shared, 0);
    loginInformation = TLoginInformation();
    ASSERT_TRUE(Open("DEF"));
    EXPECT_EQ(TabNames(), QStringList{"My Work"});
}

TEST_F(MainWindowTest, ChangedTabsOfTheSharedFileAreSavedPrivately)
{
    const QString shared = server + "/Default.zvp";
    WriteTabFile(shared, {"Shared A", "Shared B"});
    const QByteArray sharedBefore = FileBytes(shared);
    AddTestPeople(Database(), {{"DEF", "User", 1, ""}, {"GUEST", "Guest", 1, ""}});
    {
        ASSERT_TRUE(Open("GUEST"));
        TabSettingsChangedFlag = true;
        // A guest is never asked and cannot save.
        EXPECT_EQ(window->AskSaveTabSettings(), 0);
        EXPECT_FALSE(window->SaveTabSettings(QString(), true));
        EXPECT_FALSE(window->Item("SaveTabSettings1")->isEnabled());
        EXPECT_TRUE(Captions().isEmpty());
        TearDown();
    }
    TDialogSeam::Reset();
    loginInformation = TLoginInformation();
    TabSettingsChangedFlag = false;
    ASSERT_TRUE(Open("DEF"));
    window->TitlePanel->setCaption("Renamed view");
    window->TitleChanged();
    EXPECT_TRUE(window->TabSettingsChanged());
    EXPECT_TRUE(window->Item("SaveTabSettings1")->isEnabled());
    TDialogSeam::QueueMessageAnswer(mrYes);
    window->close();
    ASSERT_EQ(Captions(), QStringList{"Confirm Save Tab Settings"});
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Text, "Save tab settings changes?");
    EXPECT_EQ(FileBytes(shared), sharedBefore) << "the shared file is never written";
    EXPECT_EQ(PeopleValue("DEF", fn_Profile_Type).toInt() & 0xF, 2);
    const QString stored = PeopleValue("DEF", fn_Profile_Info).toString();
    EXPECT_TRUE(stored.contains("Tab1=Shared A")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("Renamed view")) << stored.toStdString();
    EXPECT_FALSE(window->TabSettingsChanged());
}

TEST_F(MainWindowTest, AFailedSaveKeepsTheOldTabsAndStaysChanged)
{
    const QString own = server + "/own.zvp";
    WriteTabFile(own, {"Own"});
    const QByteArray before = FileBytes(own);
    AddTestPeople(Database(), {{"OWN", "User", 3, own}});
    ASSERT_TRUE(Open("OWN"));
    vesktest::ValueScope autoSave(ProgramUserOptions->AutoSaveTabs, false);
    window->TitlePanel->setCaption(QString(400, 'x'));
    window->TitleChanged();
    TDialogSeam::Reset();
    {
        FileSizeLimit limit(before.size() + 16);
        EXPECT_FALSE(window->SaveTabSettings(QString(), true));
    }
    EXPECT_EQ(Captions(), QStringList{"Cannot Save Tab Settings"});
    EXPECT_TRUE(TDialogSeam::ShownMessages().first().Text.startsWith("Cannot save tab settings to file: \r" + own));
    EXPECT_EQ(FileBytes(own), before);
    EXPECT_TRUE(window->TabSettingsChanged());
    // Once the disk takes it, the same save goes through.
    EXPECT_TRUE(window->SaveTabSettings(QString(), true));
    EXPECT_FALSE(window->TabSettingsChanged());
    TIniMemo saved(own);
    EXPECT_EQ(saved.ReadString("Tabs", "Tab1", ""), "Own");
}

TEST_F(MainWindowTest, NewModifyAndDeleteTabs)
{
    AddRequests(30);
    const QString own = server + "/own.zvp";
    WriteTabFile(own, {"One", "Two", "Three"});
    AddTestPeople(Database(), {{"OWN", "System", 3, own}});
    ASSERT_TRUE(Open("OWN"));
    // A new tab after the first one, from the standard record set of all records.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        auto* dialog = static_cast<TNewTabForm*>(&d);
        dialog->Tabedit->setText("Fresh");
        dialog->Desc->setText("Fresh requests");
        dialog->PositionList->setCurrentIndex(1);
        return int(mrOk);
    });
    window->Item("NewTab1")->trigger();
    EXPECT_EQ(TabNames(), (QStringList{"One", "Fresh", "Two", "Three"}));
    EXPECT_EQ(window->windowTitle(), "Fresh - Zorvane Vesk");
    EXPECT_EQ(window->TitlePanel->caption(), "Fresh requests");
    EXPECT_EQ(Cell(0, 0), "1");
    // Saved at once into the user's own file.
    EXPECT_EQ(TIniMemo(own).ReadString("Tabs", "Tab2", ""), "Fresh");

    // Deleting the last tab selects the new last tab.
    QTest::mouseClick(window->NoteBook, Qt::LeftButton, {}, window->NoteBook->TabRect(3).center());
    ASSERT_EQ(window->CurrentTable(), window->TabList->GetTable(3));
    TDialogSeam::QueueDialogHandler([](QDialog&) { return int(mrOk); });
    window->Item("DeleteTab1")->trigger();
    EXPECT_EQ(TabNames(), (QStringList{"One", "Fresh", "Two"}));
    EXPECT_EQ(window->NoteBook->TabIndex(), 2);
    EXPECT_EQ(window->CurrentTable(), window->TabList->GetTable(2));
    EXPECT_EQ(window->windowTitle(), "Two - Zorvane Vesk");
    Picture("mainwindow-tabs");

    // Down to one tab, Delete is no longer offered.
    for (int i = 0; i < 2; ++i) {
        TDialogSeam::QueueDialogHandler([](QDialog&) { return int(mrOk); });
        window->Item("DeleteTab1")->trigger();
    }
    EXPECT_EQ(TabNames().size(), 1);
    EXPECT_FALSE(window->Item("DeleteTab1")->isEnabled());
}

TEST_F(MainWindowTest, NoWelcomeScreenWhenTheUserSwitchedItOff)
{
    TRegIniFile registry;
    registry.WriteBool("Settings", "ShowIntro", false);
    ASSERT_TRUE(Open());
    QApplication::processEvents();
    EXPECT_TRUE(IntroForm() == nullptr || !IntroForm()->isVisible());
    registry.DeleteKey("Settings", "ShowIntro");
}

// The Report button opens the report of the current view; resting the mouse on a tab
// shows its hint, which follows the view's title when the tab is selected again.
TEST_F(MainWindowTest, ReportButtonAndTabHints)
{
    AddRequests(20);
    ASSERT_TRUE(Open());
    if (IntroForm())
        IntroForm()->close();
    TSpeedBtn* report = window->Button(TCommandId::Report);
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isEnabled());
    report->click();
    TPrtImage* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<TPrtImage*>(w); r && r->isVisible())
            shown = r;
    ASSERT_NE(shown, nullptr);
    auto* table = dynamic_cast<TTable*>(shown->ReportTable());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->TableName().compare(tnLog, Qt::CaseInsensitive), 0);
    EXPECT_FALSE(report->Down());
    TDialogSeam::QueueMessageAnswer(mrNo);
    shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TDialogSeam::Reset();

    TZorvTabControl* tabs = window->NoteBook;
    auto hintAt = [tabs](int Tab) {
        QToolTip::hideText();
        const QPoint at = tabs->TabRect(Tab).center();
        QHelpEvent help(QEvent::ToolTip, at, tabs->mapToGlobal(at));
        QApplication::sendEvent(tabs, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString before = window->TabList->GetTable(0)->GetTitle();
    EXPECT_FALSE(hintAt(0).isEmpty());
    window->TabList->GetTable(0)->SetTitle(QStringLiteral("Printers only"));
    window->SelectTab(0);
    EXPECT_TRUE(tabs->TabHints().value(0).endsWith(QStringLiteral("Printers only")))
        << tabs->TabHints().value(0).toStdString();
    // With Long Hints on, the view's title stands on a second line under the tab's name.
    ASSERT_TRUE(LongHints);
    EXPECT_EQ(hintAt(0), tabs->TabHints().value(0).section('|', 0, 0) + QStringLiteral("\r\nPrinters only"));
    window->TabList->GetTable(0)->SetTitle(before);
    QToolTip::hideText();
}

// The built-in ADMIN of an empty People table has no row: his changed tabs are asked
// about and kept (in "Admin.zvp" of the server directory) without a failure, come back in
// his next session, and neither they nor his column widths ever go into the row of a
// person registered meanwhile, whom People may stand on.
TEST_F(MainWindowTest, TheBuiltInAdminKeepsHisTabsAndNeverWritesAnotherPersonsRow)
{
    AddRequests(5);
    const QString adminFile = server + "/Admin.zvp";
    ASSERT_TRUE(Open());
    EXPECT_EQ(loginInformation.LoginID, "ADMIN");
    EXPECT_TRUE(LoggedInWithoutPeopleRow);
    // JSMITH is registered while ADMIN works; People stands on his row.
    AddTestPeople(Database(), {{"JSMITH", "User", 1, ""}});
    TFilterTable* people = loginInformation.People;
    people->Refresh();
    people->First();
    ASSERT_EQ(people->Fields(0)->AsString(), "JSMITH");

    window->TitlePanel->setCaption("Admin's view");
    window->TitleChanged();
    window->SaveAllColumnWidths();
    EXPECT_TRUE(window->TabSettingsChanged());
    // ADMIN may edit tables: closing also brings the backup reminder, cancelled here.
    QStringList dialogs;
    const auto cancelReminder = [&dialogs](QDialog& dialog) {
        dialogs << dialog.windowTitle();
        return int(QDialog::Rejected);
    };
    TDialogSeam::QueueMessageAnswer(mrYes);
    TDialogSeam::QueueDialogHandler(cancelReminder);
    window->close();
    EXPECT_EQ(Captions(), QStringList{"Confirm Save Tab Settings"});
    EXPECT_EQ(dialogs, QStringList{"Backup Reminder!"});
    EXPECT_TRUE(PeopleValue("JSMITH", fn_Settings).toString().isEmpty()) << PeopleValue("JSMITH", fn_Settings).toString().toStdString();
    EXPECT_TRUE(PeopleValue("JSMITH", fn_Profile_Info).toString().isEmpty());
    EXPECT_TRUE(FileBytes(adminFile).contains("Admin's view"));

    // The next session on the empty People table starts with the tabs as he left them.
    TearDown();
    {
        TTable table;
        table.SetDatabaseName(Database());
        table.SetTableName(tnPeople);
        table.Open();
        table.First();
        table.Delete();
    }
    TDialogSeam::Reset();
    loginInformation = TLoginInformation();
    TabSettingsChangedFlag = false;
    ASSERT_TRUE(Open());
    EXPECT_EQ(window->TitlePanel->caption(), "Admin's view");
    EXPECT_FALSE(window->TabSettingsChanged());
    // Changed again, saved at once without asking: his own store.
    window->TitlePanel->setCaption("Admin's second view");
    window->TitleChanged();
    EXPECT_TRUE(FileBytes(adminFile).contains("Admin's second view"));
    dialogs.clear();
    TDialogSeam::QueueDialogHandler(cancelReminder);
    window->close();
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    EXPECT_EQ(dialogs, QStringList{"Backup Reminder!"});
}

// A right click on a column header of the list opens the quick sort and filter menu at the
// point clicked, over the header (the columns right of the first one are far from the
// grid's left edge).
TEST_F(MainWindowTest, TheHeaderMenuOpensWhereTheHeaderWasClicked)
{
    AddRequests(20);
    ASSERT_TRUE(Open());
    if (IntroForm())
        IntroForm()->close();
    window->show();
    QApplication::processEvents();
    const QList<TSpeedBtn*> headers = window->Grid->HeaderButtons();
    TSpeedBtn* header = nullptr;
    for (TSpeedBtn* b : headers)
        if (b->isVisible() && window->Grid->HeaderButtonField(b) && (!header || b->x() > header->x()))
            header = b;
    ASSERT_NE(header, nullptr);
    ASSERT_GT(header->mapTo(window->Grid, QPoint(0, 0)).x(), 100);
    QPoint shownAt;
    QStringList items;
    vesktest::ValueScope<std::function<void(QMenu*, const QPoint&)>> hook(
        TSpeedBtn::PopupMenuHook, [&](QMenu* menu, const QPoint& at) {
            shownAt = at;
            for (QAction* a : menu->actions())
                items << a->text();
            vesktest::KeepPicture(menu->grab().toImage(), "mainwindow-header-menu.png");
        });
    const QPoint clicked(header->width() / 2, header->height() / 2);
    QTest::mousePress(header, Qt::RightButton, {}, clicked);
    QTest::mouseRelease(header, Qt::RightButton, {}, clicked);
    EXPECT_EQ(items, (QStringList{"Add Filter", "Add Sort"}));
    EXPECT_EQ(shownAt, header->mapToGlobal(clicked));
}

// The menus and tool buttons of the main window as the window has always had them: every
// caption, object name, shortcut, state, status tip and help context, in order (the desktop
// roads press these keys and the tests find the items by these names), for the built-in
// administrator over no requests.
TEST_F(MainWindowTest, MenusAndToolButtonsStayAsTheyWere)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(vesktest::MenuTree(window.get(), true).join(QLatin1Char('\n')), AdminMenus);
    // Alt and a letter open one menu of the bar, and in each menu a letter runs one item:
    // no two menus, and no two items of a menu, share their letter.
    EXPECT_EQ(vesktest::SharedItemAccelerators(window.get()), QStringList());
    for (const char* name : {"File1", "Format1", "Tabs1", "Tools1", "PopupOpen"}) {
        auto* menu = window->findChild<QMenu*>(name);
        ASSERT_NE(menu, nullptr) << name;
        vesktest::KeepPicture(menu->grab().toImage(), QStringLiteral("mainwindow-menu-%1.png").arg(name));
    }
}

// A greyed administrative item says why it is greyed, as the Rules window does: on hover
// in the status bar, and in its tip.
TEST_F(MainWindowTest, AGreyedItemSaysWhyOnHoverAndInItsTip)
{
    AddTestPeople(Database(), {{"BOB", "User"}});
    ASSERT_TRUE(Open("BOB"));
    if (IntroForm())
        IntroForm()->close();
    window->show();
    auto* admin = window->findChild<QMenu*>("Admin1");
    ASSERT_NE(admin, nullptr);
    auto* tools = window->findChild<QMenu*>("Tools1");
    ASSERT_NE(tools, nullptr);
    tools->popup(window->mapToGlobal(QPoint(40, 40)));
    admin->popup(tools->geometry().topRight());
    QApplication::processEvents();
    const struct { const char* item; const char* why; } items[] = {
        {"CustomizeWorkRequest1", "Only the System group may use it."},
        {"ChangeAttachementPaths1", "Only the System group may use it."},
        {"BackupRem1", "Only the Admin and System groups may use it."},
        {"DBUtility1", "Only the Admin and System groups may use it."},
    };
    for (const auto& c : items) {
        SCOPED_TRACE(c.item);
        QAction* item = window->findChild<QAction*>(c.item);
        ASSERT_NE(item, nullptr);
        ASSERT_FALSE(item->isEnabled());
        const QPoint at = admin->actionGeometry(item).center();
        window->StatusPanel->SetMessage(QString());
        QTest::mouseMove(admin, at);
        QMouseEvent move(QEvent::MouseMove, at, admin->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(admin, &move);
        EXPECT_TRUE(window->StatusPanel->LastMessage().endsWith(QString::fromLatin1(c.why)))
            << window->StatusPanel->LastMessage().toStdString();
        QHelpEvent tip(QEvent::ToolTip, at, admin->mapToGlobal(at));
        QApplication::sendEvent(admin, &tip);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_TRUE(QToolTip::text().endsWith(QString::fromLatin1(c.why))) << QToolTip::text().toStdString();
    }
    vesktest::KeepPicture(admin->grab().toImage(), QStringLiteral("mainwindow-menu-Admin1-greyed.png"));
    admin->close();
    tools->close();
}

// A plain user over requests, on a row, with changed tabs: the items that differ from the
// administrator's over no requests, and only those (his lines, then the administrator's
// that he lacks).
TEST_F(MainWindowTest, APlainUsersMenusOverRequestsDifferWhereTheyAlwaysDid)
{
    AddTestPeople(Database(), {{"BOB", "User"}});
    AddRequests(5);
    ASSERT_TRUE(Open("BOB"));
    if (IntroForm())
        IntroForm()->close();
    window->Grid->SetFocus();
    QTest::keyClick(window->Grid, Qt::Key_Down);
    window->TitlePanel->setCaption("Bob's view");
    window->TitleChanged();
    window->UpdatePopupOpen();
    const QStringList admin = AdminMenus.split(QLatin1Char('\n'));
    const QStringList user = vesktest::MenuTree(window.get(), true);
    QStringList differ;
    for (const QString& line : user)
        if (!admin.contains(line))
            differ << "+" + line;
    for (const QString& line : admin)
        if (!user.contains(line))
            differ << "-" + line;
    EXPECT_EQ(differ.join(QLatin1Char('\n')), QStringLiteral(R"(+File1|Open &Work Request...|OpenWorkRequest1|Ctrl+W|on|tip:Opens the current Work Request
+File1|Save &Tab Settings|SaveTabSettings2||on|tip:Saves the current tabs settings
+File1|Delete &All|DeleteAll1||off|hidden|tip:Deletes all the records in the current list
+Tabs1|Sa&ve Tab Settings|SaveTabSettings1||on|tip:Saves the current tabs settings
+Tools1|Change &History...|ChangeHistory1||on|tip:Shows the history of edits made to the work request
+Admin1|&Customize Work Request...|CustomizeWorkRequest1||off|tip:Adds, removes, or changes the position of fields on the work request form - Only the System group may use it.|help:550
+Admin1|Change &Attachment Paths...|ChangeAttachementPaths1||off|tip:Changes the paths used for attachments linked to work requests - Only the System group may use it.|help:875
+Admin1|&Backup Reminder...|BackupRem1||off|tip:Sets the database backup reminder interval - Only the Admin and System groups may use it.|help:667
+Admin1|&Database Utility...|DBUtility1||off|tip:Opens the Database Utility for database maintenance and shutdown - Only the Admin and System groups may use it.|help:295
+PopupOpen|Open 1...|Details1||on|tip:Opens the current Work Request
+PopupOpen|View Detail 1...|PopViewDetail1||on|tip:Shows the Work Request detail information
+PopupOpen|Print 1...|PopPrint1||on|tip:Prints the Work Request
+button|DetailsButton|on|tip:Open Work Request|Opens the current Work Request
-File1|Open &Work Request...|OpenWorkRequest1|Ctrl+W|off|tip:Opens the current Work Request
-File1|Save &Tab Settings|SaveTabSettings2||off|tip:Saves the current tabs settings
-File1|Delete &All|DeleteAll1||on|tip:Deletes all the records in the current list
-Tabs1|Sa&ve Tab Settings|SaveTabSettings1||off|tip:Saves the current tabs settings
-Tools1|Change &History...|ChangeHistory1||off|tip:Shows the history of edits made to the work request
-Admin1|&Customize Work Request...|CustomizeWorkRequest1||on|tip:Adds, removes, or changes the position of fields on the work request form|help:550
-Admin1|Change &Attachment Paths...|ChangeAttachementPaths1||on|tip:Changes the paths used for attachments linked to work requests|help:875
-Admin1|&Backup Reminder...|BackupRem1||on|tip:Sets the database backup reminder interval|help:667
-Admin1|&Database Utility...|DBUtility1||on|tip:Opens the Database Utility for database maintenance and shutdown|help:295
-PopupOpen|Open...|Details1||off|tip:Opens the current Work Request
-PopupOpen|View Detail...|PopViewDetail1||off|tip:Shows the Work Request detail information
-PopupOpen|Print...|PopPrint1||off|tip:Prints the Work Request
-button|DetailsButton|off|tip:Open Work Request|Opens the current Work Request)"));
}

// The main window opens a request one way: Open Work Request (as Enter and a double click,
// and as the row follow) shows the current row's request in the one request window.
TEST_F(MainWindowTest, OpenWorkRequestAndTheRowFollowTakeOneRoad)
{
    AddRequests(5);
    ASSERT_TRUE(Open());
    if (IntroForm())
        IntroForm()->close();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(ProbForm, nullptr);
    window->Grid->SetCurrentRow(1);
    const QString second = window->CurrentRowID();
    ASSERT_FALSE(second.isEmpty());
    RunWindowCommand(window.get(), TCommandId::OpenRequest);
    ASSERT_NE(ProbForm, nullptr);
    std::unique_ptr<TProbForm> request(ProbForm);
    EXPECT_TRUE(request->isVisible());
    EXPECT_EQ(request->ShownID(), second);

    // Again on another row: the same window shows that row's request.
    window->Grid->SetCurrentRow(2);
    const QString third = window->CurrentRowID();
    ASSERT_NE(third, second);
    RunWindowCommand(window.get(), TCommandId::OpenRequest);
    EXPECT_EQ(request->ShownID(), third);
    EXPECT_EQ(ProbForm, request.get()) << "one request window";
}
