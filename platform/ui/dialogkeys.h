// Dialog keys of the class library: in a window, Enter presses the default button and
// Escape the cancel button, unless the focused control uses the key itself (a multi-line
// editor takes Enter, an open drop-down takes Escape). Qt delivers a key that the focused
// control does not accept to its parents, so the window sees exactly the keys left over.
//
// Usage: TDialogKeys::Of(window)->SetDefaultButton(okButton); ...->SetCancelButton(cancel).
// Any QAbstractButton works, the system's own painted buttons included.
#pragma once

#include <QObject>
#include <QPointer>

#include <QAbstractButton>
class QWidget;

class TDialogKeys : public QObject
{
    Q_OBJECT
public:
    // The dispatcher of a window, created (as a child of it) on first use.
    static TDialogKeys* Of(QWidget* window);

    // The button Enter/Return presses (null: none).
    void SetDefaultButton(QAbstractButton* button);
    QAbstractButton* DefaultButton() const { return m_default; }
    // The button Escape presses (null: none).
    void SetCancelButton(QAbstractButton* button);
    QAbstractButton* CancelButton() const { return m_cancel; }

    // Handles a dialog key: Enter/Return clicks the default button, Escape the cancel
    // button, when that button exists and is visible and enabled. True when a button was
    // clicked (the key is then consumed).
    bool DialogKey(int key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TDialogKeys(QWidget* window);
    QPointer<QAbstractButton> m_default;
    QPointer<QAbstractButton> m_cancel;
};
