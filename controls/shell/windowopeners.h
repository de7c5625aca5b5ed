// The few calls that go back up from the controls and from the analysis and admin windows
// to windows of the main program: open a work request, the record detail view, the lookup
// editor. Null until the start-up host sets them; a caller treats null as "not available".
#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QWidget;
class TDataSet;
class TFilterTable;

// Opens the work request with the ID in its window ("-1" a new one).
extern std::function<void(const QString& ID)> ShowWorkRequestHook;

// Shows, prints, mails, notifies, saves, opens or copies one record (RecordID) or all
// records of DataSet through a template (Mode 0 show ... 6 clipboard); EditRecord opens
// the record shown, Title names the window.
extern std::function<void(TDataSet* DataSet, const QString& RecordID, const QString& FileName, int Mode, int Flags,
                          const std::function<void(TDataSet*)>& EditRecord, const QString& Title)>
    ShowRecordDetailHook;

// The change history of the request ID: with Show the window is made and brought forward;
// without, only a window already showing follows ID.
extern std::function<void(const QString& ID, bool Show)> OpenChangeHistoryHook;

// Opens the lookup window on TableName positioned at Value; Button (may be null) stays
// pressed while it works.
extern std::function<void(const QString& TableName, QWidget* Button, const QString& Value)> ShowLookupEditorHook;


// The project tree of the request ID: with Show the window is made and brought forward;
// without, only a window already showing follows ID.
extern std::function<void(const QString& ID, bool Show)> ShowProjectTreeHook;

// The Search dialog (modal; its modal result) and a new knowledge-base window on the
// question Text.
extern std::function<int()> ShowSearchDialogHook;
extern std::function<void(const QString& Text)> OpenKnowledgeSearchHook;

// The grid report window on a copy of a lookup table (the table, not open, goes to the
// hook, which frees it): titled Title, sorted on SortField, only the rows of LookupName when given
// (the shared lookups table) and only active rows when ActiveOnly.
extern std::function<void(TFilterTable* Table, const QString& Title, const QString& SortField,
                          const QString& LookupName, bool ActiveOnly)>
    OpenReportWindowHook;
class TZorvPrintOptions;
// The grid report window on a copy of Table as the caller prepared it (its filters, sorts,
// shown fields and labels; Table stays the caller's): previewed, or printed with Options
// when not Preview.
extern std::function<void(TFilterTable* Table, const QString& Title, const TZorvPrintOptions* Options, bool Preview)>
    OpenTableReportHook;

// Shows the memo field that Control (a data control of the field) edits in the memo viewer
// Viewer holds, made into it when it holds none; Caption gives the viewer's title, asked
// again as the record changes. The caller closes the viewer.
extern std::function<void(QPointer<QWidget>& Viewer, QWidget* Control, const std::function<QString()>& Caption)>
    ShowMemoViewerHook;
