// A progress meter: a percentage of MinValue..MaxValue drawn as a text, a horizontal or
// vertical bar, a pie or a needle dial, with the percentage written over it so that it
// reads on the bar and on the background alike.
#pragma once

#include "platform/ui/colors.h"

#include <QWidget>

enum TMeterKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };
enum TMeterBorder { mbsNone, mbsSingle };

class TMeter : public QWidget
{
    Q_OBJECT
public:
    // 100 x 100 pixels, a horizontal bar from 0 to 100, single border, text shown,
    // black on white.
    explicit TMeter(QWidget* parent = nullptr);

    TMeterKind Kind() const { return m_kind; }
    void SetKind(TMeterKind value);
    void SetShowText(bool value);
    void SetForeColor(TColor value);
    void SetBackColor(TColor value);
    // The colour around a pie or a needle dial.
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    void SetMinValue(int value);
    void SetMaxValue(int value);
    int Progress() const { return m_progress; }
    // Clamped to MinValue..MaxValue; repaints only when the percentage shown changes.
    void SetProgress(int value);

    // (Progress - MinValue) * 100 / (MaxValue - MinValue), rounded; 0 when the two bounds
    // are equal.
    int PercentDone() const;
    // The area the kinds draw in: the rectangle less one pixel per side with a border.
    QRect DrawingArea() const;
    // Width of the horizontal bar for a percentage in an area of that width: rounded,
    // capped at the width.
    static int BarLength(int areaLength, int percent);
    // Paints how many times the picture was drawn (tests count repaints).
    int PaintCount() const { return m_paintCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Changed();

    TMeterKind m_kind = gkHorizontalBar;
    bool m_showText = true;
    TMeterBorder m_borderStyle = mbsSingle;
    TColor m_foreColor = clBlack;
    TColor m_backColor = clWhite;
    TColor m_color = clBtnFace;
    int m_minValue = 0;
    int m_maxValue = 100;
    int m_progress = 0;
    int m_paintCount = 0;
};
