// The system's push button: painted by itself, with a glyph strip, a caption, four states
// (up, disabled, down while pressed, exclusive when latched down in a group), groups of
// buttons with the same parent and GroupIndex that latch down one at a time, and hot
// tracking: the face rises and the caption turns clBlue while the mouse is over it.
//
// Down is the operation windows use to show a mode; it never fires OnClick. A click fires
// OnClick and Qt's clicked() signal.
#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <functional>

enum TWin97ButtonStyle { xSpeedButton, xOutlined, x97 };
enum TWin97ButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

class TWin97Button : public QAbstractButton
{
    Q_OBJECT
public:
    // A new button is 25x25, flat (x97), Spacing 4, Margin -1, glyph left.
    explicit TWin97Button(QWidget* parent = nullptr);
    ~TWin97Button() override;

    TWin97ButtonStyle Style() const { return m_style; }
    void SetStyle(TWin97ButtonStyle style);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool value);
    void SetGroupIndex(int value);
    bool Down() const { return m_down; }
    // Latches or releases the button (group rules: a button without a group never latches;
    // a down button stays down unless AllowAllUp). Never fires OnClick.
    void SetDown(bool value);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    // The glyph strip: NumGlyphs images side by side (up, disabled, down, exclusive). A
    // strip without alpha takes its bottom-left pixel's colour as transparent.
    QPixmap Glyph() const
    {
        MakeGlyph();
        return m_glyph;
    }
    void SetGlyph(const QPixmap& glyph);
    int NumGlyphs() const
    {
        MakeGlyph();
        return m_numGlyphs;
    }
    // 1..4; larger values are stored as 4, smaller as 1.
    void SetNumGlyphs(int value);
    // The strip and its NumGlyphs from Source, made when first needed (the button painted
    // or laid out, or its glyph asked for): a button that is never shown, as one scrolled
    // out of a tool bar, never draws its picture. SetGlyph replaces a source not used yet.
    void SetGlyphSource(std::function<QPixmap(int& Count)> Source);
    TWin97ButtonLayout Layout() const { return m_layout; }
    void SetLayout(TWin97ButtonLayout layout);
    int Margin() const { return m_margin; }
    // Values below -1 are ignored; -1 centres.
    void SetMargin(int value);
    int Spacing() const { return m_spacing; }
    // -1 spreads glyph and caption evenly.
    void SetSpacing(int value);

    // The mouse is over the button.
    bool Hot() const { return m_hot; }
    TButtonState State() const { return m_state; }
    // The flat look (Style x97).
    bool Flat() const { return m_style == x97; }
    // Fires the click (OnClick and clicked()).
    void Click();

    std::function<void(TWin97Button* Sender)> OnClick;
    std::function<void(TWin97Button* Sender)> OnDblClick;

    // Where glyph and caption go in a client rectangle (exposed for tests and subclasses).
    void CalcLayout(const QRect& client, QPoint& glyphPos, QRect& textRect) const;
    // The image of a state (the strip's image with the state's number when it has it, the
    // up image otherwise; a made-up embossed image for disabled without its own).
    QPixmap GlyphImage(TButtonState state) const;
    // The shared 8x8 checkerboard of latched buttons (clBtnFace and clBtnHighlight).
    static QPixmap Pattern();

protected:
    // Called for a group change of a sibling: releases this one when both are down, and
    // takes the sender's AllowAllUp.
    virtual void GroupButtonPressed(TWin97Button* sender);
    void NotifyGroup();
    // Re-evaluates the hot flag from where the pointer was last seen (flat enabled buttons
    // only).
    void SyncHotState();
    bool Dragging() const { return m_dragging; }
    void SetHot(bool hot);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    QSize sizeHint() const override;

private:
    bool Inside(const QPoint& pos) const;
    // Makes the strip of a glyph source not used yet.
    void MakeGlyph() const;
    void UpdateEnabledState();

    TWin97ButtonStyle m_style = x97;
    bool m_allowAllUp = false;
    int m_groupIndex = 0;
    bool m_down = false;
    mutable QPixmap m_glyph;
    mutable int m_numGlyphs = 1;
    mutable std::function<QPixmap(int& Count)> m_glyphSource;
    TWin97ButtonLayout m_layout = blGlyphLeft;
    int m_margin = -1;
    int m_spacing = 4;
    TButtonState m_state = bsUp;
    bool m_hot = false;
    // The pointer is over the button, by its last enter or leave event (also while disabled).
    bool m_pointerInside = false;
    bool m_dragging = false;
};
