// The class library's control alignment on Qt: a child aligned alTop takes the full width
// of what is left of its parent's client area at the top, keeping its own height; alBottom
// the same at the bottom; alLeft/alRight take the remaining height at the sides, keeping
// their width; one alClient child fills what remains. Children are placed group by group
// in that order (top, bottom, left, right, client) and, inside a group, in the order they
// were aligned. Hidden children take no room. Children with alNone are left where they are.
//
// Alignment runs at once when a child is aligned, and whenever the parent or an aligned
// child is resized, shown or hidden. Qt holds back resize events of widgets that were never
// shown: sizes changed before the window first shows are aligned when it shows (or on an
// explicit Realign()).
//
// The client area is the parent's rectangle less the layout's contents margins, which is
// how a container with borders (a frame with a coloured margin) shrinks its client rect:
// SetClientInsets.
//
// Example: in a 400x300 window, a toolbar (height 31) alTop, a status bar (20) alBottom and
// a grid alClient end at (0,0,400,31), (0,280,400,20) and (0,31,400,249).
#pragma once

#include <QLayout>
#include <QList>
#include <QMargins>

class QWidget;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TAlignLayout : public QLayout
{
    Q_OBJECT
public:
    // Installs itself as the layout of parent (which must not have one yet).
    explicit TAlignLayout(QWidget* parent);
    ~TAlignLayout() override;

    // Aligns a child of the layout's widget (reparenting it there when needed). alNone
    // takes it out of the layout and leaves its geometry as it is. Re-aligning a child
    // with the same value keeps its place in the order.
    void SetAlign(QWidget* child, TAlign align);
    TAlign Align(const QWidget* child) const;
    // Shrinks the client area by these insets (the border widths of a frame).
    void SetClientInsets(const QMargins& insets) { setContentsMargins(insets); }
    // The rectangle the children are aligned in (parent rect less insets).
    QRect ClientRect() const;

    // QLayout
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    // Re-aligns at once (also run when an aligned child is resized, shown or hidden).
    void Realign();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry
    {
        QLayoutItem* item;
        TAlign align;
    };
    QList<Entry> m_entries;
    bool m_aligning = false;
};

// The align layout of a widget, created on first use. Null when the widget has another
// kind of layout.
TAlignLayout* AlignLayoutOf(QWidget* parent);
// Aligns control inside its parent (creating the parent's align layout).
void SetAlign(QWidget* control, TAlign align);
// The control's alignment (alNone when its parent has no align layout).
TAlign GetAlign(const QWidget* control);
