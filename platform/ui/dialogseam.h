// The scripted-answer seam of the system's modal dialogs. Every message box, file dialog
// and folder dialog asks the seam first: when a test has queued an answer, the dialog is
// not shown, the request is recorded and the queued answer is returned. Without a queued
// answer the real dialog runs, except on the headless "offscreen" platform, where a modal
// dialog would wait forever: there the request is recorded as unanswered, a warning is
// printed and the dialog returns its "nothing chosen" result (0 or an empty path).
#pragma once

#include "platform/ui/msgdlgtypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

// Which icon a message box showed.
enum TMessageIcon { miNone, miExclamation, miStop, miInformation, miQuestion };

// One message box as it was asked for.
struct TShownMessage
{
    QString Caption;
    QString Text;
    TMessageIcon Icon = miNone;
    QList<TModalResult> Buttons; // the closing buttons shown, in order (e.g. Yes, No, Cancel)
    bool HelpButton = false;
    bool Scripted = false;       // answered from the queue
    int Answer = 0;              // the result returned to the caller
};

enum TFileDialogKind { fdOpenFile, fdOpenFiles, fdSaveFile, fdFolder };

// One file or folder dialog as it was asked for.
struct TShownFileDialog
{
    TFileDialogKind Kind = fdOpenFile;
    QString Caption;
    QString Directory;          // start folder or file name
    QString Filter;
    bool Scripted = false;
    QStringList Answer;         // empty when cancelled
};

class TDialogSeam
{
public:
    // --- used by tests ---
    // Queues the modal result (mrYes, mrOk ...) the next message box returns.
    static void QueueMessageAnswer(int modalResult);
    // Queues the path the next file or folder dialog returns; an empty path cancels.
    static void QueueFileAnswer(const QString& path);
    static void QueueFileAnswers(const QStringList& paths); // for multi-select open
    static void QueueFileCancel();
    // Queues a handler for the next dialog shown through ExecModal: it gets the dialog
    // (set up but not shown), may fill its controls, and returns the modal result.
    static void QueueDialogHandler(std::function<int(QDialog&)> handler);
    // The dialogs asked for since the last Reset, oldest first.
    static QList<TShownMessage> ShownMessages();
    static QList<TShownFileDialog> ShownFileDialogs();
    // Answers still queued (a test that queued too many sees it here).
    static int PendingMessageAnswers();
    static int PendingFileAnswers();
    static int PendingDialogHandlers();
    // Lets unscripted dialogs run for real on the offscreen platform too, for tests that
    // drive the real dialog (with a timer) to check how it looks. Off after Reset.
    static void SetRealDialogsWhenHeadless(bool on);
    // Empties the queues and the records.
    static void Reset();

    // --- used by the real dialogs ---
    // Shows the message in a real box, kept above every window, and returns the closing
    // button pressed (0 for none); Help leaves the box open.
    static int ShowMessageWindow(const TShownMessage& Message);
    // Records the message; returns true and sets answer when one was queued. On the
    // offscreen platform without a queued answer it returns true with answer 0.
    static bool TakeMessageAnswer(TShownMessage& message);
    // Same for file dialogs; answer receives the paths (empty when cancelled).
    static bool TakeFileAnswer(TShownFileDialog& request);
    // Runs a dialog modally: a queued handler answers it instead when present; otherwise
    // QDialog::exec(). Returns the modal result.
    static int ExecModal(QDialog& dialog);
};

// The width a window needs so that the window manager shows its whole caption: the
// caption in a bold face, the title bar's icon and buttons, and the frame. Message boxes
// are made at least this wide.
int MessageCaptionWidth(const QString& caption, const QWidget* window = nullptr);

// The file and folder dialogs of the system, seam first. Each returns the chosen path
// (list for PromptOpenFileNames), empty when cancelled.
QString PromptOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter);
QStringList PromptOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter);
QString PromptSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter);
QString PromptFolder(QWidget* parent, const QString& caption, const QString& dir);
