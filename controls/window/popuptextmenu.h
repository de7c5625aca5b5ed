// The context menu the data windows attach to their data edits, combo edits and memos:
// undo, cut, copy, paste, delete and select all on the focused control, a memo's text to
// and from a text file, the field's usage notes, and (through the window's events) the
// field-rules set-up and the lookup table of a combo edit. Before it opens it shows,
// hides, enables and renames its items to fit the control it was opened on.
#pragma once

#include <QMenu>
#include <QPointer>
#include <functional>

class QAction;
class QPlainTextEdit;
class TDataSet;
class TFilterTable;
class TZorvForm;
class TZorvSavedlg;

class MyPopUpTextMenu : public QMenu
{
    Q_OBJECT
public:
    // owner: the window; the items are its children, found by their names.
    explicit MyPopUpTextMenu(QWidget* owner);
    ~MyPopUpTextMenu() override;

    QAction* DeleteMenuItem = nullptr;
    TZorvSavedlg* CopyFileDialog = nullptr;
    // The window's main table: usage notes and rules are offered for its fields only
    // (and for combo edits).
    TFilterTable* MainTable = nullptr;

    std::function<void(QWidget* Sender, QString& Prompt)> OnDeleteNotePrompt;
    std::function<void(MyPopUpTextMenu* Sender)> OnAfterPopup;
    std::function<void(MyPopUpTextMenu* Sender)> OnTableClick;
    std::function<void(MyPopUpTextMenu* Sender)> OnRulesClick;

    // Makes a right click on the control open this menu.
    void AttachTo(QWidget* control);
    // The control the menu was last opened (or prepared) on.
    QWidget* PopupComponent() const { return m_popupComponent; }
    // Prepares the items for the control; false when the control has no data set, in
    // which case the menu does not open.
    bool PrepareFor(QWidget* control);
    // Prepares and, when that succeeds, opens the menu at the global position.
    void PopupFor(QWidget* control, const QPoint& globalPos);

    // The item actions, on the window's active control.
    void UndoClick();
    void CutClick();
    void CopyClick();
    void PasteClick();
    void SelectAllClick();
    void DeleteClick();
    void SaveToFileClick();
    void LoadFromFileClick();
    void NotesClick();

    // Asks before a note is deleted; true when the user confirmed.
    bool DeleteNote(TZorvForm* window, QPlainTextEdit* memo);

    // The data set of a memo, combo edit or data edit's source; nullptr for other controls.
    static TDataSet* ControlDataSet(QWidget* control);

private:
    TZorvForm* Window() const;
    QWidget* ActiveControl() const;
    QAction* AddItem(const QString& name, const QString& caption, const QString& hint,
                     int helpContext, void (MyPopUpTextMenu::*handler)());
    QAction* AddSeparator(const QString& name);

    QPointer<QWidget> m_popupComponent;
};
