// A test's own program windows (IProgramWindows): each opener runs what the test gave it
// and does nothing otherwise. While it lives it stands for the program's windows; the ones
// set before come back when it goes. The start-up host sets the program's own windows, so
// a test that starts one makes its TestWindows afterwards. NoProgramWindows leaves none set
// for its lifetime, as in the database utility.
//   vesktest::TestWindows windows;
//   windows.OnShowWorkRequest = [&](const QString& ID) { opened << ID; };
#pragma once

#include "controls/shell/programwindows.h"
#include "data/filter/filtertable.h"

namespace vesktest {

// Stands in for the program's windows by registering itself through SetProgramWindows, so code
// that reaches them through ProgramWindows() lands in these overrides. An override passes its
// arguments unchanged to the matching std::function member, which the test may assign or replace
// at any time between calls. Unset members are tested first, because calling an empty
// std::function throws std::bad_function_call. Both classes save the earlier pointer on
// construction and set it again on destruction, so scopes may nest but must end in reverse order.
class TestWindows final : public IProgramWindows
{
public:
    TestWindows() : m_before(ProgramWindows()) { SetProgramWindows(this); }
    // With A made first and B second, B's m_before is A. Ending B puts A back, then ending A
    // restores the original; ending A first would let B later register the destroyed A.
    ~TestWindows() override { SetProgramWindows(m_before); }
    // A copy would hold the same m_before, and its destructor would put the earlier windows back
    // while the first object is still in use.
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;

    std::function<void(const QString& ID)> OnShowWorkRequest;
    std::function<void(const QString& ID)> OnFollowWorkRequest;
    std::function<void(TDataSet* DataSet, const QString& RecordID, const QString& FileName, int Mode, int Flags,
                       const std::function<void(TDataSet*)>& EditRecord, const QString& Title)>
        OnShowRecordDetail;
    std::function<void(const QString& ID, bool Show)> OnOpenChangeHistory;
    std::function<void(const QString& TableName, QWidget* Button, const QString& Value)> OnShowLookupEditor;
    std::function<void(const QString& ID, bool Show)> OnShowProjectTree;
    std::function<int()> OnShowSearchDialog;
    std::function<void(const QString& Text)> OnOpenKnowledgeSearch;
    // Once set, this function owns Table and has to delete it or hand it on, since the override
    // then no longer does.
    std::function<void(TFilterTable* Table, const QString& Title, const QString& SortField, const QString& LookupName,
                       bool ActiveOnly)>
        OnOpenLookupReport;
    std::function<void(TFilterTable* Table, const QString& Title, const TZorvPrintOptions* Options, bool Preview)>
        OnOpenTableReport;
    // Viewer is the caller's own pointer, passed by reference, so the function can store a newly
    // made widget in it; unset, it stays as it was.
    std::function<void(QPointer<QWidget>& Viewer, QWidget* Control, const std::function<QString()>& Caption)>
        OnShowMemoViewer;

    void ShowWorkRequest(const QString& ID) override
    {
        if (OnShowWorkRequest)
            OnShowWorkRequest(ID);
    }
    // Has no function to set, so a test cannot observe this call here.
    void LeaveDeletedRequest() override {}
    void FollowWorkRequest(const QString& ID) override
    {
        if (OnFollowWorkRequest)
            OnFollowWorkRequest(ID);
    }
    void ShowRecordDetail(TDataSet* DataSet, const QString& RecordID, const QString& FileName, int Mode, int Flags,
                          const std::function<void(TDataSet*)>& EditRecord, const QString& Title) override
    {
        if (OnShowRecordDetail)
            OnShowRecordDetail(DataSet, RecordID, FileName, Mode, Flags, EditRecord, Title);
    }
    void OpenChangeHistory(const QString& ID, bool Show) override
    {
        if (OnOpenChangeHistory)
            OnOpenChangeHistory(ID, Show);
    }
    void ShowLookupEditor(const QString& TableName, QWidget* Button, const QString& Value) override
    {
        if (OnShowLookupEditor)
            OnShowLookupEditor(TableName, Button, Value);
    }
    void ShowProjectTree(const QString& ID, bool Show) override
    {
        if (OnShowProjectTree)
            OnShowProjectTree(ID, Show);
    }
    // The caller needs a result even when no function is set, and then gets 0.
    int ShowSearchDialog() override { return OnShowSearchDialog ? OnShowSearchDialog() : 0; }
    void OpenKnowledgeSearch(const QString& Text) override
    {
        if (OnOpenKnowledgeSearch)
            OnOpenKnowledgeSearch(Text);
    }
    void OpenLookupReport(TFilterTable* Table, const QString& Title, const QString& SortField,
                          const QString& LookupName, bool ActiveOnly) override
    {
        if (OnOpenLookupReport)
            OnOpenLookupReport(Table, Title, SortField, LookupName, ActiveOnly);
        else
            delete Table; // the table is the callee's
    }
    void OpenTableReport(TFilterTable* Table, const QString& Title, const TZorvPrintOptions* Options,
                         bool Preview) override
    {
        if (OnOpenTableReport)
            OnOpenTableReport(Table, Title, Options, Preview);
    }
    void ShowMemoViewer(QPointer<QWidget>& Viewer, QWidget* Control, const std::function<QString()>& Caption) override
    {
        if (OnShowMemoViewer)
            OnShowMemoViewer(Viewer, Control, Caption);
    }

private:
    IProgramWindows* m_before;
};

// Registers a null pointer, so ProgramWindows() gives callers nothing to call, whereas a
// TestWindows with no functions set still accepts the calls.
class NoProgramWindows
{
public:
    NoProgramWindows() : m_before(ProgramWindows()) { SetProgramWindows(nullptr); }
    ~NoProgramWindows() { SetProgramWindows(m_before); }
    NoProgramWindows(const NoProgramWindows&) = delete;
    NoProgramWindows& operator=(const NoProgramWindows&) = delete;

private:
    // Not owned: it is only put back, never deleted, so it must outlive this scope. It may itself
    // be null.
    IProgramWindows* m_before;
};

} // namespace vesktest
