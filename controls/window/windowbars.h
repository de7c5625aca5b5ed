// A data window's tool and status bars: the logged-in user on the status bar, and the View
// menu's Toolbar and Status Bar items that show or hide them.
#pragma once

class QAction;
class QWidget;

// The info panel of the window's own status bar (TZorvStatus "StatusPanel") shows the
// logged-in user's name; nothing for a window that is no TZorvForm or has no status bar.
void ShowUserOnStatusBar(QWidget* Window);
// The View menu's Toolbar and Status Bar items: the check mark flips, the control
// "ToolPanel" or "StatusPanel" is shown or hidden with it, the window lays itself out
// again and shows the user on its status bar.
void ToggleToolPanel(QWidget* Window, QAction* Item);
void ToggleStatusPanel(QWidget* Window, QAction* Item);
// ToggleToolPanel for the item "ToolBar1", else ToggleStatusPanel.
void ToggleBarVisibility(QWidget* Window, QAction* Item);
