// A panel with a margin of its own colour (FrameColor) around its bevels, so that a group
// of controls stands on a coloured frame. The four border widths shrink the client area:
// children aligned with SetAlign (platform/ui/alignlayout.h) stay inside the borders and
// the bevels. With DefaultDrawing off the frame paints bevels, panel colour and caption
// itself (caption one line high, its first 255 characters, "&" shown as is, tabs expanded).
#pragma once

#include "platform/ui/colors.h"

#include <QFrame>
#include <functional>

enum TPanelBevel { bvNone, bvLowered, bvRaised };

class TZorvFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TZorvFrame(QWidget* parent = nullptr);

    int TopBorderWidth() const { return m_top; }
    int BottomBorderWidth() const { return m_bottom; }
    int LeftBorderWidth() const { return m_left; }
    int RightBorderWidth() const { return m_right; }
    // Each setter stores, repaints and realigns the children at once.
    void SetTopBorderWidth(int value);
    void SetBottomBorderWidth(int value);
    void SetLeftBorderWidth(int value);
    void SetRightBorderWidth(int value);
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void SetDefaultDrawing(bool value);
    void SetFrameColor(TColor color);

    // The panel's own properties.
    QString Caption() const { return m_caption; }
    // Stores the text, repaints and runs OnCaptionChange (also when unchanged, as setting a
    // window text does).
    void SetCaption(const QString& caption);
    void SetBevelOuter(TPanelBevel bevel);
    void SetBevelInner(TPanelBevel bevel);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int width);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TColor FontColor() const { return m_fontColor; }
    void SetFontColor(TColor color);
    void SetCaptionAlignment(Qt::Alignment alignment);

    // The panel's rectangle less the border widths (where bevels and children go).
    QRect ClientRect() const;
    // Text height of "AyY" (empty caption) or of "AYy" followed by the caption.
    int GetCaptionHeight() const;
    // Bevels that are not none x BevelWidth + top + bottom border width.
    int GetFrameHeight() const;

    std::function<void(TZorvFrame* Sender)> OnCaptionChange;
    std::function<void(TZorvFrame* Sender, QPainter& Canvas)> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
    void UpdateInsets();

private:
    int m_top = 10, m_bottom = 10, m_left = 10, m_right = 10;
    bool m_defaultDrawing = true;
    TColor m_frameColor = clBtnFace;
    QString m_caption;
    TPanelBevel m_bevelOuter = bvRaised;
    TPanelBevel m_bevelInner = bvNone;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
    TColor m_color = clBtnFace;
    TColor m_fontColor = clWindowText;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
};
