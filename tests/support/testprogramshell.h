// A program shell for tests: it records which of the program's windows the shared menus
// asked for, in order ("about", "read-me", "intro:<window title>" ...), and is the
// program's shell for the lifetime of the object (the one before comes back after it).
#pragma once

#include "controls/shell/programshell.h"

#include <QStringList>
#include <QWidget>

namespace vesktest {

class TestProgramShell final : public IProgramShell
{
public:
    TestProgramShell() : m_saved(ProgramShell()) { SetProgramShell(this); }
    ~TestProgramShell() override { SetProgramShell(m_saved); }
    TestProgramShell(const TestProgramShell&) = delete;
    TestProgramShell& operator=(const TestProgramShell&) = delete;

    void ShowIntroForm(QWidget* Window) override
    {
        Opened << QStringLiteral("intro:") + (Window ? Window->windowTitle() : QString());
    }
    void ShowReadMe() override { Opened << QStringLiteral("read-me"); }
    void ShowSystemInformation() override { Opened << QStringLiteral("system-information"); }
    void ShowAboutBox() override { Opened << QStringLiteral("about"); }
    void ShowBackupReminder() override { Opened << QStringLiteral("backup-reminder"); }
    void OpenUserOptions() override { Opened << QStringLiteral("options"); }
    void CustomizeWorkRequest() override { Opened << QStringLiteral("customize-work-request"); }
    void ShowChangeAttachPaths() override { Opened << QStringLiteral("change-attachment-paths"); }

    QStringList Opened;

private:
    IProgramShell* m_saved;
};

} // namespace vesktest
