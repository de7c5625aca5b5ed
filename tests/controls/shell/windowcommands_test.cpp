// The commands the data windows share, on a real server directory: the utility started
// as a real process, the admin items by group, the save question, a list saved in each
// format (the CSV read back by Python), all requests of a list deleted, the services
// object of a window, the edit buttons and the status bars.
#include "controls/shell/buttonsetup.h"
#include "controls/shell/commandrights.h"
#include "controls/shell/databaseutility.h"
#include "controls/shell/listcommands.h"
#include "controls/shell/recordopeners.h"
#include "controls/shell/savequestion.h"
#include "controls/shell/statusbarsetup.h"
#include "controls/shell/windowcaptions.h"
#include "controls/shell/windowclosing.h"
#include "services/windowservices.h"

#include "controls/buttons/speedbtn.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "controls/grid/filterdbgrid.h"
#include "controls/window/veskstatuspanel.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "platform/ui/imagelist.h"
#include "services/analysis/crosstab.h"
#include "services/myapputils.h"

#include "pictures.h"
#include "testenv.h"
#include "testwindows.h"
#include "valuescope.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A permission object with one group current.
struct GroupScope
{
    // ProgramPermission points to the member below while the scope lives. As permission is
    // declared first it is also destroyed last, so the pointer does not outlive its target.
    explicit GroupScope(const QString& group) : scope(ProgramPermission, &permission)
    {
        permission.SelectGroup(group);
    }
    TZorvPermission permission;
    vesktest::ValueScope<TZorvPermission*> scope;
};

// Waits for the result file because the utility runs as a process of its own and
// RunDatabaseUtility gives no result to wait on. The file gets its final name when complete, so
// its existence is enough. After 20 seconds without it the open fails and an empty list comes
// back, which then fails the caller's comparison.
QStringList ReadUtilityRun(const QString& dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("utility-run.txt"));
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // The split leaves an empty part after the final newline, which is skipped. An empty argument
    // would still be seen, since its line reads "arg:".
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(WindowCommands, UtilityStartsWithTheParameterTextAsArgumentsInTheServerDirectory)
{
    // Blanks and shell characters in the folders reach the utility as they are.
    const QString server = vesktest::newTempDir(QStringLiteral("server $(touch x); a"));
    const QString programDir = vesktest::newTempDir(QStringLiteral("program"));
    // The helper is placed under the name VeskAdm in the program folder, where the command looks
    // for the utility. QFile::copy carries the permissions over, so the copy can be run.
    ASSERT_TRUE(QFile::copy(vesktest::helperProgram(QStringLiteral("controls"), QStringLiteral("veskadm_standin")),
                            QDir(programDir).filePath(QStringLiteral("VeskAdm"))));
    vesktest::ValueScope values(StartupValues);
    StartupValues.ProgramDir = programDir;
    StartupValues.ServerDir = server;
    StartupValues.SystemIniFile = QDir(server).filePath(QStringLiteral("VeskSys.ini"));

    // With no extra text the parameters still end in a blank. An extra text is added straight
    // after it, as in "/T 1 /Repair" below.
    EXPECT_EQ(DatabaseUtilityParameters(2, QString()),
              QStringLiteral("/P \"%1\" /F \"%2\" /T 2 ").arg(server, StartupValues.SystemIniFile));
    EXPECT_TRUE(DatabaseUtilityParameters(1, QStringLiteral("/Repair")).endsWith(QStringLiteral("/T 1 /Repair")));

    RunDatabaseUtility(2, QStringLiteral("/Repair"));
    const QStringList run = ReadUtilityRun(server);
    // The quotes around the two paths are gone and each path arrives as one argument in spite of
    // its blanks. The working directory is compared in canonical form because the process reports
    // the path with symbolic links resolved.
    EXPECT_EQ(run, (QStringList{QStringLiteral("arg:/P"), QStringLiteral("arg:") + server, QStringLiteral("arg:/F"),
                                QStringLiteral("arg:") + StartupValues.SystemIniFile, QStringLiteral("arg:/T"),
                                QStringLiteral("arg:2"), QStringLiteral("arg:/Repair"),
                                QStringLiteral("cwd:") + QDir(server).canonicalPath()}));
    // If a shell had read the folder name, its "$(touch x)" part would have created this file in
    // the server folder.
    EXPECT_FALSE(QFile::exists(QDir(server).filePath(QStringLiteral("x"))));
}

TEST(WindowCommands, AdminItemsFollowTheFlagAndTheGroup)
{
    struct Case
    {
        const char* group;
        bool flag;
        bool utility; // DBUtility1 and BackupRem1 enabled
        bool rules;   // DeleteAll1 visible, the two rules items enabled
    };
    // The group decides while the flag is on: Admin gets the utility items, and System also the
    // rules items. With the flag off even System gets nothing.
    const Case cases[] = {
        {"Guest", true, false, false}, {"User", true, false, false}, {"Admin", true, true, false},
        {"System", true, true, true},  {"System", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.group) + (c.flag ? " on" : " off"));
        GroupScope group(QLatin1String(c.group));
        QWidget window;
        QMap<QString, QAction*> items;
        for (const char* name :
             {"DBUtility1", "BackupRem1", "DeleteAll1", "CustomizeWorkRequest1", "ChangeAttachementPaths1"}) {
            items[QLatin1String(name)] = new QAction(QLatin1String(name), &window);
            items[QLatin1String(name)]->setObjectName(QLatin1String(name));
            // Starts from the opposite of the expected state, so a call that leaves the item alone
            // fails. For Guest the items begin enabled and must end disabled.
            items[QLatin1String(name)]->setEnabled(!c.utility);
        }
        EnableAdminMenus(&window, c.flag);
        EXPECT_EQ(items["DBUtility1"]->isEnabled(), c.utility);
        EXPECT_EQ(items["BackupRem1"]->isEnabled(), c.utility);
        // This item is hidden from groups without the right, where the others are shown but
        // disabled. QAction keeps its own visible flag, so the window need not be on the screen.
        EXPECT_EQ(items["DeleteAll1"]->isVisible(), c.rules);
        EXPECT_EQ(items["CustomizeWorkRequest1"]->isEnabled(), c.rules);
        EXPECT_EQ(items["ChangeAttachementPaths1"]->isEnabled(), c.rules);
    }
    // A window without the items is left alone.
    QWidget bare;
    EnableAdminMenus(&bare, true);
}

TEST(WindowCommands, SaveQuestion)
{
    struct Case
    {
        bool ask;
        QString file;
        bool quote;
        QString text; // empty: no box
    };
    // The text names the file without its folder: "/tmp/views/list.zvl" becomes list.zvl, in
    // quotes if asked for. With no file name the kind of window is used instead and the quote flag
    // has no effect.
    const QList<Case> cases = {
        {false, QStringLiteral("/tmp/list.zvl"), true, QString()},
        {true, QStringLiteral("/tmp/views/list.zvl"), false, QStringLiteral("Do you want to save the changes you made to list.zvl?")},
        {true, QStringLiteral("/tmp/views/list.zvl"), true, QStringLiteral("Do you want to save the changes you made to 'list.zvl'?")},
        {true, QString(), true, QStringLiteral("Do you want to save the changes to the List View?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        TDialogSeam::Reset();
        // An answer is queued just for the cases that show a box. Cancel is used because it
        // differs from the 0 that is returned when nothing is asked.
        if (c.ask)
            TDialogSeam::QueueMessageAnswer(mrCancel);
        const int answer = AskSaveChanges(c.ask, QStringLiteral("List View"), c.file, c.quote);
        const QList<TShownMessage> shown = TDialogSeam::ShownMessages();
        if (!c.ask) {
            // 0 means that no question was put, so a caller can tell it from the three answers of
            // the box.
            EXPECT_EQ(answer, 0);
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        EXPECT_EQ(answer, mrCancel);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].Caption, QStringLiteral("Save List View"));
        EXPECT_EQ(shown[0].Text, c.text);
        EXPECT_EQ(shown[0].Icon, miQuestion);
        EXPECT_EQ(shown[0].Buttons, (QList<TModalResult>{mrYes, mrNo, mrCancel}));
    }
    // The id 0 stands for a request that has no number yet; another id goes into the title.
    EXPECT_EQ(WorkRequestTitle(0), QStringLiteral("New Work Request"));
    EXPECT_EQ(WorkRequestTitle(42), QStringLiteral("Work Request 42"));
}

// A server directory with a few requests and a list of them.
class ListCommandsTest : public ::testing::Test
{
protected:
    // Runs before each test, so each has its own server directory and a deletion in one cannot
    // change the counts in another. The schema names come first, because the INSERT below is put
    // together from them.
    void SetUp() override
    {
        BuildSchemaNames();
        TDialogSeam::Reset();
        dbName = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("server")));
        db = Session().OpenDatabase(dbName);
        // A pointer, because the directory's name is not known until SetUp has created it. It
        // makes DataDatabaseName the test's database until the fixture is destroyed.
        dataName = std::make_unique<vesktest::ValueScope<QString>>(DataDatabaseName, dbName);
        // Requests 1 to 3 belong to BOB, 4 and 5 to ANN, which gives the tests a view of 3 out of
        // 5. The titles contain a comma and quotes on purpose, for example Request, "1", so that
        // the CSV test needs proper quoting.
        for (int id = 1; id <= 5; ++id)
            db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5) VALUES (?, ?, ?, 0)").arg(tnLog, fn_ID, fn_Title, fn_OWNER, fnClosed_),
                        {id, QStringLiteral("Request, \"%1\"").arg(id), id <= 3 ? QStringLiteral("BOB") : QStringLiteral("ANN")});
        utils = std::make_unique<TMyAppUtils>(nullptr, nullptr, nullptr, QString());
        // Left closed: each test opens it itself, after setting a filter if it needs one.
        list = std::make_unique<TFilterTable>();
        list->SetDatabaseName(dbName);
        list->SetTableName(tnLog);
    }
    void TearDown() override { TDialogSeam::Reset(); }

    // Counts with a query of its own on the whole table, so the result does not depend on the
    // list's filter or on rows the list has already loaded.
    int RequestCount()
    {
        TQuery q;
        q.SetDatabaseName(dbName);
        q.SetSQLText(QStringLiteral("Select count(*) from ") + tnLog);
        q.Open();
        return q.Fields(0)->AsInteger();
    }

    QString dbName;
    // Comes from the session and is not deleted by the fixture.
    TDatabase* db = nullptr;
    std::unique_ptr<vesktest::ValueScope<QString>> dataName;
    std::unique_ptr<TMyAppUtils> utils;
    std::unique_ptr<TFilterTable> list;
};

TEST_F(ListCommandsTest, DeleteAllAsksTwiceAndDeletesOnlyTheView)
{
    // Set before the list is opened, so the view holds BOB's three requests.
    list->Filters->AddFirstValue(fn_OWNER, QStringLiteral("BOB"));
    list->Open();
    {
        // Without the right to edit rules nothing is asked and nothing deleted, whoever calls.
        GroupScope admin(QStringLiteral("Admin"));
        EXPECT_FALSE(DeleteAllRequests(utils.get(), list.get()));
        EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    }
    GroupScope system(QStringLiteral("System"));
    // Refusing the first box must end the matter with one box shown, and refusing the second with
    // two. The number of boxes therefore equals the number of answers, and in both cases the five
    // requests are still there.
    for (const QList<int>& answers : {QList<int>{mrNo}, QList<int>{mrYes, mrNo}}) {
        TDialogSeam::Reset();
        for (int a : answers)
            TDialogSeam::QueueMessageAnswer(a);
        EXPECT_FALSE(DeleteAllRequests(utils.get(), list.get()));
        EXPECT_EQ(TDialogSeam::ShownMessages().size(), answers.size());
        EXPECT_EQ(RequestCount(), 5);
    }
    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrYes);
    TDialogSeam::QueueMessageAnswer(mrYes);
    EXPECT_TRUE(DeleteAllRequests(utils.get(), list.get()));
    const QList<TShownMessage> shown = TDialogSeam::ShownMessages();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Delete All Requests"));
    // The 3 is the number of requests in the filtered view, not the 5 in the table.
    EXPECT_EQ(shown[0].Text, QStringLiteral("You are about to permanently delete all the requests in this list.\r\r"
                                            "3 request(s) will be deleted.\r\rDo you want to delete these requests?\r\r"));
    EXPECT_EQ(shown[1].Caption, QStringLiteral("Final Delete Confirmation"));
    EXPECT_EQ(shown[1].Text, QStringLiteral("You are about to permanently delete 3 requests(s).\r\r"
                                            "Do you want to delete these requests?\r\r"));
    // 5 requests less the 3 of BOB leaves the 2 of ANN, so the deletion kept to the filter.
    EXPECT_EQ(RequestCount(), 2);
}

TEST_F(ListCommandsTest, SaveAsAppendsTheFormatsExtensionAndWritesTheList)
{
    list->Open();
    const QString dir = vesktest::newTempDir(QStringLiteral("saved"));
    struct Case
    {
        int filter;
        QString chosen;
        QString saved;
        bool result;
    };
    // The filter index counts from 1: 1 is the list file, 2 is CSV. An extension is added unless
    // the name already ends in the chosen one, whatever its case. So "report.txt" becomes
    // "report.txt.csv", while "report.CSV" stays as it is.
    const QList<Case> cases = {
        {2, QStringLiteral("report.txt"), QStringLiteral("report.txt.csv"), true},
        {2, QStringLiteral("report.CSV"), QStringLiteral("report.CSV"), true},
        {2, QStringLiteral("report"), QStringLiteral("report.csv"), true},
        {1, QStringLiteral("view"), QStringLiteral("view.zvl"), false},
        {1, QStringLiteral("view.ZVL"), QStringLiteral("view.ZVL"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        TZorvSavedlg dialog;
        // The list file's extension comes without its dot.
        dialog.FileExtensions = {QStringLiteral("zvl"), QStringLiteral(".csv"), QStringLiteral(".txt"),
                                 QStringLiteral(".rtf"), QStringLiteral(".htm")};
        dialog.FilterIndex = c.filter;
        dialog.FileName = QDir(dir).filePath(c.chosen);
        // For the list format the result is false and no file is written; the call has just
        // completed the name in the dialog. The true result belongs to the formats the function
        // writes itself.
        EXPECT_EQ(SaveListAsFile(QStringLiteral(".zvl"), &dialog, list.get()), c.result);
        EXPECT_EQ(dialog.FileName, QDir(dir).filePath(c.saved));
        EXPECT_EQ(QFile::exists(dialog.FileName), c.result);
    }

    // The CSV as another program reads it.
    QProcess python;
    // The script prints the number of rows without the header, then the title of the first record,
    // finding the column by "title" in its heading. It needs python3 on the path.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
                                 "print(len(rows)-1)\nprint(rows[1][[i for i,h in enumerate(rows[0]) if 'title' in h.lower()][0]])"),
                  QDir(dir).filePath(QStringLiteral("report.txt.csv"))});
    ASSERT_TRUE(python.waitForFinished(20000));
    // Five records, and a title whose comma and quotes came back unchanged, show that the fields
    // were quoted as a CSV reader expects.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("5\nRequest, \"1\""))
        << python.readAllStandardError().toStdString();

    TZorvSavedlg dialog;
    dialog.FileName = QDir(dir).filePath(QStringLiteral("other"));
    // One past the five formats used above. An unknown format must throw and not fall back to
    // another one.
    dialog.FilterIndex = 6;
    EXPECT_THROW(SaveListAsFile(QStringLiteral(".zvl"), &dialog, list.get()), Exception);
    // Text, RTF and HTML go through the detail view; without it the save fails aloud.
    vesktest::NoProgramWindows noDetail;
    dialog.FilterIndex = 3;
    EXPECT_THROW(SaveListAsFile(QStringLiteral(".zvl"), &dialog, list.get()), Exception);
    // The failed save must not leave a file behind under the chosen name.
    EXPECT_FALSE(QFile::exists(dialog.FileName));
}

TEST_F(ListCommandsTest, DueDateFieldsInFiltersOrSorts)
{
    struct Case
    {
        QString filter;
        QString sort;
        bool due;
    };
    // One matching field in either the filters or the sorts is enough, and case does not matter:
    // the lower-case due date and the upper-case days-left name both count. The second row has a
    // filter and a sort that are unrelated, so having them is not enough.
    const QList<Case> cases = {
        {QString(), QString(), false},
        {fn_OWNER, fn_Title, false},
        {fn_Due_Date.toLower(), QString(), true},
        {QString(), fn_Target_Date, true},
        {fn_OWNER, fn_Days_LEFT.toUpper(), true},
        {fn_OVERDUE, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.filter + QLatin1Char('/') + c.sort).toStdString());
        // Has no database and is not opened, so the answer must come from the field names in the
        // two lists alone.
        TFilterTable table;
        if (!c.filter.isEmpty())
            table.Filters->AddFirstValue(c.filter, QStringLiteral("1"));
        if (!c.sort.isEmpty())
            table.Sorts = QStringList{c.sort};
        EXPECT_EQ(HasDueDateFields(&table), c.due);
    }
    // No list at all counts as having no due date fields.
    EXPECT_FALSE(HasDueDateFields(nullptr));
}

TEST_F(ListCommandsTest, ServicesOfAWindow)
{
    QWidget main, list, stranger;
    TMyAppUtils mainServices(nullptr, nullptr, nullptr, QString());
    TMyAppUtils listServices(nullptr, nullptr, nullptr, QString());
    RegisterWindow(&main, TWindowKind::Main);
    RegisterWindowServices(&main, &mainServices);
    RegisterWindowServices(&list, &listServices);
    QObject host;
    // Registered with no services of its own but with the main window as source, so asking for the
    // host's services leads to those of the window registered as Main.
    RegisterWindowServices(&host, nullptr, TServicesSource::Main);
    // These two tables are not registered. They are found through their owner: one reaches the
    // list window's services, the other goes through the host to the main window's.
    TFilterTable* owned = new TFilterTable(&list);
    TFilterTable* hostOwned = new TFilterTable(&host);
    TFilterTable ownerless;
    // An object that calculates every field keeps the mark whoever asks for it: the getter
    // changes nothing.
    listServices.CalculateAll = true;

    struct Case
    {
        QObject* object;
        TMyAppUtils* services;
    };
    // An object gets its own services, those of its source, or those of its owner. An unregistered
    // widget, a table without an owner and a null pointer give null, so callers have to be ready
    // for that.
    const Case cases[] = {
        {&main, &mainServices}, {&host, &mainServices},  {&list, &listServices},   {owned, &listServices},
        {hostOwned, &mainServices}, {&stranger, nullptr}, {&ownerless, nullptr}, {nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetOwnerAppUtils(c.object), c.services);
    EXPECT_TRUE(listServices.CalculateAll);
    EXPECT_FALSE(mainServices.CalculateAll);
}

TEST(WindowCommands, CloseAnalysisWindowsFreesListsAndHidesTheLookupWindow)
{
    // The windows are made with new because CloseAnalysisWindows deletes some of them. A QPointer
    // turns null when its object is destroyed, which lets the test ask about a window that may be
    // gone.
    QPointer<QWidget> list = new QWidget, report = new QWidget, lookup = new QWidget;
    RegisterWindow(list, TWindowKind::List);
    RegisterWindow(report, TWindowKind::Report);
    RegisterWindow(lookup, TWindowKind::Lookup);
    list->show();
    lookup->show();
    CloseAnalysisWindows();
    // Checked right after the call with no event loop in between, so the windows must be deleted
    // at once and not left for later. The report was not even shown and is freed all the same.
    EXPECT_TRUE(list.isNull());
    EXPECT_TRUE(report.isNull());
    // Stops the test here if the lookup window was freed too, because the next line uses it. The
    // window is merely hidden, so the test deletes it itself at the end.
    ASSERT_FALSE(lookup.isNull());
    EXPECT_FALSE(lookup->isVisible());
    delete lookup;
}

TEST(WindowCommands, EditButtonsShowTheDataSetState)
{
    BuildSchemaNames();
    const QString dbName = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("server")));
    TTable people;
    people.SetDatabaseName(dbName);
    people.SetTableName(tnPeople);
    people.Open();
    QWidget panel;
    auto* newButton = new TSpeedBtn(&panel);
    auto* editButton = new TSpeedBtn(&panel);
    auto* other = new TSpeedBtn(&panel);
    for (TSpeedBtn* b : {newButton, editButton, other})
        b->SetGroupIndex(1);

    // The buttons do not follow the table by themselves: after each change of its state
    // SetEditButtons has to be called again.
    people.Insert();
    SetEditButtons(&people, newButton, editButton, other);
    EXPECT_TRUE(newButton->Down());
    EXPECT_FALSE(editButton->Down());
    people.Cancel();
    SetEditButtons(&people, newButton, editButton, other);
    // Cancelling the insert takes the table back to browsing, where none of the three buttons is
    // down.
    EXPECT_FALSE(newButton->Down());
    EXPECT_FALSE(editButton->Down());
    EXPECT_FALSE(other->Down());
    // Without a New button an insert presses Edit.
    people.Insert();
    // The null New button is allowed. The insert then shows on Edit, which stands for both kinds
    // of change.
    SetEditButtons(&people, nullptr, editButton, other);
    EXPECT_TRUE(editButton->Down());
    people.Cancel();
}

TEST(WindowCommands, LookupEditorReleasesItsButtonAlsoOnFailure)
{
    QWidget panel;
    auto* button = new TSpeedBtn(&panel);
    QStringList opened;
    bool downWhileOpening = false;
    vesktest::TestWindows windows;
    windows.OnShowLookupEditor = [&](const QString& table, QWidget*, const QString& value) {
        // The button's state is read while the editor is being opened, the one moment at which it
        // should be down. After the call it is already up again.
        downWhileOpening = button->isDown();
        opened << table + QLatin1Char('=') + value;
        if (table == QStringLiteral("Broken"))
            throw Exception(QStringLiteral("cannot open"));
    };
    ShowLookupEditor(QStringLiteral("Status"), button, QStringLiteral("Open"));
    EXPECT_TRUE(downWhileOpening);
    EXPECT_FALSE(button->isDown());
    // The exception must still reach the caller, with the button released on the way out.
    EXPECT_THROW(ShowLookupEditor(QStringLiteral("Broken"), button, QString()), Exception);
    EXPECT_FALSE(button->isDown());
    // The value is noted before the throw, so the failed attempt is listed too.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("Status=Open"), QStringLiteral("Broken=")}));
}

TEST(WindowCommands, ListStatusBarAndGridOption)
{
    QWidget window;
    window.resize(640, 60);
    auto* panel = new TVeskStatusPanel(&window);
    // Joining the flags with | gives a plain number, so it is turned back into the option type.
    panel->SetOptions(TStatusFrameOptions(ShowAuxPanel1 | ShowAuxPanel2 | ShowAuxPanel3 | ShowAuxPanel4));
    TImageList filters, sorts;
    QPixmap mark(16, 16);
    mark.fill(Qt::red);
    AddImageOnButtonFace(&filters, mark);
    EXPECT_EQ(filters.Count(), 1);
    // The sort images are left empty on purpose, so the set-up has to work with a list that has no
    // pictures.
    SetupStatusPanel(panel, &filters, &sorts);
    EXPECT_EQ(panel->Mode(), 0);
    EXPECT_GE(panel->height(), 18);
    EXPECT_EQ(panel->Panel(panel->GetInfoPanel()).Width, 155);
    EXPECT_EQ(panel->Panel(panel->GetModePanel()).Width, 76);
    EXPECT_EQ(panel->Panel(panel->GetPanel(1)).Width, 24);
    EXPECT_EQ(panel->Panel(panel->GetPanel(2)).Width, 24);
    EXPECT_EQ(panel->RecordsCaption, QStringLiteral(" Records"));
    panel->setGeometry(0, 0, 640, panel->height());
    window.show();
    vesktest::KeepPicture(window.grab().toImage(), QStringLiteral("liststatus-setup-100.png"));

    TFilterDBGrid grid;
    QAction item(QStringLiteral("Row Lines"));
    // The starting state is read and not assumed, so the checks hold whatever the grid's default
    // is.
    const bool before = grid.Options().testFlag(gridRowLines);
    ToggleGridOption(&item, &grid, gridRowLines);
    EXPECT_NE(grid.Options().testFlag(gridRowLines), before);
    // The item takes the state the grid has after the change, so menu and grid agree after each
    // call. The second call brings both back to where they began.
    EXPECT_EQ(item.isChecked(), !before);
    ToggleGridOption(&item, &grid, gridRowLines);
    EXPECT_EQ(grid.Options().testFlag(gridRowLines), before);
    EXPECT_EQ(item.isChecked(), before);
}

TEST_F(ListCommandsTest, CrosstabFailureShowsItsReason)
{
    list->Open();
    TCrosstab built;
    built.SetDatabaseName(vesktest::newTempDir(QStringLiteral("xt")));
    built.SetSourceDataSet(list.get());
    built.RowFieldName = fn_OWNER;
    built.SetColumnFieldName(fn_Title);
    EXPECT_TRUE(CreateCrosstab(&built));
    // The good crosstab must be built without a dialog; none has been prepared for it.
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);

    TCrosstab broken;
    broken.SetDatabaseName(vesktest::newTempDir(QStringLiteral("xt")));
    broken.SetSourceDataSet(list.get());
    // A field that the list does not have, to make the build fail.
    broken.RowFieldName = QStringLiteral("No_Such_Field");
    broken.SetColumnFieldName(fn_Title);
    QString caption;
    // Queued before the call, because the dialog opens inside CreateCrosstab. The handler takes
    // the user's place: it notes the title and accepts. If no dialog came up, caption would stay
    // empty and the check below would fail.
    TDialogSeam::QueueDialogHandler([&](QDialog& dialog) {
        caption = dialog.windowTitle();
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(CreateCrosstab(&broken));
    EXPECT_EQ(caption, QStringLiteral("Cannot Create Crosstab"));
    // The reason is also kept on the object, so it can still be read after the dialog has closed.
    EXPECT_FALSE(broken.BuildError.isEmpty());
}
