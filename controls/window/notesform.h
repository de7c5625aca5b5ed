// The field usage notes window: one non-modal window that shows the usage notes an
// administrator wrote for a field (the Help memo of the field's row in the rules table) and
// follows the user from field to field. Its layout and memo font are kept under
// "NotesView".
#pragma once

#include "controls/data/fielddatalink.h"
#include "controls/window/zorvform.h"

#include <functional>

class QMenu;
class QPlainTextEdit;
class TDataSet;
class TField;
class TTable;

class TNotesForm : public TZorvForm
{
    Q_OBJECT
public:
    explicit TNotesForm(QWidget* owner = nullptr);
    ~TNotesForm() override;

    QPlainTextEdit* NoteText = nullptr;
    TTable* RuleTab = nullptr;
    TDataSource* DataRule = nullptr;
    TFieldDataLink NoteLink;
    QMenu* PopupMenu1 = nullptr;
    QAction* Font1 = nullptr;
    QAction* BoldFont1 = nullptr;
    QAction* StayonTop1 = nullptr;
    QAction* Close1 = nullptr;
    QString TableName;
    QString FieldName;

    // Binds the memo to the rules row of tableName/fieldName (upper-case), or unbinds and
    // empties it when there is none. False when the rules table cannot be opened.
    bool ShowNotesOf(const QString& tableName, const QString& fieldName);
    void Font1Click();
    void BoldFont1Click();
    void StayonTop1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// The open notes window, or null.
TNotesForm* NotesForm();
// Shows the usage notes of field (of dataSet) in the notes window, creating it when needed;
// without a dataset it only creates and shows the window.
void ShowUsageNotes(TDataSet* dataSet, TField* field);
