/*
 * Provides the base window for data windows and the hint handling of the whole program. Each
 * window enters a static list when constructed and leaves it when destroyed; broadcasts walk that
 * list. Opening a menu puts the status bar into simple mode, and status tips arriving meanwhile
 * show their long part there. Tooltips pass through one filter on the application, which obeys the
 * HideHints property that ApplyHintSettings writes.
 */
#include "controls/window/zorvform.h"

#include "controls/window/zorvstatus.h"
#include "platform/ui/refreshevent.h"

#include <QApplication>
#include <QFileInfo>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QToolTip>

bool ToolBarHints = true;
bool FieldHints = true;
bool LongHints = true;
TColor ViewColor = 0xFFFFEE;
TColor EditColor = 0xD5FFFF;

namespace {
QList<QPointer<TZorvForm>>& OpenForms()
{
    // A local static is built on first use, so a form does not depend on the order in which
    // globals are initialised.
    static QList<QPointer<TZorvForm>> forms;
    return forms;
}
} // namespace

TZorvForm::TZorvForm(QWidget* owner) : QWidget(owner, Qt::Window)
{
    OpenForms().append(this);
}

TZorvForm::~TZorvForm()
{
    DataSet = nullptr;
    LinkedTable = nullptr;
    LastActiveControl = nullptr;
    // This has to happen here: once the base destructors run, the QPointer entry turns null and no
    // longer matches this.
    OpenForms().removeAll(this);
}

QMap<QString, QPointer<QWidget>>& TZorvForm::PersonHintControls()
{
    if (!m_personHints)
        m_personHints = std::make_unique<QMap<QString, QPointer<QWidget>>>();
    return *m_personHints;
}

QWidget* TZorvForm::ToolPanel() const
{
    return findChild<QWidget*>(QStringLiteral("ToolPanel"));
}

TZorvStatus* TZorvForm::StatusBar() const
{
    return findChild<TZorvStatus*>(QStringLiteral("StatusPanel"));
}

QString TZorvForm::ComposeCaption(const QString& name, const QString& filePath, const QString& title)
{
    // Backslashes are turned first, since QFileInfo splits at them only on Windows. For the path
    // "C:\Data\MyOrders.dat" and no title, the name "Orders" gives "MyOrders", as the base already
    // contains it, and "Clients" gives "MyOrders Clients".
    const QString base = filePath.isEmpty() ? QStringLiteral("Untitled")
                                            : QFileInfo(QString(filePath).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName();
    // An empty name is never "contained": it leaves one trailing blank.
    const QString suffix = !name.isEmpty() && base.toUpper().contains(name.toUpper()) ? QString() : QLatin1Char(' ') + name;
    if (title.isEmpty())
        return base + suffix;
    return title + QStringLiteral(" - ") + base + suffix;
}

void TZorvForm::SetCaption(const QString& name, const QString& filePath, const QString& title)
{
    WindowTitle = title;
    DocumentName = name;
    setWindowTitle(ComposeCaption(name, filePath, title));
}

void TZorvForm::MenuSelect(bool open)
{
    if (TZorvStatus* bar = StatusBar()) {
        bar->SetSimpleMode(open);
        return;
    }
    if (PlainStatusBar && !open)
        PlainStatusBar->clearMessage();
}

void TZorvForm::TrackMenus()
{
    for (QMenu* menu : findChildren<QMenu*>()) {
        // showEvent runs at each show, so the mark keeps a menu from being connected twice; menus
        // added later are picked up at the next show.
        if (menu->property("ZorvTracked").toBool())
            continue;
        menu->setProperty("ZorvTracked", true);
        connect(menu, &QMenu::aboutToShow, this, [this] { MenuSelect(true); });
        connect(menu, &QMenu::aboutToHide, this, [this] { MenuSelect(false); });
    }
}

void TZorvForm::showEvent(QShowEvent* event)
{
    TrackMenus();
    QWidget::showEvent(event);
}

bool TZorvForm::event(QEvent* event)
{
    if (event->type() == TRefreshEvent::EventType()) {
        // The accepted flag carries the result of RefreshMessage back to the sender; the event
        // counts as handled either way.
        event->setAccepted(RefreshMessage(static_cast<TRefreshEvent*>(event)->Code()));
        return true;
    }
    if (event->type() == QEvent::StatusTip) {
        // Menu and control hints reach the window as status tips: the long part goes into
        // the status bar.
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (TZorvStatus* bar = StatusBar()) {
            // Outside simple mode the tip is dropped, so hovering over controls does not overwrite
            // the message panel.
            if (bar->SimpleMode())
                bar->SetMessage(GetLongHint(tip));
        } else if (PlainStatusBar) {
            PlainStatusBar->showMessage(GetLongHint(tip));
        }
        return true;
    }
    return QWidget::event(event);
}

bool WindowShowsHints(const QWidget* window)
{
    return window && !window->property("HideHints").toBool();
}

void ApplyHintSettings(QWidget* window, int code)
{
    if (!window)
        return;
    if (auto* form = qobject_cast<TZorvForm*>(window)) {
        if (QWidget* tool = form->ToolPanel())
            tool->setProperty("HideHints", !ToolBarHints);
    }
    window->setProperty("HideHints", !FieldHints);
    SendRefresh(window, code);
}

QList<TZorvForm*> OpenZorvForms()
{
    QList<TZorvForm*> forms;
    for (const QPointer<TZorvForm>& form : OpenForms())
        if (form)
            forms.append(form);
    return forms;
}

void BroadcastToZorvForms(int code)
{
    // The loop runs over a copy because a refresh may open or close windows and change the list; a
    // window destroyed on the way shows up as a null pointer.
    const QList<QPointer<TZorvForm>> forms = OpenForms();
    for (const QPointer<TZorvForm>& form : forms)
        if (form)
            ApplyHintSettings(form, code);
}

QString GetShortHint(const QString& hint)
{
    // The first bar divides the hint: "Save|Store the record" has the short part "Save" and the
    // long part "Store the record". Without a bar both functions return the whole hint.
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString GetLongHint(const QString& hint)
{
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

QString ComposeLongHint(const QString& hint)
{
    const QString shortPart = GetShortHint(hint);
    if (!hint.contains(QLatin1Char('|')))
        return shortPart;
    const QString longPart = GetLongHint(hint);
    // Two lines appear only when the long part adds something: "Save|save" gives just "Save", as
    // the comparison ignores case.
    if (LongHints && !longPart.isEmpty() && shortPart.compare(longPart, Qt::CaseInsensitive) != 0)
        return shortPart + QStringLiteral("\r\n") + longPart;
    return shortPart;
}

namespace {
// The menu cannot select a greyed item, so it sends no status tip for it: the item's hint
// (which says why it is greyed, ShowRightOnItem) goes to the status bar of the menu's
// window while the mouse is over it.
void ShowGreyedItemHint(QMenu* Menu, const QPoint& At)
{
    QAction* item = Menu->actionAt(At);
    if (!item || item->isEnabled() || item->isSeparator() || item->statusTip().isEmpty())
        return;
    // A submenu belongs to its menu: the window is the one the outermost menu belongs to.
    QWidget* owner = Menu;
    while (qobject_cast<QMenu*>(owner))
        owner = owner->parentWidget();
    if (!owner)
        return;
    // The tip goes to the top-level window, where TZorvForm::event takes it up.
    owner = owner->window();
    QStatusTipEvent tip(item->statusTip());
    QCoreApplication::sendEvent(owner, &tip);
}

// Tooltips of the whole program: "short|long" hints, the windows' hint switches.
class TShowHintFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove) {
            if (auto* menu = qobject_cast<QMenu*>(watched))
                ShowGreyedItemHint(menu, static_cast<QMouseEvent*>(event)->position().toPoint());
            // The move is only watched; the menu still needs it for its own highlighting.
            return false;
        }
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        if (auto* menu = qobject_cast<QMenu*>(w)) {
            // A greyed item's hint says why it is greyed; the menu itself shows no tip for it.
            auto* help = static_cast<QHelpEvent*>(event);
            QAction* item = menu->actionAt(help->pos());
            // Returning false leaves enabled items, and greyed ones without a hint, to the menu's
            // own handling.
            if (!item || item->isEnabled() || item->statusTip().isEmpty())
                return false;
            QToolTip::showText(help->globalPos(), ComposeLongHint(item->statusTip()), menu, menu->actionGeometry(item));
            return true;
        }
        // One ancestor with its hints off is enough to silence a control, so the switch on a tool
        // panel covers all the buttons inside it.
        for (QWidget* p = w; p; p = p->parentWidget())
            if (!WindowShowsHints(p))
                return true; // swallowed: hints are off there
        const QString hint = w->toolTip();
        // A hint without a bar is left to Qt's normal tooltip; only the two-part form has to be
        // composed here.
        if (hint.isEmpty() || !hint.contains(QLatin1Char('|')))
            return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ComposeLongHint(hint), w);
        return true;
    }
};
} // namespace

void InstallAppShowHint()
{
    static QPointer<TShowHintFilter> filter;
    // Repeated calls install nothing more. The application owns the filter, and the QPointer turns
    // null when it is deleted.
    if (filter || !qApp)
        return;
    filter = new TShowHintFilter(qApp);
    qApp->installEventFilter(filter);
}

void InitColorScheme(int bitsPerPixel)
{
    // A negative depth means asking the primary screen, with 32 assumed when there is none. A
    // depth of 8 or less takes the second colour of each pair below.
    if (bitsPerPixel < 0) {
        QScreen* screen = QGuiApplication::primaryScreen();
        bitsPerPixel = screen ? screen->depth() : 32;
    }
    const bool rich = bitsPerPixel > 8;
    ViewColor = rich ? 0xFFFFEE : 0xFFFFDF;
    EditColor = rich ? 0xD5FFFF : 0xC6FFFF;
    // This must follow the assignments above, so that modes 0 and 1 on the status bar get the same
    // colours as the windows.
    SetStatusModeColor(0, ViewColor);
    SetStatusModeColor(1, EditColor);
    SetStatusModeColor(2, 0xA2FFA2);
    SetStatusModeColor(3, 0xC6FFFF);
    SetStatusModeColor(4, 0xC6FFFF);
}
