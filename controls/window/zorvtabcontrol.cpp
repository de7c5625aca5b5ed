/*
 * Lays out and paints a strip of tabs or buttons along an edge of a page, with a dialog to change
 * its look. The setters update position, style, tab height and tab width, then call Relayout,
 * which fills m_rects; painting, hit testing and hints read those rectangles. SyncTabs copies the
 * captions from TabList and has to run again when that list changes. The dialog works on the live
 * control, and m_reacting silences its handlers while it sets its own state. TZorvTabSet is
 * separate and keeps a record for each tab, matched by index.
 */
#include "controls/window/zorvtabcontrol.h"

#include "controls/buttons/speedbtn.h"
#include "controls/window/zorvform.h"
#include "platform/core/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/colors.h"
#include "platform/ui/screencursor.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QToolTip>
#include <QVBoxLayout>
#include <qdrawutil.h>

// Shared by all the controls. When false, SetStyleIndex lays out styles 1 to 3 as top tabs, and
// the dialog disables their buttons.
bool TZorvTabControl::VerticalTabsSupported = true;

namespace {
const QString StyleSection = QStringLiteral("Tabs.Style");
}

TZorvTabControl::TZorvTabControl(QWidget* parent) : QWidget(parent)
{
    SetTabHeightForLines(false);
}

void TZorvTabControl::SetTabHeightForLines(bool twoLines)
{
    // The height comes from the font: if the sample measures 16, a tab is 22 high with one line
    // and 38 with two.
    const int h = QFontMetrics(font()).boundingRect(QStringLiteral("XWQ")).height();
    m_tabHeight = (twoLines ? 2 * h : h) + 6;
}

int TZorvTabControl::GetTabWidth() const
{
    // Zero means no common width: Relayout then sizes each tab by its own caption. Side tabs and
    // buttons share one width, for example 5 * 11 + 4 = 59, or 114 when wide, if a W is 11 across.
    if ((m_position == tpTop || m_position == tpBottom) && m_style != tsButtons)
        return 0;
    return (m_wide ? 10 : 5) * QFontMetrics(font()).horizontalAdvance(QLatin1Char('W')) + 4;
}

int TZorvTabControl::GetTabAreaWidth() const
{
    if (m_position == tpTop || m_position == tpBottom)
        return 12;
    // r is the number of tabs in one column, at least 1 so that the division below holds for a
    // very low control. The sum rounds the columns up: a height of 200 with tabs of 22 gives r =
    // 9, and 20 tabs need (9 + 19) / 9 = 3 columns.
    const int r = std::max(1, height() / std::max(1, m_tabHeight));
    return ((r + TabCount() - 1) / r) * m_tabWidth + 12;
}

void TZorvTabControl::SetStyleIndex(int index)
{
    // Stored before the index is replaced below, so SaveStyle writes the style that was asked for
    // even where it is shown as top tabs.
    m_styleIndex = index;
    if (!VerticalTabsSupported && index >= 1 && index <= 3)
        index = 0;
    // Top and bottom tabs have one line whatever m_lines says. Buttons keep the position set
    // before, and an unknown index leaves position and style as they are.
    switch (index) {
    case 0: m_position = tpTop; m_style = tsTabs; SetTabHeightForLines(false); break;
    case 1: m_position = tpLeft; m_style = tsTabs; SetTabHeightForLines(m_lines); break;
    case 2: m_position = tpRight; m_style = tsTabs; SetTabHeightForLines(m_lines); break;
    case 3: m_position = tpBottom; m_style = tsTabs; SetTabHeightForLines(false); break;
    case 4: m_style = tsButtons; SetTabHeightForLines(m_lines); break;
    default: break;
    }
    // Has to follow the switch, because GetTabWidth depends on the position and style chosen
    // there.
    m_tabWidth = GetTabWidth();
    Relayout();
}

void TZorvTabControl::SetWide(bool flag)
{
    m_wide = flag;
    m_tabWidth = GetTabWidth();
    Relayout();
}

void TZorvTabControl::SetLines(bool flag)
{
    m_lines = flag;
    m_wordWrap = flag;
    // Sets the two-line height for any style, top and bottom tabs included; a later SetStyleIndex
    // corrects it for those.
    SetTabHeightForLines(flag);
    Relayout();
}

void TZorvTabControl::SaveStyle(TRegIniFile* ini)
{
    ini->WriteInteger(StyleSection, QStringLiteral("Style"), m_styleIndex);
    ini->WriteBool(StyleSection, QStringLiteral("Lines"), m_lines);
    ini->WriteBool(StyleSection, QStringLiteral("Wide"), m_wide);
}

void TZorvTabControl::LoadStyle(TRegIniFile* ini)
{
    // The style comes last: SetStyleIndex works out height and width from the two flags read
    // before it, and puts top and bottom tabs back to one line.
    SetWide(ini->ReadBool(StyleSection, QStringLiteral("Wide"), false));
    SetLines(ini->ReadBool(StyleSection, QStringLiteral("Lines"), false));
    SetStyleIndex(ini->ReadInteger(StyleSection, QStringLiteral("Style"), 0));
}

QString TZorvTabControl::GetTabCaption(int index) const
{
    // The blanks around the name are trimmed again before measuring and drawing, so they add
    // nothing to the width of a tab.
    return QStringLiteral(" ") + (TabList ? TabList->TabName(index) : QString()) + QStringLiteral(" ");
}

void TZorvTabControl::SyncTabs()
{
    const int n = TabList ? TabList->Count() : 0;
    // Captions and enabled states are parallel lists and must grow and shrink together. An
    // existing position keeps its enabled state even if another name moves into it; new positions
    // start enabled.
    while (TabCount() > n) {
        m_tabs.removeLast();
        m_tabEnabled.removeLast();
    }
    for (int i = 0; i < n; ++i) {
        if (i < TabCount()) {
            m_tabs[i] = GetTabCaption(i);
        } else {
            m_tabs << GetTabCaption(i);
            m_tabEnabled << true;
        }
    }
    // When the current tab is gone the last one becomes current, or -1 when no tab is left.
    // OnChange is not called for this.
    if (m_tabIndex >= TabCount())
        m_tabIndex = TabCount() - 1;
    Relayout();
}

void TZorvTabControl::SetTabIndex(int index)
{
    // -1 is allowed and means that no tab is current. Unlike a mouse click, this call does not run
    // OnChange.
    if (index < -1 || index >= TabCount() || index == m_tabIndex)
        return;
    m_tabIndex = index;
    update();
}

void TZorvTabControl::Relayout()
{
    m_rects.assign(size_t(TabCount()), QRect());
    const QFontMetrics fm(font());
    const int h = m_tabHeight;
    if (m_position == tpLeft || m_position == tpRight) {
        // Buttons at the left or right skip this branch and are laid out in rows like top tabs.
        if (m_style != tsButtons) {
            const int r = std::max(1, (height() - 4) / std::max(1, h));
            for (int i = 0; i < TabCount(); ++i) {
                const int col = i / r, row = i % r;
                // Columns fill from top to bottom and start at the outer edge. At the right, a
                // control 100 wide with tabs of 40 puts column 0 at x = 58 and column 1 at x = 18.
                const int x = m_position == tpLeft ? 2 + col * m_tabWidth : width() - 2 - (col + 1) * m_tabWidth;
                m_rects[size_t(i)] = QRect(x, 2 + row * h, m_tabWidth, h);
            }
            updateGeometry();
            update();
            return;
        }
    }
    // Rows run downwards; bottom tabs hang from the page edge above them.
    int x = 2, row = 0;
    for (int i = 0; i < TabCount(); ++i) {
        const int w = m_tabWidth > 0 ? m_tabWidth : fm.horizontalAdvance(m_tabs[i].trimmed()) + 16;
        // The test x > 2 keeps a tab that is wider than the control on the row it starts, instead
        // of leaving an empty row before it. In a width of 200, tabs of 59 stand at 2, 61 and 120;
        // a fourth at 179 would end at 238, past 198, and opens a new row.
        if (x > 2 && x + w > width() - 2) {
            x = 2;
            ++row;
        }
        const int y = 2 + row * h;
        m_rects[size_t(i)] = QRect(x, y, w, h);
        x += w + (m_style == tsButtons ? 3 : 0);
    }
    // The number of rows may have changed, and sizeHint depends on it.
    updateGeometry();
    update();
}

QRect TZorvTabControl::TabRect(int index) const
{
    return index >= 0 && index < int(m_rects.size()) ? m_rects[size_t(index)] : QRect();
}

int TZorvTabControl::TabAt(const QPoint& pos) const
{
    for (int i = 0; i < int(m_rects.size()); ++i)
        if (m_rects[size_t(i)].contains(pos))
            return i;
    return -1;
}

QSize TZorvTabControl::sizeHint() const
{
    if ((m_position == tpLeft || m_position == tpRight) && m_style != tsButtons)
        return QSize(GetTabAreaWidth(), 200);
    int bottom = m_tabHeight;
    // QRect::bottom() is the last pixel inside the rectangle, hence the + 1. The lowest row sets
    // the height.
    for (const QRect& r : m_rects)
        bottom = std::max(bottom, r.bottom() + 1);
    return QSize(200, bottom + 4);
}

void TZorvTabControl::resizeEvent(QResizeEvent*)
{
    // Both the wrapping of rows and the number of tabs in a column depend on the size.
    Relayout();
}

bool TZorvTabControl::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = TabAt(help->pos());
    const QString hint = m_tabHints.value(index);
    if (index < 0 || hint.isEmpty()) {
        QToolTip::hideText();
        // An ignored help event may still go to the parent widget, which can show a hint of its
        // own.
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), ComposeLongHint(hint), this, TabRect(index));
    // The long part goes out as a status tip, which Qt passes up through the parents until one
    // accepts it. The event can live on the stack because sendEvent finishes before returning.
    QStatusTipEvent tip(GetLongHint(hint));
    QCoreApplication::sendEvent(this, &tip);
    return true;
}

void TZorvTabControl::mousePressEvent(QMouseEvent* event)
{
    const int i = TabAt(event->position().toPoint());
    if (i < 0 || !m_tabEnabled[i] || i == m_tabIndex)
        return;
    // The new index is in place before OnChange runs, so the handler already sees the tab that was
    // clicked. Clicks on a disabled tab, on the current one or beside the tabs do nothing.
    m_tabIndex = i;
    update();
    if (OnChange)
        OnChange(this);
}

int TZorvTabControl::CaptionFlags(const QString& caption) const
{
    const QString text = caption.trimmed();
    // A single word has no place to break and is shortened with an ellipsis instead of being
    // wrapped.
    if (m_wordWrap && text.contains(QLatin1Char(' ')) && m_lines)
        return Qt::TextWordWrap;
    return Qt::TextSingleLine;
}

QPoint TZorvTabControl::DrawTab(QPainter* painter, const QRect& rect, QPoint offset, Qt::Alignment alignment,
                                bool enabled, const QString& caption, QRect* textRect) const
{
    // Side tabs always use an indent of 4 pixels, whatever offset the caller passes.
    if (m_style == tsTabs && (m_position == tpLeft || m_position == tpRight))
        offset = QPoint(4, 0);
    const QString text = caption.trimmed();
    const int flags = CaptionFlags(caption);
    QRect r = rect.adjusted(2, 2, -2, -2).translated(offset);
    // Moving by the offset pushed the right edge out, and this brings it back. A tab of 60 by 22
    // at the origin leaves 2 to 57 after the inset; with an offset of 4 the text gets 6 to 57,
    // which is 52 pixels.
    r.setRight(r.right() - offset.x());
    // Without a painter the method only measures, which is how CaptionRect finds where a caption
    // stands.
    const QFontMetrics fm(painter ? painter->font() : font());
    QString shown = text;
    QRect measured;
    if (flags & Qt::TextWordWrap) {
        measured = fm.boundingRect(r, int(Qt::TextWordWrap | (alignment & Qt::AlignRight)), text);
    } else {
        shown = fm.elidedText(text, Qt::ElideRight, r.width());
        measured = QRect(r.topLeft(), QSize(fm.horizontalAdvance(shown), fm.height()));
    }
    if (measured.height() < r.height())
        r.translate(0, (r.height() - measured.height()) / 2);
    int w = std::min(measured.width(), r.width());
    // Centred within the whole tab less the offset: a text 30 wide in a tab of 60 starts at 15.
    // The width set next shrinks the rectangle to the text.
    if (alignment & Qt::AlignHCenter)
        r.setLeft(rect.left() + offset.x() + (rect.width() - offset.x() - w) / 2);
    r.setWidth(std::max(w, 1));
    // Whole lines only: a wrapped caption taller than the tab loses its last lines rather
    // than showing half of one.
    const int room = std::min(measured.height(), rect.bottom() - 1 - r.top());
    // With a line spacing of 14 and 30 pixels of room, 30 / 14 * 14 = 28 keeps two lines. One font
    // height is the least, even in a tab too low for it.
    r.setHeight(std::max(fm.height(), room / fm.lineSpacing() * fm.lineSpacing()));
    const int drawFlags = flags | int(alignment & Qt::AlignRight);
    if (painter) {
        painter->save();
        // One pixel larger than the text, to leave room for the shifted copy that a disabled
        // caption draws first under the grey one.
        painter->setClipRect(r.adjusted(0, 0, 1, 1));
        if (!enabled) {
            painter->setPen(ColorToQColor(clBtnHighlight));
            painter->drawText(r.translated(1, 1), drawFlags, shown);
            painter->setPen(ColorToQColor(clGrayText));
        } else {
            painter->setPen(palette().color(QPalette::WindowText));
        }
        painter->drawText(r, drawFlags, shown);
        painter->restore();
    }
    if (textRect)
        *textRect = r;
    return r.topLeft() - offset;
}

QRect TZorvTabControl::CaptionRect(int index) const
{
    QRect r;
    if (index >= 0 && index < TabCount())
        DrawTab(nullptr, TabRect(index), QPoint(0, 0), Qt::AlignHCenter, m_tabEnabled[index], m_tabs[index], &r);
    return r;
}

void TZorvTabControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    const bool vertical = m_style == tsTabs && (m_position == tpLeft || m_position == tpRight);
    // The edge between the strip and the page it belongs to.
    if (m_style == tsTabs) {
        QRect line;
        switch (m_position) {
        case tpTop: line = QRect(0, height() - 2, width(), 2); break;
        case tpBottom: line = QRect(0, 0, width(), 2); break;
        case tpLeft: line = QRect(width() - 2, 0, 2, height()); break;
        case tpRight: line = QRect(0, 0, 2, height()); break;
        }
        // Drawn before the tabs, so that the current tab can paint over its part of the edge.
        qDrawShadePanel(&p, line, pal, false, 1);
    }
    for (int i = 0; i < TabCount(); ++i) {
        QRect r = TabRect(i);
        const bool current = i == m_tabIndex;
        if (m_style == tsButtons) {
            qDrawWinButton(&p, r, pal, current, current ? nullptr : &pal.brush(QPalette::Button));
            if (current)
                p.fillRect(r.adjusted(2, 2, -2, -2), ColorToQColor(clBtnHighlight));
        } else {
            // The current tab grows by 2 pixels along the strip and away from the page, but not
            // towards the page, where the fill below takes over.
            if (current)
                r = vertical ? r.adjusted(m_position == tpLeft ? -2 : 0, -2, m_position == tpRight ? 2 : 0, 2)
                             : r.adjusted(-2, m_position == tpTop ? -2 : 0, 2, m_position == tpBottom ? 2 : 0);
            p.fillRect(r, current ? pal.color(QPalette::Window).lighter(104) : pal.color(QPalette::Button));
            qDrawShadePanel(&p, r, pal, false, 1);
            // Open towards the page: the current tab joins it.
            if (current) {
                const QColor fill = pal.color(QPalette::Window).lighter(104);
                switch (m_position) {
                case tpTop: p.fillRect(r.left() + 1, r.bottom(), r.width() - 2, 3, fill); break;
                case tpBottom: p.fillRect(r.left() + 1, r.top() - 2, r.width() - 2, 3, fill); break;
                case tpLeft: p.fillRect(r.right() - 1, r.top() + 1, 3, r.height() - 2, fill); break;
                case tpRight: p.fillRect(r.left() - 2, r.top() + 1, 3, r.height() - 2, fill); break;
                }
            }
        }
        p.setFont(font());
        DrawTab(&p, r, QPoint(0, 0), vertical ? Qt::AlignLeft : Qt::AlignHCenter, m_tabEnabled[i], m_tabs[i]);
    }
}

void TZorvTabControl::ShowTabDisplaySettings(TZorvTabControl* control)
{
    // The dialog is modal and changes the control directly while it is open. A null control is
    // accepted: the dialog opens, and its settings act on nothing.
    TTabPropForm form(control, control ? control->window() : nullptr);
    form.exec();
}

// ---------------------------------------------------------------- TTabPropForm

TTabPropForm::TTabPropForm(TZorvTabControl* control, QWidget* parent) : QDialog(parent), m_control(control)
{
    setWindowTitle(QStringLiteral("Tab Display Settings"));
    auto* layout = new QVBoxLayout(this);
    auto* tabPanel = new QWidget(this);
    tabPanel->setObjectName(QStringLiteral("TabPanel"));
    auto* row = new QHBoxLayout(tabPanel);
    row->setContentsMargins(0, 0, 0, 0);
    // The order is significant: each button's Tag is its place here and is passed to SetStyleIndex
    // as the style, so Left is 1 and Buttons is 4.
    const struct { TSpeedBtn** button; const char* name; const char* caption; } buttons[] = {
        {&TopButton, "TopButton", "Top"},          {&LeftButton, "LeftButton", "Left"},
        {&RightButton, "RightButton", "Right"},    {&BottomButton, "BottomButton", "Bottom"},
        {&ButtonButton, "ButtonButton", "Buttons"},
    };
    int tag = 0;
    for (const auto& b : buttons) {
        auto* button = new TSpeedBtn(tabPanel);
        button->setObjectName(QLatin1String(b.name));
        button->SetCaption(QLatin1String(b.caption));
        button->setProperty("Tag", tag++);
        button->SetGroupIndex(1);
        button->setFixedSize(64, 24);
        connect(button, &QAbstractButton::clicked, this, [this, button] { StyleButtonClick(button); });
        row->addWidget(button);
        *b.button = button;
    }
    layout->addWidget(tabPanel);
    MultiLineCheck = new QCheckBox(QStringLiteral("&Multiple Lines"), this);
    MultiLineCheck->setObjectName(QStringLiteral("MultiLineCheck"));
    LargeCheck = new QCheckBox(QStringLiteral("&Wide Tabs"), this);
    LargeCheck->setObjectName(QStringLiteral("LargeCheck"));
    layout->addWidget(MultiLineCheck);
    layout->addWidget(LargeCheck);
    // The clicked signal comes from the user only; setChecked in UpdateChecks does not raise it.
    connect(MultiLineCheck, &QCheckBox::clicked, this, [this](bool on) {
        if (m_reacting && m_control)
            m_control->SetLines(on);
    });
    connect(LargeCheck, &QCheckBox::clicked, this, [this](bool on) {
        if (m_reacting && m_control)
            m_control->SetWide(on);
    });
    auto* buttonsRow = new QHBoxLayout;
    buttonsRow->addStretch();
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    help->setObjectName(QStringLiteral("HelpButton"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    buttonsRow->addWidget(help);
    buttonsRow->addWidget(ok);
    layout->addLayout(buttonsRow);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    // OK just closes the dialog, since each change has already been applied to the control.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TTabPropForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Off while the buttons are brought in line with the control, so that this does not count as a
    // choice of style.
    m_reacting = false;
    if (m_control) {
        const bool buttons = m_control->TabStyle() == tsButtons;
        const TZorvTabPosition pos = m_control->TabPosition();
        TSpeedBtn* down = buttons                ? ButtonButton
                          : pos == tpTop        ? TopButton
                          : pos == tpBottom     ? BottomButton
                          : pos == tpLeft       ? LeftButton
                                                : RightButton;
        down->SetDown(true);
    }
    for (TSpeedBtn* b : {BottomButton, LeftButton, RightButton})
        b->setEnabled(TZorvTabControl::VerticalTabsSupported);
    // Has to come after SetDown, because the checks are enabled by which button is down.
    UpdateChecks();
    m_reacting = true;
}

void TTabPropForm::UpdateChecks()
{
    if (!m_control)
        return;
    MultiLineCheck->setChecked(m_control->Lines());
    // Follows the rules of the control: top and bottom tabs have one line and take their width
    // from the caption, so neither check has an effect on them.
    MultiLineCheck->setEnabled(!TopButton->Down() && !BottomButton->Down());
    LargeCheck->setChecked(m_control->Wide());
    LargeCheck->setEnabled(LeftButton->Down() || RightButton->Down() || ButtonButton->Down());
}

void TTabPropForm::StyleButtonClick(TSpeedBtn* button)
{
    if (!m_reacting || !m_control)
        return;
    TBusyCursorScope busy;
    // Lets pending repaints, such as that of the pressed button, happen before the window stops
    // updating.
    QCoreApplication::processEvents();
    QWidget* owner = m_control->window();
    owner->setUpdatesEnabled(false);
    // Turns updates back on at the end of the scope, however it is left; the window would
    // otherwise stay frozen.
    struct Unlock
    {
        QWidget* w;
        ~Unlock() { w->setUpdatesEnabled(true); }
    } unlock{owner};
    m_control->SetStyleIndex(button->property("Tag").toInt());
    m_reacting = false;
    UpdateChecks();
    m_reacting = true;
}

// ---------------------------------------------------------------- TZorvTabSet

void TZorvTabSet::AddTab(const QString& caption, QPixmap* image, const QVariant& value)
{
    auto info = std::make_unique<TZorvTabInfo>(nullptr);
    info->Image = image;
    info->Value = value;
    info->Caption = caption;
    // The new tab goes to the end, as does its record, so both have the same index. Adding,
    // removing or moving tabs by other means would break that match.
    const int i = addTab(caption);
    if (image)
        setTabIcon(i, QIcon(*image));
    m_infos.push_back(std::move(info));
}

void TZorvTabSet::ClearTabs()
{
    // Removing from the end keeps the remaining indexes valid. The records go last, so a handler
    // that runs because the current tab changed can still call GetTabInfo.
    while (count() > 0)
        removeTab(count() - 1);
    m_infos.clear();
}

TZorvTabInfo* TZorvTabSet::GetTabInfo(int index) const
{
    // The set keeps ownership of the record; the pointer is good until ClearTabs. An index outside
    // the list gives null.
    return index >= 0 && index < int(m_infos.size()) ? m_infos[size_t(index)].get() : nullptr;
}

int TZorvTabSet::IndexOfID(const QVariant& value) const
{
    for (int i = 0; i < int(m_infos.size()); ++i)
        if (m_infos[size_t(i)]->Value == value)
            return i;
    // An unknown value gives the last tab rather than -1, which is returned only for an empty set.
    // With equal values the first tab is found.
    return int(m_infos.size()) - 1;
}
