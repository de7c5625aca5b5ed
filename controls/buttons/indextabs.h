// A narrow vertical bar of buttons for jumping through an alphabetical list: "123" on top,
// then letters: one per button when 27 buttons fit, else groups of letters (a fixed table)
// so that the buttons that fit cover A to Z. A group too wide for the bar reads "A-L".
// A click reports the button's index (0 = "123") and the caption it shows.
#pragma once

#include "platform/ui/colors.h"

#include <QWidget>
#include <array>
#include <functional>

class TIndexTabs : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PlaceCount = 27;

    explicit TIndexTabs(QWidget* parent = nullptr);

    int ButtonGap() const { return m_buttonGap; }
    void SetButtonGap(int value);
    int BorderWidth() const { return m_borderWidth; }
    void SetBorderWidth(int value);
    void SetUpperCase(bool value);
    bool Flat() const { return m_flat; }
    void SetFlat(bool value);
    void SetHotTrack(bool value) { m_hotTrack = value; }
    TColor Color() const { return m_color; }
    void SetColor(TColor value);

    std::function<void(TIndexTabs* Sender, int Index, const QString& ButtonCaption)> OnButtonClick;

    // As wide as the widest caption of the font needs, as high as every button.
    QSize sizeHint() const override;
    // Layout for the current size and font.
    int VisibleButtons() const;
    int ButtonHeight() const;
    QRect ButtonRect(int index) const;
    QString GetButtonCaption(int index) const;
    int HotButton() const { return m_hot; }
    int PressedButton() const { return m_pressed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int PlaceAt(const QPoint& pos) const;
    void PaintButton(QPainter& painter, int index, bool down);
    void ClearHotTrack();

    int m_buttonGap = 2;
    int m_borderWidth = 0;
    bool m_upperCase = false;
    bool m_flat = false;
    bool m_hotTrack = false;
    TColor m_hotTrackColor = clBlue;
    TColor m_color = clWindow;
    int m_pressed = -1;
    bool m_pressing = false;
    int m_hot = -1;
    bool m_downDrawn = false;
    std::array<bool, PlaceCount> m_raised{};
};
