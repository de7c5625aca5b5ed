// The button strip at the bottom of the dialogs: gives its push buttons one width, height
// 29 and top 8, and puts them in a row, right-aligned (8 pixels from the right edge when
// there is room) or centred, ButtonSpacer apart, in their left-to-right order. A button
// whose Tag (SetComponentTag) is -1 keeps its own left and width. Hidden buttons are left
// out. The strip re-arranges itself when it is resized.
//
// Example: 400 wide, two buttons of 100, spacer 12: right-aligned lefts 180 and 292,
// centred 94 and 206.
#pragma once

#include <QFrame>

enum ButtonAlignment { CenterButtons, RightButtons };

class TDlgButtonPanel : public QFrame
{
    Q_OBJECT
public:
    // Aligned to the bottom of its parent, 45 high, without frame.
    explicit TDlgButtonPanel(QWidget* parent = nullptr);
    ~TDlgButtonPanel() override;

    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width);
    void SetButtonsAlign(ButtonAlignment align);
    void SetButtonSpacer(int spacer);

    // Lays the buttons out (dialogs that show or hide buttons call it before showing).
    void ArrangeButtons();
    // The number of buttons laid out at the last arrangement.
    int ButtonCount() const { return m_count; }

    // As wide as the shown buttons in a row with an 8-pixel margin each side, 45 high.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<QWidget*> CollectButtons();
    void PanelResize();

    int m_buttonWidth = 100;
    ButtonAlignment m_buttonsAlign = RightButtons;
    int m_buttonSpacer = 12;
    int m_count = 0;
    bool m_arranging = false;
    bool m_destroying = false;
};
