/*
 * Defines the hooks as global std::function objects, each empty until something assigns it.
 * Calling an empty one throws std::bad_function_call, so a caller tests it first.
 */
#include "controls/shell/windowopeners.h"

std::function<void(const QString&)> ShowWorkRequestHook;
std::function<void(TDataSet*, const QString&, const QString&, int, int, const std::function<void(TDataSet*)>&,
                   const QString&)>
    ShowRecordDetailHook;
std::function<void(const QString&, QWidget*, const QString&)> ShowLookupEditorHook;
std::function<void(const QString&, bool)> OpenChangeHistoryHook;
std::function<void(const QString&, bool)> ShowProjectTreeHook;
std::function<int()> ShowSearchDialogHook;
std::function<void(const QString&)> OpenKnowledgeSearchHook;
std::function<void(TFilterTable*, const QString&, const QString&, const QString&, bool)> OpenReportWindowHook;
std::function<void(TFilterTable*, const QString&, const TZorvPrintOptions*, bool)> OpenTableReportHook;
// Viewer is passed by reference so that the hook can store a newly made viewer in the caller's own
// pointer.
std::function<void(QPointer<QWidget>&, QWidget*, const std::function<QString()>&)> ShowMemoViewerHook;
