// The chart window: a crosstab drawn as an area, bar, column, line or pie chart with Qt
// Charts, by rows (a series per crosstab row) or by columns. It prints the chart, copies it
// as a bitmap or as SVG, exports it (CSV, BMP, SVG, PNG with the title in a text chunk)
// and saves chart files ([Crosstab] and [Chart]).
//
// What Qt Charts cannot draw (3D depth, bar shapes, label frames and arrows, an oval pie,
// front-to-back bars) is kept in the settings and drawn flat.
#pragma once

#include "analysis/chartmodel.h"
#include "analysis/chartprops.h"
#include "analysis/viewwindow.h"

#include <QImage>
#include <memory>

class QAction;
class QChart;
class TChartLegend;
class QChartView;
class TCrosstab;
class TFilterTable;
class TMyAppUtils;

class TChartForm : public TViewWindow, public TChartPropsTarget
{
    Q_OBJECT
public:
    explicit TChartForm(QWidget* Owner = nullptr);
    ~TChartForm() override;

    // Over a crosstab: a copy of it. Over a list: a crosstab of owners by priority of a copy
    // of its view.
    void OpenOver(TDataSet* Table);
    // Computes the crosstab again (Recompute) and sorts it by its totals (or its largest
    // column) when it has no sort order; then draws.
    void ComputeChart(bool Recompute);
    // Fills the chart again from the crosstab with the current settings.
    void Redraw() override;

    TChartSettings& Settings() override { return m_settings; }
    const TChartModel& Model() const { return m_model; }
    TCrosstab* Crosstab() const override { return m_crosstab.get(); }
    QChart* Chart() const override { return m_chart; }
    QChartView* ChartView = nullptr;
    // The legend drawn in the chart (renewed with it).
    TChartLegend* Legend = nullptr;
    bool ChartChanged = false;
    void MarkChartChanged() override { ChartChanged = true; }

    // The chart as a picture of the view's size.
    QImage RenderImage();
    // Each writes the whole file or nothing (the old file stays); false after the message.
    bool SaveChartFile(const QString& FileName);
    bool SaveChartInFormat(const QString& FileName, int FilterIndex);
    void CopyBitmap();
    void CopySvg();
    void PrintChart();
    void ShowProperties();
    void SetByRows(bool ByRows);
    void ToggleLegend();
    void ToggleLabels();
    // [Chart] into the settings, then drawn.
    void LoadChartSettings(TIniMemo* Ini);
    // The menu items' and tool bar's commands.
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;
    // Takes a chart file into this new window: the crosstab part, then [Chart]. False after
    // "Cannot Open File", with the window closed.
    bool OpenChartFile(const QString& FileName);
    bool LoadChartFile(const QString& FileName);
    QString ChartTitle() const override;

    QAction* ByRowsAction = nullptr;
    QAction* ByColsAction = nullptr;
    QAction* LegendAction = nullptr;
    QAction* LabelsAction = nullptr;
    QAction* SaveAction = nullptr;
    // PopupMenu1, the right-click menu of the chart: "Data Properties...", "Chart Properties...".
    QString FileName;

protected:
    void closeEvent(QCloseEvent* Event) override;
    bool RefreshMessage(int Code) override;

private:
    void BuildWindow();
    // The Data Properties dialog on its page (filter, records, table).
    void ShowDataPage(int Page);
    void UpdateCaption();
    void UpdateButtons();
    void SaveAs();
    bool WriteImage(const QString& FileName, const char* Format, bool WithTitle);
    bool WriteSvg(const QString& FileName);
    QByteArray RenderSvg(const QString& Title);
    // The whole file or nothing; false (traced) when it could not be written.
    bool ReplaceFile(const QString& FileName, const QByteArray& Bytes);

    TChartSettings m_settings;
    TChartModel m_model;
    // The window's services object (the source's calculated fields, lookups).
    TMyAppUtils* m_services = nullptr;
    std::unique_ptr<TFilterTable> m_source;
    std::unique_ptr<TCrosstab> m_crosstab;
    QChart* m_chart = nullptr;
};

// Creates and shows a chart window over a list table or a crosstab.
TChartForm* OpenChartWindow(QWidget* Button, TDataSet* Table);
// A new chart window on the chart file Path; null when it could not be opened.
TChartForm* OpenChartFileWindow(const QString& Path);
// (Both in chartentry.cpp: the program loads the chart windows' library on the first chart.)
