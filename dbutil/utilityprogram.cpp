/*
 * Takes the program from the choice of the Qt platform through the single-copy claim, the host's
 * start-up and the window to the event loop and the teardown. The window is built on the host, so
 * the host must have started without halting; either of them can end the run early with its own
 * exit code.
 */
#include "dbutil/utilityprogram.h"

#include "controls/buttons/commandicons.h"
#include "dbutil/backupform.h"
#include "dbutil/singleinstance.h"
#include "dbutil/utilityhost.h"
#include "platform/ui/application.h"

#include <QFileInfo>
#include <QTimer>
#include <memory>

int RunUtilityProgram(int argc, char** argv, const std::function<void()>& BeforeWindow,
                      const std::function<void(TBackupForm& Form)>& WindowShown)
{
    // Without a display or a chosen platform Qt could not start its GUI, so it draws offscreen.
    // The variable must be set before the application object reads it.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TVeskApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VeskAdm"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.zorvane.VeskAdm"));
    UseProgramIcons();

    TSingleInstance instance(QStringLiteral("VeskAdm"));
    if (!instance.Claim())
        return 0;

    QStringList arguments = QApplication::arguments();
    // takeFirst also removes the program's name, leaving the host only the real arguments.
    const QString programFile =
        QApplication::applicationDirPath() + QLatin1Char('/') + QFileInfo(arguments.takeFirst()).fileName();
    if (BeforeWindow)
        BeforeWindow();
    auto host = std::make_unique<TUtilityHost>(arguments, programFile);
    if (host->Halted())
        return host->ExitCode();
    auto form = std::make_unique<TBackupForm>(*host);
    if (form->Halted())
        return form->ExitCode();
    instance.OnActivate = [&form, &WindowShown] {
        form->BringToFront();
        if (WindowShown)
            WindowShown(*form);
    };
    form->show();
    // The zero timer delays the call until the event loop runs; with the form as context it is
    // dropped if the form goes first.
    if (WindowShown)
        QTimer::singleShot(0, form.get(), [&form, &WindowShown] { WindowShown(*form); });
    const int code = RunEventLoop();
    // The handler refers to form, so it is removed before the window is destroyed, and the window
    // goes before its host.
    instance.OnActivate = nullptr;
    form.reset();
    host.reset();
    return code;
}
