// Seeded random rich memos written by SaveRtfText and read back, then the written RTF
// damaged and read again. A memo reads back with its text and formats (written again it
// gives the same RTF); a damaged text reads without failing, and what it reads as is
// stable from then on. Each input runs under a watchdog, so a loop ends the program
// instead of blocking the suite.
#include "controls/data/rtftext.h"

#include "hangwatch.h"
#include "mutate.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <random>

namespace {

using vesktest::Pick;
using vesktest::Rng;

// Joins one to eight pieces. Each draw of 0 to 29 picks its kind: 0 to 15 a piece that RTF may
// have to escape, 16 to 22 a character beyond ASCII, 29 an emoji that takes two QChars, and the
// six numbers between, 23 to 28, a plain letter.
QString RandomText(Rng& rng)
{
    static const char* const pieces[] = {"a", "Z", " ", "  ", "{", "}", "\\", "\\par", "\\u", "'", "?", ";", "\t",
                                         "0", "-", "\x01"};
    static const char16_t wide[] = {0x00e9, 0x0416, 0x20ac, 0x00a0, 0x2014, 0x2028, 0xfffd};
    QString text;
    for (int n = 1 + Pick(rng, 8); n > 0; --n) {
        const int p = Pick(rng, 30);
        // The literal 16 in the next branch is the length of pieces written out. A piece added to
        // the table needs that number raised too, or the wide characters no longer start at index
        // 0.
        if (p < int(std::size(pieces)))
            text += QString::fromLatin1(pieces[p]);
        else if (p < 16 + int(std::size(wide)))
            text += QChar(wide[p - 16]);
        else if (p == 29)
            text += QString::fromUtf8("\xF0\x9F\x98\x80");
        else
            text += QChar(u'a' + Pick(rng, 26));
    }
    return text;
}

// Makes up to eleven steps, about one in five a paragraph break and the others a run of text. No
// steps at all leaves an empty document, which has to survive the round trip as well.
void FillRandomDocument(Rng& rng, QTextDocument& doc)
{
    // Names holding braces, backslashes, semicolons and control characters would break a font
    // table if written raw. The last one is UTF-8 bytes, so the names are converted with fromUtf8.
    static const char* const families[] = {"Arial", "Courier New", "Sym{bol", "Brace}Font", "Back\\slash",
                                           "Semi;colon", "Tab\tName", "Line\nBreak", "{\\rtf1 x}", "\xc3\xbc\xd0\x96"};
    static const QColor colors[] = {QColor(0, 0, 128), QColor(255, 0, 0), QColor(1, 2, 3)};
    QTextCursor cursor(&doc);
    for (int n = Pick(rng, 12); n > 0; --n) {
        if (Pick(rng, 5) == 0) {
            cursor.insertBlock();
            continue;
        }
        // A new format for each run, so an attribute not drawn stays unset rather than carrying
        // over from the run before.
        QTextCharFormat format;
        if (Pick(rng, 2))
            format.setFontFamilies({QString::fromUtf8(families[Pick(rng, int(std::size(families)))])});
        if (Pick(rng, 2))
            format.setFontPointSize(6 + Pick(rng, 30));
        if (Pick(rng, 3) == 0)
            format.setFontWeight(QFont::Bold);
        if (Pick(rng, 3) == 0)
            format.setFontItalic(true);
        if (Pick(rng, 3) == 0)
            format.setFontUnderline(true);
        if (Pick(rng, 3) == 0)
            format.setForeground(colors[Pick(rng, int(std::size(colors)))]);
        cursor.insertText(RandomText(rng), format);
    }
}

QString Mutate(Rng& rng, const QString& text)
{
    // The fragments include control words cut short, a number too large for 32 bits, and table
    // indexes of 99, far above the ten families and three colours the documents draw from.
    vesktest::Damage damage{{"{", "}", "\\", "\\u", "\\u-", "\\'", "\\'zz", "\\uc9", "\\uc0", "\\*", "\\f99", "\\cf99", "\\fs-4", "\\par", "\\fonttbl", "\\colortbl;", "\\u99999999999", "\\bin5", "\r\n", "99"}};
    damage.MaxEdits = 5;
    damage.MaxRemove = 12;
    damage.MaxCopy = 80;
    return vesktest::Mutate(rng, text, damage);
}

// The document as the writer sees it: runs of text with the font, size, weight, slant,
// underline and colour the writer writes for them (adjacent runs of equal attributes
// joined), and a mark where a paragraph ends.
QStringList Runs(const QTextDocument& doc)
{
    QStringList runs;
    QString lastKey;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // An unset family counts as Arial and an unset size as 10, so leaving an attribute out
            // equals stating that value. Bold red Arial at 12 points gives "<Arial|12|b|#ff0000>";
            // any weight from Bold up gives the same "b".
            const QString key = QStringLiteral("<%1|%2|%3%4%5|%6>")
                                    .arg(f.fontFamilies().toStringList().value(0, QStringLiteral("Arial")))
                                    .arg(f.fontPointSize() > 0 ? f.fontPointSize() : 10.0)
                                    .arg(f.fontWeight() >= QFont::Bold ? QStringLiteral("b") : QString())
                                    .arg(f.fontItalic() ? QStringLiteral("i") : QString())
                                    .arg(f.fontUnderline() ? QStringLiteral("u") : QString())
                                    .arg(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name()
                                                                                      : QString());
            // Two documents may split the same text into different fragments, for instance where
            // one run has Arial set and its neighbour has no family. Joining equal keys keeps such
            // splits out of the comparison.
            if (key == lastKey && !runs.isEmpty()) {
                runs.last() += it.fragment().text();
            } else {
                runs << key + it.fragment().text();
                lastKey = key;
            }
        }
        runs << QStringLiteral("<par>");
        // Without this, a paragraph starting in the format the last one ended with would have its
        // text appended to the "<par>" entry.
        lastKey.clear();
    }
    return runs;
}

QStringList ReadRuns(const QString& rtf)
{
    QTextDocument doc;
    LoadRtfText(&doc, rtf);
    return Runs(doc);
}

} // namespace

TEST(RtfTextFuzz, MemosReadBackAndDamagedTextsReadStably)
{
    vesktest::HangWatch watch(std::chrono::seconds(30));
    for (unsigned seed = 1; seed <= 1500; ++seed) {
        // Document and damage both draw from this one generator, so a reported seed alone repeats
        // the whole case.
        Rng rng(seed);
        QTextDocument doc;
        FillRandomDocument(rng, doc);
        const QString written = SaveRtfText(&doc);
        watch.Run("memo, seed " + std::to_string(seed), [&] {
            QTextDocument back;
            LoadRtfText(&back, written);
            EXPECT_EQ(back.toPlainText(), doc.toPlainText());
            EXPECT_EQ(Runs(back), Runs(doc));
        });
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "seed " << seed << ": " << written.toStdString();
            return;
        }
        // Each round damages the written text afresh, so damage does not pile up from one round to
        // the next.
        for (int m = 0; m < 8; ++m) {
            const QString damaged = Mutate(rng, written);
            watch.Run("damaged RTF, seed " + std::to_string(seed) + ": " +
                          vesktest::HangWatch::Printable(damaged.toStdString()),
                      [&] {
                          // Nobody can say what a damaged text ought to contain, so the first
                          // reading becomes the reference: saved and read again, it must give the
                          // same runs.
                          QTextDocument once;
                          LoadRtfText(&once, damaged);
                          EXPECT_EQ(ReadRuns(SaveRtfText(&once)), Runs(once));
                      });
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "seed " << seed << ": " << damaged.toStdString();
                return;
            }
        }
    }
}
