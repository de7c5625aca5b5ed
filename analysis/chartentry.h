// The chart windows live in their own library, libvesk_charts beside libvesk, with Qt
// Charts and Qt SVG: the program loads it when the first chart is opened, so a start-up
// that draws no chart loads none of them. Its one entry point gives the two routines that
// open chart windows; OpenChartWindow and OpenChartFileWindow (chartwindow.h) call them.
#pragma once

class QString;
class QWidget;
class TChartForm;
class TDataSet;

struct TChartWindowEntry
{
    TChartForm* (*OpenOver)(QWidget* Button, TDataSet* Table);
    TChartForm* (*OpenFile)(const QString& Path);
};

// Defined in the library of the chart windows (chartwindow.cpp).
extern "C" const TChartWindowEntry* vesk_chart_windows();

// The file name of that library.
inline constexpr const char* ChartLibraryName = "libvesk_charts.so";

// The entry of the chart windows: from this process when it has them linked in already,
// else from the library beside the one this code is in, loaded on the first call. Null
// after a message saying why it could not be loaded.
const TChartWindowEntry* ChartWindows();
