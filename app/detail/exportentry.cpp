/*
 * Turns a text into indented lines of limited width and paints them on a printer page by page.
 * PrintText has WrapMemoText cut the text, keeps the result in Lines, and then draws Lines from
 * top to bottom; Print only reads the field first. Lines is filled before printing starts, so it
 * holds the text even when BeginPrint refuses.
 */
#include "app/detail/exportentry.h"

#include "controls/dialogs/zorvprintoptions.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

QStringList WrapMemoText(const QString& Text, int Width)
{
    QStringList lines;
    // A Width below 1 must stop here: the wrapping loop would take no characters and never end.
    if (Text.isEmpty() || Width < 1)
        return lines;
    QStringList paragraphs;
    QString current;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            paragraphs.append(current);
            current.clear();
            // Skipping the LF makes CR LF one break; otherwise each such line end would add an
            // empty paragraph.
            if (c == QLatin1Char('\r') && i + 1 < Text.size() && Text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        paragraphs.append(current);
    for (const QString& paragraph : paragraphs) {
        if (paragraph.isEmpty()) {
            lines.append(QString());
            continue;
        }
        QString rest = paragraph;
        while (rest.size() > Width) {
            int cut = -1;
            // With Width 10, "hello big world" has a blank at index 9, so the line is "hello big "
            // and "world" remains. A blank at index 0 is not used as a break.
            for (int i = Width - 1; i >= 1; --i) {
                if (rest.at(i) == QLatin1Char(' ')) {
                    cut = i;
                    break;
                }
            }
            const int take = cut >= 0 ? cut + 1 : Width;
            lines.append(rest.left(take));
            rest = rest.mid(take);
        }
        lines.append(rest);
    }
    return lines;
}

void TExportEntry::Print(const QString& Title, TField* Field, QPrinter* Printer)
{
    PrintText(Title, Field ? Field->AsString() : QString(), Printer);
}

void TExportEntry::PrintText(const QString& Title, const QString& Text, QPrinter* Printer)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on the early return below as well.
    struct Cursor
    {
        ~Cursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    QPrinter* printer = Printer ? Printer : ProgramPrinter();
    Lines.clear();
    Lines << Title << QString();
    // With the defaults the text wraps at 70 - 3 = 67 characters, leaving room for the indent. The
    // title is not wrapped.
    for (const QString& line : WrapMemoText(Text, MaxWidth - Indent.size()))
        Lines << Indent + line;

    printer->setDocName(Title);
    QPainter painter;
    if (!BeginPrint(painter, printer))
        return;
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setBold(false);
    font.setItalic(false);
    painter.setFont(QFont(font, printer));
    painter.setPen(Qt::black);
    // Measured for the printer, so that line height and page height are in the same device units.
    const QFontMetrics metrics(painter.font(), printer);
    const int lineHeight = metrics.lineSpacing();
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    int y = 0;
    for (const QString& line : Lines) {
        if (y + lineHeight > page.height()) {
            printer->newPage();
            y = 0;
        }
        // drawText takes the baseline, hence the ascent added to the line's top.
        painter.drawText(0, y + metrics.ascent(), line);
        y += lineHeight;
    }
    EndPrint(painter, printer);
}
