// The refresh message between the program's windows: the codes, the register of open
// windows by kind (in creation order), and the two broadcasts. Sends are synchronous
// (SendRefresh): the sender goes on once the receiver has refreshed. A window that does
// not handle a code ignores it.
#pragma once

#include <QList>

class QObject;
class TDataSet;

enum TRefreshCode {
    rcViewChanged = 0,             // columns or appearance of a view
    rcSortChanged = 1,             // sort order
    rcDefinitionChanged = 2,       // crosstab definition
    rcRecordSetChanged = 3,        // filters or the initial record set
    rcRulesChanged = 4,            // field rules or the request form layout
    rcUserChanged = 5,             // another user logged in
    rcRecordsChangedElsewhere = 6, // requests changed; the IDs are in ChangedRecords
    rcTargetsChanged = 7,          // the Target lookup table was saved
    rcShowFoundRecord = 8,         // a record search found a match in the open request
    rcLookupValuesChanged = 9,     // lookup values changed
    rcLogTableChanged = 10,        // the engine reported a change of Log
    rcHintsChanged = 11,           // the user's hint options changed
    rcTablePropsChanged = 12,      // lookup-table properties changed
};

// What a registered window is, for the broadcasts.
enum class TWindowKind { Main, List, Crosstab, Report, Chart, Lookup, Request, Rules };

// Registers an open window with its kind; it leaves the register when destroyed.
// Registering again changes the kind and keeps the place.
void RegisterWindow(QObject* Window, TWindowKind Kind);
// The open windows of a kind, in creation order.
QList<QObject*> WindowsOfKind(TWindowKind Kind);
// The first open window of a kind; null when none is open.
QObject* FindWindowOfKind(TWindowKind Kind);

// Sends the code to the main window unless it is Sender, then to every open list window
// that is not Sender, in creation order.
void BroadcastToListWindows(QObject* Sender, int Code, long Param = 0);
// Tells the windows that Table changed. For Log: first the request window (when open),
// then, in creation order, every main, report, list and chart window; for any other
// table every lookup and report window. The window that owns Table never receives it.
void BroadcastTableChange(TDataSet* Table, int Code);
