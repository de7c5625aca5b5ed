/*
 * Gives a window default and cancel buttons by filtering the key presses that reach the window
 * itself. Of finds or creates the window's single dispatcher, the setters name its buttons, and
 * eventFilter passes unmodified keys to DialogKey.
 */
#include "platform/ui/dialogkeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

TDialogKeys::TDialogKeys(QWidget* window) : QObject(window)
{
    setObjectName(QStringLiteral("DialogKeys"));
    window->installEventFilter(this);
}

TDialogKeys* TDialogKeys::Of(QWidget* window)
{
    if (!window)
        return nullptr;
    // Only direct children are searched, so a dispatcher belonging to a nested window is not taken
    // for this one's.
    if (auto* keys = window->findChild<TDialogKeys*>(QString(), Qt::FindDirectChildrenOnly))
        return keys;
    return new TDialogKeys(window);
}

void TDialogKeys::SetDefaultButton(QAbstractButton* button)
{
    m_default = button;
}

void TDialogKeys::SetCancelButton(QAbstractButton* button)
{
    m_cancel = button;
}

bool TDialogKeys::DialogKey(int key)
{
    QAbstractButton* button = nullptr;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        button = m_default;
    else if (key == Qt::Key_Escape)
        button = m_cancel;
    // A destroyed button reads as null through its QPointer and counts as none.
    if (!button || !button->isVisibleTo(button->window()) || !button->isEnabled())
        return false;
    button->click();
    return true;
}

bool TDialogKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == parent()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, which must not count as a modifier.
        const auto mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier && DialogKey(key->key())) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
