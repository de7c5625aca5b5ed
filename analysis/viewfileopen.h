// The open routine of view files, which every view window's "Open..." runs: the open
// dialog, and the chosen file opened in a new window of the kind its extension and content
// name (a list, a crosstab, a chart or a report). It knows all four windows, and each of
// them calls it: any view window opens a file of any kind.
#pragma once

class QString;
class QWidget;

// The open dialog for view files (Kind 0-3 preselects its filter and default extension)
// and the chosen file opened in a new window of its kind; Button (may be null) is shown
// pressed while the dialog is up. Nothing when the user cancels.
void OpenViewFile(QWidget* Button, int Kind);
// Opens Path in a new window of the kind its extension and content name; the window, or
// null (a file that failed: its window has said why and closed).
QWidget* OpenViewFilePath(const QString& Path);
