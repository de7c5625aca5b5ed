#include "platform/ui/application.h"

#include "platform/core/exception.h"

#include <QDebug>

std::function<void(const Exception& error)> ApplicationExceptionHook;
std::function<void(int helpContext)> ApplicationHelpHook;

void ShowHelpContext(int helpContext)
{
    if (ApplicationHelpHook)
        ApplicationHelpHook(helpContext);
}

void HandleApplicationException(const Exception& error)
{
    if (ApplicationExceptionHook) {
        ApplicationExceptionHook(error);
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
    }
    return false;
}

TVeskApplication::TVeskApplication(int& argc, char** argv) : QApplication(argc, argv)
{
}

bool TVeskApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    if (!RunGuarded([&] { result = QApplication::notify(receiver, event); }))
        return true; // the event was handled, if unsuccessfully: do not pass it further
    return result;
}
