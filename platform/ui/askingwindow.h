// Which window asks a question, and keeping the question in front of it: the message box
// and every dialog run through TDialogSeam::ExecModal stand in front of the window that
// asked, also when that window, or another of the program's, is kept on top.
#pragma once

class QWidget;

// The window that asks a question now: the modal window in front, else the active window
// (never Question itself); null when the program has no active window.
QWidget* AskingWindow(const QWidget* Question);
// Puts a question's window in front of the window that asks it: a question without a
// parent becomes the asking window's transient, and while any window of the program stays
// on top the question does too.
void KeepInFrontOfAsker(QWidget& Question);
// The same for a modal window the moment it is shown, however it was opened (QDialog::exec
// of a dialog with or without a parent): it is made the transient of the asking window
// when it has no owner yet, and while another of the program's windows is kept on top it
// is kept on top too, so that it never opens behind one of them. The program's
// application calls it for every modal window it shows.
void KeepModalWindowInFront(QWidget& Window);
