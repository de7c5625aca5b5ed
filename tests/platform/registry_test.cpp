/*
 * Checks how TRegIniFile keeps settings in an INI file: where the file lies, how values read back
 * or give way to a default, how names match, and when writes reach the disk. Except for the first
 * test, each takes a new key from uniqueKey, so it does not meet values another test of the run
 * has written. Several tests open two objects on one key, since a change made through one must
 * show in the other. Reads through an object also show writes that are still held, so the later
 * tests look at the file itself, by inode or raw bytes. Before such a look the writes must be
 * pushed out, by Flush or by the end of the writing object's scope.
 */
#include "platform/core/registry.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

namespace {

// The counter is raised before use, so the first call ends in RegistryTest1 and the next in
// RegistryTest2. It lives as long as the process, which makes keys distinct within one run only.
QString uniqueKey()
{
    static int n = 0;
    return QStringLiteral("Software\\Zorvane\\RegistryTest%1").arg(++n);
}

} // namespace

TEST(Registry, KeyLivesInAnIniFileUnderThePrivateConfigFolder)
{
    TRegIniFile reg(VeskRegistryKey);
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_EQ(reg.FileName(), config + QStringLiteral("/Zorvane/Vesk.ini"));
    // Guards the user's own settings: the test writes under the program's real key, so the config
    // folder has to lie below the test's temporary root.
    EXPECT_TRUE(reg.FileName().startsWith(vesktest::tempRoot()));
    reg.WriteString(QStringLiteral("Login"), QStringLiteral("LoginID"), QStringLiteral("JDOE"));
    // The write may still be held in memory, so the file is looked for only after the flush.
    reg.Flush();
    EXPECT_TRUE(QFileInfo::exists(reg.FileName()));
}

TEST(Registry, ValuesReadBackWithDefaultsForMissingOrBadOnes)
{
    TRegIniFile reg(uniqueKey());
    // The text holds an equals sign, a semicolon and quotes, which have a meaning of their own in
    // an INI file, and must come back unchanged.
    reg.WriteString(QStringLiteral("Login"), QStringLiteral("LoginID"), QStringLiteral("a=b;c \"d\""));
    reg.WriteInteger(QStringLiteral("Win"), QStringLiteral("Left"), -20);
    reg.WriteBool(QStringLiteral("Settings"), QStringLiteral("ShowIntro"), false);
    reg.WriteString(QStringLiteral("Win"), QStringLiteral("Bad"), QStringLiteral("x"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Login"), QStringLiteral("LoginID"), QString()),
              QStringLiteral("a=b;c \"d\""));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Win"), QStringLiteral("Left"), 0), -20);
    // A boolean is stored as the text 0 or 1, so it can be read as a string too.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Settings"), QStringLiteral("ShowIntro"), QString()), QStringLiteral("0"));
    // The default is the opposite of the stored value; a read that failed and fell back to it
    // would show.
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("Settings"), QStringLiteral("ShowIntro"), true));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Settings"), QStringLiteral("Missing"), true));
    // The value exists but its text "x" is no number, so the default 7 comes back, as it would for
    // a missing one.
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Win"), QStringLiteral("Bad"), 7), 7);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Nope"), QStringLiteral("Nope"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST(Registry, BooleansReadTheNumbersAndTheUsualWords)
{
    TRegIniFile reg(uniqueKey());
    const struct {
        const char* text;
        bool value;
    } cases[] = {{"1", true},   {"0", false},  {"-1", true},  {"true", true}, {"false", false}, {"FALSE", false},
                 {"True", true}, {"yes", true}, {"no", false}, {"on", true},   {"off", false},   {" 0 ", false}};
    for (const auto& c : cases) {
        reg.WriteString(QStringLiteral("Settings"), QStringLiteral("ShowIntro"), QString::fromLatin1(c.text));
        // Each text is read with both defaults. With one alone, a text that was not understood
        // could still give the expected answer by chance.
        for (const bool fallback : {false, true})
            EXPECT_EQ(reg.ReadBool(QStringLiteral("Settings"), QStringLiteral("ShowIntro"), fallback), c.value)
                << c.text;
    }
    // A text that is no boolean keeps the default.
    reg.WriteString(QStringLiteral("Settings"), QStringLiteral("ShowIntro"), QStringLiteral("maybe"));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Settings"), QStringLiteral("ShowIntro"), true));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("Settings"), QStringLiteral("ShowIntro"), false));
}

TEST(Registry, NamesIgnoreCase)
{
    TRegIniFile reg(uniqueKey());
    reg.WriteString(QStringLiteral("Settings"), QStringLiteral("ShowIntro"), QStringLiteral("1"));
    reg.WriteString(QStringLiteral("SETTINGS"), QStringLiteral("showintro"), QStringLiteral("0"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("settings"), QStringLiteral("SHOWINTRO"), QString()), QStringLiteral("0"));
    // The second write changed the existing entry and added none, and the listing keeps the
    // spelling of the first write.
    EXPECT_EQ(reg.ReadSections(), QStringList{QStringLiteral("Settings")});
    EXPECT_EQ(reg.ReadSection(QStringLiteral("settings")), QStringList{QStringLiteral("ShowIntro")});
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("sEttings"), QStringLiteral("showINTRO")));
}

TEST(Registry, SectionsAndValuesAreRemoved)
{
    TRegIniFile reg(uniqueKey());
    reg.WriteString(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1"));
    reg.WriteString(QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("2"));
    reg.WriteString(QStringLiteral("B"), QStringLiteral("z"), QStringLiteral("3"));
    reg.DeleteKey(QStringLiteral("a"), QStringLiteral("X"));
    EXPECT_EQ(reg.ReadSection(QStringLiteral("A")), QStringList{QStringLiteral("y")});
    reg.EraseSection(QStringLiteral("a"));
    EXPECT_FALSE(reg.SectionExists(QStringLiteral("A")));
    EXPECT_TRUE(reg.SectionExists(QStringLiteral("b")));
    // Removing what is not there must pass quietly; there is no expectation to check, but an
    // exception would fail the test.
    reg.EraseSection(QStringLiteral("Missing"));
    reg.DeleteKey(QStringLiteral("Missing"), QStringLiteral("Missing"));
}

TEST(Registry, AnotherObjectOnTheSameKeySeesWritesAtOnce)
{
    QString key = uniqueKey();
    TRegIniFile first(key);
    TRegIniFile second(key);
    // This read comes before the first write on purpose: if the second object went on using what
    // it found here, the next read would still give "none".
    EXPECT_EQ(second.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("none")), QStringLiteral("none"));
    first.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v1"));
    EXPECT_EQ(second.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("v1"));
    second.WriteString(QStringLiteral("S"), QStringLiteral("K2"), QStringLiteral("v2"));
    EXPECT_EQ(first.ReadString(QStringLiteral("S"), QStringLiteral("K2"), QString()), QStringLiteral("v2"));
    EXPECT_EQ(first.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("v1"));
}

// A write of the value the file already holds leaves the file alone (each write replaces the
// file and waits for the disk); a value another object changed in between is written again.
TEST(Registry, AValueTheFileHoldsIsNotWrittenAgain)
{
    QString key = uniqueKey();
    TRegIniFile first(key);
    TRegIniFile second(key);
    first.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v1"));
    first.WriteString(QStringLiteral("S"), QStringLiteral("List"), QStringLiteral("a, b"));
    // Tells a replaced file from an untouched one: a new file put in its place has another inode
    // number, whatever the timestamps say. The result is 0 when the file cannot be examined.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(first.FileName()).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    // Puts both values on the disk first, so that the inode taken next belongs to a file that
    // already holds them.
    first.Flush();
    const auto written = inode();
    first.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v1"));
    // The same value under names in another case counts as unchanged too.
    second.WriteString(QStringLiteral("s"), QStringLiteral("k"), QStringLiteral("v1"));
    first.WriteString(QStringLiteral("S"), QStringLiteral("List"), QStringLiteral("a, b"));
    first.Flush();
    second.Flush();
    EXPECT_EQ(inode(), written) << "the file was replaced by a write that changed nothing";
    // Stores "1" over "v1", a real change, so this time the file has to be replaced.
    first.WriteBool(QStringLiteral("S"), QStringLiteral("K"), true);
    first.Flush();
    EXPECT_NE(inode(), written);
    EXPECT_EQ(second.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("1"));

    second.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v2"));
    first.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v2"));
    first.WriteString(QStringLiteral("S"), QStringLiteral("List"), QStringLiteral("a, b"));
    EXPECT_EQ(second.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("v2"));
    EXPECT_EQ(second.ReadString(QStringLiteral("S"), QStringLiteral("List"), QString()), QStringLiteral("a, b"));
    // The first object last wrote v2 itself, and now the second puts v3 there. Comparing the next
    // v2 only with the first object's own last write would skip it and leave v3 standing.
    second.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v3"));
    first.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v2"));
    EXPECT_EQ(second.ReadString(QStringLiteral("S"), QStringLiteral("K"), QString()), QStringLiteral("v2"));
}

// A settings file of very many keys (written by hand, by a script or by a damaged
// program) is listed once per state of the file, not once per read: reading the few
// settings a start-up reads, found and missing, in any case, takes no longer than on a
// small file, and a change by another object is still seen at the next read.
TEST(Registry, ReadsOfAFileOfManyKeysListItOnce)
{
    const QString key = uniqueKey();
    const QString file = RegistryFileName(key);
    // The file is written by hand before an object exists for this key, and opening a file for
    // writing does not create its folder.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QByteArray text = "[Settings]\nShowIntro=1\nLeft=20\n[Filler]\n";
    constexpr int filler = 200000;
    // Room for 4,000,000 bytes; the longest line, "Key199999=v" with its line end, takes 12, so
    // the text never has to grow in the loop.
    text.reserve(filler * 20);
    for (int i = 0; i < filler; ++i)
        text += "Key" + QByteArray::number(i) + "=v\n";
    {
        // The inner scope closes the file, so its bytes are written out before the time is set
        // back; a later write would make the file new again.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Older than the clock's tick, as a file is at start-up.
    const timespec past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), past, 0), 0);
    TRegIniFile reg(key);
    // Takes the cost of the first listing before the clock starts.
    ASSERT_EQ(reg.ReadString(QStringLiteral("settings"), QStringLiteral("showintro"), QString()), QStringLiteral("1"));
    vesktest::CpuClock clock;
    clock.start();
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Settings"), QStringLiteral("LEFT"), 0), 20);
        // The missing name differs in each round, so remembering one failed lookup is not enough
        // to be fast.
        EXPECT_EQ(reg.ReadString(QStringLiteral("Win"), QStringLiteral("Missing%1").arg(i), QStringLiteral("d")),
                  QStringLiteral("d"));
        EXPECT_TRUE(reg.SectionExists(QStringLiteral("FILLER")));
    }
    EXPECT_LT(clock.elapsed(), 3000) << "1,500 reads of a file of 200,000 keys";
    // The long section itself is listed once, at its first read.
    EXPECT_EQ(reg.ReadString(QStringLiteral("filler"), QStringLiteral("KEY199999"), QString()), QStringLiteral("v"));
    clock.start();
    // The numbers run from 0 to 3,493 in steps of 7, all below 200,000, so each key exists.
    for (int i = 0; i < 500; ++i)
        EXPECT_EQ(reg.ReadString(QStringLiteral("filler"), QStringLiteral("key%1").arg(i * 7), QString()), QStringLiteral("v"));
    EXPECT_LT(clock.elapsed(), 3000) << "500 reads of a section of 200,000 keys";

    TRegIniFile other(key);
    other.WriteString(QStringLiteral("SETTINGS"), QStringLiteral("Left"), QStringLiteral("30"));
    other.WriteString(QStringLiteral("New"), QStringLiteral("Key"), QStringLiteral("n"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Settings"), QStringLiteral("left"), 0), 30);
    EXPECT_EQ(reg.ReadString(QStringLiteral("new"), QStringLiteral("KEY"), QString()), QStringLiteral("n"));
}

// The writes of one step go to the file together when it ends (the object that wrote goes,
// or Flush), each object of the process sees them at once, and a program that reads the
// file afresh sees them after the step; another program's change is read at the next read.
TEST(Registry, TheWritesOfAStepGoToTheFileOnce)
{
    const QString key = uniqueKey();
    const QString file = RegistryFileName(key);
    // Reads the bytes on the disk past the objects, as another program would; empty when the file
    // cannot be opened.
    const auto fileText = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Outlives the writer below, so the file must be written when the writer goes even though
    // another object on the key is still alive.
    TRegIniFile reader(key);
    {
        TRegIniFile writer(key);
        for (int i = 0; i < 50; ++i)
            writer.WriteInteger(QStringLiteral("Win"), QStringLiteral("Left%1").arg(i), i);
        // There is no such section; erasing it amid held writes must neither lose them nor send
        // them to the file early.
        writer.EraseSection(QStringLiteral("Gone"));
        EXPECT_EQ(reader.ReadInteger(QStringLiteral("win"), QStringLiteral("LEFT49"), 0), 49);
        EXPECT_TRUE(reader.SectionExists(QStringLiteral("WIN")));
        EXPECT_FALSE(fileText().contains("Left49")) << "written before the step ended";
    }
    EXPECT_TRUE(fileText().contains("Left49=49"));
    // Another program's file, put in place as it writes one.
    {
        QFile other(file + QStringLiteral(".new"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("[Win]\nLeft0=7\n[Other]\nKey=x\n");
    }
    // The rename swaps the finished file in as a whole, after the scope above has closed it.
    ASSERT_EQ(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("Win"), QStringLiteral("Left0"), 0), 7);
    // The new file has no Left49, so the 49 read earlier must be forgotten and the default
    // returned.
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("Win"), QStringLiteral("Left49"), 0), 0);
    EXPECT_TRUE(reader.SectionExists(QStringLiteral("other")));
    // A change held while another program wrote keeps both.
    reader.WriteString(QStringLiteral("Mine"), QStringLiteral("Key"), QStringLiteral("m"));
    {
        QFile other(file + QStringLiteral(".new"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("[Win]\nLeft0=88\n[Other]\nKey=yy\n");
    }
    ASSERT_EQ(::rename(QFile::encodeName(file + QStringLiteral(".new")).constData(), QFile::encodeName(file).constData()), 0);
    // The held Key=m has to be laid over the file as it is now. Writing back the content known
    // before the swap would restore Left0=7 and Key=x.
    reader.Flush();
    EXPECT_EQ(reader.ReadString(QStringLiteral("other"), QStringLiteral("key"), QString()), QStringLiteral("yy"));
    EXPECT_EQ(reader.ReadString(QStringLiteral("mine"), QStringLiteral("key"), QString()), QStringLiteral("m"));
    // The raw text shows that both changes reached the disk and are not merely joined in memory.
    EXPECT_TRUE(fileText().contains("Key=m"));
    EXPECT_TRUE(fileText().contains("Left0=88"));
}
