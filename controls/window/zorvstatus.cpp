/*
 * Runs a status bar whose panels are found by the role in their Tag, because their indexes shift
 * as auxiliary panels come and go. EnsurePanels makes the panels on first need, and ResizePanels
 * gives the message panel whatever width the others leave. Messages go to that panel or, when too
 * long, across the whole bar, and are held off while m_hovered names a panel. A progress run is
 * StartProgress, then StepProgress calls, then EndProgress; a timer shows the bar late, and the
 * steps process events so that it can fire during a long operation. All the bars share one table
 * of mode colours.
 */
#include "controls/window/zorvstatus.h"

#include "platform/ui/imagelist.h"
#include "platform/ui/screencursor.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

namespace {

// Values of a panel's Tag. Auxiliary panel n (0-3) carries 10 + n, so any Tag from RoleAux upwards
// is an auxiliary panel and Tag - RoleAux gives its number back.
enum Role { RoleMessage = 0, RoleInfo = 1, RoleMode = 2, RoleGrip = 3, RoleAux = 10 };

struct ModeTable
{
    bool filled = false;
    TColor colors[StatusModeCount] = {};
};
ModeTable g_modes;

const char* const ModeNames[StatusModeCount] = {"View", "Edit", "New", "Working", "Refresh"};

} // namespace

QString StatusModeName(int mode)
{
    // The mode is checked here and not in SetMode: a mode outside 0-4 gives an empty name here and
    // the button face colour in StatusModeColor, so painting never reads past the tables.
    return mode >= 0 && mode < StatusModeCount ? QString::fromLatin1(ModeNames[mode]) : QString();
}

TColor StatusModeColor(int mode)
{
    return mode >= 0 && mode < StatusModeCount ? g_modes.colors[mode] : clBtnFace;
}

void SetStatusModeColor(int mode, TColor color)
{
    if (mode >= 0 && mode < StatusModeCount)
        g_modes.colors[mode] = color;
}

TZorvStatus::TZorvStatus(QWidget* parent) : TSmartStatusBar(parent)
{
    // The defaults go in once, with the first bar, so that a later bar does not undo colours set
    // since through SetStatusModeColor. Colours set before the first bar exists are overwritten
    // here.
    if (!g_modes.filled) {
        g_modes.filled = true;
        const TColor defaults[StatusModeCount] = {clAqua, clYellow, clGreen, clYellow, clYellow};
        std::copy(std::begin(defaults), std::end(defaults), g_modes.colors);
    }
    resize(width(), 20);
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    setFont(f);
    setMouseTracking(true);
    OnResize = [this](TSmartStatusBar*) { ResizePanels(); };
}

TZorvStatus::~TZorvStatus()
{
    // From here on StartProgress and EndProgress return at once and leave the child widgets and
    // the screen cursor alone.
    m_destroying = true;
}

void TZorvStatus::EnsurePanels()
{
    if (m_panelsMade)
        return;
    // Must be set before SetOptions is called below: SetOptions calls back into this method as
    // long as the flag is false, and the two would recurse without end.
    m_panelsMade = true;
    const struct { int role; TStatusPanelBevel bevel; int width; TStatusPanelStyle style; TAlignment align; } standard[] = {
        {RoleMessage, pbNone, 300, psText, taLeftJustify},
        {RoleInfo, pbLowered, 155, psText, taCenter},
        {RoleMode, pbLowered, 76, psOwnerDraw, taCenter},
        {RoleGrip, pbNone, 20, psText, taLeftJustify},
    };
    for (int i = 0; i < 4; ++i) {
        if (i >= PanelCount())
            AddPanel();
        TSmartStatusPanel& p = Panel(i);
        p.Tag = standard[i].role;
        p.Bevel = standard[i].bevel;
        p.Width = standard[i].width;
        p.Style = standard[i].style;
        p.Alignment = standard[i].align;
    }
    // Options chosen before the panels existed were only stored; passing them again now inserts
    // their panels.
    SetOptions(m_options | TStatusFrameOptions());
    ResizePanels();
}

void TZorvStatus::SetOptions(TStatusFrameOptions options)
{
    m_options = options;
    if (!m_panelsMade) {
        EnsurePanels();
        return;
    }
    // Bit n of the options stands for auxiliary panel n, and only a bit that differs from m_auxOn
    // changes anything. Each new panel goes in at index 1 and pushes the earlier ones right:
    // options 0x3 on a fresh bar give message, panel 1, panel 0, info. Removal looks the panel up
    // by Tag, so the order of switching does not matter to it.
    for (int n = 0; n < 4; ++n) {
        const bool on = options & TStatusFrameOption(1 << n);
        if (on == m_auxOn[n])
            continue;
        m_auxOn[n] = on;
        if (on) {
            TSmartStatusPanel p;
            p.Tag = RoleAux + n;
            p.Bevel = pbLowered;
            p.Alignment = taCenter;
            p.Width = 30;
            InsertPanel(1, p);
        } else {
            RemovePanel(GetPanel(n));
        }
    }
    ResizePanels();
}

int TZorvStatus::AuxIndex(int panel) const
{
    const int tag = panel >= 0 && panel < PanelCount() ? Panel(panel).Tag : -1;
    return tag >= RoleAux ? tag - RoleAux : -1;
}

int TZorvStatus::GetPanel(int auxIndex) const
{
    // Number 4 is the info panel, which has a role of its own outside the RoleAux range.
    const int role = auxIndex == 4 ? int(RoleInfo) : RoleAux + auxIndex;
    for (int i = 0; i < PanelCount(); ++i)
        if (Panel(i).Tag == role)
            return i;
    return -1;
}

int TZorvStatus::GetInfoPanel() const
{
    return GetPanel(4);
}

int TZorvStatus::GetModePanel() const
{
    for (int i = 0; i < PanelCount(); ++i)
        if (Panel(i).Tag == RoleMode)
            return i;
    return -1;
}

int TZorvStatus::GetGripPanel() const
{
    for (int i = 0; i < PanelCount(); ++i)
        if (Panel(i).Tag == RoleGrip)
            return i;
    return -1;
}

void TZorvStatus::SetMessage(const QString& text)
{
    EnsurePanels();
    // A message that arrives during hovering is dropped, not queued: LastMessage keeps the older
    // text, and nothing is shown later when the mouse leaves.
    if (m_hovered >= 0)
        return;
    m_lastMessage = text;
    if (m_simpleMode) {
        SetSimpleText(text);
        SetSimplePanel(true);
        return;
    }
    const QString line = text.section(QLatin1Char('\r'), 0, 0);
    const QFontMetrics fm(font());
    const int panelWidth = Panel(0).Width;
    const bool barShown = m_progress && m_progress->isVisible();
    bool fits;
    if (!line.isEmpty()) {
        const int textWidth = fm.horizontalAdvance(line);
        int need = textWidth + 10;
        if (barShown) {
            m_progress->move(textWidth + 16, m_progress->y());
            need = textWidth + m_progress->width() + m_progress->x() + 12;
        }
        // The comparison is strict. Without a progress bar, a text 280 wide needs 290 and fits a
        // panel of 300, while one 290 wide needs exactly 300 and goes to the whole bar.
        fits = need < panelWidth;
    } else {
        fits = !barShown || m_progress->width() + 8 < panelWidth;
    }
    if (fits) {
        SetPanelText(0, line);
        SetSimplePanel(false);
    } else {
        // The whole bar gets the full text, not just the part before the first carriage return.
        SetSimpleText(text);
        SetSimplePanel(true);
    }
}

void TZorvStatus::SetInfoText(const QString& text)
{
    EnsurePanels();
    SetPanelText(GetInfoPanel(), text);
    FitPanelText(GetInfoPanel(), 155);
}

void TZorvStatus::SetMode(int mode)
{
    EnsurePanels();
    if (mode == m_mode)
        return;
    m_mode = mode;
    update(PanelRect(GetModePanel()));
}

void TZorvStatus::SetPanelHint(int index, const QString& text)
{
    // Fills the gap with empty hints. Hints go by panel index and not by role, so after an
    // auxiliary panel is switched on or off the same index can mean another panel.
    while (m_panelHints.size() <= index)
        m_panelHints.append(QString());
    m_panelHints[index] = text;
}

void TZorvStatus::SetPanelImages(int auxIndex, TImageList* images)
{
    EnsurePanels();
    if (auxIndex < 0 || auxIndex > 3)
        return;
    m_auxImages[auxIndex] = images;
    const int index = GetPanel(auxIndex);
    if (index >= 0)
        SetPanelStyle(index, psOwnerDraw);
}

void TZorvStatus::ShowPanelImage(int index, bool show)
{
    if (index < 0 || index >= PanelCount() || Panel(index).ShowImage == show)
        return;
    Panel(index).ShowImage = show;
    update(PanelRect(index));
}

bool TZorvStatus::IsPanelImageShown(int index) const
{
    return index >= 0 && index < PanelCount() && Panel(index).ShowImage;
}

void TZorvStatus::FitPanelText(int index, int minimum)
{
    if (index < 0 || index >= PanelCount())
        return;
    int w = QFontMetrics(font()).horizontalAdvance(Panel(index).Text) + 10;
    if (minimum > 0 && w < minimum)
        w = minimum;
    // With a minimum of zero or more the width is always set, so the panel can also shrink; a
    // negative minimum lets it only grow. For SetInfoText, a text 100 wide gives 110, raised to
    // 155, and one 200 wide gives 210.
    if (Panel(index).Width < w || minimum >= 0)
        SetPanelWidth(index, w);
    ResizePanels();
}

int TZorvStatus::GetFixedPanelsWidth() const
{
    int total = 0;
    for (int i = 0; i < PanelCount(); ++i) {
        const int tag = Panel(i).Tag;
        if (tag == RoleInfo || tag == RoleMode || tag >= RoleAux)
            total += Panel(i).Width;
    }
    return total;
}

void TZorvStatus::SetSimpleMode(bool on)
{
    // Switching on shows nothing by itself; the next SetMessage puts its text across the bar.
    // Switching off returns to the panels at once.
    m_simpleMode = on;
    if (!on) {
        SetSimplePanel(false);
        ResizePanels();
    }
}

void TZorvStatus::ResizePanels()
{
    if (m_resizing || !m_panelsMade)
        return;
    // Blocks re-entry through OnResize while the widths are being changed.
    m_resizing = true;
    const int grip = GetGripPanel();
    if (grip >= 0) {
        const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
        // A scroll bar extent of 14 gives 16, one of 17 gives 19 and is held at 18; without a size
        // grip the panel keeps its place but has no width.
        SetPanelWidth(grip, SizeGrip() ? std::min(scroll, 18) : 0);
        SetPanelBevel(grip, pbNone);
    }
    int others = 0;
    for (int i = 1; i < PanelCount(); ++i)
        others += Panel(i).Width;
    // The message panel takes the rest: in a bar 800 wide with 155, 76 and 18 taken, it gets 551.
    // It stops at 0 when the others need more than there is.
    SetPanelWidth(0, std::max(0, width() - others));
    if (!m_simpleMode)
        SetSimplePanel(false);
    m_resizing = false;
}

void TZorvStatus::StartProgress(const QString& text, int maximum)
{
    if (m_destroying)
        return;
    EnsurePanels();
    // -1 is no real percentage, so a first step at 0 % still counts as a change. Runs do not nest:
    // this value, the saved cursor and the text are single fields that a second start overwrites.
    m_lastPercent = -1;
    m_savedCursor = ScreenCursor();
    if (ScreenCursor() != crHourGlass)
        SetScreenCursor(crHourGlass);
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(false);
        connect(m_timer, &QTimer::timeout, this, &TZorvStatus::ProgressTimerTick);
    }
    if (!m_progress) {
        m_progress = new QProgressBar(this);
        m_progress->setTextVisible(false);
        m_progress->hide();
        m_progress->setGeometry(0, (height() - 14) / 2 + 1, 160, 14);
    }
    if (maximum > 0) {
        m_progress->setRange(0, maximum);
        m_timer->setInterval(500);
    }
    m_progress->setValue(m_progress->minimum());
    m_timer->start();
    m_inProgress = true;
    m_progressText = text;
    SetMessage(text);
}

void TZorvStatus::ProgressTimerTick()
{
    if (m_progress && !m_progress->isVisible()) {
        m_progress->show();
        // Sent again after show(), because SetMessage makes room for the bar only when it is
        // visible.
        SetMessage(m_progressText);
        QCoreApplication::processEvents();
    }
    if (m_timer)
        m_timer->stop();
}

void TZorvStatus::StepProgress(int value)
{
    if (!m_progress || m_progress->maximum() <= 0)
        return;
    // Multiplied in 64 bits, since value * 100 overflows an int from about 21.5 million upwards.
    const int percent = int(qint64(value) * 100 / m_progress->maximum());
    if (percent == m_lastPercent)
        return;
    // Only percentages that hit a multiple of 5 move the bar. With a maximum of 30, values 1 and 2
    // give 3 % and 6 % and pass by, and value 3 gives 10 % and moves it. The events processed here
    // also let the start timer fire, and can run other handlers before the call returns.
    if (percent % 5 == 0) {
        m_progress->setValue(value);
        ProgressHook(value);
        QCoreApplication::processEvents();
    }
    m_lastPercent = percent;
}

void TZorvStatus::EndProgress()
{
    if (m_destroying)
        return;
    m_inProgress = false;
    // Clears the panel directly instead of through SetMessage, which would do nothing while the
    // mouse rests on the bar. LastMessage therefore keeps the last text.
    SetPanelText(0, QString());
    if (m_progress)
        m_progress->hide();
    SetSimplePanel(false);
    if (m_timer)
        m_timer->stop();
    // Goes back to the cursor saved by StartProgress, so this call belongs after a start.
    if (ScreenCursor() != m_savedCursor)
        SetScreenCursor(m_savedCursor);
}

void TZorvStatus::DrawPanel(QPainter& painter, int panel, const QRect& rect)
{
    const int tag = Panel(panel).Tag;
    if (tag == RoleMode) {
        painter.fillRect(rect, ColorToQColor(StatusModeColor(m_mode), palette()));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, StatusModeName(m_mode));
        painter.fillRect(rect.right(), rect.top(), 1, rect.height(), ColorToQColor(clBtnHighlight, palette()));
        return;
    }
    const int aux = AuxIndex(panel);
    if (aux >= 0) {
        painter.fillRect(rect, ColorToQColor(clBtnFace, palette()));
        if (m_auxImages[aux] && Panel(panel).ShowImage)
            m_auxImages[aux]->Draw(painter, rect.left() + 2, rect.top() + 1, 0);
        return;
    }
    TSmartStatusBar::DrawPanel(painter, panel, rect);
}

void TZorvStatus::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    // A position to the right of all the panels counts as the last one. With widths 300 and 155, x
    // = 299 is panel 0 and x = 300 is panel 1.
    int found = PanelCount() - 1;
    int right = 0;
    for (int i = 0; i < PanelCount(); ++i) {
        right += Panel(i).Width;
        if (right > x) {
            found = i;
            break;
        }
    }
    // A message panel squeezed to width 0 is skipped by the loop; the left edge still counts as
    // that panel.
    if (x == 0)
        found = 0;
    if (found != m_hovered) {
        m_hovered = found;
        if (found < m_panelHints.size())
            setToolTip(m_panelHints[found]);
        else if (!m_panelHints.isEmpty())
            setToolTip(QString());
    }
    TSmartStatusBar::mouseMoveEvent(event);
}

void TZorvStatus::leaveEvent(QEvent* event)
{
    // Lets SetMessage through again.
    m_hovered = -1;
    if (!m_panelHints.isEmpty())
        setToolTip(QString());
    TSmartStatusBar::leaveEvent(event);
}

bool TZorvStatus::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (toolTip().isEmpty()) {
            QToolTip::hideText();
            return true;
        }
        // The hint opens at the lower edge of the bar, 3 pixels right of the mouse, so that it
        // does not cover the panels.
        QToolTip::showText(mapToGlobal(QPoint(help->pos().x() + 3, height())), toolTip(), this);
        return true;
    }
    return TSmartStatusBar::event(event);
}
