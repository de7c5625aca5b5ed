/*
 * Turns the marked text of a change history into paragraphs of a QTextDocument. ReadFormats first
 * renders a tiny sample through the same HTML conversion and measures it, which yields the fonts,
 * margins and column positions. LayMore then walks the text: private-use characters open
 * paragraphs and switch formats, and the text between them goes through DecodeText into
 * TRunWriter. Everything needed to resume sits in State, so a call can stop before a row or
 * header, Extend can append text, and the next call goes on from there.
 */
#include "app/detail/changedocument.h"

#include "services/changehtml.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QVector>

namespace {

// Gives the private-use character that carries a mark number in the page text: 5 becomes U+E005.
// LayMore subtracts the same base and looks only below U+E020, so a mark number has to stay under
// 32.
QChar Mark(int N)
{
    return QChar(char16_t(0xE000 + N));
}

// The formats and places Qt gives the page's HTML, read from a small page of one group with
// one change of every text kind.
struct TPageFormats
{
    QTextBlockFormat title, firstHeader, header, captions, row;
    QTextCharFormat titleText, headerText, fieldCaption, changeCaption, label, value, strike, under, note;
};

// Formats are picked up by finding each sample letter again in the rendered page, and distances by
// comparing the rectangles of the blocks that hold the letters. Like supplies only the default
// font and the margin; its text is not read.
TPageFormats ReadFormats(const QTextDocument* Like)
{
    // Each text kind gets a letter of its own: T title, W and X headers, L and V the first row, M
    // and Y the second, S, U and N the struck, underlined and note text. The second row is there
    // to measure the row pitch, the second header to measure the gap between groups.
    const QString sample = Mark(cmTitle) + QStringLiteral("T") + Mark(cmTitleEnd) + Mark(cmTable) + Mark(cmHeader) +
                           QStringLiteral("W") + Mark(cmHeaderEnd) + Mark(cmCaptions) + Mark(cmLabel) +
                           QStringLiteral("L") + Mark(cmCellEnd) + Mark(cmValue) + QStringLiteral("V") +
                           Mark(cmStrike) + QStringLiteral("S") + Mark(cmStrikeEnd) + Mark(cmUnder) +
                           QStringLiteral("U") + Mark(cmUnderEnd) + Mark(cmNote) + QStringLiteral("N") +
                           Mark(cmNoteEnd) + Mark(cmCellEnd) + Mark(cmLabel) + QStringLiteral("M") +
                           Mark(cmCellEnd) + Mark(cmValue) + QStringLiteral("Y") + Mark(cmCellEnd) + Mark(cmHeader) +
                           QStringLiteral("X") + Mark(cmHeaderEnd) + Mark(cmCaptions) + Mark(cmTableEnd);
    QTextDocument page;
    page.setDefaultFont(Like->defaultFont());
    page.setDocumentMargin(Like->documentMargin());
    page.setTextWidth(600);
    // Struck text as the viewer draws it (see THtmlView::LoadLines).
    page.setHtml(ChangeMarksToHtml(sample).replace(QStringLiteral("<strike>"), QStringLiteral("<s>"))
                     .replace(QStringLiteral("</strike>"), QStringLiteral("</s>")));
    QAbstractTextDocumentLayout* layout = page.documentLayout();
    // The size itself is not used: asking for it makes Qt finish the layout that the block
    // rectangles below are read from.
    layout->documentSize();

    TPageFormats f;
    QRectF titleBox, headerBox, labelBox, valueBox, nextRowBox, nextHeaderBox;
    for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString text = fragment.text();
            const QTextCharFormat format = fragment.charFormat();
            if (text == QLatin1String("T")) {
                f.titleText = format;
                f.title = block.blockFormat();
                titleBox = layout->blockBoundingRect(block);
            } else if (text == QLatin1String("W")) {
                f.headerText = format;
                headerBox = layout->blockBoundingRect(block);
            } else if (text == QLatin1String("Field")) {
                f.fieldCaption = format;
            } else if (text == QLatin1String("Change")) {
                f.changeCaption = format;
            } else if (text == QLatin1String("L")) {
                f.label = format;
                // Bottom and top edges of these boxes are compared further down, so a letter
                // missing from the sample would leave its rectangle empty and the margins wrong.
                labelBox = layout->blockBoundingRect(block);
            } else if (text.startsWith(QLatin1String("V"))) {
                // Only the beginning is compared, so the value is still found when its fragment
                // carries more text in the same format.
                f.value = format;
                valueBox = layout->blockBoundingRect(block);
            } else if (text == QLatin1String("M")) {
                nextRowBox = layout->blockBoundingRect(block);
            } else if (text == QLatin1String("X")) {
                nextHeaderBox = layout->blockBoundingRect(block);
            } else if (text == QLatin1String("S")) {
                f.strike = format;
            } else if (text == QLatin1String("U")) {
                f.under = format;
            } else if (text == QLatin1String("N")) {
                f.note = format;
            }
        }
    }
    // Each row a paragraph: the label where the label column starts, the value (and every
    // further line of it) where the value column starts.
    const qreal margin = page.documentMargin();
    const qreal labelX = labelBox.left() - margin;
    const qreal valueX = valueBox.left() - margin;
    // A hanging indent: with the label column at 10 and the value column at 150, the left margin
    // is 150 and the indent -140, so the first line starts at 10. The tab stop 140 further on
    // takes the value to 150, where wrapped lines start by themselves.
    f.row.setLeftMargin(valueX);
    f.row.setTextIndent(labelX - valueX);
    f.row.setTabPositions({QTextOption::Tab(valueX - labelX, QTextOption::LeftTab)});
    // A row is as high as a table row (whose empty first cell has the page's own font).
    const qreal rowPitch = nextRowBox.top() - labelBox.top();
    f.row.setTopMargin(0);
    // The margin makes up what a plain paragraph lacks against the table row: a pitch of 20 and a
    // label 16 high leave 4. Where the text is higher than the pitch, it stays 0.
    f.row.setBottomMargin(qMax<qreal>(0, rowPitch - labelBox.height()));
    f.captions = f.row;
    // A group's header stands as far below the last row as in the table.
    f.header.setLeftMargin(headerBox.left() - margin);
    // The row pitch is taken off because the last row already fills it. With the second row at
    // 100, the next header at 135 and a pitch of 20, the header gets 15.
    f.header.setTopMargin(qMax<qreal>(0, nextHeaderBox.top() - nextRowBox.top() - rowPitch));
    f.header.setBottomMargin(0);
    // The first one stands right below the page's title.
    f.firstHeader = f.header;
    // The title's own bottom margin is taken off, since the title block brings it along and it
    // would count twice.
    f.firstHeader.setTopMargin(qMax<qreal>(0, headerBox.top() - titleBox.bottom() - f.title.bottomMargin()));
    return f;
}

// Decodes the page's text (entities, "<br>") with white space collapsed as HTML shows it;
// Start is true where a blank is dropped (at the start of a line and after a blank) and is
// kept from one piece of text to the next.
QString DecodeText(QStringView Text, bool& Start)
{
    QString out;
    out.reserve(Text.size());
    // A run of blanks and line ends comes out as one blank: "a", two blanks, a line feed and "b"
    // give "a b", because Start swallows all but the first.
    auto space = [&] {
        if (!Start)
            out += QLatin1Char(' ');
        Start = true;
    };
    qsizetype i = 0;
    while (i < Text.size()) {
        const QChar c = Text[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            space();
            ++i;
            continue;
        }
        if (c == QLatin1Char('<') && Text.mid(i, 4).compare(QLatin1String("<br>"), Qt::CaseInsensitive) == 0) {
            // A blank just before the break goes as well, so "a <br> b" becomes "a", a line
            // separator and "b"; the blank after it is dropped through Start.
            if (out.endsWith(QLatin1Char(' ')))
                out.chop(1);
            out += QChar::LineSeparator;
            Start = true;
            Start = true;
            i += 4;
            continue;
        }
        if (c == QLatin1Char('&')) {
            const qsizetype end = Text.indexOf(QLatin1Char(';'), i);
            // Limits an entity name to nine characters, so a lone ampersand with a semicolon far
            // behind it stays text. No semicolon at all gives -1 and fails the first test.
            if (end > i && end - i <= 10) {
                const QStringView name = Text.mid(i + 1, end - i - 1);
                QString decoded;
                if (name == QLatin1String("amp"))
                    decoded = QStringLiteral("&");
                else if (name == QLatin1String("lt"))
                    decoded = QStringLiteral("<");
                else if (name == QLatin1String("gt"))
                    decoded = QStringLiteral(">");
                else if (name == QLatin1String("quot"))
                    decoded = QStringLiteral("\"");
                else if (name == QLatin1String("nbsp"))
                    decoded = QString(QChar::Nbsp);
                else if (name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X"))) {
                    bool ok = false;
                    // For "&#x2014;" the name is "#x2014"; without its first two characters it
                    // reads as hexadecimal 2014, the em dash.
                    const uint code = name.mid(2).toUInt(&ok, 16);
                    if (ok)
                        decoded = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                } else if (name.startsWith(QLatin1Char('#'))) {
                    bool ok = false;
                    const uint code = name.mid(1).toUInt(&ok, 10);
                    if (ok)
                        decoded = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
                }
                // An unknown or unreadable entity leaves this empty; the ampersand is then written
                // as it stands and the rest follows as ordinary text.
                if (!decoded.isEmpty()) {
                    out += decoded;
                    // A decoded character counts as text even if it is a non-breaking space, so a
                    // blank after it is kept.
                    Start = false;
                    i = end + 1;
                    continue;
                }
            }
        }
        out += c;
        Start = false;
        ++i;
    }
    return out;
}

// Writes text into the document, holding it back while the next piece has the same format,
// so that a row goes in as a few runs instead of one insertion per piece.
class TRunWriter
{
public:
    explicit TRunWriter(QTextCursor& Cursor) : m_cursor(Cursor) {}
    // Formats are told apart by address, not by content, and the pointer is kept until the text is
    // flushed. A format passed here must therefore outlive the next Flush; LayMore passes members
    // of its State.
    void Put(const QString& Text, const QTextCharFormat* Format)
    {
        if (Text.isEmpty())
            return;
        if (Format != m_format)
            Flush();
        m_format = Format;
        m_text += Text;
    }
    // Has to be called before the cursor moves to a new block, or the held text would land in the
    // wrong paragraph. With nothing held it inserts nothing, so m_format is not touched while it
    // is still null.
    void Flush()
    {
        if (!m_text.isEmpty())
            m_cursor.insertText(m_text, *m_format);
        m_text.clear();
    }

private:
    QTextCursor& m_cursor;
    QString m_text;
    const QTextCharFormat* m_format = nullptr;
};

} // namespace

struct TChangePageWriter::State
{
    // The initializers run in the order of the members: the formats are read before the cursor is
    // made, and the writer comes after the cursor it keeps a reference to.
    State(const QString& Page, QTextDocument* Document)
        : page(Page), f(ReadFormats(Document)), cursor(Document), writer(cursor)
    {
        formats = {&plain};
    }

    QString page;
    const TPageFormats f;
    QTextCursor cursor;
    TRunWriter writer;
    // Formats of the text in the cell being written: the cell's own, then any mark inside.
    const QTextCharFormat plain;
    // The last entry formats the text. The first one is never removed, so there is always a last.
    QVector<const QTextCharFormat*> formats;
    // A cleared document already has one empty block. The first paragraph reformats that block
    // instead of adding another, which would leave a blank line on top.
    bool firstBlock = true;
    bool start = true;
    bool inHead = false;
    bool firstHeader = true;
    // The next character to look at, and the start of the text not yet written.
    qsizetype at = 0;
    // Both places are indexes, not pointers, so they stay valid when Extend makes the page text
    // longer and its buffer moves.
    qsizetype run = 0;
};

TChangePageWriter::TChangePageWriter(const QString& MarkedPage, QTextDocument* Document, bool Whole)
    : m_document(Document), m_whole(Whole)
{
    Document->clear();
    if (!MarkedPage.isEmpty())
        m = std::make_unique<State>(MarkedPage, Document);
}

TChangePageWriter::~TChangePageWriter() = default;

// Once the page has been given as whole, further parts are ignored. The flag is taken over before
// the empty check, so a page that ends without new text can still become done.
void TChangePageWriter::Extend(const QString& More, bool Whole)
{
    if (m_whole)
        return;
    m_whole = Whole;
    if (More.isEmpty())
        return;
    if (m)
        m->page += More;
    else
        m = std::make_unique<State>(More, m_document);
}

// A writer without State has been given no text yet, which counts as all laid.
bool TChangePageWriter::LaidAll() const
{
    return !m || m->at >= m->page.size();
}

bool TChangePageWriter::Done() const
{
    return m_whole && LaidAll();
}

// A negative Blocks means no limit. The result is Done, so it stays false when all the given text
// is laid but more of the page is still to come.
bool TChangePageWriter::LayMore(int Blocks)
{
    if (LaidAll())
        return Done();
    State& s = *m;
    const TPageFormats& f = s.f;
    QTextCursor& cursor = s.cursor;
    TRunWriter& writer = s.writer;
    // Groups the insertions into one edit, so the document reports a single change for the piece
    // instead of one for each run.
    cursor.beginEditBlock();
    int blocks = 0;
    auto block = [&](const QTextBlockFormat& Format) {
        writer.Flush();
        if (s.firstBlock)
            cursor.setBlockFormat(Format);
        else
            cursor.insertBlock(Format);
        s.firstBlock = false;
        ++blocks;
    };
    QVector<const QTextCharFormat*>& formats = s.formats;
    const QChar* data = s.page.constData();
    const qsizetype size = s.page.size();
    // Writes the text since the last mark in the innermost format. Text inside the page head is
    // skipped, and s.start carries over, so blanks on both sides of a mark still collapse into
    // one.
    auto flush = [&](qsizetype End) {
        if (End > s.run && !s.inHead)
            writer.Put(DecodeText(QStringView(data + s.run, End - s.run), s.start), formats.last());
    };
    for (; s.at < size; ++s.at) {
        const qsizetype i = s.at;
        const char16_t c = data[i].unicode();
        // A private-use character without HTML of its own is no mark; it stays in the current run
        // as text.
        if (c < 0xE000 || c >= 0xE020 || ChangeMarkHtml(c - 0xE000).isEmpty())
            continue;
        // The piece ends before the paragraph that would be one too many.
        if (Blocks >= 0 && blocks >= Blocks && (c - 0xE000 == cmLabel || c - 0xE000 == cmHeader))
            break;
        flush(i);
        s.run = i + 1;
        switch (c - 0xE000) {
        case cmHead:
            s.inHead = true;
            break;
        case cmHeadEnd:
            s.inHead = false;
            break;
        case cmTitle:
            block(f.title);
            formats = {&f.titleText};
            s.start = true;
            break;
        case cmHeader:
            block(s.firstHeader ? f.firstHeader : f.header);
            s.firstHeader = false;
            formats = {&f.headerText};
            s.start = true;
            break;
        case cmCaptions:
            block(f.captions);
            writer.Put(QStringLiteral("Field"), &f.fieldCaption);
            writer.Put(QStringLiteral("\t"), &f.label);
            writer.Put(QStringLiteral("Change"), &f.changeCaption);
            break;
        case cmLabel:
            block(f.row);
            formats = {&f.label};
            s.start = true;
            break;
        // The value stays in the label's paragraph; the tab moves it to the value column.
        case cmValue:
            writer.Put(QStringLiteral("\t"), &f.label);
            formats = {&f.value};
            s.start = true;
            break;
        case cmStrike:
            formats.append(&f.strike);
            break;
        case cmUnder:
            formats.append(&f.under);
            break;
        case cmNote:
            formats.append(&f.note);
            break;
        case cmStrikeEnd:
        case cmUnderEnd:
        case cmNoteEnd:
            // Takes off the innermost mark, whichever kind it is, but leaves the cell's own format
            // even when an end mark has no start.
            if (formats.size() > 1)
                formats.removeLast();
            break;
        case cmBreak:
            // A line separator breaks the line without ending the paragraph, so the next line
            // hangs at the value column too.
            writer.Put(QString(QChar::LineSeparator), formats.last());
            s.start = true;
            break;
        case cmLess:
        case cmGreater:
            // Goes to the writer directly, not through DecodeText, so the sign cannot be taken for
            // the start of a "<br>".
            writer.Put(c - 0xE000 == cmLess ? QStringLiteral("<") : QStringLiteral(">"), formats.last());
            s.start = false;
            break;
        case cmAdded:
        case cmCleared:
        case cmDeleted: {
            const QString word = c - 0xE000 == cmAdded     ? QStringLiteral("<Added>")
                                 : c - 0xE000 == cmCleared ? QStringLiteral("<Cleared>")
                                                           : QStringLiteral("<Deleted>");
            writer.Put(word, &f.note);
            s.start = false;
            break;
        }
        default:
            // The ends of cells, of the title and the table, and of the page.
            break;
        }
    }
    // Only at the end of the given text is the tail after the last mark written. After an early
    // stop it waits between s.run and s.at for the next call.
    if (s.at >= size) {
        flush(size);
        s.run = size;
    }
    // Nothing may stay held between calls, since the viewer can show the document before the next
    // piece.
    writer.Flush();
    cursor.endEditBlock();
    return Done();
}

void LayChangePage(const QString& MarkedPage, QTextDocument* Document)
{
    TChangePageWriter(MarkedPage, Document).Finish();
}
