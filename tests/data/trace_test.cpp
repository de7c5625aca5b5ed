/*
 * Sends lines through WriteTrace, WriteTraceLine and TraceIgnored and reads back what reached a
 * window link, the writer's own list and the file on disk. Whether a line goes anywhere depends on
 * state shared by the whole process: the window, the current writer, the path, the level and the
 * detail flag. The Trace fixture therefore sets that state before a test and puts it back
 * afterwards. Its clock and formats are fixed, so the tests can compare whole lines, stamp
 * included.
 */
#include "data/generalroutines.h"
#include "data/trace.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "fixedlocale.h"
#include "testenv.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Stands in for the trace window of the higher layer.
class WindowLink : public TTraceWindowLink
{
public:
    bool IsDestroying() const override { return destroying; }
    void AppendTraceLine(const QString& line) override { lines << line; }
    // Set by a test to make the link report that its window is going away; IsTracing then answers
    // false although the link is still registered.
    bool destroying = false;
    QStringList lines;
};

// A file that cannot be opened gives an empty list, the same as an empty file, so a test that must
// tell the two apart asks QFileInfo::exists.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    // A text that ends in a line feed splits into one part too many: "a\n" gives "a" and "".
    // Without that last part the size is the number of lines, and an empty file counts as none.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

class Trace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = vesktest::newTempDir() + QStringLiteral("/VeskTrace.txt");
        SetTraceFilePath(path);
        SetTraceLevel(0);
        SetTraceDetail(false);
    }
    void TearDown() override
    {
        // A test's window link is a local and is already gone when TearDown runs, so the pointer
        // to it is cleared before anything else here could use it.
        SetTraceWindow(nullptr);
        // The tests create writers with a plain new and often keep no pointer, so the last one is
        // reached through CurrentFileTrace. Deleting a null pointer does nothing, which covers
        // tests that made no writer.
        delete CurrentFileTrace();
        SetTraceFilePath(QString());
        SetTraceLevel(0);
        SetTraceDetail(false);
    }
    vesktest::USFormatScope usFormats;
    vesktest::FixedNowScope now{EncodeDate(2025, 6, 15) + EncodeTime(10, 20, 30, 0)};
    QString path;
    const QString stamp = QStringLiteral("6/15/2025 10:20:30 AM");
};

} // namespace

TEST_F(Trace, OffUntilAWriterOrWindowExists)
{
    EXPECT_FALSE(IsTracing());
    WriteTrace(QStringLiteral("Cat"), QStringLiteral("nothing happens"));
    EXPECT_FALSE(QFileInfo::exists(path));
    WindowLink window;
    SetTraceWindow(&window);
    EXPECT_TRUE(IsTracing());
    window.destroying = true;
    EXPECT_FALSE(IsTracing());
    SetTraceWindow(nullptr);
    new TZorvFileTrace();
    EXPECT_TRUE(IsTracing());
}

TEST_F(Trace, FileLinesCarryStampCategoryInTwentyAndText)
{
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("left over from the last run\n");
    old.close();

    auto* writer = new TZorvFileTrace();
    EXPECT_EQ(CurrentFileTrace(), writer);
    EXPECT_GE(TraceLevel(), 1); // a writer alone must reach its file
    WriteTrace(QStringLiteral("Open Start"), QStringLiteral("DATA->Log"));
    WriteTrace(QStringLiteral("A category longer than 20"), QStringLiteral("pushed right"));
    WriteTraceLine(QStringLiteral("SQL\nSelect *\nFrom Log"));
    WriteTraceLine(QStringLiteral("no line feed"));

    // The category is padded to 20 characters and one space follows: "Open Start" has 10, so 11
    // spaces come before its text, while a category of 25 is kept whole. WriteTraceLine takes the
    // part before the first line feed as the category; a later line feed starts a line without a
    // stamp.
    const QStringList expected{
        stamp + QStringLiteral("  Open Start           DATA->Log"),
        stamp + QStringLiteral("  A category longer than 20 pushed right"),
        stamp + QStringLiteral("  SQL                  Select *"),
        QStringLiteral("From Log"),
        stamp + QStringLiteral("                       no line feed"),
    };
    EXPECT_EQ(fileLines(path), expected);
    EXPECT_EQ(writer->FileName(), path);
    // Four calls make four entries although the file has five lines, because the SQL text with its
    // inner line feed stays one entry.
    EXPECT_EQ(writer->Lines().size(), 4);
}

TEST_F(Trace, WindowAndFileBothGetLinesAndTheWindowIsToldTheFile)
{
    WindowLink window;
    SetTraceWindow(&window);
    WriteTrace(QStringLiteral("Before"), QStringLiteral("window only"));
    new TZorvFileTrace();
    WriteTrace(QStringLiteral("Version"), QStringLiteral("0.1"));
    // The window gets tabs where the file gets padding. The TraceFile line stands after Version
    // because the path is told with the first line that goes to the file, not when the writer is
    // created.
    const QStringList expectedWindow{
        stamp + QStringLiteral("\tBefore\twindow only"),
        stamp + QStringLiteral("\tVersion\t0.1"),
        stamp + QStringLiteral("\tTraceFile:\t") + path,
    };
    EXPECT_EQ(window.lines, expectedWindow);
    EXPECT_EQ(fileLines(path).size(), 1);

    // The window closes; the file keeps getting lines while the writer exists.
    SetTraceWindow(nullptr);
    WriteTrace(QStringLiteral("After"), QStringLiteral("file only"));
    EXPECT_EQ(fileLines(path).size(), 2);
    EXPECT_EQ(window.lines.size(), 3);
}

TEST_F(Trace, AnIgnoredErrorIsTracedWithItsMessage)
{
    WindowLink window;
    SetTraceWindow(&window);
    TraceIgnored(QStringLiteral("Revisions"), Exception(QStringLiteral("Table is busy")));
    const QStringList expected{stamp + QStringLiteral("\tRevisions\tIgnored: Table is busy")};
    EXPECT_EQ(window.lines, expected);
}

TEST_F(Trace, NothingIsWrittenWhileTheWindowIsBeingDestroyed)
{
    WindowLink window;
    window.destroying = true;
    SetTraceWindow(&window);
    // The writer alone would turn tracing on; a window being destroyed silences the file too,
    // which is not even created.
    new TZorvFileTrace();
    WriteTrace(QStringLiteral("Cat"), QStringLiteral("text"));
    EXPECT_TRUE(window.lines.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(Trace, LinesBelowTheTraceLevelAreSkippedUnlessDetailIsOn)
{
    auto* writer = new TZorvFileTrace();
    // Creating a writer raises the level to at least 1, so the 0 must be set after it.
    SetTraceLevel(0);
    WriteTrace(QStringLiteral("Cat"), QStringLiteral("skipped"));
    EXPECT_TRUE(writer->Lines().isEmpty());
    EXPECT_TRUE(fileLines(path).isEmpty()); // the file was started empty
    SetTraceDetail(true);
    WriteTrace(QStringLiteral("Cat"), QStringLiteral("kept"));
    EXPECT_EQ(writer->Lines().size(), 1);
    EXPECT_EQ(fileLines(path).size(), 1);
}

TEST_F(Trace, AFileThatCannotBeWrittenNeverStopsTheTracedWork)
{
    QString dir = vesktest::newTempDir();
    SetTraceFilePath(dir); // a folder: cannot be created as a file
    auto* writer = new TZorvFileTrace();
    EXPECT_NO_THROW(WriteTrace(QStringLiteral("Cat"), QStringLiteral("one")));
    // The failed creation leaves the writer without a file name, yet the line is kept in its list.
    EXPECT_TRUE(writer->FileName().isEmpty());
    EXPECT_EQ(writer->Lines().size(), 1);

    writer->SetFileName(dir);
    EXPECT_FALSE(writer->AddLine(QStringLiteral("two"), 1));
    EXPECT_NO_THROW(WriteTrace(QStringLiteral("Cat"), QStringLiteral("three")));
    EXPECT_EQ(writer->Lines().size(), 3);

    // Once the path can be used the next line starts the file.
    delete writer;
    SetTraceFilePath(path);
    new TZorvFileTrace();
    WriteTrace(QStringLiteral("Cat"), QStringLiteral("four"));
    EXPECT_EQ(fileLines(path).size(), 1);
}

TEST_F(Trace, FreeingTheWriterClearsTheCurrentOneAndSavesAllWithDetail)
{
    auto* writer = new TZorvFileTrace();
    WriteTrace(QStringLiteral("A"), QStringLiteral("1"));
    WriteTrace(QStringLiteral("B"), QStringLiteral("2"));
    // Something else overwrote the file; with the detail flag the writer rewrites it all.
    CreateEmptyFile(path);
    SetTraceDetail(true);
    delete writer;
    EXPECT_EQ(CurrentFileTrace(), nullptr);
    EXPECT_EQ(fileLines(path).size(), 2);
    EXPECT_FALSE(IsTracing());

    // Without the detail flag the file is left as it is.
    SetTraceDetail(false);
    writer = new TZorvFileTrace();
    writer->SetFileName(path);
    writer->AddLine(QStringLiteral("x"), 1);
    CreateEmptyFile(path);
    delete writer;
    EXPECT_TRUE(fileLines(path).isEmpty());
}

TEST_F(Trace, DefaultPathIsVeskTraceInTheTempFolder)
{
    EXPECT_EQ(DefaultTraceFilePath(), GetTempFolder() + QStringLiteral("/VeskTrace.txt"));
    // The check above would hold for any temp folder; this one shows that the test environment has
    // moved it under its own root.
    EXPECT_TRUE(DefaultTraceFilePath().startsWith(vesktest::tempRoot()));
}
