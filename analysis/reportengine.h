// The grid report: one line per record, one column per visible field, the column headings
// at the top of every page, optional row, column and outer lines, and the page header and
// footer. The same page drawing paints a page of the preview or prints the report (or a
// page range) on a printer; the window around it (zoom, page buttons, files) is TPrtImage.
//
// Everything is drawn in the device units of the surface handed in (the printer's, or the
// preview printer's at the same page size), so the preview shows what prints.
//
// Example: 100 records at 40 lines a page give 3 pages; page 3 holds records 81 to 100.
#pragma once

#include "analysis/reportinfo.h"
#include "platform/core/datetime.h"

#include <QString>
#include <functional>
#include <vector>

class PageHeaderFooter;
class QPainter;
class QPrinter;
class TDataSet;
class TField;

// The text of a field's value in a report cell (floats with at most 4 decimals, dates
// without time, durations "h:mm", date-times by the time-record rule, else the display text).
QString FormatReportCell(const TField* Field);

class TGridReport
{
public:
    TGridReport(TZorvReportInformation* Info, PageHeaderFooter* HeaderFooter);

    // What is read: the report's table or the crosstab's result.
    TDataSet* DataSet = nullptr;
    TZorvReportInformation* Info;
    PageHeaderFooter* HeaderFooter;
    QString UserName;

    // Results of the last run.
    int LinesPerPage = 0;
    int PageCount = 0;
    int RecordCount = 0;
    // The page last drawn (1-based; 0 before any).
    int PageNumber = 0;
    // Record lines on the page last drawn.
    int LinesOnPage = 0;
    // The layout placed fewer columns than there are visible fields.
    bool TooWide = false;
    // The colour of each line of the page last drawn (maroon or black), for inspection.
    std::vector<QColor> LineColors;
    TReportColumnLayout Layout;

    TZorvColInfo ColInfo;
    bool WidthsMeasured = false;
    // Drops the measured widths (new data, a refresh, another sort or filter).
    void InvalidateWidths();

    // Sets the header's centre block to the title alone, in the title font at 12 points.
    void SetTitle(const QString& Title);

    // The visible fields of the data set, in order.
    std::vector<TField*> VisibleFields() const;

    // Reads the device's metrics into Page (pixels per inch, page size in whole inches) and
    // computes the page information; Colors: the colours the surface shows.
    void PreparePage(QPrinter* Printer, TZorvPageInformation& Page, int Colors);

    // Measures every visible field's label and every record's text on Page's surface.
    void ComputeColumnWidths(QPaintDevice* Device, const TZorvPageInformation& Page);

    // A column's width on a surface of that resolution (the measured one, scaled when it
    // was measured at another resolution).
    int ColumnWidth(TField* Field, int PixelsPerInch) const;
    // Places the visible columns on the page (Layout, TooWide).
    void LayoutColumns(const TZorvPageInformation& Page);

    // Lines per page and page count for Page; false when not even one line fits.
    bool Paginate(QPaintDevice* Device, TZorvPageInformation& Page);

    // Draws page Page (1-based) of the preview: pagination, widths when needed, layout and
    // the page. False when the report is empty or no line fits (nothing drawn).
    bool DrawPreviewPage(QPainter& Painter, QPrinter* Printer, int Page, int Colors = 16);

    enum class TPrintOutcome { Empty, NoLines, Declined, Nothing, Failed, Printed };
    // Prints the report (the range of Info) on Printer. Above ReportConfirmPages pages it
    // asks ConfirmPages(pages) first. The job's title is "Vesk Report" or "Vesk Report: "
    // and the first line of the header's centre block. Failed: the printer could not be
    // opened or the job did not go out (for a PDF file: no file).
    TPrintOutcome Print(QPrinter* Printer);
    std::function<bool(int Pages)> ConfirmPages;

    // Records of the data set (of the view for a filtered table).
    int CountRecords() const;

private:
    void StartHeaderFooter(QPainter* Painter, const TZorvPageInformation& Page);
    // Draws one page from the current record; Draw false walks past it.
    void WritePage(QPainter& Painter, TZorvPageInformation& Page, bool Draw);
    void WriteLine(QPainter& Painter, TZorvPageInformation& Page, int Colors);
    void LookupColourFields();
    void GotoRecord(int Index);
    bool AtEnd() const;
    void NextRecord();

    int m_colors = 16;
    TDateTime m_printTime = 0;
    TField* m_interventionField = nullptr;
    TField* m_discussField = nullptr;
    std::vector<TField*> m_placed;
    std::vector<int> m_placedWidths;
    int m_measuredPpi = 0;
    int m_topY = 0;
    int m_bottomY = 0;
};
