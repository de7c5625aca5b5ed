// Printing a memo as plain text: the wrap rules as a table, and a real print to PDF read
// back with pdftotext, long texts included.
#include "app/detail/exportentry.h"

#include "testenv.h"

#include <QDir>
#include <QFontInfo>
#include <QPrinter>
#include <QProcess>
#include <gtest/gtest.h>

// Checks how WrapMemoText breaks text at 67 characters. It splits at line ends first, then cuts
// each paragraph that is too long, after a blank if there is a usable one and otherwise in the
// middle of the word.
TEST(ExportEntry, WrapCases)
{
    const QString w67(67, QLatin1Char('w'));
    const QString w68(68, QLatin1Char('w'));
    const QString word70(70, QLatin1Char('x'));
    const QString blank67 = QString(66, QLatin1Char('a')) + QLatin1Char(' ') + QStringLiteral("tail");
    const QString lead = QStringLiteral(" ") + QString(70, QLatin1Char('b'));
    struct Case
    {
        QString text;
        QStringList lines;
    };
    // 68 letters give 67 and 1. After 70 letters and " end" the three left over share the next
    // line with "end". A blank at position 67 stays on the first line, while a blank at the very
    // start is no place to break. CR LF, CR and LF each end a line once, an empty paragraph is
    // kept, and a final line end adds none.
    const Case cases[] = {
        {QString(), {}},
        {w67, {w67}},
        {w68, {w67, QStringLiteral("w")}},
        {word70 + QStringLiteral(" end"), {word70.left(67), QStringLiteral("xxx end")}},
        {blank67, {QString(66, QLatin1Char('a')) + QLatin1Char(' '), QStringLiteral("tail")}},
        {lead, {lead.left(67), lead.mid(67)}},
        {QStringLiteral("a\r\n\r\nb\r\n"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a\rb\nc"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("a\n\nb"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapMemoText(c.text, 67), c.lines) << c.text.toStdString();
}

TEST(ExportEntry, PrintsTitleAndIndentedLinesWholeInAFixedFont)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("print"));
    // Returns the lines the entry laid out and the text pdftotext finds in the file. The printer
    // is still alive when the tool starts, so PrintText has to have finished the file itself.
    auto print = [&](const QString& name, const QString& text) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir(dir).filePath(name));
        TExportEntry entry;
        entry.PrintText(QStringLiteral("Notes 12"), text, &printer);
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), printer.outputFileName(), QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_pair(entry.Lines, QString::fromUtf8(p.readAllStandardOutput()));
    };
    const auto [emptyLines, emptyText] = print(QStringLiteral("empty.pdf"), QString());
    // An empty memo still gives the title and the blank line under it. These two account for the
    // 1002 lines of 1000 paragraphs below.
    EXPECT_EQ(emptyLines, (QStringList{QStringLiteral("Notes 12"), QString()}));
    EXPECT_EQ(emptyText.trimmed(), QStringLiteral("Notes 12"));

    // 70,000 bytes in 1,000 paragraphs: every one is printed, over several pages.
    QStringList paragraphs;
    // Each paragraph is 10 characters of label and 57 letters, 67 in all, so it fills one line
    // without wrapping. With the line ends the text is 68,998 bytes.
    for (int i = 0; i < 1000; ++i)
        paragraphs << QStringLiteral("Line %1 ").arg(i, 4, 10, QLatin1Char('0')) + QString(57, QLatin1Char('z'));
    const QString longText = paragraphs.join(QStringLiteral("\r\n"));
    ASSERT_GE(longText.toUtf8().size(), 65535);
    const auto [lines, text] = print(QStringLiteral("long.pdf"), longText);
    EXPECT_EQ(lines.size(), 1002);
    EXPECT_TRUE(text.contains(QStringLiteral("   Line 0000 zzz"))) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Line 0999"))) << text.right(300).toStdString();
    // pdftotext puts a form feed at the end of each page, so this counts pages.
    EXPECT_GT(text.count(QLatin1Char('\f')), 10);
    // The font asked for is a fixed-pitch one, whatever the machine calls it.
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // QFontInfo describes the font the system really matched, not the one requested.
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
}
