/*
 * Holds the format settings of a grid report and the integer arithmetic that lays out its pages.
 * Settings start from defaults, travel to and from an ini memo through two key tables, and are
 * turned into device units once the resolution and zoom of a surface are known. The page
 * arithmetic takes plain numbers and keeps no state, so preview and printing can share it.
 * Measured column widths gather in a map by field name until they are cleared.
 */
#include "analysis/reportinfo.h"

#include "analysis/pageheaderfooter.h"
#include "controls/window/formlayout.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Report");

// Ties a stored key to a settings member and its default. Setting defaults, saving and loading
// loop over the same table, so a new inch setting needs just one more row. Renaming a Key makes
// values already stored under the old one read as the default.
struct InchKey
{
    const char* Key;
    QString TZorvReportInformation::*Text;
    const char* Default;
};

const InchKey kInchKeys[] = {
    {"TopMargin", &TZorvReportInformation::TopMargin, ".5"},
    {"BottomMargin", &TZorvReportInformation::BottomMargin, ".5"},
    {"LeftMargin", &TZorvReportInformation::LeftMargin, ".75"},
    {"RightMargin", &TZorvReportInformation::RightMargin, ".75"},
    {"RowSpacing", &TZorvReportInformation::RowSpacing, ".1"},
    {"ColSpacing", &TZorvReportInformation::ColSpacing, ".1"},
    {"HeaderOffset", &TZorvReportInformation::HeaderOffset, ".25"},
    {"FooterOffset", &TZorvReportInformation::FooterOffset, ".25"},
};

struct FlagKey
{
    const char* Key;
    bool TZorvReportInformation::*Flag;
};

// The stored key "HeaderUnderline" differs from the member HeadingUnderline. Keep the spelling, or
// the flag in existing files is no longer found.
const FlagKey kFlagKeys[] = {
    {"OuterBox", &TZorvReportInformation::OuterBox},
    {"HeaderUnderline", &TZorvReportInformation::HeadingUnderline},
    {"RowLines", &TZorvReportInformation::RowLines},
    {"ColLines", &TZorvReportInformation::ColLines},
};

QFont ReportFont(bool Bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSize(8);
    f.setBold(Bold);
    return f;
}

int InchUnits(int PixelsPerInch, int Zoom, const QString& Text)
{
    return ScalePercentText(PixelsPerInch, Zoom, Text);
}

} // namespace

TZorvReportInformation::TZorvReportInformation()
{
    SetDefaults();
}

void TZorvReportInformation::SetDefaults()
{
    for (const InchKey& k : kInchKeys)
        this->*k.Text = QString::fromLatin1(k.Default);
    for (const FlagKey& k : kFlagKeys)
        this->*k.Flag = true;
    Center = true;
    Portrait = true;
    TitleFont = ReportFont(true);
    LineFont = ReportFont(false);
    TitleColor = 0;
    LineColor = 0;
}

void SaveReportSettings(TIniMemo* Memo, const TZorvReportInformation& Info, PageHeaderFooter* HeaderFooter)
{
    if (!Memo)
        return;
    Memo->EraseSection(kSection);
    WriteMemoFont(Memo, kSection, Info.TitleFont, QStringLiteral("Title"), Info.TitleColor);
    WriteMemoFont(Memo, kSection, Info.LineFont, QStringLiteral("Line"), Info.LineColor);
    Memo->WriteBool(kSection, QStringLiteral("Portrait"), Info.Portrait);
    Memo->WriteBool(kSection, QStringLiteral("Center Report"), Info.Center);
    for (const InchKey& k : kInchKeys)
        Memo->WriteNumberText(kSection, QString::fromLatin1(k.Key), Info.*k.Text);
    for (const FlagKey& k : kFlagKeys)
        Memo->WriteBool(kSection, QString::fromLatin1(k.Key), Info.*k.Flag);
    if (HeaderFooter)
        HeaderFooter->SaveToIni(Memo);
}

void LoadReportSettings(TIniMemo* Memo, TZorvReportInformation& Info, PageHeaderFooter* HeaderFooter)
{
    if (!Memo)
        return;
    Info.TitleFont = ReadMemoFont(Memo, kSection, Info.TitleFont, QStringLiteral("Title"), &Info.TitleColor);
    Info.LineFont = ReadMemoFont(Memo, kSection, Info.LineFont, QStringLiteral("Line"), &Info.LineColor);
    Info.Portrait = Memo->ReadBool(kSection, QStringLiteral("Portrait"), true);
    Info.Center = Memo->ReadBool(kSection, QStringLiteral("Center Report"), true);
    for (const InchKey& k : kInchKeys)
        Info.*k.Text = Memo->ReadNumberText(kSection, QString::fromLatin1(k.Key), QString::fromLatin1(k.Default));
    for (const FlagKey& k : kFlagKeys)
        Info.*k.Flag = Memo->ReadBool(kSection, QString::fromLatin1(k.Key), true);
    if (HeaderFooter)
        HeaderFooter->LoadFromIni(Memo);
}

// PixelsPerInch and Zoom must be set in Page beforehand, because every length here derives from
// them.
void ComputePageInformation(const TZorvReportInformation& Info, TZorvPageInformation& Page, QPaintDevice* Device)
{
    const int ppi = Page.PixelsPerInch;
    const int zoom = Page.Zoom;
    Page.TopMargin = InchUnits(ppi, zoom, Info.TopMargin);
    Page.BottomMargin = InchUnits(ppi, zoom, Info.BottomMargin);
    Page.LeftMargin = InchUnits(ppi, zoom, Info.LeftMargin);
    Page.RightMargin = InchUnits(ppi, zoom, Info.RightMargin);
    Page.RowSpacing = InchUnits(ppi, zoom, Info.RowSpacing);
    Page.ColSpacing = InchUnits(ppi, zoom, Info.ColSpacing);
    // The halves truncate too: a spacing of .1 inch at 96 pixels per inch is 9 units, and its half
    // is 4.
    Page.HalfRowSpacing = Page.RowSpacing / 2;
    Page.HalfColSpacing = Page.ColSpacing / 2;
    Page.TitleFont = Info.TitleFont;
    Page.LineFont = Info.LineFont;
    // The fonts were just copied afresh from Info, so calling this again for the same page does
    // not scale them twice.
    if (zoom != 100) {
        ScaleFont(Page.TitleFont, zoom);
        ScaleFont(Page.LineFont, zoom);
    }
    const QFontMetrics metrics = Device ? QFontMetrics(Page.LineFont, Device) : QFontMetrics(Page.LineFont);
    Page.LineHeight = metrics.height() + Page.RowSpacing;
    Page.CurrentY = Page.TopMargin;
}

// A width must be strictly larger to replace the stored one, so among equals the first text stays:
// widths 40, 55, 55 keep the second text.
void TZorvColInfo::Measure(const QString& FieldName, const QString& Text, int Width)
{
    TZorvColInfoItem* item = Find(FieldName);
    if (!item) {
        auto made = std::make_shared<TZorvColInfoItem>();
        item = made.get();
        m_names << FieldName;
        // The upper-case key lets spellings that differ in case share one item. The name list
        // grows only here, so Count() gives the number of distinct fields.
        m_items.insert(FieldName.toUpper(), made);
    }
    if (Width > item->Width) {
        item->Width = Width;
        item->Text = Text;
    }
    if (!Text.trimmed().isEmpty())
        ++item->Count;
}

// The pointer belongs to the map and is valid until Clear; a field not yet measured gives null.
TZorvColInfoItem* TZorvColInfo::Find(const QString& FieldName)
{
    auto it = m_items.find(FieldName.toUpper());
    return it == m_items.end() ? nullptr : it.value().get();
}

void TZorvColInfo::Clear()
{
    m_names.clear();
    m_items.clear();
}

// Two line heights are set aside before dividing, so record lines never use them. Oversized
// margins can make the result zero or negative.
int ReportLinesPerPage(int PageHeight, int TopMargin, int HeaderHeight, int LineHeight, int FooterHeight,
                       int BottomMargin)
{
    if (LineHeight <= 0)
        return 0;
    // Integer division truncates toward zero, as the page arithmetic wants.
    return (PageHeight - TopMargin - HeaderHeight - 2 * LineHeight - FooterHeight - BottomMargin) / LineHeight;
}

// Rounds up so that a partly filled last page counts: 81 records at 40 lines give 120 / 40 = 3,
// while 80 give 119 / 40 = 2.
int ReportPageCount(int Records, int LinesPerPage)
{
    if (Records <= 0 || LinesPerPage < 1)
        return 0;
    return (Records + LinesPerPage - 1) / LinesPerPage;
}

// With 5 pages, the range 4 to 9 gives 5 - 4 + 1 = 2, and 7 to 9 gives -1, raised to 0.
int ReportPagesToPrint(int PageCount, int FirstPage, int LastPage)
{
    if (FirstPage < 0)
        return PageCount;
    return std::max(0, std::min(PageCount, LastPage) - FirstPage + 1);
}

// Example: widths 100, 200, 300 on a page 600 wide, margins 50, spacing 10. Columns go at 55 and
// 155; the third would end at 655, past 550. Centred, the left edge becomes (600 - 305 - 1) / 2 =
// 147, so everything moves by 97.
TReportColumnLayout LayoutReportColumns(const std::vector<int>& Widths, int PageWidth, int LeftMargin,
                                        int RightMargin, int ColSpacing, bool Center)
{
    TReportColumnLayout layout;
    layout.LeftEdge = LeftMargin;
    int x = LeftMargin + ColSpacing / 2;
    layout.RightEdge = x;
    for (size_t i = 0; i < Widths.size(); ++i) {
        // Stops rather than skips, so a narrower later column never takes the place of one that
        // did not fit.
        if (x + Widths[i] > PageWidth - RightMargin)
            break;
        layout.X.push_back(x);
        layout.Column.push_back(int(i));
        x += Widths[i];
        layout.RightEdge = x;
    }
    if (Center) {
        const int left = (PageWidth - (layout.RightEdge - layout.LeftEdge) - 1) / 2;
        const int shift = left - layout.LeftEdge;
        layout.LeftEdge += shift;
        layout.RightEdge += shift;
        for (int& c : layout.X)
            c += shift;
    }
    return layout;
}

int ReportMovePage(TReportPageMove Move, int Page, int PageCount)
{
    if (PageCount <= 0)
        return 0;
    switch (Move) {
    case TReportPageMove::First:
        return 1;
    case TReportPageMove::Prior:
        return std::max(1, Page - 1);
    case TReportPageMove::Next:
        return std::min(PageCount, Page + 1);
    case TReportPageMove::Last:
        return PageCount;
    }
    return 1;
}

// Page 3 at 40 lines starts at index 80, the 81st record. The result is not checked against the
// record count.
int ReportPageFirstRecord(int Page, int LinesPerPage)
{
    return std::max(0, Page - 1) * std::max(0, LinesPerPage);
}
