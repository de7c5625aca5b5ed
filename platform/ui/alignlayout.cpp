/*
 * Docks children along a widget's edges by cutting a strip for each from one shrinking rectangle
 * in setGeometry. SetAlign keeps the ordered list of entries and makes the layout an event filter
 * on each child it adds; the filter leads back to setGeometry through Realign. m_aligning is set
 * during a pass, so the resizes the pass itself causes do not start another. The free functions at
 * the end reach the layout through a control's parent.
 */
#include "platform/ui/alignlayout.h"

#include <QEvent>
#include <QWidget>

TAlignLayout::TAlignLayout(QWidget* parent) : QLayout(parent)
{
    // Without this the style's default margins would shrink the client area.
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // The parent keeps the size it is given: alignment never grows or shrinks it.
    setSizeConstraint(QLayout::SetNoConstraint);
}

TAlignLayout::~TAlignLayout()
{
    // The layout owns the items, not the widgets: deleting a QWidgetItem leaves its widget alive.
    for (const Entry& e : m_entries)
        delete e.item;
}

void TAlignLayout::SetAlign(QWidget* child, TAlign align)
{
    if (!child)
        return;
    // A known child is changed in place, so it keeps its turn among the entries even when it moves
    // to another edge.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].item->widget() != child)
            continue;
        if (align == alNone) {
            child->removeEventFilter(this);
            delete m_entries.takeAt(i).item;
        } else {
            m_entries[i].align = align;
        }
        Realign();
        return;
    }
    if (align == alNone)
        return;
    // setParent hides the widget, so its state is read first and a widget that was not hidden is
    // shown again.
    if (child->parentWidget() != parentWidget()) {
        const bool hidden = child->isHidden();
        child->setParent(parentWidget());
        if (!hidden)
            child->show();
    }
    addChildWidget(child);
    child->installEventFilter(this);
    // Appended last: of two alTop children, the one aligned first gets the upper strip.
    m_entries.append({new QWidgetItem(child), align});
    Realign();
}

void TAlignLayout::Realign()
{
    if (m_aligning || !parentWidget())
        return;
    // Goes straight to setGeometry instead of posting a layout request, so the children have their
    // new geometry on return.
    setGeometry(parentWidget()->rect());
}

bool TAlignLayout::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // The class library realigns as soon as an aligned control changes size or
        // visibility; the owner reads the new geometry right after the call.
        if (!m_aligning)
            Realign();
        break;
    default:
        break;
    }
    return QLayout::eventFilter(watched, event);
}

TAlign TAlignLayout::Align(const QWidget* child) const
{
    for (const Entry& e : m_entries)
        if (e.item->widget() == child)
            return e.align;
    return alNone;
}

QRect TAlignLayout::ClientRect() const
{
    const QWidget* w = parentWidget();
    if (!w)
        return QRect();
    return w->rect().marginsRemoved(contentsMargins());
}

void TAlignLayout::addItem(QLayoutItem* item)
{
    // Items added through the plain QLayout interface are aligned to the client.
    m_entries.append({item, alClient});
}

QLayoutItem* TAlignLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
}

// The caller owns the item returned. QLayout also comes here when a child is deleted or leaves the
// parent, which is how its entry disappears.
QLayoutItem* TAlignLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    QLayoutItem* item = m_entries.takeAt(index).item;
    if (QWidget* w = item->widget())
        w->removeEventFilter(this);
    return item;
}

int TAlignLayout::count() const
{
    return m_entries.size();
}

QSize TAlignLayout::sizeHint() const
{
    const QWidget* w = parentWidget();
    return w ? w->size() : QSize();
}

QSize TAlignLayout::minimumSize() const
{
    return QSize(0, 0);
}

void TAlignLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    m_aligning = true;
    QRect client = rect.marginsRemoved(contentsMargins());
    // One sweep over the entries for each edge. In a 200x100 parent, an alTop child 20 high gets
    // (0,0,200,20) and leaves (0,20,200,80); an alLeft child 50 wide then gets (0,20,50,80), and
    // alClient the remaining (50,20,150,80).
    for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (const Entry& e : m_entries) {
            if (e.align != pass || e.item->isEmpty())
                continue;
            QWidget* w = e.item->widget();
            const QSize size = w ? w->size() : e.item->sizeHint();
            QRect r;
            switch (pass) {
            case alTop:
                r = QRect(client.left(), client.top(), client.width(), size.height());
                client.setTop(client.top() + size.height());
                break;
            case alBottom:
                // QRect::bottom() is the last row inside, hence the + 1: with rows 0 to 99 and a
                // height of 20, the strip starts at 80 and the client then ends at 79.
                r = QRect(client.left(), client.bottom() + 1 - size.height(), client.width(), size.height());
                client.setBottom(client.bottom() - size.height());
                break;
            case alLeft:
                r = QRect(client.left(), client.top(), size.width(), client.height());
                client.setLeft(client.left() + size.width());
                break;
            case alRight:
                r = QRect(client.right() + 1 - size.width(), client.top(), size.width(), client.height());
                client.setRight(client.right() - size.width());
                break;
            case alClient:
                // The client is not reduced here, so a second alClient child gets the same
                // rectangle as the first.
                r = client;
                break;
            case alNone:
                break;
            }
            // Strips larger than the room left turn the client negative: 30 rows less a 40-high
            // alTop child leave a height of -10, which an alLeft child would otherwise receive.
            if (r.width() < 0)
                r.setWidth(0);
            if (r.height() < 0)
                r.setHeight(0);
            if (w) {
                if (w->geometry() != r)
                    w->setGeometry(r);
            } else {
                e.item->setGeometry(r);
            }
        }
    }
    m_aligning = false;
}

TAlignLayout* AlignLayoutOf(QWidget* parent)
{
    if (!parent)
        return nullptr;
    // The cast gives null for another kind of layout; SetAlign then leaves the control alone.
    if (QLayout* l = parent->layout())
        return qobject_cast<TAlignLayout*>(l);
    return new TAlignLayout(parent);
}

void SetAlign(QWidget* control, TAlign align)
{
    if (!control || !control->parentWidget())
        return;
    if (TAlignLayout* l = AlignLayoutOf(control->parentWidget()))
        l->SetAlign(control, align);
}

TAlign GetAlign(const QWidget* control)
{
    if (!control || !control->parentWidget())
        return alNone;
    // Asks for the layout directly, not through AlignLayoutOf, so that a mere query never creates
    // one.
    auto* l = qobject_cast<TAlignLayout*>(control->parentWidget()->layout());
    return l ? l->Align(control) : alNone;
}
