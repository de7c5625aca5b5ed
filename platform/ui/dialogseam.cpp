/*
 * Puts modal dialogs in front of the window that asks, and lets queued answers replace them.
 * Message and file requests go through TakeMessageAnswer or TakeFileAnswer, which record them and
 * say whether the answer is already settled; if not, the real dialog is shown. Other dialogs go
 * through ExecModal, which runs a queued handler or the dialog itself. The queues and records live
 * in one process-wide SeamState, so tests must call Reset to start afresh. The window functions
 * share AskingWindow to find the owner and AnotherWindowOnTop to decide whether the question must
 * stay on top too.
 */
#include "platform/ui/dialogseam.h"
#include "platform/ui/askingwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QFileDialog>
#include <QGridLayout>
#include <QSpacerItem>
#include <QStyle>
#include <QGuiApplication>
#include <QQueue>
#include <QWindow>
#include <QtGlobal>

namespace {

// Three separate queues, each first in, first out: a queued message answer is not used up by a
// file dialog, nor the other way round.
struct SeamState
{
    QQueue<int> messageAnswers;
    QQueue<QStringList> fileAnswers;
    QQueue<std::function<int(QDialog&)>> dialogHandlers;
    QList<TShownMessage> messages;
    QList<TShownFileDialog> fileDialogs;
    bool realWhenHeadless = false;
};

SeamState& state()
{
    // Built on first use, so it is ready whatever the order in which other static objects are set
    // up.
    static SeamState s;
    return s;
}

// A modal dialog on the headless platform has nobody to answer it.
bool headless()
{
    return !state().realWhenHeadless
        && QGuiApplication::platformName() == QLatin1String("offscreen");
}

} // namespace

// Prefers the active modal widget, since that is what the user is working in, and falls back to
// the active window. Question may already be active itself; it is passed over, and the result is
// null when nothing else is found.
QWidget* AskingWindow(const QWidget* Question)
{
    QWidget* asker = QApplication::activeModalWidget();
    if (!asker || asker == Question)
        asker = QApplication::activeWindow();
    // Either lookup is reduced to its top-level window, because only that can be the owner of
    // another window.
    if (asker)
        asker = asker->window();
    return asker == Question ? nullptr : asker;
}

namespace {

// Whether another of the program's windows is shown and kept on top.
bool AnotherWindowOnTop(const QWidget& Question)
{
    // Popups and tooltips are left out because they are short-lived and say nothing about the
    // program's lasting windows.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if (w != &Question && w->isVisible() && type != Qt::Popup && type != Qt::ToolTip
            && (w->windowFlags() & Qt::WindowStaysOnTopHint))
            return true;
    }
    return false;
}

} // namespace

// For a modal window that already has its native window and is about to appear. It changes that
// native window in place, whereas KeepInFrontOfAsker works through the widget's flags and may have
// the window made again.
void KeepModalWindowInFront(QWidget& Window)
{
    const Qt::WindowType type = Window.windowType();
    if (!Window.isWindow() || !Window.isModal() || type == Qt::Popup || type == Qt::ToolTip)
        return;
    QWindow* own = Window.windowHandle();
    if (!own)
        return;
    // Being shown: the window system's flags are set on its window before it is mapped,
    // the widget's own record of them without making the window again.
    if (!(Window.windowFlags() & Qt::WindowStaysOnTopHint) && AnotherWindowOnTop(Window)) {
        Window.overrideWindowFlags(Window.windowFlags() | Qt::WindowStaysOnTopHint);
        own->setFlags(own->flags() | Qt::WindowStaysOnTopHint);
    }
    // An owner that is already set is kept.
    if (own->transientParent())
        return;
    QWidget* asker = AskingWindow(&Window);
    if (!asker || asker == &Window)
        return;
    // Asking for winId forces the native window to exist; without it windowHandle could be null
    // and no owner would be set.
    asker->winId();
    own->setTransientParent(asker->windowHandle());
}

// Call it before the question is shown: changing a window flag on a visible widget hides it.
void KeepInFrontOfAsker(QWidget& Question)
{
    if (!Question.isWindow())
        return;
    // A window kept on top covers whatever is not: while one of the program's windows is
    // kept on top (a Replace dialog, the splash, a progress window), so is the question.
    const bool onTop = AnotherWindowOnTop(Question);
    if (onTop && !(Question.windowFlags() & Qt::WindowStaysOnTopHint))
        Question.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A question with a parent widget gets its owner from Qt, so an asker is looked up only for
    // one without.
    QWidget* asker = Question.parentWidget() ? nullptr : AskingWindow(&Question);
    if (!asker)
        return;
    // Without a parent the window manager would place it with the program's other windows,
    // under one kept on top: it belongs to the asking window instead.
    Question.winId();
    // Both native windows must exist before they are linked, and the flag change above has to come
    // earlier because it can replace the question's native window.
    asker->winId();
    if (QWindow* own = Question.windowHandle())
        own->setTransientParent(asker->windowHandle());
}

void TDialogSeam::QueueMessageAnswer(int modalResult) { state().messageAnswers.enqueue(modalResult); }

void TDialogSeam::QueueFileAnswer(const QString& path)
{
    // An empty path becomes an empty list, the form of a cancelled dialog, and not a list holding
    // one empty name.
    state().fileAnswers.enqueue(path.isEmpty() ? QStringList() : QStringList{path});
}

void TDialogSeam::QueueFileAnswers(const QStringList& paths) { state().fileAnswers.enqueue(paths); }

void TDialogSeam::QueueFileCancel() { state().fileAnswers.enqueue(QStringList()); }

void TDialogSeam::QueueDialogHandler(std::function<int(QDialog&)> handler)
{
    state().dialogHandlers.enqueue(std::move(handler));
}

QList<TShownMessage> TDialogSeam::ShownMessages() { return state().messages; }

QList<TShownFileDialog> TDialogSeam::ShownFileDialogs() { return state().fileDialogs; }

int TDialogSeam::PendingMessageAnswers() { return state().messageAnswers.size(); }

int TDialogSeam::PendingFileAnswers() { return state().fileAnswers.size(); }

int TDialogSeam::PendingDialogHandlers() { return state().dialogHandlers.size(); }

void TDialogSeam::SetRealDialogsWhenHeadless(bool on) { state().realWhenHeadless = on; }

// Replaces the whole state, so realWhenHeadless goes back to false along with the queues and
// records.
void TDialogSeam::Reset() { state() = SeamState(); }

// True means message.Answer is final and no box is to be shown; false leaves the box to the
// caller. The queue is looked at before the platform, so scripted answers work on a desktop as
// well as headless.
bool TDialogSeam::TakeMessageAnswer(TShownMessage& message)
{
    SeamState& s = state();
    if (!s.messageAnswers.isEmpty()) {
        message.Scripted = true;
        message.Answer = s.messageAnswers.dequeue();
        s.messages.append(message);
        return true;
    }
    if (headless()) {
        qWarning("Unanswered message box \"%s\": %s", qPrintable(message.Caption),
                 qPrintable(message.Text));
        message.Scripted = false;
        message.Answer = 0;
        s.messages.append(message);
        return true;
    }
    // Recorded before the real box runs, so this record keeps the Answer the caller passed in and
    // not the button pressed later.
    s.messages.append(message);
    return false;
}

// Follows the same three steps as TakeMessageAnswer; an empty Answer with a true result means the
// dialog counts as cancelled.
bool TDialogSeam::TakeFileAnswer(TShownFileDialog& request)
{
    SeamState& s = state();
    if (!s.fileAnswers.isEmpty()) {
        request.Scripted = true;
        request.Answer = s.fileAnswers.dequeue();
        s.fileDialogs.append(request);
        return true;
    }
    if (headless()) {
        qWarning("Unanswered file dialog \"%s\"", qPrintable(request.Caption));
        request.Scripted = false;
        request.Answer.clear();
        s.fileDialogs.append(request);
        return true;
    }
    s.fileDialogs.append(request);
    return false;
}

// Keeps no record and does not look at the platform: without a queued handler the dialog runs for
// real, headless or not, so an unattended test has to queue one.
int TDialogSeam::ExecModal(QDialog& dialog)
{
    SeamState& s = state();
    KeepInFrontOfAsker(dialog);
    if (!s.dialogHandlers.isEmpty()) {
        // Taken off the queue before it is called, so a handler that opens a further dialog
        // through ExecModal gets the next handler and not itself again.
        auto handler = s.dialogHandlers.dequeue();
        int result = handler(dialog);
        // Makes dialog.result() agree with the returned value; the dialog is not closed and sends
        // no accepted or rejected signal.
        dialog.setResult(result);
        return result;
    }
    return dialog.exec();
}

namespace {

// Brings every kind of dialog to one form, a list of paths that is empty when cancelled. Qt's
// single-path calls return an empty string on cancel, which is turned into an empty list here.
QStringList askFiles(TFileDialogKind kind, QWidget* parent, const QString& caption,
                     const QString& dir, const QString& filter)
{
    TShownFileDialog request;
    request.Kind = kind;
    request.Caption = caption;
    request.Directory = dir;
    request.Filter = filter;
    if (TDialogSeam::TakeFileAnswer(request))
        return request.Answer;
    switch (kind) {
    case fdOpenFile: {
        QString path = QFileDialog::getOpenFileName(parent, caption, dir, filter);
        return path.isEmpty() ? QStringList() : QStringList{path};
    }
    case fdOpenFiles:
        return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
    case fdSaveFile: {
        QString path = QFileDialog::getSaveFileName(parent, caption, dir, filter);
        return path.isEmpty() ? QStringList() : QStringList{path};
    }
    case fdFolder: {
        QString path = QFileDialog::getExistingDirectory(parent, caption, dir);
        return path.isEmpty() ? QStringList() : QStringList{path};
    }
    }
    return {};
}

} // namespace

QString PromptOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter)
{
    // value(0) gives an empty string for an empty list, so cancelling needs no test of its own; if
    // several paths were queued, the first is returned.
    return askFiles(fdOpenFile, parent, caption, dir, filter).value(0);
}

QStringList PromptOpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter)
{
    return askFiles(fdOpenFiles, parent, caption, dir, filter);
}

QString PromptSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                           const QString& filter)
{
    return askFiles(fdSaveFile, parent, caption, dir, filter).value(0);
}

QString PromptFolder(QWidget* parent, const QString& caption, const QString& dir)
{
    return askFiles(fdFolder, parent, caption, dir, QString()).value(0);
}

namespace {

QMessageBox::Icon qtIcon(TMessageIcon icon)
{
    switch (icon) {
    case miExclamation: return QMessageBox::Warning;
    case miStop: return QMessageBox::Critical;
    case miInformation: return QMessageBox::Information;
    case miQuestion: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

// Only these four results have a standard button, so a further closing result needs a case here
// before a message can use it.
QMessageBox::StandardButton qtButton(TModalResult result)
{
    switch (result) {
    case mrOk: return QMessageBox::Ok;
    case mrCancel: return QMessageBox::Cancel;
    case mrYes: return QMessageBox::Yes;
    case mrNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

} // namespace

int MessageCaptionWidth(const QString& caption, const QWidget* window)
{
    // The title bar draws the caption in a bold face and keeps room for the window's icon,
    // its buttons and its frame: four title-bar squares and a margin on each side.
    QFont font = window ? window->font() : QApplication::font();
    font.setBold(true);
    const int square = window ? window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window)
                              : QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    // The 20-pixel floor guards against styles that report a tiny title bar. With a height of 30
    // the caption gets 120 + 24 = 144 extra pixels; with 15 it gets 80 + 24 = 104.
    return QFontMetrics(font).horizontalAdvance(caption) + 4 * std::max(square, 20) + 2 * 12;
}

// message.Buttons must not be empty, because its first entry becomes the default button.
int TDialogSeam::ShowMessageWindow(const TShownMessage& message)
{
    const QString& caption = message.Caption;
    const QString& text = message.Text;
    QMessageBox box(qtIcon(message.Icon), caption, text, QMessageBox::NoButton, AskingWindow(nullptr));
    box.setWindowModality(Qt::ApplicationModal);
    // Pairs each button with its modal result, so the click can be translated back without going
    // through Qt's own button codes.
    QList<QPair<QAbstractButton*, TModalResult>> closing;
    for (TModalResult result : message.Buttons)
        closing.append({box.addButton(qtButton(result)), result});
    // Kept out of the closing list, so Help can be told apart from an answer.
    QAbstractButton* help = message.HelpButton ? box.addButton(QMessageBox::Help) : nullptr;
    // Escape answers Cancel, else OK.
    if (message.Buttons.contains(mrCancel))
        box.setEscapeButton(box.button(QMessageBox::Cancel));
    else if (message.Buttons.contains(mrOk))
        box.setEscapeButton(box.button(QMessageBox::Ok));
    box.setDefaultButton(qobject_cast<QPushButton*>(closing.first().first));
    // A box is never narrower than its caption: the window manager would cut it short.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(MessageCaptionWidth(caption, &box), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // Kept above every window, also while another program is active. Set once the box is
    // built: setting it up resets the window flags.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Each round shows the same box again; only a press of Help leads to another round.
    for (;;) {
        box.show();
        box.raise();
        box.activateWindow();
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        // Help asks for help and leaves the question open.
        if (help && clicked == help)
            continue;
        for (const auto& pair : closing) {
            if (pair.first == clicked)
                return pair.second;
        }
        // Reached when the box ended without one of the closing buttons, for example when it was
        // closed from code.
        return 0;
    }
}
