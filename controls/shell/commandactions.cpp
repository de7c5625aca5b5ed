/*
 * Creates the actions of a window's commands, runs them and keeps their enabled state. A trigger
 * goes to RunCommandNow, which offers the command to the window's ICommandTarget first and then to
 * the shared commands; WindowCommandEnabled asks in the same order. NewCommandAction registers
 * each action under its window, where CommandAction finds it. Nothing here watches for changes in
 * a window, so UpdateCommandStates must be called when the answers may differ; buttons tied by
 * ShowActionOnButton then follow their actions.
 */
#include "controls/shell/commandactions.h"

#include "controls/buttons/win97button.h"
#include "controls/window/popuptextmenu.h"
#include "platform/ui/application.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace {

constexpr const char* CommandProperty = CommandItemProperty;

// The Edit commands work on the window's focused text control through the window's text
// pop-up, made when the window has none yet.
TSharedCommand EditCommand(void (MyPopUpTextMenu::*handler)())
{
    // The pop-up becomes a child of the window, so the next Edit command finds it again and it is
    // destroyed with the window. The null second member means there is no enabled test of its own.
    return {[handler](QWidget* window) {
                auto* popup = window->findChild<MyPopUpTextMenu*>();
                if (!popup)
                    popup = new MyPopUpTextMenu(window);
                (popup->*handler)();
            },
            nullptr};
}

QHash<int, TSharedCommand>& SharedCommands()
{
    // Made on first use, so SetSharedCommand can be called at any time without a set-up step.
    static QHash<int, TSharedCommand> commands = {
        {int(TCommandId::Undo), EditCommand(&MyPopUpTextMenu::UndoClick)},
        {int(TCommandId::Cut), EditCommand(&MyPopUpTextMenu::CutClick)},
        {int(TCommandId::Copy), EditCommand(&MyPopUpTextMenu::CopyClick)},
        {int(TCommandId::Paste), EditCommand(&MyPopUpTextMenu::PasteClick)},
        {int(TCommandId::SelectAll), EditCommand(&MyPopUpTextMenu::SelectAllClick)},
    };
    return commands;
}

ICommandTarget* TargetOf(QWidget* window)
{
    return dynamic_cast<ICommandTarget*>(window);
}

// Runs the command in the window, else in the shell.
void RunCommandNow(QWidget* window, TCommandId id)
{
    // False from RunCommand means the window did not handle the command, and the shared one gets
    // its turn.
    if (ICommandTarget* target = TargetOf(window); target && target->RunCommand(id))
        return;
    const auto it = SharedCommands().constFind(int(id));
    if (it != SharedCommands().constEnd() && it->Run)
        it->Run(window);
}

// The actions made for a window, by command, so that finding one does not walk all of the
// window's children (the windows look their actions up on every change of state). The
// first action made for a command stays its entry while it lives.
QHash<const QObject*, QHash<int, QPointer<QAction>>>& ActionsByWindow()
{
    static QHash<const QObject*, QHash<int, QPointer<QAction>>> windows;
    return windows;
}

void RegisterAction(QWidget* window, TCommandId id, QAction* action)
{
    auto& windows = ActionsByWindow();
    // Tested before the entry is created below, so each window is connected once. The removal
    // matters because the key is a bare address, which a later window could be given again.
    if (!windows.contains(window))
        QObject::connect(window, &QObject::destroyed, [window] { ActionsByWindow().remove(window); });
    // The pointer turns null when its action is deleted, and the next action made for the command
    // then takes the entry.
    QPointer<QAction>& entry = windows[window][int(id)];
    if (!entry)
        entry = action;
}

} // namespace

void SetSharedCommand(TCommandId Id, TSharedCommand Command)
{
    // Replaces an existing entry, so the built-in Edit commands can be overridden as well.
    SharedCommands().insert(int(Id), std::move(Command));
}

QAction* NewCommandAction(QWidget* Window, TCommandId Id, QMenu* Menu, const QString& OwnCaption, TItemHint Hint)
{
    const TCommandEntry& entry = CommandEntry(Id);
    auto* action = new QAction(OwnCaption.isEmpty() ? QLatin1String(entry.Caption) : OwnCaption, Window);
    action->setObjectName(QLatin1String(entry.ObjectName));
    action->setProperty(CommandProperty, int(Id));
    if (entry.Shortcut != QKeyCombination())
        action->setShortcut(QKeySequence(entry.Shortcut));
    const QString hint = QLatin1String(entry.Hint);
    if (!hint.isEmpty() && Hint == TItemHint::Catalogue) {
        action->setStatusTip(hint);
        action->setToolTip(hint);
    }
    if (entry.HelpContext)
        action->setProperty("HelpContext", entry.HelpContext);
    QPointer<QWidget> window(Window);
    QObject::connect(action, &QAction::triggered, action, GuardedSlot([window, Id] {
                         // The action fires only while enabled, however its state was set.
                         if (window)
                             RunCommandNow(window, Id);
                     }));
    // Only a starting value; later changes come through UpdateCommandStates.
    action->setEnabled(WindowCommandEnabled(Window, Id));
    RegisterAction(Window, Id, action);
    if (Menu)
        Menu->addAction(action);
    return action;
}

QAction* CommandAction(const QObject* Window, TCommandId Id)
{
    if (!Window)
        return nullptr;
    const auto made = ActionsByWindow().constFind(Window);
    // An action since moved to another parent no longer counts as this window's, and the search
    // falls through to FindCommandItem.
    if (made != ActionsByWindow().constEnd())
        if (QAction* action = made->value(int(Id)); action && action->parent() == Window)
            return action;
    return FindCommandItem(Window, Id);
}

std::optional<TCommandId> ActionCommand(const QAction* Action)
{
    const QVariant value = Action ? Action->property(CommandProperty) : QVariant();
    if (!value.isValid())
        return std::nullopt;
    return TCommandId(value.toInt());
}

void RunWindowCommand(QWidget* Window, TCommandId Id)
{
    // No action stands in between to block a disabled command, so the state is asked here.
    if (WindowCommandEnabled(Window, Id))
        RunCommandNow(Window, Id);
}

bool WindowCommandEnabled(QWidget* Window, TCommandId Id)
{
    // The window's answer has three values: true or false is final, while an empty one leaves the
    // decision to the shared command.
    if (ICommandTarget* target = TargetOf(Window))
        if (const std::optional<bool> answer = target->CommandEnabled(Id))
            return *answer;
    // An entry without Run counts as no command, and one without Enabled is enabled whenever it
    // exists.
    const auto it = SharedCommands().constFind(int(Id));
    if (it == SharedCommands().constEnd() || !it->Run)
        return false;
    return !it->Enabled || it->Enabled(Window);
}

void UpdateCommandStates(QWidget* Window, const QList<TCommandId>& Ids)
{
    if (!Window)
        return;
    // Commands for which the window has no action are passed over, so one list can serve different
    // windows.
    for (TCommandId id : Ids)
        if (QAction* action = CommandAction(Window, id))
            action->setEnabled(WindowCommandEnabled(Window, id));
}

void ShowActionOnButton(TWin97Button* Button, QAction* Action)
{
    if (!Button || !Action)
        return;
    // The button may outlive the action; the guarded pointer then makes a click do nothing.
    QPointer<QAction> action(Action);
    Button->OnClick = [action](TWin97Button*) {
        if (action && action->isEnabled())
            action->trigger();
    };
    // Set once by hand, since the changed signal reports only later changes.
    Button->setEnabled(Action->isEnabled());
    QPointer<TWin97Button> button(Button);
    QObject::connect(Action, &QAction::changed, Button, [button, action] {
        if (button && action)
            button->setEnabled(action->isEnabled());
    });
}
