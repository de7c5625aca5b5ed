// The one message box of the system. It stays on top of every window and comes to the
// front, so messages raised during start-up, from hidden windows or while another
// program is active are never hidden. Tests answer it through TDialogSeam.
#pragma once

#include "platform/ui/dialogseam.h"
#include "platform/ui/msgdlgtypes.h"

#include <QString>

// Shows text (line breaks allowed) under caption and returns the modal result of the
// button pressed: mrOk, mrCancel, mrYes or mrNo (0 for anything else).
// Icon by dialogType: mtWarning and mtCustom exclamation, mtError stop, mtInformation
// information, mtConfirmation question; any other value none.
// Buttons: OK alone, unless Yes or No is in the set (Yes/No); with Cancel in the set,
// Yes/No/Cancel when Yes is in it, else OK/Cancel; mbHelp adds a Help button that does not
// close the box. Abort, Retry, Ignore, All, NoToAll and YesToAll are ignored.
// helpContext is accepted and not used.
int MessageBoxDlg(const QString& caption, const QString& text, int dialogType,
                  TMsgDlgButtons buttons, int helpContext = 0);

// The box the routine above shows for a dialog type and button set: the icon and the
// closing buttons in order. Exposed so that tests and the seam agree on one rule.
TMessageIcon MessageBoxIcon(int dialogType);
QList<TModalResult> MessageBoxButtons(TMsgDlgButtons buttons);
