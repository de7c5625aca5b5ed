// Rich memo text in RTF: font names that need escaping, and memos long enough that a
// reader costing the square of their length would not finish.
#include "controls/data/rtftext.h"

#include "hangwatch.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// The family of every run of the document, in order.
QStringList Families(const QTextDocument& doc)
{
    QStringList families;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            families << it.fragment().charFormat().fontFamilies().toStringList().value(0);
    }
    return families;
}

} // namespace

// Every family name comes back as it was, and so does the text after it.
TEST(RtfTextFonts, FamilyNamesAreEscapedWhereTheWriterWritesThem)
{
    const QStringList names = {QStringLiteral("Sym{bol"),       QStringLiteral("Brace}Font"),
                               QStringLiteral("Back\\slash"),   QString::fromUtf8("Schrift \u00fc\u0416"),
                               QStringLiteral("Semi;colon"),    QStringLiteral("Two  Blanks"),
                               QStringLiteral("{\\rtf1 inner}")};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QTextDocument doc;
        QTextCursor cursor(&doc);
        QTextCharFormat plain;
        plain.setFontFamilies({QStringLiteral("Arial")});
        QTextCharFormat odd;
        odd.setFontFamilies({name});
        cursor.insertText(QStringLiteral("before "), plain);
        cursor.insertText(QStringLiteral("odd"), odd);
        cursor.insertText(QStringLiteral(" after"), plain);
        QTextDocument back;
        LoadRtfText(&back, SaveRtfText(&doc));
        EXPECT_EQ(back.toPlainText(), QStringLiteral("before odd after"));
        EXPECT_EQ(Families(back), (QStringList{QStringLiteral("Arial"), name, QStringLiteral("Arial")}));
    }
}

// Long memos of escaped characters read back whole; the watchdog ends the program when a
// read does not finish in time.
TEST(RtfTextLength, LongMemosReadBackWhole)
{
    vesktest::HangWatch watch(std::chrono::seconds(120));
    const int letters = 200000;
    QString cyrillic;
    for (int i = 0; i < letters; ++i)
        cyrillic += QChar(0x0410 + i % 64);
    QTextDocument doc;
    doc.setPlainText(cyrillic);
    const QString written = SaveRtfText(&doc);
    QTextDocument back;
    watch.Run("200,000 Cyrillic letters", [&] { LoadRtfText(&back, written); });
    EXPECT_EQ(back.toPlainText(), cyrillic);

    const QString accents = QStringLiteral("{\\rtf1\\ansi\\uc1 ") + QStringLiteral("\\u233?").repeated(letters) +
                            QStringLiteral("\\par}");
    watch.Run("200,000 \\u233?", [&] { LoadRtfText(&back, accents); });
    EXPECT_EQ(back.toPlainText(), QString(letters, QChar(0xe9)));

    // Runs of changing formats and many paragraphs.
    const QString mixed = QStringLiteral("{\\rtf1\\ansi ") + QStringLiteral("{\\b x}y\\par ").repeated(letters / 4) +
                          QStringLiteral("}");
    watch.Run("50,000 bold runs and paragraphs", [&] { LoadRtfText(&back, mixed); });
    EXPECT_EQ(back.blockCount(), letters / 4);
    EXPECT_EQ(back.lastBlock().text(), QStringLiteral("xy"));
}

// Loading a memo, like setting plain text, is no step the user can undo: undo after it
// does not take the memo's text away piece by piece. What the user types next is undone.
TEST(RtfTextLoad, LoadingLeavesNothingToUndo)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("earlier"));
    const QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 one \\b two\\b0\\par three\\par}");
    LoadRtfText(&doc, rtf);
    EXPECT_FALSE(doc.isUndoAvailable());
    doc.undo();
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("one two\nthree"));
    EXPECT_TRUE(doc.isUndoRedoEnabled());
    QTextCursor(&doc).insertText(QStringLiteral("x"));
    EXPECT_TRUE(doc.isUndoAvailable());
    doc.undo();
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("one two\nthree"));
}
