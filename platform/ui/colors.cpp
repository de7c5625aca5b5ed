/*
 * Translates between TColor integers and QColor, and reads or changes the background and text
 * colours held in a widget's palette. Once the no-colour values are sorted out, a system colour is
 * looked up through SystemColorRole and a fixed one is split into its bytes. The widget setters
 * resolve the value, change a copy of the widget's palette and set it back; an invalid QColor
 * makes them do nothing.
 */
#include "platform/ui/colors.h"

#include <QApplication>
#include <QWidget>

// On false, role has not been written, so callers must test the result before using either output.
bool SystemColorRole(TColor color, QPalette::ColorGroup& group, QPalette::ColorRole& role)
{
    if (!IsSystemColor(color))
        return false;
    group = QPalette::Active;
    switch (color & 0xFF) {
    case 0: role = QPalette::Mid; return true;                  // clScrollBar
    case 1: role = QPalette::Dark; return true;                 // clBackground (desktop)
    case 2: role = QPalette::Highlight; return true;            // clActiveCaption
    case 3: role = QPalette::Mid; return true;                  // clInactiveCaption
    case 4: role = QPalette::Window; return true;               // clMenu
    case 5: role = QPalette::Base; return true;                 // clWindow
    case 6: role = QPalette::Shadow; return true;               // clWindowFrame
    case 7: role = QPalette::WindowText; return true;           // clMenuText
    case 8: role = QPalette::Text; return true;                 // clWindowText
    case 9: role = QPalette::HighlightedText; return true;      // clCaptionText
    case 10: role = QPalette::Window; return true;              // clActiveBorder
    case 11: role = QPalette::Window; return true;              // clInactiveBorder
    case 12: role = QPalette::Dark; return true;                // clAppWorkSpace
    case 13: role = QPalette::Highlight; return true;           // clHighlight
    case 14: role = QPalette::HighlightedText; return true;     // clHighlightText
    case 15: role = QPalette::Button; return true;              // clBtnFace
    case 16: role = QPalette::Dark; return true;                // clBtnShadow
    // The one entry that leaves the Active group: the grey comes from how the palette draws
    // disabled text.
    case 17: group = QPalette::Disabled; role = QPalette::WindowText; return true; // clGrayText
    case 18: role = QPalette::ButtonText; return true;          // clBtnText
    case 19: role = QPalette::Window; return true;              // clInactiveCaptionText
    case 20: role = QPalette::Light; return true;               // clBtnHighlight
    case 21: role = QPalette::Shadow; return true;              // cl3DDkShadow
    case 22: role = QPalette::Midlight; return true;            // cl3DLight
    case 23: role = QPalette::ToolTipText; return true;         // clInfoText
    case 24: role = QPalette::ToolTipBase; return true;         // clInfoBk
    default: return false;
    }
}

QColor ColorToQColor(TColor color)
{
    return ColorToQColor(color, QApplication::palette());
}

QColor ColorToQColor(TColor color, const QPalette& palette)
{
    // Tested first because neither value has the system bit: clNone would otherwise split into
    // 255, 255, 255 and come out white, clDefault black.
    if (color == clNone || color == clDefault)
        return QColor();
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    if (SystemColorRole(color, group, role))
        return palette.color(group, role);
    // An index without a role must stop here, or $80000019 would be read as a fixed colour with
    // red 25.
    if (IsSystemColor(color))
        return QColor();
    // Red is the low byte: clMaroon, $000080, gives red 128 and clNavy, $800000, gives blue 128.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor QColorToColor(const QColor& color)
{
    if (!color.isValid())
        return clNone;
    return RGBColor(color.red(), color.green(), color.blue());
}

TColor WidgetColor(const QWidget* widget)
{
    // The palette's current group is read, so a disabled widget reports its Disabled colour, which
    // SetWidgetColor does not set.
    return QColorToColor(widget->palette().color(widget->backgroundRole()));
}

void SetWidgetColor(QWidget* widget, TColor color)
{
    // System colours come from the palette of the widget's kind, never from the widget's
    // own palette, which an earlier call may already have recoloured.
    const QColor c = ColorToQColor(color, QApplication::palette(widget));
    if (!c.isValid())
        return;
    // The resolved colour is stored, not the system index, so a later palette change needs another
    // call. The Disabled group keeps its look.
    QPalette pal = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, widget->backgroundRole(), c);
        pal.setColor(group, QPalette::Base, c);
    }
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

TColor WidgetFontColor(const QWidget* widget)
{
    return QColorToColor(widget->palette().color(widget->foregroundRole()));
}

void SetWidgetFontColor(QWidget* widget, TColor color)
{
    const QColor c = ColorToQColor(color, QApplication::palette(widget));
    if (!c.isValid())
        return;
    // Three roles are set because labels, edits and buttons each take their text from a different
    // one.
    QPalette pal = widget->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, c);
        pal.setColor(group, QPalette::Text, c);
        pal.setColor(group, QPalette::ButtonText, c);
    }
    widget->setPalette(pal);
}
