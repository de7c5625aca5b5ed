/*
 * Paints a push button from a small set of flags and turns mouse events into state changes and
 * clicks. m_state is what is drawn, m_down is the latch, m_dragging marks a left press not yet
 * released, and m_hot follows m_pointerInside. Press, move and release change the state and
 * repaint; a release inside ends in Click(), which emits clicked() and so calls OnClick. Latching
 * goes through SetDown, and NotifyGroup tells the direct siblings with the same group index. The
 * glyph may be made late, so code that reads m_glyph or m_numGlyphs calls MakeGlyph first.
 */
#include "controls/buttons/win97button.h"

#include "platform/ui/colors.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace {

// Counts the buttons so that the last one to go frees the shared pattern, as a QPixmap must not
// outlive the application object.
int g_livingButtons = 0;
QPixmap* g_pattern = nullptr;

// Lines of the platform's DrawEdge: the outer raised edge is 3D light over dark shadow,
// the inner raised edge highlight over shadow, the outer sunken edge shadow over highlight.
void DrawEdgeLines(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight,
                   bool left = true, bool top = true, bool right = true, bool bottom = true)
{
    if (left)
        p.fillRect(r.left(), r.top(), 1, r.height(), topLeft);
    if (top)
        p.fillRect(r.left(), r.top(), r.width(), 1, topLeft);
    if (right)
        p.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
    if (bottom)
        p.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
}

} // namespace

TWin97Button::TWin97Button(QWidget* parent) : QAbstractButton(parent)
{
    ++g_livingButtons;
    resize(25, 25);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, false);
    setMouseTracking(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

TWin97Button::~TWin97Button()
{
    if (--g_livingButtons == 0) {
        delete g_pattern;
        g_pattern = nullptr;
    }
}

QPixmap TWin97Button::Pattern()
{
    if (!g_pattern) {
        QImage img(8, 8, QImage::Format_RGB32);
        const QColor face = ColorToQColor(clBtnFace);
        const QColor light = ColorToQColor(clBtnHighlight);
        // Pixels whose x and y are both even or both odd are light: (0,0) and (1,1) are, (1,0) is
        // not. The pattern keeps the colours of the first call until the last button is gone.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                img.setPixelColor(x, y, (x % 2) == (y % 2) ? light : face);
        g_pattern = new QPixmap(QPixmap::fromImage(img));
    }
    return *g_pattern;
}

void TWin97Button::SetStyle(TWin97ButtonStyle style)
{
    if (style == m_style)
        return;
    const bool wasFlat = Flat();
    m_style = style;
    if (wasFlat != Flat())
        update();
}

void TWin97Button::SetAllowAllUp(bool value)
{
    if (value == m_allowAllUp)
        return;
    m_allowAllUp = value;
    NotifyGroup();
}

void TWin97Button::SetGroupIndex(int value)
{
    if (value == m_groupIndex)
        return;
    m_groupIndex = value;
    NotifyGroup();
}

void TWin97Button::SetDown(bool value)
{
    if (m_groupIndex == 0)
        value = false;
    if (value == m_down)
        return;
    // Without AllowAllUp a latched button can't be released here; that happens when another button
    // of its group latches, in GroupButtonPressed.
    if (m_down && !m_allowAllUp)
        return;
    m_down = value;
    if (value) {
        // A click arrives here with bsDown, and mouseReleaseEvent repaints by itself; a call from
        // code that finds bsUp needs the update.
        if (m_state == bsUp)
            update();
        m_state = bsExclusive;
        NotifyGroup();
    } else {
        m_state = bsUp;
        update();
    }
}

void TWin97Button::SetCaption(const QString& caption)
{
    if (caption == text())
        return;
    setText(caption);
    update();
}

namespace {

// A strip as the button keeps it: without alpha, its bottom-left pixel's colour masked out.
QPixmap MaskedGlyph(const QPixmap& glyph)
{
    QPixmap g = glyph;
    if (!g.isNull() && !g.hasAlphaChannel()) {
        const QImage img = g.toImage();
        g.setMask(g.createMaskFromColor(img.pixelColor(0, img.height() - 1), Qt::MaskInColor));
    }
    return g;
}

} // namespace

void TWin97Button::SetGlyph(const QPixmap& glyph)
{
    m_glyphSource = nullptr;
    m_glyph = MaskedGlyph(glyph);
    update();
}

void TWin97Button::SetGlyphSource(std::function<QPixmap(int& Count)> Source)
{
    m_glyphSource = std::move(Source);
    update();
}

void TWin97Button::MakeGlyph() const
{
    if (!m_glyphSource)
        return;
    // The source is taken out before it runs, so it runs once, and a call back into Glyph() from
    // inside it doesn't start it again.
    const auto source = std::exchange(m_glyphSource, nullptr);
    int count = 1;
    m_glyph = MaskedGlyph(source(count));
    // At least 1, because GlyphImage and CalcLayout divide by it.
    m_numGlyphs = std::clamp(count, 1, 4);
}

void TWin97Button::SetNumGlyphs(int value)
{
    // A pending source would later overwrite the number set here, so it is used up first.
    MakeGlyph();
    value = std::clamp(value, 1, 4);
    if (value == m_numGlyphs)
        return;
    m_numGlyphs = value;
    update();
}

void TWin97Button::SetLayout(TWin97ButtonLayout layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    update();
}

void TWin97Button::SetMargin(int value)
{
    if (value < -1 || value == m_margin)
        return;
    m_margin = value;
    update();
}

void TWin97Button::SetSpacing(int value)
{
    if (value == m_spacing)
        return;
    m_spacing = value;
    update();
}

void TWin97Button::Click()
{
    emit clicked(false);
}

QPixmap TWin97Button::GlyphImage(TButtonState state) const
{
    MakeGlyph();
    if (m_glyph.isNull())
        return QPixmap();
    const int w = m_glyph.width() / m_numGlyphs;
    // In a strip of two images, 50 pixels wide, bsDisabled (1) is copied from x 25, while bsDown
    // (2) has no image of its own and falls back to 0.
    const int index = int(state) < m_numGlyphs ? int(state) : 0;
    if (state != bsDisabled || index == int(bsDisabled))
        return m_glyph.copy(index * w, 0, w, m_glyph.height());
    // A disabled image from the up image's dark pixels (the lines that draw it; light fills
    // and the background drop out): highlight one pixel down and right, then shadow in place,
    // on the button face. Made at the glyph's own pixel ratio, so that it has the up image's
    // size on a scaled screen.
    const QPixmap up = m_glyph.copy(0, 0, w, m_glyph.height());
    const QImage source = up.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage shape(source.size(), QImage::Format_ARGB32);
    shape.fill(Qt::transparent);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb c = source.pixel(x, y);
            if (qAlpha(c) >= 128 && qGray(c) < 192)
                shape.setPixel(x, y, qRgba(0, 0, 0, 255));
        }
    // SourceIn keeps the shape's alpha and replaces its colour, and each call works on a copy, so
    // one shape serves both tints.
    const auto tinted = [&shape](const QColor& Color) {
        QImage image = shape;
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), Color);
        return image;
    };
    const qreal ratio = up.devicePixelRatio();
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    // One unit on the screen: 1 pixel at ratio 1, 2 pixels at ratio 2.
    const int offset = std::max(1, qRound(ratio));
    p.drawImage(offset, offset, tinted(ColorToQColor(clBtnHighlight, palette())));
    p.drawImage(0, 0, tinted(ColorToQColor(clBtnShadow, palette())));
    p.end();
    QPixmap result = QPixmap::fromImage(out);
    result.setDevicePixelRatio(ratio);
    return result;
}

// Works along one axis, across for glyph left or right and down for glyph top or bottom: the free
// space is shared out as margin and spacing, then the glyph is placed from its edge and the text
// from the glyph. The result is in the button's coordinates, with client's top left added.
void TWin97Button::CalcLayout(const QRect& client, QPoint& glyphPos, QRect& textRect) const
{
    QSize glyphSize(0, 0);
    MakeGlyph();
    if (!m_glyph.isNull())
        // In the button's own units: a glyph made for a scaled screen has more pixels.
        glyphSize = QSize(qRound(m_glyph.deviceIndependentSize().width() / m_numGlyphs),
                          qRound(m_glyph.deviceIndependentSize().height()));
    QSize textSize(0, 0);
    if (!text().isEmpty()) {
        QFontMetrics fm(font());
        textSize = fm.boundingRect(QRect(0, 0, client.width(), 0), Qt::AlignLeft, text()).size();
    }
    const bool horizontal = m_layout == blGlyphLeft || m_layout == blGlyphRight;
    const int extent = horizontal ? client.width() : client.height();
    const int glyphExt = horizontal ? glyphSize.width() : glyphSize.height();
    const int textExt = horizontal ? textSize.width() : textSize.height();
    // Across the axis both are centred.
    QPoint g, t;
    if (horizontal) {
        g.setY((client.height() - glyphSize.height() + 1) / 2);
        t.setY((client.height() - textSize.height() + 1) / 2);
    } else {
        g.setX((client.width() - glyphSize.width() + 1) / 2);
        t.setX((client.width() - textSize.width() + 1) / 2);
    }
    int spacing = m_spacing;
    int margin = m_margin;
    // With only a glyph or only a caption there is no gap to keep, so the default margin of -1
    // centres it alone.
    if (textSize.width() == 0 || glyphSize.width() == 0)
        spacing = 0;
    if (margin == -1) {
        if (spacing == -1) {
            // For width 100, glyph 16 and text 40 this gives 44 / 3 = 14: glyph at 14, text at 44,
            // 16 left over at the end.
            margin = (extent - glyphExt - textExt) / 3;
            spacing = margin;
        } else {
            // The same sizes with spacing 4 give 41 / 2 = 20: glyph at 20, text from 40 to 80.
            margin = (extent - glyphExt - spacing - textExt + 1) / 2;
        }
    } else if (spacing == -1) {
        spacing = (extent - margin - glyphExt - textExt) / 2;
    }
    switch (m_layout) {
    case blGlyphLeft:
        g.setX(margin);
        t.setX(g.x() + glyphSize.width() + spacing);
        break;
    case blGlyphRight:
        g.setX(client.width() - margin - glyphSize.width());
        t.setX(g.x() - spacing - textSize.width());
        break;
    case blGlyphTop:
        g.setY(margin);
        t.setY(g.y() + glyphSize.height() + spacing);
        break;
    case blGlyphBottom:
        g.setY(client.height() - margin - glyphSize.height());
        t.setY(g.y() - spacing - textSize.height());
        break;
    }
    // A pressed or latched button shows its contents one pixel down and right.
    const QPoint offset = client.topLeft()
        + ((m_state == bsDown || m_state == bsExclusive) ? QPoint(1, 1) : QPoint(0, 0));
    glyphPos = g + offset;
    textRect = QRect(t + offset, textSize);
}

void TWin97Button::UpdateEnabledState()
{
    // Ending the drag here means that a release after the button was disabled doesn't click. When
    // enabled again, a button latched in a group returns to bsExclusive rather than bsUp.
    if (!isEnabled()) {
        m_state = bsDisabled;
        m_dragging = false;
    } else if (m_state == bsDisabled) {
        m_state = m_down && m_groupIndex != 0 ? bsExclusive : bsUp;
    }
}

void TWin97Button::paintEvent(QPaintEvent*)
{
    // SetDown and GroupButtonPressed can replace bsDisabled on a disabled button, so the state is
    // settled again before drawing.
    UpdateEnabledState();
    QPainter p(this);
    p.setFont(font());
    const QPalette& pal = palette();
    QRect r = rect();
    const bool pressed = m_state == bsDown || m_state == bsExclusive;
    if (!Flat()) {
        qDrawWinButton(&p, r, pal, pressed, nullptr);
        r.adjust(2, 2, -2, -2);
    } else {
        p.fillRect(r, ColorToQColor(clBtnFace, pal));
        if (pressed) {
            DrawEdgeLines(p, r, ColorToQColor(clBtnShadow, pal), ColorToQColor(clBtnHighlight, pal));
        } else if (m_hot && m_state != bsDisabled) {
            // The second call covers the left and top lines of the first, which leaves highlight
            // there and dark shadow at right and bottom.
            DrawEdgeLines(p, r, ColorToQColor(cl3DLight, pal), ColorToQColor(cl3DDkShadow, pal));
            DrawEdgeLines(p, r, ColorToQColor(clBtnHighlight, pal), QColor(), true, true, false, false);
        }
        r.adjust(1, 1, -1, -1);
    }
    if (m_state == bsExclusive && !(Flat() && m_hot))
        p.fillRect(r, QBrush(Pattern()));

    QPoint glyphPos;
    QRect textRect;
    CalcLayout(r, glyphPos, textRect);
    const QPixmap image = GlyphImage(m_state);
    if (!image.isNull())
        p.drawPixmap(glyphPos, image);
    if (text().isEmpty())
        return;
    if (m_state == bsDisabled) {
        // The highlight copy comes first so that the shadow text lies over it and looks engraved.
        p.setPen(ColorToQColor(clBtnHighlight, pal));
        p.drawText(textRect.translated(1, 1), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, text());
        p.setPen(ColorToQColor(clBtnShadow, pal));
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, text());
    } else if (m_hot) {
        p.setPen(ColorToQColor(clBlue));
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, text());
    } else {
        p.setPen(pal.color(QPalette::ButtonText));
        p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

bool TWin97Button::Inside(const QPoint& pos) const
{
    return pos.x() >= 0 && pos.x() < width() && pos.y() >= 0 && pos.y() <= height();
}

void TWin97Button::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    // A latched button keeps bsExclusive through the press; the drag starts all the same, so that
    // the release can toggle it and click.
    if (!m_down) {
        m_state = bsDown;
        repaint();
    }
    m_dragging = true;
}

void TWin97Button::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    TButtonState newState = bsUp;
    // Off the button an unlatched one shows as up, and back on it as down, as long as the drag
    // lasts.
    if (m_down)
        newState = bsExclusive;
    else if (Inside(event->position().toPoint()))
        newState = bsDown;
    if (newState != m_state) {
        m_state = newState;
        repaint();
    }
}

void TWin97Button::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    const bool inside = Inside(event->position().toPoint());
    if (m_groupIndex == 0) {
        m_state = bsUp;
        m_hot = false;
        if (inside)
            repaint();
    } else if (inside) {
        // Toggles the latch: a latched button without AllowAllUp stays down here, but is still
        // clicked below.
        SetDown(!m_down);
        if (m_down)
            repaint();
    } else {
        if (m_down)
            m_state = bsExclusive;
        repaint();
    }
    // State and Down are settled before the handler runs. The lines below still use the button, so
    // a handler must not delete it directly.
    if (inside)
        Click();
    // The click may have shown a dialog that kept the pointer's moves from the button: the
    // server is asked where the pointer is now.
    m_pointerInside = QApplication::widgetAt(QCursor::pos()) == this;
    SyncHotState();
}

void TWin97Button::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends a double click in place of the second press, so it is taken as a press here and
    // fast clicking loses none. When OnDblClick is called instead, no drag starts, and the release
    // that follows does nothing.
    if (m_down && OnDblClick)
        OnDblClick(this);
    else
        mousePressEvent(event);
}

void TWin97Button::SetHot(bool hot)
{
    if (hot == m_hot)
        return;
    m_hot = hot;
    update();
}

void TWin97Button::enterEvent(QEnterEvent*)
{
    m_pointerInside = true;
    if (!m_hot && isEnabled())
        SetHot(true);
}

void TWin97Button::leaveEvent(QEvent*)
{
    // Noted before the checks, so that a disabled or dragging button still knows where the pointer
    // is for SyncHotState.
    m_pointerInside = false;
    if (m_hot && isEnabled() && !m_dragging)
        SetHot(false);
}

void TWin97Button::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    if (Flat() && m_hot && isEnabled() && !m_dragging)
        SetHot(false);
}

void TWin97Button::SyncHotState()
{
    if (!Flat() || !isEnabled())
        return;
    // From the enter and leave events the button has had, not by asking the window server
    // where the pointer is: a window that enables or disables its buttons would otherwise
    // wait for one answer of the server per button.
    SetHot(m_pointerInside);
}

void TWin97Button::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::EnabledChange:
        UpdateEnabledState();
        // SyncHotState leaves a disabled button alone, so the flag is cleared here; after
        // enabling, it brings back the hot look of a flat button if the pointer is still inside.
        if (!isEnabled())
            m_hot = false;
        SyncHotState();
        update();
        break;
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
    QAbstractButton::changeEvent(event);
}

bool TWin97Button::event(QEvent* event)
{
    // The caption's accelerator clicks at once (Qt would animate the press first).
    if (event->type() == QEvent::Shortcut) {
        if (isEnabled())
            Click();
        return true;
    }
    return QAbstractButton::event(event);
}

bool TWin97Button::hitButton(const QPoint& pos) const
{
    return Inside(pos);
}

QSize TWin97Button::sizeHint() const
{
    return size();
}

void TWin97Button::NotifyGroup()
{
    if (m_groupIndex == 0 || !parentWidget())
        return;
    const auto siblings = parentWidget()->findChildren<TWin97Button*>(QString(), Qt::FindDirectChildrenOnly);
    for (TWin97Button* b : siblings)
        if (b != this && b->m_groupIndex == m_groupIndex)
            b->GroupButtonPressed(this);
}

void TWin97Button::GroupButtonPressed(TWin97Button* sender)
{
    // Set directly, since SetDown would refuse the release without AllowAllUp.
    if (sender->m_down && m_down) {
        m_down = false;
        m_state = bsUp;
        update();
    }
    // Not through SetAllowAllUp, which would notify the group in turn.
    m_allowAllUp = sender->m_allowAllUp;
}
