// The way into an in-process road through the program: the start-up host and the work data
// on a server directory, the login dialog answered through the dialog seam, and the main
// window shown with the welcome screen of a first run closed. What a test set up before
// (other registry sections, hooks of its own) stays as it was.
#pragma once

#include "app/main/introform.h"
#include "app/main/timform.h"
#include "app/startup/loginform.h"
#include "app/program/programhooks.h"
#include "app/startup/programhost.h"
#include "services/workdata.h"
#include "data/shell/appglobals.h"
#include "platform/core/registry.h"
#include "platform/ui/dialogseam.h"
#include "services/workdata.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <gtest/gtest.h>

#include <memory>

namespace vesktest {

// Members are destroyed in reverse order: the main window first, the start-up host last.
struct InProcessVesk
{
    std::unique_ptr<TProgramHost> Host;
    std::unique_ptr<TWorkData> Work;
    std::unique_ptr<TTimForm> Window;

    // Starts on server and logs in as loginID (empty: the ID the dialog offers, the default
    // user of a new directory). Call through ASSERT_NO_FATAL_FAILURE.
    void LogIn(const QString& server, const QString& loginID = QString())
    {
        TRegIniFile registry;
        registry.EraseSection(QStringLiteral("Login"));
        loginInformation = TLoginInformation();
        InstallProgramHooks();
        Host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
        Work = std::make_unique<TWorkData>();
        TDialogSeam::QueueDialogHandler([loginID](QDialog& dialog) {
            auto& login = static_cast<TLoginForm&>(dialog);
            if (!loginID.isEmpty())
                login.LoginID->setText(loginID);
            login.okButton->click();
            return dialog.result();
        });
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        ASSERT_TRUE(loginInformation.LoggedIn);
    }

    // Shows the main window at size; the welcome screen is closed unless keepWelcome.
    void ShowMain(QSize size = QSize(900, 600), bool keepWelcome = false)
    {
        Window = std::make_unique<TTimForm>();
        Window->resize(size);
        Window->show();
        QApplication::processEvents();
        ASSERT_TRUE(Window->Started());
        if (!keepWelcome && IntroForm())
            IntroForm()->close();
    }

    void Start(const QString& server, QSize size = QSize(900, 600), const QString& loginID = QString())
    {
        ASSERT_NO_FATAL_FAILURE(LogIn(server, loginID));
        ASSERT_NO_FATAL_FAILURE(ShowMain(size));
    }

    // Ends the road in the order the program does: windows, then data, then the host.
    void Stop()
    {
        Window.reset();
        Work.reset();
        Host.reset();
    }
};

} // namespace vesktest
