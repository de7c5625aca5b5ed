// The program's QApplication. No exception may cross Qt's event dispatch: notify() runs
// every event handler under a guard. The silent abort (EAbort) ends the handler quietly;
// any other error goes to the program host's handler (hostservices.h), or is printed as a
// warning while there is no host. An exception that is
// not the system's own (a fault) is shown with its text the same way: the program goes on.
//
// notify() does not cover everything Qt runs. Qt emits some signals while it handles the
// window system's own events, outside any event's delivery: QApplication::focusChanged
// and QGuiApplication::focusWindowChanged when a window is activated (a message box
// closing gives the focus back to the window under it), and signals emitted in
// destructors. A slot of such a signal runs its work under RunGuarded (or is made with
// GuardedSlot); RunEventLoop catches what still gets out of the event loop.
#pragma once

#include <QApplication>
#include <concepts>
#include <functional>
#include <utility>

class Exception;

// Shows a help topic of the program's help file through the program's host (nothing
// without one).
void ShowHelpContext(int helpContext);

// Runs work; the silent abort is swallowed, every other exception (the system's own, or a
// standard one as a fault with its text) is handed to HandleApplicationException. True
// when work ran to its end.
bool RunGuarded(const std::function<void()>& work);
// Hands an exception to the program host's handler (or the warning output).
void HandleApplicationException(const Exception& error);

// A slot that runs Slot under RunGuarded, for signals Qt may emit outside an event's
// delivery (see above): connect(qApp, &QApplication::focusChanged, this, GuardedSlot(...)).
template <typename Slot>
auto GuardedSlot(Slot slot)
{
    // Constrained, so that Qt finds how many of the signal's arguments the slot takes.
    return [slot = std::move(slot)](auto&&... args)
        requires std::invocable<const Slot&, decltype(args)...>
    { RunGuarded([&] { slot(args...); }); };
}

// Runs the application's event loop until it ends and returns its code. An error that
// left the loop (raised where no guard was) is shown through the program-wide handler
// and the loop runs on.
int RunEventLoop();

class TVeskApplication : public QApplication
{
    Q_OBJECT
public:
    TVeskApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
