// File versions, opening documents, temporary files and shortcut files.
#include "data/shell/fileversion.h"
#include "data/shell/shelldocs.h"

#include "platform/core/exception.h"
#include "platform/ui/dialogseam.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

// This test program carries a version record of its own, as the programs do.
VESK_FILE_VERSION_RECORD(7, 2, 0, 9);

namespace {

QString WriteFile(const QString& name, const QByteArray& content)
{
    const QString path = vesktest::newFile(name, content);
    return path;
}

// Copies the structure byte for byte as it lies in memory, which lets a test place a record at any
// offset in a file.
QByteArray Record(const TFixedFileInfo& info)
{
    return QByteArray(reinterpret_cast<const char*>(&info), sizeof(info));
}

// The opener and the dialog seam for one test.
class OpenScope
{
public:
    // Swaps the process-wide opener for one that only notes the file and returns the prepared
    // answer, so no desktop program starts. Messages and answers left in the dialog seam are
    // dropped as well.
    OpenScope()
    {
        saved = DesktopOpenHook;
        // The lambda keeps a pointer to this object, so the hook must not stay installed after the
        // scope ends.
        DesktopOpenHook = [this](const QString& file, const QString&) {
            opened.append(file);
            return answer;
        };
        TDialogSeam::Reset();
    }
    // Puts the previous opener back and empties the dialog seam, so answers that were queued but
    // not used cannot reach a later test.
    ~OpenScope()
    {
        DesktopOpenHook = saved;
        TDialogSeam::Reset();
    }
    QStringList opened;
    // What the replaced opener returns; false plays the case where no program is associated with
    // the file.
    bool answer = true;

private:
    std::function<bool(const QString&, const QString&)> saved;
};

} // namespace

TEST(FileVersionTest, ReadsTheRecordOfAFile)
{
    // Padding of an odd length in front: the record is found on its 4-byte boundary only.
    const QString file = WriteFile(QStringLiteral("prog.bin"),
                                   QByteArray(1 << 20, 'x') + QByteArray(3, '\0') + QByteArray(1, '\0') +
                                       Record(MakeFixedFileInfo(5, 1, 0, 4, 1 | 8)) + QByteArray(100, 'y'));
    // The record starts at offset 1048576 + 3 + 1 = 1048580, a multiple of 4 beyond the first
    // megabyte, so reading only the head of the file would miss it.
    TFixedFileInfo info;
    QString flags;
    ReadFixedFileInfo(file, info, flags);
    EXPECT_EQ(FormatFileVersion(info), QStringLiteral("5.1.0.4"));
    // The flags 1 and 8 were combined in the record, and each contributes its own phrase, joined
    // by a comma.
    EXPECT_EQ(flags, QStringLiteral("Debug build, Private build"));
    EXPECT_EQ(FormatFileVersion(MakeFixedFileInfo(5, 1, 2, 0)), QStringLiteral("5.1.2"));
    EXPECT_EQ(CompareFileVersion(5 << 16 | 1, 0 << 16 | 5, info), 1);
    EXPECT_EQ(CompareFileVersion(5 << 16 | 1, 0 << 16 | 4, info), 0);
    EXPECT_EQ(CompareFileVersion(5 << 16 | 0, 9 << 16 | 9, info), -1);

    TZorvFileVersion own;
    // The running test program is itself the file to read, so the numbers must come from the
    // record declared at the top.
    own.FileName = QCoreApplication::applicationFilePath();
    own.Load();
    EXPECT_EQ(own.GetVersionText(), QStringLiteral("7.2.0.9"));
    // The four numbers take 16 bits each from the top down; the release is 0 and therefore adds no
    // term between the minor number and the build.
    EXPECT_EQ(own.Version, uint64_t(7) << 48 | uint64_t(2) << 32 | 9);
    EXPECT_FALSE(own.IsOlderThanFile(file));
    const QString newer = WriteFile(QStringLiteral("new.bin"), Record(MakeFixedFileInfo(7, 3, 0, 0)));
    EXPECT_TRUE(own.IsOlderThanFile(newer));
}

TEST(FileVersionTest, FileWithoutRecordClearsTheNumbers)
{
    TZorvFileVersion version;
    version.FileName = WriteFile(QStringLiteral("plain.bin"), Record(MakeFixedFileInfo(1, 2, 3, 4)));
    version.Load();
    EXPECT_EQ(version.Major, 1);
    version.FileName = WriteFile(QStringLiteral("none.txt"), QByteArray("no version here"));
    try {
        version.Load();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot Find: ") + version.FileName + QStringLiteral("\nNo Data Available"));
    }
    // All four numbers are non-negative here, so a zero sum means that each of them was cleared.
    EXPECT_EQ(version.Major + version.Minor + version.Release + version.Build, 0);
    EXPECT_EQ(version.Version, 0u);
    // Comparing with a file that has no record throws too, instead of answering true or false.
    EXPECT_THROW(version.IsOlderThanFile(version.FileName), Exception);
}

TEST(OpenDocumentTest, DocumentsGoToTheOpenerProgramsOnlyWhenConfirmed)
{
    OpenScope scope;
    const QString text = WriteFile(QStringLiteral("notes.txt"), "hello");
    // A plain document reaches the opener without any question.
    EXPECT_TRUE(OpenDocument(nullptr, text, QString()));
    EXPECT_EQ(scope.opened, QStringList{text});
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());

    const QString script = WriteFile(QStringLiteral("run.sh"), "#!/bin/sh\ntouch ran\n");
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    const QString disguised = WriteFile(QStringLiteral("report.pdf"), "#!/bin/sh\necho hi\n");
    // The name says PDF, but the file is executable and starts as a script, so the extension alone
    // must not decide.
    QFile::setPermissions(disguised, QFile::permissions(disguised) | QFileDevice::ExeOwner);
    // This one gets no execute permission and must still be asked about, as a desktop entry names
    // a command to start.
    const QString desktop = WriteFile(QStringLiteral("link.desktop"), "[Desktop Entry]\nExec=sh\n");
    for (const QString& program : {script, disguised, desktop}) {
        SCOPED_TRACE(program.toStdString());
        scope.opened.clear();
        TDialogSeam::Reset();
        // The refusal comes first: the call returns false and the opener is not reached. The same
        // file is then confirmed and must reach it.
        TDialogSeam::QueueMessageAnswer(mrNo);
        EXPECT_FALSE(OpenDocument(nullptr, program, QStringLiteral("open")));
        EXPECT_TRUE(scope.opened.isEmpty());
        // ASSERT rather than EXPECT, because the next line takes the first message and an empty
        // list has none.
        ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
        EXPECT_EQ(TDialogSeam::ShownMessages().first().Caption, QStringLiteral("Open Program File"));
        TDialogSeam::QueueMessageAnswer(mrYes);
        EXPECT_TRUE(OpenDocument(nullptr, program, QString()));
        EXPECT_EQ(scope.opened, QStringList{program});
    }
    // The script would create "ran" when run in its own folder. Even after the confirmation the
    // file is only handed to the opener, which merely notes it here.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(script).absolutePath() + QStringLiteral("/ran")));
}

TEST(OpenDocumentTest, MissingFileAndNoProgram)
{
    OpenScope scope;
    const QString missing = vesktest::newTempDir() + QStringLiteral("/gone.doc");
    TDialogSeam::QueueMessageAnswer(mrOk);
    // The missing file is reported before the opener is tried, and the caller gets false rather
    // than an exception.
    EXPECT_FALSE(OpenDocument(nullptr, missing, QString()));
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Caption, QStringLiteral("Document Not Found"));
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Text, QStringLiteral("The document is not found:\n\n") + missing);
    EXPECT_TRUE(scope.opened.isEmpty());

    // Clears the first box, so that the count of one below belongs to the second call alone.
    TDialogSeam::Reset();
    scope.answer = false;
    TDialogSeam::QueueMessageAnswer(mrOk);
    EXPECT_FALSE(OpenDocument(nullptr, WriteFile(QStringLiteral("data.xyz"), "x"), QString()));
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Caption, QStringLiteral("Cannot Open Attachment"));
    EXPECT_EQ(TDialogSeam::ShownMessages().first().Text,
              QStringLiteral("There is no associated application for the file:\n\ndata.xyz"));
}

TEST(ShellLinkTest, WritesAndReadsADesktopEntry)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("links"));
    TShellLink link;
    link.LinkFile = dir + QStringLiteral("/Vesk.desktop");
    link.ProgramFile = QStringLiteral("/opt/vesk dir/bin/Vesk");
    // Mixes the awkward cases: a quoted path with a space, a dollar sign, backquotes and a percent
    // sign.
    link.Arguments = QStringLiteral("/P \"/srv/vesk data\" /T 2 $HOME `x` 100%");
    link.Description = QStringLiteral("Vesk work requests\nsecond line");
    link.IconFile = QStringLiteral("/opt/vesk dir/vesk.png");
    link.IconIndex = 2;
    link.HotKey = QKeySequence(QStringLiteral("Ctrl+Alt+V"));
    link.WindowState = swsMaximized;
    link.Write();

    QFile file(link.LinkFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The dollar sign and the backquotes force quotes around their argument and get two
    // backslashes each in the file, while the percent sign is doubled. Arguments without such
    // characters stay bare, as /T and 2 show.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/vesk dir/bin/Vesk\" /P \"/srv/vesk data\" /T 2 \"\\\\$HOME\" "
                                             "\"\\\\`x\\\\`\" 100%%\n")))
        << text.toStdString();
    // No working directory was set, so the folder of the program file is written.
    EXPECT_TRUE(text.contains(QStringLiteral("Path=/opt/vesk dir/bin\n")));

    TShellLink back;
    back.LinkFile = link.LinkFile;
    back.Read();
    EXPECT_EQ(back.ProgramFile, link.ProgramFile);
    // Reading undoes each layer of escaping and gives back the arguments as they were first set,
    // without the quotes added for the file.
    EXPECT_EQ(back.Arguments, QStringLiteral("/P \"/srv/vesk data\" /T 2 $HOME `x` 100%"));
    EXPECT_EQ(back.WorkingDirectory, QStringLiteral("/opt/vesk dir/bin"));
    // The description holds a line break, which must survive a format that keeps one entry per
    // line.
    EXPECT_EQ(back.Description, link.Description);
    EXPECT_EQ(back.IconFile, link.IconFile);
    EXPECT_EQ(back.IconIndex, 2u);
    EXPECT_EQ(back.HotKey, link.HotKey);
    EXPECT_EQ(back.WindowState, swsMaximized);
    EXPECT_FALSE(GetFileIconHandle(link.LinkFile).isNull());

    back.Description = QString(300, QLatin1Char('d'));
    back.WindowState = swsMinimized;
    back.Write();
    TShellLink cut;
    cut.LinkFile = back.LinkFile;
    // Preset to a state other than the stored one, so that minimized can only have come from the
    // file.
    cut.WindowState = swsMaximized;
    cut.Read();
    // Of the 300 characters written, 255 come back.
    EXPECT_EQ(cut.Description.size(), 255);
    EXPECT_EQ(cut.WindowState, swsMinimized);
}

TEST(TempFileTest, CreatesUniqueFilesThatStay)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("tmp"));
    // The same folder and prefix are used twice; the names differ because the first file still
    // exists and the second call must avoid it.
    const QString a = CreateTempFileIn(dir, QStringLiteral("VSK"));
    const QString b = CreateTempFileIn(dir, QStringLiteral("VSK"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("VSK")));
    EXPECT_TRUE(QFileInfo(a).isFile());
    EXPECT_EQ(QFileInfo(a).size(), 0);
    EXPECT_EQ(QFileInfo(a).absolutePath(), QDir(dir).absolutePath());
    // A missing folder is an error: it is not created, and no other folder is used in its place.
    EXPECT_THROW(CreateTempFileIn(dir + QStringLiteral("/missing"), QStringLiteral("VSK")), Exception);
}
