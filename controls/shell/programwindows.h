// The program's windows as the lower floors open them: the controls and the analysis and
// administration windows open a work request, the record detail view, the lookup editor,
// the change history and the other windows of the main program through this interface.
// The program implements it once and sets it at start-up; null (as in the database utility
// and in tests that set none) means "not available": the callers then do nothing, and
// leave their commands disabled.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QWidget;
class TDataSet;
class TFilterTable;
class TZorvPrintOptions;

class IProgramWindows
{
public:
    virtual ~IProgramWindows() = default;

    // Opens the work request with the ID in its window ("-1" a new one).
    virtual void ShowWorkRequest(const QString& ID) = 0;
    // Shows the request ID in the work-request window without bringing it forward, when
    // that window is open; nothing otherwise.
    virtual void FollowWorkRequest(const QString& ID) = 0;
    // After the "Record Deleted" box: the work-request window, when it is open, cancels its
    // edit or, browsing, reads its request again, and shows the request it then stands on.
    virtual void LeaveDeletedRequest() = 0;

    // Shows, prints, mails, notifies, saves, opens or copies one record (RecordID) or all
    // records of DataSet through a template (Mode 0 show ... 6 clipboard); EditRecord opens
    // the record shown, Title names the window.
    virtual void ShowRecordDetail(TDataSet* DataSet, const QString& RecordID, const QString& FileName, int Mode,
                                  int Flags, const std::function<void(TDataSet*)>& EditRecord, const QString& Title) = 0;

    // The change history of the request ID: with Show the window is made and brought
    // forward; without, only a window already showing follows ID.
    virtual void OpenChangeHistory(const QString& ID, bool Show) = 0;

    // Opens the lookup window on TableName positioned at Value; Button (may be null) stays
    // pressed while it works.
    virtual void ShowLookupEditor(const QString& TableName, QWidget* Button, const QString& Value) = 0;

    // The project tree of the request ID: with Show the window is made and brought
    // forward; without, only a window already showing follows ID.
    virtual void ShowProjectTree(const QString& ID, bool Show) = 0;

    // The Search dialog (modal; its modal result).
    virtual int ShowSearchDialog() = 0;
    // A new knowledge-base window on the question Text.
    virtual void OpenKnowledgeSearch(const QString& Text) = 0;

    // The grid report window on a copy of a lookup table (the table, not open, becomes the
    // callee's, which frees it): titled Title, sorted on SortField, only the rows of
    // LookupName when given (the shared lookups table) and only active rows when ActiveOnly.
    virtual void OpenLookupReport(TFilterTable* Table, const QString& Title, const QString& SortField,
                                  const QString& LookupName, bool ActiveOnly) = 0;
    // The grid report window on a copy of Table as the caller prepared it (its filters,
    // sorts, shown fields and labels; Table stays the caller's): previewed, or printed with
    // Options when not Preview.
    virtual void OpenTableReport(TFilterTable* Table, const QString& Title, const TZorvPrintOptions* Options,
                                 bool Preview) = 0;

    // Shows the memo field that Control (a data control of the field) edits in the memo
    // viewer Viewer holds, made into it when it holds none; Caption gives the viewer's
    // title, asked again as the record changes. The caller closes the viewer.
    virtual void ShowMemoViewer(QPointer<QWidget>& Viewer, QWidget* Control, const std::function<QString()>& Caption) = 0;
};

// The program's windows, or null.
IProgramWindows* ProgramWindows();
// Sets them (null clears); the object stays the caller's.
void SetProgramWindows(IProgramWindows* Windows);
