// What the menus every data window shares ask of the program: the windows behind the Help
// menu (welcome screen, Read Me, System Information, About), the Options command of the
// Tools menu and the Admin menu's backup reminder, Customize Work Request and Change
// Attachment Paths. The program implements it once and sets it at start-up; null (as in
// the database utility and in tests that set none) means "not available": those items
// stay disabled.
#pragma once

class QWidget;

class IProgramShell
{
public:
    virtual ~IProgramShell() = default;
    // The welcome screen over Window.
    virtual void ShowIntroForm(QWidget* Window) = 0;
    // The Read Me window, shown whatever the start-up condition says.
    virtual void ShowReadMe() = 0;
    virtual void ShowSystemInformation() = 0;
    virtual void ShowAboutBox() = 0;
    virtual void ShowBackupReminder() = 0;
    // The User Setup dialog for the current user.
    virtual void OpenUserOptions() = 0;
    // The Customize Work Request dialog (after the open request was saved; the request
    // window lays its pages out again afterwards).
    virtual void CustomizeWorkRequest() = 0;
    virtual void ShowChangeAttachPaths() = 0;
};

// The program's shell, or null.
IProgramShell* ProgramShell();
// Sets it (null clears); the object stays the caller's.
void SetProgramShell(IProgramShell* Shell);
