// "Customize Work Request": which fields of the work-request table stand in which of the
// form's four columns and in what order, the column widths, and the pages under them. It
// edits the default layout of the form definitions and saves it into the system INI; every
// open window then rebuilds its form (refresh code 4).
//
// "Add Field to Column" (TAddColForm, through ChooseColumn) asks where a field goes.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QToolButton;
class TZorvFormDef;

class TAddColForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAddColForm(QWidget* parent = nullptr);
    QLabel* ColLabel = nullptr;
    QListWidget* ColList = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* HelpButton = nullptr;
    int HelpContext = 850;
};

// The column (0 to 3) chosen for the field, -1 on Cancel. Moving when Exclude >= 0: that
// column is not offered.
int ChooseColumn(const QString& FieldLabel, int Current, int Exclude, QWidget* Parent = nullptr);

class TCustWorkForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCustWorkForm(QWidget* parent = nullptr);
    ~TCustWorkForm() override;

    // Loads the layout into the pages (columns, widths, tabs).
    void LoadLayout(TZorvFormDef* Def);
    void LoadColumns();
    void LoadTabs();
    // True when the pages differ from the layout (what enables Apply).
    bool Changed() const;
    void ApplyChanges();
    void UpdateButtons();

    // --- commands
    void AddFieldClick();
    void MoveFieldClick();
    void RemoveFieldClick();
    void DefaultColumnsClick();
    void MoveUpClick();
    void MoveDownClick();
    void AddTabClick();
    void RemoveTabClick();
    void MoveTabClick(int Step);
    void DefaultTabsClick();
    // Shows the preview of the entry.
    void ShowPreview(QListWidgetItem* Entry);

    // The field names of column i in order, and the stored names of the pages.
    QStringList ColumnFields(int Column) const;
    QStringList PageNames() const;
    TZorvFormDef* Layout() const { return m_def; }

    QTabWidget* Notebook = nullptr;
    QListWidget* ListBox[4] = {};
    QListWidget* AvailListBox = nullptr;
    QPushButton* Addbutton = nullptr;
    QPushButton* MoveButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* DefaultButton = nullptr;
    QPushButton* MoveUpButton = nullptr;
    QPushButton* MoveDownButton = nullptr;
    QLineEdit* Col[4] = {};
    QLabel* Percent[4] = {};
    QCheckBox* AutoSizeCheckBox = nullptr;
    QLabel* EditLabel1 = nullptr;
    QLineEdit* EditBox1 = nullptr;
    QLabel* EditLabel2 = nullptr;
    QLineEdit* EditBox2 = nullptr;
    QCheckBox* CheckBox = nullptr;
    QToolButton* DateButton = nullptr;
    QListWidget* AvailMemoListBox = nullptr;
    QPushButton* AddBtn = nullptr;
    QTabWidget* PageControl = nullptr;
    QPushButton* MoveMemoPriorBtn = nullptr;
    QPushButton* MoveMemoNextBtn = nullptr;
    QPushButton* DefaultMemoBtn = nullptr;
    QPushButton* RemoveMemoBtn = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* HelpButton = nullptr;

    // Escape, the title bar's close and the shell's close: asks about unapplied changes.
    void reject() override;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void BuildColumnsPage(QWidget* Page);
    void BuildTabsPage(QWidget* Page);
    QListWidgetItem* MakeEntry(const QString& Name) const;
    void AddEntry(QListWidget* List, const QString& Name);
    QListWidget* SelectedList() const;
    int ColumnOf(const QListWidget* List) const;
    void SelectList(QListWidget* List);
    // Asks before fields that can be required leave the form; true to go on.
    bool ConfirmRemoval(const QStringList& Names);
    void AddPage(const QString& Name, int At);
    QString ColumnText() const;

    TZorvFormDef* m_def = nullptr;
    QListWidget* m_selected = nullptr;
    int m_lastColumn = 0;
    bool m_applied = false;
    bool m_cancelled = false;
};

// Opens the dialog on the default layout of the form definitions, modally.
void ShowCustWorkForm();
