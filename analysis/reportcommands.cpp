#include "analysis/reportcommands.h"
#include "controls/window/menubar.h"

#include "controls/buttons/commandcatalog.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

QAction* AddReportCommand(QMenu* Menu, const QString& Caption, const QString& Hint, QObject* Receiver,
                    std::function<void()> Slot, const QKeySequence& Key)
{
    QAction* a = IsSeparatorCaption(Caption) ? Menu->addSeparator() : Menu->addAction(Caption);
    a->setStatusTip(Hint);
    if (!Key.isEmpty())
        a->setShortcut(Key);
    QObject::connect(a, &QAction::triggered, Receiver, [Slot] { Slot(); });
    return a;
}

QAction* AddReportButton(QToolBar* Bar, QAction* Action, const QString& Caption, const char* Command,
                         const QString& Hint)
{
    Bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    Bar->setIconSize(QSize(16, 16));
    QAction* b = Bar->addAction(CommandIcon(QLatin1String(Command)), Caption);
    b->setToolTip(Hint.isEmpty() ? Action->statusTip() : Hint);
    b->setCheckable(Action->isCheckable());
    b->setChecked(Action->isChecked());
    b->setEnabled(Action->isEnabled());
    b->setVisible(Action->isVisible());
    QObject::connect(b, &QAction::triggered, Action, [Action] { Action->trigger(); });
    QObject::connect(Action, &QAction::changed, b, [b, Action] {
        b->setEnabled(Action->isEnabled());
        b->setChecked(Action->isChecked());
        b->setVisible(Action->isVisible());
    });
    return b;
}
