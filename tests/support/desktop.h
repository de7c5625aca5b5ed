// A real desktop for end-to-end tests: an X server of its own (Xvfb on a free display),
// a light window manager (openbox), the program started on it with empty data, config
// and home folders, xdotool to wait for windows and to type, and ImageMagick's import to
// grab the screen. Every process it started is stopped when it goes away.
#pragma once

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
    // Activates a window and sends it keys, DelayMs apart; true when both went through.
    bool Keys(const QString& window, const QStringList& keys, int delayMs = 80);
    // Keys that should open the window Title (of process Pid, or of any process when it is
    // 0), sent again when it did not come: on a busy machine the focus may reach the window
    // after the keys. The window's id, empty when it never came.
    QString KeyForWindow(const QString& window, const QStringList& keys, const QString& title,
                         qint64 pid = 0, int tries = 3);
    // The size of a mapped window as xdotool reports it; empty when unknown.
    QSize WindowSize(const QString& window);
    // Where a mapped window stands on the screen, with its size; empty when unknown.
    QRect WindowGeometry(const QString& window);
    // The title of a window; empty when it is gone.
    QString WindowName(const QString& window);
    // A left click at x, y of the window.
    bool ClickAt(const QString& window, int x, int y);
    // Grabs the whole screen into the kept pictures as Name (a .png file name).
    QString Grab(const QString& name);

private:
    QString Run(const QString& program, const QStringList& arguments, int timeoutMs, bool* ok = nullptr);
    QStringList WindowTitles();

    bool m_ok = false;
    QString m_error;
    QString m_display;
    QString m_home;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

} // namespace vesktest
