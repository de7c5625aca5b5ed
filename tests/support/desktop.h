// A real desktop for end-to-end tests: an X server of its own (Xvfb on a free display),
// a light window manager (openbox), the program started on it with empty data, config
// and home folders, xdotool to wait for windows and to type, and ImageMagick's import to
// grab the screen. Every process it started is stopped when it goes away.
#pragma once

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace vesktest {

class Desktop
{
public:
    // Starts the X server and the window manager; Ok() tells whether both run.
    Desktop();
    ~Desktop();
    bool Ok() const { return m_ok; }
    QString Error() const { return m_error; }
    QString Display() const { return m_display; }
    // The empty home folder; XDG_DATA_HOME and XDG_CONFIG_HOME lie below it.
    QString Home() const { return m_home; }

    // Starts a program on the desktop (its own environment: display, home, data, config).
    QProcess& Start(const QString& program, const QStringList& arguments);
    // Waits until a window whose title matches Name is mapped, looking every pollMs (a
    // short poll times a step); its window id, empty after the time-out (Error() then names
    // a screenshot and the windows on screen).
    QString WaitForWindow(const QString& name, int timeoutMs = 30000, int pollMs = 100);
    // The same for the windows of one process (two programs on one desktop show windows of
    // the same titles); no time-out error is kept.
    QString WaitForWindowOf(qint64 pid, const QString& name, int timeoutMs = 30000);
    // Waits until no mapped window's title matches Name; false after the time-out (Error()
    // then names a screenshot and the windows on screen).
    bool WaitForWindowGone(const QString& name, int timeoutMs = 30000);
    // xdotool with the arguments; true on success.
    bool XDoTool(const QStringList& arguments);
    // Whether a window is mapped and viewable on the screen.
    bool Shown(const QString& window);
    // Activates a window and waits until it holds the keyboard: the window manager names it
    // the active window and X's input focus is in it. On a busy machine xdotool's own wait
    // can return before the focus moved, and a key sent then goes to the window left behind
    // or nowhere. False when the window is gone or never took the focus (Error() then
    // names the window that holds it, a message box in front of it for one).
    bool Activate(const QString& window, int timeoutMs = 15000);
    // Activates a window (as Activate) and sends it keys, DelayMs apart; true when both
    // went through.
    bool Keys(const QString& window, const QStringList& keys, int delayMs = 80);
    // Activates a window (as Activate) and types text into it; true when both went through.
    // Typing is never repeated, so the window must hold the keyboard first.
    bool TypeInto(const QString& window, const QString& text, int delayMs = 30);
    // Keys that should open the window Title (of process Pid, or of any process when it is
    // 0), sent again when it did not come while the sending window still stands and takes
    // the focus: on a busy machine the focus may reach the window after the keys. The
    // window's id, empty when it never came.
    QString KeyForWindow(const QString& window, const QStringList& keys, const QString& title,
                         qint64 pid = 0, int tries = 3);
    // Keys that should close the window (a question answered, a dialog left), sent again
    // while that very window still stands and takes the focus. True when it went.
    bool KeyToClose(const QString& window, const QStringList& keys, int tries = 3);
    // Waits until the window of that id is no longer on the screen; false after the time-out.
    bool WaitForHidden(const QString& window, int timeoutMs = 30000);
    // A menu item by the accelerators of its menu and its own: the window activated, the
    // menu's key, a wait for its drop-down to show, the item's keys (a submenu's letters,
    // or Downs and Enter; none leaves the menu open). True when every key went in. The
    // menu's key is pressed again when no drop-down came (a lost menu key did nothing),
    // never the item's.
    bool Menu(const QString& window, const QString& menu, const QStringList& item);
    bool Menu(const QString& window, const QString& menu, const QString& item)
    {
        return Menu(window, menu, QStringList{item});
    }
    // A menu item (as Menu) that should open the window Title (of process Pid, or of any when
    // 0); the whole command is given again when it did not come while the window it was given
    // in still stands and takes the focus. The window's id, empty when it never came.
    QString MenuForWindow(const QString& window, const QString& menu, const QStringList& item, const QString& title,
                          qint64 pid = 0, int tries = 3);
    QString MenuForWindow(const QString& window, const QString& menu, const QString& item, const QString& title,
                          qint64 pid = 0, int tries = 3)
    {
        return MenuForWindow(window, menu, QStringList{item}, title, pid, tries);
    }
    // The size of a mapped window as xdotool reports it; empty when unknown.
    QSize WindowSize(const QString& window);
    // Where a mapped window stands on the screen, with its size; empty when unknown.
    QRect WindowGeometry(const QString& window);
    // The title of a window; empty when it is gone.
    QString WindowName(const QString& window);
    // A left click at x, y of the window (as Click).
    bool ClickAt(const QString& window, int x, int y, int holdMs = 0);
    // A left click where the pointer stands (Count clicks 80 ms apart: 2 for a double click),
    // returning only once the click has got past the window manager (see HoldWindowManager),
    // so that keys sent next reach the window after it. A road shows that a step waits for
    // its click by holding the window manager for HoldMs over it, as a busy machine holds it
    // (the click then fails when the pointer was not frozen meanwhile). False when xdotool
    // failed or the window manager held the click for 60 s (Error() then says so).
    bool Click(int count = 1, int holdMs = 0);
    // Holds the window manager (it stops running) or lets it run again; true when it was
    // done. The window manager takes a click in a window first, to focus and raise it, and
    // the window gets the click only once the window manager has run, while keys go straight
    // to the window that holds the focus: on a busy machine keys sent right after a click can
    // reach the window before the click. A road holds it to show that it waits for what a
    // click did before it types.
    bool HoldWindowManager(bool hold);
    // Grabs the whole screen into the kept pictures as Name (a .png file name).
    QString Grab(const QString& name);

private:
    QString Run(const QString& program, const QStringList& arguments, int timeoutMs, bool* ok = nullptr);
    // Where the pointer stands on the screen; -1, -1 when unknown.
    QPoint PointerAt();
    QStringList WindowTitles();
    // The drop-down and pop-up menus the program of a window shows, and Escape to close them.
    QStringList OpenMenus(const QString& window);
    void CloseMenus(const QString& window);
    QString WaitFor(const QString& title, qint64 pid, int timeoutMs);
    void Note(const QString& text);

    bool m_ok = false;
    QString m_error;
    QString m_display;
    QString m_home;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    bool m_windowManagerHeld = false;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

} // namespace vesktest
