// The condition tree: the items of a filter list as an indented outline, one row per
// condition. A row one step deeper than its predecessor is AND-ed with it; rows of one depth
// are OR-ed. Example rows:
//   "Status" = Open
//    AND "Priority" = High
//   OR "Status" = New
// Conditions come from dragging a field of FieldList onto the outline (or EditCondition),
// are edited in the filter dialog, moved by dragging a row onto another (it becomes that
// row's sub-condition, with its own sub-conditions), and removed (sub-conditions move up).
//
// Drags are Qt's own: a row drag carries kConditionRowMime with the row number; a drag out
// of FieldList is recognised by FieldList's item-model data, the field being FieldList's
// current entry.
#pragma once

#include "controls/data/zorvcontrols.h"
#include "controls/filter/filterdefform.h"

#include <QList>
#include <functional>

class TDataSet;
class TField;
class TFilterItem;
class TFilterList;
class QListWidgetItem;

// The mime format of a dragged condition row (the row number as text).
extern const QString kConditionRowMime;

// The field a field-list entry stands for (kept in the entry's user data); null for none.
TField* ListEntryField(const QListWidgetItem* Entry);
void SetListEntryField(QListWidgetItem* Entry, TField* Field);

class TZorvCondition : public TZorvOutline
{
    Q_OBJECT
public:
    explicit TZorvCondition(QWidget* parent = nullptr);
    ~TZorvCondition() override;

    // The source of new conditions: entries carry their fields (SetListEntryField).
    TZorvListBox* FieldList = nullptr;
    // Fired after every change by the user.
    std::function<void(TZorvCondition* Sender)> OnChanged;
    // Run on a double-click on the outline instead of expanding or collapsing a row.
    std::function<void(TZorvCondition* Sender)> OnDblClick;

    TDataSet* DataSet = nullptr;
    bool ShowChanged = false;
    bool Editable = true;
    QString TitleSuffix;
    TFilterTableCacheFinder FindTableCache;
    TLookupListLoaded LookupListLoaded;
    // Set by every edit, cleared by LoadFilters.
    bool Modified = false;

    // Clears the outline and shows a copy of every item of List (none for a crosstab's
    // list), fully expanded, the last row selected.
    void LoadFilters(TFilterList* List);
    // Empties List and appends a copy of every row's item in row order.
    void SaveFilters(TFilterList* List) const;
    // Frees every row's item and empties the outline; sets Modified.
    void Clear();

    // Adds (Item null: a new condition on Field) or edits one condition in the filter
    // dialog. AnchorRow outside the rows means the selected row (none: the last one).
    void EditCondition(TFilterItem* Item, TField* Field, int AnchorRow);
    // Edits the selected row's condition; nothing without a selection.
    void ModifySelected();
    // Removes the selected condition, its sub-conditions moving up one level; beeps with
    // nothing selected. Fires OnChanged in both cases.
    void RemoveSelected();
    // Makes the condition of row From (with its sub-conditions) a sub-condition of row To;
    // refused with a message when To lies below From.
    void MoveItem(int From, int To);

    // --- rows ---
    int RowCount() const { return int(m_items.size()); }
    TFilterItem* RowItem(int Row) const { return m_items.value(Row); }
    QString RowText(int Row) const;
    QStringList RowTexts() const;
    // The selected row, -1 for none.
    int SelectedRow() const;
    void SelectRow(int Row);
    // The row at a point of the viewport; -1 below the rows.
    int RowAt(const QPoint& ViewportPos) const;
    // The row marked as drop target (-1: none).
    int DropRow() const { return m_dropRow; }
    // The rectangle of the row in viewport coordinates.
    QRect RowRect(int Row) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum TDragKind { dkNone, dkRow, dkField };
    TDragKind DragKind(const QMimeData* Mime) const;
    void Display();
    void SetDropRow(int Row);
    void Changed();

    QList<TFilterItem*> m_items;         // owned, in row order
    QList<QTreeWidgetItem*> m_rows;      // parallel to m_items
    int m_dropRow = -1;
};
