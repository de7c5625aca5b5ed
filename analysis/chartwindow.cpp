/*
 * Shows a crosstab as a chart in a window of its own, and opens, saves, exports, copies and prints
 * it. Data flows one way: the source table feeds the crosstab, ComputeChart builds the crosstab's
 * result, and Redraw turns that result and m_settings into a model and then into a new QChart. A
 * change of look needs just Redraw, a change of data needs ComputeChart. Redraw marks the chart as
 * changed; ComputeChart and LoadChartFile clear that mark afterwards, because neither is an edit.
 * While computing, loading or showing the properties the window is disabled, which also holds off
 * a second refresh.
 */
#include "analysis/chartwindow.h"

#include "analysis/chartentry.h"
#include "analysis/chartlegend.h"
#include "analysis/chartprops.h"
#include "analysis/viewfileopen.h"
#include "analysis/reportcommands.h"
#include "analysis/reportinfo.h"
#include "analysis/viewfiles.h"
#include "analysis/datapropform.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/listcommands.h"
#include "controls/shell/savequestion.h"
#include "controls/window/formlayout.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/replacefile.h"
#include "data/messagebox.h"
#include "data/trace.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/ui/dialogseam.h"
#include "services/analysis/crosstab.h"
#include "services/analysis/csvexport.h"
#include "services/myapputils.h"
#include "services/rules.h"
#include "services/windowservices.h"

#include <QApplication>
#include <QPointer>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QImageWriter>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QSvgGenerator>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QHorizontalPercentBarSeries>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPercentBarSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QStackedBarSeries>
#include <algorithm>
#include <cmath>

namespace {

// Red is in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue.
QColor FromTColor(int Color)
{
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

// A value axis with labels written by our own text at rounded steps.
QCategoryAxis* ValueAxis(double Min, double Max, bool Percent)
{
    // Picks about five steps of 1, 2, 5 or 10 times a power of ten and widens the range to whole
    // steps. For 0 to 37 the raw step is 7.4 and the magnitude 1, so the step is 10 and the labels
    // are 0, 10, 20, 30, 40. For -3 to 12 the raw step is 3, which gives 5 and a range from -5 to
    // 15.
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    if (Percent) {
        Min = 0;
        Max = 100;
    }
    // Zero is kept on the axis, so bars have their base in view. If all values are zero the range
    // would be empty and the logarithm below undefined; a maximum one above the minimum prevents
    // that.
    Min = std::min(0.0, Min);
    if (Max <= Min)
        Max = Min + 1;
    const double raw = (Max - Min) / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (f * magnitude >= raw) {
            step = f * magnitude;
            break;
        }
    const double low = std::floor(Min / step) * step;
    const double high = std::ceil(Max / step) * step;
    axis->setRange(low, high);
    axis->setStartValue(low);
    // Adding up steps gathers rounding errors, so the loop runs half a step past the end;
    // otherwise the top label could be lost.
    for (double v = low; v <= high + step / 2; v += step)
        axis->append(FormatChartValue(v, Percent), v);
    return axis;
}

} // namespace

// Sets up the source table, the crosstab over it and the empty frame; nothing is computed yet. The
// filter list and the extension list are in the same order, which is also the order of the cases
// in SaveChartInFormat.
TChartForm::TChartForm(QWidget* Owner)
    : TViewWindow(Owner, TWindowKind::Chart, QStringLiteral("Chart"),
                  {QStringLiteral("Save Chart"), QStringLiteral("zvc"),
                   QStringLiteral("Charts (*.zvc)|*.zvc|CSV (Comma Separated Values) Files (*.csv)|*.csv|"
                                  "Bitmap Files (*.bmp)|*.bmp|SVG Files (*.svg)|*.svg|PNG (*.png)|*.png"),
                   QStringList{QStringLiteral(".zvc"), QStringLiteral(".csv"), QStringLiteral(".bmp"),
                               QStringLiteral(".svg"), QStringLiteral(".png")}})
{
    resize(600, 400);
    PrintOptions.Portrait = false;
    // The source belongs to the window, whose services object gives its calculated fields
    // to the scans and queries of the crosstab: a filter on such a field holds in the chart.
    m_source = std::make_unique<TFilterTable>(this);
    m_source->SetTableName(tnLog);
    m_source->SetDatabaseName(DataDatabaseName);
    // Without a rule control the services get no rules, and the window works all the same.
    TRules* rules = ProgramRuleControl() ? ProgramRuleControl()->GetRules(m_source.get()) : nullptr;
    m_services = new TMyAppUtils(this, rules, ProgramPermission, QString());
    RegisterWindowServices(this, m_services);
    TMyAppUtils* services = m_services;
    // Runs before every opening of the source. The services pointer is captured by value, so the
    // hook does not reach through the window.
    m_source->BeforeOpen = [services](TDataSet* d) { services->PrepareDataSet(d); };
    m_crosstab = std::make_unique<TCrosstab>();
    m_crosstab->SetSourceDataSet(m_source.get());
    // Owners by priority is the starting layout; a crosstab or a chart file opened later brings
    // its own.
    m_crosstab->RowFieldName = fn_OWNER;
    m_crosstab->SetColumnFieldName(fn_PRIORITY);
    BuildWindow();
    RestoreLayout();
}

// The crosstab's result is a table that would outlast the window, so it is dropped here, while the
// crosstab object still exists.
TChartForm::~TChartForm()
{
    if (m_crosstab)
        TCrosstab::DropResultTable(m_crosstab.get());
}

// Builds the menus, the tool bar, the chart view and the popup menu. The actions kept in members
// are the ones UpdateButtons checks later, so they must exist before the first Redraw.
void TChartForm::BuildWindow()
{
    QMenuBar* menus = BuildFrame();

    QMenu* file = menus->addMenu(QStringLiteral("&File"));
    QAction* open = AddReportCommand(this, file, TCommandId::ViewOpen, QString(), QString(), QKeySequence::Open);
    SaveAction = AddReportCommand(this, file, TCommandId::ViewSave, QString(),
                                  QStringLiteral("Save Chart|Saves the chart to a file"), QKeySequence::Save);
    AddReportCommand(this, file, TCommandId::ViewSaveAs, QString(),
                     QStringLiteral("Save Chart|Saves the chart to a file with a new name"));
    file->addSeparator();
    QAction* print = AddReportCommand(this, file, TCommandId::ViewPrint, QString(), QStringLiteral("Print|Prints the chart"),
                                      QKeySequence::Print);
    file->addSeparator();
    AddReportCommand(this, file, TCommandId::ViewClose);

    QMenu* edit = menus->addMenu(QStringLiteral("&Edit"));
    AddReportCommand(this, edit, TCommandId::CopyBitmap);
    AddReportCommand(this, edit, TCommandId::CopySvg);

    QMenu* view = menus->addMenu(QStringLiteral("&View"));
    QAction* refresh = AddReportCommand(this, view, TCommandId::ViewRefresh, QString(),
                                        QStringLiteral("Refresh|Computes the chart again"), QKeySequence::Refresh);
    ByRowsAction = AddReportCommand(this, view, TCommandId::ByRows, QStringLiteral("By Ro&ws"),
                                    QStringLiteral("A series for each row"));
    ByColsAction = AddReportCommand(this, view, TCommandId::ByColumns, QStringLiteral("By &Columns"),
                                    QStringLiteral("A series for each column"));
    LabelsAction = AddReportCommand(this, view, TCommandId::ValueLabels, QStringLiteral("&Value Labels"),
                                    QStringLiteral("Shows or hides the value labels"));
    LegendAction = AddReportCommand(this, view, TCommandId::Legend, QStringLiteral("Chart &Legend"),
                                    QStringLiteral("Shows or hides the legend"));
    for (QAction* a : {ByRowsAction, ByColsAction, LabelsAction, LegendAction})
        a->setCheckable(true);
    view->addSeparator();
    QAction* props = AddReportCommand(this, view, TCommandId::Properties, QStringLiteral("Chart &Properties..."),
                                      QStringLiteral("Chart Properties|Sets the chart's type and look"));

    QMenu* data = menus->addMenu(QStringLiteral("&Data"));
    QAction* filter = AddReportCommand(this, data, TCommandId::ViewFilter);
    QAction* records = AddReportCommand(this, data, TCommandId::ViewRecords);
    QAction* table = AddReportCommand(this, data, TCommandId::Table, QStringLiteral("&Table..."),
                                      QStringLiteral("Table Properties|Defines the Data Table row, column and calculation"));

    // Each tool button reuses the action of its menu item, so checked and enabled states stay the
    // same in both places. The picture may come from another command than the one the action runs.
    const struct
    {
        QAction* action;
        const char* caption;
        TCommandId picture;
    } buttons[] = {{open, "Open", TCommandId::OpenFile},
                   {print, "Print", TCommandId::Print},
                   {SaveAction, "Save", TCommandId::SaveRecord},
                   {filter, "Filter", TCommandId::Filter},
                   {records, "Recs", TCommandId::Records},
                   {table, "Table", TCommandId::Table},
                   {refresh, "Refresh", TCommandId::Refresh},
                   {ByRowsAction, " By Rows ", TCommandId::ByRows},
                   {ByColsAction, " By Cols ", TCommandId::ByColumns},
                   {LabelsAction, "Labels", TCommandId::ValueLabels},
                   {LegendAction, "Legend", TCommandId::Legend},
                   {props, "Props", TCommandId::Properties}};
    for (const auto& b : buttons)
        AddReportButton(ToolBar, b.action, QString::fromLatin1(b.caption), b.picture);

    // A placeholder that is seen until the first Redraw puts a real chart in its place. It also
    // stays if the data cannot be opened.
    m_chart = new QChart;
    m_chart->setTitle(QStringLiteral("Creating Chart..."));
    m_chart->setTitleFont(m_settings.TitleFont);
    m_chart->legend()->setReverseMarkers(true);
    ChartView = new QChartView(m_chart, this);
    ChartView->setRenderHint(QPainter::Antialiasing);
    // The chart's own menu: the data and the chart's look.
    BuildPopupMenu([this] { ShowDataPage(1); }, QStringLiteral("Chart Properties..."),
                   QStringLiteral("ChartProperties1"), [this] { ShowProperties(); });
    ChartView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ChartView, &QWidget::customContextMenuRequested, this,
            // A scroll area gives the position in its viewport.
            [this](const QPoint& At) { PopupMenu1->popup(ChartView->viewport()->mapToGlobal(At)); });
    FrameLayout()->addWidget(ChartView, 1);
}

// Returns true for a command handled here and false for one that is not this window's.
bool TChartForm::RunCommand(TCommandId Id)
{
    switch (Id) {
    case TCommandId::ViewOpen:
        OpenViewFile(nullptr, vfChart);
        ChartChanged = false;
        UpdateButtons();
        return true;
    case TCommandId::ViewSave:
        if (!FileName.isEmpty())
            SaveChartFile(FileName);
        else
            SaveAs();
        return true;
    case TCommandId::ViewSaveAs:
        SaveAs();
        return true;
    case TCommandId::ViewPrint:
        PrintChart();
        return true;
    case TCommandId::ViewClose:
        close();
        return true;
    case TCommandId::CopyBitmap:
        CopyBitmap();
        return true;
    case TCommandId::CopySvg:
        CopySvg();
        return true;
    case TCommandId::ViewRefresh:
        // The window is disabled while it computes, so a refresh that arrives in the middle is
        // swallowed and does not start a second run over the same crosstab.
        if (isEnabled())
            ComputeChart(true);
        return true;
    case TCommandId::ByRows:
    case TCommandId::ByColumns:
        SetByRows(Id == TCommandId::ByRows);
        return true;
    case TCommandId::ValueLabels:
        ToggleLabels();
        return true;
    case TCommandId::Legend:
        ToggleLegend();
        return true;
    case TCommandId::Properties:
        ShowProperties();
        return true;
    case TCommandId::ViewFilter:
        ShowDataPage(1);
        return true;
    case TCommandId::ViewRecords:
        ShowDataPage(3);
        return true;
    case TCommandId::Table:
        ShowDataPage(4);
        return true;
    default:
        return false;
    }
}

// Answers for the commands of RunCommand; an empty result means that this window has no say about
// the command.
std::optional<bool> TChartForm::CommandEnabled(TCommandId Id) const
{
    switch (Id) {
    case TCommandId::ViewSave:
        // Both sources of change count: the look of the chart, kept in ChartChanged, and the
        // crosstab's definition, which keeps its own flag.
        return ChartChanged || (m_crosstab && m_crosstab->ViewChanged());
    case TCommandId::ViewOpen:
    case TCommandId::ViewSaveAs:
    case TCommandId::ViewPrint:
    case TCommandId::ViewClose:
    case TCommandId::CopyBitmap:
    case TCommandId::CopySvg:
    case TCommandId::ViewRefresh:
    case TCommandId::ByRows:
    case TCommandId::ByColumns:
    case TCommandId::ValueLabels:
    case TCommandId::Legend:
    case TCommandId::Properties:
    case TCommandId::ViewFilter:
    case TCommandId::ViewRecords:
    case TCommandId::Table:
        return true;
    default:
        return std::nullopt;
    }
}

// Opens the data properties for the source and the crosstab at the given page: RunCommand passes 1
// for the filter, 3 for the records and 4 for the table.
void TChartForm::ShowDataPage(int Page)
{
    ShowDataProperties(this, QStringLiteral("Chart"), m_crosstab->SourceDataSet(), 7, Page, QStringList(), m_crosstab.get());
}

// Fills a new window from the table it was opened over. A crosstab is taken over with its result,
// so it is not computed again; a plain table is copied into the window's source and then counted.
// Null or another kind of data set changes nothing.
void TChartForm::OpenOver(TDataSet* Table)
{
    if (auto* cross = dynamic_cast<TCrosstab*>(Table)) {
        m_crosstab->AssignCrosstab(cross);
        if (!m_crosstab->TitleSetByUser)
            m_crosstab->SetTitleSuffix(QStringLiteral("Chart"));
        ComputeChart(false);
        return;
    }
    auto* table = dynamic_cast<TFilterTable*>(Table);
    if (!table)
        return;
    m_source->CopyFrom(table);
    // The order of the records does not matter to the crosstab, so the copied sort is dropped.
    // Clearing the crosstab's own sort lets ComputeChart choose its default.
    m_source->Sorts.clear();
    m_source->SetSortOrFilter(false);
    m_crosstab->Sorts.clear();
    try {
        m_source->Open();
    } catch (const Exception& e) {
        // The window stays, empty.
        TraceIgnored(QStringLiteral("Chart"), e);
        return;
    }
    // The crosstab is attached once the source is open. It takes the database of the table just
    // when it has none yet.
    m_crosstab->SetSourceDataSet(m_source.get());
    if (m_crosstab->DatabaseName().isEmpty())
        m_crosstab->SetDatabaseName(table->DatabaseName());
    ComputeChart(true);
}

// Builds the crosstab if asked, gives it a default sort and redraws. The window is enabled again
// on each way out, a build that was not completed and an exception included; in those two cases
// the chart on screen stays as it was.
void TChartForm::ComputeChart(bool Recompute)
{
    setEnabled(false);
    try {
        if (Recompute) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const bool built = CreateCrosstab(m_crosstab.get());
            QApplication::restoreOverrideCursor();
            if (!built) {
                setEnabled(true);
                return;
            }
            // A title typed by the user survives a new computation; a generated one gets its
            // suffix again after the build.
            if (!m_crosstab->TitleSetByUser)
                m_crosstab->SetTitleSuffix(QStringLiteral("Chart"));
        }
        // An existing sort is respected. Otherwise the result is sorted by a field whose name
        // begins with "Totals", the last one if there are several, and failing that by the field
        // at MaxColumn. With the fields OWNER, Open, Closed, Totals the sort is Totals.
        if (m_crosstab->Sorts.isEmpty() && m_crosstab->Active()) {
            QString sort;
            for (int i = 0; i < m_crosstab->FieldCount(); ++i)
                if (m_crosstab->Fields(i)->FieldName().startsWith(QStringLiteral("Totals"), Qt::CaseInsensitive))
                    sort = m_crosstab->Fields(i)->FieldName();
            // The position is checked at both ends, so a crosstab without a usable column there
            // simply stays unsorted.
            if (sort.isEmpty() && m_crosstab->MaxColumn > 0 && m_crosstab->MaxColumn < m_crosstab->FieldCount())
                sort = m_crosstab->Fields(m_crosstab->MaxColumn)->FieldName();
            if (!sort.isEmpty()) {
                m_crosstab->Sorts = QStringList{sort};
                m_crosstab->SetSortOrFilter(true);
            }
        }
    } catch (...) {
        setEnabled(true);
        throw;
    }
    setEnabled(true);
    Redraw();
    ChartChanged = false;
}

// One string with line breaks for the chart itself; file titles join the same lines with spaces.
QString TChartForm::ChartTitle() const
{
    return m_crosstab->TitleLines.join(QChar('\n'));
}

// Works out the window caption from the file name and a short form of the title: a title of
// several lines gives its first line and three dots, no title gives an empty text.
void TChartForm::UpdateCaption()
{
    QString title;
    if (m_crosstab->TitleLines.size() == 1)
        title = m_crosstab->TitleLines.first();
    else if (m_crosstab->TitleLines.size() > 1)
        title = m_crosstab->TitleLines.first() + QStringLiteral("...");
    // "Chart" is already passed as the kind of window, so a title that ends in it loses the word:
    // "Owners by Status Chart" becomes "Owners by Status". In "Chart by Owner" the word is at the
    // start and stays.
    const int at = title.indexOf(QStringLiteral("Chart"));
    if (at >= 0 && at + 5 == title.size())
        title = title.left(at).trimmed();
    SetCaption(QStringLiteral("Chart"), FileName, title);
}

// Brings the checked menu items and tool buttons in line with the settings and has the Save
// command's state asked again. Needed after changes to ChartChanged too, as that decides whether
// Save is enabled.
void TChartForm::UpdateButtons()
{
    ByRowsAction->setChecked(m_settings.ByRows);
    ByColsAction->setChecked(!m_settings.ByRows);
    LegendAction->setChecked(m_settings.Legend);
    LabelsAction->setChecked(m_settings.Markers);
    UpdateCommandStates(this, {TCommandId::ViewSave});
}

// Draws the whole chart from the crosstab's present result and the settings, without computing
// data. The steps build on each other: series first, which also give the value range, then the
// axes, then the legend.
void TChartForm::Redraw()
{
    ChartChanged = true;
    m_model = BuildChartModel(m_crosstab.get(), m_settings);
    // A new chart each time: nothing of the last type (axes, grid, labels) stays behind.
    QChart* old = m_chart;
    // The view gives up the old chart when it gets the new one and does not delete it, so it is
    // deleted here, but not before the view has let go of it.
    m_chart = new QChart;
    m_chart->legend()->hide();
    ChartView->setChart(m_chart);
    delete old;
    Legend = new TChartLegend(m_chart);
    Legend->setVisible(m_settings.Legend);
    // The chart is also the context of the connection, so it ends with the chart. The legend is
    // captured itself and not read from the member, which points to another legend after the next
    // redraw.
    connect(m_chart, &QGraphicsWidget::geometryChanged, m_chart, [legend = Legend] { legend->Layout(); });
    m_chart->setTitle(ChartTitle());
    m_chart->setTitleFont(m_settings.TitleFont);
    m_chart->setTitleBrush(FromTColor(m_settings.TitleColor));
    m_chart->setAnimationOptions(QChart::NoAnimation);
    if (m_settings.Gradient) {
        QLinearGradient g;
        const QRectF r(0, 0, 1, 1);
        // The start colour lies at the first point. Coordinates run from 0 to 1 across the area
        // with y pointing down, so direction 0 begins at the bottom (0,1) and goes up. Direction 1
        // and unknown values start at the top.
        switch (m_settings.GradientDirection) {
        case 0: g = QLinearGradient(0, 1, 0, 0); break;
        case 2: g = QLinearGradient(0, 0, 1, 0); break;
        case 3: g = QLinearGradient(1, 0, 0, 0); break;
        default: g = QLinearGradient(0, 0, 0, 1); break;
        }
        g.setCoordinateMode(QGradient::ObjectBoundingMode);
        g.setColorAt(0, FromTColor(m_settings.GradientStart));
        g.setColorAt(1, FromTColor(m_settings.GradientEnd));
        m_chart->setBackgroundBrush(g);
    } else {
        m_chart->setBackgroundBrush(Qt::white);
    }
    const bool pie = m_settings.ChartType == ctPie;
    // The frame is the outline of the plot area's background: a black pen and no filling, so the
    // chart's own background or gradient shows through.
    m_chart->setPlotAreaBackgroundVisible(!pie && m_settings.ShowFrame);
    m_chart->setPlotAreaBackgroundPen(QPen(Qt::black));
    m_chart->setPlotAreaBackgroundBrush(Qt::NoBrush);

    const bool percent = m_settings.Stacked == csStacked100;
    // Both start at zero, so the range includes zero whatever the values are: for 5 to 9 it
    // becomes 0 to 9.
    double minimum = 0, maximum = 0;
    auto track = [&](double v) {
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    };
    const int categories = int(m_model.Categories.size());

    if (pie) {
        auto* series = new QPieSeries;
        // A pie shows the first series alone; further series are not drawn. Without any series it
        // stays empty.
        if (!m_model.Series.empty())
            for (const TChartPoint& p : m_model.Series[0].Points) {
                QPieSlice* slice = series->append(p.Label, p.Value);
                slice->setBrush(p.Color);
                // The slice was added with its plain label; this one adds the value, as in "Open
                // 12".
                slice->setLabel(p.Label + QStringLiteral(" ") + FormatChartValue(p.Value, false));
                slice->setLabelVisible(m_settings.Markers);
                slice->setLabelFont(m_settings.LabelFont);
            }
        m_chart->addSeries(series);
    } else if (m_settings.ChartType == ctColumn || m_settings.ChartType == ctHorzBar) {
        const bool horizontal = m_settings.ChartType == ctHorzBar;
        QAbstractBarSeries* series = nullptr;
        const bool single = m_model.Series.size() == 1;
        // The cast to the common base is needed, as the two branches of the choice have different
        // types. A lone series uses the stacked form because it is split into several sets below.
        if (single && m_settings.Stacked != csStacked100)
            series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries) : new QStackedBarSeries;
        else if (m_settings.Stacked == csStacked)
            series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalStackedBarSeries) : new QStackedBarSeries;
        else if (percent)
            series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalPercentBarSeries) : new QPercentBarSeries;
        else
            series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries) : new QBarSeries;
        if (single && !percent) {
            // One series: each point in a colour of its own.
            const TChartSeriesData& s = m_model.Series[0];
            for (size_t i = 0; i < s.Points.size(); ++i) {
                auto* set = new QBarSet(s.Points[i].Label);
                // A bar set has one colour, so each point gets a set that is zero everywhere else:
                // the points 5 and 3 give the sets 5, 0 and 0, 3. Stacked, the zeros take no room
                // and every bar keeps its full width and place.
                for (size_t k = 0; k < s.Points.size(); ++k)
                    *set << (k == i ? s.Points[i].Value : 0.0);
                set->setColor(s.Points[i].Color);
                series->append(set);
                track(s.Points[i].Value);
            }
        } else {
            std::vector<double> sums(size_t(categories), 0.0);
            for (const TChartSeriesData& s : m_model.Series) {
                auto* set = new QBarSet(s.Title);
                for (size_t k = 0; k < s.Points.size(); ++k) {
                    *set << s.Points[k].Value;
                    // The sums have one place for each category; the check keeps a longer series
                    // from writing past them.
                    if (k < sums.size())
                        sums[k] += s.Points[k].Value;
                    track(s.Points[k].Value);
                }
                set->setColor(s.Color);
                series->append(set);
            }
            // A stacked column is as high as the sum of its parts, so the axis has to reach that:
            // 5 and 7 in one category need 12, though no single value is above 7.
            if (m_settings.Stacked == csStacked)
                for (double v : sums)
                    track(v);
        }
        series->setLabelsVisible(m_settings.Markers);
        m_chart->addSeries(series);
    } else {
        // Lines and areas over the categories 0 .. n-1.
        std::vector<double> base(size_t(categories), 0.0), total(size_t(categories), 0.0);
        // The totals of all series must be complete before the first one is drawn, because a share
        // in a 100% area needs the whole of its category.
        for (const TChartSeriesData& s : m_model.Series)
            for (size_t k = 0; k < s.Points.size() && k < total.size(); ++k)
                total[k] += s.Points[k].Value;
        // Areas are stacked by carrying the top edge of one series along in base as the bottom
        // edge of the next. Lines are not stacked, so their lower edge stays at zero.
        for (const TChartSeriesData& s : m_model.Series) {
            auto* upper = new QLineSeries;
            auto* lower = new QLineSeries;
            for (size_t k = 0; k < s.Points.size(); ++k) {
                double v = s.Points[k].Value;
                const bool stack = m_settings.ChartType == ctArea && (m_settings.Stacked == csStacked || percent);
                // Turns the value into its share: 3 and 1 in one category become 75 and 25, so the
                // second area runs from 75 to 100. A category with a total of zero gives 0 and no
                // division by zero.
                if (m_settings.ChartType == ctArea && percent && k < total.size())
                    v = total[k] == 0 ? 0 : v * 100 / total[k];
                const double low = stack && k < base.size() ? base[k] : 0;
                const double high = low + v;
                if (stack && k < base.size())
                    base[k] = high;
                // Stairs: the line runs level and rises at the next category.
                if (m_settings.ChartType == ctLine && m_settings.LineStairs && k > 0)
                    upper->append(double(k), upper->points().last().y());
                // With stairs, the values 5, 8, 6 give the points (0,5), (1,5), (1,8), (2,8),
                // (2,6).
                upper->append(double(k), high);
                lower->append(double(k), low);
                // The top edge is tracked, not the value, so for stacked areas the axis covers the
                // height of the stack.
                track(high);
            }
            if (m_settings.ChartType == ctLine) {
                // A line has no lower edge, and nothing else owns that series, so it is freed
                // here.
                delete lower;
                upper->setName(s.Title);
                upper->setColor(s.Color);
                upper->setPointsVisible(m_settings.LinePoints);
                upper->setPointLabelsVisible(m_settings.Markers);
                // Qt Charts replaces @yPoint with the y value of the point.
                upper->setPointLabelsFormat(QStringLiteral("@yPoint"));
                m_chart->addSeries(upper);
            } else {
                auto* area = new QAreaSeries(upper, lower);
                area->setName(s.Title);
                area->setColor(s.Color);
                area->setBorderColor(s.Color.darker());
                area->setPointLabelsVisible(m_settings.Markers);
                m_chart->addSeries(area);
            }
        }
    }

    if (!pie) {
        auto* categoryAxis = new QBarCategoryAxis;
        categoryAxis->append(m_model.Categories);
        categoryAxis->setTitleText(m_model.CategoryAxisTitle);
        // Lines are not turned into shares even when 100% stacking is set, so they keep an axis
        // fitted to their values; bars and areas get the fixed one from 0 to 100.
        QCategoryAxis* valueAxis = ValueAxis(minimum, maximum, percent && m_settings.ChartType != ctLine);
        valueAxis->setTitleText(m_model.ValueAxisTitle);
        const bool horizontal = m_settings.ChartType == ctHorzBar;
        // Horizontal bars swap the two axes: values along the bottom, categories up the left side.
        QAbstractAxis* bottom = horizontal ? static_cast<QAbstractAxis*>(valueAxis) : categoryAxis;
        QAbstractAxis* left = horizontal ? static_cast<QAbstractAxis*>(categoryAxis) : valueAxis;
        // An axis has to belong to the chart before a series can be attached to it, so the axes
        // are added first.
        m_chart->addAxis(bottom, Qt::AlignBottom);
        m_chart->addAxis(left, Qt::AlignLeft);
        if (m_settings.ChartType == ctLine || m_settings.ChartType == ctArea) {
            // Lines and areas stand on the positions 0 .. n-1: a value axis of their own
            // along the categories, hidden behind the category axis.
            auto* positions = new QCategoryAxis;
            // Half a step is left at either end to put the points in the middle of the category
            // fields: three categories give -0.5 to 2.5 for the points 0, 1 and 2. With no
            // categories the upper end is held at 0.5, so the range is not turned round.
            positions->setRange(-0.5, std::max(0.5, categories - 0.5));
            positions->setVisible(false);
            m_chart->addAxis(positions, Qt::AlignBottom);
            for (QAbstractSeries* s : m_chart->series()) {
                s->attachAxis(positions);
                s->attachAxis(valueAxis);
            }
        } else {
            for (QAbstractSeries* s : m_chart->series()) {
                s->attachAxis(bottom);
                s->attachAxis(left);
            }
        }
        // The lines of the left axis run across and those of the bottom axis run up, so the two
        // settings mean what the user sees, even when horizontal bars have swapped the axes.
        left->setGridLineVisible(m_settings.HorzLines);
        bottom->setGridLineVisible(m_settings.VertLines);
        for (QAbstractAxis* a : {left, bottom}) {
            a->setVisible(m_settings.AxisVisible);
            a->setLabelsFont(m_settings.LabelFont);
        }
    }
    // The legend, last entry first (the legend is inverted): the slices of a pie with their
    // values on the left, the points of a lone series, else the series.
    std::vector<TChartLegend::Entry> entries;
    if (pie) {
        if (!m_model.Series.empty())
            for (const TChartPoint& p : m_model.Series[0].Points)
                entries.push_back({p.Color, FormatChartValue(p.Value, false) + QStringLiteral("  ") + p.Label});
    } else if (m_model.Series.size() == 1 && !percent && m_settings.ChartType != ctLine && m_settings.ChartType != ctArea) {
        // The bars of a lone series each have their own colour, so the legend names the points.
        // This condition has to match the one that coloured the bars.
        for (const TChartPoint& p : m_model.Series[0].Points)
            entries.push_back({p.Color, p.Label});
    } else {
        for (const TChartSeriesData& series : m_model.Series)
            entries.push_back({series.Color, series.Title});
    }
    std::reverse(entries.begin(), entries.end());
    Legend->SetEntries(entries, m_model.LegendCaption, m_settings.LabelFont);
    // Comes last, so that the Save command is judged by the changed state set at the beginning.
    UpdateCaption();
    UpdateButtons();
}

// The crosstab holds rows and columns alike, so changing the direction needs a new model but no
// new computation.
void TChartForm::SetByRows(bool ByRows)
{
    m_settings.ByRows = ByRows;
    Redraw();
}

// The legend is an object of its own, so it is hidden and laid out again without a redraw. For
// that reason the changed mark and the buttons are seen to here.
void TChartForm::ToggleLegend()
{
    m_settings.Legend = !m_settings.Legend;
    Legend->setVisible(m_settings.Legend);
    Legend->Layout();
    ChartChanged = true;
    UpdateButtons();
}

// The value labels are properties of the series, which Redraw creates, so the chart is drawn
// again.
void TChartForm::ToggleLabels()
{
    m_settings.Markers = !m_settings.Markers;
    Redraw();
}

// The dialog works on this window directly, so its result is not looked at. It has no parent
// window, which lets it stay usable while this one is disabled; an exception enables the window
// again before it goes on.
void TChartForm::ShowProperties()
{
    TGraphProps dialog(this);
    setEnabled(false);
    try {
        TDialogSeam::ExecModal(dialog);
    } catch (...) {
        setEnabled(true);
        throw;
    }
    setEnabled(true);
}

QImage TChartForm::RenderImage()
{
    // A view that has no size yet is drawn at 600 by 400, the size the window starts with.
    const QSize size = ChartView->size().isEmpty() ? QSize(600, 400) : ChartView->size();
    QImage image(size, QImage::Format_RGB32);
    // A new image holds undefined pixels, so it is filled before anything is drawn on it.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    ChartView->render(&painter, QRectF(QPointF(0, 0), size), ChartView->rect());
    return image;
}

// Encodes the picture in memory and replaces the file just when that worked, so a failed encoding
// leaves an existing file as it was.
bool TChartForm::WriteImage(const QString& Name, const char* Format, bool WithTitle)
{
    // Rendered straight into the file's bytes, never through the clipboard.
    QImage image = RenderImage();
    if (WithTitle)
        image.setText(QStringLiteral("Title"), m_crosstab->TitleLines.join(QChar(' ')));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, Format);
    if (!writer.write(image))
        return false;
    return ReplaceFile(Name, buffer.data());
}

// Draws the view as vector graphics and returns the document's bytes. The clipboard passes an
// empty title and gets none; a file gets the chart's title in one line.
QByteArray TChartForm::RenderSvg(const QString& Title)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const QSize size = ChartView->size().isEmpty() ? QSize(600, 400) : ChartView->size();
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    if (!Title.isEmpty())
        svg.setTitle(Title);
    {
        // The generator writes its document when the painter ends, so the painter has a block of
        // its own: reading the buffer while it is still active would miss the content.
        QPainter painter(&svg);
        ChartView->render(&painter, QRectF(QPointF(0, 0), size), ChartView->rect());
    }
    return buffer.data();
}

bool TChartForm::WriteSvg(const QString& Name)
{
    return ReplaceFile(Name, RenderSvg(m_crosstab->TitleLines.join(QChar(' '))));
}

// Turns a failed write into a traced false, so that SaveChartInFormat can show one message for all
// picture formats.
bool TChartForm::ReplaceFile(const QString& Name, const QByteArray& Bytes)
{
    try {
        ReplaceFileContents(Name, Bytes);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Chart"), e);
        return false;
    }
    return true;
}

// Writes the crosstab and the chart settings to one file. On failure the user is told, and the
// file name and the changed marks stay, so the chart still counts as unsaved.
bool TChartForm::SaveChartFile(const QString& Name)
{
    // The crosstab part, then [Chart]: the whole file or nothing.
    bool saved = false;
    try {
        saved = WriteViewFile(Name, [this](TIniMemo& Ini) {
            // Set before writing, as LoadChartFile does before reading, so both sides treat the
            // crosstab's part in the same way.
            SetCrosstabViewIniOptions(m_crosstab.get());
            const bool written = m_crosstab->SaveToIni(&Ini);
            SaveChartSettings(&Ini, m_settings);
            return written;
        });
    } catch (const std::exception&) {
        MessageBoxDlg(QStringLiteral("Cannot Save Chart"), QStringLiteral("Unable to write Chart file: ") + Name, mtError, {mbOK});
        return false;
    }
    if (!saved) {
        MessageBoxDlg(QStringLiteral("Cannot Save Chart"), QStringLiteral("Unable to write Chart file: ") + Name, mtError, {mbOK});
        return false;
    }
    // Reached after a successful save alone. Both change flags are cleared, since either one would
    // keep Save enabled and bring the question on closing.
    FileName = Name;
    m_crosstab->SetViewChanged(false);
    ChartChanged = false;
    UpdateCaption();
    UpdateButtons();
    return true;
}

// FilterIndex counts from 1 in the order of the constructor's filter list: chart, CSV, bitmap,
// SVG, PNG. Just the chart format becomes the window's file; the others are exports that leave the
// name and the changed marks alone.
bool TChartForm::SaveChartInFormat(const QString& Name, int FilterIndex)
{
    bool ok = false;
    switch (FilterIndex) {
    case 1:
        return SaveChartFile(Name);
    case 2:
        try {
            ok = WriteTableCSV(m_crosstab.get(), Name);
        } catch (const std::exception&) {
            MessageBoxDlg(QStringLiteral("Cannot Save Chart"), QStringLiteral("Unable to write Chart file: ") + Name, mtError, {mbOK});
            return false;
        }
        break;
    case 3:
        ok = WriteImage(Name, "BMP", false);
        break;
    case 4:
        ok = WriteSvg(Name);
        break;
    case 5:
        ok = WriteImage(Name, "PNG", true);
        break;
    default:
        // An index without a format means that the filter list and this switch no longer agree, so
        // it is raised as an error and not reported as a failed write.
        throw Exception(QStringLiteral("Unknown file format"));
    }
    if (!ok)
        MessageBoxDlg(QStringLiteral("Cannot Save Chart"), QStringLiteral("Unable to write Chart file: ") + Name, mtError, {mbOK});
    return ok;
}

// Offers the present file name with the chart format selected, whatever was chosen the last time.
// A cancelled dialog or an empty name saves nothing.
void TChartForm::SaveAs()
{
    SaveDialog->FilterIndex = 1;
    SaveDialog->FileName = FileName;
    if (!SaveDialog->Execute(this) || SaveDialog->FileName.isEmpty())
        return;
    SaveChartInFormat(SaveDialog->AdjustedName(SaveDialog->FileName, SaveDialog->FilterIndex), SaveDialog->FilterIndex);
}

void TChartForm::CopyBitmap()
{
    QApplication::clipboard()->setImage(RenderImage());
}

void TChartForm::CopySvg()
{
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/svg+xml"), RenderSvg(QString()));
    // The clipboard takes ownership of the data object, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
}

void TChartForm::PrintChart()
{
    if (!ExecutePrintDialog(&PrintOptions, QStringLiteral("Print - ") + windowTitle(), true))
        return;
    QPrinter* printer = ProgramPrinter();
    // Set before printing begins, so that the page already has this orientation when its size is
    // read below.
    printer->setPageOrientation(PrintOptions.Portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
    QPainter painter;
    if (!BeginPrint(painter, printer))
        return;
    const QRect page = painter.viewport();
    // The chart is scaled to the page with its proportions kept, so one side of the page may stay
    // partly empty.
    ChartView->render(&painter, page, ChartView->rect(), Qt::KeepAspectRatio);
    EndPrint(painter, printer);
}

// The free function of the same name does the reading; the leading colons are needed because this
// member hides it. The page orientation is handed on to the print options, then the chart is
// drawn.
void TChartForm::LoadChartSettings(TIniMemo* Ini)
{
    ::LoadChartSettings(Ini, m_settings);
    PrintOptions.Portrait = m_settings.Portrait;
    Redraw();
}

// The name and caption are set and the window shown before loading, so the user sees which file is
// being opened. On false the window has already been told to close.
bool TChartForm::OpenChartFile(const QString& Name)
{
    FileName = Name;
    UpdateCaption();
    if (!isVisible())
        show();
    return LoadChartFile(Name);
}

// Replaces the crosstab with the one in the file and then applies the chart settings. Any failure,
// whether an exception, a damaged file or a refused load, ends in the same message and closes the
// window.
bool TChartForm::LoadChartFile(const QString& Name)
{
    setEnabled(false);
    TIniMemo ini(Name);
    bool loaded = false;
    try {
        // The crosstab over the window's own source, its result where crosstabs keep theirs.
        TCrosstab::DropResultTable(m_crosstab.get());
        // The old table name is cleared and the database set to the session's private directory,
        // so the result read next does not land in the table of the previous one.
        m_crosstab->Close();
        m_crosstab->SetTableName(QString());
        m_crosstab->SetDatabaseName(Session().PrivateDir());
        m_crosstab->SetSourceDataSet(m_source.get());
        // Read as written: without the result's fields, whose captions the build gives.
        SetCrosstabViewIniOptions(m_crosstab.get());
        // A file cut short is damaged, whatever its remaining sections would read as.
        if (!ini.EndsMidLine())
            loaded = m_crosstab->LoadFromIni(&ini, ChangePollTable);
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Chart"), e);
        loaded = false;
    }
    setEnabled(true);
    if (!loaded) {
        // Cleared before close(), since closeEvent would otherwise ask whether to save a chart
        // that could not be read.
        ChartChanged = false;
        m_crosstab->SetViewChanged(false);
        MessageBoxDlg(QStringLiteral("Cannot Open File"), QStringLiteral("Corrupt Chart File. \r\r") + Name, mtError, {mbOK});
        close();
        return false;
    }
    // Has to follow the crosstab, because it redraws from it. That redraw marks the chart as
    // changed, so the flags are cleared after it and the buttons updated once more.
    LoadChartSettings(&ini);
    m_crosstab->SetViewChanged(false);
    ChartChanged = false;
    UpdateCaption();
    UpdateButtons();
    return true;
}

// Recomputes the chart for the codes 0 to 4 and returns whether it did. A hidden window or a
// crosstab without an open result ignores the message.
bool TChartForm::RefreshMessage(int Code)
{
    if (!isVisible() || !m_crosstab->Active())
        return false;
    // For codes 1 to 3 the crosstab's sort or filter, if it has one, is applied again before
    // computing; codes 0 and 4 go straight to the computation.
    if (Code >= 1 && Code <= 3) {
        if (!m_crosstab->Sorts.isEmpty() || (m_crosstab->Filters && m_crosstab->Filters->Count() > 0))
            m_crosstab->SetSortOrFilter(true);
    } else if (Code != 0 && Code != 4) {
        return false;
    }
    ComputeChart(true);
    return true;
}

// Asks about unsaved changes before the window closes, though not when the crosstab is not open,
// as there is then nothing to save. Cancel ignores the event, which keeps the window.
void TChartForm::closeEvent(QCloseEvent* Event)
{
    if (m_crosstab->Active() && (m_crosstab->ViewChanged() || ChartChanged)) {
        const int answer = AskSaveChanges(true, QStringLiteral("Chart"), FileName, false);
        if (answer == mrCancel) {
            Event->ignore();
            return;
        }
        if (answer == mrYes) {
            const bool saved = FileName.isEmpty() ? (SaveAs(), !ChartChanged) : SaveChartFile(FileName);
            if (!saved) {
                Event->ignore();
                return;
            }
        }
    }
    // The data properties work on this window's source and crosstab, so they are closed with it,
    // once it is certain that the window goes.
    CloseDataPropertiesFor(this);
    Event->accept();
}

namespace {

TChartForm* NewChartFileWindow(const QString& Path)
{
    // A failed load closes the window, which may delete it; the guarded pointer turns null in that
    // case. The caller gets a window that loaded its file, or null.
    QPointer<TChartForm> window = new TChartForm;
    return window->OpenChartFile(Path) ? window.data() : nullptr;
}

TChartForm* NewChartWindow(QWidget* Button, TDataSet* Table)
{
    Q_UNUSED(Button);
    auto* window = new TChartForm;
    // Shown before the data is read, so the placeholder title is on screen during a long
    // computation.
    window->show();
    window->OpenOver(Table);
    return window;
}

} // namespace

// Hands out the two functions that create chart windows, with C linkage so that the symbol has a
// plain name. The entry is static, so the pointer stays valid and the caller does not free it.
extern "C" const TChartWindowEntry* vesk_chart_windows()
{
    static const TChartWindowEntry entry{&NewChartWindow, &NewChartFileWindow};
    return &entry;
}
