#include "controls/shell/runtimemenus.h"

#include "controls/data/veskcomboedit.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/databaseutility.h"
#include "controls/shell/recordopeners.h"
#include "controls/shell/programwindows.h"
#include "controls/window/popuptextmenu.h"
#include "controls/window/zorvform.h"
#include "controls/window/zorvstatus.h"
#include "data/messagebox.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/refreshbroadcast.h"
#include "data/shell/shellservices.h"
#include "platform/ui/application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QResizeEvent>
#include <QUrl>
#include <QWindow>
#include <algorithm>

std::function<void(QWidget* Window)> ShowIntroFormHook;
std::function<void()> ShowReadMeHook;
std::function<void()> ShowSystemInformationHook;
std::function<void()> ShowAboutBoxHook;
std::function<void()> ShowBackupReminderHook;
std::function<void()> OpenUserOptionsHook;
std::function<void()> CustomizeWorkRequestHook;
std::function<void()> ShowChangeAttachPathsHook;
std::function<QList<TZorvTableCache*>()> ListFormLookupTablesHook;
std::function<bool(const QString& Target)> OpenWithDesktopHook;

const QString MakerWebAddress = QStringLiteral("https://www.zorvane.com/");

namespace {

constexpr int LookupItemHelpContext = 122;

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

// Runs a hook when it is set; the item stays disabled while it is not.
QAction* BindHook(QAction* item, const std::function<void()>& run, bool available)
{
    item->setEnabled(available);
    QObject::connect(item, &QAction::triggered, item, [run] {
        if (run)
            run();
    });
    return item;
}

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

void SetupEditItems(QWidget* window)
{
    auto* form = qobject_cast<TZorvForm*>(window);
    if (!form || !form->findChild<QAction*>(QStringLiteral("Edit1")))
        return;
    auto* popup = form->findChild<MyPopUpTextMenu*>();
    if (!popup)
        popup = new MyPopUpTextMenu(form);
    const QList<QPair<const char*, void (MyPopUpTextMenu::*)()>> items = {
        {"Undo1", &MyPopUpTextMenu::UndoClick},   {"Copy1", &MyPopUpTextMenu::CopyClick},
        {"Cut1", &MyPopUpTextMenu::CutClick},     {"Paste1", &MyPopUpTextMenu::PasteClick},
        {"SelectAll1", &MyPopUpTextMenu::SelectAllClick},
    };
    for (const auto& [name, handler] : items)
        if (auto* item = form->findChild<QAction*>(QLatin1String(name)))
            QObject::connect(item, &QAction::triggered, popup, handler);
}

void SetupHelpMenu(QWidget* window)
{
    QMenu* menu = SubMenu(window, QStringLiteral("Help1"));
    if (!menu)
        return;
    const bool help = HasHelpFile();
    menu->addAction(BindHook(NewItem(window, QStringLiteral("Zorvane Vesk Help &Contents..."), QStringLiteral("HelpContents1"),
                                     QStringLiteral("Shows Help Contents"), 441),
                             OpenHelpContents, help));
    menu->addAction(BindHook(NewItem(window, QStringLiteral("&Search for Help on..."), QStringLiteral("HelpSearch1"),
                                     QStringLiteral("Seaches help for a keyword"), 445),
                             OpenHelpContents, help));
    menu->addAction(NewSeparator(window));
    QPointer<QWidget> guard(window);
    menu->addAction(BindHook(NewItem(window, QStringLiteral("W&elcome Screen..."), QStringLiteral("WelcomeScreen1"),
                                     QStringLiteral("Opens the Welcome Screen"), 810),
                             [guard] {
                                 if (ShowIntroFormHook)
                                     ShowIntroFormHook(guard);
                             },
                             bool(ShowIntroFormHook)));
    menu->addAction(BindHook(NewItem(window, QStringLiteral("Zorvane Vesk &ReadMe..."), QStringLiteral("ReadMe1"),
                                     QStringLiteral("Shows the ReadMe file"), 4),
                             ShowReadMeHook, bool(ShowReadMeHook)));
    menu->addAction(NewSeparator(window));
    menu->addAction(BindHook(NewItem(window, QStringLiteral("System &Information..."), QStringLiteral("SystemInfo1"),
                                     QStringLiteral("Displays program information"), 41),
                             ShowSystemInformationHook, bool(ShowSystemInformationHook)));
    menu->addAction(NewSeparator(window));
    menu->addAction(BindHook(NewItem(window, QStringLiteral("Zorvane &Web Page..."), QStringLiteral("WebPage1"),
                                     QStringLiteral("Opens the Zorvane web page with your browser"), 503),
                             OpenMakerWebPage, true));
    menu->addAction(BindHook(NewItem(window, QStringLiteral("&About..."), QStringLiteral("About1"),
                                     QStringLiteral("Displays program information"), 506),
                             ShowAboutBoxHook, bool(ShowAboutBoxHook)));
}

void SetupToolsMenu(QWidget* window)
{
    QMenu* menu = SubMenu(window, QStringLiteral("Tools1"));
    if (!menu)
        return;
    if (!menu->actions().isEmpty())
        menu->addAction(NewSeparator(window));
    QAction* options = BindHook(NewItem(window, QStringLiteral("&Options..."), QStringLiteral("OptionsMenu1"),
                                        QStringLiteral("Change user options settings"), 779),
                                OpenUserOptions, bool(OpenUserOptionsHook));
    menu->addAction(options);
    QPointer<QWidget> guard(window);
    QObject::connect(menu, &QMenu::aboutToShow, options, [guard, options] {
        const bool user = ProgramPermission && ProgramPermission->Level() >= 0;
        const bool lookupWindow = guard && WindowsOfKind(TWindowKind::Lookup).contains(guard.data());
        options->setEnabled(user && !lookupWindow && bool(OpenUserOptionsHook));
    });
}

void AddAdminItems(QWidget* window, QMenu* menu)
{
    QAction* people = NewItem(window, QStringLiteral("&People..."), QStringLiteral("People1"),
                              QStringLiteral("Set Up People|Set up user registrations"), 282);
    people->setProperty("LookupTable", QStringLiteral("people"));
    BindHook(people, [] { ShowLookupEditor(QStringLiteral("People"), nullptr, QString()); },
             bool(ProgramWindows()));
    menu->addAction(people);
    menu->addAction(NewSeparator(window));
    menu->addAction(NewSeparator(window));
    QAction* rules = NewItem(window, QStringLiteral("R&ules..."), QStringLiteral("Rules1"),
                             QStringLiteral("Set Up Field Rules|Modifies the database field attributes and permissions"), 131);
    rules->setEnabled(false);
    menu->addAction(rules);
    menu->addAction(NewSeparator(window));
    if (!StartupValues.UseSQL)
        menu->addAction(BindHook(NewItem(window, QStringLiteral("&Backup Reminder..."), QStringLiteral("BackupRem1"),
                                         QStringLiteral("Sets the database backup reminder interval"), 667),
                                 ShowBackupReminderHook, bool(ShowBackupReminderHook)));
    menu->addAction(BindHook(NewItem(window, QStringLiteral("&Database Utility..."), QStringLiteral("DBUtility1"),
                                     QStringLiteral("Opens the Database Utility for database maintenance and shutdown"), 295),
                             [] { RunDatabaseUtility(1, QString()); }, true));
}

void SetupAdminMenu(QWidget* window)
{
    QAction* adminItem = window->findChild<QAction*>(QStringLiteral("Admin1"));
    if (adminItem && adminItem->menu()) {
        QMenu* menu = adminItem->menu();
        for (QAction* item : menu->actions())
            delete item;
        menu->clear();
        AddAdminItems(window, menu);
        QPointer<QAction> guard(adminItem);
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
    if (menu && menu->actions().isEmpty()) {
        menu->addAction(NewSeparator(window));
        QAction* minimize = NewItem(window, QStringLiteral("&Minimize All"), QStringLiteral("MinimizeAll1"),
                                    QStringLiteral("Minimizes all windows"), 160);
        QObject::connect(minimize, &QAction::triggered, minimize, [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && qobject_cast<TZorvForm*>(top))
                    top->showMinimized();
        });
        menu->addAction(minimize);
    }
    if (menu) {
        QPointer<QWidget> guard(window);
        QObject::connect(menu, &QMenu::aboutToShow, menu, [guard] { UpdateWindowMenu(guard); });
    }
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
        if (!windowItem->Target) {
            delete windowItem;
            continue;
        }
        windowItem->setText(windowItem->Target->windowTitle());
        windowItem->setVisible(windowItem->Target->isVisible());
        windowItem->setCheckable(true);
        windowItem->setChecked(windowItem->Target == active);
    }
}

void ToggleNamedPanel(QWidget* window, QAction* item, const QString& panelName)
{
    if (!window)
        return;
    auto* panel = window->findChild<QWidget*>(panelName);
    // The check mark flips; Qt may have flipped a checkable item already, so the panel's
    // own state decides.
    const bool show = panel ? panel->isHidden() : !(item && item->isChecked());
    if (item) {
        item->setCheckable(true);
        item->setChecked(show);
    }
    if (panel)
        panel->setVisible(show);
    QResizeEvent resize(window->size(), window->size());
    QApplication::sendEvent(window, &resize);
    if (window->layout())
        window->layout()->activate();
    ShowUserInStatusBar(window);
}

QAction* InsertAfter(QAction* anchor, QAction* item)
{
    QMenu* menu = nullptr;
    for (QObject* widget : anchor->associatedObjects())
        if ((menu = qobject_cast<QMenu*>(widget)))
            break;
    if (!menu)
        return item;
    const QList<QAction*> items = menu->actions();
    const int at = items.indexOf(anchor);
    menu->insertAction(at + 1 < items.size() ? items[at + 1] : nullptr, item);
    return item;
}

void OpenLookupOfItem(QAction* item)
{
    const QString lookup = item->property("LookupTable").toString();
    QString value;
    if (auto* combo = qobject_cast<TVeskComboEdit*>(QApplication::focusWidget());
        combo && combo->TableCache() && combo->TableCache()->LookupName() == lookup)
        value = combo->text();
    ShowLookupEditor(lookup, nullptr, value);
}

// The lookup items of the request form's tables, sorted by caption.
QList<QAction*> MakeLookupItems(QObject* owner, bool withPeople)
{
    QList<TZorvTableCache*> tables = ListFormLookupTablesHook ? ListFormLookupTablesHook() : QList<TZorvTableCache*>();
    QList<QPair<QString, TZorvTableCache*>> sorted;
    for (TZorvTableCache* table : tables)
        if (table)
            sorted.append({table->GetTableLabel(), table});
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
    });
    QList<QAction*> items;
    for (const auto& [caption, table] : sorted) {
        if (!withPeople && table->LookupName() == QStringLiteral("people"))
            continue;
        QString text = caption;
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = NewItem(owner, text + QStringLiteral("..."), QString(),
                                QStringLiteral("Set up the ") + caption + QStringLiteral(" Table"), LookupItemHelpContext);
        item->setProperty("LookupTable", table->LookupName());
        item->setEnabled(bool(ProgramWindows()));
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
        if (!window || !window->isEnabled() || !window->isVisible())
            return;
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    });
}

void BuildCommonMenus(QWidget* Window)
{
    if (!Window)
        return;
    SetupEditItems(Window);
    SetupHelpMenu(Window);
    SetupToolsMenu(Window);
    SetupAdminMenu(Window);
    SetupWindowMenu(Window);
}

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
    if (installed || !qApp)
        return;
    installed = true;
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, GuardedSlot([] { UpdateWindowMenu(); }));
}

void ShowUserInStatusBar(QWidget* Window)
{
    auto* form = qobject_cast<TZorvForm*>(Window);
    if (!form)
        return;
    if (TZorvStatus* bar = form->StatusBar())
        bar->SetInfoText(loginInformation.UserName);
}

void ToggleToolPanel(QWidget* Window, QAction* Item)
{
    ToggleNamedPanel(Window, Item, QStringLiteral("ToolPanel"));
}

void ToggleStatusPanel(QWidget* Window, QAction* Item)
{
    ToggleNamedPanel(Window, Item, QStringLiteral("StatusPanel"));
}

void ToggleBarItem(QWidget* Window, QAction* Item)
{
    if (Item && Item->objectName() == QStringLiteral("ToolBar1"))
        ToggleToolPanel(Window, Item);
    else
        ToggleStatusPanel(Window, Item);
}

QAction* AddTablePropertiesItem(QAction* Item)
{
    return InsertAfter(Item, NewItem(Item->parent(), QStringLiteral("&Table Properties..."), QString(),
                                     QStringLiteral("Changes the Lookup Table access permission"), 387));
}

QAction* AddCustomizeFormItem(QAction* Item)
{
    QAction* item = NewItem(Item->parent(), QStringLiteral("&Customize Work Request..."),
                            QStringLiteral("CustomizeWorkRequest1"),
                            QStringLiteral("Adds, removes, or changes the position of fields on the work request form"), 550);
    return InsertAfter(Item, BindHook(item, CustomizeWorkRequestHook, bool(CustomizeWorkRequestHook)));
}

QAction* AddAttachPathsItem(QAction* Item)
{
    QAction* item = NewItem(Item->parent(), QStringLiteral("Change &Attachment Paths..."),
                            QStringLiteral("ChangeAttachementPaths1"),
                            QStringLiteral("Changes the paths used for attachments linked to work requests"), 875);
    return InsertAfter(Item, BindHook(item, ShowChangeAttachPathsHook, bool(ShowChangeAttachPathsHook)));
}

void FillLookupTableItems(QAction* MenuItem)
{
    QMenu* menu = MenuItem ? MenuItem->menu() : nullptr;
    if (!menu)
        return;
    for (QAction* item : menu->actions())
        if (item->property("HelpContext").toInt() == LookupItemHelpContext)
            delete item;
    const QList<QAction*> items = MakeLookupItems(MenuItem->parent(), false);
    // From position 2: after People and the first separator.
    for (int i = 0; i < items.size(); ++i) {
        const QList<QAction*> current = menu->actions();
        const int at = 2 + i;
        menu->insertAction(at < current.size() ? current[at] : nullptr, items[i]);
    }
}

void FillLookupTableItems(QMenu* Popup)
{
    if (!Popup)
        return;
    for (QAction* item : Popup->actions())
        delete item;
    const QList<QAction*> items = MakeLookupItems(Popup, true);
    for (QAction* item : items) {
        if (item->property("LookupTable").toString() == QStringLiteral("people")) {
            const QList<QAction*> current = Popup->actions();
            Popup->insertAction(current.isEmpty() ? nullptr : current.first(), item);
            Popup->insertAction(current.isEmpty() ? nullptr : current.first(), NewSeparator(Popup));
        } else {
            Popup->addAction(item);
        }
    }
}

bool HasHelpFile()
{
    return !StartupValues.HelpFile.isEmpty() && QFileInfo::exists(StartupValues.HelpFile);
}

void OpenHelpContents()
{
    if (HasHelpFile())
        OpenWithDesktop(StartupValues.HelpFile);
}

void OpenUserOptions()
{
    if (OpenUserOptionsHook)
        OpenUserOptionsHook();
}
