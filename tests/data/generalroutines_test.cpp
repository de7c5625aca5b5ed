/*
 * Checks the general helper routines for files, text, numbers, dates and durations by comparing
 * their results for fixed inputs with exact expected values. The tests share one fixture, which
 * sets up US formats and a fixed current date before each body runs, so a result does not depend
 * on the machine's settings. Where a routine follows the global FormatSettings, a test changes a
 * separator in the middle of its body, and the checks below that line depend on the change. File
 * tests work in new temp directories.
 */
#include "data/generalroutines.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "fixedlocale.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// gtest builds a new fixture object for each test, so both scope members are constructed again
// before every body.
class GeneralRoutines : public ::testing::Test
{
protected:
    // Writes to the global settings, so moving a check across a call to this changes the result it
    // must expect.
    void useComma() { FormatSettings.DecimalSeparator = u','; }
    vesktest::USFormatScope usFormats;
    vesktest::FixedNowScope today{EncodeDate(2025, 6, 15)};
};

// A failed ASSERT returns from this function alone, and the calling test goes on with the failure
// recorded. The QFile destructor closes the file, so the bytes are flushed before the caller
// checks a size.
void writeFile(const QString& path, int bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(bytes, 'x'));
}

} // namespace

TEST_F(GeneralRoutines, EmptyFileIsCreatedOrTruncated)
{
    QString path = vesktest::newTempDir() + QStringLiteral("/a.txt");
    // Ten bytes first, so that a size of 0 afterwards shows the old content was cut off.
    writeFile(path, 10);
    CreateEmptyFile(path);
    EXPECT_EQ(QFileInfo(path).size(), 0);
    QString fresh = vesktest::newTempDir() + QStringLiteral("/b.txt");
    CreateEmptyFile(fresh);
    EXPECT_TRUE(QFileInfo::exists(fresh));
    EXPECT_THROW(CreateEmptyFile(vesktest::newTempDir() + QStringLiteral("/missing/c.txt")), Exception);
}

TEST_F(GeneralRoutines, TempFolderIsTmpdirWithoutTrailingSlash)
{
    // TMPDIR belongs to the whole process, so the old value is kept and put back at the end. The
    // checks between are EXPECT, which do not return when they fail.
    QString saved = qEnvironmentVariable("TMPDIR");
    QString dir = vesktest::newTempDir();
    qputenv("TMPDIR", (dir + u'/').toUtf8());
    EXPECT_EQ(GetTempFolder(), dir);
    // A folder that does not exist and an empty variable both fall back to /tmp.
    qputenv("TMPDIR", (dir + QStringLiteral("/nope")).toUtf8());
    EXPECT_EQ(GetTempFolder(), QStringLiteral("/tmp"));
    qputenv("TMPDIR", QByteArray());
    EXPECT_EQ(GetTempFolder(), QStringLiteral("/tmp"));
    qputenv("TMPDIR", saved.toUtf8());
}

TEST_F(GeneralRoutines, TempFileNameIsNewAndCarriesTheExtension)
{
    QString dir = vesktest::newTempDir();
    QString name = GetTempFileNameIn(dir + u'/', QStringLiteral("Attach"), QStringLiteral("pdf"));
    QFileInfo info(name);
    EXPECT_EQ(info.absolutePath(), dir);
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("Att")));
    EXPECT_EQ(info.suffix(), QStringLiteral("pdf"));
    // The routine hands out a free name and leaves creating the file to the caller.
    EXPECT_FALSE(info.exists());
    // Without an extension the dot is left out too. The check covers the whole path, so the temp
    // directory's own path must hold no dot either.
    EXPECT_FALSE(GetTempFileNameIn(dir, QStringLiteral("A"), QString()).contains(u'.'));
}

TEST_F(GeneralRoutines, DirectorySizeCountsOnlyFilesDirectlyInside)
{
    QString dir = vesktest::newTempDir();
    writeFile(dir + QStringLiteral("/a"), 100);
    writeFile(dir + QStringLiteral("/.hidden"), 20);
    QDir(dir).mkdir(QStringLiteral("sub"));
    writeFile(dir + QStringLiteral("/sub/b"), 1000);
    // 100 + 20 = 120: the hidden file counts, the 1000 bytes in the subfolder do not.
    EXPECT_EQ(GetDirectorySize(dir), 120);
    EXPECT_EQ(GetDirectorySize(dir + QStringLiteral("/none")), 0);
}

TEST_F(GeneralRoutines, FileNames)
{
    EXPECT_TRUE(IsHtmlFile(QStringLiteral("a.HTM")));
    EXPECT_TRUE(IsHtmlFile(QStringLiteral("/x/a.shtml")));
    // Only the extension decides: "htm" as a folder name or as a whole file name without a dot is
    // refused.
    EXPECT_FALSE(IsHtmlFile(QStringLiteral("/htm/a.txt")));
    EXPECT_FALSE(IsHtmlFile(QStringLiteral("htm")));
}

TEST_F(GeneralRoutines, TextPredicates)
{
    EXPECT_EQ(BoolToText(true), QStringLiteral("true"));
    EXPECT_EQ(BoolToText(false), QStringLiteral("false"));
    EXPECT_TRUE(IsBlankText(QString()));
    EXPECT_TRUE(IsBlankText(QStringLiteral("   ")));
    EXPECT_FALSE(IsBlankText(QStringLiteral(" a ")));
    EXPECT_TRUE(IsYesNoText(QStringLiteral("yES")));
    EXPECT_TRUE(IsYesNoText(QStringLiteral("no")));
    EXPECT_FALSE(IsYesNoText(QStringLiteral("n")));
}

TEST_F(GeneralRoutines, SqueezeBlankLines)
{
    struct Case { QStringList in, out; };
    // Blank lines at the start go, a run between texts shrinks to one, and a run at the end stays
    // as it is. A list of nothing but blank lines ends as a single one.
    const Case cases[] = {
        {{"", " ", "a", "", "", "b", "", ""}, {"a", "", "b", "", ""}},
        {{"a", "", ""}, {"a", "", ""}},
        {{"", "", ""}, {""}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        QStringList lines = c.in;
        SqueezeBlankLines(lines);
        EXPECT_EQ(lines, c.out) << qPrintable(c.in.join(u'|'));
    }
}

TEST_F(GeneralRoutines, DecimalSeparators)
{
    EXPECT_EQ(NormalizeDecimalSeparator(QStringLiteral("1,5")), QStringLiteral("1.5"));
    useComma();
    EXPECT_EQ(NormalizeDecimalSeparator(QStringLiteral("1.5")), QStringLiteral("1,5"));
    // With a separator that is neither point nor comma, the text is left alone.
    FormatSettings.DecimalSeparator = u'\'';
    EXPECT_EQ(NormalizeDecimalSeparator(QStringLiteral("1.5,2")), QStringLiteral("1.5,2"));
}

TEST_F(GeneralRoutines, CuttingTokensAndItems)
{
    QString text = QStringLiteral(",,one,two\r\nthree");
    // The token is cut out of the text itself. Leading separators are skipped, and a line break
    // ends a token even though just the comma was passed.
    EXPECT_EQ(CutNextToken(text, QStringLiteral(",")), QStringLiteral("one"));
    EXPECT_EQ(text, QStringLiteral("two\r\nthree"));
    EXPECT_EQ(CutNextToken(text, QStringLiteral(",")), QStringLiteral("two"));
    EXPECT_EQ(text, QStringLiteral("three"));
    EXPECT_EQ(CutNextToken(text, QStringLiteral(",")), QStringLiteral("three"));
    EXPECT_TRUE(text.isEmpty());

    QString items = QStringLiteral(" ; first item ;second\r\n\r\nthird");
    // Blanks before an item are dropped, but the one before the next semicolon stays. An empty
    // line gives no empty item.
    EXPECT_EQ(CutNextItem(items), QStringLiteral("first item "));
    EXPECT_EQ(CutNextItem(items), QStringLiteral("second"));
    EXPECT_EQ(CutNextItem(items), QStringLiteral("third"));

    QStringList list{QStringLiteral("old")};
    SplitToStringList(list, QStringLiteral("a; b;;c\nd;"));
    EXPECT_EQ(list, (QStringList{"a", "b", "c", "d"}));

    QStringList words;
    SplitWords(QStringLiteral("  The cat  the CAT dog "), words);
    // Repeated words are found without regard to case, and the first spelling stays.
    EXPECT_EQ(words, (QStringList{"The", "cat", "dog"}));
}

TEST_F(GeneralRoutines, JoiningAndSplittingLists)
{
    EXPECT_EQ(JoinWithCommas({"a", "b"}), QStringLiteral("a, b"));
    QStringList list{QStringLiteral("old")};
    SplitCommaList(list, QStringLiteral(" a , b,c"));
    // A comma splits here when a blank follows it, which is the form JoinWithCommas writes, so
    // "b,c" stays one item.
    EXPECT_EQ(list, (QStringList{"a", "b,c"}));
    SplitCommaList(list, QString());
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(GeneralRoutines, NumberTextsAcceptEitherSeparator)
{
    struct Case { const char* in; bool ok; const char* point; const char* comma; };
    // Two separators or a sign make the text no number, and it then stays unchanged under both
    // settings. An empty text passes.
    const Case cases[] = {
        {"1,5", true, "1.5", "1,5"},
        {"1.5", true, "1.5", "1,5"},
        {"1.5.2", false, "1.5.2", "1.5.2"},
        {"1,5.2", false, "1,5.2", "1,5.2"},
        {"", true, "", ""},
        {"-1", false, "-1", "-1"},
        {"12", true, "12", "12"},
    };
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.in);
        EXPECT_EQ(NormalizeNumberText(text), c.ok) << c.in;
        EXPECT_EQ(text, QString::fromLatin1(c.point)) << c.in;
        EXPECT_EQ(IsNumberText(QString::fromLatin1(c.in)), c.ok) << c.in;
    }
    useComma();
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.in);
        NormalizeNumberText(text);
        EXPECT_EQ(text, QString::fromLatin1(c.comma)) << c.in;
    }
    // 1e-16 is less than half the step between doubles at 1.0 (about 2.2e-16), so the sum is 1.0
    // itself.
    EXPECT_EQ(CompareFloat(1.0, 1.0 + 1e-16), 0);
    EXPECT_EQ(CompareFloat(1.0, 1.1), -1);
    EXPECT_EQ(CompareFloat(2.0, 1.1), 1);
}

TEST_F(GeneralRoutines, DatesTypedByUsers)
{
    TDateTime dec31 = EncodeDate(2000, 12, 31);
    EXPECT_EQ(TextToDateOrNumber(QStringLiteral("12-31-2000"), false), dec31);
    EXPECT_EQ(TextToDateOrNumber(QStringLiteral("12.31.2000"), false), dec31);
    // Dates count in days, so 6 PM adds 18/24 = 0.75. With false the time is read but dropped.
    EXPECT_EQ(TextToDateOrNumber(QStringLiteral("12/31/2000 6:00 PM"), true), dec31 + 0.75);
    EXPECT_EQ(TextToDateOrNumber(QStringLiteral("12/31/2000 6:00 PM"), false), dec31);
    EXPECT_EQ(TextToDateOrNumber(QStringLiteral("36891,5"), false), 36891.5);
    EXPECT_EQ(TextToDateOrNumber(QStringLiteral("x12/31/2000"), false), 0);
    EXPECT_EQ(TextToDateOrNumber(QStringLiteral("13/45/2000"), true), 0);
    // A single point stays, as in a decimal number, while two points are taken as date separators.
    EXPECT_EQ(NormalizeDateSeparators(QStringLiteral("1.2-3")), QStringLiteral("1.2/3"));
    EXPECT_EQ(NormalizeDateSeparators(QStringLiteral("1.2.3")), QStringLiteral("1/2/3"));
    FormatSettings.DateSeparator = u'.';
    EXPECT_EQ(NormalizeDateSeparators(QStringLiteral("1-2-3")), QStringLiteral("1-2-3"));
}

TEST_F(GeneralRoutines, DateTextChecksAndRewrites)
{
    EXPECT_TRUE(IsDateText(QStringLiteral("1/2/2001")));
    EXPECT_FALSE(IsDateText(QStringLiteral(" 1/2/2001")));
    // This date is day 0 of TDateTime, the same value that stands for unreadable text, so it does
    // not count as a date.
    EXPECT_FALSE(IsDateText(QStringLiteral("12/30/1899")));
    EXPECT_TRUE(IsDateTimeText(QStringLiteral("1/2/2001 10:00")));
    EXPECT_FALSE(IsDateTimeText(QStringLiteral("abc")));

    EXPECT_EQ(ReformatDateText(QStringLiteral("1-2-2001 13:05"), true, QStringLiteral("yyyy-mm-dd"),
                               QStringLiteral("hh:nn")),
              QStringLiteral("2001-01-02 13:05"));
    EXPECT_EQ(ReformatDateText(QStringLiteral("junk"), false, QStringLiteral("yyyy"), QString()), QStringLiteral("junk"));

    TDateTime v = EncodeDate(2001, 1, 2) + EncodeTime(3, 4, 5, 678);
    // From 3:04:05.678, true drops the milliseconds and false the seconds as well.
    EXPECT_DOUBLE_EQ(TruncateTime(true, v), EncodeDate(2001, 1, 2) + EncodeTime(3, 4, 5, 0));
    EXPECT_DOUBLE_EQ(TruncateTime(false, v), EncodeDate(2001, 1, 2) + EncodeTime(3, 4, 0, 0));
}

TEST_F(GeneralRoutines, DurationsInHoursAndMinutes)
{
    double span = ParseDuration(QStringLiteral(" 26:30 "));
    // Hours past 24 run into days: 26:30 is one day plus 2:30, and formatting turns it back
    // without wrapping.
    EXPECT_DOUBLE_EQ(span, 1 + EncodeTime(2, 30, 0, 0));
    EXPECT_EQ(FormatHoursMinutes(span), QStringLiteral("26:30"));
    EXPECT_EQ(FormatHoursMinutes(EncodeTime(0, 5, 0, 0)), QStringLiteral("0:05"));
    EXPECT_EQ(ParseDuration(QString()), 0);
    EXPECT_EQ(ParseDuration(QStringLiteral("0")), 0);
    // Each text breaks the h:mm form: minutes over 59, no colon, an empty part, a third part, a
    // sign, or too many hour digits. A bare "0" is the exception accepted above.
    for (const char* bad : {"1:75", "1.5", "5", ":30", "2:", "1:2:3", "-1:00", "1234567890:00"}) {
        try {
            ParseDuration(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid Duration (h:mm): ") + QString::fromLatin1(bad));
        }
    }
    useComma();
    EXPECT_DOUBLE_EQ(TextToDuration(QStringLiteral("1.5")), 1.5);
    EXPECT_DOUBLE_EQ(TextToDuration(QStringLiteral("2:15")), EncodeTime(2, 15, 0, 0));
    // Where ParseDuration raises, TextToDuration answers 0.
    EXPECT_EQ(TextToDuration(QStringLiteral("2:75")), 0);
    EXPECT_EQ(TextToDuration(QStringLiteral(":15")), 0);
}

TEST_F(GeneralRoutines, HourAndMinuteOnEitherClock)
{
    struct Case { double value; bool twelve; int hour; int minute; bool pm; };
    const Case cases[] = {
        {EncodeTime(0, 15, 0, 0), true, 12, 15, false},
        {EncodeTime(12, 0, 0, 0), true, 12, 0, true},
        {EncodeTime(13, 45, 0, 0), true, 1, 45, true},
        {1 + EncodeTime(2, 30, 0, 0), false, 26, 30, false},
    };
    for (const Case& c : cases) {
        int hour = -1, minute = -1;
        // Starts as the opposite of the expected flag, so the check passes only if the routine
        // sets it.
        bool pm = !c.pm;
        DecodeHourMinute(c.twelve, c.value, hour, minute, pm);
        EXPECT_EQ(hour, c.hour);
        EXPECT_EQ(minute, c.minute);
        if (c.twelve)
            EXPECT_EQ(pm, c.pm);
    }
}
