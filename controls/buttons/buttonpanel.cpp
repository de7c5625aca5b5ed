/*
 * Turns a set of child controls into one row, optionally scrolled. BuildList fixes the order of
 * the controls, Arrange computes the positions from that order, and SetControlVisible shows or
 * hides a control together with its separator lines. The shift buttons, the mode switch and the
 * resize handler change m_firstVisibleIndex or m_bigButtons and then run Arrange again, which
 * re-reads both. Caption widths for big mode are taken in MeasureBigButtons, so that has to run
 * before a big row is arranged. m_arranging stops a resize made by Arrange from starting a second
 * arrangement inside the first.
 */
#include "controls/buttons/buttonpanel.h"

#include "controls/buttons/speedbtn.h"
#include "platform/ui/alignlayout.h"
#include "platform/ui/componenttag.h"
#include "platform/ui/imagelist.h"

#include <QAction>
#include <QCheckBox>
#include <QPainter>
#include <QPushButton>

#include <map>

namespace {

constexpr int BigHeight = 35;
constexpr int BigMinWidth = 44;

// The meta-object is compared exactly, so a class derived from QFrame with its own Q_OBJECT, such
// as QLabel, is not taken for a panel.
bool IsPanel(const QWidget* w)
{
    return w->metaObject() == &QFrame::staticMetaObject || qobject_cast<const TButtonPanel*>(w);
}

} // namespace

TButtonPanel::TButtonPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::NoFrame);
    if (parent)
        SetAlign(this, alTop);
    SetOptions(ButtonPanelOptions(TopBevel | BottomBevel));
}

TButtonPanel::~TButtonPanel()
{
    // Arrange and ResetButtonLayout return at once when this is set.
    m_destroying = true;
}

QFrame* TButtonPanel::MakeLine(bool top)
{
    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setLineWidth(1);
    line->resize(width(), 2);
    // The mark is what IsBevelLine finds in BuildList; without it the line would be laid out as a
    // control of the row.
    MarkBevelLine(line);
    line->show();
    SetAlign(line, top ? alTop : alBottom);
    return line;
}

void TButtonPanel::SetOptions(ButtonPanelOptions options)
{
    m_options = options;
    if (options & TopBevel) {
        if (!m_topLine)
            m_topLine = MakeLine(true);
    } else {
        // The line pointers are QPointers: deleting one that is null does nothing, and after a
        // delete it reads null, so a later call can make the line again.
        delete m_topLine;
    }
    if (options & BottomBevel) {
        if (!m_bottomLine)
            m_bottomLine = MakeLine(false);
    } else {
        delete m_bottomLine;
    }
    if (options & ShiftButtons) {
        if (!m_leftShift) {
            auto make = [this](SpeedBevelOptions bevel) {
                auto* b = new TSpeedBtn(this);
                b->resize(20, b->height());
                b->SetRepeatInterval(100);
                b->SetStyle(x97);
                // They stay hidden until Arrange finds that the row overflows or is scrolled.
                b->hide();
                b->SetBevelOptions(bevel);
                if (b->LeftBevel())
                    b->LeftBevel()->hide();
                if (b->RightBevel())
                    b->RightBevel()->hide();
                b->setEnabled(true);
                return b;
            };
            m_leftShift = make(bvoRightBevel);
            m_leftShift->setObjectName(QStringLiteral("LeftShiftButton"));
            m_leftShift->OnClick = [this](TWin97Button*) { ShiftLeftClick(); };
            m_rightShift = make(bvoLeftBevel);
            m_rightShift->setObjectName(QStringLiteral("RightShiftButton"));
            m_rightShift->OnClick = [this](TWin97Button*) { ShiftRightClick(); };
            // Applies images that were set before the buttons existed; SetShiftButtonImages stores
            // the list but sets no glyphs while there are no buttons.
            SetShiftButtonImages(m_shiftButtonImages);
        }
    } else {
        delete m_leftShift;
        delete m_rightShift;
    }
}

void TButtonPanel::SetBigButtonMenuItem(QAction* item)
{
    // The old item must stop switching this panel once another one takes its place.
    if (m_bigButtonMenuItem)
        disconnect(m_bigButtonMenuItem, nullptr, this, nullptr);
    m_bigButtonMenuItem = item;
    if (!item)
        return;
    // A checkable action flips its own check mark when chosen; the panel follows it.
    item->setCheckable(true);
    item->setStatusTip(QString());
    item->setToolTip(QString());
    // QAction emits triggered for a user's choice but not for setChecked, so ToggleBigButtons has
    // to call SetBigButtons itself.
    connect(item, &QAction::triggered, this, [this] {
        if (m_bigButtonMenuItem)
            SetBigButtons(m_bigButtonMenuItem->isChecked());
    });
}

void TButtonPanel::SetShiftButtonImages(TImageList* images)
{
    m_shiftButtonImages = images;
    if (!images || !m_leftShift)
        return;
    m_leftShift->SetGlyph(images->Image(0));
    m_rightShift->SetGlyph(images->Image(1));
}

void TButtonPanel::SetBigButtons(bool big)
{
    if (big == m_bigButtons)
        return;
    m_bigButtons = big;
    if (!big)
        m_firstVisibleIndex = 0;
    ArrangeButtons();
}

void TButtonPanel::ToggleBigButtons()
{
    if (!m_bigButtonMenuItem)
        return;
    const bool checked = !m_bigButtonMenuItem->isChecked();
    m_bigButtonMenuItem->setChecked(checked);
    SetBigButtons(checked);
}

int TButtonPanel::BigCaptionFontSize() const
{
    return logicalDpiY() >= 100 ? 7 : 8;
}

QList<QWidget*> TButtonPanel::ControlList() const
{
    QList<QWidget*> list;
    // Indexes such as m_firstVisibleIndex refer to this filtered list, so they shift when a
    // control is deleted.
    for (const QPointer<QWidget>& w : m_list)
        if (w)
            list.append(w);
    return list;
}

void TButtonPanel::BuildList(bool measure)
{
    m_list.clear();
    // The map sorts by the left edge at the time of the call, so controls must already stand in
    // the wanted order.
    std::map<int, QWidget*> byLeft;
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) {
        if (w == m_leftShift || w == m_rightShift || IsBevelLine(w) || w->isWindow())
            continue;
        byLeft.emplace(w->x(), w); // a second control with the same left is left out
        if (!measure)
            continue;
        if (auto* b = qobject_cast<TSpeedBtn*>(w)) {
            QFont f(QStringLiteral("Arial"));
            f.setPointSize(BigCaptionFontSize());
            b->setFont(f);
            b->SetSpacing(-2);
            // A caption 52 pixels wide gives 56, which Arrange prefers to the minimum of 44; one
            // 30 wide gives 34, and the button becomes 44.
            b->SetBigCaptionWidth(QFontMetrics(f).horizontalAdvance(b->ButtonCaption()) + 4);
        }
    }
    for (const auto& [left, w] : byLeft)
        m_list.append(w);
}

void TButtonPanel::MeasureBigButtons()
{
    BuildList(true);
}

void TButtonPanel::SetControlVisible(QWidget* control, bool visible)
{
    // Panels have no separator lines and do not fire OnSetVisible.
    if (IsPanel(control)) {
        control->setVisible(visible);
        return;
    }
    if (auto* b = qobject_cast<TSpeedBtn*>(control)) {
        // isVisibleTo ignores whether the panel itself is on screen, so the comparison also works
        // before the window is shown.
        if (b->isVisibleTo(this) != visible)
            b->setVisible(visible);
        const int reserved = m_buttonTop + m_buttonBottomSpace;
        if (QFrame* l = b->LeftBevel()) {
            // The line takes 2 of the 6 pixels Arrange leaves before the button: for a button at
            // 35 it covers 31 and 32.
            const QRect r(b->x() - 4, b->y(), 2, height() - reserved);
            if (l->geometry() != r)
                l->setGeometry(r);
            l->setVisible(visible);
        }
        if (QFrame* l = b->RightBevel()) {
            const QRect r(b->x() + b->width() + 2, b->y(), 2, height() - reserved);
            if (l->geometry() != r)
                l->setGeometry(r);
            l->setVisible(visible);
        }
    } else {
        control->setVisible(visible);
    }
    // Fires even when nothing changed, and also in the middle of Arrange, where a handler's call
    // of ArrangeButtons returns without effect.
    if (OnSetVisible)
        OnSetVisible(this);
}

// Judges a control for the shift buttons; a kind not listed here counts as not visible even when
// it is shown.
bool TButtonPanel::CountsVisible(QWidget* control) const
{
    if (!control || !control->isVisibleTo(const_cast<TButtonPanel*>(this)))
        return false;
    return IsPanel(control) || qobject_cast<TSpeedBtn*>(control) || qobject_cast<QPushButton*>(control)
        || qobject_cast<QCheckBox*>(control);
}

void TButtonPanel::ArrangeButtons()
{
    Arrange(false);
}

void TButtonPanel::Arrange(bool fromSizeHandler)
{
    if (m_destroying || m_arranging)
        return;
    m_arranging = true;
    if (ControlList().isEmpty())
        BuildList(false);
    const QList<QWidget*> list = ControlList();
    const int reserved = m_buttonTop + m_buttonBottomSpace;
    const int h = m_bigButtons ? BigHeight : m_smallHeight;
    const int H = m_buttonTop + h + m_buttonBottomSpace;
    // With the default margins the height is 3 + 25 + 3 = 31 in small mode and 3 + 35 + 3 = 41 in
    // big mode.
    if (height() != H)
        resize(width(), H);
    const bool shifting = m_options & ShiftButtons;
    // ShiftRightClick increases the index without an upper check, so it is bounded here: five
    // controls allow 0 to 4, an empty list gives 0.
    m_firstVisibleIndex = std::clamp(m_firstVisibleIndex, 0, std::max(0, int(list.size()) - 1));

    for (int i = 0; i <= m_firstVisibleIndex && i < list.size(); ++i)
        SetControlVisible(list[i], false);

    // First pass: plan sizes and positions.
    int x = 4;
    // Two small buttons without lines start at 4 and 29 and end at 54. A left line on the second
    // moves it to 35.
    for (int i = m_firstVisibleIndex; i < list.size(); ++i) {
        QWidget* w = list[i];
        if (auto* b = qobject_cast<TSpeedBtn*>(w)) {
            int planned = b->width();
            // The first control shown gets no gap, as its left line is hidden in the second pass.
            if (b->LeftBevel() && i != m_firstVisibleIndex)
                x += 6;
            int bh = b->height();
            if (m_bigButtons) {
                bh = H - reserved;
                if (!b->ButtonCaption().isEmpty())
                    b->SetCaption(b->ButtonCaption());
                if (!b->WidthFixed())
                    planned = std::max(BigMinWidth, b->BigCaptionWidth());
            } else if (!(m_options & NoButtonSizing)) {
                bh = m_smallHeight;
                if (!b->WidthFixed())
                    planned = m_smallWidth;
                if (!b->ButtonCaption().isEmpty())
                    b->SetCaption(QString());
            }
            b->SetPlannedWidth(planned);
            // With shift buttons the final offset depends on the total width, so this pass merely
            // records the position.
            if (shifting) {
                m_tags[b] = x;
            } else {
                const QRect r(x, m_buttonTop, planned, bh);
                if (b->geometry() != r)
                    b->setGeometry(r);
                SetControlVisible(b, true);
            }
            x += planned;
            if (b->RightBevel())
                x += 6;
        } else if (!qobject_cast<TWin97Button*>(w)) {
            // A TWin97Button that is not a TSpeedBtn matches neither branch, takes no room and is
            // not moved.
            if (shifting) {
                m_tags[w] = x;
            } else {
                w->move(x, m_buttonTop);
                SetControlVisible(w, true);
            }
            x += w->width();
        }
    }
    m_neededWidth = x + 4;

    if (shifting && m_leftShift && m_rightShift) {
        int d = 0;
        int limit = width() - 4;
        // A scrolled row keeps its shift buttons even if the rest now fits, since the left one is
        // needed to get back.
        if (contentsRect().width() < x || m_firstVisibleIndex > 0) {
            m_rightShift->setGeometry(contentsRect().width() - m_rightShift->width(), m_buttonTop,
                                      m_rightShift->width(), H - reserved);
            m_leftShift->setGeometry(0, m_buttonTop, m_leftShift->width(), H - reserved);
            SetControlVisible(m_rightShift, true);
            SetControlVisible(m_leftShift, true);
            // SetControlVisible has just placed the right button's line, which limit reads. In a
            // panel 200 wide with shift buttons 20 wide, d is 19, the right button stands at 180,
            // its line at 176, and limit is 174.
            d = m_leftShift->x() + m_leftShift->width() - 1;
            limit = m_rightShift->LeftBevel() ? m_rightShift->LeftBevel()->x() - 2 : m_rightShift->x() - 2;
        } else {
            SetControlVisible(m_rightShift, false);
            SetControlVisible(m_leftShift, false);
        }
        // Second pass: place what fits between the shift buttons.
        for (int i = m_firstVisibleIndex; i < list.size(); ++i) {
            QWidget* w = list[i];
            const int left = m_tags.value(w) + d;
            if (auto* b = qobject_cast<TSpeedBtn*>(w)) {
                QRect r;
                if (m_options & NoButtonSizing)
                    r = QRect(left, m_buttonTop, b->width(), b->height());
                else if (b->HeightFixed())
                    r = QRect(left, (H - b->height()) / 2, b->PlannedWidth(), b->height());
                else
                    r = QRect(left, m_buttonTop, b->PlannedWidth(), h);
                if (b->geometry() != r)
                    b->setGeometry(r);
                // The comparison is strict: with limit 174, a button 25 wide is shown at 148 (ends
                // at 173) but hidden at 149.
                SetControlVisible(b, left + b->PlannedWidth() < limit);
                if (i == m_firstVisibleIndex && b->LeftBevel())
                    b->LeftBevel()->hide();
            } else if (!qobject_cast<TWin97Button*>(w)) {
                w->move(left, (H - w->height()) / 2);
                w->setVisible(left + w->width() < limit);
            }
        }
        // Must follow the placement, because the enabled states are derived from the visibility
        // just set.
        UpdateShiftEnabled();
        for (TSpeedBtn* s : {m_leftShift.data(), m_rightShift.data()})
            s->raise();
        if (QFrame* l = m_leftShift->RightBevel()) {
            l->move(m_leftShift->x() + m_leftShift->width(), l->y());
            l->raise();
        }
        if (QFrame* l = m_rightShift->LeftBevel()) {
            l->move(m_rightShift->x() - 2, l->y());
            l->raise();
        }
    }
    m_arranging = false;
    // m_arranging is already off, so this resize can run the size handler and scroll back to the
    // start. The size handler skips it, so it does not keep resizing against whatever set the
    // height.
    if (!fromSizeHandler && height() != H)
        resize(width(), H);
}

void TButtonPanel::UpdateShiftEnabled()
{
    const QList<QWidget*> list = ControlList();
    if (!m_leftShift || !m_rightShift || list.isEmpty())
        return;
    // An end control that is out of sight means there is something to scroll to on that side.
    m_leftShift->setEnabled(!CountsVisible(list.first()));
    m_rightShift->setEnabled(!CountsVisible(list.last()));
}

void TButtonPanel::ShiftLeftClick()
{
    // Refreshes the state first, as controls may have been shown or hidden since the last
    // arrangement.
    UpdateShiftEnabled();
    if (!m_leftShift || !m_leftShift->isEnabled() || m_firstVisibleIndex <= 0)
        return;
    --m_firstVisibleIndex;
    ArrangeButtons();
}

void TButtonPanel::ShiftRightClick()
{
    UpdateShiftEnabled();
    if (!m_rightShift || !m_rightShift->isEnabled())
        return;
    ++m_firstVisibleIndex;
    ArrangeButtons();
}

void TButtonPanel::ResetButtonLayout()
{
    if (m_arranging || m_destroying)
        return;
    m_firstVisibleIndex = 0;
    Arrange(true);
}

void TButtonPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    ResetButtonLayout();
}

void TButtonPanel::enterEvent(QEnterEvent* event)
{
    m_mouseInside = true;
    QFrame::enterEvent(event);
}

void TButtonPanel::leaveEvent(QEvent* event)
{
    m_mouseInside = false;
    QFrame::leaveEvent(event);
}
