// The OK / Cancel / Help buttons at the foot (or side) of a dialog, made in one place:
// "OK", "Cancel" and the dialog's Help caption ("Help" or "&Help"), children of the
// dialog, named OKButton, CancelButton and HelpButton, added to a row in that order.
// What each button does stays with the dialog, which connects them.
//
// Keyboard: with dbDefaultOK, OK is the dialog's default button (Enter presses it);
// otherwise no button is. With dbNoAutoDefault, no button but the default one takes
// Enter when it has the focus (without it, a focused Cancel or Help takes Enter, Qt's
// rule for dialog buttons). Escape is the dialog's own (QDialog rejects). The captions
// carry no mnemonic but the Help caption's.
#pragma once

#include <QString>

class QBoxLayout;
class QPushButton;
class QWidget;

enum TDlgButtonFlag : unsigned {
    // OK is the default button.
    dbDefaultOK = 1,
    // Only the default button takes Enter when focused.
    dbNoAutoDefault = 2,
    // Each button at least 80 pixels wide.
    dbWide = 4,
    // OK and Cancel say what they do in their tips.
    dbHints = 8,
};

struct TDlgButtons
{
    QPushButton* OK = nullptr;
    QPushButton* Cancel = nullptr;
    QPushButton* Help = nullptr;
    // The row they were added to.
    QBoxLayout* Row = nullptr;
};

// Makes the three buttons on Dialog and adds them to Row.
TDlgButtons AddDlgButtons(QWidget* Dialog, QBoxLayout* Row, const QString& HelpCaption, unsigned Flags);
// A new horizontal row of a stretch and then the three buttons.
TDlgButtons AddDlgButtonRow(QWidget* Dialog, const QString& HelpCaption, unsigned Flags);
