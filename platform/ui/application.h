// The program's QApplication. No exception may cross Qt's event dispatch: notify() runs
// every event handler under a guard. The silent abort (EAbort) ends the handler quietly;
// any other of the system's exceptions goes to the program-wide handler
// (ApplicationExceptionHook, set by the shell at start-up), or is printed as a warning
// while none is set. Exceptions that are not the system's own are faults and are not
// caught here.
#pragma once

#include <QApplication>
#include <functional>

class Exception;

// The program-wide exception handler (the shell shows the message box). Unset: the
// message goes to the warning output.
extern std::function<void(const Exception& error)> ApplicationExceptionHook;

// Shows a help topic of the program's help file; set by the shell (nothing while unset).
extern std::function<void(int helpContext)> ApplicationHelpHook;
void ShowHelpContext(int helpContext);

// Runs work; the silent abort is swallowed, the system's other exceptions are handed to
// HandleApplicationException. True when work ran to its end.
bool RunGuarded(const std::function<void()>& work);
// Hands an exception to ApplicationExceptionHook (or the warning output).
void HandleApplicationException(const Exception& error);

class TVeskApplication : public QApplication
{
    Q_OBJECT
public:
    TVeskApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
