// The status bars of the data windows: font, height and panel widths, and the list
// windows' record counts with their filter and sort pictures.
#pragma once

class TImageList;
class TVeskStatusPanel;
class TZorvStatus;

// Mode View, font size 8, height: the text height of "W" + 4 when that is at least 18,
// else 22; info panel 155 wide, mode panel 76.
void SetupStatusBar(TZorvStatus* StatusBar);
// The list status bar: the record-set names, the captions " Record", " Records" and
// " Selected", SetupStatusBar, the panel layout, and the filter images on auxiliary panel
// 1 and the sort images on panel 2 (24 wide each; null lists are skipped).
void SetupStatusPanel(TVeskStatusPanel* Panel, TImageList* FilterImages = nullptr, TImageList* SortImages = nullptr);
