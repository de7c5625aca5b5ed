/*
 * Shows a table or crosstab as a printable report, one page at a time in a preview, and also
 * prints, saves, reopens and sends it. A report starts either from an open table, which OpenReport
 * copies, or from a saved file, which LoadReportFile reads; both end with the engine pointed at
 * the window's own data. DrawReport then asks the preview widget for a repaint, and the drawing
 * itself takes place in PaintPreview, while PrintNow runs the same engine on the program's
 * printer. Both paths share the page settings, the header and footer, and the engine's page
 * numbers. Changes made in other windows arrive as refresh events, whose code decides how much is
 * recalculated. The window is disabled while it opens, loads or prints, and the open and close
 * entry points check this and refuse with a beep.
 */
#include "analysis/reportwindow.h"

#include "analysis/chartwindow.h"
#include "analysis/viewfileopen.h"
#include "analysis/reportcommands.h"
#include "analysis/datapropform.h"
#include "analysis/reportprops.h"
#include "analysis/viewfiles.h"
#include "controls/dialogs/zorvsavedlg.h"
#include "data/shell/refreshbroadcast.h"
#include "controls/shell/listcommands.h"
#include "controls/shell/savequestion.h"
#include "controls/shell/windowcaptions.h"
#include "controls/shell/programwindows.h"
#include "controls/window/formlayout.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/messagebox.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "data/trace.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/ui/refreshevent.h"
#include "services/analysis/crosstab.h"
#include "services/rules.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGraphicsView>
#include <QScrollBar>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The printer panel: the program's printer, which is the PDF file printer when the machine
// has no other (so there is always one to print to).
QString PrinterPanelText()
{
    // In Qt a printer without a device name writes PDF, so the output format is tested first and a
    // fixed text stands in for the name. A printer called "Office" gives " Office"; the leading
    // space is part of the panel text.
    QPrinter* printer = ProgramPrinter();
    return QStringLiteral(" ") + (printer->outputFormat() == QPrinter::PdfFormat ? QStringLiteral("Print to File (PDF)")
                                                                                  : printer->printerName());
}

} // namespace

// The order of steps matters here: the widgets must exist before the saved layout is restored to
// them, and the header and footer must exist before the engine, the default format and the
// properties dialog are given them. No data is attached yet, so until OpenReport or LoadReportFile
// has run ReportTable gives null and PaintPreview draws nothing.
TPrtImage::TPrtImage(QWidget* Owner)
    : TViewWindow(Owner, TWindowKind::Report, LayoutSection,
                  {QStringLiteral("Save Report"), QStringLiteral("zvr"),
                   QStringLiteral("Reports (*.zvr)|*.zvr|CSV (Comma Separated Values) Files (*.csv)|*.csv|"
                                  "HTML Files (*.htm;*.html)|*.htm;*.html"),
                   QStringList{QStringLiteral(".zvr"), QStringLiteral(".csv"), QStringLiteral(".htm")}}),
      m_headerFooter(new PageHeaderFooter(this)), m_engine(&m_settings, m_headerFooter)
{
    setMinimumSize(230, 200);
    resize(720, 640);
    // The preview has a printer object of its own, so changing its orientation or page size leaves
    // the program's printer alone. Full page mode puts the origin at the paper's corner instead of
    // at the printable area, and the paper size is taken over from the program's printer so that
    // both lay out the same sheet.
    m_previewPrinter = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    m_previewPrinter->setFullPage(true);
    if (QPrinter* p = ProgramPrinter())
        m_previewPrinter->setPageSize(p->pageLayout().pageSize());
    // The name is looked up each time it is asked for, not copied here, so a report saved under a
    // new name shows that name the next time it is drawn.
    m_headerFooter->FileNameSource = [this] { return SaveDialog->FileName; };
    PrintOptions.AllowPageRanges = true;
    m_engine.UserName = loginInformation.UserName;
    // The engine hands over the page count and gets true only for Yes. With 12 pages the question
    // reads "This report requires 12 Pages." followed by "Print report?" after the line break.
    m_engine.ConfirmPages = [](int Pages) {
        return MessageBoxDlg(QStringLiteral("Confirm Print"),
                             QStringLiteral("This report requires ") + QString::number(Pages) + QStringLiteral(" Pages.") +
                                 QChar('\r') + QStringLiteral("Print report?"),
                             mtConfirmation, {mbYes, mbNo}) == mrYes;
    };
    BuildWindow();
    RestoreLayout();
    // The program-wide default format.
    if (SystemIniMemo)
        ::LoadReportSettings(SystemIniMemo, m_settings, m_headerFooter);
    // The dialog is a child of this window, which therefore owns it, but the window flag makes it
    // a separate top-level window. It is created once and kept, so other methods test whether it
    // is visible, not whether it exists, before refreshing it.
    Properties = new TRepProperties(this);
    Properties->setWindowFlag(Qt::Window);
    Properties->ReportWindow = this;
    Properties->BindHeaderFooter(m_headerFooter);
}

// The body runs while the member tables are still alive, which is why the list table is closed and
// the crosstab's result table dropped here. After the body the owning pointers free the objects
// themselves.
TPrtImage::~TPrtImage()
{
    if (m_tabRpt)
        m_tabRpt->Close();
    if (m_tabCross)
        TCrosstab::DropResultTable(m_tabCross.get());
}

// Each command is one action, placed in a menu first and then handed to its toolbar button, so
// state set on the action by the other methods concerns both places. Only the actions whose tick,
// visibility or state is needed later are kept in members; the rest stay local.
void TPrtImage::BuildWindow()
{
    QMenuBar* menus = BuildFrame();
    QVBoxLayout* layout = FrameLayout();

    QMenu* file = menus->addMenu(QStringLiteral("&File"));
    file->setStatusTip(QStringLiteral("Open, save, print or close Report"));
    OpenAction = AddReportCommand(this, file, TCommandId::ViewOpen, QString(), QString(), QKeySequence::Open);
    QAction* save = AddReportCommand(this, file, TCommandId::ViewSave, QString(),
                                     QStringLiteral("Save Report|Saves the report to a file"), QKeySequence::Save);
    AddReportCommand(this, file, TCommandId::ViewSaveAs, QString(),
                     QStringLiteral("Save Report|Saves the report to a file with a new name"));
    file->addSeparator();
    QAction* print = AddReportCommand(this, file, TCommandId::ViewPrint, QString(),
                                      QStringLiteral("Print|Prints a Report of the current view"), QKeySequence::Print);
    SendAction = AddReportCommand(this, file, TCommandId::SendReport);
    file->addSeparator();
    AddReportCommand(this, file, TCommandId::ViewClose);

    QMenu* view = menus->addMenu(QStringLiteral("&View"));
    view->setStatusTip(QStringLiteral("Change display options"));
    QAction* toolbar = AddReportCommand(this, view, TCommandId::ReportToolBar);
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    QAction* pageBar = AddReportCommand(this, view, TCommandId::PageStatusBar);
    pageBar->setCheckable(true);
    pageBar->setChecked(true);
    QMenu* zoom = view->addMenu(QStringLiteral("&Zoom"));
    zoom->setStatusTip(QStringLiteral("Changes the image size"));
    ZoomAction = AddReportCommand(this, zoom, TCommandId::Zoom100, QStringLiteral("&100%"),
                                  QStringLiteral("Sets page zoom to 100%"));
    FitAction = AddReportCommand(this, zoom, TCommandId::ZoomFit, QStringLiteral("&Fit Page"),
                                 QStringLiteral("Zoom to Fit|Sets the zoom to fit in window"));
    QAction* refresh = AddReportCommand(this, view, TCommandId::ViewRefresh, QString(),
                                        QStringLiteral("Refresh Report|Refreshes the report image"), QKeySequence::Refresh);

    QMenu* format = menus->addMenu(QStringLiteral("F&ormat"));
    format->setStatusTip(QStringLiteral("Set report orientation, justification, and other display properties"));
    AddReportCommand(this, format, TCommandId::DefaultFormat);
    QMenu* orientation = format->addMenu(QStringLiteral("&Orientation"));
    orientation->setStatusTip(QStringLiteral("Sets the Page orientation, portrait or landscape"));
    PortraitAction = AddReportCommand(this, orientation, TCommandId::Portrait, QStringLiteral("&Portrait"),
                                      QStringLiteral("Portrait|Sets the page format to portrait"));
    LandscapeAction = AddReportCommand(this, orientation, TCommandId::Landscape, QStringLiteral("&Landscape"),
                                       QStringLiteral("Landscape|Sets the page format to landscape"));
    QMenu* justification = format->addMenu(QStringLiteral("&Justification"));
    justification->setStatusTip(QStringLiteral("Sets the Page justification, left or center"));
    LeftAction = AddReportCommand(this, justification, TCommandId::JustifyLeft, QStringLiteral("&Left"),
                                  QStringLiteral("Justify Page Left|Moves the report to the left margin"));
    CenterAction = AddReportCommand(this, justification, TCommandId::JustifyCenter, QStringLiteral("&Center"),
                                    QStringLiteral("Justify Page Center|Moves the report to the page center"));
    // The three pairs are not joined in an action group, so ticking one does not clear its
    // partner. Whoever changes orientation, justification or zoom has to set both ticks of the
    // pair, as SetPortrait, SetCentered and SetFitPage do.
    for (QAction* a : {PortraitAction, LandscapeAction, LeftAction, CenterAction, ZoomAction, FitAction})
        a->setCheckable(true);
    format->addSeparator();
    PropertiesAction = AddReportCommand(this, format, TCommandId::Properties, QStringLiteral("Report &Properties..."),
                                        QStringLiteral("Report Properties|Sets page format options"));

    QMenu* tools = menus->addMenu(QStringLiteral("&Tools"));
    tools->setStatusTip(QStringLiteral("Open Chart"));
    ChartAction = AddReportCommand(this, tools, TCommandId::ViewChart);

    QMenu* data = menus->addMenu(QStringLiteral("&Data"));
    data->setStatusTip(QStringLiteral("Change included items, order, or appearence of the data"));
    QAction* sort = AddReportCommand(this, data, TCommandId::ViewSort);
    QAction* filter = AddReportCommand(this, data, TCommandId::ViewFilter);
    QAction* columns = AddReportCommand(this, data, TCommandId::ViewColumns);
    QAction* records = AddReportCommand(this, data, TCommandId::ViewRecords);
    TableAction = AddReportCommand(this, data, TCommandId::Table, QStringLiteral("&Table..."),
                                   QStringLiteral("Table Properties|Defines the Data Table row, column and calculation"));

    QMenu* pageMenu = menus->addMenu(QStringLiteral("&Page"));
    pageMenu->setStatusTip(QStringLiteral("Move to report page"));
    FirstAction = AddReportCommand(this, pageMenu, TCommandId::FirstPage);
    PriorAction = AddReportCommand(this, pageMenu, TCommandId::PriorReportPage);
    NextAction = AddReportCommand(this, pageMenu, TCommandId::NextReportPage);
    LastAction = AddReportCommand(this, pageMenu, TCommandId::LastPage);

    AddReportButton(ToolBar, OpenAction, QStringLiteral("Open"), TCommandId::OpenFile, QStringLiteral("Open File|Opens a List, Crosstab, Chart, or Report file"));
    AddReportButton(ToolBar, print, QStringLiteral("Print"), TCommandId::Print, QStringLiteral("Print|Prints a Report of the current view"));
    AddReportButton(ToolBar, save, QStringLiteral("Save"), TCommandId::SaveRecord, QStringLiteral("Save Report|Saves the report to a file"));
    ToolBar->addSeparator();
    AddReportButton(ToolBar, sort, QStringLiteral("Sort"), TCommandId::Sort);
    AddReportButton(ToolBar, filter, QStringLiteral("Filter"), TCommandId::Filter);
    AddReportButton(ToolBar, records, QStringLiteral("Recs"), TCommandId::Records);
    AddReportButton(ToolBar, TableAction, QStringLiteral("Table"), TCommandId::Table);
    AddReportButton(ToolBar, columns, QStringLiteral("Cols"), TCommandId::Columns);
    ToolBar->addSeparator();
    AddReportButton(ToolBar, refresh, QStringLiteral("Refresh"), TCommandId::Refresh, QStringLiteral("Refresh Report|Refreshes the report image"));
    ToolBar->addSeparator();
    AddReportButton(ToolBar, FirstAction, QStringLiteral("|<"), TCommandId::First, QStringLiteral("First Page|Displays the first page"));
    AddReportButton(ToolBar, PriorAction, QStringLiteral("<"), TCommandId::Prior, QStringLiteral("Prior Page|Displays the prior page"));
    AddReportButton(ToolBar, NextAction, QStringLiteral(">"), TCommandId::Next, QStringLiteral("Next Page|Displays the next page"));
    AddReportButton(ToolBar, LastAction, QStringLiteral(">|"), TCommandId::Last, QStringLiteral("Last Page|Displays the last page"));
    ToolBar->addSeparator();
    AddReportButton(ToolBar, ZoomAction, QStringLiteral("100%"), TCommandId::Zoom100, QStringLiteral("Sets page zoom to 100%"));
    AddReportButton(ToolBar, FitAction, QStringLiteral("Fit"), TCommandId::ZoomFit, QStringLiteral("Zoom to Fit|Sets the zoom to fit in window"));
    AddReportButton(ToolBar, LeftAction, QStringLiteral("Left"), TCommandId::JustifyLeft, QStringLiteral("Justify Page Left|Moves the report to the left margin"));
    AddReportButton(ToolBar, CenterAction, QStringLiteral("Center"), TCommandId::JustifyCenter, QStringLiteral("Justify Page Center|Moves the report to the page center"));
    AddReportButton(ToolBar, PortraitAction, QStringLiteral("Portrait"), TCommandId::Portrait, QStringLiteral("Portrait|Sets the page format to portrait"));
    AddReportButton(ToolBar, LandscapeAction, QStringLiteral("Land..."), TCommandId::Landscape, QStringLiteral("Landscape|Sets the page format to landscape"));
    AddReportButton(ToolBar, ChartAction, QStringLiteral("Chart"), TCommandId::Chart, QStringLiteral("Open Chart|Charts summary data for trend analysis"));
    AddReportButton(ToolBar, PropertiesAction, QStringLiteral("Props"), TCommandId::Properties, QStringLiteral("Report Properties|Sets page format options"));

    // The page's own menu: the data and the report's page format.
    BuildPopupMenu([this] { ShowDataPage(0); }, QStringLiteral("Report Properties..."),
                   QStringLiteral("ReportProperties1"), [this] { ShowProperties(); });

    // The preview widget works on the printer object but does not own it. Single page view fits
    // the way PaintPreview works, which draws just the page in m_page for each request.
    Preview = new QPrintPreviewWidget(m_previewPrinter.get(), this);
    Preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    // This connection is the only way to the preview drawing: updatePreview raises the signal, and
    // so do repaints the widget starts by itself. Code that wants a new picture sets its state
    // first and then calls updatePreview.
    connect(Preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* Printer) { PaintPreview(Printer); });
    // QPrintPreviewWidget has no public access to its inner graphics view, so the view is looked
    // up among its children. The filter goes on the viewport, because that is the widget which
    // receives the mouse, context menu and resize events. If no view is found, these extras are
    // simply absent.
    if (auto* view = Preview->findChild<QGraphicsView*>()) {
        view->viewport()->installEventFilter(this);
        view->viewport()->setCursor(Qt::CrossCursor);
    }
    layout->addWidget(Preview, 1);

    PagePanel = new QWidget(this);
    auto* panels = new QHBoxLayout(PagePanel);
    panels->setContentsMargins(2, 1, 2, 1);
    PageInfoPanel = new QLabel(PagePanel);
    PageInfoPanel->setToolTip(QStringLiteral("Page Information"));
    LineInfoPanel = new QLabel(PagePanel);
    LineInfoPanel->setToolTip(QStringLiteral("Report Line Information"));
    PrinterInfoPanel = new QLabel(PagePanel);
    PrinterInfoPanel->setToolTip(QStringLiteral("Printer Selected"));
    for (QLabel* l : {PageInfoPanel, LineInfoPanel, PrinterInfoPanel}) {
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        // Only the printer panel has a stretch factor, so it takes the width left over while the
        // page and line panels keep to their own size.
        panels->addWidget(l, l == PrinterInfoPanel ? 1 : 0);
    }
    PageInfoPanel->setMinimumWidth(140);
    LineInfoPanel->setMinimumWidth(240);
    layout->addWidget(PagePanel);
    PrinterInfoPanel->setText(PrinterPanelText());
    PortraitAction->setChecked(true);
    CenterAction->setChecked(true);
    FitAction->setChecked(true);
}

// Returns true for each command this window handles, even when the command had nothing to do, such
// as a chart without a table. False means the command is not one of this window's, so the caller
// can treat it as unhandled.
bool TPrtImage::RunCommand(TCommandId Id)
{
    switch (Id) {
    case TCommandId::ViewOpen:
        OpenViewFile(nullptr, vfReport);
        return true;
    case TCommandId::ViewSave:
    case TCommandId::ViewSaveAs:
        SaveCommand(Id == TCommandId::ViewSaveAs);
        return true;
    case TCommandId::ViewPrint:
        PrintReport();
        return true;
    case TCommandId::SendReport:
        SendReport();
        return true;
    case TCommandId::ViewClose:
        close();
        return true;
    case TCommandId::ReportToolBar:
        ToolBar->setVisible(!ToolBar->isVisible());
        return true;
    case TCommandId::PageStatusBar:
        PagePanel->setVisible(!PagePanel->isVisible());
        return true;
    case TCommandId::Zoom100:
    case TCommandId::ZoomFit:
        SetFitPage(Id == TCommandId::ZoomFit);
        return true;
    case TCommandId::ViewRefresh:
        // The order counts: the page goes back to the first, the crosstab is built again, and only
        // then are the column widths dropped, so that the new widths are measured on the new
        // result and not on the old one.
        ResetPages();
        if (m_tabCross)
            CreateCrosstab(m_tabCross.get());
        m_engine.InvalidateWidths();
        DrawReport(true, false);
        return true;
    case TCommandId::DefaultFormat: {
        // The header's centre lines carry the report's title, which belongs to this report and not
        // to a format. They are copied before the defaults and the program-wide format overwrite
        // the header, and put back afterwards; otherwise the report would lose its title.
        const QStringList centre = m_headerFooter->Header.Blocks[1].Lines;
        m_settings.SetDefaults();
        if (SystemIniMemo)
            ::LoadReportSettings(SystemIniMemo, m_settings, m_headerFooter);
        m_headerFooter->Header.Blocks[1].Lines = centre;
        // An open dialog would go on showing the old values, and its OK would write them back.
        // Passing false refills it without bringing it up.
        if (Properties->isVisible())
            Properties->ShowFor(&m_settings, &m_printerPage, false);
        // The new values are already in the settings; these calls bring the ticks, the print
        // options and the preview printer into line with them and redraw the report if the window
        // is visible.
        SetPortrait(m_settings.Portrait);
        SetCentered(m_settings.Center);
        return true;
    }
    case TCommandId::Portrait:
    case TCommandId::Landscape:
        SetPortrait(Id == TCommandId::Portrait);
        return true;
    case TCommandId::JustifyLeft:
    case TCommandId::JustifyCenter:
        SetCentered(Id == TCommandId::JustifyCenter);
        return true;
    case TCommandId::Properties:
        ShowProperties();
        return true;
    case TCommandId::ViewChart:
        if (ReportTable())
            OpenChartWindow(nullptr, ReportTable());
        return true;
    case TCommandId::ViewSort:
        // The number picks the page of the data properties window: 0 sort, 1 filter, 2 columns, 3
        // records and 4 table, the last offered only for a crosstab.
        ShowDataPage(0);
        return true;
    case TCommandId::ViewFilter:
        ShowDataPage(1);
        return true;
    case TCommandId::ViewColumns:
        ShowDataPage(2);
        return true;
    case TCommandId::ViewRecords:
        ShowDataPage(3);
        return true;
    case TCommandId::Table:
        ShowDataPage(4);
        return true;
    case TCommandId::FirstPage:
        GotoPage(TReportPageMove::First);
        return true;
    case TCommandId::PriorReportPage:
        GotoPage(TReportPageMove::Prior);
        return true;
    case TCommandId::NextReportPage:
        GotoPage(TReportPageMove::Next);
        return true;
    case TCommandId::LastPage:
        GotoPage(TReportPageMove::Last);
        return true;
    default:
        return false;
    }
}

// Gives an answer only for this window's own commands. No value, as opposed to false, means the
// command is unknown here and leaves the decision to the caller, so a command added to RunCommand
// needs an entry here as well.
std::optional<bool> TPrtImage::CommandEnabled(TCommandId Id) const
{
    switch (Id) {
    case TCommandId::FirstPage:
    case TCommandId::PriorReportPage:
        // The limits come from what the engine last drew. On page 1 of 3 the first two commands
        // are off and the last two on; on page 3 it is the other way round; with a single page all
        // four are off.
        return m_engine.PageNumber > 1;
    case TCommandId::NextReportPage:
    case TCommandId::LastPage:
        return m_engine.PageNumber < m_engine.PageCount;
    case TCommandId::ViewChart:
        // A chart needs requests: the table, or the crosstab's source, is the work-request table.
        return IsLogTable(m_tabCross ? static_cast<TDataSet*>(m_tabCross->SourceDataSet()) : m_tabRpt.get());
    case TCommandId::ViewOpen:
    case TCommandId::ViewSave:
    case TCommandId::ViewSaveAs:
    case TCommandId::ViewPrint:
    case TCommandId::SendReport:
    case TCommandId::ViewClose:
    case TCommandId::ReportToolBar:
    case TCommandId::PageStatusBar:
    case TCommandId::Zoom100:
    case TCommandId::ZoomFit:
    case TCommandId::ViewRefresh:
    case TCommandId::DefaultFormat:
    case TCommandId::Portrait:
    case TCommandId::Landscape:
    case TCommandId::JustifyLeft:
    case TCommandId::JustifyCenter:
    case TCommandId::Properties:
    case TCommandId::ViewSort:
    case TCommandId::ViewFilter:
    case TCommandId::ViewColumns:
    case TCommandId::ViewRecords:
    case TCommandId::Table:
        return true;
    default:
        return std::nullopt;
    }
}

void TPrtImage::ShowDataPage(int Page)
{
    // For a crosstab the properties window is given the source table, since sorting, filters and
    // columns act on the rows being counted, with the crosstab itself passed along as the last
    // argument. Without any data nothing opens.
    if (m_tabCross)
        ShowDataProperties(this, windowTitle(), m_tabCross->SourceDataSet(), 0, Page, QStringList(), m_tabCross.get());
    else if (m_tabRpt)
        ShowDataProperties(this, windowTitle(), m_tabRpt.get(), 0, Page, QStringList(), nullptr);
}

// The two table pointers are alternatives, and the crosstab wins if both are set. The result stays
// owned by this window and is null before a report has been opened or after a load has failed.
TDataSet* TPrtImage::ReportTable() const
{
    if (m_tabCross)
        return m_tabCross.get();
    return m_tabRpt.get();
}

// The report works on its own copy of the table, so later changes to the caller's table do not
// reach it directly. With Preview true the window is shown and drawn; otherwise it goes straight
// to the printer and is not shown by this method. An exception enables the window again before it
// is passed on.
void TPrtImage::OpenReport(TDataSet* Table, const QString& Title, const TZorvPrintOptions* Options, bool Preview)
{
    if (!isEnabled()) {
        QApplication::beep();
        return;
    }
    // The disabled state doubles as the busy mark: a second open and closeEvent both test it. It
    // has to be lifted on every way out, or the window could no longer be closed.
    setEnabled(false);
    try {
        if (Options)
            PrintOptions.Copy(*Options);
        PrintOptions.AllowPageRanges = true;
        // The orientation comes from the print options, either those passed in or the window's
        // own, and replaces the one loaded with the default format.
        m_settings.Portrait = PrintOptions.Portrait;
        m_title = Title;
        SetUntitledCaption(this, SaveDialog, Title);
        // The crosstab has to be tested first. It is itself a kind of TFilterTable, so the second
        // cast would succeed for it too and the report would be set up as a plain list.
        if (auto* cross = dynamic_cast<TCrosstab*>(Table)) {
            m_tabCross = std::make_unique<TCrosstab>();
            m_tabCross->AssignCrosstab(cross);
            TableAction->setVisible(true);
        } else if (auto* table = dynamic_cast<TFilterTable*>(Table)) {
            TableAction->setVisible(false);
            m_tabRpt = std::make_unique<TFilterTable>();
            m_tabRpt->CopyFrom(table);
            m_tabRpt->Open();
            CopyFieldLayout(m_tabRpt.get(), table, true);
        }
        // The engine keeps a plain pointer to the window's own table, so it is set only after the
        // copy is complete. The chart command is judged from the same table, so its state is
        // updated after this as well.
        m_engine.DataSet = ReportTable();
        UpdateCommandStates(this, {TCommandId::ViewChart});
        m_engine.SetTitle(Title);
        m_headerFooter->Header.LoadEditors();
        m_headerFooter->Footer.LoadEditors();
        ResetPages();
        ApplyOrientation(m_previewPrinter.get());
        PortraitAction->setChecked(m_settings.Portrait);
        LandscapeAction->setChecked(!m_settings.Portrait);
    } catch (...) {
        setEnabled(true);
        throw;
    }
    setEnabled(true);
    if (Preview) {
        if (!isVisible())
            FitWindowToScreen(this);
        show();
        // Fitting depends on the size of the preview, so it comes after the window has been sized
        // and shown.
        SetFitPage(true);
        DrawReport(true, false);
    } else {
        PrintNow();
    }
}

void TPrtImage::ApplyOrientation(QPrinter* Printer)
{
    Printer->setPageOrientation(m_settings.Portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
}

// Forgets the page position and count, for changes that may alter the number of pages. The count
// is worked out again by the next drawing; until then both panels stay empty so as not to show
// figures from the old layout.
void TPrtImage::ResetPages()
{
    m_page = 1;
    m_engine.PageCount = 0;
    PageInfoPanel->clear();
    LineInfoPanel->clear();
}

// Without PreviewRun this is a real print. Otherwise it only requests a repaint and the page is
// drawn later in PaintPreview. CurrentPageOnly keeps the page on view, for changes that do not
// move rows between pages; without it the report goes back to page 1.
void TPrtImage::DrawReport(bool PreviewRun, bool CurrentPageOnly)
{
    if (!PreviewRun) {
        PrintNow();
        return;
    }
    if (!CurrentPageOnly)
        m_page = 1;
    // Clearing the mark lets the width notice appear once more for this drawing. Repaints the
    // widget starts by itself and page moves leave the mark alone, so the notice does not come
    // back with each of them.
    m_tooWideShown = false;
    Preview->updatePreview();
}

void TPrtImage::PaintPreview(QPrinter* Printer)
{
    // Drawing reads through the shared table and engine, so a paint request that arrives while
    // another is running is dropped. Without data there is nothing to draw either.
    if (m_busy || !ReportTable())
        return;
    m_busy = true;
    QPainter painter(Printer);
    bool drawn = false;
    try {
        // An empty report ends the painter and clears the busy mark before the message box opens,
        // because the box runs its own event loop and new paint requests can come in during it.
        // The panels and page buttons are still updated, so they do not keep the state of an
        // earlier page.
        if (m_engine.CountRecords() == 0) {
            m_busy = false;
            painter.end();
            CheckEmpty();
            UpdatePagePanels();
            UpdateButtons();
            return;
        }
        drawn = m_engine.DrawPreviewPage(painter, Printer, m_page, 16);
    } catch (...) {
        m_busy = false;
        throw;
    }
    painter.end();
    m_busy = false;
    if (drawn) {
        ++m_pagesDrawn;
        // The page the engine reports as drawn is taken over, so that later redraws and the page
        // buttons start from what is on screen even if it differs from the page asked for.
        m_page = m_engine.PageNumber;
    }
    UpdatePagePanels();
    UpdateButtons();
    // Two marks keep the notice from piling up: m_tooWideShown allows it once for each DrawReport,
    // and m_tooWideOpen blocks another while one is open or still waiting. A redraw during the
    // wait therefore does not queue a second box.
    if (drawn && m_engine.TooWide && !m_tooWideShown) {
        m_tooWideShown = true;
        if (m_tooWideOpen)
            return;
        m_tooWideOpen = true;
        // Said once the page is on screen, not from within the preview's paint request, and
        // over this window: a window just opened waits until it is active.
        if (isActiveWindow())
            ShowTooWide();
        else
            m_tooWideWaits = true;
    }
}

void TPrtImage::ShowTooWide()
{
    // The box is modal, so the window may be destroyed while it is open. The guarded pointer
    // becomes null in that case, and the mark is then left untouched instead of being written into
    // a freed object.
    QPointer<TPrtImage> self(this);
    QMetaObject::invokeMethod(this, [self] {
        MessageBoxDlg(QStringLiteral("Report Too Wide"), QStringLiteral("Truncating printout. All Columns do not fit on page."),
                      mtInformation, {mbOK});
        if (self)
            self->m_tooWideOpen = false;
    }, Qt::QueuedConnection);
}

void TPrtImage::CheckEmpty()
{
    // The mark is set before the box opens, not after, since repaints during the box would
    // otherwise open it again. It is cleared by a refresh that may bring new rows and by a print
    // run that finds nothing.
    if (m_emptyShown)
        return;
    m_emptyShown = true;
    // A filter is blamed only if the report's table has at least one. With two filters the text
    // speaks of the filters; with none, or with a table of another kind, it says there is nothing
    // to report.
    auto* table = dynamic_cast<TFilterTable*>(ReportTable());
    const bool filtered = table && table->Filters && table->Filters->Count() > 0;
    MessageBoxDlg(QStringLiteral("Empty Report"),
                  filtered ? QStringLiteral("The filters applied result in an empty report.")
                           : QStringLiteral("There is no information to report."),
                  mtInformation, {mbOK});
}

void TPrtImage::UpdatePagePanels()
{
    // A negative page number from the engine is shown as 0. Page 2 of a five-page report reads "
    // Page: 2 of 5".
    PageInfoPanel->setText(QStringLiteral(" Page: ") + QString::number(std::max(0, m_engine.PageNumber)) +
                           QStringLiteral(" of ") + QString::number(m_engine.PageCount));
    LineInfoPanel->setText(QString::number(m_engine.RecordCount) + QStringLiteral(" lines,  ") +
                           QString::number(m_engine.LinesPerPage) + QStringLiteral(" lines per page"));
}

void TPrtImage::UpdateButtons()
{
    UpdateCommandStates(this, {TCommandId::FirstPage, TCommandId::PriorReportPage, TCommandId::NextReportPage,
                               TCommandId::LastPage});
}

void TPrtImage::GotoPage(TReportPageMove Move)
{
    // A result of 0 or the current page means there is nowhere to go, so no repaint is made. The
    // repaint is requested directly and not through DrawReport, which would allow the width notice
    // again on each page turned.
    const int page = ReportMovePage(Move, m_engine.PageNumber, m_engine.PageCount);
    if (page == 0 || page == m_engine.PageNumber)
        return;
    m_page = page;
    Preview->updatePreview();
}

// m_fit is the state everything else goes by: a click on the page flips it, and a resize of the
// preview fits the page again only while it is set. At 100% the scale stays fixed whatever the
// window's size.
void TPrtImage::SetFitPage(bool Fit)
{
    m_fit = Fit;
    FitAction->setChecked(Fit);
    ZoomAction->setChecked(!Fit);
    if (Fit) {
        Preview->fitInView();
    } else {
        Preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        Preview->setZoomFactor(1.0);
        // At a fixed zoom the page shows from its top left corner.
        if (auto* view = Preview->findChild<QGraphicsView*>()) {
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
        }
    }
}

void TPrtImage::SetPortrait(bool Portrait)
{
    // The orientation is held in both the settings and the print options, because each is copied
    // over the other elsewhere: opening and printing take it from the options, loading a format
    // from the settings. Setting just one would let the old value come back.
    m_settings.Portrait = Portrait;
    PrintOptions.Portrait = Portrait;
    PortraitAction->setChecked(Portrait);
    LandscapeAction->setChecked(!Portrait);
    ApplyOrientation(m_previewPrinter.get());
    // Turning the page changes how many lines fit, so the pages are counted anew from the first. A
    // window not yet shown only stores the value. SetCentered, by contrast, keeps the current
    // page, as justification moves the report sideways.
    if (isVisible()) {
        ResetPages();
        DrawReport(true, false);
    }
}

void TPrtImage::SetCentered(bool Center)
{
    m_settings.Center = Center;
    LeftAction->setChecked(!Center);
    CenterAction->setChecked(Center);
    if (isVisible())
        DrawReport(true, true);
}

void TPrtImage::ShowProperties()
{
    // The dialog checks its values against m_printerPage, so this is filled from the program's
    // printer, not the preview's, just before the dialog is shown. A printer changed in the
    // meantime is thus taken into account.
    m_engine.PreparePage(ProgramPrinter(), m_printerPage, 256);
    Properties->ShowFor(&m_settings, &m_printerPage, true);
}

TGridReport::TPrintOutcome TPrtImage::PrintNow()
{
    QPrinter* printer = ProgramPrinter();
    ApplyOrientation(printer);
    // A range such as 2 to 4 is handed on as first and last page. Any other choice writes -1 and
    // 0, so that a range left from an earlier print does not limit this one.
    if (PrintOptions.PrintRange == prPageNums) {
        m_settings.FirstPage = PrintOptions.PageStart;
        m_settings.LastPage = PrintOptions.PageEnd;
    } else {
        m_settings.FirstPage = -1;
        m_settings.LastPage = 0;
    }
    // Keeps the window from being used or closed during the run, in which the engine reads the
    // window's table. The exception path below restores both the page number and the enabled state
    // before passing the error on.
    setEnabled(false);
    TGridReport::TPrintOutcome outcome;
    // The print run keeps the preview's page: it draws on its own.
    const int page = m_engine.PageNumber;
    try {
        outcome = m_engine.Print(printer);
    } catch (...) {
        m_engine.PageNumber = page;
        setEnabled(true);
        throw;
    }
    m_engine.PageNumber = page;
    setEnabled(true);
    if (outcome == TGridReport::TPrintOutcome::Empty) {
        // The mark is cleared first so that a print request for an empty report always gets its
        // message, even if the preview has already shown it.
        m_emptyShown = false;
        CheckEmpty();
    } else if (outcome == TGridReport::TPrintOutcome::Failed) {
        ShowPrintFailure(printer);
    } else if (outcome == TGridReport::TPrintOutcome::Printed) {
        // The page is complete by now, so the width notice can be shown at once and needs none of
        // the preview's waiting. Outcomes other than the three tested here pass without a message.
        if (m_engine.TooWide)
            MessageBoxDlg(QStringLiteral("Report Too Wide"), QStringLiteral("Truncating printout. All Columns do not fit on page."),
                          mtInformation, {mbOK});
        MessageBoxDlg(QStringLiteral("Report Printed"), QStringLiteral("Report Printed"), mtInformation, {mbOK});
    }
    return outcome;
}

void TPrtImage::PrintReport()
{
    if (!ExecutePrintDialog(&PrintOptions, QStringLiteral("Print - ") + windowTitle(), true))
        return;
    // The dialog writes to PrintOptions alone, so the orientation chosen there is carried over to
    // the settings and the ticks, and the printer's name is read again, before the run starts.
    m_settings.Portrait = PrintOptions.Portrait;
    PortraitAction->setChecked(m_settings.Portrait);
    LandscapeAction->setChecked(!m_settings.Portrait);
    PrinterInfoPanel->setText(PrinterPanelText());
    PrintNow();
    SetFitPage(false);
    DrawReport(true, true);
}

// This method hides the free function of the same name, hence the :: on the call. It sets ticks,
// print options and preview printer directly instead of using SetPortrait and SetCentered, because
// those would redraw the report in the middle of loading; the caller redraws when it is done.
void TPrtImage::LoadReportSettings(TIniMemo* Ini)
{
    ::LoadReportSettings(Ini, m_settings, m_headerFooter);
    m_headerFooter->Header.LoadEditors();
    m_headerFooter->Footer.LoadEditors();
    PortraitAction->setChecked(m_settings.Portrait);
    LandscapeAction->setChecked(!m_settings.Portrait);
    LeftAction->setChecked(!m_settings.Center);
    CenterAction->setChecked(m_settings.Center);
    PrintOptions.Portrait = m_settings.Portrait;
    ApplyOrientation(m_previewPrinter.get());
    // Settings that do not come from a file on disk have no name to save under, so the current
    // file name is kept for them.
    if (Ini && Ini->IsFileBackEnd())
        SaveDialog->FileName = Ini->FileName();
}

// Returns true only when the file has been written. The callback reports false if the crosstab
// could not be written, and this is treated like an exception: one message, with the file name,
// the caption and the changed marks left as they were.
bool TPrtImage::SaveReportFile(const QString& FileName)
{
    // The table's view (or the crosstab part), then [Report]: the whole file or nothing.
    bool saved = false;
    try {
        saved = WriteViewFile(FileName, [this](TIniMemo& Ini) {
            bool written = true;
            if (m_tabCross) {
                // A report keeps more of its crosstab than the crosstab window: the
                // source's title, and the result's filters and fields.
                m_tabCross->SourceDataSet()->IniOptions = excludeFields | excludeSorts;
                m_tabCross->IniOptions = excludeRanges;
                written = m_tabCross->SaveToIni(&Ini);
            } else if (m_tabRpt) {
                m_tabRpt->IniOptions = 0;
                m_tabRpt->SaveToIni(&Ini, QString());
            }
            ::SaveReportSettings(&Ini, m_settings, m_headerFooter);
            return written;
        });
    } catch (const std::exception&) {
        MessageBoxDlg(QStringLiteral("Cannot Save Report"), QStringLiteral("Unable to write report file: ") + FileName, mtError,
                      {mbOK});
        return false;
    }
    if (!saved) {
        MessageBoxDlg(QStringLiteral("Cannot Save Report"), QStringLiteral("Unable to write report file: ") + FileName, mtError,
                      {mbOK});
        return false;
    }
    // Everything from here on happens only after a successful write. closeEvent relies on this: a
    // changed mark still set after a save means that the save did not take place.
    SaveDialog->FileName = FileName;
    if (m_tabRpt)
        m_tabRpt->SetViewChanged(false);
    if (m_tabCross)
        m_tabCross->SetViewChanged(false);
    SetCaption(QStringLiteral("Report"), FileName, m_title);
    return true;
}

bool TPrtImage::OpenReportFile(const QString& FileName)
{
    if (!isEnabled()) {
        QApplication::beep();
        return false;
    }
    // The window is named and shown before the file is read. The zoom is only noted here, because
    // LoadReportFile applies it through SetFitPage once there is a page to show.
    SaveDialog->FileName = FileName;
    SetCaption(QStringLiteral("Report"), FileName, m_title);
    m_fit = false;
    FitAction->setChecked(false);
    ZoomAction->setChecked(true);
    if (!isVisible())
        ShowFormCascaded(this);
    return LoadReportFile(FileName);
}

bool TPrtImage::LoadReportFile(const QString& FileName)
{
    ResetPages();
    setEnabled(false);
    TIniMemo ini(FileName);
    bool loaded = false;
    try {
        // The engine lets go of the table before the table is freed, otherwise it would be left
        // with a pointer to a deleted object. Both kinds are released, since the new file may be
        // of the other kind.
        m_engine.DataSet = nullptr;
        m_tabRpt.reset();
        m_tabCross.reset();
        if (ini.EndsMidLine()) {
            // A file cut short is damaged, whatever its remaining sections would read as.
        } else if (IsCrosstabViewFile(&ini)) {
            // The crosstab over its own source, its result table where crosstabs keep theirs.
            m_tabCross = std::make_unique<TCrosstab>();
            m_tabCross->BlankString = QStringLiteral("Blank");
            m_tabCross->SetDatabaseName(Session().PrivateDir());
            TableAction->setVisible(true);
            loaded = m_tabCross->LoadFromIni(&ini, ChangePollTable);
        } else {
            TableAction->setVisible(false);
            m_tabRpt = std::make_unique<TFilterTable>();
            loaded = m_tabRpt->LoadFromIni(&ini, QString(), ChangePollTable, TFilterTable::vlmOpenAndLayout);
            // The load may succeed without leaving the table open, and the engine needs it open to
            // read rows. The rules are loaded after that, and only if the program has a rule
            // control.
            if (loaded && !m_tabRpt->Active())
                m_tabRpt->Open();
            if (loaded)
                if (TRuleControl* control = ProgramRuleControl())
                    control->LoadDataSetRules(m_tabRpt.get());
        }
    } catch (const Exception& e) {
        TraceIgnored(QStringLiteral("Report"), e);
        loaded = false;
    }
    // Must come before the failure branch: closeEvent refuses to close a disabled window, so
    // close() would only beep and leave an empty report on screen. The tables are released first
    // as well, so no unsaved change is found in a half-loaded one.
    setEnabled(true);
    if (!loaded) {
        m_tabRpt.reset();
        m_tabCross.reset();
        MessageBoxDlg(QStringLiteral("Cannot Open File"), QStringLiteral("Corrupt Report File. \r\r") + FileName, mtError,
                      {mbOK});
        close();
        return false;
    }
    TFilterTable* table = m_tabCross ? static_cast<TFilterTable*>(m_tabCross.get()) : m_tabRpt.get();
    // A report just read counts as unchanged; without this, marks set during loading could make
    // closing ask about saving.
    table->SetViewChanged(false);
    m_engine.DataSet = ReportTable();
    m_engine.InvalidateWidths();
    UpdateCommandStates(this, {TCommandId::ViewChart});
    // Has to come before the title is worked out, since it fills the header. Centre lines "Weekly"
    // and "Summary" give the title "Weekly Summary"; if they are blank, the table's title is used.
    LoadReportSettings(&ini);
    // The report's title is what the header's centre shows, or else its table's.
    m_title = m_headerFooter->Header.Blocks[1].Lines.join(QLatin1Char(' ')).trimmed();
    if (m_title.isEmpty())
        m_title = table->GetTitle();
    SetCaption(QStringLiteral("Report"), FileName, m_title);
    if (Properties->isVisible())
        Properties->ShowFor(&m_settings, &m_printerPage, false);
    SetFitPage(m_fit);
    DrawReport(true, false);
    return true;
}

void TPrtImage::SendReport()
{
    TDataSet* table = ReportTable();
    // Needs both the program's windows and a table; if either is missing, the command does
    // nothing.
    if (!ProgramWindows() || !table)
        return;
    // A crosstab goes as its own table, through the template every table can use.
    ProgramWindows()->ShowRecordDetail(table, QString(), m_tabCross ? QStringLiteral("Default.htm") : QString(), 2, 1, nullptr,
                         m_title);
}

void TPrtImage::SaveCommand(bool SaveAs)
{
    // A plain save goes to the known file without asking. A report that has no file yet takes the
    // same way as Save As, and cancelling the dialog leaves without saving, which closeEvent
    // notices by the changed mark.
    if (!SaveAs && !SaveDialog->FileName.isEmpty()) {
        SaveReportFile(SaveDialog->FileName);
        return;
    }
    if (!SaveDialog->Execute(this))
        return;
    // The first filter is the report format. A crosstab is always saved that way, whichever filter
    // is chosen, because the list formats need a plain table. "week" becomes "week.zvr", while
    // "week.ZVR" stays as it is because case is ignored.
    if (SaveDialog->FilterIndex == 1 || !m_tabRpt) {
        QString name = SaveDialog->FileName;
        if (!name.endsWith(QStringLiteral(".zvr"), Qt::CaseInsensitive))
            name += QStringLiteral(".zvr");
        SaveReportFile(name);
        return;
    }
    SaveListAsFile(QStringLiteral("zvr"), SaveDialog, m_tabRpt.get());
}

bool TPrtImage::event(QEvent* Event)
{
    // Refresh events are sent by other parts of the program, such as the properties dialog after
    // it has accepted values. They are handled here completely and do not reach the base class.
    if (Event->type() == TRefreshEvent::EventType()) {
        auto* refresh = static_cast<TRefreshEvent*>(Event);
        RefreshMessageWithParam(refresh->Code(), refresh->Param());
        Event->accept();
        return true;
    }
    // The program's printer may have been changed while another window was active, so the panel is
    // read anew. This is also the moment a waiting width notice is released; its mark is cleared
    // first so that it comes only once.
    if (Event->type() == QEvent::WindowActivate) {
        PrinterInfoPanel->setText(PrinterPanelText());
        if (m_tooWideWaits) {
            m_tooWideWaits = false;
            ShowTooWide();
        }
    }
    return TZorvForm::event(Event);
}

void TPrtImage::RefreshMessageWithParam(int Code, long Param)
{
    // Code 0 means changed settings: with parameter -1 the report starts again from page 1, with
    // another value the page is kept. Codes 1 to 3 mean changed data and restart the report, 2 and
    // 3 also building the crosstab again. Code 4 measures the widths again on the current page,
    // and other codes merely redraw it.
    switch (Code) {
    case 0:
        if (Param == -1)
            ResetPages();
        m_engine.InvalidateWidths();
        DrawReport(true, Param != -1);
        break;
    case 1:
    case 2:
    case 3:
        m_emptyShown = false;
        ResetPages();
        if (Code != 1 && m_tabCross)
            CreateCrosstab(m_tabCross.get());
        m_engine.InvalidateWidths();
        DrawReport(true, false);
        break;
    case 4:
        m_engine.InvalidateWidths();
        DrawReport(true, true);
        break;
    default:
        DrawReport(true, true);
        break;
    }
}

// Receives the events of the preview's viewport before the viewport does. Returning true keeps
// them from the preview, so the right click opens the report's menu and a left click switches
// between fitted and 100% zoom.
bool TPrtImage::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::ContextMenu && Preview->isAncestorOf(qobject_cast<QWidget*>(Watched))) {
        PopupMenu1->popup(static_cast<QContextMenuEvent*>(Event)->globalPos());
        return true;
    }
    if (Event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        SetFitPage(!m_fit);
        return true;
    }
    // The fit is queued so that it runs after the viewport has finished its own resize and uses
    // the new size. m_fit is tested again then, because the zoom may have been switched in
    // between.
    if (Event->type() == QEvent::Resize && m_fit)
        QMetaObject::invokeMethod(this, [this] { if (m_fit) Preview->fitInView(); }, Qt::QueuedConnection);
    return TZorvForm::eventFilter(Watched, Event);
}

void TPrtImage::closeEvent(QCloseEvent* Event)
{
    if (!isEnabled()) {
        QApplication::beep();
        Event->ignore();
        return;
    }
    const bool changed = (m_tabRpt && m_tabRpt->ViewChanged()) || (m_tabCross && m_tabCross->ViewChanged());
    // The question is asked before anything is closed, so Cancel leaves the window and its dialogs
    // as they were.
    const int answer = AskSaveChanges(changed, QStringLiteral("Report"), SaveDialog->FileName, false);
    if (answer == mrCancel) {
        Event->ignore();
        return;
    }
    if (answer == mrYes) {
        SaveCommand(false);
        // A mark still set after Yes means that the save dialog was cancelled or the write failed.
        // The window then stays open so the changes are not lost.
        if ((m_tabRpt && m_tabRpt->ViewChanged()) || (m_tabCross && m_tabCross->ViewChanged())) {
            Event->ignore();
            return;
        }
    }
    // The windows that edit this report are closed with it, since they hold pointers to its
    // settings and tables.
    if (Properties)
        Properties->close();
    CloseDataPropertiesFor(this);
    Event->accept();
}

TPrtImage* OpenReportWindow(TDataSet* Table, const QString& Title, QWidget* Button, const TZorvPrintOptions* Options,
                            bool Preview)
{
    // Override cursors are stacked in Qt, so each one set must be restored exactly once; that is
    // why the exception path restores it too. The caller receives the window even if it only
    // printed and was not shown.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto* window = new TPrtImage;
    try {
        window->OpenReport(Table, Title, Options, Preview);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    Q_UNUSED(Button);
    return window;
}

namespace {
// Expects a table; both callers test for null before asking. The fixed title is used only for a
// table whose own title is empty.
QString ListReportTitle(TFilterTable* Table)
{
    return !Table->GetTitle().isEmpty() ? Table->GetTitle() : QStringLiteral("Work Requests");
}
} // namespace

void OpenListReport(TFilterTable* Table, QWidget* Button)
{
    if (Table)
        OpenReportWindow(Table, ListReportTitle(Table), Button, nullptr, true);
}

void PrintListReport(TFilterTable* Table, const QString& WindowCaption)
{
    if (!Table)
        return;
    // The dialog comes before any window is created, so cancelling leaves nothing to clean up. The
    // options chosen, including orientation and page range, are copied by OpenReport, so this
    // local object need only last for the call.
    TZorvPrintOptions options;
    options.AllowPageRanges = true;
    if (ExecutePrintDialog(&options, QStringLiteral("Print - ") + WindowCaption, true))
        OpenReportWindow(Table, ListReportTitle(Table), nullptr, &options, false);
}

TPrtImage* OpenReportFileWindow(const QString& Path)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A failed load closes the window, which can also delete it, so the guarded pointer is used
    // instead of a plain one. The caller gets null for a failed load and must be ready for that.
    QPointer<TPrtImage> window = new TPrtImage;
    bool opened = false;
    try {
        opened = window->OpenReportFile(Path);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    return opened ? window.data() : nullptr;
}
