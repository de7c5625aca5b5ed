// A window's commands as actions: a command of the catalogue made into the window's menu
// item (its object name, caption, shortcut, hint and help context from the catalogue), run
// and enabled by the window's answers, and the tool buttons that are views of the same
// action, so a button and its menu item cannot disagree.
//
// A command runs in the window when the window is an ICommandTarget that takes it; else
// the shell runs it, when the shell has registered the command (the shared menus: Help,
// Tools > Options, Admin, Window). The same holds for whether it is enabled. An action
// asks again each time its menu opens and whenever its window calls UpdateCommandStates.
#pragma once

#include "controls/buttons/commandcatalog.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QObject;
class QWidget;
class TWin97Button;

// What a window answers for its commands.
class ICommandTarget
{
public:
    virtual ~ICommandTarget() = default;
    // Runs the command; false for a command the window leaves to the shell.
    virtual bool RunCommand(TCommandId Id) = 0;
    // Whether the command can run now; no answer for a command the window leaves to the
    // shell.
    virtual std::optional<bool> CommandEnabled(TCommandId Id) const = 0;
};

// A command the shell runs for every window that has its item.
struct TSharedCommand
{
    std::function<void(QWidget* Window)> Run;
    // Unset: always enabled.
    std::function<bool(QWidget* Window)> Enabled;
};
// Registers (or replaces) the shell's handler of a command.
void SetSharedCommand(TCommandId Id, TSharedCommand Command);

// Whether a new item carries the catalogue's hint.
enum class TItemHint { Catalogue, None };

// A new action of the command owned by Window: the catalogue's object name, caption (or
// the window's own caption when it gives one), shortcut, hint (as status tip and tool tip;
// a window's own hints may replace it) and help context (property "HelpContext"). Triggering it runs
// the command; it is enabled by the answers above. Added to Menu when given.
QAction* NewCommandAction(QWidget* Window, TCommandId Id, QMenu* Menu = nullptr, const QString& OwnCaption = QString(),
                          TItemHint Hint = TItemHint::Catalogue);
// The window's action of the command; null when it has none.
QAction* CommandAction(const QObject* Window, TCommandId Id);
// The command of an action made by NewCommandAction; no value for any other action.
std::optional<TCommandId> ActionCommand(const QAction* Action);

// Runs the command in the window or the shell; nothing when neither takes it or it is
// disabled.
void RunWindowCommand(QWidget* Window, TCommandId Id);
// The window's answer, else the shell's; false when neither knows the command.
bool WindowCommandEnabled(QWidget* Window, TCommandId Id);
// The window's actions of the commands take their answers (an action the window set by
// hand keeps its state until then).
void UpdateCommandStates(QWidget* Window, const QList<TCommandId>& Ids);

// The button becomes a view of the action: a click triggers it while it is enabled, and
// the button is enabled exactly when the action is, now and after every change.
void ShowActionOnButton(TWin97Button* Button, QAction* Action);
