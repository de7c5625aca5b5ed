// The menus every data window gets at run time, on real windows: the Help menu and its
// items' states, the Admin menu per group and storage mode with the lookup entries, the
// Window menu over several windows opened and closed, the bar toggles and the Edit items.
#include "controls/shell/runtimemenus.h"

#include "controls/data/veskcomboedit.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/commandrights.h"
#include "controls/window/menubar.h"
#include "controls/window/zorvform.h"
#include "controls/window/windowbars.h"
#include "controls/window/zorvstatus.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "platform/db/session.h"
#include "platform/ui/dialogseam.h"

#include "pictures.h"
#include "testenv.h"
#include "testwindows.h"
#include "testprogramshell.h"
#include "valuescope.h"
#include "testmaintabs.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A data window with the menus the run-time set-up fills.
class MenuWindow : public TZorvForm
{
public:
    // Each name becomes one menu of the window. An empty list gives a window without menus, which
    // the tests use for a window that has no Window menu and for the bar toggles.
    explicit MenuWindow(const QStringList& menus, const QString& title)
    {
        setWindowTitle(title);
        for (const QString& name : menus)
            AddMenu(name);
    }
    // The object name goes on the action, while the QMenu itself stays unnamed. Menu() therefore
    // looks for the action and takes the menu from it. The window is the parent of both, so they
    // go with it.
    QMenu* AddMenu(const QString& name)
    {
        auto* menu = new QMenu(this);
        auto* item = new QAction(name, this);
        item->setObjectName(name);
        item->setMenu(menu);
        return menu;
    }
    // The name must be one that was passed to AddMenu. For an unknown name findChild gives null
    // and the call on it is undefined. The search goes down through the window's children, so the
    // caller needs no path.
    QMenu* Menu(const QString& name) { return findChild<QAction*>(name)->menu(); }
};

// The menu's items as "caption|name|enabled" lines ("-" for a separator; a separator with a
// text, which the style would draw beside its line, shows that text after the "-").
QStringList Items(QMenu* menu)
{
    // Texts are taken with their mnemonic marks, so a label with a real ampersand shows it
    // doubled: "R&D Targets" is listed as "R&&D Targets...||on", the empty middle part being the
    // missing object name. Visibility is not part of a line, so a hidden item is listed like a
    // shown one.
    QStringList lines;
    for (QAction* item : menu->actions()) {
        // Tested first because a separator is also an action with a name and a state. Neither goes
        // into its line, so the expected lists can write a plain "-".
        if (item->isSeparator()) {
            lines << QStringLiteral("-") + item->text();
            continue;
        }
        lines << item->text() + QLatin1Char('|') + item->objectName() + QLatin1Char('|')
                + (item->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
    }
    return lines;
}

// Makes one permission object with a chosen group the program's current one for a block. The tests
// open a scope before they build or open a menu, because the item states depend on the group at
// that moment.
struct GroupScope
{
    explicit GroupScope(const QString& group) : scope(ProgramPermission, &permission)
    {
        permission.SelectGroup(group);
    }
    // Must stay declared before scope. Members are built in this order and destroyed in reverse,
    // so the scope over ProgramPermission ends while the object it points to still exists.
    TZorvPermission permission;
    vesktest::ValueScope<TZorvPermission*> scope;
};

// Uses popup() because it returns at once, where exec() would wait for a user. The events are
// processed so the menu is laid out before it is grabbed, and it is hidden again so no open popup
// is left over the next steps. Showing the menu also emits aboutToShow, so a menu that fills
// itself on that signal is filled once more here.
void KeepMenuPicture(QMenu* menu, const QString& name)
{
    menu->popup(QPoint(10, 10));
    QApplication::processEvents();
    vesktest::KeepPicture(menu->grab().toImage(), name);
    menu->hide();
}

} // namespace

TEST(RuntimeMenus, HelpMenuItemsAndTheirStates)
{
    const QString helpFile = vesktest::newFile(QStringLiteral("Vesk.pdf"), "help");
    // Taken before the first change to StartupValues, which the test alters twice: first to a help
    // file that exists, later to one that does not.
    vesktest::ValueScope values(StartupValues);
    StartupValues.HelpFile = helpFile;
    QStringList opened;
    bool opens = true;
    // The lambda holds opened and opens by reference. The test can therefore make the desktop
    // refuse later by setting opens to false, without installing another hook.
    vesktest::ValueScope desktop(OpenWithDesktopHook, [&](const QString& target) {
        opened << target;
        return opens;
    });
    {
        // Without the program's shell the items of its windows are off.
        MenuWindow window({QStringLiteral("Help1")}, QStringLiteral("No Program"));
        // Built before the program's shell exists. The four items that open through the shell
        // (WelcomeScreen1, ReadMe1, SystemInfo1, About1) are off, while the help file and web page
        // items need only the desktop hook and are on.
        BuildCommonMenus(&window);
        EXPECT_EQ(Items(window.Menu(QStringLiteral("Help1"))), (QStringList{
                                                                  "Zorvane Vesk Help &Contents...|HelpContents1|on",
                                                                  "&Search for Help on...|HelpSearch1|on",
                                                                  "-",
                                                                  "W&elcome Screen...|WelcomeScreen1|off",
                                                                  "Zorvane Vesk &ReadMe...|ReadMe1|off",
                                                                  "-",
                                                                  "System &Information...|SystemInfo1|off",
                                                                  "-",
                                                                  "Zorvane &Web Page...|WebPage1|on",
                                                                  "&About...|About1|off",
                                                              }));
    }
    // Created after the block above so that the first window is built without a shell. It lives to
    // the end of the test and records in Opened what the items ask for.
    vesktest::TestProgramShell program;

    MenuWindow window({QStringLiteral("Help1")}, QStringLiteral("Help Test"));
    BuildCommonMenus(&window);
    QMenu* help = window.Menu(QStringLiteral("Help1"));
    EXPECT_EQ(Items(help), (QStringList{
                               "Zorvane Vesk Help &Contents...|HelpContents1|on",
                               "&Search for Help on...|HelpSearch1|on",
                               "-",
                               "W&elcome Screen...|WelcomeScreen1|on",
                               "Zorvane Vesk &ReadMe...|ReadMe1|on",
                               "-",
                               "System &Information...|SystemInfo1|on",
                               "-",
                               "Zorvane &Web Page...|WebPage1|on",
                               "&About...|About1|on",
                           }));
    QAction* webPage = window.findChild<QAction*>(QStringLiteral("WebPage1"));
    EXPECT_EQ(webPage->statusTip(), QStringLiteral("Opens the Zorvane web page with your browser"));
    // A property that was not set would read as 0 through toInt(), so this also shows that the
    // builder stored a help context on the item.
    EXPECT_EQ(webPage->property("HelpContext").toInt(), 503);
    KeepMenuPicture(help, QStringLiteral("helpmenu-built-100.png"));

    // Each item opens its window through the program's shell; the welcome screen over the
    // window whose menu it is.
    for (const char* name : {"About1", "ReadMe1", "SystemInfo1", "WelcomeScreen1"})
        window.findChild<QAction*>(QLatin1String(name))->trigger();
    // The entries stand in the order of the triggers above, not in menu order. The welcome
    // screen's entry carries the title of the window that owns the menu, which shows that the
    // right window was passed on.
    EXPECT_EQ(program.Opened,
              (QStringList{"about", "read-me", "system-information", QStringLiteral("intro:Help Test")}));
    window.findChild<QAction*>(QStringLiteral("HelpContents1"))->trigger();
    window.findChild<QAction*>(QStringLiteral("HelpSearch1"))->trigger();
    // Both help items hand the same file to the desktop. The web page item has not been triggered
    // yet, so the list holds just these two calls.
    EXPECT_EQ(opened, (QStringList{helpFile, helpFile}));

    // No desktop program for the address: the box names it.
    TDialogSeam::Reset();
    opens = false;
    // The answer has to be queued before the trigger, because the box comes up and is answered
    // inside trigger().
    TDialogSeam::QueueMessageAnswer(mrOk);
    webPage->trigger();
    const QList<TShownMessage> shown = TDialogSeam::ShownMessages();
    // An ASSERT, not an EXPECT: with no box shown, the shown[0] below would read past the end of
    // the list.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Cannot Access Internet"));
    EXPECT_EQ(shown[0].Text, QStringLiteral("There is no associated web browser for the web site:\r\rAddress: ") + MakerWebAddress);
    EXPECT_EQ(shown[0].Icon, miStop);
    TDialogSeam::Reset();

    // Without a help file both help items stay off.
    StartupValues.HelpFile = helpFile + QStringLiteral(".missing");
    MenuWindow bare({QStringLiteral("Help1")}, QStringLiteral("No Help"));
    BuildCommonMenus(&bare);
    EXPECT_FALSE(bare.findChild<QAction*>(QStringLiteral("HelpContents1"))->isEnabled());
    EXPECT_FALSE(bare.findChild<QAction*>(QStringLiteral("HelpSearch1"))->isEnabled());
}

TEST(RuntimeMenus, AdminMenuPerGroupAndStorageWithLookupEntries)
{
    // The lookup tables of a real server directory.
    BuildSchemaNames();
    const QString dbName = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("server")));
    TZorvLookupCache cache;
    cache.Database = Session().OpenDatabase(dbName);
    QList<TZorvTableCache*> tables;
    // The tables are given in the order status, people, target, which is not the order of the
    // menu. The expected entries have People apart, then "R&D Targets" before "Status", so the
    // menu must sort by label. The ampersand in the third label checks that it is doubled in the
    // caption.
    for (const auto& [name, label] : QList<QPair<QString, QString>>{{QStringLiteral("status"), QStringLiteral("Status")},
                                                                     {QStringLiteral("people"), QStringLiteral("People")},
                                                                     {QStringLiteral("target"), QStringLiteral("R&D Targets")}}) {
        TZorvTableCache* table = cache.GetTableCache(name);
        table->SetTableLabel(label);
        tables << table;
    }
    vesktest::TestMainWindowTabs mainWindow;
    // Hands out the list by reference each time the menu asks for its lookup tables, so tables has
    // to outlive the menus that are opened below.
    mainWindow.OnFormLookupTables = [&] { return tables; };
    QStringList editorCalls;
    vesktest::TestWindows windows;
    // Records each request as "table=value", so an empty value leaves a bare "=" at the end, as in
    // "target=".
    windows.OnShowLookupEditor = [&](const QString& table, QWidget*, const QString& value) {
        editorCalls << table + QLatin1Char('=') + value;
    };
    vesktest::TestProgramShell program;
    vesktest::ValueScope values(StartupValues);

    struct Case
    {
        const char* group;
        bool sql;
        bool utility; // DBUtility1 (and BackupRem1 in file mode) enabled
    };
    // Guest and User have the utility items off, Admin and System have them on. System runs a
    // second time with SQL storage, where the backup reminder is not in the menu at all.
    for (const Case& c : {Case{"Guest", false, false}, Case{"User", false, false}, Case{"Admin", false, true},
                          Case{"System", false, true}, Case{"System", true, true}}) {
        SCOPED_TRACE(std::string(c.group) + (c.sql ? " sql" : " file"));
        GroupScope group(QLatin1String(c.group));
        // Set before BuildCommonMenus, since the storage mode decides whether the backup reminder
        // is in the menu. It is not set back inside the loop, so the windows built after it still
        // see the SQL mode of the last case.
        StartupValues.UseSQL = c.sql;
        MenuWindow window({QStringLiteral("Admin1")}, QStringLiteral("Admin Test"));
        BuildCommonMenus(&window);
        EnableAdminMenus(&window, true);
        QMenu* admin = window.Menu(QStringLiteral("Admin1"));
        // Emitting the signal by hand fills in the lookup entries as an opening menu would,
        // without showing anything.
        emit admin->aboutToShow();
        QStringList expected{"&People...|People1|on",
                             "-",
                             "R&&D Targets...||on",
                             "Status...||on",
                             "-",
                             "R&ules...|Rules1|off",
                             "-"};
        // For Admin in file mode this gives "&Backup Reminder...|BackupRem1|on" and then the
        // utility line, also on. For System with SQL just the utility line is added.
        if (!c.sql)
            expected << QStringLiteral("&Backup Reminder...|BackupRem1|") + (c.utility ? "on" : "off");
        expected << QStringLiteral("&Database Utility...|DBUtility1|") + (c.utility ? "on" : "off");
        EXPECT_EQ(Items(admin), expected);
        // Opening the menu again rebuilds the entries instead of adding them twice.
        emit admin->aboutToShow();
        EXPECT_EQ(Items(admin), expected);
        if (QLatin1String(c.group) == QLatin1String("System") && !c.sql)
            KeepMenuPicture(admin, QStringLiteral("adminmenu-system-100.png"));
    }

    // A click opens the editor at the focused combo's value only for its own table; here none.
    GroupScope system(QStringLiteral("System"));
    MenuWindow window({QStringLiteral("Admin1")}, QStringLiteral("Admin Test"));
    BuildCommonMenus(&window);
    emit window.Menu(QStringLiteral("Admin1"))->aboutToShow();
    // Counted by position because the lookup entries have no object name: 0 is People, 1 the
    // separator, 2 "R&D Targets" and 3 "Status". The entries that depend on the storage mode come
    // later and do not shift these.
    window.Menu(QStringLiteral("Admin1"))->actions().at(2)->trigger();
    window.findChild<QAction*>(QStringLiteral("People1"))->trigger();
    // The lookup entry passes on the name of its table cache, "target", while the fixed People
    // item passes "People" with a capital. No combo has the focus, so both values are empty.
    EXPECT_EQ(editorCalls, (QStringList{QStringLiteral("target="), QStringLiteral("People=")}));
    // With a combo of that table focused, the editor opens at its text.
    auto* combo = new TVeskComboEdit(&window);
    // tables[2] is the target table, the one behind the menu entry at position 2.
    combo->SetTableCache(tables[2]);
    combo->setText(QStringLiteral("QA"));
    window.show();
    // Focus takes effect only in the active window, so the window is shown and activated before
    // the combo is given the focus. Without this the click would find no focused combo and the
    // value would stay empty.
    QApplication::setActiveWindow(&window);
    combo->setFocus();
    editorCalls.clear();
    window.Menu(QStringLiteral("Admin1"))->actions().at(2)->trigger();
    window.Menu(QStringLiteral("Admin1"))->actions().at(3)->trigger();
    // The text "QA" goes along for target, the combo's own table. Status is another table, so its
    // editor opens without a value although the same combo still has the focus.
    EXPECT_EQ(editorCalls, (QStringList{QStringLiteral("target=QA"), QStringLiteral("status=")}));

    // A popup: People first, a separator, then the others.
    auto* popup = new QMenu(&window);
    popup->setObjectName(QStringLiteral("PopupTest"));
    // This entry must be gone afterwards, because filling a popup replaces its content. Here the
    // entries have no object names, and People has no mnemonic, unlike in the Admin menu.
    popup->addAction(QStringLiteral("old"));
    FillLookupTableItems(popup);
    EXPECT_EQ(Items(popup), (QStringList{"People...||on", "-", "R&&D Targets...||on", "Status...||on"}));
}

TEST(RuntimeMenus, WindowMenuOverWindowsOpenedAndClosed)
{
    // Held by pointer so that the test can close a window halfway through by resetting it.
    auto first = std::make_unique<MenuWindow>(QStringList{QStringLiteral("Window")}, QStringLiteral("First"));
    BuildCommonMenus(first.get());
    auto second = std::make_unique<MenuWindow>(QStringList{QStringLiteral("Window")}, QStringLiteral("Second"));
    BuildCommonMenus(second.get());
    // A window without a Window menu is listed by the others all the same.
    auto plain = std::make_unique<MenuWindow>(QStringList{}, QStringLiteral("Plain"));
    BuildCommonMenus(plain.get());
    for (MenuWindow* w : {first.get(), second.get(), plain.get()})
        w->show();
    // Called after the windows are shown, since the item of a hidden window is hidden. The refresh
    // reaches the menus of both windows, not just the one built last.
    UpdateWindowMenu();

    // Both menus list the same windows in the order they were opened, and each includes the window
    // it belongs to.
    const QStringList both{"-", "&Minimize All|MinimizeAll1|on", "First||on", "Second||on", "Plain||on"};
    EXPECT_EQ(Items(first->Menu(QStringLiteral("Window"))), both);
    EXPECT_EQ(Items(second->Menu(QStringLiteral("Window"))), both);

    // A caption change and a closed window reach every Window menu at the next refresh.
    plain->setWindowTitle(QStringLiteral("Plain - report.zvl"));
    // Destroys the window outright. The next refresh must drop its item without touching the
    // window that is gone.
    second.reset();
    UpdateWindowMenu();
    EXPECT_EQ(Items(first->Menu(QStringLiteral("Window"))),
              (QStringList{"-", "&Minimize All|MinimizeAll1|on", "First||on", "Plain - report.zvl||on"}));

    // A hidden window's item is hidden; the item brings its window back.
    plain->showMinimized();
    // The last action belongs to Plain, the window opened last. The pointer is used again after
    // the next refresh, so the refresh has to keep the action of a window that still exists and
    // only change its state.
    auto* plainItem = first->Menu(QStringLiteral("Window"))->actions().last();
    plainItem->trigger();
    EXPECT_FALSE(plain->isMinimized());
    plain->hide();
    UpdateWindowMenu();
    EXPECT_FALSE(plainItem->isVisible());
    EXPECT_EQ(plainItem->property("HelpContext").toInt(), 157);
}

TEST(RuntimeMenus, BarTogglesAndUserOnTheStatusBar)
{
    vesktest::ValueScope user(loginInformation.UserName, QStringLiteral("Bob Builder"));
    MenuWindow window({}, QStringLiteral("Bars"));
    auto* layout = new QVBoxLayout(&window);
    auto* tools = new QWidget(&window);
    tools->setObjectName(QStringLiteral("ToolPanel"));
    tools->setMinimumHeight(30);
    auto* status = new TZorvStatus(&window);
    status->setObjectName(QStringLiteral("StatusPanel"));
    layout->addWidget(tools);
    layout->addStretch(1);
    layout->addWidget(status);
    // The two actions stand outside the window's menus and are passed to the toggle directly.
    // Their object names tell it which panel to switch: ToolBar1 goes with ToolPanel and
    // StatusBar1 with StatusPanel.
    QAction toolItem(QStringLiteral("&Toolbar"));
    toolItem.setObjectName(QStringLiteral("ToolBar1"));
    toolItem.setCheckable(true);
    toolItem.setChecked(true);
    // Left neither checkable nor checked, unlike the toolbar item. The check at the end shows that
    // the toggle brings the item in line with the panel whatever state it started in.
    QAction statusItem(QStringLiteral("&Status Bar"));
    statusItem.setObjectName(QStringLiteral("StatusBar1"));
    window.resize(400, 200);
    window.show();

    ToggleBarVisibility(&window, &toolItem);
    // isHidden() reads the panel's own hidden flag and so does not depend on whether the window is
    // on the screen.
    EXPECT_TRUE(tools->isHidden());
    EXPECT_FALSE(toolItem.isChecked());
    // Qt may flip a checkable item before the handler runs; the panel still follows.
    toolItem.setChecked(true);
    ToggleBarVisibility(&window, &toolItem);
    EXPECT_FALSE(tools->isHidden());
    EXPECT_TRUE(toolItem.isChecked());

    ToggleBarVisibility(&window, &statusItem);
    EXPECT_TRUE(status->isHidden());
    ToggleBarVisibility(&window, &statusItem);
    EXPECT_FALSE(status->isHidden());
    EXPECT_TRUE(statusItem.isChecked());
    // The status bar carries the name from loginInformation after it has been hidden and shown
    // again.
    EXPECT_EQ(status->Panel(status->GetInfoPanel()).Text, QStringLiteral("Bob Builder"));
}

TEST(RuntimeMenus, EditItemsWorkOnTheFocusedControlAndOptionsFollowTheGroup)
{
    vesktest::TestProgramShell program;
    MenuWindow window({QStringLiteral("Edit1"), QStringLiteral("Tools1")}, QStringLiteral("Edit"));
    // The items are bare actions with the expected object names and do nothing by themselves. They
    // have to exist before BuildCommonMenus runs, because that call gives them their effect on the
    // focused control.
    for (const char* name : {"Undo1", "Cut1", "Copy1", "Paste1", "SelectAll1"}) {
        auto* item = new QAction(QLatin1String(name), &window);
        item->setObjectName(QLatin1String(name));
        window.Menu(QStringLiteral("Edit1"))->addAction(item);
    }
    // Gives the Tools menu an item of its own, so the options item is added after a separator. The
    // check below skips this first line with mid(1).
    window.Menu(QStringLiteral("Tools1"))->addAction(QStringLiteral("Spelling"));
    auto* edit = new QLineEdit(QStringLiteral("some text"), &window);
    BuildCommonMenus(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // Clears a selection the field may have, so the selected text checked next comes from
    // SelectAll1.
    edit->deselect();
    window.findChild<QAction*>(QStringLiteral("SelectAll1"))->trigger();
    EXPECT_EQ(edit->selectedText(), QStringLiteral("some text"));
    // The steps build on each other: Cut takes the selection the previous step made, and Undo
    // brings back what Cut removed.
    window.findChild<QAction*>(QStringLiteral("Cut1"))->trigger();
    EXPECT_TRUE(edit->text().isEmpty());
    window.findChild<QAction*>(QStringLiteral("Undo1"))->trigger();
    EXPECT_EQ(edit->text(), QStringLiteral("some text"));

    QMenu* tools = window.Menu(QStringLiteral("Tools1"));
    EXPECT_EQ(Items(tools).mid(1), (QStringList{"-", "&Options...|OptionsMenu1|on"}));
    QAction* item = window.findChild<QAction*>(QStringLiteral("OptionsMenu1"));
    for (const auto& [group, enabled] : {std::pair{"Guest", false}, std::pair{"User", true}}) {
        GroupScope scope{QLatin1String(group)};
        // The state of the options item is worked out when the menu opens, so the signal is needed
        // after each change of group.
        emit tools->aboutToShow();
        EXPECT_EQ(item->isEnabled(), enabled) << group;
        item->trigger();
    }
    // The item was triggered once per group but just one "options" was recorded, so Guest's
    // trigger opened nothing.
    EXPECT_EQ(program.Opened, QStringList{"options"}) << "the user's options, through the program's shell";
    // Not in the lookup window.
    GroupScope user(QStringLiteral("User"));
    // The group is User, for whom the item was on a moment ago. The change of window kind alone
    // turns it off.
    RegisterWindow(&window, TWindowKind::Lookup);
    emit tools->aboutToShow();
    EXPECT_FALSE(item->isEnabled());
}

// A menu item built with the caption "-" is a separator line without text, as the run-time
// separators are.
TEST(MenuBuilder, ADashCaptionMakesASeparator)
{
    QMenuBar bar;
    QHash<QString, QAction*> items;
    TMenuBarBuilder mb(&bar, &items);
    QMenu* file = mb.Menu(QStringLiteral("File1"), QStringLiteral("&File"));
    mb.Item(file, QStringLiteral("Open1"), QStringLiteral("&Open..."));
    // The separator keeps its name and its place in the items table, so code that looks items up
    // by name still finds it. Its "-" caption must not stay as text, or Items would list "--".
    QAction* line = mb.Item(file, QStringLiteral("N1"), QStringLiteral("-"));
    mb.Item(file, QStringLiteral("Close1"), QStringLiteral("&Close"));
    EXPECT_TRUE(line->isSeparator());
    EXPECT_EQ(line->objectName(), QStringLiteral("N1"));
    EXPECT_EQ(items.value(QStringLiteral("N1")), line);
    EXPECT_EQ(Items(file), (QStringList{"&Open...|Open1|on", "-", "&Close|Close1|on"}));
}
