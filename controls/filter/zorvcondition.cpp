/*
 * Holds its own copies of a filter list's conditions and shows them as an indented tree. The flat
 * list m_items with its levels is the real state; Display rebuilds the tree rows and m_rows from
 * it, so one row number indexes both. Adding, editing, removing and moving change m_items first,
 * then redisplay, select a row and report through OnChanged. Drags end in the same methods: a
 * dropped field goes to EditCondition, a dropped row to MoveItem. LoadFilters and SaveFilters copy
 * items, so the caller's list and the tree do not share them.
 */
#include "controls/filter/zorvcondition.h"

#include "data/filter/filteritem.h"
#include "data/filter/filterlist.h"
#include "data/messagebox.h"
#include "platform/db/dataset.h"
#include "services/analysis/crosstab.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QListWidgetItem>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionFocusRect>

const QString kConditionRowMime = QStringLiteral("application/x-vesk-condition-row");

namespace {

// The format Qt's item views give their own drags. It tells that entries are being dragged but not
// which field, so the drop reads that from FieldList.
const QString kItemModelMime = QStringLiteral("application/x-qabstractitemmodeldatalist");

} // namespace

TField* ListEntryField(const QListWidgetItem* Entry)
{
    return Entry ? static_cast<TField*>(Entry->data(Qt::UserRole).value<void*>()) : nullptr;
}

void SetListEntryField(QListWidgetItem* Entry, TField* Field)
{
    // Stored as void* and cast back to the same TField* type in ListEntryField. An entry that was
    // never given a field reads back as null there.
    Entry->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(Field)));
}

TZorvCondition::TZorvCondition(QWidget* parent) : TZorvOutline(parent)
{
    setObjectName(QStringLiteral("ZorvCondition"));
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // paintEvent frames the target row itself, since a drop goes onto a row and not between rows.
    setDropIndicatorShown(false);
    setExpandsOnDoubleClick(false);
    // Rows can't be collapsed by the user, so the whole condition stays in view; Display expands
    // them after each rebuild.
    setItemsExpandable(false);
    setRootIsDecorated(false);
    setIndentation(8);
}

TZorvCondition::~TZorvCondition()
{
    // Only the condition items are freed here; the tree widget deletes its own rows.
    qDeleteAll(m_items);
}

void TZorvCondition::LoadFilters(TFilterList* List)
{
    Clear();
    // Has to follow Clear, which sets Modified.
    Modified = false;
    // DataSet has to be set before loading: it decides here whether the list is taken at all, and
    // RowText gets the column labels from it.
    if (List && !dynamic_cast<TCrosstab*>(DataSet)) {
        for (int i = 0; i < List->Count(); ++i) {
            auto* copy = new TFilterItem;
            copy->Assign(*List->GetItem(i));
            m_items << copy;
        }
    }
    Display();
    // With no rows this passes -1, which clears the selection.
    SelectRow(RowCount() - 1);
}

void TZorvCondition::SaveFilters(TFilterList* List) const
{
    if (!List)
        return;
    List->Clear();
    for (int i = 0; i < m_items.size(); ++i) {
        auto* copy = new TFilterItem;
        copy->Assign(*m_items[i]);
        List->Add(copy);
    }
}

void TZorvCondition::Clear()
{
    Modified = true;
    // The qualified call removes just the widget's rows. That leaves the pointers in m_rows
    // dangling, so they are dropped at once. OnChanged is not fired, and callers refresh whatever
    // depends on the rows.
    QTreeWidget::clear();
    m_rows.clear();
    qDeleteAll(m_items);
    m_items.clear();
    m_dropRow = -1;
}

QString TZorvCondition::RowText(int Row) const
{
    const TFilterItem* item = m_items.value(Row);
    if (!item)
        return QString();
    // A condition on a field the data set lacks keeps its stored name: it is shown and
    // saved again rather than dropped.
    TField* field = DataSet ? DataSet->FindField(item->FieldName) : nullptr;
    const QString label = field ? field->DisplayLabel() : item->FieldName;
    QString prefix = QStringLiteral("\"");
    // A row deeper than the one before it is joined with AND, any other with OR. Levels 1, 2, 2, 1
    // give no word, AND, OR, OR. Level 3 after level 2 is led by two spaces.
    if (Row > 0)
        prefix = m_items[Row - 1]->Level < item->Level ? QStringLiteral("AND \"") : QStringLiteral("OR \"");
    return QString(std::max(0, item->Level - 1), QLatin1Char(' ')) + prefix + label + QStringLiteral("\" ") +
           DescribeFilterItem(*item, false);
}

QStringList TZorvCondition::RowTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_items.size(); ++i)
        texts << RowText(i);
    return texts;
}

void TZorvCondition::Display()
{
    setUpdatesEnabled(false);
    QTreeWidget::clear();
    m_rows.clear();
    QList<QTreeWidgetItem*> parents; // the last row of each level, by level - 1
    for (int i = 0; i < m_items.size(); ++i) {
        // Levels below 1 are treated as 1, which keeps the index level - 1 valid.
        const int level = std::max(1, m_items[i]->Level);
        QTreeWidgetItem* parent = nullptr;
        // Looks for the nearest shallower row, as levels may skip. With levels 1, 3, 3 the second
        // row finds only level 1 and hangs there; the third finds the empty slot of level 2,
        // passes over it and lands under the first row too.
        for (int l = std::min(level - 1, int(parents.size())); l > 0 && !parent; --l)
            parent = parents.value(l - 1);
        auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        row->setText(0, RowText(i));
        m_rows << row;
        // Cutting the list to this level forgets the deeper rows of a finished branch. With levels
        // 1, 2, 1, 3 the last row goes under the third and not under the second.
        parents.resize(level);
        parents[level - 1] = row;
    }
    expandAll();
    setUpdatesEnabled(true);
}

int TZorvCondition::SelectedRow() const
{
    // No current item gives -1, because m_rows holds no null entry.
    return int(m_rows.indexOf(currentItem()));
}

void TZorvCondition::SelectRow(int Row)
{
    if (Row < 0 || Row >= m_rows.size()) {
        setCurrentItem(nullptr);
        clearSelection();
        return;
    }
    setCurrentItem(m_rows[Row]);
}

int TZorvCondition::RowAt(const QPoint& ViewportPos) const
{
    return int(m_rows.indexOf(itemAt(ViewportPos)));
}

QRect TZorvCondition::RowRect(int Row) const
{
    if (Row < 0 || Row >= m_rows.size())
        return QRect();
    return visualItemRect(m_rows[Row]);
}

void TZorvCondition::Changed()
{
    if (OnChanged)
        OnChanged(this);
}

void TZorvCondition::EditCondition(TFilterItem* Item, TField* Field, int AnchorRow)
{
    auto form = CreateFilterDefForm(TitleSuffix, LookupListLoaded, FindTableCache);
    form->Editable = Editable;
    form->ShowChanged = ShowChanged;
    // For an existing condition the Field argument is replaced by a lookup of its stored name,
    // which gives null when the data set lacks that field.
    if (Item && DataSet)
        Field = DataSet->FindField(Item->FieldName);
    // The dialog works on a copy of the pointer list, so a cancelled edit leaves m_items as it
    // was.
    TFilterItemList items = m_items;
    if (AnchorRow < 0 || AnchorRow >= RowCount())
        AnchorRow = SelectedRow();
    TFilterItem* edited = Item;
    TFilterItem* result = form->EditItem(items, Field, false, AnchorRow, edited);
    if (result) {
        // Assign would bring in the level of the dialog's result. InsertFilterItem needs the old
        // one to tell which of the following items are sub-items and to move them along; it then
        // sets the new level from the anchor.
        const int level = edited->Level;
        edited->Assign(*result);
        edited->Level = level;
        Modified = true;
        const int row = InsertFilterItem(edited, items, form->SelectedAnchor(), form->AndChecked());
        m_items = items;
        Display();
        SelectRow(row);
        Changed();
    } else if (!Item) {
        // A cancelled new condition is in no list, so it is freed here. An existing one still
        // belongs to m_items.
        delete edited;
    }
    form.reset();
    setFocus();
}

void TZorvCondition::ModifySelected()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    EditCondition(m_items[row], nullptr, row);
}

void TZorvCondition::RemoveSelected()
{
    const int row = SelectedRow();
    if (row < 0) {
        QApplication::beep();
    } else {
        Modified = true;
        // Runs while the item is still in place, as its level marks where its subtree ends.
        // Removing the first of levels 1, 2, 3, 1 leaves 1, 2, 1.
        PromoteSubItems(row, m_items);
        delete m_items.takeAt(row);
        Display();
        // Selects the row that moved into the gap, or the new last row; -1 when none is left.
        SelectRow(std::min(row, RowCount() - 1));
    }
    Changed();
    if (parentWidget() && parentWidget()->isVisible())
        setFocus();
}

void TZorvCondition::MoveItem(int From, int To)
{
    TFilterItem* dragged = m_items.value(From);
    TFilterItem* target = m_items.value(To);
    if (!dragged || !target || From == To)
        return;
    if (IsSubItemOf(m_items, target, dragged)) {
        SetDropRow(-1);
        MessageBoxDlg(QStringLiteral("Cannot move to sub item"), QStringLiteral("A item cannot be moved below itself."),
                      mtError, {mbOK});
        return;
    }
    // The move is made as AND, one level below the target. Dropping B of A(1) B(1) C(2) onto A
    // gives A(1) B(2) C(3).
    const int row = InsertFilterItem(dragged, m_items, target, true);
    Display();
    SelectRow(row);
    Modified = true;
    Changed();
}

// ------------------------------------------------------------------ drag and drop

TZorvCondition::TDragKind TZorvCondition::DragKind(const QMimeData* Mime) const
{
    if (!Mime)
        return dkNone;
    // An outline that is not Editable accepts neither kind of drag, and without a FieldList there
    // is no entry to read a dropped field from.
    if (Mime->hasFormat(kConditionRowMime))
        return Editable ? dkRow : dkNone;
    if (FieldList && Mime->hasFormat(kItemModelMime) && Editable)
        return dkField;
    return dkNone;
}

void TZorvCondition::startDrag(Qt::DropActions)
{
    const int row = SelectedRow();
    if (row < 0 || !Editable)
        return;
    auto* mime = new QMimeData;
    // Just the row number travels, as text: row 2 is sent as "2" and read back with toInt in
    // dropEvent. The items stay in m_items throughout.
    mime->setData(kConditionRowMime, QByteArray::number(row));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
    // exec returns when the drag is over, so this also removes the mark after a drag that was
    // cancelled.
    SetDropRow(-1);
}

void TZorvCondition::SetDropRow(int Row)
{
    // Drag moves arrive in quick succession; the outline repaints only when the target row
    // changes.
    if (Row == m_dropRow)
        return;
    m_dropRow = Row;
    viewport()->update();
}

void TZorvCondition::dragEnterEvent(QDragEnterEvent* event)
{
    if (DragKind(event->mimeData()) == dkNone) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TZorvCondition::dragMoveEvent(QDragMoveEvent* event)
{
    if (DragKind(event->mimeData()) == dkNone) {
        event->ignore();
        return;
    }
    SetDropRow(RowAt(event->position().toPoint()));
    event->acceptProposedAction();
}

void TZorvCondition::dragLeaveEvent(QDragLeaveEvent* event)
{
    SetDropRow(-1);
    event->accept();
}

void TZorvCondition::dropEvent(QDropEvent* event)
{
    const TDragKind kind = DragKind(event->mimeData());
    const int row = RowAt(event->position().toPoint());
    SetDropRow(-1);
    if (kind == dkNone) {
        event->ignore();
        return;
    }
    if (kind == dkField) {
        // The field list keeps its entry: the drop copies.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        TField* field = ListEntryField(FieldList->currentItem());
        if (field)
            EditCondition(nullptr, field, row < 0 ? RowCount() - 1 : row);
        return;
    }
    // The outline rebuilds its rows itself: the drag source removes nothing.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const int from = event->mimeData()->data(kConditionRowMime).toInt();
    // A row dropped outside the rows stays where it was, whereas a field dropped there is anchored
    // at the last row.
    if (row >= 0)
        MoveItem(from, row);
}

void TZorvCondition::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (OnDblClick)
        OnDblClick(this);
    else
        TZorvOutline::mouseDoubleClickEvent(event);
}

void TZorvCondition::focusInEvent(QFocusEvent* event)
{
    TZorvOutline::focusInEvent(event);
    // Leaves one selection at a time for the buttons to go by. Focus that returns from a popup or
    // with the window's activation keeps the list's selection, since the user did not turn to the
    // outline.
    if (FieldList && event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        FieldList->clearSelection();
}

void TZorvCondition::paintEvent(QPaintEvent* event)
{
    TZorvOutline::paintEvent(event);
    if (m_dropRow < 0)
        return;
    // Painted after the base class so that the frame lies on top of the row, and on the viewport
    // because RowRect is in its coordinates.
    QPainter painter(viewport());
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = RowRect(m_dropRow).adjusted(0, 0, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}
