/*
 * Fills the menus a data window already owns with the shared items and keeps them current.
 * BuildCommonMenus registers the command handlers once, then looks up each menu by object name and
 * passes over those the window lacks. What can change later is worked out later: lookup entries
 * are rebuilt from the request form's tables when an Admin menu opens, and Window items are
 * refreshed when such a menu opens or the focus window changes. The Admin step deletes the items
 * it finds, so items placed with the Add functions have to come after it.
 */
#include "controls/shell/runtimemenus.h"

#include "controls/data/veskcomboedit.h"
#include "controls/shell/commandactions.h"
#include "controls/shell/programshell.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/databaseutility.h"
#include "controls/shell/recordopeners.h"
#include "controls/shell/programwindows.h"
#include "controls/window/popuptextmenu.h"
#include "controls/window/windowhooks.h"
#include "controls/window/zorvform.h"
#include "controls/window/zorvstatus.h"
#include "data/messagebox.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "platform/ui/application.h"
#include "controls/shell/mainwindowtabs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QResizeEvent>
#include <QUrl>
#include <QWindow>
#include <algorithm>

std::function<bool(const QString& Target)> OpenWithDesktopHook;

const QString MakerWebAddress = QStringLiteral("https://www.zorvane.com/");

namespace {

// Doubles as the mark by which FillLookupTableItems recognises its own entries in an Admin menu.
// Another item of that menu given the same help context would be deleted on the next opening.
constexpr int LookupItemHelpContext = 122;

// Null covers two cases alike: the window has no such item, or the item carries no menu.
QMenu* SubMenu(QWidget* window, const QString& name)
{
    auto* item = window->findChild<QAction*>(name);
    return item ? item->menu() : nullptr;
}

// A new item owned by the window, named, with its hint and help context.
QAction* NewItem(QObject* owner, const QString& caption, const QString& name, const QString& hint, int helpContext)
{
    auto* item = new QAction(caption, owner);
    item->setObjectName(name);
    item->setStatusTip(hint);
    item->setToolTip(hint);
    item->setProperty("HelpContext", helpContext);
    return item;
}

// A separator: a disabled, visible line. No text: the style would draw a caption beside
// the line.
QAction* NewSeparator(QObject* owner)
{
    auto* item = new QAction(owner);
    item->setSeparator(true);
    item->setEnabled(false);
    return item;
}

// The hook, when set, replaces the desktop completely and gets the target unchanged. Otherwise the
// text decides: a target containing "://" is parsed as an address, and one without it, such as
// C:/Docs/help.pdf, is taken as a local file path.
bool OpenWithDesktop(const QString& target)
{
    if (OpenWithDesktopHook)
        return OpenWithDesktopHook(target);
    const QUrl url = target.contains(QStringLiteral("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
    return QDesktopServices::openUrl(url);
}

void OpenMakerWebPage()
{
    if (OpenWithDesktop(MakerWebAddress))
        return;
    // The desktop names no reason: a failed opener means no browser took the address.
    MessageBoxDlg(QStringLiteral("Cannot Access Internet"),
                  QStringLiteral("There is no associated web browser for the web site:\r\rAddress: ") + MakerWebAddress,
                  mtError, mbOK);
}

// ---------------------------------------------------------------------------------

// The shell's handlers of the shared commands, registered once: an item whose window the
// start-up has not installed is disabled.
void RegisterSharedCommands()
{
    // The handlers belong to the process and not to a window, so only the first of the many calls
    // does anything.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const auto helpFile = [](QWidget*) { return HasHelpFile(); };
    SetSharedCommand(TCommandId::HelpContents, {[](QWidget*) { OpenHelpContents(); }, helpFile});
    SetSharedCommand(TCommandId::HelpSearch, {[](QWidget*) { OpenHelpContents(); }, helpFile});
    // The program's windows: the item runs through the program's shell, off without one.
    const auto shell = [](void (IProgramShell::*open)()) {
        // The member pointer is captured, but the shell is fetched anew on each run and each
        // enabled check. A shell set or cleared after this registration is therefore respected,
        // and a run without one does nothing.
        return TSharedCommand{[open](QWidget*) {
                                  if (IProgramShell* program = ProgramShell())
                                      (program->*open)();
                              },
                              [](QWidget*) { return ProgramShell() != nullptr; }};
    };
    // Written out because the welcome screen needs the window the command came from, while the
    // helper above only takes shell methods without arguments.
    SetSharedCommand(TCommandId::WelcomeScreen, {[](QWidget* window) {
                                                     if (IProgramShell* program = ProgramShell())
                                                         program->ShowIntroForm(window);
                                                 },
                                                 [](QWidget*) { return ProgramShell() != nullptr; }});
    SetSharedCommand(TCommandId::ReadMe, shell(&IProgramShell::ShowReadMe));
    SetSharedCommand(TCommandId::SystemInformation, shell(&IProgramShell::ShowSystemInformation));
    SetSharedCommand(TCommandId::WebPage, {[](QWidget*) { OpenMakerWebPage(); }, nullptr});
    SetSharedCommand(TCommandId::About, shell(&IProgramShell::ShowAboutBox));
    SetSharedCommand(TCommandId::Options, shell(&IProgramShell::OpenUserOptions));
    SetSharedCommand(TCommandId::People,
                     {[](QWidget*) { ShowLookupEditor(QStringLiteral("People"), nullptr, QString()); },
                      [](QWidget*) { return ProgramWindows() != nullptr; }});
    SetSharedCommand(TCommandId::BackupReminder, shell(&IProgramShell::ShowBackupReminder));
    SetSharedCommand(TCommandId::DatabaseUtility, {[](QWidget*) { RunDatabaseUtility(1, QString()); }, nullptr});
    SetSharedCommand(TCommandId::CustomizeWorkRequest, shell(&IProgramShell::CustomizeWorkRequest));
    SetSharedCommand(TCommandId::ChangeAttachmentPaths, shell(&IProgramShell::ShowChangeAttachPaths));
    // Hidden forms are passed over because showMinimized would also make them visible.
    SetSharedCommand(TCommandId::MinimizeAll, {[](QWidget*) {
                                                   for (QWidget* top : QApplication::topLevelWidgets())
                                                       if (top->isVisible() && qobject_cast<TZorvForm*>(top))
                                                           top->showMinimized();
                                               },
                                               nullptr});
}

void SetupEditItems(QWidget* window)
{
    auto* form = qobject_cast<TZorvForm*>(window);
    // The "Edit1" item is the sign that a window takes part; a window without it gets no text
    // popup either.
    if (!form || !form->findChild<QAction*>(QStringLiteral("Edit1")))
        return;
    // An existing popup is reused, so a repeated set-up doesn't create a second one. A new one is
    // owned by the form and goes with it.
    auto* popup = form->findChild<MyPopUpTextMenu*>();
    if (!popup)
        popup = new MyPopUpTextMenu(form);
    const QList<QPair<TCommandId, void (MyPopUpTextMenu::*)()>> items = {
        {TCommandId::Undo, &MyPopUpTextMenu::UndoClick},   {TCommandId::Copy, &MyPopUpTextMenu::CopyClick},
        {TCommandId::Cut, &MyPopUpTextMenu::CutClick},     {TCommandId::Paste, &MyPopUpTextMenu::PasteClick},
        {TCommandId::SelectAll, &MyPopUpTextMenu::SelectAllClick},
    };
    // Items made from the catalogue run through the shell's Edit commands; items a window
    // made by hand are connected here.
    for (const auto& [id, handler] : items)
        if (QAction* item = CommandAction(form, id); item && !ActionCommand(item))
            QObject::connect(item, &QAction::triggered, popup, handler);
}

void SetupHelpMenu(QWidget* window)
{
    QMenu* menu = SubMenu(window, QStringLiteral("Help1"));
    if (!menu)
        return;
    NewCommandAction(window, TCommandId::HelpContents, menu);
    NewCommandAction(window, TCommandId::HelpSearch, menu);
    menu->addAction(NewSeparator(window));
    NewCommandAction(window, TCommandId::WelcomeScreen, menu);
    NewCommandAction(window, TCommandId::ReadMe, menu);
    menu->addAction(NewSeparator(window));
    NewCommandAction(window, TCommandId::SystemInformation, menu);
    menu->addAction(NewSeparator(window));
    NewCommandAction(window, TCommandId::WebPage, menu);
    NewCommandAction(window, TCommandId::About, menu);
}

void SetupToolsMenu(QWidget* window)
{
    QMenu* menu = SubMenu(window, QStringLiteral("Tools1"));
    if (!menu)
        return;
    // The line divides Options from the window's own tools, so an empty menu gets none.
    if (!menu->actions().isEmpty())
        menu->addAction(NewSeparator(window));
    QAction* options = NewCommandAction(window, TCommandId::Options, menu);
    // The handler hangs on the menu and may run while the window is going away, hence the guarded
    // pointer.
    QPointer<QWidget> guard(window);
    // Options are a logged-in user's, and not the lookup window's.
    QObject::connect(menu, &QMenu::aboutToShow, options, [guard, options] {
        const bool lookupWindow = guard && WindowsOfKind(TWindowKind::Lookup).contains(guard.data());
        // Worked out at each opening, so a changed right shows the next time the menu opens. The
        // guard is tested before WindowCommandEnabled, which therefore never gets a null window.
        options->setEnabled(HasCommandRight(CommandEntry(TCommandId::Options).Right) && !lookupWindow
                            && guard && WindowCommandEnabled(guard, TCommandId::Options));
    });
}

// The order of the first three items is relied on by FillLookupTableItems, which inserts by
// position: People is 0, the first separator 1 and the second separator 2.
void AddAdminItems(QWidget* window, QMenu* menu)
{
    QAction* people = NewCommandAction(window, TCommandId::People, menu);
    people->setProperty("LookupTable", QStringLiteral("people"));
    menu->addAction(NewSeparator(window));
    // The lookup entries go in front of this second separator. With three tables they take
    // positions 2, 3 and 4, and this line moves from 2 to 5.
    menu->addAction(NewSeparator(window));
    // The window that has a Rules command binds and enables it.
    NewCommandAction(window, TCommandId::Rules, menu)->setEnabled(false);
    menu->addAction(NewSeparator(window));
    if (!StartupValues.UseSQL)
        NewCommandAction(window, TCommandId::BackupReminder, menu);
    NewCommandAction(window, TCommandId::DatabaseUtility, menu);
}

// "Admin1" can name either an item with a menu or a menu of its own. The item is tried first, and
// when it has a menu the popup search is not reached.
void SetupAdminMenu(QWidget* window)
{
    QAction* adminItem = window->findChild<QAction*>(QStringLiteral("Admin1"));
    if (adminItem && adminItem->menu()) {
        QMenu* menu = adminItem->menu();
        // actions() returns a list of its own, so deleting an item, which also takes it out of the
        // menu, doesn't disturb the loop. Pointers a window kept to its earlier Admin items are
        // invalid afterwards.
        for (QAction* item : menu->actions())
            delete item;
        menu->clear();
        AddAdminItems(window, menu);
        QPointer<QAction> guard(adminItem);
        // The entries are filled at each opening and not here, so they follow the form's tables as
        // they are at that moment.
        QObject::connect(menu, &QMenu::aboutToShow, adminItem, [guard] {
            if (guard)
                FillLookupTableItems(guard.data());
        });
        return;
    }
    if (auto* popup = window->findChild<QMenu*>(QStringLiteral("Admin1"))) {
        for (QAction* item : popup->actions())
            delete item;
        popup->clear();
        AddAdminItems(window, popup);
        QObject::connect(popup, &QMenu::aboutToShow, popup, [popup] { FillLookupTableItems(popup); });
    }
}

bool HasItemFor(QMenu* menu, QWidget* target)
{
    // TWindowMenuItem declares no Q_OBJECT, so qobject_cast can't tell it from a plain QAction and
    // dynamic_cast is used.
    for (QAction* item : menu->actions())
        if (auto* windowItem = dynamic_cast<TWindowMenuItem*>(item); windowItem && windowItem->Target == target)
            return true;
    return false;
}

void AddWindowItem(QWidget* owner, QMenu* menu, QWidget* target)
{
    if (HasItemFor(menu, target))
        return;
    auto* item = new TWindowMenuItem(target, owner);
    menu->addAction(item);
}

void SetupWindowMenu(QWidget* window)
{
    QMenu* menu = SubMenu(window, QStringLiteral("Window"));
    // Only an empty menu gets the separator and Minimize All, so running the set-up again doesn't
    // add them twice.
    if (menu && menu->actions().isEmpty()) {
        menu->addAction(NewSeparator(window));
        NewCommandAction(window, TCommandId::MinimizeAll, menu);
    }
    if (menu) {
        QPointer<QWidget> guard(window);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [guard] { UpdateWindowMenu(guard); });
    }
    // Entries are made in both directions. When C is set up while A and B are open, C's menu gets
    // items for the listed forms, and the menus of A and B each get one for C. The second half
    // also runs when C has no Window menu itself.
    for (TZorvForm* other : OpenZorvForms()) {
        if (menu)
            AddWindowItem(window, menu, other);
        if (other == window)
            continue;
        if (QMenu* otherMenu = SubMenu(other, QStringLiteral("Window")))
            AddWindowItem(other, otherMenu, window);
    }
}

void RefreshWindowItems(QMenu* menu, QWidget* active)
{
    for (QAction* item : menu->actions()) {
        auto* windowItem = dynamic_cast<TWindowMenuItem*>(item);
        if (!windowItem)
            continue;
        // Target turns null by itself when its window is destroyed. Deleting the item removes it
        // from the menu, and the loop runs over a copy of the list.
        if (!windowItem->Target) {
            delete windowItem;
            continue;
        }
        windowItem->setText(windowItem->Target->windowTitle());
        // The item of a hidden window is kept and only hidden with it, so it comes back at a
        // refresh after the window is shown again.
        windowItem->setVisible(windowItem->Target->isVisible());
        windowItem->setCheckable(true);
        windowItem->setChecked(windowItem->Target == active);
    }
}

// Places item directly behind anchor in the first menu that holds anchor. Two calls with the same
// anchor leave the later item nearer to it: adding X and then Y gives anchor, Y, X.
QAction* InsertAfter(QAction* anchor, QAction* item)
{
    QMenu* menu = nullptr;
    for (QObject* widget : anchor->associatedObjects())
        if ((menu = qobject_cast<QMenu*>(widget)))
            break;
    // An anchor in no menu leaves the new item unplaced, but it is still returned and keeps its
    // owner.
    if (!menu)
        return item;
    const QList<QAction*> items = menu->actions();
    const int at = items.indexOf(anchor);
    // Qt inserts before a given action and appends for null. With five items, an anchor at 2
    // inserts before items[3], and an anchor at 4 has no successor, so the item goes to the end.
    menu->insertAction(at + 1 < items.size() ? items[at + 1] : nullptr, item);
    return item;
}

void OpenLookupOfItem(QAction* item)
{
    const QString lookup = item->property("LookupTable").toString();
    QString value;
    // The focused combo's text counts only when its lookup name equals the item's; text from
    // another table would be a meaningless position, so the value then stays empty.
    if (auto* combo = qobject_cast<TVeskComboEdit*>(QApplication::focusWidget());
        combo && combo->TableCache() && combo->TableCache()->LookupName() == lookup)
        value = combo->text();
    ShowLookupEditor(lookup, nullptr, value);
}

// The lookup items of the request form's tables, sorted by caption.
QList<QAction*> MakeLookupItems(QObject* owner, bool withPeople)
{
    // Without main window tabs there are no form tables, and the result is an empty list, not an
    // error.
    QList<TZorvTableCache*> tables = MainWindowTabs() ? MainWindowTabs()->FormLookupTables() : QList<TZorvTableCache*>();
    QList<QPair<QString, TZorvTableCache*>> sorted;
    for (TZorvTableCache* table : tables)
        if (table)
            sorted.append({table->GetTableLabel(), table});
    // Case is ignored, so "area" comes before "Status". Labels that differ only in case keep the
    // order of the form's tables.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    QList<QAction*> items;
    for (const auto& [caption, table] : sorted) {
        if (!withPeople && table->LookupName() == QStringLiteral("people"))
            continue;
        QString text = caption;
        // A single "&" in a menu caption marks the shortcut letter. The label "R&D" becomes "R&&D"
        // and is shown as "R&D"; the hint below uses the undoubled caption.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = NewItem(owner, text + QStringLiteral("..."), QString(),
                                QStringLiteral("Set up the ") + caption + QStringLiteral(" Table"), LookupItemHelpContext);
        // OpenLookupOfItem and the popup's filling both read the table's name back from this
        // property, not from the caption.
        item->setProperty("LookupTable", table->LookupName());
        item->setEnabled(bool(ProgramWindows()));
        // The item is also the connection's context, so the captured pointer is not used after the
        // item is deleted at the next filling.
        QObject::connect(item, &QAction::triggered, item, [item] { OpenLookupOfItem(item); });
        items.append(item);
    }
    return items;
}

} // namespace

// ---------------------------------------------------------------------------------

TWindowMenuItem::TWindowMenuItem(QWidget* target, QObject* parent) : QAction(target->windowTitle(), parent), Target(target)
{
    setProperty("HelpContext", 157);
    connect(this, &QAction::triggered, this, [this] {
        QWidget* window = Target;
        // The item can outlive its window or stand for one that is hidden or disabled until the
        // next refresh; a click then does nothing.
        if (!window || !window->isEnabled() || !window->isVisible())
            return;
        // Raising and activating do not restore a minimized window, so that is done first.
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    });
}

// The command handlers are registered before the first item is made. A null window is ignored and
// registers nothing.
void BuildCommonMenus(QWidget* Window)
{
    if (!Window)
        return;
    RegisterSharedCommands();
    SetupEditItems(Window);
    SetupHelpMenu(Window);
    SetupToolsMenu(Window);
    SetupAdminMenu(Window);
    SetupWindowMenu(Window);
}

namespace {
// Adapts the free function to the interface through which the window framework asks for its menus.
class TCommonMenus final : public ICommonMenus
{
public:
    void SetupCommonMenus(QWidget* Window) override { BuildCommonMenus(Window); }
};
} // namespace

void InstallCommonMenus()
{
    // Static because only its address is handed over; the object has to outlive this call.
    static TCommonMenus menus;
    SetCommonMenus(&menus);
}

// Goes through every open form, whichever window asked, because one change of the active window
// alters the check marks in all their menus.
void UpdateWindowMenu(QWidget*)
{
    QWidget* active = QApplication::activeWindow();
    for (TZorvForm* form : OpenZorvForms())
        if (QMenu* menu = SubMenu(form, QStringLiteral("Window")))
            RefreshWindowItems(menu, active);
}

void InstallWindowMenuUpdates()
{
    static bool installed = false;
    // A call before the application object exists returns without setting the flag, so a later
    // call can still connect.
    if (installed || !qApp)
        return;
    installed = true;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, GuardedSlot([] { UpdateWindowMenu(); }));
}

namespace {
// A command's item owned by the owner of Item.
QAction* NewItemBeside(QAction* Item, TCommandId Id)
{
    // Repeated here so that the handlers exist even when this is reached without BuildCommonMenus
    // having run.
    RegisterSharedCommands();
    QObject* owner = Item->parent();
    auto* window = qobject_cast<QWidget*>(owner);
    QAction* item = NewCommandAction(window, Id);
    // An owner that isn't a widget can't be passed as the window, so the item is given its parent
    // afterwards and is still freed with that owner.
    if (!window)
        item->setParent(owner);
    return item;
}
} // namespace

QAction* AddTablePropertiesItem(QAction* Item)
{
    // The caller binds and enables it.
    QAction* item = NewItemBeside(Item, TCommandId::TableProperties);
    item->setEnabled(true);
    return InsertAfter(Item, item);
}

QAction* AddCustomizeFormItem(QAction* Item)
{
    return InsertAfter(Item, NewItemBeside(Item, TCommandId::CustomizeWorkRequest));
}

QAction* AddAttachPathsItem(QAction* Item)
{
    return InsertAfter(Item, NewItemBeside(Item, TCommandId::ChangeAttachmentPaths));
}

void FillLookupTableItems(QAction* MenuItem)
{
    QMenu* menu = MenuItem ? MenuItem->menu() : nullptr;
    if (!menu)
        return;
    // Removes the entries of the previous opening, which would otherwise pile up; the window's
    // other items stay.
    for (QAction* item : menu->actions())
        if (item->property("HelpContext").toInt() == LookupItemHelpContext)
            delete item;
    const QList<QAction*> items = MakeLookupItems(MenuItem->parent(), false);
    // From position 2: after People and the first separator.
    for (int i = 0; i < items.size(); ++i) {
        // The list is read again for each entry because every insertion shifts what follows. When
        // the menu is shorter than the position, null makes the entry go to the end.
        const QList<QAction*> current = menu->actions();
        const int at = 2 + i;
        menu->insertAction(at < current.size() ? current[at] : nullptr, items[i]);
    }
}

// Unlike the overload for an Admin item, this empties the popup completely, so it should not hold
// items that must last beyond an opening.
void FillLookupTableItems(QMenu* Popup)
{
    if (!Popup)
        return;
    for (QAction* item : Popup->actions())
        delete item;
    const QList<QAction*> items = MakeLookupItems(Popup, true);
    for (QAction* item : items) {
        if (item->property("LookupTable").toString() == QStringLiteral("people")) {
            // The list is taken before both insertions, so both go in front of the same old first
            // item: A, B becomes People, separator, A, B. With an empty popup both are appended,
            // and later entries follow them.
            const QList<QAction*> current = Popup->actions();
            Popup->insertAction(current.isEmpty() ? nullptr : current.first(), item);
            Popup->insertAction(current.isEmpty() ? nullptr : current.first(), NewSeparator(Popup));
        } else {
            Popup->addAction(item);
        }
    }
}

// The disk is asked on each call, so a help file that appears or disappears while the program runs
// is noticed.
bool HasHelpFile()
{
    return !StartupValues.HelpFile.isEmpty() && QFileInfo::exists(StartupValues.HelpFile);
}

void OpenHelpContents()
{
    if (HasHelpFile())
        OpenWithDesktop(StartupValues.HelpFile);
}
