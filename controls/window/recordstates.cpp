/*
 * Moves a data window between viewing, editing and inserting, and keeps its status bar mode,
 * ActiveColor and focus in step with the data set. BeginEditRecord and BeginInsertRecord start a
 * change and EndEditRecord posts it. CancelEditRecord asks, cancels, and then uses EndEditRecord
 * to bring the window back to viewing. The remaining functions show that the window is busy, fit
 * the Edit menu to the focused control, restore the focus and place a button inside an edit.
 */
#include "controls/window/recordstates.h"

#include "controls/buttons/commandcatalog.h"

#include "controls/window/datawindow.h"
#include "controls/window/zorvform.h"
#include "controls/window/zorvstatus.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/db/dataset.h"
#include "platform/ui/screencursor.h"
#include "services/rules.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

namespace {
// These go to the status bar as plain numbers, so renumbering them changes what it is told to
// show.
enum { ModeView = 0, ModeEdit = 1, ModeNew = 2, ModeWorking = 3, ModeRefresh = 4 };

// Does nothing for a window without a status bar, so callers need no check.
void SetMode(TZorvForm* window, int mode)
{
    if (TZorvStatus* status = window->StatusBar())
        status->SetMode(mode);
}

// A null data set counts as not editing.
bool Editing(const TDataSet* dataSet)
{
    return dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert);
}
} // namespace

void BeginEditRecord(TZorvForm* window)
{
    TDataSet* dataSet = window->DataSet;
    if (!dataSet)
        return;
    TZorvStatus* status = window->StatusBar();
    // Remembered so that a refused edit can put the old mode back; without a status bar the value
    // has no effect.
    const int before = status ? status->Mode() : ModeView;
    SetMode(window, ModeEdit);
    try {
        dataSet->Edit();
        // If only this second Edit throws, the main data set is already editing, and the handler
        // below keeps the edit mode for that reason.
        if (window->LinkedTable)
            window->LinkedTable->Edit();
    } catch (...) {
        // Refused (another user holds the record): the window goes on browsing as it was.
        if (!Editing(dataSet))
            SetMode(window, before);
        // Passed on so that the caller learns of the refusal; the colour and focus changes below
        // are then skipped.
        throw;
    }
    window->ActiveColor = EditColor;
    UpdateActiveControl(window);
    RefocusLastControl(window);
}

bool BeginInsertRecord(TZorvForm* window)
{
    TDataSet* dataSet = window->DataSet;
    if (!dataSet)
        return false;
    // The destructor runs on each way out after the scope is made, exceptions included, so
    // DisableControls is always paired with EnableControls. On success UpdateActiveControl
    // therefore runs after ActiveColor has been set.
    struct ControlsScope {
        TDataSet* d;
        TZorvForm* w;
        ~ControlsScope()
        {
            d->EnableControls();
            UpdateActiveControl(w);
        }
    };
    dataSet->DisableControls();
    ControlsScope scope{dataSet, window};
    // A data set that is already inserting keeps its new record and goes straight on to the
    // defaults.
    if (dataSet->State() != dsInsert) {
        dataSet->Insert();
        // Insert can come back without having started a record; mode and colour are then still
        // untouched.
        if (dataSet->State() != dsInsert)
            return false;
    }
    // Must follow Insert, because the defaults belong in the new record.
    if (window->Rules)
        window->Rules->ApplyDefaults(dataSet);
    SetMode(window, ModeNew);
    window->ActiveColor = EditColor;
    // The focus moves only in a visible window. A FirstControl that is disabled or hidden leaves
    // the focus where it is.
    if (window->isVisible()) {
        if (!window->FirstControl)
            RefocusLastControl(window);
        else if (window->FirstControl->isEnabled() && window->FirstControl->isVisible())
            window->FirstControl->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

bool EndEditRecord(TZorvForm* window)
{
    TDataSet* dataSet = window->DataSet;
    if (!dataSet)
        return false;
    // If Post throws, nothing below runs and the window keeps its edit mode and colour, so the
    // user can correct the record.
    if (Editing(dataSet))
        dataSet->Post();
    // The state is read again after posting. A data set that was browsing all along also passes,
    // which lets CancelEditRecord use this function just to reset the window.
    const bool browsing = dataSet->State() == dsBrowse;
    if (browsing) {
        window->ActiveColor = ViewColor;
        SetMode(window, ModeView);
        UpdateActiveControl(window);
    }
    RefocusLastControl(window);
    return browsing;
}

bool CancelEditRecord(TZorvForm* window)
{
    TDataSet* dataSet = window->DataSet;
    if (!dataSet)
        return false;
    if (Editing(dataSet)) {
        // Any answer but Yes goes to Abort(), which must not return here, or the Cancel below
        // would drop the changes the user wanted to keep.
        if (MessageBoxDlg(QStringLiteral("Confirm Cancel Changes"), QStringLiteral("Cancel changes to this record?"),
                          mtConfirmation, TMsgDlgButtons(mbYes | mbNo))
            != mrYes)
            Abort();
        // Cancelling an insert drops the new record.
        dataSet->Cancel();
    }
    // With the change cancelled there is nothing left to post, so this only restores the viewing
    // state and the focus.
    return EndEditRecord(window);
}

void ConfirmDeleteRecord(TZorvForm* window)
{
    if (MessageBoxDlg(QStringLiteral("Confirm Delete"), QStringLiteral("Are you sure you want to delete this record?"),
                      mtConfirmation, TMsgDlgButtons(mbYes | mbNo))
        == mrYes)
        if (window->DataSet)
            window->DataSet->Delete();
}

bool SetBusyDisabled(TZorvForm* window, bool busy)
{
    TZorvStatus* status = window->StatusBar();
    try {
        if (status && status->SimpleMode())
            status->SetSimpleMode(false);
        if (busy) {
            SetScreenCursor(crHourGlass);
            SetMode(window, ModeWorking);
            // Painted at once, since the work that follows may hold up the event loop and an
            // ordinary update would wait for it.
            if (status)
                status->repaint();
            window->setEnabled(false);
        } else {
            // The window is enabled before the status bar and cursor are reset, so a failure in
            // those finds it usable already.
            window->setEnabled(true);
            SetMode(window, ModeView);
            SetScreenCursor(crDefault);
        }
    } catch (const Exception& error) {
        // The window must never stay disabled; the failure goes no further than the trace.
        SetScreenCursor(crDefault);
        if (!window->isEnabled())
            window->setEnabled(true);
        SetMode(window, ModeView);
        TraceIgnored(QStringLiteral("Busy"), error);
    }
    return false;
}

// Unlike SetBusyDisabled this leaves the window enabled, and a failure is passed on to the caller
// after the cursor and mode have been reset.
void SetBusyCursor(TZorvForm* window, bool busy)
{
    try {
        if (busy) {
            SetScreenCursor(crHourGlass);
            SetMode(window, ModeRefresh);
        } else {
            SetMode(window, ModeView);
            SetScreenCursor(crDefault);
        }
        if (TZorvStatus* status = window->StatusBar())
            status->repaint();
    } catch (const Exception&) {
        SetScreenCursor(crDefault);
        SetMode(window, ModeView);
        throw;
    }
}

void GetEditState(const QWidget* control, bool& canUndo, bool& hasSelection, bool& hasText)
{
    // Cleared first, so a null control or one that is no edit reports false for all three.
    canUndo = hasSelection = hasText = false;
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) {
        canUndo = edit->isUndoAvailable();
        hasSelection = edit->hasSelectedText();
        hasText = !edit->text().isEmpty();
    } else if (auto* memo = qobject_cast<const QPlainTextEdit*>(control)) {
        canUndo = memo->document()->isUndoAvailable();
        hasSelection = memo->textCursor().hasSelection();
        hasText = !memo->document()->isEmpty();
    } else if (auto* rich = qobject_cast<const QTextEdit*>(control)) {
        canUndo = rich->document()->isUndoAvailable();
        hasSelection = rich->textCursor().hasSelection();
        hasText = !rich->document()->isEmpty();
    }
}

void UpdateEditMenu(TZorvForm* window, bool editable)
{
    QAction* editMenu = window->findChild<QAction*>(QStringLiteral("Edit1"));
    QWidget* active = window->focusWidget();
    if (!editMenu || !active)
        return;
    const bool isEdit = qobject_cast<QLineEdit*>(active) || qobject_cast<QPlainTextEdit*>(active)
        || qobject_cast<QTextEdit*>(active);
    // With the focus on something other than an edit, Paste must be off even if the caller says
    // the record is editable.
    if (!isEdit)
        editable = false;
    bool canUndo, hasSelection, hasText;
    GetEditState(active, canUndo, hasSelection, hasText);
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    const bool clipText = clip && clip->hasText();
    // Commands without an item in this window are skipped. Cut and Paste need an editable control,
    // while Copy, Undo and Select All follow the control's own state, so a read-only edit with
    // selected text still offers Copy.
    auto set = [window](TCommandId id, bool on) {
        if (QAction* item = FindCommandItem(window, id))
            item->setEnabled(on);
    };
    set(TCommandId::Cut, editable && hasSelection);
    set(TCommandId::Paste, editable && clipText);
    set(TCommandId::Copy, hasSelection);
    set(TCommandId::Undo, canUndo);
    set(TCommandId::SelectAll, hasText);
}

void RefocusLastControl(TZorvForm* window)
{
    // A window that is not the active one is left alone.
    if (QApplication::activeWindow() != window)
        return;
    QWidget* control = window->LastActiveControl;
    if (!control || !control->isVisible())
        return;
    // A control on a hidden page of a notebook stays where it is.
    if (auto* pages = qobject_cast<QStackedWidget*>(control->parentWidget() ? control->parentWidget()->parentWidget()
                                                                             : nullptr)) {
        // Looks exactly two levels up: the control's parent is the page and the page's parent the
        // stack. A QTabWidget keeps its pages in such a stack, so tabs are covered too, but a
        // control nested deeper in its page is not tested.
        if (pages->currentWidget() != control->parentWidget())
            return;
    }
    if (control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
    else if (window->FirstControl && window->FirstControl->isEnabled())
        window->FirstControl->setFocus(Qt::OtherFocusReason);
}

void DockButtonInEdit(QWidget* button, QWidget* edit)
{
    button->setParent(edit);
    // Child positions count from the widget's outer corner, the client area from inside
    // its frame.
    const QRect client = edit->contentsRect();
    // The button keeps its width and takes the full inner height at the right edge. With a client
    // area at 2,2 of 96 by 20 and a button 18 wide, the left side is 2 + 96 - 18 = 80.
    button->setGeometry(client.x() + client.width() - button->width(), client.y(), button->width(), client.height());
    // Needed because setParent hides a widget.
    button->show();
}
