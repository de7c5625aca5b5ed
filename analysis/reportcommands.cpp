/*
 * Builds a window's menu commands and the tool bar buttons that mirror them. A button is a second
 * QAction: its click triggers the menu's action, and each change of that action is copied back, so
 * the command's state has one owner.
 */
#include "analysis/reportcommands.h"

#include "controls/buttons/commandcatalog.h"
#include "controls/shell/commandactions.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

QAction* AddReportCommand(QWidget* Window, QMenu* Menu, TCommandId Id, const QString& Caption, const QString& Hint,
                          const QKeySequence& Key)
{
    QAction* a = NewCommandAction(Window, Id, Menu, Caption, Hint.isEmpty() ? TItemHint::Catalogue : TItemHint::None);
    // The item's hint is the status bar's; the tool bar's buttons take it as their tip.
    a->setToolTip(QString());
    if (!Hint.isEmpty())
        a->setStatusTip(Hint);
    if (!Key.isEmpty())
        a->setShortcut(Key);
    return a;
}

QAction* AddReportButton(QToolBar* Bar, QAction* Action, const QString& Caption, TCommandId Picture,
                         const QString& Hint)
{
    Bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Bar->setIconSize(QSize(16, 16));
    QAction* b = Bar->addAction(CommandIcon(Picture), Caption);
    b->setToolTip(Hint.isEmpty() ? Action->statusTip() : Hint);
    b->setCheckable(Action->isCheckable());
    b->setChecked(Action->isChecked());
    b->setEnabled(Action->isEnabled());
    b->setVisible(Action->isVisible());
    // Clicking a checkable button toggles the button first; the action then toggles itself, and
    // its changed signal sets the button to the action's state. setChecked does not emit
    // triggered, so the two connections cannot loop.
    QObject::connect(b, &QAction::triggered, Action, [Action] { Action->trigger(); });
    QObject::connect(Action, &QAction::changed, b, [b, Action] {
        b->setEnabled(Action->isEnabled());
        b->setChecked(Action->isChecked());
        b->setVisible(Action->isVisible());
    });
    return b;
}
