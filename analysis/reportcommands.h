// The menu items and tool bar buttons of the report and chart windows: a command is a
// catalogue action of its window, run and enabled by the window's answers; its button on
// the tool bar has a short caption of its own and follows the action's enabled, checked and
// visible state.
#pragma once

#include "controls/buttons/commandcatalog.h"

#include <QKeySequence>
#include <QString>

class QAction;
class QMenu;
class QToolBar;
class QWidget;

// The window's item of the command in Menu, with the window's own caption and hint (status
// tip) where it gives them, else the catalogue's, and the shortcut Key.
QAction* AddReportCommand(QWidget* Window, QMenu* Menu, TCommandId Id, const QString& Caption = QString(),
                          const QString& Hint = QString(), const QKeySequence& Key = QKeySequence());
// The tool bar's button for Action, with the picture of the command Picture (CommandIcon)
// above its caption; its tool tip is Hint, or the action's hint when empty.
QAction* AddReportButton(QToolBar* Bar, QAction* Action, const QString& Caption, TCommandId Picture,
                         const QString& Hint = QString());
