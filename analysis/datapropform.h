// The "Data Properties" window: how a list, crosstab, report or chart window gets its data
// (sort order, filter conditions, shown columns, the initial record set and, for a
// crosstab, its row, column and summary definition). There is one at a time; it follows
// the window that opened it last, applies its changes to that window's tables and tells
// the window what changed by a refresh message: 3 filters or record set, else 1 sorts,
// else 0 columns; 2 for a changed crosstab definition or a crosstab's record set.
#pragma once

#include "controls/window/zorvform.h"

#include <QPointer>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class TCrosstab;
class TField;
class TFilterTable;
class TMyAppUtils;
class TPropList;
class TZorvCondition;
class TZorvListBox;

// DataPropFlags.
constexpr int dpFixedFirstColumn = 1; // the first shown column cannot be removed or moved
constexpr int dpNoSortsOrColumns = 4; // the Sorts and Columns pages are hidden

enum TDataPropPage { dpSorts = 0, dpFilters = 1, dpColumns = 2, dpRecords = 3, dpTable = 4 };

class TDataPropForm : public TZorvForm
{
    Q_OBJECT
public:
    explicit TDataPropForm(QWidget* parent = nullptr);
    ~TDataPropForm() override;

    // Opens (or refreshes, Page -1) the window for Owner; see ShowDataProperties.
    void Open(QWidget* Owner, const QString& Title, TFilterTable* ListTable, int Flags, int Page,
              const QStringList& DefaultColumns, TCrosstab* Crosstab);
    // While the window is visible for Window, disables or enables it with Cancel and Help.
    void DisableFor(QWidget* Window);
    void EnableFor(QWidget* Window);
    // Applies the changes to the tables and sends the owner its refresh code. False when
    // nothing was applied (no shown column, nothing changed).
    bool ApplyChanges();
    // The refresh code the pending changes give.
    int ChangeCode() const;
    bool HasChanges() const;
    // Closes without asking about unapplied changes.
    void CloseNow();

    QWidget* OwnerWindow() const { return m_owner; }
    TFilterTable* ListTable() const { return m_listTable; }
    TFilterTable* RecordTable() const { return m_recordTable; }

    // --- page operations (the buttons, double-clicks, keys and drops call them)
    void AddSort(int Row = -1);
    void RemoveSort();
    void ClearSorts();
    void AddFilter(int AnchorRow = -1);
    void AddColumn(int Row = -1);
    void RemoveColumn();
    void AddAllColumns();
    void ClearColumns();
    void DefaultColumns();
    void MoveColumn(int Delta);
    void MoveShownColumn(int From, int To);
    void MoveSortRow(int From, int To);
    void SetButtons();
    // The rows' texts of the Sorts page.
    QStringList SortTexts() const;
    // The field names shown on the Columns page, in order.
    QStringList ShownColumns() const;

    bool SortsChanged = false;
    bool FiltersChanged = false;
    bool ColumnsChanged = false;
    bool RecordSetChanged = false;
    bool CrosstabChanged = false;
    bool CrosstabValid = true;

    QTabWidget* Pages = nullptr;
    QWidget* SortPage = nullptr;
    QWidget* FilterPage = nullptr;
    QWidget* ColsPage = nullptr;
    QWidget* RecPage = nullptr;
    QWidget* TabDefPage = nullptr;
    QLabel* FldLabel = nullptr;
    TPropList* FldList = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* ModifyButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* ClearButton = nullptr;
    TPropList* SortList = nullptr;
    TZorvCondition* FilterTree = nullptr;
    TPropList* flds = nullptr;
    QPushButton* ColAddButton = nullptr;
    QPushButton* ColRemoveButton = nullptr;
    QPushButton* AddAllButton = nullptr;
    QPushButton* ColClearButton = nullptr;
    QPushButton* DefaultButton = nullptr;
    QPushButton* UpButton = nullptr;
    QPushButton* DownButton = nullptr;
    QListWidget* RecordSets = nullptr;
    QLabel* RecordNote = nullptr;
    QComboBox* RowCombo = nullptr;
    QComboBox* ColCombo = nullptr;
    QComboBox* SumType = nullptr;
    QComboBox* SumField = nullptr;
    QCheckBox* IncludeLookupBox = nullptr;
    QCheckBox* IncludeBlanksBox = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ApplyButton = nullptr;
    QPushButton* HelpButton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPages();
    void PageChanged(int Index);
    void LoadRecordsPage();
    void UpdateRecordNote();
    void LoadTablePage();
    void LoadPages();
    void CrosstabComboChanged(QComboBox* Sender);
    bool CrosstabDefinitionDiffers() const;
    void RewriteSortTexts();
    void ReturnField(TField* Field);
    TField* TakeField(QListWidgetItem* Entry);
    bool FixedFirst() const;
    bool CloseWith(bool Apply);
    void Finish();
    void ListDrop(TPropList* Target, const QString& SourceName, int SourceRow, int TargetRow);

    QPointer<QWidget> m_owner;
    QString m_title;
    TFilterTable* m_listTable = nullptr;
    TFilterTable* m_recordTable = nullptr;
    TCrosstab* m_crosstab = nullptr;
    int m_flags = 0;
    QStringList m_defaultColumns;
    int m_openRecordSet = -1;
    QStringList m_recordHints;
    bool m_applying = false;
    bool m_loading = false;
    bool m_closing = false;
    TMyAppUtils* m_services = nullptr;
    QList<QPair<QString, TField*>> m_sortFields; // labels of the Sorts page's fields
    QList<QPair<QString, TField*>> m_colFields;  // and of the Columns page
};

// Creates the window when there is none and opens it for Owner: Title, the list table
// whose sorts and columns are edited, Flags (dpFixedFirstColumn, dpNoSortsOrColumns), the
// page (-1: a refresh that keeps the page and does not bring the window forward), the
// default column names and the crosstab (null for none; its source's filter and record
// set are edited then).
void ShowDataProperties(QWidget* Owner, const QString& Title, TFilterTable* ListTable, int Flags, int Page,
                        const QStringList& DefaultColumns, TCrosstab* Crosstab);
// Closes the window when it is showing for Window.
void CloseDataPropertiesFor(QWidget* Window);
// The window, or null when none is open.
TDataPropForm* DataPropForm();
