/*
 * Builds a text context menu for a window's edits and memos, fits it to the control it opens on
 * and carries out the chosen item. A right click goes from AttachTo through PopupFor to
 * PrepareFor, which finds the items by object name among the window's children and shows, enables
 * or renames them. The menu opens when PrepareFor finds a data set. The edit handlers run later
 * and act on the window's focus widget, with the control the menu was opened on as the fallback.
 * The menu's parent has to be a TZorvForm, because Window() throws otherwise.
 */
#include "controls/window/popuptextmenu.h"

#include "controls/data/veskcomboedit.h"
#include "data/shared/lookupcache.h"
#include "controls/window/notesform.h"
#include "controls/data/veskdbedit.h"
#include "controls/data/veskdbmemo.h"
#include "controls/window/zorvform.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "data/filter/filtertable.h"
#include "data/messagebox.h"
#include "platform/core/exception.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// Captions and patterns alternate, separated by bars. Copy To File and Paste From File share this
// list.
const QString kTextFilter = QStringLiteral("Text Files|*.txt|All Files|*.*");

bool IsMemo(QWidget* control)
{
    return qobject_cast<TVeskDBMemo*>(control) != nullptr;
}

bool IsComboEdit(QWidget* control)
{
    return qobject_cast<TVeskDBComboEdit*>(control) != nullptr;
}

// The data controls are asked through their own IsReadOnly before the plain Qt flag is looked at.
// A control that is no kind of edit counts as read-only, so PrepareFor disables the items that
// would change its text.
bool IsReadOnlyControl(QWidget* control)
{
    if (IsMemo(control) || IsComboEdit(control) || qobject_cast<TVeskDBEdit*>(control)) {
        if (auto* data = dynamic_cast<TDataAwareControl*>(control))
            return data->IsReadOnly();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->isReadOnly();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        return memo->isReadOnly();
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        return rich->isReadOnly();
    return true;
}

// A control that is no edit reports no selection, which keeps Cut and Copy disabled.
bool HasSelection(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->hasSelectedText();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        return memo->textCursor().hasSelection();
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        return rich->textCursor().hasSelection();
    return false;
}

// A line edit holds its own undo state, while the two text edits keep theirs in the document.
bool CanUndo(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->isUndoAvailable();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        return memo->document()->isUndoAvailable();
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        return rich->document()->isUndoAvailable();
    return false;
}

QString ControlText(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        return memo->toPlainText();
    if (auto* rich = qobject_cast<QTextEdit*>(control))
        return rich->toPlainText();
    return QString();
}

// Runs one of the edit operations on whichever kind of edit the control is.
template <typename LineOp, typename PlainOp, typename RichOp>
void OnEdit(QWidget* control, LineOp line, PlainOp plain, RichOp rich)
{
    // The casts are tried in turn and at most one operation runs. A null control or one of another
    // kind falls through without effect, so the click handlers can pass on whatever ActiveControl
    // gives them.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        line(edit);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        plain(memo);
    else if (auto* text = qobject_cast<QTextEdit*>(control))
        rich(text);
}

// Returns the chosen path, or an empty string when nothing was chosen, which LoadFromFileClick
// takes as a cancel.
QString OpenTextFile(QWidget* parent)
{
    TShownFileDialog request;
    request.Kind = fdOpenFile;
    request.Filter = kTextFilter;
    // When the seam supplies an answer no dialog is shown. An empty answer list gives the same
    // empty path as a cancelled dialog.
    if (TDialogSeam::TakeFileAnswer(request))
        return request.Answer.isEmpty() ? QString() : request.Answer.first();
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt does not read the bar-separated form of the constant, so it goes through QtFilter first.
    dialog.setNameFilter(TZorvSavedlg::QtFilter(kTextFilter));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace

MyPopUpTextMenu::MyPopUpTextMenu(QWidget* owner) : QMenu(owner)
{
    setObjectName(QStringLiteral("MyPopupTextMenu"));
    AddItem(QStringLiteral("UndoMenuItem"), QStringLiteral("Undo"),
            QStringLiteral("Undo|Undo last edit"), 179, &MyPopUpTextMenu::UndoClick);
    // This separator needs no name because PrepareFor leaves it alone. The two below are named so
    // that they can be hidden together with their items.
    AddSeparator(QString());
    AddItem(QStringLiteral("CutMenuItem"), QStringLiteral("Cut"),
            QStringLiteral("Cut|Cuts the selection and puts it on the Clipboard"), 27,
            &MyPopUpTextMenu::CutClick);
    AddItem(QStringLiteral("CopyMenuItem"), QStringLiteral("Copy"),
            QStringLiteral("Copy|Copies the selection and puts it on the Clipboard"), 263,
            &MyPopUpTextMenu::CopyClick);
    AddItem(QStringLiteral("PasteMenuItem"), QStringLiteral("Paste"),
            QStringLiteral("Paste|Inserts the contents of the Clipboard"), 308,
            &MyPopUpTextMenu::PasteClick);
    DeleteMenuItem = AddItem(QStringLiteral("deleteMenuItem"), QStringLiteral("Delete"),
                             QStringLiteral("Erases text"), 444, &MyPopUpTextMenu::DeleteClick);
    AddItem(QStringLiteral("SelectMenuItem"), QStringLiteral("Select All"),
            QStringLiteral("Selects all text"), 442, &MyPopUpTextMenu::SelectAllClick);
    AddSeparator(QStringLiteral("loadSepMenuItem"));
    AddItem(QStringLiteral("saveMenuItem"), QStringLiteral("Copy To File..."),
            QStringLiteral("Copies all text to a file"), 361, &MyPopUpTextMenu::SaveToFileClick);
    AddItem(QStringLiteral("loadMenuItem"), QStringLiteral("Paste From File..."),
            QStringLiteral("Pastes the text from a file"), 296,
            &MyPopUpTextMenu::LoadFromFileClick);
    AddSeparator(QStringLiteral("NotesSepMenuItem"));
    AddItem(QStringLiteral("NotesMenuItem"), QStringLiteral("Usage Notes..."),
            QStringLiteral("Shows Usage Notes"), 192, &MyPopUpTextMenu::NotesClick);
    // Rules and Table pass no handler, since their work is done by callbacks that the window
    // supplies. The callbacks are looked at when the item is clicked, so they may be assigned
    // after the menu is built.
    QAction* rules = AddItem(QStringLiteral("RulesMenuItem"), QStringLiteral("Rules Setup..."),
                             QStringLiteral("Set Up Field Rules|Modifies the database field "
                                            "attributes and permissions"),
                             131, nullptr);
    connect(rules, &QAction::triggered, this, [this] {
        // Called for its check alone: it throws before the callback runs when the parent is not a
        // TZorvForm.
        Window();
        if (OnRulesClick)
            OnRulesClick(this);
    });
    QAction* table = AddItem(QStringLiteral("FieldMenuItem"), QStringLiteral("Table"),
                             QStringLiteral("Set Up Table|Set the values in a Lookup Table"), 122,
                             nullptr);
    connect(table, &QAction::triggered, this, [this] {
        Window();
        if (OnTableClick)
            OnTableClick(this);
    });

    CopyFileDialog = new TZorvSavedlg(this);
    CopyFileDialog->Filter = kTextFilter;
    CopyFileDialog->FilterIndex = 1;
    CopyFileDialog->DefaultExt = QStringLiteral("txt");
    CopyFileDialog->OverwritePrompt = true;
}

MyPopUpTextMenu::~MyPopUpTextMenu() = default;

// Returns the action so that the constructor can keep it or make its own connection when handler
// is null.
QAction* MyPopUpTextMenu::AddItem(const QString& name, const QString& caption, const QString& hint,
                                  int helpContext, void (MyPopUpTextMenu::*handler)())
{
    // Owned by the window so that it finds the item by name.
    auto* action = new QAction(caption, parentWidget() ? static_cast<QObject*>(parentWidget())
                                                       : static_cast<QObject*>(this));
    action->setObjectName(name);
    action->setStatusTip(hint);
    action->setProperty("HelpContext", helpContext);
    // Adding an existing action to a menu does not change its owner, so the parent chosen above
    // stays in force.
    addAction(action);
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    return action;
}

QAction* MyPopUpTextMenu::AddSeparator(const QString& name)
{
    QAction* separator = addSeparator();
    // addSeparator makes the action a child of the menu. It is moved to the window so that it has
    // the same owner as the other items; without a parent widget it stays with the menu.
    if (parentWidget())
        separator->setParent(parentWidget());
    separator->setObjectName(name);
    return separator;
}

// Throws instead of returning null, so callers use the result without a check.
TZorvForm* MyPopUpTextMenu::Window() const
{
    auto* window = qobject_cast<TZorvForm*>(parentWidget());
    if (!window)
        throw Exception(QStringLiteral("Form is not of TZorvForm type"));
    return window;
}

// focusWidget remembers the window's focus child even while the open menu has the keyboard, so the
// handlers still find the edit. The fallback is a guarded pointer and becomes null once that
// control is destroyed.
QWidget* MyPopUpTextMenu::ActiveControl() const
{
    TZorvForm* window = Window();
    QWidget* focused = window->focusWidget();
    return focused ? focused : m_popupComponent.data();
}

// Gives nullptr for a null control as well as for a data control without a source, so callers need
// one check only.
TDataSet* MyPopUpTextMenu::ControlDataSet(QWidget* control)
{
    if (!IsMemo(control) && !IsComboEdit(control) && !qobject_cast<TVeskDBEdit*>(control))
        return nullptr;
    auto* data = dynamic_cast<TDataAwareControl*>(control);
    return data && data->DataSource() ? data->DataSource()->DataSet() : nullptr;
}

void MyPopUpTextMenu::AttachTo(QWidget* control)
{
    // With this policy Qt emits the signal instead of opening the edit's built-in menu. Attach a
    // control once, since a second call would add a second connection and handle the click twice.
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this, [this, control](const QPoint& at) {
        // A memo (a scroll area) gives the position in its viewport.
        auto* area = qobject_cast<QAbstractScrollArea*>(control);
        PopupFor(control, area ? area->viewport()->mapToGlobal(at) : control->mapToGlobal(at));
    });
}

void MyPopUpTextMenu::PopupFor(QWidget* control, const QPoint& globalPos)
{
    // popup returns at once, unlike exec, so the item handlers run after this method has ended.
    if (PrepareFor(control))
        popup(globalPos);
}

bool MyPopUpTextMenu::PrepareFor(QWidget* control)
{
    TZorvForm* window = Window();
    m_popupComponent = control;
    // The data set is taken from the window's focus widget when there is one, otherwise from the
    // control. The items themselves are fitted to the control.
    QWidget* target = window->focusWidget() ? window->focusWidget() : control;
    TDataSet* dataSet = ControlDataSet(target);
    // Leaves before any item is touched, so the items keep the state of the last successful
    // preparation.
    if (!dataSet)
        return false;
    const bool memo = IsMemo(control);
    const bool combo = IsComboEdit(control);
    // A combo edit counts as a main field whatever its data set. For other controls the data set
    // must be MainTable itself, and with no MainTable set they get neither notes nor rules.
    const bool main = (MainTable && static_cast<TDataSet*>(MainTable) == dataSet) || combo;
    // The result is used without a check, so the names must match those given in the constructor.
    // The comparison is case-sensitive, and some names start with a small letter, such as
    // "deleteMenuItem" and "loadMenuItem".
    auto item = [window](const char* name) {
        return window->findChild<QAction*>(QLatin1String(name));
    };
    item("loadSepMenuItem")->setVisible(memo);
    item("loadMenuItem")->setVisible(memo);
    item("saveMenuItem")->setVisible(memo);
    item("RulesMenuItem")->setVisible(main && OnRulesClick != nullptr);
    item("FieldMenuItem")->setVisible(combo && OnTableClick != nullptr);
    if (auto* comboEdit = qobject_cast<TVeskDBComboEdit*>(control); comboEdit && comboEdit->TableCache()) {
        QString label = comboEdit->TableCache()->GetTableLabel();
        // A doubled "&" shows as itself and forms no accelerator.
        label.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // A label of "Parts & Labor" has become "Parts && Labor" by now, and the item reads "Parts
        // & Labor Table..." on screen.
        item("FieldMenuItem")->setText(label + QStringLiteral(" Table..."));
    }
    item("NotesSepMenuItem")->setVisible(main);
    item("NotesMenuItem")->setVisible(main);

    const bool editable = !IsReadOnlyControl(control);
    const bool selection = HasSelection(control);
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    item("UndoMenuItem")->setEnabled(CanUndo(control));
    item("CopyMenuItem")->setEnabled(editable && selection);
    item("CutMenuItem")->setEnabled(editable && selection);
    // The clipboard may hand back no data object at all, hence the test of clip before hasText.
    item("PasteMenuItem")->setEnabled(editable && clip && clip->hasText());
    item("loadMenuItem")->setEnabled(editable);
    // Depends on there being text, not on a selection, because DeleteClick erases the whole
    // content.
    item("deleteMenuItem")->setEnabled(editable && !ControlText(control).isEmpty());
    // Runs after the items are set, so the handler can override them, and before PopupFor shows
    // the menu.
    if (OnAfterPopup)
        OnAfterPopup(this);
    return true;
}

void MyPopUpTextMenu::UndoClick()
{
    OnEdit(ActiveControl(), [](QLineEdit* e) { e->undo(); }, [](QPlainTextEdit* e) { e->undo(); },
           [](QTextEdit* e) { e->undo(); });
}

void MyPopUpTextMenu::CutClick()
{
    OnEdit(ActiveControl(), [](QLineEdit* e) { e->cut(); }, [](QPlainTextEdit* e) { e->cut(); },
           [](QTextEdit* e) { e->cut(); });
}

void MyPopUpTextMenu::CopyClick()
{
    OnEdit(ActiveControl(), [](QLineEdit* e) { e->copy(); }, [](QPlainTextEdit* e) { e->copy(); },
           [](QTextEdit* e) { e->copy(); });
}

void MyPopUpTextMenu::PasteClick()
{
    OnEdit(ActiveControl(), [](QLineEdit* e) { e->paste(); }, [](QPlainTextEdit* e) { e->paste(); },
           [](QTextEdit* e) { e->paste(); });
}

void MyPopUpTextMenu::SelectAllClick()
{
    OnEdit(ActiveControl(), [](QLineEdit* e) { e->selectAll(); },
           [](QPlainTextEdit* e) { e->selectAll(); }, [](QTextEdit* e) { e->selectAll(); });
}

// Without a data set it only beeps. If the window's LastActiveControl is a memo, the work goes to
// DeleteNote, which asks first; otherwise the whole text is erased without a question.
void MyPopUpTextMenu::DeleteClick()
{
    TZorvForm* window = Window();
    QWidget* control = ActiveControl();
    TDataSet* dataSet = ControlDataSet(control);
    if (!dataSet) {
        QApplication::beep();
        return;
    }
    if (auto* memo = qobject_cast<TVeskDBMemo*>(window->LastActiveControl.data())) {
        DeleteNote(window, memo);
        return;
    }
    if (!dataSet->CanModify())
        return;
    // Comes before the text is changed: if Edit throws, the control still shows the old text.
    dataSet->Edit();
    // As if the user erased it, so that the control writes the empty text on posting.
    OnEdit(control, [](QLineEdit* e) { e->selectAll(); e->del(); },
           [](QPlainTextEdit* e) { e->selectAll(); e->textCursor().removeSelectedText(); },
           [](QTextEdit* e) { e->selectAll(); e->textCursor().removeSelectedText(); });
}

bool MyPopUpTextMenu::DeleteNote(TZorvForm* window, QPlainTextEdit* memo)
{
    auto* data = dynamic_cast<TDataAwareControl*>(memo);
    TDataSet* dataSet = data && data->DataSource() ? data->DataSource()->DataSet() : nullptr;
    // An empty data set has no note to delete, except during an insert, when the new record exists
    // but is not posted yet.
    if (!dataSet || (dataSet->IsEmpty() && dataSet->State() != dsInsert)) {
        QApplication::beep();
        memo->setFocus();
        return false;
    }
    QString prompt = QStringLiteral("Delete Note?");
    // The prompt is passed by reference, so the handler can replace the question before it is
    // shown.
    if (OnDeleteNotePrompt)
        OnDeleteNotePrompt(memo, prompt);
    const bool confirmed = MessageBoxDlg(QStringLiteral("Confirm Delete"), prompt, mtConfirmation,
                                         TMsgDlgButtons() | mbYes | mbNo) == mrYes;
    if (confirmed) {
        auto* table = dynamic_cast<TTable*>(dataSet);
        // In a table linked to a master the whole record is deleted at once. Elsewhere only the
        // memo's field is cleared and the record is left unposted, so the user can still cancel.
        if (table && table->MasterSource()) {
            dataSet->Delete();
        } else {
            // An edit or insert already under way is continued, not started again.
            if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
                dataSet->Edit();
            if (TField* field = data->Field())
                field->Clear();
        }
    }
    (void)window;
    // Back to the memo whatever the answer, so that typing goes on where it was.
    memo->setFocus();
    return confirmed;
}

void MyPopUpTextMenu::SaveToFileClick()
{
    auto* memo = qobject_cast<QPlainTextEdit*>(ActiveControl());
    if (!memo || !CopyFileDialog->Execute(Window()))
        return;
    QFile file(CopyFileDialog->FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2")
                            .arg(CopyFileDialog->FileName, file.errorString()));
    QString text = memo->toPlainText();
    // A non-empty text ends with a line break in the file: "abc" is written as "abc" plus a break,
    // while an empty memo gives an empty file. LoadFromFileClick takes one break off again, so
    // "abc" comes back unchanged.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    file.write(text.toLocal8Bit());
}

void MyPopUpTextMenu::LoadFromFileClick()
{
    QWidget* control = ActiveControl();
    TDataSet* dataSet = ControlDataSet(control);
    auto* memo = qobject_cast<QPlainTextEdit*>(control);
    if (!dataSet || !memo)
        return;
    const QString path = OpenTextFile(Window());
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    // Uses the same local 8-bit encoding as SaveToFileClick; change both together or saved files
    // will not read back.
    QString text = QString::fromLocal8Bit(file.readAll());
    // Removes a single break only, so a file ending in two keeps one of them.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // Edit waits until the file has been read, so a cancelled dialog or a file that cannot be
    // opened leaves the record as it was. It precedes setPlainText, which replaces the whole text
    // and resets the memo's undo history.
    dataSet->Edit();
    memo->setPlainText(text);
}

void MyPopUpTextMenu::NotesClick()
{
    TZorvForm* window = Window();
    // This asks the application for the focus, not the window. When the focus is nowhere or on a
    // control that is not data-aware, a null field is passed on together with the window's own
    // DataSet.
    QWidget* control = QApplication::focusWidget();
    auto* data = dynamic_cast<TDataAwareControl*>(control);
    ShowUsageNotes(window->DataSet, data ? data->Field() : nullptr);
}
