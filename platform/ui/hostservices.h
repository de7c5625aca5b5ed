// What the floors below a program ask of the program's host: the window layer's last catch
// hands it an error, a Help button asks for a help topic, a table that opens shows its
// name in the start-up's status line, a damaged table starts the database utility, a
// rebuilt People table has the databases opened again, a data window whose login has
// ended runs the login again, and a fatal state stops the program. Each program sets its
// host once as it starts (Vesk: its wiring, programs/vesk_main.cpp; VeskAdm: the
// utility's host); null (tests that set none) means "no host": each caller then does what
// it says below.
#pragma once

#include <QString>

class Exception;

class IProgramHost
{
public:
    virtual ~IProgramHost() = default;

    // The program's exception handler (the host shows the message box). Without a host the
    // message goes to the warning output.
    virtual void ApplicationException(const Exception& Error) = 0;
    // Shows a help topic of the program's help file. Without a host nothing.
    virtual void ShowHelp(int HelpContext) = 0;
    // Stops the program at once. Without a host the process ends.
    virtual void HaltProgram() = 0;
    // Shows Text ("Opening <table>") in the start-up's status line while that line is
    // visible. Without a host nothing.
    virtual void ShowOpenStatus(const QString& Text) = 0;
    // True when this program can start the database utility; RunDatabaseUtility starts it
    // with a page number and extra switches ("/Repair"). Without a host it cannot.
    virtual bool CanRunDatabaseUtility() const = 0;
    virtual void RunDatabaseUtility(int Page, const QString& Extra) = 0;
    // Opens the program's databases again. Without a host nothing.
    virtual void RecreateDatabases() = 0;
    // Runs the login (RegistryKey: where the last login name is kept; Show: the dialog
    // shows even when the settings would log in silently) and gives the dialog's result.
    // Without a host: mrCancel.
    virtual int ExecuteLogin(const QString& RegistryKey, bool Show) = 0;
};

// The program's host; null until the program sets it.
IProgramHost* HostServices();
void SetHostServices(IProgramHost* Host);
