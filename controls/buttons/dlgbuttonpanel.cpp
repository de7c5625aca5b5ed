#include "controls/buttons/dlgbuttonpanel.h"

#include "platform/ui/alignlayout.h"
#include "platform/ui/componenttag.h"

#include <QPushButton>

#include <algorithm>

namespace {
constexpr int ButtonHeight = 29;
constexpr int ButtonTopPos = 8;
} // namespace

TDlgButtonPanel::TDlgButtonPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::NoFrame);
    resize(parent ? parent->width() : 400, 45);
    if (parent)
        SetAlign(this, alBottom);
}

TDlgButtonPanel::~TDlgButtonPanel()
{
    m_destroying = true;
}

void TDlgButtonPanel::SetButtonWidth(int width)
{
    m_buttonWidth = width;
    PanelResize();
}

void TDlgButtonPanel::SetButtonsAlign(ButtonAlignment align)
{
    m_buttonsAlign = align;
    PanelResize();
}

void TDlgButtonPanel::SetButtonSpacer(int spacer)
{
    m_buttonSpacer = spacer;
    PanelResize();
}

QList<QWidget*> TDlgButtonPanel::CollectButtons()
{
    // Rebuilt at every arrangement: dialogs free or hide buttons after the strip was first
    // laid out, and a stale list would keep their places. Buttons that stand at one left
    // (all of them, before the first arrangement) keep the order they were made in.
    QList<QWidget*> list = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    std::stable_sort(list.begin(), list.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    m_count = 0;
    for (const QWidget* w : list) {
        if (qobject_cast<const QPushButton*>(w) && !w->isHidden() && ComponentTag(w) != -1)
            ++m_count;
    }
    return list;
}

void TDlgButtonPanel::ArrangeButtons()
{
    if (m_arranging || m_destroying)
        return;
    m_arranging = true;
    QWidget* top = window();
    const bool updates = top->updatesEnabled();
    top->setUpdatesEnabled(false);
    const int before = m_count;
    const QList<QWidget*> list = CollectButtons();
    const int n = m_count;
    if (n != before)
        updateGeometry();
    const int free = width() - n * m_buttonWidth - (n - 1) * m_buttonSpacer;
    int m = free / 2;
    if (m_buttonsAlign == RightButtons && m > 9)
        m = 8;
    int c = 0;
    int order = 0;
    QWidget* previous = nullptr;
    for (QWidget* w : list) {
        auto* b = qobject_cast<QPushButton*>(w);
        if (!b || b->isHidden()) {
            ++order;
            continue;
        }
        b->setFocusPolicy(Qt::StrongFocus);
        if (previous)
            QWidget::setTabOrder(previous, b);
        previous = b;
        ++order;
        if (ComponentTag(b) == -1) {
            b->setGeometry(b->x(), ButtonTopPos, b->width(), ButtonHeight);
            continue;
        }
        int left;
        if (m_buttonsAlign == RightButtons)
            left = width() - m - m_buttonWidth - (n - 1 - c) * (m_buttonSpacer + m_buttonWidth);
        else
            left = m + c * (m_buttonSpacer + m_buttonWidth);
        b->setGeometry(left, ButtonTopPos, m_buttonWidth, ButtonHeight);
        ++c;
    }
    top->setUpdatesEnabled(updates);
    m_arranging = false;
}

void TDlgButtonPanel::PanelResize()
{
    if (m_arranging || m_destroying)
        return;
    ArrangeButtons();
}

QSize TDlgButtonPanel::minimumSizeHint() const
{
    // Room for the laid-out buttons with the right margin on both sides: a layout never
    // makes the strip so narrow that a button falls off its edge.
    int n = 0;
    for (const QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (qobject_cast<const QPushButton*>(w) && !w->isHidden() && ComponentTag(w) != -1)
            ++n;
    const int width = n > 0 ? n * m_buttonWidth + (n - 1) * m_buttonSpacer + 2 * 8 : 0;
    return {width, 45};
}

QSize TDlgButtonPanel::sizeHint() const
{
    return minimumSizeHint();
}

void TDlgButtonPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    PanelResize();
}
