/*
 * Disables the owner and changes the cursor at once, then returns a closure that remembers which
 * of these steps were taken and undoes those alone. Without a GUI application the cursor is left
 * untouched.
 */
#include "controls/shell/ownerbusy.h"

#include "platform/core/busyscope.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

std::function<void()> BeginOwnerBusy(QObject* Owner, int Flags)
{
    QPointer<QWidget> form;
    if (Flags & BusyDisableOwner) {
        auto* widget = qobject_cast<QWidget*>(Owner);
        // An owner already disabled is not recorded, so ending this state does not enable it.
        if (widget && widget->isEnabled()) {
            widget->setEnabled(false);
            form = widget;
        }
    }
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    const bool waitCursor = gui && (Flags & BusyWaitCursor);
    if (waitCursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    bool dropCursor = false;
    if (gui && (Flags & BusyDropCursor)) {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        // A wait cursor on top at the start, even one just set above, is not dropped at the end.
        dropCursor = !(cursor && cursor->shape() == Qt::WaitCursor);
    }
    return [form, waitCursor, dropCursor] {
        if (waitCursor)
            QGuiApplication::restoreOverrideCursor();
        if (dropCursor && QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        if (form)
            form->setEnabled(true);
    };
}
