/*
 * Measures, prints and stores the header and footer of a printed page, each a band of three blocks
 * set left, centre and right. Print takes the band's height, then measures each filled block
 * again, expands the macros in its lines and draws them; the canvas, Y, margins, zoom and page
 * numbers must be set before. LoadEditors and SaveEditors move lines and fonts between blocks and
 * their editors, and SaveToIni and LoadFromIni do so with a settings memo.
 */
#include "analysis/pageheaderfooter.h"

#include "controls/window/formlayout.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "platform/core/formatting.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPlainTextEdit>
#include <cmath>
#include <limits>

namespace {

// The order is shared with the values in ExpandMacros, and the count with its loop and the bound
// in MacroName; change them together.
const char* const kMacros[] = {"<$date>", "<$datelong>", "<$time>", "<$page#>",
                               "<$#ofpages>", "<$username>", "<$file>", "<$fileLong>"};
const QString kSection = QStringLiteral("Report");

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2. The range is tested before the conversion,
// which is undefined for a value that does not fit; such a value, an infinity or a NaN gives
// 32767.
int Truncated(long double Value)
{
    if (!std::isfinite(double(Value)) || Value > std::numeric_limits<int>::max() ||
        Value < std::numeric_limits<int>::min())
        return 32767;
    return int(std::trunc(double(Value)));
}

QString BlockPrefix(const QString& Name, int Section)
{
    return Name + QStringLiteral(".Section.") + QString::number(Section);
}

} // namespace

// ------------------------------------------------------------------ scaling

void ScaleFont(QFont& Font, int Percent)
{
    // A QFont holds a point size or a pixel size and reports -1 for the other, so the one in use
    // is scaled. Whole-number division rounds down: 10 points at 75 percent give 7. The size never
    // falls below 1.
    if (Font.pointSize() > 0)
        Font.setPointSize(std::max(1, Font.pointSize() * Percent / 100));
    else if (Font.pixelSize() > 0)
        Font.setPixelSize(std::max(1, Font.pixelSize() * Percent / 100));
}

int ScaleDouble(double A, double B, double X)
{
    // The product is formed in long double and cut only at the end: 21, 5 and 50 give 52.5, so 52.
    return Truncated((long double)A * B * X / 100);
}

int ScaleExtended(long double A, long double B, long double X)
{
    return Truncated(A * B * X / 100);
}

int ScaleSimple(double A, double X)
{
    return Truncated((long double)A * X);
}

int ScalePercentText(double A, double B, const QString& Text)
{
    // Text that is not a number counts as 0 percent, which makes the result 0.
    double x = 0;
    if (!TryStrToFloat(NormalizeDecimalSeparator(Text), x))
        x = 0;
    return ScaleDouble(A, B, x);
}

void CopyPrintFont(QFont& Target, const QFont& Source)
{
    // Only family, size and these four styles are copied; other attributes of Target stay as they
    // were.
    Target.setFamily(Source.family());
    if (Source.pointSize() > 0)
        Target.setPointSize(Source.pointSize());
    else if (Source.pixelSize() > 0)
        Target.setPixelSize(Source.pixelSize());
    Target.setBold(Source.bold());
    Target.setItalic(Source.italic());
    Target.setUnderline(Source.underline());
    Target.setStrikeOut(Source.strikeOut());
}

// ------------------------------------------------------------------ blocks

HeaderFooterBlock::HeaderFooterBlock() : Font(QStringLiteral("Arial"), 10)
{
    Font.setBold(true);
}

int HeaderFooterBlock::Height(QPainter* Canvas, int Zoom)
{
    // An attached editor's font wins over the stored one. Besides returning the height, this
    // leaves the font set on Canvas and the line height in LineHeight, and Print relies on both.
    QFont font = Canvas->font();
    CopyPrintFont(font, Editor ? Editor->font() : Font);
    if (Zoom != 100)
        ScaleFont(font, Zoom);
    Canvas->setFont(font);
    Canvas->setPen(Qt::black);
    const QFontMetrics metrics(font, Canvas->device());
    // The cell height of the font, as for the text "ABCDEFGHIJKLMNOPQRSTUVWXYZ0".
    LineHeight = metrics.height();
    const int n = int(Lines.size());
    if (n == 0)
        return 0;
    // A quarter of a line separates two lines: three lines of height 16 take 48 + 2 * 4 = 56.
    return n * LineHeight + (n >= 2 ? (n - 1) * (LineHeight / 4) : 0);
}

HeaderFooter::HeaderFooter(bool IsHeader) : IsHeader(IsHeader)
{
    // Alignment is 0 for left, 1 for right and 2 for centre, so the blocks run left, centre,
    // right.
    Blocks[0].Alignment = 0;
    Blocks[1].Alignment = 2;
    Blocks[2].Alignment = 1;
}

int HeaderFooter::Height(QPainter* Canvas, int Zoom)
{
    int tallest = 0;
    for (int i = 0; i < 3; ++i) {
        BlockHeights[size_t(i)] = Blocks[size_t(i)].Height(Canvas, Zoom);
        tallest = std::max(tallest, BlockHeights[size_t(i)]);
    }
    // The blocks stand side by side, so the tallest one counts. Offset is added even when all
    // three are empty.
    return tallest + Offset;
}

void HeaderFooter::LoadEditors()
{
    for (HeaderFooterBlock& block : Blocks) {
        if (!block.Editor)
            continue;
        block.Editor->setPlainText(block.Lines.join(QLatin1Char('\n')));
        block.Editor->setFont(block.Font);
        QTextOption option = block.Editor->document()->defaultTextOption();
        option.setAlignment(block.Alignment == 1 ? Qt::AlignRight : block.Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
        block.Editor->document()->setDefaultTextOption(option);
    }
}

void HeaderFooter::SaveEditors()
{
    for (HeaderFooterBlock& block : Blocks) {
        if (!block.Editor)
            continue;
        const QString text = block.Editor->toPlainText();
        // Splitting an empty text would give one empty line, and the block would take up height;
        // it must have no lines instead.
        block.Lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
        if (block.Lines.size() > HeaderFooterBlock::MaxLines)
            block.Lines.resize(HeaderFooterBlock::MaxLines);
        block.Font = block.Editor->font();
    }
}

// ------------------------------------------------------------------ the pair

PageHeaderFooter::PageHeaderFooter(QObject* Owner) : QObject(Owner) {}

PageHeaderFooter::~PageHeaderFooter() = default;

QString PageHeaderFooter::MacroName(int Index)
{
    if (Index < 0 || Index > 7)
        return QString();
    return QString::fromLatin1(kMacros[Index]);
}

QString PageHeaderFooter::ExpandMacros(const QString& Line) const
{
    const QString fileName = FileNameSource ? FileNameSource() : QString();
    const QString values[] = {
        FormatDateTime(QStringLiteral("ddddd"), PrintDateTime),
        FormatDateTime(QStringLiteral("dddddd"), PrintDateTime),
        FormatDateTime(QStringLiteral("t"), PrintDateTime),
        QString::number(PageNumber),
        QString::number(PageCount),
        UserName,
        fileName.isEmpty() ? QString() : QFileInfo(fileName).fileName(),
        fileName,
    };
    QString text = Line;
    for (int i = 0; i < 8; ++i) {
        const QString macro = MacroName(i);
        // Only the first occurrence of each macro in a line is replaced, and the value gets a
        // space on both sides: "Page<$page#>" on page 3 becomes "Page 3 ".
        const int at = int(text.indexOf(macro, 0, Qt::CaseSensitive));
        if (at >= 0)
            text.replace(at, macro.size(), QLatin1Char(' ') + values[i] + QLatin1Char(' '));
    }
    return text;
}

void PageHeaderFooter::Print(HeaderFooter& Band)
{
    if (!Canvas)
        return;
    const int d = Band.Height(Canvas, Zoom);
    for (int i = 0; i < 3; ++i) {
        HeaderFooterBlock& block = Band.Blocks[size_t(i)];
        if (block.Lines.isEmpty())
            continue;
        // Measure again: the canvas font must be this block's.
        const int height = block.Height(Canvas, Zoom);
        // Header blocks share their bottom edge, footer blocks their top edge. With a tallest
        // block of 56 and an Offset of 10, d is 66: a header block of height 16 starts at Y + 40
        // and the tallest at Y, while each footer block starts at Y - 56 and the tallest ends at
        // Y.
        const int top = Band.IsHeader ? Y + d - height - Band.Offset : Y + Band.Offset - d;
        const QFontMetrics metrics(Canvas->font(), Canvas->device());
        const int h = block.LineHeight;
        for (int k = 0; k < block.Lines.size(); ++k) {
            const QString line = ExpandMacros(block.Lines[k]);
            const int width = metrics.horizontalAdvance(line);
            // Left and right text keeps 2 units from its margin; centred text uses the whole page
            // width, whatever the margins.
            int x = LeftMargin + 2;
            if (block.Alignment == 1)
                x = PageWidth - RightMargin - 2 - width;
            else if (block.Alignment == 2)
                x = PageWidth / 2 - width / 2;
            // The step must match the spacing in Height, or the lines would not fill the measured
            // block. drawText places the baseline, hence the added ascent.
            const int y = top + k * (h + h / 4);
            Canvas->drawText(QPoint(x, y + metrics.ascent()), line);
        }
    }
    // What follows a header starts below it and its Offset; a footer leaves Y unchanged.
    if (Band.IsHeader)
        Y += d;
}

void PageHeaderFooter::PrintHeader()
{
    Print(Header);
}

void PageHeaderFooter::PrintFooter()
{
    Print(Footer);
}

void PageHeaderFooter::SaveToIni(TIniMemo* Memo)
{
    if (!Memo)
        return;
    for (HeaderFooter* band : {&Header, &Footer}) {
        const QString name = band->IsHeader ? QStringLiteral("Header") : QStringLiteral("Footer");
        for (int i = 0; i < 3; ++i) {
            const HeaderFooterBlock& block = band->Blocks[size_t(i)];
            const QString prefix = BlockPrefix(name, i);
            // Loading goes by this count, under a key such as "Header.Section.0.LineCount", so
            // line keys beyond it are not read.
            Memo->WriteInteger(kSection, prefix + QStringLiteral(".LineCount"), int(block.Lines.size()));
            for (int k = 0; k < block.Lines.size(); ++k)
                Memo->WriteString(kSection, prefix + QStringLiteral(".Line") + QString::number(k), block.Lines[k]);
            Memo->WriteInteger(kSection, prefix + QStringLiteral(".AlignMent"), block.Alignment);
            WriteMemoFont(Memo, kSection, block.Font, prefix, 0);
        }
    }
}

void PageHeaderFooter::LoadFromIni(TIniMemo* Memo)
{
    if (!Memo)
        return;
    // The section is read once; the lines are looked up by key. A stored count is only
    // text: no block has more lines than the section holds keys, nor than a block holds.
    QHash<QString, QString> values;
    Memo->ReadSectionValues(kSection, values);
    const int held = int(values.size());
    for (HeaderFooter* band : {&Header, &Footer}) {
        const QString name = band->IsHeader ? QStringLiteral("Header") : QStringLiteral("Footer");
        for (int i = 0; i < 3; ++i) {
            HeaderFooterBlock& block = band->Blocks[size_t(i)];
            const QString prefix = BlockPrefix(name, i);
            // A missing or unreadable count gives 0, and a negative one runs no loop, so the block
            // ends up empty. A count of 500 in a section of 40 keys reads 40 lines at most.
            const int count = std::min(
                {StrToIntDef(values.value(TIniMemo::KeyOf(prefix + QStringLiteral(".LineCount"))), 0), held,
                 HeaderFooterBlock::MaxLines});
            block.Lines.clear();
            for (int k = 0; k < count; ++k)
                block.Lines << values.value(TIniMemo::KeyOf(prefix + QStringLiteral(".Line") + QString::number(k)));
            block.Font = ReadMemoFont(Memo, kSection, block.Font, prefix);
        }
    }
}
