/*
 * Shows one memo field in a window of its own and lets the user edit, save, print and restyle it.
 * ShowMemoViewer makes or reuses the form, and BindMemo ties it to the field, dataset and
 * read-only state that the other methods share. From then on the data source's callbacks refresh
 * the caption and the edit state, while tool buttons and menu items reach RunCommand or the shared
 * edit commands. Typed text goes to the record when the window's activation changes or before
 * printing, and is posted only by a save. The destructor stores the font, the print orientation
 * and the layout that the first bind restored.
 */
#include "app/detail/viewmemoform.h"

#include "app/detail/exportentry.h"

#include "controls/buttons/buttonpanel.h"
#include "controls/buttons/speedbtn.h"
#include "controls/shell/commandbuttons.h"
#include "controls/data/veskdbmemo.h"
#include "controls/dialogs/zorvprintoptions.h"
#include "controls/window/datawindow.h"
#include "controls/window/formlayout.h"
#include "controls/window/menubar.h"
#include "controls/window/popuptextmenu.h"
#include "controls/window/recordstates.h"
#include "data/shell/appglobals.h"
#include "platform/core/registry.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"

#include <QApplication>
#include <QFontDialog>
#include <QMenuBar>
#include <QStyle>
#include <QVBoxLayout>

// Builds the window with no field bound, so m_field stays null until BindMemo and the methods that
// may run earlier test for it.
TViewMemoForm::TViewMemoForm(QWidget* Parent) : TZorvForm(Parent)
{
    setObjectName(QStringLiteral("ViewMemoForm"));
    setWindowTitle(QStringLiteral("View Memo"));
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = new QMenuBar(this);
    layout->setMenuBar(MainMenu);
    ToolPanelWidget = new TButtonPanel(this);
    ToolPanelWidget->setObjectName(QStringLiteral("ToolPanel"));
    // The buttons run their commands with clicks of their own (below).
    using C = TCommandId;
    using V = TButtonView;
    TButtonRowLayout row;
    row.Size = QSize(23, 22);
    row.GroupBevel = false;
    row.Hints = TButtonHints::Split;
    const QList<TSpeedBtn*> buttons = AddCommandButtons(
        this, ToolPanelWidget,
        {
            {C::Cut, "CutButton", "Cut", false, V::Own, "Cut|Cuts the selection and puts it on the Clipboard"},
            {C::Copy, "CopyButton", "Copy", false, V::Own, "Copy|Copies the selection and puts it on the Clipboard"},
            {C::Paste, "PasteButton", "Paste", false, V::Own, "Paste|Inserts the contents of the Clipboard"},
            {C::SaveRecord, "SaveButton", "Save", true, V::Own, "Save|Saves changes to this record"},
            {C::Print, "PrintButton", "Print", false, V::Own, "Print|Prints the memo text"},
        },
        row);
    // The buttons come back in the order of the list above, so a command inserted there shifts
    // these indexes.
    CutButton = buttons[0];
    CopyButton = buttons[1];
    PasteButton = buttons[2];
    SaveButton = buttons[3];
    PrintButton = buttons[4];
    layout->addWidget(ToolPanelWidget);
    memoText = new TVeskDBMemo(this);
    memoText->setObjectName(QStringLiteral("memoText"));
    memoText->setFrameShape(QFrame::NoFrame);
    memoText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab types a tab character into the text instead of moving the focus to the next control.
    memoText->setTabChangesFocus(false);
    memoText->setFont(QFont(QStringLiteral("Arial"), 10));
    layout->addWidget(memoText, 1);
    DataMemo = new TDataSource(this);
    PrintOptions = new TZorvPrintOptions(this);

    TMenuBarBuilder mb(MainMenu);
    QMenu* file = mb.Menu(QStringLiteral("File1"), QStringLiteral("&File"));
    // The window's own hints; Print has no shortcut here, Close the desktop's.
    QAction* save = NewCommandAction(this, TCommandId::SaveRecord, file);
    save->setStatusTip(QStringLiteral("Save|Saves changes to this record"));
    QAction* print = NewCommandAction(this, TCommandId::Print, file);
    print->setShortcut(QKeySequence());
    print->setStatusTip(QStringLiteral("Print|Prints the memo text"));
    QAction* exit = NewCommandAction(this, TCommandId::ExitWindow, file);
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    exit->setStatusTip(QStringLiteral("Close the memo viewer."));
    // The Edit items run the shared edit commands.
    QMenu* edit = mb.Menu(QStringLiteral("Edit1"), QStringLiteral("&Edit"));
    for (TCommandId id : {TCommandId::Undo, TCommandId::Cut, TCommandId::Copy, TCommandId::Paste})
        NewCommandAction(this, id, edit);
    NewCommandAction(this, TCommandId::SelectAll, edit, QStringLiteral("Select A&ll"));
    // The read-only state is looked up at each opening of the menu, because a later BindMemo can
    // change it.
    connect(edit, &QMenu::aboutToShow, this, [this] { UpdateEditMenu(this, !m_readOnly); });
    QMenu* view = mb.Menu(QStringLiteral("View1"), QStringLiteral("&View"));
    QAction* toolbar = mb.Item(view, QStringLiteral("ToolBar1"), QStringLiteral("&Toolbar"));
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    QMenu* format = mb.Menu(QStringLiteral("Format1"), QStringLiteral("F&ormat"));
    NewCommandAction(this, TCommandId::Font, format, QStringLiteral("&Font..."));
    BoldFont1 = NewCommandAction(this, TCommandId::BoldFont, format);
    BoldFont1->setCheckable(true);
    mb.Menu(QStringLiteral("Window"), QStringLiteral("&Window"));
    mb.Menu(QStringLiteral("Help1"), QStringLiteral("&Help"));

    // The window list, the Edit commands, the Toolbar item and the Help menu come from
    // the common window set-up; the shared edit pop-up serves the memo.
    if (!InitDataWindow(this, memoText)) {
        // When the common set-up fails, the constructor stops here, before the button clicks and
        // the data source callbacks are connected.
        HaltUnlessTerminating();
        return;
    }
    if (auto* popup = findChild<MyPopUpTextMenu*>()) {
        popup->OnDeleteNotePrompt = [](QWidget*, QString& Prompt) { Prompt = QStringLiteral("Delete Text?"); };
        popup->AttachTo(memoText);
    }
    // The Cut, Copy and Paste buttons put the focus back on the memo before their command
    // runs; the buttons are off on a read-only memo while the items follow the focused
    // control. Save and Print are off with the memo too, their items stay on.
    for (const auto& [button, id] : {std::pair{CutButton, TCommandId::Cut}, std::pair{CopyButton, TCommandId::Copy},
                                     std::pair{PasteButton, TCommandId::Paste}}) {
        connect(button, &TWin97Button::clicked, this, [this, id] {
            memoText->setFocus();
            // The action is looked up at the click, not captured; when there is none, the click
            // only moves the focus.
            if (QAction* action = CommandAction(this, id))
                action->trigger();
        });
    }
    connect(SaveButton, &TWin97Button::clicked, this, [this] { RunWindowCommand(this, TCommandId::SaveRecord); });
    connect(PrintButton, &TWin97Button::clicked, this, [this] { RunWindowCommand(this, TCommandId::Print); });
    // The caption follows data changes as well, since the caption field's text can differ from
    // record to record.
    DataMemo->OnStateChange = [this](TDataSource*) { UpdateEditState(); };
    DataMemo->OnDataChange = [this](TDataSource*, TField*) { UpdateCaption(); };
    // The starting size; the first BindMemo may replace it with the saved layout.
    resize(400, 350);
}

// Returns true for the commands this window carries out itself, even when they end up changing
// nothing, such as a cancelled font dialog. False means the command is not handled here, as with
// Cut or Paste.
bool TViewMemoForm::RunCommand(TCommandId Id)
{
    switch (Id) {
    case TCommandId::SaveRecord:
        SaveButtonClick();
        return true;
    case TCommandId::Print:
        Print1Click();
        return true;
    case TCommandId::ExitWindow:
        close();
        return true;
    case TCommandId::Font: {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, memoText->font(), this);
        if (ok) {
            memoText->setFont(font);
            // Keeps the check mark of the Bold item in step when the dialog changes the weight.
            BoldFont1->setChecked(font.bold());
        }
        return true;
    }
    case TCommandId::BoldFont: {
        QFont font = memoText->font();
        // The new weight is derived from the memo's font, not from the item's check mark. With a
        // plain font the click checks the item, the font turns bold, and setChecked confirms the
        // mark; run by any other route, the mark still ends up matching the font.
        font.setBold(!font.bold());
        memoText->setFont(font);
        BoldFont1->setChecked(font.bold());
        return true;
    }
    default:
        return false;
    }
}

// Answers for the same commands that RunCommand handles, so a command added there belongs here
// too. The empty result is not a "no": it leaves the decision to the caller. Save stays enabled
// without a pending edit because SaveButtonClick then returns without posting.
std::optional<bool> TViewMemoForm::CommandEnabled(TCommandId Id) const
{
    switch (Id) {
    case TCommandId::SaveRecord:
    case TCommandId::Print:
    case TCommandId::ExitWindow:
    case TCommandId::Font:
    case TCommandId::BoldFont:
        return true;
    default:
        return std::nullopt;
    }
}

TViewMemoForm::~TViewMemoForm()
{
    // The data source is a child object and is destroyed only after this destructor has run and
    // the form's own members are gone. Clearing the callbacks keeps a late notification from
    // reaching a half-destroyed form.
    DataMemo->OnStateChange = nullptr;
    DataMemo->OnDataChange = nullptr;
    // The section is empty when no field was ever bound, and then nothing is stored.
    if (!LayoutSection.isEmpty() && LayoutIni) {
        SaveControlFont(LayoutIni, LayoutSection, memoText);
        LayoutIni->WriteBool(LayoutSection, QStringLiteral("Portrait"), PrintOptions->Portrait);
        SaveFormLayout(this, LayoutIni, LayoutSection, true);
    }
}

void TViewMemoForm::BindMemo(TVeskDataControl* Control)
{
    // Without a control or a field nothing changes: an earlier binding stays as it was, and the
    // window is not shown.
    TField* field = Control ? Control->Field() : nullptr;
    if (!field)
        return;
    m_field = field;
    // Either side can forbid editing: a read-only control over a writable field still gives a
    // read-only viewer.
    m_readOnly = Control->IsReadOnly() || field->ReadOnly();
    // Runs at the first bind only. A field named "Notes" gives the section "MemoView.Notes"; a
    // later bind to another field keeps that section, so a font the user has chosen meanwhile is
    // not overwritten.
    if (LayoutSection.isEmpty()) {
        LayoutSection = QStringLiteral("MemoView.") + field->FieldName();
        if (LayoutIni) {
            RestoreFormLayout(this, LayoutIni, LayoutSection, true);
            RestoreControlFont(LayoutIni, LayoutSection, memoText);
            PrintOptions->Portrait = LayoutIni->ReadBool(LayoutSection, QStringLiteral("Portrait"), true);
        }
        BoldFont1->setChecked(memoText->font().bold());
    }
    memoText->SetReadOnly(m_readOnly);
    // The field name is cleared before the source is switched, so the old name is never paired
    // with the new source.
    memoText->SetDataField(QString());
    memoText->SetDataSource(Control->DataSource());
    memoText->SetDataField(field->FieldName());
    DataMemo->SetDataSet(field->DataSet());
    // Called directly because m_readOnly may have changed without any state change in the dataset.
    UpdateEditState();
    UpdateCaption();
    ShowFormOnScreen(this);
}

void TViewMemoForm::SetCaptionHandler(std::function<void(TViewMemoForm*, QString&)> Handler)
{
    m_captionHandler = std::move(Handler);
    // Shows the new label at once instead of waiting for the next data change. An empty handler
    // brings back the field's own label.
    UpdateCaption();
}

// Picks the label in order: the handler's text, the field's display label, then plain "Notes".
// With the label "Remarks" and a caption field showing 1042, the title becomes "Remarks 1042"; a
// null caption field leaves just "Remarks".
void TViewMemoForm::UpdateCaption()
{
    QString label;
    if (m_captionHandler)
        m_captionHandler(this, label);
    if (label.isEmpty() && m_field)
        label = m_field->DisplayLabel();
    if (label.isEmpty()) {
        setWindowTitle(QStringLiteral("Notes"));
        return;
    }
    // CaptionField is a plain pointer, so its dataset is tracked beside it: once the dataset is
    // destroyed, CaptionFieldOwner turns null and the field is not touched. The owner must
    // therefore be tested before IsNull.
    if (!CaptionField || !CaptionFieldOwner || CaptionField->IsNull())
        setWindowTitle(label);
    else
        setWindowTitle(label + QLatin1Char(' ') + CaptionField->DisplayText());
}

void TViewMemoForm::UpdateEditState()
{
    // Starts from the memo's own palette so that only the background changes; a read-only memo
    // takes the button colour.
    QPalette palette = memoText->palette();
    palette.setColor(QPalette::Base, m_readOnly ? QApplication::palette().color(QPalette::Button)
                                                : QApplication::palette().color(QPalette::Base));
    memoText->setPalette(palette);
    CutButton->setEnabled(!m_readOnly);
    PasteButton->setEnabled(!m_readOnly);
    SaveButton->setEnabled(!m_readOnly);
    CopyButton->setEnabled(true);
}

// Calls UpdateRecord, not Post, so saving is left to SaveButtonClick. Outside the edit and insert
// states there is nothing to hand over.
void TViewMemoForm::WritePendingEdit()
{
    TDataSet* data = m_field ? m_field->DataSet() : nullptr;
    if (data && (data->State() == dsEdit || data->State() == dsInsert))
        data->UpdateRecord();
}

void TViewMemoForm::changeEvent(QEvent* Event)
{
    TZorvForm::changeEvent(Event);
    // This event comes both when the window gains and when it loses activation; on leaving, the
    // record gets the text before the user works on in another window.
    if (Event->type() == QEvent::ActivationChange)
        WritePendingEdit();
}

void TViewMemoForm::SaveButtonClick()
{
    SaveButton->SetDown(true);
    struct Release
    {
        // Raises the button again on each way out, including the early return and an exception
        // from Post.
        TSpeedBtn* b;
        ~Release() { b->SetDown(false); }
    } release{SaveButton};
    TDataSet* data = m_field ? m_field->DataSet() : nullptr;
    if (!data || (data->State() != dsEdit && data->State() != dsInsert))
        return;
    // Climbs from the dataset to the nearest enclosing window and brings it on screen before the
    // record is posted. If no ancestor is a window, the post goes ahead directly.
    for (QObject* o = data->parent(); o; o = o->parent()) {
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow()) {
            // Tested first because Qt counts a minimized window as visible, so the isVisible test
            // alone would leave it minimized.
            if (w->isMinimized())
                w->showNormal();
            else if (!w->isVisible())
                w->show();
            break;
        }
    }
    data->Post();
}

void TViewMemoForm::Print1Click()
{
    PrintButton->SetDown(true);
    struct Release
    {
        TSpeedBtn* b;
        ~Release() { b->SetDown(false); }
    } release{PrintButton};
    if (!ExecutePrintDialog(PrintOptions, QStringLiteral("Print - ") + windowTitle()))
        return;
    // Printing works from the field, not from the memo control, so text still being typed must
    // reach the record first.
    WritePendingEdit();
    TExportEntry entry(this);
    entry.Print(windowTitle(), m_field);
}

void ShowMemoViewer(QPointer<TViewMemoForm>& Viewer, TVeskDataControl* Control, TField* CaptionField)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Cursor
    {
        // Override cursors are stacked in Qt, so each set needs exactly one restore; the
        // destructor provides it on every way out.
        ~Cursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    // The QPointer turns null when the viewer is destroyed, so the next call makes a new one;
    // otherwise the open window is bound again.
    if (!Viewer)
        Viewer = new TViewMemoForm;
    // Both caption members are set before BindMemo, which ends by building the caption from them.
    Viewer->CaptionField = CaptionField;
    Viewer->CaptionFieldOwner = CaptionField ? CaptionField->DataSet() : nullptr;
    Viewer->BindMemo(Control);
}
