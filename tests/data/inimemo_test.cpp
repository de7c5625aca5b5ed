/*
 * Checks TIniMemo, which reads and writes INI text kept in one of three places: the Lines list
 * alone, a memo field of a table row, or a file. The text tests fill Lines by hand and compare
 * whole line lists, which pins down both the values read and the place where each write lands. The
 * memo tests put the row into editing before Save and post it afterwards. The file tests compare
 * what is on disk and call Refresh where an object must give up the text it has cached. One test
 * starts several helper processes that write the same file at once.
 */
#include "data/inimemo.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/table.h"

#include "fixedlocale.h"
#include "testenv.h"

#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QStringList TextLines(std::initializer_list<const char*> lines)
{
    QStringList result;
    for (const char* l : lines)
        result.append(QString::fromUtf8(l));
    return result;
}

// With TextOnly set, the object works on Lines as given and needs neither a field nor a file. A
// plain TIniMemo without these raises on the first read, as ReadWithoutFieldOrTextRaises shows.
struct TextMemo : TIniMemo
{
    explicit TextMemo(QStringList lines = {})
    {
        TextOnly = true;
        Lines = std::move(lines);
    }
};

// Line breaks come back as they are on disk, since the file is not opened in text mode. A file
// that cannot be opened gives a null string, which compares equal to an empty one. The bytes are
// taken as UTF-8, so the test of the older encoding reads them raw instead.
QString ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Overwrites the file in place, as another program might, without going through TIniMemo. The file
// is closed on return, so a reader created next finds the full text.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(IniMemoRead, ValuesByTheTextRules)
{
    TextMemo ini(TextLines({
        "[Main]",
        "Plain=abc",
        "Quoted='q v'",
        "HalfQuoted='open",
        "Lone='",
        "MixedCase=1",
        " Indented=no",
        "Spaced =no",
        "Empty=",
        "Word=True",
        "Neg=-1",
        "Hex=$1F",
        "Dup=first",
        "Dup=second",
        "Eq=a=b",
        "[Broken",
        "After=broken header ends the section",
        "[main]",
        "Plain=second section of the same name",
    }));
    struct Case { const char* key; const char* expected; };
    // One outer pair of quotes is stripped, an opening quote alone stays, and a value that is just
    // one quote reads as empty. A line led by a blank is no key, and a blank before "=" belongs to
    // the key, so "Spaced" is not found. The value starts after the first "=", and the first of
    // two equal keys wins. "[Broken" is no section, yet it ends [Main], which hides "After".
    const Case cases[] = {
        {"Plain", "abc"},
        {"Quoted", "q v"},
        {"HalfQuoted", "'open"},
        {"Lone", ""},
        {"mixedcase", "1"},
        {"Indented", "<default>"},
        {"Spaced", "<default>"},
        {"Empty", ""},
        {"Dup", "first"},
        {"Eq", "a=b"},
        {"After", "<default>"},
        {"Missing", "<default>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadString("MAIN", QString::fromUtf8(c.key), "<default>"), QString::fromUtf8(c.expected))
            << c.key;
    }
    EXPECT_EQ(ini.ReadString("Nowhere", "Plain", "d"), "d");

    // An empty or non-numeric value gives the default, as a missing key does. The "$" marks hex:
    // $1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger("Main", "Empty", 5), 5);
    EXPECT_EQ(ini.ReadInteger("Main", "Word", 5), 5);
    EXPECT_EQ(ini.ReadInteger("Main", "Neg", 5), -1);
    EXPECT_EQ(ini.ReadInteger("Main", "Hex", 5), 31);
    EXPECT_TRUE(ini.ReadBool("Main", "Neg", false));
    EXPECT_TRUE(ini.ReadBool("Main", "MixedCase", false));
    // "True" is not a number, so the default decides. It is read with both defaults to show that
    // the word itself has no effect.
    EXPECT_TRUE(ini.ReadBool("Main", "Word", true));
    EXPECT_FALSE(ini.ReadBool("Main", "Word", false));
    EXPECT_FALSE(ini.ReadBool("Main", "Empty", false));

    EXPECT_EQ(ini.FindSection("main"), 0);
    EXPECT_EQ(ini.FindSection("Broken"), -1);
    EXPECT_EQ(ini.FindSection("Other"), -1);
}

TEST(IniMemoRead, SectionListings)
{
    TextMemo ini(TextLines({
        "[A]",
        "'k1'=v",
        "free text",
        "",
        " indented",
        "k2=x=y",
        "[B]",
    }));
    // The old entry shows that the list is cleared first, also when the section is empty or
    // missing.
    QStringList list{"stale"};
    ini.ReadSection("a", list);
    // Keys come without their quotes, and a line without "=" is listed whole. Empty and indented
    // lines are skipped.
    EXPECT_EQ(list, TextLines({"k1", "free text", "k2"}));
    ini.ReadSectionLines("A", list);
    // The same lines are picked as in ReadSection, but each is given unchanged, with quotes and
    // value.
    EXPECT_EQ(list, TextLines({"'k1'=v", "free text", "k2=x=y"}));
    ini.ReadSection("B", list);
    EXPECT_TRUE(list.isEmpty());
    ini.ReadSection("Missing", list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(IniMemoRead, NumberTextAndDateTime)
{
    vesktest::USFormatScope usFormats;
    TextMemo ini(TextLines({"[N]", "Comma=1,5", "Date=12/31/2000", "Word=abc"}));
    EXPECT_EQ(ini.ReadNumberText("N", "Comma", ""), "1.5");
    FormatSettings.DecimalSeparator = QLatin1Char(',');
    // The stored text is still "1,5"; the result follows the separator set at the time of the
    // read.
    EXPECT_EQ(ini.ReadNumberText("N", "Comma", ""), "1,5");
    FormatSettings = USFormatSettings();
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("N", "Date", 0), EncodeDate(2000, 12, 31));
    // A key that exists but holds no date gives 0, not the default of 7. The default serves
    // missing keys.
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("N", "Word", 7), 0);
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("N", "Missing", EncodeDate(2001, 2, 3)), EncodeDate(2001, 2, 3));
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("N", "Missing", 0), 0);
}

TEST(IniMemoWrite, FirstWriteIntoEmptyText)
{
    TextMemo ini;
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
    ini.WriteBool("S", "K", true);
    // In a text or memo, true is stored as -1; the file back end writes 1. ReadBool takes both.
    EXPECT_EQ(ini.Lines, TextLines({"[S]", "K=-1"}));
    EXPECT_TRUE(ini.ReadBool("S", "K", false));
    ini.WriteBool("S", "K", false);
    EXPECT_EQ(ini.Lines, TextLines({"[S]", "K=0"}));
}

TEST(IniMemoWrite, PlacementOfNewKeysAndSections)
{
    TextMemo ini(TextLines({"[A]", "a1=1", "", "[Empty]", "[B]", "b1=1"}));
    ini.WriteString("A", "a2", "2");       // above the empty line before [Empty]
    ini.WriteString("empty", "e1", "x");   // directly below its own header
    ini.WriteString("B", "b2", "2");       // last section: at the end
    ini.WriteString("b", "B1", "changed"); // replaced in place, key spelling of the caller
    ini.WriteString("New", "n", "1");      // new section after one empty line
    EXPECT_EQ(ini.Lines, TextLines({"[A]", "a1=1", "a2=2", "", "[Empty]", "e1=x", "[B]", "B1=changed",
                                    "b2=2", "", "[New]", "n=1"}));
    EXPECT_EQ(ini.ReadString("New", "N", ""), "1");
    // The earlier writes added lines above, so the position must follow them: nine lines and one
    // empty line stand before [New], which makes its index 10.
    EXPECT_EQ(ini.FindSection("NEW"), 10);

    ini.WriteFloat("F", "f", 1.5);
    // The decimal comma is turned into a point before the text is stored.
    ini.WriteNumberText("F", "t", "2,25");
    ini.WriteInteger("F", "i", -42);
    EXPECT_EQ(ini.ReadString("F", "f", ""), "1.5");
    EXPECT_EQ(ini.ReadString("F", "t", ""), "2.25");
    EXPECT_EQ(ini.ReadInteger("F", "i", 0), -42);
}

TEST(IniMemoWrite, EraseSection)
{
    TextMemo ini(TextLines({"[A]", "a=1", "", "[B]", "b=1", "", "[C", "c=1", "[D]", "d=1"}));
    ini.EraseSection("b");
    // The empty line below [B] goes with it. The broken header "[C" ends the section, so that line
    // and the key under it stay.
    EXPECT_EQ(ini.Lines, TextLines({"[A]", "a=1", "", "[C", "c=1", "[D]", "d=1"}));
    EXPECT_EQ(ini.FindSection("D"), 5);
    // Erasing a section that is not there changes nothing and does not raise.
    ini.EraseSection("Missing");
    EXPECT_EQ(ini.Lines.size(), 7);
    ini.EraseSection("A");
    EXPECT_EQ(ini.Lines, TextLines({"[C", "c=1", "[D]", "d=1"}));
}

TEST(IniMemoWrite, TextLists)
{
    TextMemo ini(TextLines({"[L]", "old=1", "", "[Next]", "x=1"}));
    // Both kinds of line break split the list. Blanks and breaks at the very end of the text are
    // cut first, so "three=3 " loses its last blank, while the one leading " two" stays. The
    // section is replaced as a whole, which also removes "old".
    ini.WriteLines("L", "one\r\n two\nthree=3 \r\n\r\n  \n");
    QStringList list;
    ini.ReadLines("L", list);
    EXPECT_EQ(list, TextLines({"one", " two", "three=3"}));
    EXPECT_EQ(ini.ReadString("L", "old", "gone"), "gone");
    EXPECT_EQ(ini.ReadString("Next", "x", ""), "1");

    // A list with nothing in it removes the section instead of storing a count of 0.
    for (const char* empty : {"", "  \r\n \n"}) {
        ini.WriteLines("L", QString::fromUtf8(empty));
        EXPECT_EQ(ini.FindSection("L"), -1);
        ini.ReadLines("L", list);
        EXPECT_TRUE(list.isEmpty());
    }

    TextMemo gaps(TextLines({"[G]", "Lines=3", "0=a", "2=c"}));
    gaps.ReadLines("G", list);
    // A missing number inside the count gives an empty item, so the items after it keep their
    // positions.
    EXPECT_EQ(list, TextLines({"a", "", "c"}));
}

// A value holding line breaks must not become header or key lines of its own.
TEST(IniMemoWrite, LineBreaksStayInsideTheValue)
{
    TextMemo ini(TextLines({"[A]", "a=1", "", "[B]", "b=1"}));
    // Each break becomes one blank, with "\r\n" counting as one. The value therefore stays on a
    // single line and the real [B] keeps its own b.
    ini.WriteString("A", "v", "x\r\n[B]\r\nb=hijacked\ny\rz");
    // Names are flattened the same way, so the section is stored as "A [X" and the key as "k b".
    ini.WriteString("A\n[X", "k\r\nb", "1");
    EXPECT_EQ(ini.ReadString("B", "b", ""), "1");
    EXPECT_EQ(ini.ReadString("A", "v", ""), "x [B] b=hijacked y z");
    // Index 4 is the old 3 plus the one line added for v; a break left in the value would have
    // pushed [B] further down or found a false one first.
    EXPECT_EQ(ini.FindSection("B"), 4);
    EXPECT_EQ(ini.ReadString("A [X", "k b", ""), "1");
}

// Every value reads back exactly as it was written, quotes included; names the line
// format cannot hold are refused before anything is written.
TEST(IniMemoWrite, ValuesRoundTripAndUnstorableNamesAreRefused)
{
    TextMemo ini;
    // Reading strips one outer pair of quotes, so values that carry quotes of their own are the
    // hard ones here. The others look like headers, key lines or indented lines once they stand
    // alone.
    const char* values[] = {"'open'", "'", "''", "'a", "b'", "[$Today]", "[$x", "=", "a=b", " lead", ""};
    const int count = int(std::size(values));
    for (int i = 0; i < count; ++i)
        ini.WriteString("S", "k" + QString::number(i), QString::fromUtf8(values[i]));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(ini.ReadString("S", "k" + QString::number(i), "?"), QString::fromUtf8(values[i])) << values[i];
    ini.WriteLines("L", "'quoted'\nplain\n'");
    QStringList list;
    ini.ReadLines("L", list);
    EXPECT_EQ(list, TextLines({"'quoted'", "plain", "'"}));

    // This copy shows that a refused write leaves nothing behind, not even the header of a new
    // section.
    const QStringList before = ini.Lines;
    struct Bad { const char* section; const char* key; const char* why; };
    // Each name would be misread later: "]" ends a header early, "=" ends a key early, a leading
    // "[" turns the line into a header, and a leading blank keeps it from being read as a key.
    const Bad bad[] = {
        {"A]B", "k", "holds \"]\""}, {"S", "a=b", "holds \"=\""}, {"S", "[x", "starts with \"[\""},
        {"S", " x", "starts with \" \""},
    };
    for (const Bad& b : bad) {
        try {
            ini.WriteString(QString::fromUtf8(b.section), QString::fromUtf8(b.key), "v");
            ADD_FAILURE() << b.section << " " << b.key << " was written";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(b.why))) << e.what();
        }
    }
    EXPECT_THROW(ini.WriteLines("A]B", "x"), Exception);
    EXPECT_EQ(ini.Lines, before);
}

// A count in the text is trusted no further than the lines the section holds.
TEST(IniMemoRead, HugeCountReadsOnlyWhatTheSectionHolds)
{
    TextMemo ini(TextLines({"[G]", "Lines=2147483647", "0=a", "2=c", "[H]", "Lines=-5", "0=x"}));
    QStringList list;
    ini.ReadLines("G", list);
    // The section holds three key lines, so the result ends after numbers 0 to 2, and the missing
    // 1 is an empty item. A negative count gives no items.
    EXPECT_EQ(list, TextLines({"a", "", "c"}));
    ini.ReadLines("H", list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(ini.SectionKeyCount("G"), 3);
    EXPECT_EQ(ini.SectionKeyCount("Missing"), 0);
    EXPECT_EQ(ini.SectionCount(), 2);
}

// A text that holds one section twice loses both copies.
TEST(IniMemoWrite, EraseSectionRemovesEveryCopy)
{
    TextMemo ini(TextLines({"[A]", "a=1", "[B]", "b=1", "[a]", "a=2", "", "[C]", "c=1"}));
    ini.EraseSection("A");
    // The empty line after the second copy goes as well, so [C] follows b=1 directly and is found
    // at index 2.
    EXPECT_EQ(ini.Lines, TextLines({"[B]", "b=1", "[C]", "c=1"}));
    EXPECT_EQ(ini.ReadString("A", "a", "gone"), "gone");
    EXPECT_EQ(ini.FindSection("C"), 2);
}

// A long text list is written as one new section at the end (its speed is measured by
// bench/inimemo_bench.cpp).
TEST(IniMemoWrite, LongListsAreWrittenAtOnce)
{
    TextMemo ini(TextLines({"[Before]", "x=1"}));
    QStringList items;
    for (int i = 0; i < 65536; ++i)
        items << QString::number(i * 7);
    ini.WriteLines("Big", items.join(u'\n'));
    QStringList list;
    ini.ReadLines("Big", list);
    EXPECT_EQ(list, items);
    // Index 2 is the empty line that separates the new section from [Before]; the header and the
    // count follow it.
    EXPECT_EQ(ini.Lines.at(2), "");
    EXPECT_EQ(ini.Lines.at(3), "[Big]");
    EXPECT_EQ(ini.Lines.at(4), "Lines=65536");
}

TEST(IniMemoMemo, ReadWithoutFieldOrTextRaises)
{
    TIniMemo ini;
    try {
        // Even a read with a default raises here: with no text to look in, a quiet default would
        // hide that the field was not set.
        ini.ReadString("S", "K", "");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Memo field is not assigned.");
    }
    EXPECT_THROW(ini.Load(), Exception);
    EXPECT_THROW(ini.Save(), Exception);
}

// --- Memo back end on a table row ------------------------------------------------

namespace {

// A local database with one table "Memos" (ID_ integer key, Info_ memo) and one row.
struct MemoTable
{
    QString dir = vesktest::newTempDir("memo");
    TTable table;

    // Creates the table, adds the one row and posts it. The table is left open but not in editing,
    // so a test must call Edit before it saves into the field.
    explicit MemoTable(const QString& text = QString())
    {
        table.SetDatabaseName(dir);
        table.SetTableName("Memos");
        table.FieldDefs().Add("ID_", ftInteger, 0, true);
        table.FieldDefs().Add("Info_", ftMemo);
        table.IndexDefs().Add("", "ID_", ixPrimary);
        table.CreateTable();
        table.Open();
        table.Append();
        table.FieldByName("ID_")->SetAsInteger(1);
        // A null text leaves the memo field unset, which is how the default argument gives a row
        // without any text.
        if (!text.isNull())
            table.FieldByName("Info_")->SetAsString(text);
        table.Post();
    }
    // The tests keep this pointer in MemoField, so they declare the MemoTable before the TIniMemo;
    // the table is then destroyed last.
    TField* Info() { return table.FieldByName("Info_"); }
};

} // namespace

TEST(IniMemoMemo, LoadTidiesBlankLines)
{
    MemoTable t("\r\n\r\n[A]\r\nk=1\r\n\r\n\r\n\r\n[B]\r\n");
    TIniMemo ini;
    ini.MemoField = t.Info();
    EXPECT_EQ(ini.ReadString("A", "k", ""), "1");
    // Empty lines at the top are dropped and the three before [B] shrink to one. The position of
    // [B] is counted in this tidied text.
    EXPECT_EQ(ini.Lines, TextLines({"[A]", "k=1", "", "[B]"}));
    EXPECT_EQ(ini.FindSection("B"), 3);
}

TEST(IniMemoMemo, EmptyMemoGivesDefaultsAndSavesTwoLines)
{
    MemoTable t;
    TIniMemo ini;
    ini.MemoField = t.Info();
    // A field without text counts as an empty text and gives the default, unlike a missing field,
    // which raises.
    EXPECT_EQ(ini.ReadInteger("S", "K", 9), 9);
    ini.WriteBool("S", "K", true);
    t.table.Edit();
    ini.Save();
    t.table.Post();
    // Each line is stored with "\r\n" after it, the last one included.
    EXPECT_EQ(t.Info()->AsString(), "[S]\r\nK=-1\r\n");
}

// Saving into a row that is only browsed used to drop the text without a word.
TEST(IniMemoMemo, SaveOutsideEditingFailsLoudly)
{
    MemoTable t("[S]\r\nK=old\r\n");
    TIniMemo ini;
    ini.MemoField = t.Info();
    ini.WriteString("S", "K", "new");
    EXPECT_THROW(ini.Save(), Exception);
    EXPECT_EQ(t.Info()->AsString(), "[S]\r\nK=old\r\n");
    EXPECT_EQ(ini.ReadString("S", "K", ""), "new"); // the text is still in Lines

    // The second Save needs no new write: the refused one left the changed text in Lines.
    t.table.Edit();
    ini.Save();
    t.table.Post();
    EXPECT_EQ(t.Info()->AsString(), "[S]\r\nK=new\r\n");
}

TEST(IniMemoMemo, LoadSeesAnotherUsersChange)
{
    MemoTable t("[S]\r\nK=1\r\n");
    TIniMemo ini;
    ini.MemoField = t.Info();
    EXPECT_EQ(ini.ReadString("S", "K", ""), "1");

    // A second table object on the same folder plays the other user. It edits and posts the row
    // while the first object still holds the text it read.
    TTable other;
    other.SetDatabaseName(t.dir);
    other.SetTableName("Memos");
    other.Open();
    ASSERT_TRUE(other.FindKey({1}));
    other.Edit();
    other.FieldByName("Info_")->SetAsString("[S]\r\nK=2\r\n");
    other.Post();
    other.Close();

    EXPECT_EQ(ini.ReadString("S", "K", ""), "1"); // read once, kept
    // The test refreshes nothing on its own table, so Load alone has to bring in the row's new
    // text.
    ini.Load();
    EXPECT_EQ(ini.ReadString("S", "K", ""), "2");
}

// --- File back end ----------------------------------------------------------------

TEST(IniMemoFile, WritesReadsAndBooleans)
{
    const QString path = vesktest::newTempDir("ini") + "/VeskSys.ini";
    // The file does not exist yet; the first write creates it.
    TIniMemo ini(path);
    EXPECT_TRUE(ini.IsFileBackEnd());
    ini.WriteBool("Settings", "Flag", true);
    ini.WriteBool("Settings", "Off", false);
    ini.WriteString("Other", "Name", "x");
    // Each write is in the file as soon as it returns, with no call to Save. Booleans are stored
    // as 1 and 0 here, and an empty line separates the sections.
    EXPECT_EQ(ReadFile(path), "[Settings]\r\nFlag=1\r\nOff=0\r\n\r\n[Other]\r\nName=x\r\n");
    EXPECT_TRUE(ini.ReadBool("Settings", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("Settings", "Off", true));

    ini.WriteLines("Other", "l1\nl2");
    QStringList list;
    ini.ReadLines("Other", list);
    EXPECT_EQ(list, TextLines({"l1", "l2"}));
    ini.EraseSection("Settings");
    // WriteLines replaced the whole section, so Name is gone, and erasing [Settings] also took the
    // empty line below it.
    EXPECT_EQ(ReadFile(path), "[Other]\r\nLines=2\r\n0=l1\r\n1=l2\r\n");
}

TEST(IniMemoFile, KeepsLineBreaksAndPermissions)
{
    const QString path = vesktest::newTempDir("ini") + "/Unix.ini";
    WriteFile(path, "[A]\na=1\n");
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup;
    ASSERT_TRUE(QFile::setPermissions(path, perms));
    TIniMemo ini(path);
    ini.WriteString("A", "b", "2");
    // The added line ends in "\n" like the rest of the file, not in the "\r\n" a new file gets.
    EXPECT_EQ(ReadFile(path), "[A]\na=1\nb=2\n");
    // Replacing the file keeps it readable and writable for the other users of the share.
    const auto mask = perms | QFile::ReadOther | QFile::WriteOther;
    // QFile::permissions can also report flags for the current user, which were not set above, so
    // they are masked out. The bits for others stay in the mask, and access that appears there
    // fails the check.
    EXPECT_EQ(QFile::permissions(path) & mask, perms);
}

TEST(IniMemoFile, OtherWritersAreSeenAfterRefresh)
{
    const QString path = vesktest::newTempDir("ini") + "/VeskSys.ini";
    WriteFile(path, "[Notify]\r\nUpdated=1\r\n");
    // Two objects on one path stand for two programs, each with its own cached text.
    TIniMemo reader(path);
    TIniMemo writer(path);
    EXPECT_EQ(reader.ReadString("Notify", "Updated", ""), "1");
    writer.WriteString("Notify", "Updated", "2");
    EXPECT_EQ(reader.ReadString("Notify", "Updated", ""), "1"); // cached until refreshed
    reader.Refresh();
    EXPECT_EQ(reader.ReadString("Notify", "Updated", ""), "2");

    // A write edits the file as it is on disk, not the writer's older cached copy.
    reader.WriteString("Notify", "Reader", "r");
    // The writer has not read since its own write, so this read takes the file as it now is, with
    // both changes in it.
    EXPECT_EQ(writer.ReadString("Notify", "Updated", ""), "2");
    EXPECT_EQ(writer.ReadString("Notify", "Reader", ""), "r");
}

// A file read again after a refresh is parsed only when it changed; every change is seen,
// those written in place with the same size included, both at once after the read and
// once the file's times lie in the past.
TEST(IniMemoFile, ChangesInPlaceAreSeenAfterRefresh)
{
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "file written long ago" : "file written just now");
        const QString path = vesktest::newTempDir("ini") + "/VeskSys.ini";
        WriteFile(path, "[Notify]\r\nUpdated=1\r\n");
        // The pause puts the file's time clearly before the first read, which gives the settled
        // case. Without it the read follows the write at once.
        if (settled)
            QThread::msleep(100);
        TIniMemo reader(path);
        EXPECT_EQ(reader.ReadString("Notify", "Updated", ""), "1");
        // A refresh with no change on disk must still give the same value.
        reader.Refresh();
        EXPECT_EQ(reader.ReadString("Notify", "Updated", ""), "1");
        // Both values are one character long, so the file's size stays the same and cannot show
        // the change.
        for (const char* value : {"2", "3"}) {
            WriteFile(path, QByteArray("[Notify]\r\nUpdated=") + value + "\r\n");
            reader.Refresh();
            EXPECT_EQ(reader.ReadString("Notify", "Updated", ""), value);
        }
    }
}

TEST(IniMemoFile, MissingFileRaisesAndIsRetried)
{
    const QString path = vesktest::newTempDir("ini") + "/Late.ini";
    TIniMemo ini(path);
    // The default covers a missing key, not a missing file. The failure is not remembered either:
    // once the file exists, the next read works without a Refresh.
    EXPECT_THROW(ini.ReadString("S", "K", "d"), Exception);
    WriteFile(path, "[S]\nK=v\n");
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "v");
}

TEST(IniMemoFile, UnwritableDirectoryRaises)
{
    TIniMemo ini(vesktest::newTempDir("ini") + "/no/such/dir/x.ini");
    try {
        ini.WriteString("S", "K", "v");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The check covers the start of the message, as the rest varies with the temp directory.
        EXPECT_TRUE(e.Message().startsWith("Unable to write to ")) << e.what();
    }
}

TEST(IniMemoFile, LineBreakInValueKeepsLaterSections)
{
    const QString path = vesktest::newTempDir("ini") + "/VeskSys.ini";
    TIniMemo ini(path);
    ini.WriteString("A", "a", "1");
    ini.WriteString("B", "b", "1");
    ini.WriteString("A", "v", "x\n[B]\nb=2");
    // A new object has nothing cached, so these reads show what really reached the file.
    TIniMemo fresh(path);
    EXPECT_EQ(fresh.ReadString("B", "b", ""), "1");
    EXPECT_EQ(fresh.ReadString("A", "v", ""), "x [B] b=2");
}

// Several programs write one shared file at once: every key each of them wrote is there
// afterwards (no lost read-modify-write), and the text always parses completely.
TEST(IniMemoFile, ConcurrentWritersLoseNothing)
{
    const QString path = vesktest::newTempDir("ini") + "/VeskSys.ini";
    const int writers = 4;
    const int keys = 40;
    // The processes are held by pointer because a QProcess can be neither copied nor moved. All of
    // them are started before the first wait, so that their writes overlap.
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int w = 0; w < writers; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        // The helper writes its own section and its key in [Shared], and after every step it reads
        // back all the keys it wrote so far. It ends with code 1 when one is lost, so a loss that
        // a later write would cover up is still noticed.
        p->start(vesktest::helperProgram("data", "inimemo"),
                 {"write", path, QString::number(w), QString::number(keys)});
        procs.push_back(std::move(p));
    }
    for (auto& p : procs) {
        // Waits up to two minutes for each process; the ASSERT ends the test when one hangs.
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
    TIniMemo ini(path);
    for (int w = 0; w < writers; ++w) {
        const QString section = QStringLiteral("Writer%1").arg(w);
        for (int k = 0; k < keys; ++k)
            EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("Key%1").arg(k), -1), k) << section.toStdString();
        // All writers share this section, each with a key named after its own section. The last
        // number written is keys - 1, here 39.
        EXPECT_EQ(ini.ReadInteger("Shared", section, -1), keys - 1);
    }
    // No temporary file may be left next to the shared one when the writers are done.
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
}

// A shared file written by an older desktop holds Windows-1252 text: it reads in that
// encoding, and a write keeps it there, leaving the bytes of every other line as they were.
TEST(IniMemoFile, LegacyEncodingIsReadAndKept)
{
    const QString path = vesktest::newTempDir("ini") + "/Legacy.ini";
    // The literal is split because a hex escape takes in every hex digit that follows: "\x93caf"
    // would be read as one number. The bytes 81 and 8D have no character in Windows-1252, so they
    // show that untouched lines are kept byte for byte.
    const QByteArray legacy("[Names]\r\nCity=M\xfcnchen\r\nQuote=\x93" "caf\xe9\x94 \x80" "5\r\nOdd=\x81\x8d\r\n");
    WriteFile(path, legacy);
    TIniMemo ini(path);
    EXPECT_EQ(ini.ReadString("Names", "City", ""), QString::fromUtf8("München"));
    EXPECT_EQ(ini.ReadString("Names", "Quote", ""), QString::fromUtf8("\u201Ccafé\u201D €5"));
    ini.WriteString("Names", "Street", QString::fromUtf8("Straße"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares raw bytes: the sharp s must be the single byte DF, as in the rest of the file, not
    // the two bytes of UTF-8.
    EXPECT_EQ(f.readAll(), legacy + QByteArray("Street=Stra\xdf" "e\r\n"));
    f.close();
    // A character the file's encoding cannot hold is refused, and the file stays as it was.
    EXPECT_THROW(ini.WriteString("Names", "Han", QString::fromUtf8("漢")), Exception);
    // Read again from disk, since the refused write must not have changed or shortened the file.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), legacy + QByteArray("Street=Stra\xdf" "e\r\n"));
    f.close();

    // A UTF-8 file stays UTF-8.
    const QString modern = vesktest::newTempDir("ini") + "/Modern.ini";
    WriteFile(modern, "[A]\r\nCity=M\xc3\xbcnchen\r\n");
    TIniMemo utf(modern);
    utf.WriteString("A", "Han", QString::fromUtf8("漢"));
    EXPECT_EQ(ReadFile(modern), QString::fromUtf8("[A]\r\nCity=München\r\nHan=漢\r\n"));
}

TEST(IniMemoDateTimeText, StoredMomentsShowInTheProgramsFormat)
{
    vesktest::USFormatScope us;
    TextMemo ini(TextLines({"[Database Admin]", "LastBackup=36892.5", "LastCompact=1/2/2001", "Zero=0",
                            "Word=never", "Empty="}));
    struct Case { const char* key; const char* def; const char* expected; };
    // Day 36892 is 1/1/2001, so .5 shows as noon and .25 as 6 AM. A zero or a word is shown as
    // stored. An empty value stays empty although a default is given, and a default that is used
    // is formatted like a stored value.
    const Case cases[] = {
        {"LastBackup", "", "1/1/2001 12:00:00 PM"},
        {"LastCompact", "", "1/2/2001 12:00:00 AM"},
        {"Zero", "", "0"},
        {"Word", "", "never"},
        {"Empty", "x", ""},
        {"Missing", "", ""},
        {"Missing", "36892.25", "1/1/2001 6:00:00 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Starts with other text, so a case that should give an empty result fails if the call
        // leaves the variable alone.
        QString text = QStringLiteral("stale");
        ini.ReadDateTimeText(QStringLiteral("Database Admin"), QString::fromLatin1(c.key), text, QString::fromLatin1(c.def));
        EXPECT_EQ(text, QString::fromLatin1(c.expected));
    }
}

TEST(IniMemoFile, GatheredWritesReachTheFileAtOnce)
{
    const QString dir = vesktest::newTempDir("gather");
    struct Case
    {
        bool fromEmpty, commit;
        const char* file;
    };
    // Gathering from empty replaces the whole file on commit, so [Old] is lost. Gathering from the
    // file's text adds to it, and a discard leaves the file as it was.
    const Case cases[] = {
        {true, true, "[Table]\r\nSortOrFilter=1\r\nRange=0\r\n"},
        {false, true, "[Old]\r\nKey=1\r\n\r\n[Table]\r\nSortOrFilter=1\r\nRange=0\r\n"},
        {true, false, "[Old]\r\nKey=1\r\n"},
    };
    // Files written a while before they are read, so the reader may keep their text.
    for (size_t i = 0; i < std::size(cases); ++i)
        WriteFile(dir + QStringLiteral("/view%1.zvl").arg(i), "[Old]\r\nKey=1\r\n");
    QThread::msleep(100);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file);
        const QString path = dir + QStringLiteral("/view%1.zvl").arg(i);
        TIniMemo ini(path);
        // Reads once before gathering, so the object already holds the file's text when
        // BeginGather has to set it aside or build on it.
        EXPECT_EQ(ini.ReadString("Old", "Key", ""), "1");
        ini.BeginGather(c.fromEmpty);
        EXPECT_TRUE(ini.Gathering());
        ini.WriteBool("Table", "SortOrFilter", true);
        ini.WriteBool("Table", "Range", false);
        // Reads see the gathered text; the file is untouched until the commit.
        EXPECT_TRUE(ini.ReadBool("Table", "SortOrFilter", false));
        EXPECT_EQ(ini.ReadString("Old", "Key", "gone"), c.fromEmpty ? "gone" : "1");
        EXPECT_EQ(ReadFile(path), "[Old]\r\nKey=1\r\n");
        if (c.commit)
            ini.CommitGathered();
        else
            ini.DiscardGathered();
        EXPECT_FALSE(ini.Gathering());
        EXPECT_EQ(ReadFile(path), QString::fromLatin1(c.file));
        // Reads see the file again, not the gathered text.
        EXPECT_EQ(ini.ReadBool("Table", "SortOrFilter", false), c.commit);
    }
    // A folder that does not exist: the commit says so.
    TIniMemo missing(vesktest::newTempDir("gather") + "/no/such/view.zvl");
    missing.BeginGather(true);
    missing.WriteString("A", "B", "C");
    EXPECT_THROW(missing.CommitGathered(), Exception);
    // A failed commit ends the gathering too, so the object does not stay in that state.
    EXPECT_FALSE(missing.Gathering());
}

// A file cut in the middle of its last line is told from a whole file whose last line only
// lacks its line break (as an editor or a script may write it), and a file holding a NUL
// byte (a tail the system filled with zeros) counts as cut.
TEST(IniMemoRead, AFileCutInALineIsToldFromAWholeLastLine)
{
    // A last line without its break is whole if it is a closed header, starts with a blank, or has
    // a key before its "=". The NUL is added as a QByteArray of its own, because one written
    // inside a literal would end the text there.
    const struct
    {
        const char* name;
        QByteArray text;
        bool cut;
    } cases[] = {
        {"empty", "", false},
        {"ends with its line break", "[A]\r\nk=v\r\n", false},
        {"a whole key line without its break", "[A]\r\nk=v", false},
        {"a key with an empty value without its break", "[A]\r\nk=", false},
        {"a whole header without its break", "[A]\r\nk=v\r\n[B]", false},
        {"a blank-led line without its break", "[A]\r\nk=v\r\n  x", false},
        {"cut in a key", "[A]\r\nke", true},
        {"cut in a header", "[A]\r\nk=v\r\n[B", true},
        {"a line without a key", "[A]\r\n=v", true},
        {"a NUL byte after a line", "[A]\r\nk=v\r\n" + QByteArray(1, '\0'), true},
        {"a NUL byte in a whole last line", "[A]\r\nCount=3" + QByteArray(1, '\0'), true},
    };
    const QString path = vesktest::newFile(QStringLiteral("cut.ini"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        // The same path is used for every case, so each one needs a new object that has cached
        // nothing.
        TIniMemo memo(path);
        EXPECT_EQ(memo.EndsMidLine(), c.cut);
    }
    TIniMemo memo;
    memo.TextOnly = true;
    memo.Lines = QStringList{"[A]", "ke"};
    // The same half line in a text that does not come from a file is not reported as cut.
    EXPECT_FALSE(memo.EndsMidLine());
}

// Many reads of the keys of a long section find each key without searching the section
// again, the first line of a key winning as always, and see the text's changes.
TEST(IniMemoRead, KeysOfALongSectionAreFoundThroughAnIndex)
{
    TIniMemo memo;
    memo.TextOnly = true;
    // Room for the 200004 lines built here and the one that is added further down.
    memo.Lines.reserve(200005);
    memo.Lines << QStringLiteral("[Long]");
    for (int i = 0; i < 200000; ++i)
        memo.Lines << QStringLiteral("Key%1=%1").arg(i);
    memo.Lines << QStringLiteral("key5=second") << QStringLiteral("[Next]") << QStringLiteral("Key5=next");
    vesktest::CpuClock clock;
    clock.start();
    // The highest key asked for is 19999 * 7 = 139993, so every one exists. The spelling differs
    // in case from the stored one, for section and key alike.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(memo.ReadInteger(QStringLiteral("long"), QStringLiteral("KEY%1").arg(i * 7), -1), i * 7);
    // A search from the top of the section would pass about 1.4 billion lines in these 20000
    // reads, so the limit is met only if the keys are looked up another way.
    EXPECT_LT(clock.elapsed(), 3000);
    // "key5=second" at the end of the section must not replace the first Key5, and the Key5 in
    // [Next] must be kept apart from both.
    EXPECT_EQ(memo.ReadString(QStringLiteral("Long"), QStringLiteral("key5"), QString()), QStringLiteral("5"));
    EXPECT_EQ(memo.ReadString(QStringLiteral("Long"), QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(memo.ReadString(QStringLiteral("Next"), QStringLiteral("key5"), QString()), QStringLiteral("next"));
    // One write changes a line and the next adds one. The reads below show that lookups follow
    // both and still find a key near the section's end.
    memo.WriteString(QStringLiteral("Long"), QStringLiteral("Key7"), QStringLiteral("seven"));
    memo.WriteString(QStringLiteral("Long"), QStringLiteral("Added"), QStringLiteral("new"));
    EXPECT_EQ(memo.ReadString(QStringLiteral("Long"), QStringLiteral("key7"), QString()), QStringLiteral("seven"));
    EXPECT_EQ(memo.ReadString(QStringLiteral("Long"), QStringLiteral("ADDED"), QString()), QStringLiteral("new"));
    EXPECT_EQ(memo.ReadInteger(QStringLiteral("Long"), QStringLiteral("Key199999"), -1), 199999);
}
