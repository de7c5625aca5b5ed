/*
 * Runs GUI programs on a virtual X display with a window manager and drives them through
 * command-line tools. The constructor starts Xvfb, then openbox, and both the long-lived programs
 * and the one-shot tools get the same environment, pointing at that display and a temporary home.
 * Input goes through Activate, which confirms the focus before keys are sent, and results are seen
 * by polling the X server until a window shows, hides or times out. Windows are passed around as
 * the id text xdotool prints. Many failing steps leave their reason in m_error, though some waits
 * just return an empty id.
 */
#include "desktop.h"

#include "pictures.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>
#include <signal.h>

namespace vesktest {

namespace {

// Starts from the test's own environment, so PATH and the like carry over, and changes only what
// ties a program to a display or to the user's settings.
QProcessEnvironment DesktopEnvironment(const QString& display, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    // Home and both XDG folders move together: an XDG variable inherited from the user's session
    // would otherwise win over the new HOME, and programs would read and write the user's real
    // files.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    // A Qt platform forced on the test process, such as offscreen, would keep its child programs
    // from opening X windows. An inherited Wayland display could likewise draw them to the host's
    // session instead of Xvfb.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

} // namespace

// Each stage needs the one before it, and a failed stage returns early with m_error set. m_ok
// turns true only at the very end, so a half-started desktop never counts as usable; the
// destructor copes with either state.
Desktop::Desktop()
{
    m_home = newTempDir(QStringLiteral("home"));
    // The server writes its display number on the pipe handed to it.
    m_server = std::make_unique<QProcess>();
    // Standard output must carry nothing but the display number, while standard error is kept
    // apart for the failure message.
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    // No auto-repeat: on a busy machine a key that xdotool holds a little too long would
    // otherwise be typed again into whatever window has the focus by then.
    m_server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-r")});
    if (!m_server->waitForStarted(10000)) {
        m_error = QStringLiteral("Xvfb did not start: ") + m_server->errorString();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray number;
    // Output may arrive in pieces, so only the newline proves the number complete: "1" followed by
    // "2\n" is display 12, not 1. The loop also ends early when the server exits, rather than
    // waiting out the 20 s.
    while (!number.contains('\n') && clock.elapsed() < 20000 && m_server->state() == QProcess::Running) {
        m_server->waitForReadyRead(500);
        number += m_server->readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        m_error = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(m_server->readAllStandardError());
        return;
    }
    // The trailing newline is trimmed and a colon put in front, so "12\n" becomes ":12", the form
    // DISPLAY takes.
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    m_windowManager = std::make_unique<QProcess>();
    m_windowManager->setProcessEnvironment(DesktopEnvironment(m_display, m_home));
    // A window mapped while the window manager is still starting can be left unmapped and
    // unmanaged, so programs start only once it has run its start-up command.
    const QString ready = m_home + QStringLiteral("/wm-ready");
    // openbox runs the start-up command itself, so the appearance of the marker file is the sign
    // that the loop below waits for.
    m_windowManager->start(QStringLiteral("openbox"), {QStringLiteral("--startup"), QStringLiteral("touch ") + ready});
    if (!m_windowManager->waitForStarted(10000)) {
        m_error = QStringLiteral("openbox did not start: ") + m_windowManager->errorString();
        return;
    }
    clock.restart();
    while (!QFileInfo::exists(ready) && clock.elapsed() < 30000 && m_windowManager->state() == QProcess::Running)
        QThread::msleep(20);
    if (!QFileInfo::exists(ready)) {
        m_error = QStringLiteral("openbox did not finish starting: ")
                  + QString::fromLocal8Bit(m_windowManager->readAllStandardError());
        return;
    }
    m_ok = true;
}

// Programs stop first, while their display and window manager still exist, and the X server goes
// last because the others are its clients.
Desktop::~Desktop()
{
    // Does nothing for a process that was never created or has already ended. Otherwise it asks
    // politely, and kills only after 5 s without an exit.
    auto stop = [](QProcess* process) {
        if (!process || process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    };
    for (auto& program : m_programs)
        stop(program.get());
    // A process halted by SIGSTOP doesn't act on SIGTERM until it is continued, so a window
    // manager still held must be let run before it is asked to end.
    HoldWindowManager(false);
    stop(m_windowManager.get());
    stop(m_server.get());
}

// The process stays owned by m_programs until the desktop is destroyed. The returned reference
// survives later calls because the container holds pointers, not the processes themselves. A
// failed start is not reported here; the caller can see it in the returned process.
QProcess& Desktop::Start(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(DesktopEnvironment(m_display, m_home));
    process->start(program, arguments);
    process->waitForStarted(10000);
    m_programs.push_back(std::move(process));
    return *m_programs.back();
}

// Waits for the program to end and returns its trimmed standard output, even when it failed or was
// killed at the timeout. Callers who must tell an empty answer from a failure pass ok.
QString Desktop::Run(const QString& program, const QStringList& arguments, int timeoutMs, bool* ok)
{
    QProcess process;
    process.setProcessEnvironment(DesktopEnvironment(m_display, m_home));
    process.start(program, arguments);
    const bool finished = process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(2000);
    }
    // All three conditions count: ended in time, not crashed, and exit code 0. A program that
    // could not be started fails the first one.
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

bool Desktop::XDoTool(const QStringList& arguments)
{
    bool ok = false;
    Run(QStringLiteral("xdotool"), arguments, 20000, &ok);
    return ok;
}

void Desktop::Note(const QString& text)
{
    // A step taken again is worth knowing when a road runs slowly.
    std::fprintf(stderr, "desktop: %s\n", qPrintable(text));
}

// True only for a window that is mapped along with all its ancestors. xwininfo fails for a
// destroyed window, so hidden and gone both give false, which the waiting methods rely on.
bool Desktop::Shown(const QString& window)
{
    bool ok = false;
    const QString info = Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}, 5000, &ok);
    return ok && info.contains(QLatin1String("Map State: IsViewable"));
}

// Returns true only once the window is both the active one and the holder of the X focus. It gives
// up at once if the window isn't shown, without touching m_error, and otherwise keeps trying until
// the timeout, with at least one try.
bool Desktop::Activate(const QString& window, int timeoutMs)
{
    // The answers below are compared as text, so the id is first brought to the plain decimal form
    // that xdotool prints.
    const QString id = QString::number(window.toULongLong());
    QElapsedTimer clock;
    clock.start();
    do {
        if (!Shown(window))
            return false;
        // xdotool waits for the window manager's word; the X focus may follow a moment later.
        bool activated = false;
        Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, 5000,
            &activated);
        // Polls for about a second, 20 times with 50 ms between, before asking the window manager
        // again. Without a successful activation the loop is skipped.
        for (int i = 0; activated && i < 20; ++i) {
            if (Run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, 5000) == id
                && Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}, 5000) == id)
                return true;
            QThread::msleep(50);
        }
        QThread::msleep(100);
    } while (clock.elapsed() < timeoutMs);
    // The last query uses -f, which names the exact window with the focus. Without it, xdotool
    // climbs to a parent that has a window class, which could hide a focused child window.
    m_error = QStringLiteral("window ") + window + QStringLiteral(" (") + WindowName(window)
              + QStringLiteral(") never took the focus; active ")
              + Run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, 5000) + QStringLiteral(" (")
              + Run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, 5000)
              + QStringLiteral("), focus ")
              + Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")}, 5000);
    return false;
}

// With no keys this only activates the window, since xdotool would reject an empty key command.
// False means the keys weren't sent or xdotool failed.
bool Desktop::Keys(const QString& window, const QStringList& keys, int delayMs)
{
    return Activate(window)
           && (keys.isEmpty()
               || XDoTool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)} + keys));
}

// Typing has to fit in the 20 s that XDoTool allows: at a delay of 50 ms, the delays for 400
// characters alone use that up.
bool Desktop::TypeInto(const QString& window, const QString& text, int delayMs)
{
    return Activate(window)
           && XDoTool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text});
}

// A pid of 0 accepts a window of any program. The two ways differ on timeout: without a pid,
// m_error and a screen picture are left behind; with one, only the empty id comes back.
QString Desktop::WaitFor(const QString& title, qint64 pid, int timeoutMs)
{
    return pid ? WaitForWindowOf(pid, title, timeoutMs) : WaitForWindow(title, timeoutMs);
}

// Returns the id of the awaited window, or an empty string when it never came.
QString Desktop::KeyForWindow(const QString& window, const QStringList& keys, const QString& title, qint64 pid,
                              int tries)
{
    for (int i = 0; i < tries; ++i) {
        // Keys go only to the window itself holding the focus: one gone (or behind a window
        // of its own) already took them, and the awaited window may just be slow to come.
        const bool sent = Keys(window, keys);
        // Early tries wait briefly, as the keys may have been lost; the last waits long for a slow
        // program. With 3 tries the waits are 15, 15 and 60 s. Keys that could not be sent get the
        // long wait too, because no further try follows.
        const int timeoutMs = sent && i + 1 < tries ? 15000 : 60000;
        const QString id = WaitFor(title, pid, timeoutMs);
        if (!id.isEmpty() || !sent)
            return id;
        Note(QStringLiteral("no \"%1\" after %2 to %3: sent again").arg(title, keys.join(QLatin1Char(' ')), window));
    }
    return QString();
}

// Looks at least once, even with a timeout of 0, and takes a destroyed window as hidden.
bool Desktop::WaitForHidden(const QString& window, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    do {
        if (!Shown(window))
            return true;
        QThread::msleep(100);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

bool Desktop::KeyToClose(const QString& window, const QStringList& keys, int tries)
{
    for (int i = 0; i < tries; ++i) {
        // Keys also fails when the window has already closed, perhaps from an earlier press that
        // took effect late. That is success here, so the window is looked at before anything is
        // called a failure.
        if (!Keys(window, keys))
            return !Shown(window) || WaitForHidden(window, 60000);
        // A short wait while another try remains, a long one at the end: with 2 tries, 10 s and
        // then 60 s.
        if (WaitForHidden(window, i + 1 < tries ? 10000 : 60000))
            return true;
        Note(QStringLiteral("%1 still there after %2").arg(window, keys.join(QLatin1Char(' '))));
    }
    const QString shot = Grab(QStringLiteral("timeout.png"));
    m_error = QStringLiteral("window ") + window + QStringLiteral(" (") + WindowName(window)
              + QStringLiteral(") still there after ") + keys.join(QLatin1Char(' ')) + QStringLiteral("; screen: ")
              + shot + QStringLiteral("; windows: ") + WindowTitles().join(QStringLiteral(" | "));
    return false;
}

// Lists the visible menu windows of the program that owns the window, found through its process
// id. Without a process id the list is empty, the same as when no menu is open.
QStringList Desktop::OpenMenus(const QString& window)
{
    QStringList menus;
    const QString pid = Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), window}, 5000);
    if (pid.isEmpty())
        return menus;
    const QString ids = Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--pid"), pid},
                            5000);
    // A drop-down stands outside the window manager's care; it is not always typed as a
    // menu when it shows again, but tool tips and combo lists always say what they are.
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Override redirect marks windows that the window manager leaves alone, so the program's
        // ordinary windows and dialogs drop out here.
        if (!Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, 5000)
                 .contains(QLatin1String("Override Redirect State: yes")))
            continue;
        const QString type =
            Run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")}, 5000);
        if (!type.contains(QLatin1String("TOOLTIP")) && !type.contains(QLatin1String("COMBO"))
            && !type.contains(QLatin1String("SPLASH")) && !type.contains(QLatin1String("NOTIFICATION")))
            menus << id;
    }
    return menus;
}

// Escape goes to whatever has the focus, so each press is preceded by a check that a menu is still
// open; one press too many could close a dialog. Four rounds allow for nested menus, each press
// closing perhaps just one level.
void Desktop::CloseMenus(const QString& window)
{
    for (int i = 0; i < 4 && !OpenMenus(window).isEmpty(); ++i) {
        XDoTool({QStringLiteral("key"), QStringLiteral("Escape")});
        QThread::msleep(200);
    }
}

// Opens the menu by its key, then sends the item's keys once a drop-down is seen. An empty item
// leaves the menu open and returns true. Up to three presses are made, each given 5 s to bring a
// drop-down.
bool Desktop::Menu(const QString& window, const QString& menu, const QStringList& item)
{
    // A drop-down left open by a try before would take the menu's key as a letter.
    CloseMenus(window);
    for (int i = 0; i < 3; ++i) {
        if (!Activate(window) || !XDoTool({QStringLiteral("key"), menu}))
            return false;
        // The drop-down is a window of the program's own; the item's key waits for it,
        // and the menu's key is pressed again only when none came (a lost key did nothing).
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            if (!OpenMenus(window).isEmpty()) {
                QThread::msleep(100);
                // The item's keys go straight through XDoTool, not Keys, which would activate the
                // main window again while its drop-down is open.
                return item.isEmpty()
                       || XDoTool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")}
                                  + item);
            }
            QThread::msleep(50);
        }
        Note(QStringLiteral("no menu after %1 to %2").arg(menu, window));
    }
    return false;
}

// The menu counterpart of KeyForWindow, with the same waits. Each new try goes through Menu, which
// first closes what the last one left open.
QString Desktop::MenuForWindow(const QString& window, const QString& menu, const QStringList& item, const QString& title,
                               qint64 pid, int tries)
{
    for (int i = 0; i < tries; ++i) {
        const bool sent = Menu(window, menu, item);
        const int timeoutMs = sent && i + 1 < tries ? 15000 : 60000;
        const QString id = WaitFor(title, pid, timeoutMs);
        if (!id.isEmpty() || !sent)
            return id;
        Note(QStringLiteral("no \"%1\" after %2 %3 in %4: given again")
                 .arg(title, menu, item.join(QLatin1Char(' ')), window));
    }
    return QString();
}

QSize Desktop::WindowSize(const QString& window)
{
    return WindowGeometry(window).size();
}

// The order of the lines doesn't matter: moving the left or top edge keeps the size, and setting
// the size keeps the corner. X=10 and WIDTH=800 give columns 10 to 809 either way. If xdotool
// prints nothing, the rectangle stays empty.
QRect Desktop::WindowGeometry(const QString& window)
{
    QRect geometry;
    const QString shell = Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, 10000);
    for (const QString& line : shell.split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("X=")))
            geometry.moveLeft(value.toInt());
        if (line.startsWith(QLatin1String("Y=")))
            geometry.moveTop(value.toInt());
        if (line.startsWith(QLatin1String("WIDTH=")))
            geometry.setWidth(value.toInt());
        if (line.startsWith(QLatin1String("HEIGHT=")))
            geometry.setHeight(value.toInt());
    }
    return geometry;
}

QString Desktop::WindowName(const QString& window)
{
    return Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}, 5000);
}

// The coordinates count from the window's top left corner. The window is not activated first, so
// whatever lies on top at that point gets the click.
bool Desktop::ClickAt(const QString& window, int x, int y, int holdMs)
{
    return XDoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x), QString::number(y)})
        && Click(1, holdMs);
}

// Gives screen coordinates, or -1 for a part that could not be read, which Click takes as unknown.
QPoint Desktop::PointerAt()
{
    bool ok = false;
    const QString shell = Run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")},
                              5000, &ok);
    if (!ok)
        return QPoint(-1, -1);
    int x = -1;
    int y = -1;
    for (const QString& line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("X=")))
            x = line.mid(2).toInt();
        else if (line.startsWith(QLatin1String("Y=")))
            y = line.mid(2).toInt();
    }
    return QPoint(x, y);
}

// Clicks the left button where the pointer stands and returns only when the click has passed the
// window manager and the pointer is back. With holdMs above 0 the window manager is stopped for
// that long, to imitate one that is slow to hand the click on.
bool Desktop::Click(int count, int holdMs)
{
    // While the window manager holds the click its grab freezes the pointer: a move sent after
    // the click is applied only once the click was handed on to the window. So the pointer is
    // moved by a pixel and the click has got past the window manager when it stands there; the
    // move back follows at once.
    const QPoint at = PointerAt();
    if (at.x() < 0 || at.y() < 0) {
        m_error = QStringLiteral("the pointer's place is unknown");
        return false;
    }
    // The hold must be in place before the click is sent; a running window manager could pass it
    // on at once.
    if (holdMs > 0 && !HoldWindowManager(true)) {
        m_error = QStringLiteral("the window manager could not be held");
        return false;
    }
    QStringList click{QStringLiteral("click")};
    if (count > 1)
        click << QStringLiteral("--repeat") << QString::number(count) << QStringLiteral("--delay")
              << QStringLiteral("80");
    click << QStringLiteral("1");
    // One pixel to the left, except at the screen's left edge, where there is no room: (640,300)
    // probes (639,300), but (0,300) probes (1,300).
    const QPoint probe(at.x() > 0 ? at.x() - 1 : at.x() + 1, at.y());
    if (!XDoTool(click)
        || !XDoTool({QStringLiteral("mousemove"), QString::number(probe.x()), QString::number(probe.y())})) {
        // The window manager must not stay stopped after a failed click, or later steps would hang
        // on it.
        HoldWindowManager(false);
        m_error = QStringLiteral("xdotool did not click and move the pointer");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    if (holdMs > 0) {
        // The pointer must stay where it is while the window manager holds the click, or
        // the move tells nothing.
        bool frozen = true;
        while (clock.elapsed() < holdMs) {
            // Once false it stays false, so a single movement during the hold is remembered.
            frozen = frozen && PointerAt() == at;
            QThread::msleep(50);
        }
        // The release stands first in the condition so that it runs whether or not the pointer
        // stayed put.
        if (!HoldWindowManager(false) || !frozen) {
            m_error = frozen ? QStringLiteral("the window manager could not be let run again")
                             : QStringLiteral("the pointer moved while the window manager held the click");
            return false;
        }
        // The 60 s below count from the release, so a long hold doesn't use them up.
        clock.restart();
    }
    while (PointerAt() != probe) {
        if (clock.elapsed() > 60000) {
            m_error = QStringLiteral("the click at %1,%2 did not get past the window manager in 60 s: the pointer "
                                     "stayed frozen")
                          .arg(at.x())
                          .arg(at.y());
            return false;
        }
        QThread::msleep(20);
    }
    return XDoTool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
}

// Stops or continues the window manager process by signal. Asking for the state it is already in
// succeeds without a signal, and the flag changes only after a signal was delivered, so it keeps
// to the real state.
bool Desktop::HoldWindowManager(bool hold)
{
    if (!m_windowManager || m_windowManager->state() != QProcess::Running)
        return false;
    if (hold == m_windowManagerHeld)
        return true;
    if (::kill(pid_t(m_windowManager->processId()), hold ? SIGSTOP : SIGCONT) != 0)
        return false;
    m_windowManagerHeld = hold;
    return true;
}

QStringList Desktop::WindowTitles()
{
    QStringList titles;
    // The name is a pattern, and a single dot matches any title that isn't empty, so untitled
    // windows are left out. A window that closes before its title is read adds an empty entry.
    const QString ids = Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--name"), QStringLiteral(".")},
                            10000);
    for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        titles << Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}, 5000);
    return titles;
}

// The name is matched as a pattern, not as a whole title, so a part of the title is enough. When
// several windows match, the first one xdotool lists is returned.
QString Desktop::WaitForWindow(const QString& name, int timeoutMs, int pollMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        bool ok = false;
        const QString ids = Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                            QStringLiteral("--name"), name},
                                5000, &ok);
        if (ok && !ids.isEmpty())
            return ids.split(QLatin1Char('\n')).first();
        QThread::msleep(pollMs);
    }
    const QString shot = Grab(QStringLiteral("timeout.png"));
    m_error = QStringLiteral("no window \"") + name + QStringLiteral("\" after ") + QString::number(timeoutMs)
              + QStringLiteral(" ms; screen: ") + shot + QStringLiteral("; windows: ")
              + WindowTitles().join(QStringLiteral(" | "));
    return QString();
}

// Needs --all because xdotool otherwise accepts a window that meets just one of the conditions,
// such as another program's window with the same title. It looks at least once and leaves m_error
// alone on timeout.
QString Desktop::WaitForWindowOf(qint64 pid, const QString& name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    do {
        bool ok = false;
        const QString ids = Run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"), name},
                                5000, &ok);
        if (ok && !ids.isEmpty())
            return ids.split(QLatin1Char('\n')).first();
        QThread::msleep(100);
    } while (clock.elapsed() < timeoutMs);
    return QString();
}

bool Desktop::WaitForWindowGone(const QString& name, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // xdotool prints nothing (and fails) when no window matches.
        const QString ids = Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                            QStringLiteral("--name"), name},
                                5000);
        if (ids.isEmpty())
            return true;
        QThread::msleep(100);
    }
    // The picture is taken before the titles are collected, so it shows the screen as close as
    // possible to the moment of the timeout.
    const QString shot = Grab(QStringLiteral("timeout.png"));
    m_error = QStringLiteral("window \"") + name + QStringLiteral("\" still there after ") + QString::number(timeoutMs)
              + QStringLiteral(" ms; screen: ") + shot + QStringLiteral("; windows: ")
              + WindowTitles().join(QStringLiteral(" | "));
    return false;
}

// Captures the whole virtual screen and returns the path to quote in a message: in the folder
// named by VESK_KEEP_PICTURES when that is set, otherwise in the temporary one. A capture that
// can't be read back isn't handed to KeepPicture.
QString Desktop::Grab(const QString& name)
{
    const QString file = newTempDir(QStringLiteral("grab")) + QLatin1Char('/') + name;
    Run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file}, 20000);
    QImage image(file);
    if (!image.isNull())
        KeepPicture(image, name);
    const QString kept = qEnvironmentVariable("VESK_KEEP_PICTURES");
    return kept.isEmpty() ? file : kept + QLatin1Char('/') + name;
}

} // namespace vesktest
