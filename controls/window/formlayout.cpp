/*
 * Places windows on the screen and keeps their bounds, bars, button size and fonts in the
 * registry. RestoreFormLayout and the two ShowForm functions work out a position from stored
 * values, the screen or sibling windows, then call FitWindowToScreen, which pulls the whole frame
 * into the free area. For a hidden window that fit uses an estimated frame and leaves a one-time
 * helper that repeats it with the real one. RestoreFormLayout also sets the caller's layoutIni, so
 * it has to run before the font and save calls that take this pointer.
 */
#include "controls/window/formlayout.h"

#include "controls/buttons/buttonpanel.h"
#include "controls/grid/customgrid.h"
#include "controls/data/fielddatalink.h"
#include "data/inimemo.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/core/registry.h"
#include "platform/ui/alignlayout.h"
#include "platform/ui/colors.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QWindow>

namespace {

// The longest font name a stored font may give: longer text is no family name (the font
// keeps its own), and matching it against the system's fonts would take seconds.
constexpr int MaxFontNameLength = 255;

// All screens together. The rectangle can start at negative coordinates when a screen stands left
// of or above the primary one, so a centred position needs its left and top added. Without a
// screen 1024 x 768 is assumed.
QRect Desktop()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

// The primary screen alone, panels included. The two ShowForm functions measure against it first;
// FitWindowToScreen then narrows the result to the free area.
QRect Screen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

bool SystemIniBool(const QString& section, const QString& key)
{
    return SystemIniMemo ? SystemIniMemo->ReadBool(section, key, true) : true;
}

// Qt fixes a size by making minimum and maximum equal. A window nobody limited has a minimum of 0
// and a huge maximum, so it counts as resizable.
bool FixedSize(const QWidget* w)
{
    return w->minimumSize() == w->maximumSize();
}

QAction* MenuItem(QWidget* window, const QString& name)
{
    return window->findChild<QAction*>(name);
}

} // namespace

QRect AvailableScreenArea(const QWidget* window)
{
    QScreen* screen = nullptr;
    if (window) {
        const QMargins m = WindowFrameMargins(window);
        const QRect frame(window->pos(), window->size().grownBy(m));
        // The frame's centre picks the screen, so a window lying across two screens belongs to the
        // one that holds its middle. A centre outside all screens gives null, and the window's own
        // screen is used.
        screen = QGuiApplication::screenAt(frame.center());
        if (!screen)
            screen = window->screen();
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QMargins WindowFrameMargins(const QWidget* window)
{
    if (!window)
        return {};
    // Before it is shown a window has no frame: a title bar and 4-pixel borders stand in.
    const int border = 4;
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + border;
    QMargins m(border, title, border, border);
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    // Before creation, or while frame and client area are equal, there is nothing to measure and
    // the estimate stands. Otherwise the larger value wins on each side: with a style title bar of
    // 24 the estimate is 28 on top, so a real 37 gives 37, while a real side border of 0 stays 4.
    if (window->testAttribute(Qt::WA_WState_Created) && frame != client) {
        const QMargins real(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                            frame.bottom() - client.bottom());
        m = QMargins(std::max(m.left(), real.left()), std::max(m.top(), real.top()), std::max(m.right(), real.right()),
                     std::max(m.bottom(), real.bottom()));
    }
    return m;
}

// Example: area 1000 x 700 at 0,0, margins 4 left, right and below and 24 on top, client 300 x 200
// at 900,600. The frame is 308 x 228 and sticks out on the right and below, so it moves to 692,472
// and the client size stays. A client 1200 wide would be cut to 992, the area less both side
// margins.
QRect FitFrameIntoArea(const QRect& Bounds, const QMargins& Frame, const QRect& Area)
{
    QSize client = Bounds.size();
    const int frameWidth = Frame.left() + Frame.right();
    const int frameHeight = Frame.top() + Frame.bottom();
    if (client.width() + frameWidth > Area.width())
        client.setWidth(std::max(1, Area.width() - frameWidth));
    if (client.height() + frameHeight > Area.height())
        client.setHeight(std::max(1, Area.height() - frameHeight));
    QRect frame(Bounds.topLeft(), client.grownBy(Frame));
    // Right and bottom are corrected first, left and top last. Should the frame still be larger
    // than the area, because the client is never cut below 1 pixel, its top-left corner is the one
    // that stays inside.
    if (frame.right() > Area.right())
        frame.moveRight(Area.right());
    if (frame.bottom() > Area.bottom())
        frame.moveBottom(Area.bottom());
    if (frame.left() < Area.left())
        frame.moveLeft(Area.left());
    if (frame.top() < Area.top())
        frame.moveTop(Area.top());
    return {frame.topLeft(), client};
}

namespace {

// Fits a window once more when it first shows: the window manager's frame is known only
// then, and a window the windowing system placed by another rule (a window created before
// it was moved takes its position as the client's, not the frame's) may stand partly off
// the screen.
class TFitWhenShown : public QObject
{
public:
    // The window owns this object, so it also goes away with a window that is never shown.
    explicit TFitWhenShown(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(QStringLiteral("FitWhenShown"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Works in two stages: the widget's Show event is the moment to reach its native window,
        // and that window's first Expose while exposed starts the fit.
        if (watched == m_window && event->type() == QEvent::Show) {
            if (QWindow* handle = m_window->windowHandle())
                handle->installEventFilter(this);
        } else if (watched == m_window->windowHandle() && event->type() == QEvent::Expose
                   && m_window->windowHandle()->isExposed()) {
            // Both filters go before the window is resized and moved, so the fit runs once and
            // later expose events no longer arrive here.
            m_window->removeEventFilter(this);
            watched->removeEventFilter(this);
            if (!m_window->isMaximized() && !m_window->isFullScreen()) {
                const QRect frame = m_window->frameGeometry();
                const QRect area = AvailableScreenArea(m_window);
                if (!area.contains(frame)) {
                    // The margins are measured here instead of taken from WindowFrameMargins,
                    // whose minimum borders could make a window with a thinner frame look larger
                    // than it is.
                    const QMargins margins(m_window->geometry().left() - frame.left(),
                                           m_window->geometry().top() - frame.top(),
                                           frame.right() - m_window->geometry().right(),
                                           frame.bottom() - m_window->geometry().bottom());
                    const QRect fitted = FitFrameIntoArea(QRect(frame.topLeft(), m_window->size()), margins, area);
                    if (fitted.size() != m_window->size()) {
                        const QSize minimum = m_window->minimumSize();
                        m_window->setMinimumSize(std::min(minimum.width(), fitted.width()),
                                                 std::min(minimum.height(), fitted.height()));
                        m_window->resize(fitted.size());
                    }
                    m_window->move(fitted.topLeft());
                }
            }
            // Deleted later, not at once, because this object's own event filter is still running.
            deleteLater();
        }
        // The events are only watched; false lets the window handle them as usual.
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

void FitWindowToScreen(QWidget* window)
{
    if (!window || window->isMaximized() || window->isFullScreen())
        return;
    // The helper has no meta-object of its own, so it is its object name that tells it from the
    // window's other children. Without this check each call on a hidden window would add another
    // helper.
    if (!window->isVisible() && !window->findChild<TFitWhenShown*>(QStringLiteral("FitWhenShown"), Qt::FindDirectChildrenOnly))
        new TFitWhenShown(window);
    const QRect area = AvailableScreenArea(window);
    const QRect fitted = FitFrameIntoArea(QRect(window->pos(), window->size()), WindowFrameMargins(window), area);
    if (fitted.size() != window->size()) {
        // Qt holds a resize to the minimum size, so the minimum is lowered before the resize. It
        // is lowered only as far as the fitted size and is not raised again later.
        const QSize minimum = window->minimumSize();
        if (minimum.width() > fitted.width() || minimum.height() > fitted.height())
            window->setMinimumSize(std::min(minimum.width(), fitted.width()), std::min(minimum.height(), fitted.height()));
        window->resize(fitted.size());
    }
    if (fitted.topLeft() != window->pos())
        window->move(fitted.topLeft());
}

void RestoreBarState(QWidget* window, TRegIniFile* layoutIni, const QString& section, const QString& key,
                     const QString& menuItemName)
{
    // The key does double duty: it is the bar's object name and the name of the stored value. When
    // the menu item or the bar is missing, nothing is read or changed.
    QAction* item = MenuItem(window, menuItemName);
    QWidget* bar = window->findChild<QWidget*>(key);
    if (!item || !bar)
        return;
    const bool def = SystemIniBool(section, key);
    const bool shown = layoutIni ? layoutIni->ReadBool(section, key, def) : def;
    item->setCheckable(true);
    item->setChecked(shown);
    bar->setVisible(shown);
    // The user cannot close the gap of a hidden bar in a fixed-size window, so the window gives
    // the room back itself. A fixed 400 x 300 window with a hidden top bar 30 high becomes a fixed
    // 400 x 270. A bar with another alignment leaves the size as it is.
    if (shown || !FixedSize(window))
        return;
    const TAlign align = GetAlign(bar);
    QSize size = window->size();
    if (align == alTop || align == alBottom)
        size.rheight() -= bar->height();
    else if (align == alLeft || align == alRight)
        size.rwidth() -= bar->width();
    window->setFixedSize(size);
}

void SaveBarState(QWidget* window, TRegIniFile* layoutIni, const QString& section, const QString& key,
                  const QString& menuItemName)
{
    if (!layoutIni)
        return;
    if (QAction* item = MenuItem(window, menuItemName))
        layoutIni->WriteBool(section, key, item->isChecked());
}

void RestoreFormLayout(QWidget* window, TRegIniFile*& layoutIni, const QString& section, bool withSize)
{
    layoutIni = RegistrySettings;
    const QRect desk = Desktop();
    WriteTrace(QStringLiteral("IniOpen"), QStringLiteral("Screen Set"));
    int height = window->height();
    int width = window->width();
    if (withSize && layoutIni) {
        height = layoutIni->ReadInteger(section, QStringLiteral("Height"), height);
        width = layoutIni->ReadInteger(section, QStringLiteral("Width"), width);
    }
    // The middle of the desktop is the default for a window with no stored position: 320 x 200 on
    // 1024 x 768 at 0,0 gives left 352, top 284.
    int top = (desk.height() - height) / 2 + desk.top();
    int left = (desk.width() - width) / 2 + desk.left();
    if (layoutIni) {
        top = layoutIni->ReadInteger(section, QStringLiteral("Top"), top);
        left = layoutIni->ReadInteger(section, QStringLiteral("Left"), left);
    }
    WriteTrace(QStringLiteral("IniOpen"), QStringLiteral("Top Left Loaded"));
    if (height > desk.height())
        height = desk.height();
    if (width > desk.width())
        width = desk.width() + 2;
    if (top < desk.top())
        top = desk.top() + 2;
    if (left < desk.left())
        left = desk.left() + 2;
    // A window reaching past the end is centred again, not pushed back by the overlap. On a
    // desktop 768 high starting at 0, a stored top of 700 with height 200 ends at 900, so top
    // becomes 284.
    if (top + height > desk.height())
        top = (desk.height() - height) / 2 + desk.top();
    if (left + width > desk.width())
        left = (desk.width() - width) / 2 + desk.left();
    WriteTrace(QStringLiteral("IniOpen"), QStringLiteral("Top Left Computed"));
    // Left and top place the window's frame, as the class library's bounds do.
    window->resize(width, height);
    window->move(left, top);
    // The frame and the screen's panels take room the desktop rectangle does not know of.
    FitWindowToScreen(window);
    WriteTrace(QStringLiteral("IniOpen"), QStringLiteral("Bounds Set"));
    RestoreBarState(window, layoutIni, section, QStringLiteral("ToolPanel"), QStringLiteral("ToolBar1"));
    WriteTrace(QStringLiteral("IniOpen"), QStringLiteral("ToolBar Restore"));
    RestoreBarState(window, layoutIni, section, QStringLiteral("StatusPanel"), QStringLiteral("StatusBar1"));
    WriteTrace(QStringLiteral("IniOpen"), QStringLiteral("StatusBar Restore"));
    auto* panel = window->findChild<TButtonPanel*>(QStringLiteral("ToolPanel"));
    if (panel && panel->BigButtonMenuItem()) {
        const bool def = SystemIniBool(section, QStringLiteral("LargeButtons"));
        const bool big = layoutIni ? layoutIni->ReadBool(section, QStringLiteral("LargeButtons"), def) : def;
        QAction* item = panel->BigButtonMenuItem();
        item->setCheckable(true);
        // The item first gets the opposite of the wanted state, because the call after it is a
        // toggle and not a setter.
        item->setChecked(!big);
        panel->ToggleBigButtons();
        WriteTrace(QStringLiteral("IniOpen"), QStringLiteral("BigButtons Set"));
    }
    WriteTrace(QStringLiteral("IniOpen"), QStringLiteral("Complete"));
}

void SaveFormLayout(QWidget* window, TRegIniFile* layoutIni, const QString& section, bool withSize)
{
    if (!layoutIni || !window)
        return;
    // A maximised window leaves the stored bounds alone, so the values of its last normal state
    // survive.
    if (!window->isMaximized()) {
        // x and y are the frame's corner while width and height are the client's, the same pairing
        // that move() and resize() take on restore. Mixing in geometry() would shift the window by
        // its frame at every save and restore.
        layoutIni->WriteInteger(section, QStringLiteral("Top"), window->y());
        layoutIni->WriteInteger(section, QStringLiteral("Left"), window->x());
        if (withSize) {
            layoutIni->WriteInteger(section, QStringLiteral("Width"), window->width());
            layoutIni->WriteInteger(section, QStringLiteral("Height"), window->height());
        }
    }
    SaveBarState(window, layoutIni, section, QStringLiteral("ToolPanel"), QStringLiteral("ToolBar1"));
    SaveBarState(window, layoutIni, section, QStringLiteral("StatusPanel"), QStringLiteral("StatusBar1"));
    if (QAction* item = MenuItem(window, QStringLiteral("LargeButtons1")))
        layoutIni->WriteBool(section, QStringLiteral("LargeButtons"), item->isChecked());
}

// A null control gives false, since the casts pass null through. Combo boxes are not among these
// kinds, although ApplyBoldFont does change them.
bool IsFontControl(const QWidget* control)
{
    return qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QTextEdit*>(control)
        || qobject_cast<const TCustomGrid*>(control) || qobject_cast<const QLineEdit*>(control)
        || qobject_cast<const QListWidget*>(control) || qobject_cast<const QAbstractItemView*>(control);
}

// The passed font supplies only the default family and the attributes not stored here. Size, bold
// and italic fall back to 8, false and false, so a section without values still changes a 12-point
// bold font to 8 points, not bold. The colour is read and written through the pointer: its value
// on entry is the default.
QFont ReadRegistryFont(TRegIniFile* layoutIni, const QString& section, const QFont& font, const QString& prefix,
                       int* color)
{
    QFont f = font;
    if (!layoutIni)
        return f;
    const QString name = layoutIni->ReadString(section, prefix + QStringLiteral(".FontName"), f.family());
    if (!name.isEmpty() && name.size() <= MaxFontNameLength)
        f.setFamily(name);
    if (color)
        *color = layoutIni->ReadInteger(section, prefix + QStringLiteral(".FontColor"), *color);
    int size = layoutIni->ReadInteger(section, prefix + QStringLiteral(".FontSize"), 8);
    // 64 is the largest size taken: 64 stays 64, 65 becomes 8, and zero or a negative number
    // becomes 1, as Qt refuses point sizes that are not positive.
    f.setPointSize(size > 64 ? 8 : std::max(size, 1));
    f.setBold(layoutIni->ReadBool(section, prefix + QStringLiteral(".FontBold"), false));
    f.setItalic(layoutIni->ReadBool(section, prefix + QStringLiteral(".FontItalic"), false));
    return f;
}

// The values are written as they are; the limits on name and size apply on reading only. The key
// suffixes have to match those in ReadRegistryFont.
void WriteRegistryFont(TRegIniFile* layoutIni, const QString& section, const QFont& font, const QString& prefix,
                       int color)
{
    if (!layoutIni)
        return;
    layoutIni->WriteString(section, prefix + QStringLiteral(".FontName"), font.family());
    layoutIni->WriteInteger(section, prefix + QStringLiteral(".FontColor"), color);
    layoutIni->WriteInteger(section, prefix + QStringLiteral(".FontSize"), font.pointSize());
    layoutIni->WriteBool(section, prefix + QStringLiteral(".FontBold"), font.bold());
    layoutIni->WriteBool(section, prefix + QStringLiteral(".FontItalic"), font.italic());
}

// The INI text counterpart of ReadRegistryFont, with the same keys, defaults and limits. A change
// to one belongs in the other as well, or the same stored font would read differently from the two
// places.
QFont ReadMemoFont(TIniMemo* memo, const QString& section, const QFont& font, const QString& prefix, int* color)
{
    QFont f = font;
    if (!memo)
        return f;
    const QString name = memo->ReadString(section, prefix + QStringLiteral(".FontName"), f.family());
    if (!name.isEmpty() && name.size() <= MaxFontNameLength)
        f.setFamily(name);
    if (color)
        *color = memo->ReadInteger(section, prefix + QStringLiteral(".FontColor"), *color);
    const int size = memo->ReadInteger(section, prefix + QStringLiteral(".FontSize"), 8);
    f.setPointSize(size > 64 ? 8 : std::max(size, 1));
    f.setBold(memo->ReadBool(section, prefix + QStringLiteral(".FontBold"), false));
    f.setItalic(memo->ReadBool(section, prefix + QStringLiteral(".FontItalic"), false));
    return f;
}

void WriteMemoFont(TIniMemo* memo, const QString& section, const QFont& font, const QString& prefix, int color)
{
    if (!memo)
        return;
    memo->WriteString(section, prefix + QStringLiteral(".FontName"), font.family());
    memo->WriteInteger(section, prefix + QStringLiteral(".FontColor"), color);
    memo->WriteInteger(section, prefix + QStringLiteral(".FontSize"), font.pointSize());
    memo->WriteBool(section, prefix + QStringLiteral(".FontBold"), font.bold());
    memo->WriteBool(section, prefix + QStringLiteral(".FontItalic"), font.italic());
}

// The control's object name is the key prefix, so renaming a control orphans its stored font, and
// two controls of one name in a section share it. The present colour goes in as the default and is
// set again when none is stored.
void RestoreControlFont(TRegIniFile* layoutIni, const QString& section, QWidget* control)
{
    if (!control || !layoutIni || !IsFontControl(control))
        return;
    int color = WidgetFontColor(control);
    control->setFont(ReadRegistryFont(layoutIni, section, control->font(), control->objectName(), &color));
    SetWidgetFontColor(control, color);
}

void SaveControlFont(TRegIniFile* layoutIni, const QString& section, QWidget* control)
{
    if (section.isEmpty() || !control || !layoutIni || !IsFontControl(control))
        return;
    WriteRegistryFont(layoutIni, section, control->font(), control->objectName(), WidgetFontColor(control));
}

namespace {

// A window that nothing has placed yet stands in the middle of its screen's free area, not
// in its corner: that is the position it keeps or starts the cascade from.
void CentreUnplacedWindow(QWidget* window)
{
    // Qt sets WA_Moved once move() has been called, so a position restored by RestoreFormLayout is
    // kept.
    if (window->isVisible() || window->testAttribute(Qt::WA_Moved))
        return;
    const QRect area = AvailableScreenArea(window);
    const QMargins frame = WindowFrameMargins(window);
    const QSize whole = window->size().grownBy(frame);
    // A frame larger than the area would give a negative offset; the limit of 0 puts it in the
    // area's corner instead.
    window->move(area.left() + std::max(0, (area.width() - whole.width()) / 2),
                 area.top() + std::max(0, (area.height() - whole.height()) / 2));
}

} // namespace

void ShowFormOnScreen(QWidget* window)
{
    CentreUnplacedWindow(window);
    if (window->isMinimized())
        window->showNormal();
    const QRect screen = Screen();
    QRect r(window->pos(), window->size());
    const int w = r.width();
    const int h = r.height();
    if (w > screen.width())
        r.setWidth(screen.width() - 8);
    // w and h still hold the size before the cut, so a window that was cut is always moved too. On
    // a 1024 x 768 screen, 1200 x 900 at 0,0 becomes 1016 x 760; left turns 8, top turns -2 and is
    // then raised to 0.
    if (r.left() + w > screen.width())
        r.moveLeft(screen.width() - r.width());
    if (h > screen.height())
        r.setHeight(screen.height() - 8);
    if (r.top() + h > screen.height())
        r.moveTop(screen.height() - r.height() - 10);
    if (r.left() < 0)
        r.moveLeft(0);
    if (r.top() < 0)
        r.moveTop(0);
    window->resize(r.size());
    window->move(r.topLeft());
    // For a hidden window this has to come before show(), because only a window not yet visible
    // gets the helper that fits it again with its real frame.
    FitWindowToScreen(window);
    window->show();
}

void ShowFormCascaded(QWidget* window)
{
    CentreUnplacedWindow(window);
    const int step = window->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4;
    int maxTop = 0;
    int maxLeft = 0;
    // Starts at -1 because the loop also meets the window itself, which brings it to 0. Afterwards
    // count is the number of other visible windows of the same class.
    int count = -1;
    const char* cls = window->metaObject()->className();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The class names must be equal, so windows of a derived class form a cascade of their
        // own. Hidden windows do not count, except the one about to be shown.
        if (qstrcmp(w->metaObject()->className(), cls) != 0 || (!w->isVisible() && w != window))
            continue;
        maxTop = std::max(maxTop, w->y());
        maxLeft = std::max(maxLeft, w->x());
        ++count;
    }
    // With a title bar of 24 the step is 28: one open window at 100,80 and the new one at 50,60
    // give 128,108. Top and left are maximised separately and may come from different windows.
    // Without siblings the window keeps its own place.
    if (count > 0) {
        maxTop += step;
        maxLeft += step;
    }
    if (window->isMinimized())
        window->showNormal();
    const QRect screen = Screen();
    QRect r(window->pos(), window->size());
    // The remainder brings a cascade that has run off the edge back to the start: 1100 on a screen
    // 1024 wide becomes 76.
    int left = maxLeft % screen.width();
    if (left + r.width() > screen.width()) {
        if (r.width() < screen.width()) {
            // No room at that position, so the offset is counted from the screen's edge instead:
            // the fourth window, 600 wide, with step 28 stands at 84 % 424 = 84. The width test
            // before it keeps the divisor above zero.
            left = (count * step) % (screen.width() - r.width());
        } else {
            r.setWidth(screen.width() - 10);
            left = 0;
        }
    }
    int top = maxTop % screen.height();
    // The second condition keeps the divisor above zero. A window as high as the screen or higher
    // keeps its top here, and its height is left to FitWindowToScreen.
    if (top + r.height() > screen.height() && screen.height() > r.height())
        top = (count * step) % (screen.height() - r.height());
    window->resize(r.size());
    window->move(left, top);
    FitWindowToScreen(window);
    window->show();
}

void CheckMenuItems(const QList<QAction*>& items, bool checked)
{
    for (QAction* item : items) {
        if (!item)
            continue;
        // An item that is not checkable does not report itself as checked, so this comes first.
        item->setCheckable(true);
        item->setChecked(checked);
    }
}

// Only the items follow the control's font here; the font stays as it is. Needed after a font was
// restored or chosen, as the check marks do not follow it by themselves.
void SyncBoldMenuItems(const QWidget* control, const QList<QAction*>& items)
{
    if (control)
        CheckMenuItems(items, control->font().bold());
}

void ApplyBoldFont(QWidget* window, bool bold)
{
    if (!window)
        return;
    // Painting is held back so the fonts change in one go. The earlier state is put back instead
    // of true, so a caller that had already switched updates off keeps them off.
    const bool updates = window->updatesEnabled();
    window->setUpdatesEnabled(false);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool data = dynamic_cast<TDataAwareControl*>(w) || qobject_cast<QLineEdit*>(w)
            || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<TCustomGrid*>(w)
            || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QComboBox*>(w);
        // Parts of a combo (its line edit, its list) follow the combo.
        if (!data || qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        // Only the weight changes; each control keeps its own family, size and slant.
        QFont f = w->font();
        f.setBold(bold);
        w->setFont(f);
    }
    window->setUpdatesEnabled(updates);
}

void ToggleBoldFont(QWidget* window, const QList<QAction*>& items)
{
    if (items.isEmpty() || !items.first())
        return;
    const bool bold = !items.first()->isChecked();
    CheckMenuItems(items, bold);
    ApplyBoldFont(window, bold);
}

void SetStayOnTop(QWidget* window, bool on)
{
    if (!window)
        return;
    // Changing a window flag hides the window in Qt, so visibility is read beforehand and a
    // visible window is shown again. A hidden one stays hidden.
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible)
        window->show();
}
