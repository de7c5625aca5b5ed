// The Find/Replace dialog of the work-request window: searches the field being edited
// through its whole table, one matching record at a time, forwards or backwards, within a
// record set, and replaces the field's value record by record or in all matching records
// through the owner's replace routine. Modeless, with its own taskbar button; it stays on
// top while its Replace page is shown.
#pragma once

#include "services/recordsearch.h"

#include <QDialog>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class TZorvMemo;
class QPushButton;
class QTabWidget;
class TDataSet;
class TField;
class TFilterTable;
class TProgressForm;
class TRules;
class TVeskLookupList;

// Replace routine results.
enum TReplaceResult { rrNoMatch = 0, rrNotReplaced = 1, rrReplaced = 2, rrStop = 3 };

// What the dialog needs of the window that owns it.
struct TSearchOwner
{
    QWidget* Window = nullptr;
    // The owner's request table.
    TDataSet* MainDataSet = nullptr;
    TRules* Rules = nullptr;
    // The Find Next and Find Prior buttons, whose hints describe the search.
    QPointer<QWidget> NextButton;
    QPointer<QWidget> PriorButton;
    // The notes memo field and note author field, offered as "Notes" and "Note Author".
    TField* NotesField = nullptr;
    TField* NoteAuthorField = nullptr;
    // The owner's data control bound to a field (null when none).
    std::function<QWidget*(TField* Field)> ControlOf;
    // Brings the page holding the control to the front.
    std::function<void(QWidget* Control)> ShowControl;
    // Run around each search started from the dialog.
    std::function<void()> BeforeSearch;
    std::function<void()> AfterSearch;
    // One replacement on the owner's current record (see TReplaceResult).
    std::function<int(TField* Field, const QString& SearchText, bool& ConfirmEach, QWidget* Control,
                      const QString& Caption, const QString& Replacement)>
        Replace;
    // After a detail search: the owner shows the found detail row (its key).
    std::function<void(const QVariant& DetailKey)> ShowFoundRecord;
};

class TSearchDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TSearchDialog(const TSearchOwner& Owner, QWidget* Parent = nullptr);
    ~TSearchDialog() override;

    enum TPage { FindPage = 0, ReplacePage = 1 };

    QTabWidget* NoteBook = nullptr;
    QWidget* FindSheet = nullptr;
    QWidget* ReplaceSheet = nullptr;
    QLabel* FindLabel = nullptr;
    TVeskLookupList* SearchTextCombo = nullptr;
    QLabel* ReplaceLabel = nullptr;
    TVeskLookupList* ReplaceTextCombo = nullptr;
    QLabel* LookLabel = nullptr;
    QComboBox* SearchFldBox = nullptr;
    QLabel* UseLabel = nullptr;
    QComboBox* SearchDataSource = nullptr;
    QLabel* SearchLabel = nullptr;
    QComboBox* SearchCombo = nullptr;
    QCheckBox* MatchCaseBox = nullptr;
    QCheckBox* WholeWordBox = nullptr;
    QCheckBox* MatchNotEqualBox = nullptr;
    QPushButton* SearchNextButton = nullptr;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* ReplaceAllButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QPushButton* ClearBtn = nullptr;
    TZorvMemo* RepMessage = nullptr;
    TFilterTable* TabSearch = nullptr;
    TProgressForm* Progress = nullptr;

    // Find and Replace commands: the field of Control, the direction and the page; shows
    // the dialog with the focus in the search text. Other controls do nothing.
    void Execute(QWidget* Control, bool Forward, QWidget* Pressed, int Page);
    // Find Next and Find Prior: an armed search runs at once, else the dialog opens.
    void FindNext(QWidget* Control, QWidget* Pressed);
    void FindPrior(QWidget* Control, QWidget* Pressed);
    // One search from the dialog's settings; true when a record was found.
    bool Search();
    void ReplaceClick(bool All);
    void CancelClick();
    void ClearClick();

    TField* SearchField() const { return m_field; }
    QWidget* SearchControl() const { return m_control; }
    bool Forward() const { return m_forward; }
    bool ConfirmEach() const { return m_confirmEach; }
    TSearchOptions Options() const;
    // The field test the owner's replace routine uses: the control's text (a memo's
    // string) against the search text with the dialog's options.
    bool MatchFieldValue(const QString& FieldText) const;
    // The replace note shown on the Replace page (empty when replacing is possible).
    QString ReplaceNote() const { return m_replaceNote; }
    bool CanReplace() const { return m_canReplace; }

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildControls();
    void PageChanged();
    void SetField(TField* Field, QWidget* Control);
    void LoadFieldList();
    void LoadChoices();
    void UpdateCaption();
    void UpdateReplace();
    void UpdateHints();
    void DirectionChanged();
    void FieldChosen(int Index);
    bool DetailSearch() const;
    bool RunSearch();
    bool RowCounts(int ID);
    void Release();

    TSearchOwner m_owner;
    QPointer<QWidget> m_control;
    TField* m_field = nullptr;
    QPointer<QWidget> m_pressed;
    bool m_forward = true;
    bool m_armed = false;
    bool m_searching = false;
    bool m_confirmEach = true;
    bool m_replaceAll = false;
    // The rows of the searched table, counted once per Replace All for its progress bar:
    // a replacement changes values, not the number of rows. -1 until counted.
    int m_replaceRows = -1;
    bool m_canReplace = false;
    bool m_cancelled = false;
    bool m_filling = false;
    int m_recordSet = -1;
    int m_lastFoundID = 0;
    QVariant m_lastFoundKey;
    QString m_replaceNote;
    QList<TField*> m_fieldList;
    std::unique_ptr<TFilterTable> m_setTable;
};
