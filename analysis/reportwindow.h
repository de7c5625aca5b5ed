// The report window: a grid report of a list or a crosstab, shown a page at a time in a
// print preview. The user pages through it, zooms (100% or fit page; a click on the page
// switches), changes the page format (Report Properties), orientation and justification,
// prints it (the print dialog keeps "Print to File (PDF)") and saves it as a report file.
//
// The preview widget is fed one page, the current one, by the same drawing that prints;
// the window's own page buttons choose that page.
#pragma once

#include "analysis/pageheaderfooter.h"
#include "analysis/reportengine.h"
#include "analysis/reportinfo.h"
#include "analysis/viewwindow.h"

#include <QPointer>
#include <memory>

class QAction;
class TFilterTable;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class TCrosstab;
class TFilterTable;
class TRepProperties;

class TPrtImage : public TViewWindow
{
    Q_OBJECT
public:
    explicit TPrtImage(QWidget* Owner = nullptr);
    ~TPrtImage() override;

    // The layout section of the window's place and size.
    static inline const QString LayoutSection = QStringLiteral("ReportView");

    // Makes the window's table a copy of Table (a list's view, or a crosstab) and shows the
    // first page (Preview) or prints the report after nothing else (not Preview).
    void OpenReport(TDataSet* Table, const QString& Title, const TZorvPrintOptions* Options, bool Preview);

    // Draws the report again from its first page (the current page only when asked).
    void DrawReport(bool Preview, bool CurrentPageOnly);
    // Prints through the print dialog.
    void PrintReport();
    // The report without preview, on the program's printer, with the window's options.
    TGridReport::TPrintOutcome PrintNow();

    void GotoPage(TReportPageMove Move);
    void SetFitPage(bool Fit);
    bool FitPage() const { return m_fit; }
    void SetPortrait(bool Portrait);
    void SetCentered(bool Center);
    void ShowProperties();

    // [Report] and the table's view into the file; false after "Cannot Save Report".
    bool SaveReportFile(const QString& FileName);
    // Takes a report file into this new window at 100%: the table (a list's view or a
    // crosstab), then [Report]; shown on its first page. False after "Cannot Open File",
    // with the window closed.
    bool OpenReportFile(const QString& FileName);
    bool LoadReportFile(const QString& FileName);
    // Mails all records of the report's table, titled by its title, through the detail view.
    void SendReport();
    // Reads [Report] (orientation, centring, texts, lines, fonts, header and footer).
    void LoadReportSettings(TIniMemo* Ini);

    // The menu items' and tool bar's commands.
    bool RunCommand(TCommandId Id) override;
    std::optional<bool> CommandEnabled(TCommandId Id) const override;

    TGridReport& Engine() { return m_engine; }
    TZorvReportInformation& Settings() { return m_settings; }
    PageHeaderFooter& HeaderFooterBands() { return *m_headerFooter; }
    TDataSet* ReportTable() const;
    int CurrentPage() const { return m_page; }
    // How often the preview drew a page (tests see what does not redraw).
    int PagesDrawn() const { return m_pagesDrawn; }

    QPrintPreviewWidget* Preview = nullptr;
    QLabel* PageInfoPanel = nullptr;
    QLabel* LineInfoPanel = nullptr;
    QLabel* PrinterInfoPanel = nullptr;
    QWidget* PagePanel = nullptr;
    TRepProperties* Properties = nullptr;
    QAction* FirstAction = nullptr;
    QAction* PriorAction = nullptr;
    QAction* NextAction = nullptr;
    QAction* LastAction = nullptr;
    QAction* ZoomAction = nullptr;
    QAction* FitAction = nullptr;
    QAction* PortraitAction = nullptr;
    QAction* LandscapeAction = nullptr;
    QAction* LeftAction = nullptr;
    QAction* CenterAction = nullptr;
    QAction* ChartAction = nullptr;
    QAction* TableAction = nullptr;
    QAction* PropertiesAction = nullptr;
    QAction* OpenAction = nullptr;
    QAction* SendAction = nullptr;
    // PopupMenu1, the right-click menu of the page: "Data Properties...", "Report Properties...".

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildWindow();
    void PaintPreview(QPrinter* Printer);
    void UpdatePagePanels();
    void UpdateButtons();
    void ResetPages();
    void RefreshMessageWithParam(int Code, long Param);
    void CheckEmpty();
    void ShowTooWide();
    void SaveCommand(bool SaveAs);
    // The Data Properties dialog on its page (sort, filter, columns, records, table).
    void ShowDataPage(int Page);
    void ApplyOrientation(QPrinter* Printer);

    TZorvReportInformation m_settings;
    PageHeaderFooter* m_headerFooter = nullptr;
    TGridReport m_engine;
    std::unique_ptr<TFilterTable> m_tabRpt;
    std::unique_ptr<TCrosstab> m_tabCross;
    std::unique_ptr<QPrinter> m_previewPrinter;
    TZorvPageInformation m_printerPage;
    QString m_title;
    int m_page = 1;
    int m_pagesDrawn = 0;
    bool m_fit = true;
    bool m_emptyShown = false;
    bool m_tooWideShown = false;
    // The note is waiting to be shown or on screen: a drawing in the meantime (the window
    // refitting its page while it opens) does not ask for a second one.
    bool m_tooWideOpen = false;
    bool m_tooWideWaits = false; // until the window is active
    bool m_busy = false;
};

// Creates a report window on Table (a list's table or a crosstab) with Title and hands over
// to OpenReport; the window deletes itself when closed. With Preview false the report
// prints and the window stays hidden.
TPrtImage* OpenReportWindow(TDataSet* Table, const QString& Title, QWidget* Button, const TZorvPrintOptions* Options,
                            bool Preview);
// The report of a list's table under the table's title, else "Work Requests" (nothing
// without a table): the report window, Button shown down while it is made; or the print
// dialog ("Print - " and the caption of the list's window, page ranges offered), then the
// report printed.
void OpenListReport(TFilterTable* Table, QWidget* Button);
void PrintListReport(TFilterTable* Table, const QString& WindowCaption);
// A new report window on the report file Path; null when it could not be opened.
TPrtImage* OpenReportFileWindow(const QString& Path);
