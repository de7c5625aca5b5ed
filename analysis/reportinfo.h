// The page format of a grid report and the arithmetic that lays it out.
//
// TZorvReportInformation is what the user sets (margins and spacings as inch texts, fonts,
// lines, orientation, centring) and what the report keeps in the [Report] section of its
// file. TZorvPageInformation is the same geometry in device units of one drawing surface.
// TZorvColInfo keeps the widest text measured for every column.
//
// Example: on a 1200 dpi printer a left margin of ".75" is 900 device units; with a page of
// 11 inches (13200 units), top and bottom margins of 600, a header of 700, a footer of 0 and
// a line height of 250, a page holds (13200 - 600 - 700 - 500 - 0 - 600) / 250 = 43 lines.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class PageHeaderFooter;
class QPaintDevice;
class TIniMemo;

class TZorvReportInformation
{
public:
    TZorvReportInformation();

    bool PreviewMode = true;
    QString TopMargin = QStringLiteral(".5");
    QString BottomMargin = QStringLiteral(".5");
    QString LeftMargin = QStringLiteral(".75");
    QString RightMargin = QStringLiteral(".75");
    QString RowSpacing = QStringLiteral(".1");
    QString ColSpacing = QStringLiteral(".1");
    QString HeaderOffset = QStringLiteral(".25");
    QString FooterOffset = QStringLiteral(".25");
    bool Center = true;
    bool Portrait = true;
    // Arial 8 bold (headings) and Arial 8 (record lines).
    QFont TitleFont;
    QFont LineFont;
    // As stored numbers (blue-green-red), black by default.
    int TitleColor = 0;
    int LineColor = 0;
    bool OuterBox = true;
    bool RowLines = true;
    bool ColLines = true;
    bool HeadingUnderline = true;
    // Pages to print: FirstPage -1 prints all.
    int FirstPage = -1;
    int LastPage = 0;

    // The defaults above (fonts, texts and flags; the page range is kept).
    void SetDefaults();
};

// The [Report] section: fonts, orientation, centring, the eight inch texts, the four line
// flags, then the page header and footer (when given). Writing erases the section first and
// writes the inch texts with "." as the decimal mark; reading takes either mark and gives the
// defaults for what is missing (a font size above 64 reads as 8).
void SaveReportSettings(TIniMemo* Memo, const TZorvReportInformation& Info, PageHeaderFooter* HeaderFooter);
void LoadReportSettings(TIniMemo* Memo, TZorvReportInformation& Info, PageHeaderFooter* HeaderFooter);

class TZorvPageInformation
{
public:
    int PixelsPerInch = 96;
    int Zoom = 100;
    int Colors = 16;
    int TopMargin = 0, BottomMargin = 0, LeftMargin = 0, RightMargin = 0;
    int LeftEdge = 0;
    int Width = 0, Height = 0;
    int RowSpacing = 0, HalfRowSpacing = 0;
    int ColSpacing = 0, HalfColSpacing = 0;
    QFont TitleFont, LineFont;
    int LineHeight = 0;
    int CurrentY = 0;
};

// Converts the inch texts into device units of the page (pixels per inch x inches x zoom /
// 100, truncated; an unreadable text counts as 0) and measures the line height ("W" in the
// line font on Device, plus the row spacing). Width and Height are left to the caller.
void ComputePageInformation(const TZorvReportInformation& Info, TZorvPageInformation& Page, QPaintDevice* Device);

class TZorvColInfoItem
{
public:
    int Width = 0;
    QString Text;
    int Count = 0;
};

class TZorvColInfo
{
public:
    // Finds or adds the field's item: a larger width replaces the widest one (with its
    // text); a text not blank after trimming is counted.
    void Measure(const QString& FieldName, const QString& Text, int Width);
    TZorvColInfoItem* Find(const QString& FieldName);
    void Clear();
    int Count() const { return int(m_names.size()); }

private:
    QStringList m_names;
    QHash<QString, std::shared_ptr<TZorvColInfoItem>> m_items;
};

// Record lines that fit on a page; below 1 nothing is drawn.
int ReportLinesPerPage(int PageHeight, int TopMargin, int HeaderHeight, int LineHeight, int FooterHeight,
                       int BottomMargin);
// Pages for the records; 0 records (or no line a page) give 0.
int ReportPageCount(int Records, int LinesPerPage);
// The pages a print run prints: all, or with a range min(count, last) - first + 1 (not below 0).
int ReportPagesToPrint(int PageCount, int FirstPage, int LastPage);
// More pages than this are printed only after the user agreed.
constexpr int ReportConfirmPages = 10;

// The columns placed on a page: each visible column in order while its right end stays
// within the page width minus the right margin; the first that does not fit ends the layout.
// Centred, everything shifts so that the left edge is (page width - table width - 1) / 2.
struct TReportColumnLayout
{
    int LeftEdge = 0;
    int RightEdge = 0;
    // Left x of each placed column, and the index (into the widths given) it shows.
    std::vector<int> X;
    std::vector<int> Column;
};
TReportColumnLayout LayoutReportColumns(const std::vector<int>& Widths, int PageWidth, int LeftMargin,
                                        int RightMargin, int ColSpacing, bool Center);

// Page moves over Records records at LinesPerPage a page. Each answers the page to show
// (1-based; 0 for an empty report) from the page shown.
enum class TReportPageMove { First, Prior, Next, Last };
int ReportMovePage(TReportPageMove Move, int Page, int PageCount);
// The 0-based index of the first record of a page.
int ReportPageFirstRecord(int Page, int LinesPerPage);

