#include "platform/ui/application.h"

#include "platform/core/exception.h"
#include "platform/ui/askingwindow.h"
#include "platform/ui/hostservices.h"

#include <QDebug>
#include <QWidget>
#include <exception>

void ShowHelpContext(int helpContext)
{
    if (IProgramHost* host = HostServices())
        host->ShowHelp(helpContext);
}

void HandleApplicationException(const Exception& error)
{
    if (IProgramHost* host = HostServices()) {
        host->ApplicationException(error);
        return;
    }
    qWarning().noquote() << "Unhandled error:" << error.Message();
}

bool RunGuarded(const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const EAbort&) {
        // The silent abort has done its job once it unwound the handler.
    } catch (const Exception& error) {
        HandleApplicationException(error);
    } catch (const std::exception& fault) {
        // Not one of the system's errors: a fault, but the user's work is still open.
        HandleApplicationException(Exception(QString::fromLocal8Bit(fault.what())));
    }
    return false;
}

int RunEventLoop()
{
    for (;;) {
        int code = 0;
        if (RunGuarded([&] { code = QApplication::exec(); }))
            return code;
    }
}

TVeskApplication::TVeskApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool TVeskApplication::notify(QObject* receiver, QEvent* event)
{
    // A modal window (a dialog run with exec, a message box) comes up in front of the
    // program's other windows, also of one kept on top.
    if (event->type() == QEvent::Show && receiver->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(receiver);
        if (widget->isWindow() && widget->isModal())
            RunGuarded([widget] { KeepModalWindowInFront(*widget); });
    }
    bool result = false;
    if (!RunGuarded([&] { result = QApplication::notify(receiver, event); }))
        return true; // the event was handled, if unsuccessfully: do not pass it further
    return result;
}
