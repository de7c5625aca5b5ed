// The toolbar of the system's windows: lays its TSpeedBtn buttons and a few other controls
// out in one row from the left, in small mode (glyph only, SmallWidth x SmallHeight) or big
// mode (35 high, at least 44 wide, ButtonCaption under the glyph); draws etched lines along
// its top and bottom edge; and, with the ShiftButtons option, scrolls an overflowing row
// one control at a time with two shift buttons at its ends.
//
// The control list (children by their left edge, shift buttons and bevel lines left out,
// two controls with the same left: only the first) is built at the first arrangement and
// kept; after adding, freeing or re-parenting toolbar controls a window calls
// MeasureBigButtons and then ArrangeButtons.
#pragma once

#include <QFlags>
#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>

#include <QAction>
#include "platform/ui/imagelist.h"
#include "controls/buttons/speedbtn.h"

enum TButtonPanelOption { TopBevel = 0x1, BottomBevel = 0x2, NoButtonSizing = 0x4, ShiftButtons = 0x8 };
Q_DECLARE_FLAGS(ButtonPanelOptions, TButtonPanelOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(ButtonPanelOptions)

class TButtonPanel : public QFrame
{
    Q_OBJECT
public:
    // Aligned to the top of its parent, without frame and caption.
    explicit TButtonPanel(QWidget* parent = nullptr);
    ~TButtonPanel() override;

    ButtonPanelOptions Options() const { return m_options; }
    // Makes or frees the top line, the bottom line and the pair of shift buttons.
    void SetOptions(ButtonPanelOptions options);
    void SetSmallHeight(int value) { m_smallHeight = value; }
    int SmallWidth() const { return m_smallWidth; }
    void SetSmallWidth(int value) { m_smallWidth = value; }
    // The window's "large buttons" menu item; the panel takes over its click.
    QAction* BigButtonMenuItem() const { return m_bigButtonMenuItem; }
    void SetBigButtonMenuItem(QAction* item);
    // Image 0: glyph of the left shift button, image 1: of the right one.
    void SetShiftButtonImages(TImageList* images);
    // Fired after the panel shows or hides a control other than a panel.
    std::function<void(TButtonPanel* Sender)> OnSetVisible;

    bool BigButtons() const { return m_bigButtons; }
    // Switches mode (nothing when unchanged); switching off scrolls back to the start.
    void SetBigButtons(bool big);
    // Flips the menu item's check mark and takes the new state as the mode.
    void ToggleBigButtons();
    // Caption font size of big buttons: 7 on screens of 100 dpi or more, else 8.
    int BigCaptionFontSize() const;

    // Lays the row out.
    void ArrangeButtons();
    // Rebuilds the control list and prepares the speed buttons for big mode.
    void MeasureBigButtons();
    // The panel's size handler: back to the first control, then arrange.
    void ResetButtonLayout();
    // Shows or hides a control with its separator lines; fires OnSetVisible.
    void SetControlVisible(QWidget* control, bool visible);

    int FirstVisibleIndex() const { return m_firstVisibleIndex; }
    // The width the row needed at the last arrangement.
    int NeededWidth() const { return m_neededWidth; }
    // The controls in row order (deleted ones dropped).
    QList<QWidget*> ControlList() const;
    TSpeedBtn* LeftShiftButton() const { return m_leftShift; }
    TSpeedBtn* RightShiftButton() const { return m_rightShift; }

    // Shift button clicks (public for the repeat and for tests).
    void ShiftLeftClick();
    void ShiftRightClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void BuildList(bool measure);
    void Arrange(bool fromSizeHandler);
    bool CountsVisible(QWidget* control) const;
    void UpdateShiftEnabled();
    QFrame* MakeLine(bool top);

    ButtonPanelOptions m_options;
    int m_buttonTop = 3;
    int m_buttonBottomSpace = 3;
    int m_smallHeight = 25;
    int m_smallWidth = 25;
    QPointer<QAction> m_bigButtonMenuItem;
    QPointer<TImageList> m_shiftButtonImages;
    bool m_bigButtons = false;
    int m_firstVisibleIndex = 0;
    int m_neededWidth = 0;
    bool m_mouseInside = false;
    bool m_arranging = false;
    bool m_destroying = false;
    QList<QPointer<QWidget>> m_list;
    QHash<QWidget*, int> m_tags;
    QPointer<QFrame> m_topLine;
    QPointer<QFrame> m_bottomLine;
    QPointer<TSpeedBtn> m_leftShift;
    QPointer<TSpeedBtn> m_rightShift;
};
