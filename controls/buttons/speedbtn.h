// The toolbar button of every window: a TWin97Button with a second caption for the
// toolbar's big-button mode, auto-repeat while held (first repeat 400 ms after the press,
// then every RepeatInterval ms while held inside), a right-click "What's This?" menu for
// buttons with a HelpContext, a drop-down menu, and etched separator lines left and/or right
// of the button, placed on the button's parent.
#pragma once

#include "controls/buttons/win97button.h"

#include <QFlags>
#include <QPointer>
#include <functional>

#include <QFrame>
#include <QMenu>
class QTimer;

enum TSpeedBevelOption { bvoLeftBevel = 0x1, bvoRightBevel = 0x2 };
Q_DECLARE_FLAGS(SpeedBevelOptions, TSpeedBevelOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(SpeedBevelOptions)

class TSpeedBtn : public TWin97Button
{
    Q_OBJECT
public:
    explicit TSpeedBtn(QWidget* parent = nullptr);
    ~TSpeedBtn() override;

    // Caption shown under the glyph in the toolbar's big-button mode.
    QString ButtonCaption() const { return m_buttonCaption; }
    void SetButtonCaption(const QString& caption) { m_buttonCaption = caption; }
    void SetRepeatInterval(int ms) { m_repeatInterval = ms; }
    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }
    // The drop-down menu (not owned); PopupMenu is the same property.
    void SetButtonPopupMenu(QMenu* menu) { m_popupMenu = menu; }
    QMenu* PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(QMenu* menu) { m_popupMenu = menu; }
    bool WidthFixed() const { return m_widthFixed; }
    void SetWidthFixed(bool value) { m_widthFixed = value; }
    bool HeightFixed() const { return m_heightFixed; }

    SpeedBevelOptions BevelOptions() const { return m_bevelOptions; }
    // Makes or frees the separator lines: 2 wide, button height - 6 high, top 3, left of
    // the button at left - 2, right of it at left + width + 1.
    void SetBevelOptions(SpeedBevelOptions options);
    // The separator lines (null when not made). They live on the button's parent and are
    // freed with the button.
    QFrame* LeftBevel() const { return m_leftBevel; }
    QFrame* RightBevel() const { return m_rightBevel; }

    // Widths the toolbar plans and keeps on the button.
    int PlannedWidth() const { return m_plannedWidth; }
    void SetPlannedWidth(int width) { m_plannedWidth = width; }
    int BigCaptionWidth() const { return m_bigCaptionWidth; }
    void SetBigCaptionWidth(int width) { m_bigCaptionWidth = width; }

    // One repeat step: the interval becomes RepeatInterval; while the timer runs and the
    // button is held down inside, it clicks. A raising click stops the timer and raises.
    void RepeatTick();
    QTimer* RepeatTimer() const { return m_timer; }
    // Pops the drop-down menu up under the button (Down while it is open).
    void ShowButtonMenu();

    // Runs a popup menu at a screen point; tests replace it (unset: QMenu::exec).
    static std::function<void(QMenu* menu, const QPoint& screenPos)> PopupMenuHook;
    // The shared "What's This?" menu and its help context.
    static QMenu* WhatsThisMenu();
    static int WhatsThisHelpContext();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PlaceBevels();
    QFrame* MakeBevel();

    QString m_buttonCaption;
    int m_repeatInterval = 0;
    int m_helpContext = 0;
    QPointer<QMenu> m_popupMenu;
    bool m_widthFixed = false;
    bool m_heightFixed = false;
    SpeedBevelOptions m_bevelOptions;
    QPointer<QFrame> m_leftBevel;
    QPointer<QFrame> m_rightBevel;
    QTimer* m_timer = nullptr;
    int m_plannedWidth = 0;
    int m_bigCaptionWidth = 0;
};
