// Window layout persistence: where a window stood, its size, whether its toolbar and
// status bar show, its big-button mode, and the fonts of its grids, memos and edits, kept
// per user and desktop in the registry key's section of the window (booleans "1"/"0",
// integers as decimal text). Also: placing windows on the screen, fonts in INI text, and
// the "Bold Font" toggle of a window's data controls.
//
// Keys of a window section: "Top", "Left", "Width", "Height", "ToolPanel", "StatusPanel",
// "LargeButtons", and per control <name>.FontName/.FontColor/.FontSize/.FontBold/.FontItalic.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

class QAction;
class QFont;
class QWidget;
class TIniMemo;
class TRegIniFile;

// Sets layoutIni to the program-wide RegistrySettings, then restores bounds (clamped to
// the desktop), bar visibility and big-button mode from the section. Traces category
// "IniOpen".
void RestoreFormLayout(QWidget* window, TRegIniFile*& layoutIni, const QString& section, bool withSize);
// Writes Top/Left (and Width/Height with withSize) unless maximised, then the bar and
// big-button check states of the menu items ToolBar1, StatusBar1, LargeButtons1 present.
// Nothing without a registry object.
void SaveFormLayout(QWidget* window, TRegIniFile* layoutIni, const QString& section, bool withSize);
// The bar named key follows the registry value (default: the same key of the section in
// the system INI, default true) through the menu item; a fixed-size window shrinks by a
// hidden bar's height (top/bottom bar) or width (left/right).
void RestoreBarState(QWidget* window, TRegIniFile* layoutIni, const QString& section, const QString& key,
                     const QString& menuItemName);
void SaveBarState(QWidget* window, TRegIniFile* layoutIni, const QString& section, const QString& key,
                  const QString& menuItemName);

// Whether the control's kind keeps its font in the layout (memos, grids, edits, list boxes,
// rich edits).
bool IsFontControl(const QWidget* control);
void RestoreControlFont(TRegIniFile* layoutIni, const QString& section, QWidget* control);
void SaveControlFont(TRegIniFile* layoutIni, const QString& section, QWidget* control);
// The font with the stored values applied (size above 64 reads as 8, a name longer than
// 255 characters is not taken); and its colour.
QFont ReadRegistryFont(TRegIniFile* layoutIni, const QString& section, const QFont& font, const QString& prefix,
                       int* color = nullptr);
void WriteRegistryFont(TRegIniFile* layoutIni, const QString& section, const QFont& font, const QString& prefix,
                       int color);
QFont ReadMemoFont(TIniMemo* memo, const QString& section, const QFont& font, const QString& prefix,
                   int* color = nullptr);
void WriteMemoFont(TIniMemo* memo, const QString& section, const QFont& font, const QString& prefix, int color);

// Where a window may stand: the available geometry (the screen without its panels and
// docks) of the screen under the window's frame, else of its own screen, else of the
// primary screen.
QRect AvailableScreenArea(const QWidget* window);
// The room the window manager's frame takes around the window: the frame it has once
// shown, and never less than a title bar and thin borders (a window not shown yet has no
// frame to measure).
QMargins WindowFrameMargins(const QWidget* window);
// The bounds that put a frame inside Area: Bounds holds the frame's top-left (as Qt's
// move() takes it) and the client size; Frame the frame's margins. A frame larger than the
// area is cut to it, then the frame moves in by the smallest step. Returns the frame's
// top-left and the client size, like Bounds.
QRect FitFrameIntoArea(const QRect& Bounds, const QMargins& Frame, const QRect& Area);
// Fits a window, frame and all, into its available screen area (nothing for a maximised
// or full-screen window): every window's first placement and restore ends with it. A
// window's minimum size gives way where it is larger than the area.
void FitWindowToScreen(QWidget* window);

// Restores a minimised window, fits it into the screen and shows it.
void ShowFormOnScreen(QWidget* window);
// Offsets a window from the last open window of its class by a caption height + 4 and
// shows it.
void ShowFormCascaded(QWidget* window);

void SyncBoldMenuItems(const QWidget* control, const QList<QAction*>& items);
void ToggleBoldFont(QWidget* window, const QList<QAction*>& items);
// Bold (or not) for the window's data controls, edits, memos, grids, lists and combos.
void ApplyBoldFont(QWidget* window, bool bold);
void CheckMenuItems(const QList<QAction*>& items, bool checked);
// Makes the window stay on top or not (shown again when visible).
void SetStayOnTop(QWidget* window, bool on);
