/*
 * Prints the visible fields of a dataset as a paged grid, either one page onto a preview painter
 * or a page range onto a printer. Both ways run the same steps in order: page measures, colour
 * fields, pagination, column widths if not yet measured, column layout, header and footer context,
 * then WritePage for each page. The dataset's cursor is the reading position: GotoRecord sets it
 * and WritePage moves it on line by line, so consecutive pages need no new positioning. Column
 * widths outlive a run and are reused until InvalidateWidths is called.
 */
#include "analysis/reportengine.h"

#include "analysis/pageheaderfooter.h"
#include "data/filter/filtertable.h"
#include "data/generalroutines.h"
#include "data/shell/appglobals.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "services/shutdownschedule.h"

#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

namespace {

const QColor kMaroon(128, 0, 0);

// A surface for measuring at a given resolution before a printer job exists.
QImage MeasuringImage(int PixelsPerInch)
{
    QImage image(8, 8, QImage::Format_RGB32);
    // Images hold their resolution in dots per metre, and an inch is 0.0254 m: 600 per inch
    // becomes 23622.
    const int dpm = int(std::lround(PixelsPerInch / 0.0254));
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

// Null is tested first and counts as zero, so an unset number or date prints as a blank cell, just
// like a stored 0.
bool IsZeroValue(const TField* Field)
{
    return Field->IsNull() || Field->AsFloat() == 0;
}

} // namespace

// ComputeColumnWidths measures this very text and WriteLine draws it, so a change of format here
// changes the column widths too; widths already measured then need InvalidateWidths.
QString FormatReportCell(const TField* Field)
{
    switch (EffectiveFieldType(Field)) {
    case ftFloat:
    case ftCurrency: {
        if (IsZeroValue(Field))
            return QString();
        // Up to 4 decimals are kept as the field has them, more fall back to 2: 2.5 prints as
        // "2.500" with precision 3, but as "2.50" with precision 6.
        const int precision = Field->Precision() <= 4 ? Field->Precision() : 2;
        return QString::asprintf("%*.*f", 3, precision, Field->AsFloat());
    }
    case ftDate:
        if (IsZeroValue(Field))
            return QString();
        return FormatDateText(Field->AsDateTime()).trimmed();
    case ftTime:
        // Unlike the other kinds, a null time is not left blank here but formatted as 0.0.
        return FormatHoursMinutes(Field->IsNull() ? 0.0 : Field->AsFloat());
    case ftDateTime:
        if (IsZeroValue(Field))
            return QString();
        return FormatDateTimeText(IsTimeDateField(Field->FieldName()), Field->AsDateTime()).trimmed();
    default:
        return Field->DisplayText();
    }
}

TGridReport::TGridReport(TZorvReportInformation* Info, PageHeaderFooter* HeaderFooter)
    : Info(Info), HeaderFooter(HeaderFooter)
{
}

// Makes the next preview or print measure again. Until then ColumnWidth finds no entry and gives
// 0.
void TGridReport::InvalidateWidths()
{
    WidthsMeasured = false;
    ColInfo.Clear();
}

// Replaces all lines of the header's centre block. The 12 points are set on the block's copy of
// the font, so Info->TitleFont keeps its size. Print also takes the first line of this block for
// the name of the print job.
void TGridReport::SetTitle(const QString& Title)
{
    HeaderFooterBlock& centre = HeaderFooter->Header.Blocks[1];
    centre.Lines = QStringList{Title};
    centre.Font = Info->TitleFont;
    centre.Font.setPointSize(12);
}

std::vector<TField*> TGridReport::VisibleFields() const
{
    std::vector<TField*> fields;
    if (!DataSet)
        return fields;
    for (int i = 0; i < DataSet->FieldCount(); ++i)
        if (DataSet->Fields(i)->Visible())
            fields.push_back(DataSet->Fields(i));
    return fields;
}

int TGridReport::CountRecords() const
{
    if (!DataSet || !DataSet->Active())
        return 0;
    // A filter table is asked for its own RecNum; for other datasets a negative count is taken as
    // 0.
    if (auto* table = dynamic_cast<TFilterTable*>(DataSet))
        return table->RecNum();
    return std::max(0, DataSet->RecordCount());
}

void TGridReport::PreparePage(QPrinter* Printer, TZorvPageInformation& Page, int Colors)
{
    Page.PixelsPerInch = Printer->resolution();
    Page.Zoom = 100;
    Page.Colors = Colors;
    // The page in whole inches, as the printer's paper gives it in its orientation.
    const QRectF inches = Printer->pageLayout().fullRect(QPageLayout::Inch);
    // The fraction of an inch is dropped before multiplying: A4 upright, 8.27 by 11.69 inches,
    // gives 4800 by 6600 units at 600 per inch.
    Page.Width = int(inches.width()) * Page.PixelsPerInch;
    Page.Height = int(inches.height()) * Page.PixelsPerInch;
    QImage measure = MeasuringImage(Page.PixelsPerInch);
    ComputePageInformation(*Info, Page, &measure);
}

// Measures the heading and every record's text of each visible field, in the units of Device. A
// cell takes the larger of its text and three X widths, plus the column spacing; empty texts are
// skipped. This reads the whole dataset, which is why callers do it only while WidthsMeasured is
// false.
void TGridReport::ComputeColumnWidths(QPaintDevice* Device, const TZorvPageInformation& Page)
{
    ColInfo.Clear();
    const QFontMetrics metrics(Page.LineFont, Device);
    const QFontMetrics titleMetrics(Page.TitleFont, Device);
    const int minimum = 3 * metrics.horizontalAdvance(QLatin1Char('X'));
    const int spacing = Page.ColSpacing;
    const std::vector<TField*> fields = VisibleFields();
    auto measure = [&](TField* f, const QString& text) {
        if (text.isEmpty())
            return;
        ColInfo.Measure(f->FieldName(), text, std::max(metrics.horizontalAdvance(text), minimum) + spacing);
    };
    std::vector<TField*> markedCalc;
    for (TField* f : fields) {
        int width = std::max(titleMetrics.horizontalAdvance(f->DisplayLabel()), minimum) + spacing;
        // A heading wider than the minimum gets the spacing twice. With a minimum of 30 and a
        // spacing of 8, a heading of 50 gives 66, while one of 20 gives 38.
        if (width > minimum + spacing)
            width += spacing;
        ColInfo.Measure(f->FieldName(), f->DisplayLabel(), width);
        if (!f->Calculated())
            continue;
        // Calculated fields are measured with a sample of their kind as well.
        const TDateTime sample = 36890.53125;
        switch (EffectiveFieldType(f)) {
        case ftString:
            // Bit 8 of the tag stays set only for the scan below; markedCalc remembers the fields
            // so that it is cleared after the scan as well as on an exception.
            f->SetTag(f->Tag() | 8);
            markedCalc.push_back(f);
            break;
        case ftSmallint:
        case ftBoolean:
            measure(f, QStringLiteral("Yes"));
            break;
        case ftInteger:
            measure(f, QStringLiteral("12345"));
            break;
        case ftFloat:
            measure(f, QStringLiteral("1234.5"));
            break;
        case ftDate:
            measure(f, FormatDateText(sample).trimmed());
            break;
        case ftTime:
            measure(f, QStringLiteral("1235:45"));
            break;
        case ftDateTime:
            measure(f, FormatDateTimeText(true, sample).trimmed());
            break;
        default:
            break;
        }
    }
    if (DataSet && DataSet->Active()) {
        auto* table = dynamic_cast<TFilterTable*>(DataSet);
        // The scan moves the cursor through all records, so the place is noted first and restored
        // afterwards if the bookmark is still valid.
        const TBookmark mark = DataSet->GetBookmark();
        DataSet->DisableControls();
        if (table)
            table->Scanning = true;
        try {
            for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
                for (TField* f : fields)
                    measure(f, FormatReportCell(f));
        } catch (...) {
            // The scanning flag, the tag bits and the disabled controls must be undone here too,
            // or they would outlast the failed scan.
            if (table)
                table->Scanning = false;
            for (TField* f : markedCalc)
                f->SetTag(f->Tag() & ~8);
            DataSet->EnableControls();
            throw;
        }
        if (table)
            table->Scanning = false;
        if (!mark.isEmpty() && DataSet->BookmarkValid(mark))
            DataSet->GotoBookmark(mark);
        DataSet->EnableControls();
    }
    for (TField* f : markedCalc)
        f->SetTag(f->Tag() & ~8);
    WidthsMeasured = true;
    // Kept with the widths so that ColumnWidth can convert them for a page of another resolution.
    m_measuredPpi = Page.PixelsPerInch;
}

int TGridReport::ColumnWidth(TField* Field, int PixelsPerInch) const
{
    const TZorvColInfoItem* item = const_cast<TZorvColInfo&>(ColInfo).Find(Field->FieldName());
    if (!item)
        return 0;
    // The second test also keeps the division below from a zero resolution when nothing has been
    // measured.
    if (PixelsPerInch == m_measuredPpi || m_measuredPpi <= 0)
        return item->Width;
    // Measured on another surface: scaled by the ratio of the resolutions.
    return int(std::lround(double(item->Width) * PixelsPerInch / m_measuredPpi));
}

// Needs measured widths. Layout.Column holds indexes into the visible fields; m_placed and
// m_placedWidths are filled in that order, so that entry i of both belongs to Layout.X[i]. The
// drawing code relies on these three running in parallel.
void TGridReport::LayoutColumns(const TZorvPageInformation& Page)
{
    std::vector<int> widths;
    const std::vector<TField*> fields = VisibleFields();
    for (TField* f : fields)
        widths.push_back(ColumnWidth(f, Page.PixelsPerInch));
    Layout = LayoutReportColumns(widths, Page.Width, Page.LeftMargin, Page.RightMargin, Page.ColSpacing, Info->Center);
    m_placed.clear();
    m_placedWidths.clear();
    for (int c : Layout.Column) {
        m_placed.push_back(fields[size_t(c)]);
        m_placedWidths.push_back(widths[size_t(c)]);
    }
    // Fewer placed columns than visible fields means that some did not fit on the page.
    TooWide = m_placed.size() < fields.size();
}

// Works out LinesPerPage, RecordCount and PageCount, which the callers need before they choose
// pages. It returns false when not even one line fits. The heights are measured on an image, as no
// print job is open yet.
bool TGridReport::Paginate(QPaintDevice* Device, TZorvPageInformation& Page)
{
    QImage measure = MeasuringImage(Page.PixelsPerInch);
    QPainter painter(&measure);
    // The offsets are texts in inches: "0.25" at 600 per inch gives 600 * 100 * 0.25 / 100 = 150
    // units. They must be set before the two Height calls, which add them in.
    HeaderFooter->Header.Offset = ScalePercentText(Page.PixelsPerInch, 100, Info->HeaderOffset);
    HeaderFooter->Footer.Offset = ScalePercentText(Page.PixelsPerInch, 100, Info->FooterOffset);
    const int header = HeaderFooter->Header.Height(&painter, 100);
    const int footer = HeaderFooter->Footer.Height(&painter, 100);
    LinesPerPage = ReportLinesPerPage(Page.Height, Page.TopMargin, header, Page.LineHeight, footer, Page.BottomMargin);
    RecordCount = CountRecords();
    PageCount = LinesPerPage < 1 ? 0 : ReportPageCount(RecordCount, LinesPerPage);
    return LinesPerPage >= 1;
}

// Looks for a field by name, then by display label regardless of case. A field that is not found
// stays null, and WriteLine then skips its rule. DataSet must be set: both callers test it
// beforehand.
void TGridReport::LookupColourFields()
{
    auto find = [this](const QString& name) -> TField* {
        if (TField* f = DataSet->FindField(name))
            return f;
        for (int i = 0; i < DataSet->FieldCount(); ++i)
            if (DataSet->Fields(i)->DisplayLabel().compare(name, Qt::CaseInsensitive) == 0)
                return DataSet->Fields(i);
        return nullptr;
    };
    m_interventionField = find(QStringLiteral("Intervention Date"));
    m_discussField = find(QStringLiteral("Discuss"));
}

// Must follow Paginate, which supplies PageCount. The painter is only lent, so the callers set
// Canvas back to null when they finish or fail.
void TGridReport::StartHeaderFooter(QPainter* Painter, const TZorvPageInformation& Page)
{
    HeaderFooter->Canvas = Painter;
    HeaderFooter->LeftMargin = Page.LeftMargin;
    HeaderFooter->RightMargin = Page.RightMargin;
    HeaderFooter->PageWidth = Page.Width;
    HeaderFooter->Zoom = 100;
    HeaderFooter->PageCount = PageCount;
    HeaderFooter->UserName = UserName;
    HeaderFooter->PrintDateTime = m_printTime;
}

// Index counts from 0, so 0 stays on the first record.
void TGridReport::GotoRecord(int Index)
{
    if (!DataSet)
        return;
    DataSet->First();
    if (Index > 0)
        DataSet->MoveBy(Index);
}

bool TGridReport::AtEnd() const
{
    return !DataSet || DataSet->Eof();
}

void TGridReport::NextRecord()
{
    if (DataSet)
        DataSet->Next();
}

// Draws the current record at Page.CurrentY and moves CurrentY down by one line height; the caller
// moves the dataset on.
void TGridReport::WriteLine(QPainter& Painter, TZorvPageInformation& Page, int Colors)
{
    QColor colour = Qt::black;
    // A line turns maroon from the day of the intervention date onwards. The time of day is cut
    // off first: 45000.75 counts as 45000, so it colours when Date() is 45000 but not at 44999.
    if (m_interventionField && !IsZeroValue(m_interventionField)
        && !(Date() < std::floor(m_interventionField->AsDateTime())))
        colour = kMaroon;
    else if (m_discussField && !m_discussField->IsNull() && m_discussField->AsInteger() == 1)
        colour = kMaroon;
    // With fewer than 3 colours everything is black; Print passes 2 for a greyscale printer.
    if (Colors < 3)
        colour = Qt::black;
    LineColors.push_back(colour);
    Painter.setFont(Page.LineFont);
    Painter.setPen(colour);
    const QFontMetrics metrics(Page.LineFont, Painter.device());
    const std::vector<int>& widths = m_placedWidths;
    for (size_t i = 0; i < m_placed.size(); ++i) {
        TField* f = m_placed[i];
        const QString text = FormatReportCell(f);
        if (text.isEmpty())
            continue;
        int offset = 0;
        // The spacing belongs to the column's width but not to the text's room. For a width of
        // 100, a spacing of 8 and a text of 52, 40 units remain: right-aligned text moves by 40,
        // centred text by 20.
        const int room = widths[i] - Page.ColSpacing - metrics.horizontalAdvance(text);
        if (f->Alignment() == taRightJustify)
            offset = room;
        else if (f->Alignment() == taCenter)
            offset = room / 2;
        // drawText places the baseline, so the ascent is added to the line's top.
        Painter.drawText(QPoint(Layout.X[i] + offset, Page.CurrentY + metrics.ascent()), text);
    }
    Page.CurrentY += Page.LineHeight;
    // This replaces the caller's pen together with its width, which is why WritePage sets its own
    // pen again after each line.
    Painter.setPen(Qt::black);
    if (Info->RowLines) {
        const int y = Page.CurrentY - Page.HalfRowSpacing;
        Painter.drawLine(Layout.LeftEdge, y, Layout.RightEdge, y);
    }
    m_bottomY = Page.CurrentY;
}

// Prints one page from the dataset's current record on and leaves the cursor at the first record
// after it. Callers set PageNumber to one less than the wanted page, as it is raised here, though
// not beyond PageCount. Without Draw only the cursor, PageNumber and LinesOnPage change, so pages
// can be stepped over.
void TGridReport::WritePage(QPainter& Painter, TZorvPageInformation& Page, bool Draw)
{
    if (PageNumber < PageCount)
        ++PageNumber;
    HeaderFooter->PageNumber = PageNumber;
    LineColors.clear();
    if (!Draw) {
        int lines = 0;
        while (lines < LinesPerPage && !AtEnd()) {
            NextRecord();
            ++lines;
        }
        LinesOnPage = lines;
        return;
    }
    QPen pen(Qt::black);
    // Rules are 1/150 inch thick: 4 units at 600 per inch, and at least 1 where the division gives
    // 0, as at 96.
    pen.setWidth(std::max(1, Page.PixelsPerInch / 150));
    Painter.setPen(pen);
    Page.CurrentY = Page.TopMargin;
    HeaderFooter->Y = Page.TopMargin;
    HeaderFooter->PrintHeader();
    // PrintHeader has advanced Y by the header's height, so this is the top edge of the grid.
    m_topY = HeaderFooter->Y;
    Painter.setPen(pen);
    if (Info->OuterBox)
        Painter.drawLine(Layout.LeftEdge, m_topY, Layout.RightEdge, m_topY);
    Page.CurrentY = m_topY + Page.RowSpacing;
    Painter.setFont(Page.TitleFont);
    const QFontMetrics titleMetrics(Page.TitleFont, Painter.device());
    const std::vector<int>& widths = m_placedWidths;
    for (size_t i = 0; i < m_placed.size(); ++i)
        Painter.drawText(QPoint(Layout.X[i], Page.CurrentY + titleMetrics.ascent()), m_placed[i]->DisplayLabel());
    Page.CurrentY += Page.LineHeight;
    // Row lines take precedence: one rule across the whole grid then replaces the separate
    // underlines, which stop short of the column spacing.
    if (Info->RowLines)
        Painter.drawLine(Layout.LeftEdge, Page.CurrentY, Layout.RightEdge, Page.CurrentY);
    else if (Info->HeadingUnderline)
        for (size_t i = 0; i < m_placed.size(); ++i)
            Painter.drawLine(Layout.X[i], Page.CurrentY, Layout.X[i] + widths[i] - Page.ColSpacing, Page.CurrentY);
    Page.CurrentY += Page.RowSpacing;
    m_bottomY = Page.CurrentY;

    int lines = 0;
    // The last page ends early with the dataset: 25 records at 10 lines a page give pages of 10,
    // 10 and 5 lines.
    while (lines < LinesPerPage && !AtEnd()) {
        WriteLine(Painter, Page, m_colors);
        Painter.setPen(pen);
        NextRecord();
        ++lines;
    }
    LinesOnPage = lines;

    if (Info->OuterBox) {
        Painter.drawLine(Layout.LeftEdge, m_topY, Layout.LeftEdge, m_bottomY);
        Painter.drawLine(Layout.RightEdge, m_topY, Layout.RightEdge, m_bottomY);
        Painter.drawLine(Layout.LeftEdge, m_bottomY, Layout.RightEdge, m_bottomY);
    }
    if (Info->ColLines) {
        // Without a box there is no top rule to meet, so the column lines start lower, at the
        // headings.
        const int top = Info->OuterBox ? m_topY : m_topY + Page.RowSpacing;
        // Lines stand only between columns, none after the last. Written as i + 1 because size() -
        // 1 would wrap around when no column was placed.
        for (size_t i = 0; i + 1 < m_placed.size(); ++i) {
            // The line runs within the gap: a column at 200 with a width of 100 and half a spacing
            // of 4 has it at 296.
            const int x = Layout.X[i] + widths[i] - Page.HalfColSpacing;
            Painter.drawLine(x, top, x, m_bottomY);
        }
    }
    // The footer normally stands on the bottom margin but gives way to a longer grid. With a
    // height of 6600, a margin of 300 and a line height of 100, a grid ending at 6000 gives 6300,
    // one ending at 6250 gives 6350.
    HeaderFooter->Y = std::max(Page.Height - Page.BottomMargin, m_bottomY + Page.LineHeight);
    HeaderFooter->PrintFooter();
}

// Draws one page with the printer's measures and returns false, with nothing drawn, when there is
// no dataset, no record or no room for a line. A page number out of range is moved to the nearest
// existing page. The dataset's cursor is left behind the page drawn.
bool TGridReport::DrawPreviewPage(QPainter& Painter, QPrinter* Printer, int Page, int Colors)
{
    if (!DataSet)
        return false;
    m_printTime = Now();
    m_colors = Colors;
    TZorvPageInformation info;
    PreparePage(Printer, info, Colors);
    LookupColourFields();
    // RecordCount is only valid after Paginate, so the order of the two tests matters.
    if (!Paginate(Printer, info) || RecordCount == 0)
        return false;
    if (!WidthsMeasured)
        ComputeColumnWidths(Printer, info);
    LayoutColumns(info);
    const int page = std::clamp(Page, 1, std::max(1, PageCount));
    DataSet->DisableControls();
    try {
        GotoRecord(ReportPageFirstRecord(page, LinesPerPage));
        PageNumber = page - 1;
        StartHeaderFooter(&Painter, info);
        WritePage(Painter, info, true);
    } catch (...) {
        DataSet->EnableControls();
        HeaderFooter->Canvas = nullptr;
        throw;
    }
    DataSet->EnableControls();
    HeaderFooter->Canvas = nullptr;
    return true;
}

// Each early return comes before DisableControls, so only the printing loop has to restore the
// dataset's controls and the header's canvas.
TGridReport::TPrintOutcome TGridReport::Print(QPrinter* Printer)
{
    if (!DataSet || CountRecords() == 0)
        return TPrintOutcome::Empty;
    m_printTime = Now();
    m_colors = Printer->colorMode() == QPrinter::GrayScale ? 2 : 256;
    TZorvPageInformation info;
    PreparePage(Printer, info, m_colors);
    LookupColourFields();
    if (!Paginate(Printer, info))
        return TPrintOutcome::NoLines;
    const int pages = ReportPagesToPrint(PageCount, Info->FirstPage, Info->LastPage);
    // Without a ConfirmPages callback a long report prints unasked.
    if (pages > ReportConfirmPages && ConfirmPages && !ConfirmPages(pages))
        return TPrintOutcome::Declined;
    const QStringList& centre = HeaderFooter->Header.Blocks[1].Lines;
    Printer->setDocName(centre.isEmpty() ? QStringLiteral("Vesk Report")
                                         : QStringLiteral("Vesk Report: ") + centre.first());
    // The job's name and the full page mode have to be set before painter.begin starts the job. In
    // full page mode the origin is the paper's corner, which suits margins counted from there.
    Printer->setFullPage(true);
    if (!WidthsMeasured)
        ComputeColumnWidths(Printer, info);
    LayoutColumns(info);

    // A negative FirstPage means the whole report. Otherwise the range is cut at the end: pages 2
    // to 9 of a report of 5 print as 2 to 5.
    const int first = Info->FirstPage < 0 ? 1 : Info->FirstPage;
    const int last = Info->FirstPage < 0 ? PageCount : std::min(PageCount, Info->LastPage);
    if (first > last)
        return TPrintOutcome::Nothing;
    QPainter painter;
    if (Printer->outputFormat() == QPrinter::PdfFormat && Printer->outputFileName().isEmpty())
        return TPrintOutcome::Failed;
    if (!painter.begin(Printer))
        return TPrintOutcome::Failed;
    bool drawn = false;
    DataSet->DisableControls();
    try {
        StartHeaderFooter(&painter, info);
        GotoRecord(ReportPageFirstRecord(first, LinesPerPage));
        PageNumber = first - 1;
        for (int page = first; page <= last && !AtEnd(); ++page) {
            // A new page is started only before a second or later one, so the job has no blank
            // sheet at either end.
            if (drawn)
                Printer->newPage();
            WritePage(painter, info, true);
            drawn = true;
        }
    } catch (...) {
        DataSet->EnableControls();
        HeaderFooter->Canvas = nullptr;
        painter.end();
        throw;
    }
    DataSet->EnableControls();
    HeaderFooter->Canvas = nullptr;
    // No page was written, so the job is dropped instead of sending an empty sheet.
    if (!drawn) {
        Printer->abort();
        return TPrintOutcome::Nothing;
    }
    if (!painter.end() || Printer->printerState() == QPrinter::Error)
        return TPrintOutcome::Failed;
    // A PDF counts as printed only if its file exists and is not empty. This can be judged only
    // after painter.end(), which completes the file.
    if (Printer->outputFormat() == QPrinter::PdfFormat) {
        const QFileInfo file(Printer->outputFileName());
        if (!file.exists() || file.size() == 0)
            return TPrintOutcome::Failed;
    }
    return TPrintOutcome::Printed;
}
