// Colour values in the class library's form: an integer $00BBGGRR (red in the low byte),
// or a system colour ($80000000 + the system colour index) that follows the palette in
// force. ColorToQColor resolves both; system colours map to QPalette roles, so a window
// painted from these values follows the desktop's theme.
#pragma once

#include <QColor>
#include <QPalette>

using TColor = qint32;

// Fixed colours ($00BBGGRR).
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// "No colour": nothing is painted.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours.
constexpr TColor clSystemColor = TColor(0x80000000);
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clActiveBorder = clSystemColor | 10;
constexpr TColor clInactiveBorder = clSystemColor | 11;
constexpr TColor clAppWorkSpace = clSystemColor | 12;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clInactiveCaptionText = clSystemColor | 19;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor cl3DDkShadow = clSystemColor | 21;
constexpr TColor cl3DLight = clSystemColor | 22;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

// True for $80000000-based values.
constexpr bool IsSystemColor(TColor color) { return (color & clSystemColor) != 0; }

// The palette group and role a system colour stands for (e.g. clBtnFace -> Button,
// clBtnHighlight -> Light, clBtnShadow -> Dark, clGrayText -> Disabled WindowText).
// Returns false for a fixed colour or an unknown index.
bool SystemColorRole(TColor color, QPalette::ColorGroup& group, QPalette::ColorRole& role);

// The colour a value stands for: $00BBGGRR for fixed colours, the palette's colour for a
// system colour (the application palette when none is given). clNone and clDefault give
// an invalid QColor.
QColor ColorToQColor(TColor color);
QColor ColorToQColor(TColor color, const QPalette& palette);
// The $00BBGGRR value of a colour (alpha dropped); clNone for an invalid colour.
TColor QColorToColor(const QColor& color);
// Builds a $00BBGGRR value from its parts.
constexpr TColor RGBColor(int red, int green, int blue) { return TColor(red | (green << 8) | (blue << 16)); }

// The colour a widget paints as "its" Color (background role); the VCL kept it on the
// control, here it lives in the widget's palette.
TColor WidgetColor(const class QWidget* widget);
// Sets a widget's background (its backgroundRole and Base, so edits follow) to color and
// switches automatic filling on. A system colour is resolved against the palette of the
// widget's kind (QApplication::palette(widget)).
void SetWidgetColor(class QWidget* widget, TColor color);
// The widget's text colour (WindowText/Text roles) in $00BBGGRR.
TColor WidgetFontColor(const class QWidget* widget);
void SetWidgetFontColor(class QWidget* widget, TColor color);
