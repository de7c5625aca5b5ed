// The "Field Rule Definition" dialog: when a field of the request table becomes required.
// The administrator writes the message shown when the field is missing and builds the
// condition in a condition tree from the table's fields. The caller configures the tree
// (data set, title suffix, lookups) and loads the current condition before showing it;
// after OK it reads RequiredMessage and saves the tree's items.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDataSet;
class TZorvCondition;
class TZorvListBox;

class TRequireForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRequireForm(QWidget* parent = nullptr);

    TDataSet* FieldDataSet = nullptr;
    QString FieldLabel;
    // Trimmed when shown; replaced by the trimmed memo text on OK.
    QString RequiredMessage;
    static constexpr int HelpContext = 325;

    // Fills the controls from the settings above (run when the dialog is shown).
    void PrepareShow();
    // Enables the buttons from the selections and changes.
    void SetButtons();
    void AddCondition();

    QTabWidget* Notebook = nullptr;
    QLabel* RequireLabel = nullptr;
    QLabel* MsgLabel = nullptr;
    QPlainTextEdit* MessageMemo = nullptr;
    QLabel* ColLabel = nullptr;
    TZorvListBox* FieldList = nullptr;
    QLabel* ViewLabel = nullptr;
    TZorvCondition* ZorvCondition = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* ModifyButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* ClearBtn = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_prepared = false;
};
