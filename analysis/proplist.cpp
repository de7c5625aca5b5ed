/*
 * Gives a list box drag and drop by row number: a drag carries the source's name and row, and a
 * drop passes both to OnListDrop without changing an entry here. Accepts is the one gate for
 * entering, moving and dropping, so all three agree on what is taken. m_dropRow ties the events to
 * the painting: dragMoveEvent sets it, paintEvent outlines that row, and leaving, dropping or the
 * end of an own drag resets it to -1.
 */
#include "analysis/proplist.h"

#include "controls/filter/zorvcondition.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionFocusRect>

const QString kPropListMime = QStringLiteral("application/x-vesk-proplist");

TPropList::TPropList(QWidget* parent) : TZorvListBox(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Qt's own indicator stays off because paintEvent draws the outline of the target row.
    setDropIndicatorShown(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int TPropList::RowAt(const QPoint& ViewportPos) const
{
    QListWidgetItem* entry = itemAt(ViewportPos);
    return entry ? row(entry) : -1;
}

void TPropList::startDrag(Qt::DropActions)
{
    const int from = currentRow();
    if (from < 0)
        return;
    auto* mime = new QMimeData;
    // Accepts wants exactly two parts around the line break, so an object name containing one
    // would have its drags refused.
    const QByteArray data = objectName().toUtf8() + '\n' + QByteArray::number(from);
    mime->setData(kPropListMime, data);
    // The condition tree takes fields by this format.
    mime->setData(QStringLiteral("application/x-qabstractitemmodeldatalist"), data);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    m_dropRow = -1;
    viewport()->update();
}

// Source and Row are written only when the result is true. A condition row is tested first and
// reports the fixed name "FilterTree"; otherwise "FldList\n3" splits into "FldList" and row 3.
bool TPropList::Accepts(const QMimeData* Mime, QString* Source, int* Row) const
{
    if (!Mime || !isEnabled())
        return false;
    // A condition row of the tree dragged back onto a field list.
    if (Mime->hasFormat(kConditionRowMime) && AcceptFrom.contains(QStringLiteral("FilterTree"))) {
        if (Source)
            *Source = QStringLiteral("FilterTree");
        if (Row)
            *Row = Mime->data(kConditionRowMime).toInt();
        return true;
    }
    if (!Mime->hasFormat(kPropListMime))
        return false;
    const QList<QByteArray> parts = Mime->data(kPropListMime).split('\n');
    if (parts.size() != 2 || !AcceptFrom.contains(QString::fromUtf8(parts[0])))
        return false;
    if (Source)
        *Source = QString::fromUtf8(parts[0]);
    if (Row)
        *Row = parts[1].toInt();
    return true;
}

void TPropList::dragEnterEvent(QDragEnterEvent* event)
{
    if (!Accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TPropList::dragMoveEvent(QDragMoveEvent* event)
{
    if (!Accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    const int row = RowAt(event->position().toPoint());
    // Move events come in quick succession, so a repaint is asked for only when the row changes.
    if (row != m_dropRow) {
        m_dropRow = row;
        viewport()->update();
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TPropList::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropRow = -1;
    viewport()->update();
    event->accept();
}

void TPropList::dropEvent(QDropEvent* event)
{
    QString source;
    int from = -1;
    // Cleared before the check so that the outline also goes when the drop is refused.
    m_dropRow = -1;
    viewport()->update();
    if (!Accepts(event->mimeData(), &source, &from)) {
        event->ignore();
        return;
    }
    // The window moves the entries itself: the drag's source removes nothing.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (OnListDrop)
        OnListDrop(this, source, from, RowAt(event->position().toPoint()));
}

void TPropList::paintEvent(QPaintEvent* event)
{
    TZorvListBox::paintEvent(event);
    // The row is looked up again, as the entry may have been removed since the last move event.
    if (m_dropRow < 0 || !item(m_dropRow))
        return;
    QPainter painter(viewport());
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = visualItemRect(item(m_dropRow)).adjusted(0, 0, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}
