// Closing the analysis and administration windows, as before another user logs in.
#pragma once

class QWidget;

// Closes the window when it exists and is visible.
void CloseIfVisible(QWidget* Window);
// Closes the Rules Administration and lookup windows when visible, then frees every list,
// crosstab, report and chart window (before another user logs in).
void CloseAnalysisWindows();
