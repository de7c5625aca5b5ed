// The menu items and tool bar buttons of the report and chart windows: a command is a menu
// action; its button on the tool bar has a short caption of its own and follows the
// action's enabled, checked and visible state.
#pragma once

#include <QKeySequence>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QObject;
class QToolBar;

// A menu item with its hint (status tip) and shortcut; Slot runs in Receiver's lifetime.
QAction* AddReportCommand(QMenu* Menu, const QString& Caption, const QString& Hint, QObject* Receiver,
                    std::function<void()> Slot, const QKeySequence& Key = QKeySequence());
// The tool bar's button for Action, with the picture of Command (CommandIcon) above its
// caption; its tool tip is Hint, or the action's hint when empty.
QAction* AddReportButton(QToolBar* Bar, QAction* Action, const QString& Caption, const char* Command,
                         const QString& Hint = QString());
