/*
 * Checks the conversions between text and numbers, dates or times, in both directions, against the
 * global FormatSettings. The fixture starts from US formats and a fixed clock, and several tests
 * switch the settings halfway to show that the same calls follow them. Most tests walk a table of
 * inputs and expected results and print the input when a case fails. Bad input is checked through
 * the Try functions returning false, through defaults, or through the raised exception and its
 * message.
 */
#include "platform/core/exception.h"
#include "platform/core/formatting.h"

#include "fixedlocale.h"
#include "qtprint.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// GoogleTest builds a new fixture for each test, so both scope members are in place before the
// body runs. useGerman overwrites the global settings, so checks that expect US texts have to come
// before it within a test.
class Formatting : public ::testing::Test
{
protected:
    void useGerman()
    {
        // The slash stands for DateSeparator and is not copied as it is: with the dot set below, 3
        // February 2001 comes out as 03.02.2001.
        FormatSettings.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        FormatSettings.DateSeparator = u'.';
        FormatSettings.DecimalSeparator = u',';
        FormatSettings.ThousandSeparator = u'.';
        FormatSettings.LongTimeFormat = QStringLiteral("hh:nn:ss");
    }
    vesktest::USFormatScope usFormats;
    // A date without a year and a year of two digits are both read relative to the current date,
    // so the clock has to stand still for their expected values to hold.
    vesktest::FixedNowScope today{EncodeDate(2025, 6, 15)};
};

} // namespace

TEST_F(Formatting, FormatFollowsTheClassLibraryRules)
{
    struct Case { const char* fmt; QVariantList args; const char* expected; };
    // Width pads with spaces, on the right after a minus sign, and never cuts a longer text.
    // Precision means zero padding for integers, so -7 with %2.2d gives -07, decimals for floats,
    // and a maximum length for strings. Negative values under %x and %u are taken as 32 bits,
    // hence FFFFFFFF and 4294967295. The star takes the width from the arguments, so 5 and 3 give
    // the 3 in five places, and 1: picks an argument by its index, counted from zero.
    const Case cases[] = {
        {"%10d|", {42}, "        42|"},
        {"%-10d|", {42}, "42        |"},
        {"%0.5d", {42}, "00042"},
        {"%2.2d", {-7}, "-07"},
        {"%d:%2.2d", {26, 5}, "26:05"},
        {"%15.5f", {3.14159265}, "        3.14159"},
        {"%f", {2.5}, "2.50"},
        {"%.0f", {2.5}, "2"},
        {"%f", {3}, "3.00"},
        {"%-20s %s", {"Open Start", "x"}, "Open Start           x"},
        {"%-20s %s", {"A category longer than twenty", "x"}, "A category longer than twenty x"},
        {"%.3s", {"abcdef"}, "abc"},
        {"%x", {255}, "FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%.4x", {10}, "000A"},
        {"%u", {-1}, "4294967295"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%e", {1.5}, "1.50000000000000E+000"},
        {"%.3e", {-12345.0}, "-1.23E+004"},
        {"%g", {0.1}, "0.1"},
        {"%*d|", {5, 3}, "    3|"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"100%%", {}, "100%"},
        {"%s", {QStringLiteral("\u00e4")}, "\u00e4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.fmt), c.args), QString::fromUtf8(c.expected)) << c.fmt;
}

TEST_F(Formatting, FormatUsesTheProgramSeparators)
{
    useGerman();
    // The text 3,50000 has seven characters, so eight spaces fill the width of 15.
    EXPECT_EQ(Format(QStringLiteral("%15.5f"), {3.5}), QStringLiteral("        3,50000"));
    EXPECT_EQ(Format(QStringLiteral("%n"), {1234.5}), QStringLiteral("1.234,50"));
}

TEST_F(Formatting, FormatRaisesOnMismatchedOrMissingArguments)
{
    // Four separate mistakes: a float for an integer letter, a second %s without an argument, an
    // unknown letter, and a percent sign with nothing after it. The last three get a string, so
    // the argument's type is not what makes them fail.
    for (const char* fmt : {"%d", "%s %s", "%q", "abc%"}) {
        QVariantList args{1.5};
        if (QByteArray(fmt) == "%s %s" || QByteArray(fmt) == "%q" || QByteArray(fmt) == "abc%")
            args = {QStringLiteral("x")};
        try {
            Format(QString::fromLatin1(fmt), args);
            // Reached only if Format returned without raising.
            ADD_FAILURE() << fmt;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Format '%1' invalid or incompatible with argument")
                                       .arg(QString::fromLatin1(fmt)));
        }
    }
}

TEST_F(Formatting, FloatToStrGivesFifteenSignificantDigits)
{
    struct Case { double value; const char* expected; };
    // The value is rounded to 15 digits before plain or exponent form is chosen: 999999999999999.5
    // becomes 1E15, while 123456789012345 still fits and stays plain. On the small side 0.0001 is
    // plain and 0.00001 turns into 1E-5.
    const Case cases[] = {
        {0, "0"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {-1.25e-7, "-1.25E-7"},
        {100, "100"},
        {9.9999999999999995, "10"},
        {999999999999999.5, "1E15"},
        {-0.000123456789012345678, "-0.000123456789012346"},
        {1.7976931348623157e308, "1.79769313486232E308"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.value), QString::fromLatin1(c.expected)) << c.expected;
    useGerman();
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1,5"));
}

TEST_F(Formatting, StrToFloatReadsTheProgramDecimalSeparatorOnly)
{
    // Spaces around the number are ignored, and digits may be absent on one side of the separator,
    // though not on both, as the lone dot below shows.
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral(" 1.5 ")), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("-.5")), -0.5);
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("2.5E3")), 2500);
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("7.")), 7);
    // The 9 is a marker: it must still be there after the loop, since a failed TryStrToFloat
    // leaves its output alone. Thousand separators are written by %n but not accepted here, so
    // 1,000 is refused.
    double value = 9;
    for (const char* bad : {"", "1,5", "1.5.2", "abc", "1e", ".", "1,000"})
        EXPECT_FALSE(TryStrToFloat(QString::fromLatin1(bad), value)) << bad;
    EXPECT_EQ(value, 9);
    EXPECT_THROW(StrToFloat(QStringLiteral("x")), Exception);
    EXPECT_EQ(StrToFloatDef(QStringLiteral("x"), 3), 3);
    useGerman();
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("1,5")), 1.5);
    // After the switch the dot is the thousand separator, and 1.5 is refused just as 1,5 was
    // before.
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1.5"), value));
}

TEST_F(Formatting, IntegerConversions)
{
    EXPECT_EQ(StrToInt(QStringLiteral("  -42")), -42);
    EXPECT_EQ(StrToInt(QStringLiteral("$FF")), 255);
    EXPECT_EQ(StrToInt(QStringLiteral("0x10")), 16);
    EXPECT_EQ(StrToIntDef(QStringLiteral("12a"), -1), -1);
    // This is 2 to the power of 32, one more than 32 bits can hold. It must give the default and
    // not wrap round to 0.
    EXPECT_EQ(StrToIntDef(QStringLiteral("4294967296"), -1), -1);
    EXPECT_EQ(StrToIntDef(QString(), 5), 5);
    EXPECT_EQ(StrToInt64(QStringLiteral("9223372036854775807")), std::numeric_limits<qint64>::max());
    try {
        StrToInt(QStringLiteral("x1"));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'x1' is not a valid integer value"));
    }
    EXPECT_EQ(IntToStr(-5), QStringLiteral("-5"));
    EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
}

TEST_F(Formatting, FormatDateTimeLetters)
{
    // Each part has a different value, so a letter that picks the wrong part shows up in the text.
    TDateTime value = EncodeDate(2001, 2, 3) + EncodeTime(14, 5, 6, 7);
    struct Case { const char* fmt; const char* expected; };
    // The letters mm mean the month, except after an hour, where they mean minutes: hh:mm gives
    // 14:05 but yyyy-mm gives 2001-02. An am/pm mark turns the hour to the 12-hour clock, 14 to 2,
    // and its own case decides between pm and PM. Quoted text is copied unchanged, and an empty
    // format acts like c.
    const Case cases[] = {
        {"c", "2/3/2001 2:05:06 PM"},
        {"", "2/3/2001 2:05:06 PM"},
        {"ddddd", "2/3/2001"},
        {"dd/mm/yy", "03/02/01"},
        {"yyyy-mm-dd hh:nn:ss.zzz", "2001-02-03 14:05:06.007"},
        {"hh:mm", "14:05"},
        {"h:mm am/pm", "2:05 pm"},
        {"h:nn A/P", "2:05 P"},
        {"mmm mmmm ddd dddd", "Feb February Sat Saturday"},
        {"t|tt", "2:05 PM|2:05:06 PM"},
        {"'mm' \"dd\" m", "mm dd 2"},
        {"dddddd", "Saturday, February 3, 2001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromLatin1(c.fmt), value), QString::fromLatin1(c.expected)) << c.fmt;
    // The c format leaves out the time when the value is exactly midnight.
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), EncodeDate(2001, 2, 3)), QStringLiteral("2/3/2001"));
    // Hour 0 is written as 12 on the 12-hour clock.
    EXPECT_EQ(FormatDateTime(QStringLiteral("h AMPM"), EncodeTime(0, 30, 0, 0)), QStringLiteral("12 AM"));
    EXPECT_EQ(DateTimeToStr(value), QStringLiteral("2/3/2001 2:05:06 PM"));
    EXPECT_EQ(DateToStr(value), QStringLiteral("2/3/2001"));
    EXPECT_EQ(TimeToStr(value), QStringLiteral("2:05:06 PM"));
    useGerman();
    EXPECT_EQ(DateTimeToStr(value), QStringLiteral("03.02.2001 14:05:06"));
}

// Formats of years, months and days only give their texts from a per-thread store of
// recent texts; each must still be the text of its own date, whichever dates share a
// place in the store, wherever a time rounds into the next day, and whatever a caller does
// to a text it got.
TEST_F(Formatting, PlainDateFormatsGiveTheTextOfEachDate)
{
    // The second member is the same format in Qt's letters, so the expected text comes from QDate
    // and not from the code under test.
    struct Case { const char* fmt; const char* qt; };
    const Case cases[] = {
        {"yyyy-mm", "yyyy-MM"},
        {"yyyy-mm-dd", "yyyy-MM-dd"},
        {"d.m.yy", "d.M.yy"},
        {"\"Q\" yyyy mm", "'Q' yyyy MM"},
    };
    const double lastMsec = (MSecsPerDay - 0.4) / MSecsPerDay; // rounds to the next midnight
    // The second pass asks for the same dates again, when texts from the first may already be
    // stored.
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases) {
            const QString fmt = QString::fromLatin1(c.fmt);
            // Steps of 7 times 13 make 91 days, which spreads the dates from about 1885 to 2006
            // and so covers values on both sides of day zero.
            for (int day = -400; day < 3000; day += 7)
                for (double time : {0.0, 0.5, lastMsec}) {
                    const double whole = EncodeDate(1900, 1, 1) + day * 13;
                    // Before day zero the time is still counted away from zero: noon on day -3 is
                    // -3.5, whereas adding the half would give -2.5, noon on day -2.
                    const TDateTime value = whole < 0 ? whole - time : whole + time;
                    const QString expected = QDateFromDateTime(value).toString(QString::fromLatin1(c.qt));
                    ASSERT_EQ(FormatDateTime(fmt, value), expected) << c.fmt << " " << value;
                }
        }
    // Less than half a millisecond before midnight, so the value rounds into 1 January and both
    // the month and the year change.
    const TDateTime newYear = EncodeDate(2023, 12, 31) + lastMsec;
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm"), newYear), QStringLiteral("2024-01"));
    QString got = FormatDateTime(QStringLiteral("yyyy-mm"), EncodeDate(2023, 12, 31));
    // Both dates give the text 2023-12. If the change reached the stored copy, the next call would
    // return it with the x.
    got += QStringLiteral("x");
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy-mm"), EncodeDate(2023, 12, 1)), QStringLiteral("2023-12"));
    // The settings' separator and names are read at each call.
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy"), EncodeDate(2023, 12, 31)), QStringLiteral("31/12/2023"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("mmm yyyy"), EncodeDate(2023, 12, 31)), QStringLiteral("Dec 2023"));
    useGerman();
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy"), EncodeDate(2023, 12, 31)), QStringLiteral("31.12.2023"));
    // Index 11 is December, as the names count from zero. The same format and date gave Dec above,
    // so a text kept from that call would be caught.
    FormatSettings.ShortMonthNames[11] = QStringLiteral("Dez");
    EXPECT_EQ(FormatDateTime(QStringLiteral("mmm yyyy"), EncodeDate(2023, 12, 31)), QStringLiteral("Dez 2023"));
}

TEST_F(Formatting, StrToDateReadsInTheShortDateOrder)
{
    EXPECT_EQ(StrToDate(QStringLiteral("12/31/2000")), EncodeDate(2000, 12, 31));
    EXPECT_EQ(StrToDate(QStringLiteral(" 1 / 2 / 2003 ")), EncodeDate(2003, 1, 2));
    EXPECT_EQ(StrToDate(QStringLiteral("3/4")), EncodeDate(2025, 3, 4)); // the current year
    // Two-digit years fall in 1975..2074 with the clock in 2025.
    EXPECT_EQ(StrToDate(QStringLiteral("1/1/74")), EncodeDate(2074, 1, 1));
    EXPECT_EQ(StrToDate(QStringLiteral("1/1/75")), EncodeDate(1975, 1, 1));
    // Four digits are taken literally, so 0099 is the year 99 and is not moved into the current
    // window of a hundred years.
    EXPECT_EQ(StrToDate(QStringLiteral("1/1/0099")), EncodeDate(99, 1, 1));
    TDateTime value = 0;
    // In turn: no text, the wrong separator, a day that February lacks, a month 13, text after the
    // date, and a single number without a second part.
    for (const char* bad : {"", "12-31-2000", "2/30/2001", "13/1/2001", "1/2/2003x", "1"})
        EXPECT_FALSE(TryStrToDate(QString::fromLatin1(bad), value)) << bad;
    try {
        StrToDate(QStringLiteral("x"));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'x' is not a valid date"));
    }
    useGerman();
    EXPECT_EQ(StrToDate(QStringLiteral("31.12.2000")), EncodeDate(2000, 12, 31));
    // The order of the letters in the format decides how the three numbers are read, while the
    // separator is still the dot.
    FormatSettings.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    EXPECT_EQ(StrToDate(QStringLiteral("2000.12.31")), EncodeDate(2000, 12, 31));
}

TEST_F(Formatting, StrToTimeAndDateTime)
{
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("14:30")), EncodeTime(14, 30, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("2:30:15 pm")), EncodeTime(14, 30, 15, 0));
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("12:00 AM")), 0);
    // The digits after the dot are a count of milliseconds and not a decimal fraction: .5 is 5 ms,
    // not half a second.
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("1:02:03.5")), EncodeTime(1, 2, 3, 5));
    TDateTime value = 0;
    // With an AM or PM mark the hour must lie in 1 to 12, so both 13:00 PM and 0:10 AM are
    // refused.
    for (const char* bad : {"25:00", "13:00 PM", "0:10 AM", "1:60", "ab"})
        EXPECT_FALSE(TryStrToTime(QString::fromLatin1(bad), value)) << bad;
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("12/31/2000 10:00 PM")),
                     EncodeDate(2000, 12, 31) + EncodeTime(22, 0, 0, 0));
    // A date without a time reads as midnight of that day.
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("12/31/2000")), EncodeDate(2000, 12, 31));
    EXPECT_THROW(StrToDateTime(QStringLiteral("12/31/2000 x")), Exception);
    // What DateTimeToStr writes reads back.
    TDateTime stamp = EncodeDate(2011, 7, 8) + EncodeTime(9, 10, 11, 0);
    // The stamp has whole seconds because the long time format writes no milliseconds, and these
    // would be lost on the way.
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(stamp)), stamp);
}

TEST_F(Formatting, SettingsFromLocale)
{
    TFormatSettings us = FormatSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.DateSeparator, u'/');
    // Qt's locale data can differ between releases, so only the leading letter is checked, which
    // is enough to fix the order of month and day.
    EXPECT_TRUE(us.ShortDateFormat.startsWith(u'm')) << qPrintable(us.ShortDateFormat);
    EXPECT_TRUE(us.LongTimeFormat.contains(QStringLiteral("AMPM"))) << qPrintable(us.LongTimeFormat);
    EXPECT_EQ(us.DecimalSeparator, u'.');

    TFormatSettings de = FormatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DateSeparator, u'.');
    EXPECT_EQ(de.DecimalSeparator, u',');
    EXPECT_EQ(de.ThousandSeparator, u'.');
    EXPECT_TRUE(de.ShortDateFormat.startsWith(u'd')) << qPrintable(de.ShortDateFormat);
    // The locale's own dots must have become slashes, the placeholder for DateSeparator. Otherwise
    // a later change of the separator would not show in the dates.
    EXPECT_FALSE(de.ShortDateFormat.contains(u'.')) << qPrintable(de.ShortDateFormat);
    EXPECT_EQ(de.LongTimeFormat, QStringLiteral("hh:nn:ss"));

    TFormatSettings c = FormatSettingsFromLocale(QLocale::c());
    EXPECT_EQ(c.ShortDateFormat, QStringLiteral("m/d/yyyy"));
    // DateToStr reads the global settings, so the German ones are put there first. The two dots
    // counted below then show that each placeholder was replaced.
    FormatSettings = de;
    EXPECT_EQ(DateToStr(EncodeDate(2001, 2, 3)).count(u'.'), 2);
}
