// The program's host for a test (platform/ui/hostservices.h): each answer is a function;
// unset ones do what the callers do without a host (the error to the warning output, a
// login cancelled, no utility). While the object lives it is the program's host; the
// previous one comes back after.
#pragma once

#include "platform/core/exception.h"
#include "platform/ui/hostservices.h"
#include "platform/ui/msgdlgtypes.h"

#include <QDebug>
#include <functional>

namespace vesktest {

class TestProgramHost final : public IProgramHost
{
public:
    TestProgramHost() : m_previous(HostServices()) { SetHostServices(this); }
    ~TestProgramHost() override { SetHostServices(m_previous); }
    TestProgramHost(const TestProgramHost&) = delete;
    TestProgramHost& operator=(const TestProgramHost&) = delete;

    std::function<void(const Exception& Error)> OnException;
    std::function<void()> OnHalt;
    std::function<void(const QString& Text)> OnOpenStatus;
    std::function<void(int Page, const QString& Extra)> OnRunDatabaseUtility;
    std::function<void()> OnRecreateDatabases;
    std::function<int(const QString& RegistryKey, bool Show)> OnExecuteLogin;

    void ApplicationException(const Exception& Error) override
    {
        if (OnException)
            OnException(Error);
        else
            qWarning().noquote() << "Unhandled error:" << Error.Message();
    }
    void ShowHelp(int) override {}
    void HaltProgram() override
    {
        if (OnHalt)
            OnHalt();
    }
    void ShowOpenStatus(const QString& Text) override
    {
        if (OnOpenStatus)
            OnOpenStatus(Text);
    }
    bool CanRunDatabaseUtility() const override { return bool(OnRunDatabaseUtility); }
    void RunDatabaseUtility(int Page, const QString& Extra) override
    {
        if (OnRunDatabaseUtility)
            OnRunDatabaseUtility(Page, Extra);
    }
    void RecreateDatabases() override
    {
        if (OnRecreateDatabases)
            OnRecreateDatabases();
    }
    int ExecuteLogin(const QString& RegistryKey, bool Show) override
    {
        return OnExecuteLogin ? OnExecuteLogin(RegistryKey, Show) : int(mrCancel);
    }

private:
    IProgramHost* m_previous;
};

} // namespace vesktest
