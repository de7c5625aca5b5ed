// Folder copies that lead out of the attachment folder, for the Attachments page on either
// database: rows whose stored names climb out ("../VeskSys.ini"), name an absolute path or
// go through a folder link, a link planted under a copy's name, and an attachment folder
// that is itself a link. Open, Save and Delete must leave every one alone with a box that
// names the attachment; and a copy swapped for a link while it is being written must not
// carry the write outside.
#pragma once

#include "app/request/attachdialog.h"
#include "app/request/attachpage.h"
#include "data/schema/schemanames.h"
#include "data/shell/shelldocs.h"
#include "data/shell/shellservices.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/ui/dialogseam.h"

#include "testenv.h"
#include "valuescope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace attachtest {

inline QByteArray ReadAll(const QString& Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void WriteAll(const QString& Path, const QByteArray& Bytes)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << Path.toStdString();
    f.write(Bytes);
}

// Rows of LogAtt of request ID on the database DatabaseName, as they are stored.
inline int AttachRows(const QString& DatabaseName, int ID)
{
    TQuery q;
    q.SetDatabaseName(DatabaseName);
    q.SetSQLText(QStringLiteral("Select COUNT(*) FROM ") + tnLogAtt + QStringLiteral(" WHERE ") + fn_ID
                 + QStringLiteral("=:ID"));
    q.ParamByName(QStringLiteral("ID"))->SetAsInteger(ID);
    q.Open();
    return q.Fields(0)->AsInteger();
}

inline void InsertFolderCopyRow(const QString& DatabaseName, int ID, int AttachID, const QString& Name,
                                const QString& LongName)
{
    TQuery q;
    q.SetDatabaseName(DatabaseName);
    q.SetSQLText(QStringLiteral("Insert into %1 (%2, %3, %4, %5, %6) values (:ID, :ATT, :NAME, :LONGNAME, 2)")
                     .arg(tnLogAtt, fn_ID, fn_Attach_ID, fn_Name, fnLong_Name_, fn_Type));
    q.ParamByName(QStringLiteral("ID"))->SetAsInteger(ID);
    q.ParamByName(QStringLiteral("ATT"))->SetAsInteger(AttachID);
    q.ParamByName(QStringLiteral("NAME"))->SetAsString(Name);
    q.ParamByName(QStringLiteral("LONGNAME"))->SetAsString(LongName);
    q.ExecSQL();
}

// Runs Open, Save and Delete on every hostile row of request ID (shown by Page, whose
// server directory is Server with its attachment folder in AttachFolder) and checks that
// the files they name stay as they are, nothing reaches the desktop, no file is saved, no
// row goes, and each command shows its box naming the attachment.
inline void ExpectCopiesOutsideTheFolderLeftAlone(TAttachPage& Page, const QString& DatabaseName,
                                                  const QString& Server, int ID)
{
    const QString base = QFileInfo(Server).absolutePath();
    const QString outside = base + QStringLiteral("/outside");
    QDir().mkpath(outside);
    const QString victim = outside + QStringLiteral("/victim.txt");
    WriteAll(victim, "the victim's own file");
    const QString ini = Server + QStringLiteral("/VeskSys.ini");
    ASSERT_TRUE(QFileInfo::exists(ini));
    const QByteArray iniBytes = ReadAll(ini);
    // A folder link and a link under a copy's name, both put in the folder by hand.
    ASSERT_TRUE(QFile::link(outside, AttachFolder + QStringLiteral("linked")));
    ASSERT_TRUE(QFile::link(victim, AttachFolder + QStringLiteral("Req_00042_04_planted.txt")));
    // An attachment folder that is itself a link to the outside folder, for the last row.
    const QString linkedFolder = Server + QStringLiteral("/AttachLink");
    ASSERT_TRUE(QFile::link(outside, linkedFolder));

    struct Case
    {
        QString name, longName, folder;
    } cases[] = {
        {QStringLiteral("../../outside/victim.txt"), QString(), AttachFolder},
        {QStringLiteral("../VeskSys.ini"), QStringLiteral("settings"), AttachFolder},
        {QStringLiteral("linked/victim.txt"), QString(), AttachFolder},
        {QStringLiteral("Req_00042_04_planted.txt"), QString(), AttachFolder},
        {victim, QString(), AttachFolder},
        {QStringLiteral("..\\VeskSys.ini"), QString(), AttachFolder},
        {QStringLiteral(".."), QString(), AttachFolder},
        {QStringLiteral("victim.txt"), QString(), linkedFolder + QLatin1Char('/')},
    };
    int attachID = 10;
    for (const Case& c : cases)
        InsertFolderCopyRow(DatabaseName, ID, ++attachID, c.name, c.longName);
    const int rows = AttachRows(DatabaseName, ID);

    QStringList opened;
    vesktest::ValueScope<std::function<bool(const QString&, const QString&)>> opener(
        DesktopOpenHook, [&opened](const QString& File, const QString&) {
            opened << File;
            return true;
        });
    const QString saveDir = vesktest::newTempDir(QStringLiteral("saved"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        vesktest::ValueScope<QString> folder(AttachFolder, c.folder);
        Page.CountAttachments();
        int item = -1;
        for (int i = 0; i < Page.ListView->count(); ++i)
            if (Page.ListView->item(i)->data(Qt::UserRole).toInt() == 11 + int(&c - cases))
                item = i;
        ASSERT_GE(item, 0);
        const QString display = Page.ListView->item(item)->text();
        const auto expectBox = [&](const QString& Caption) {
            ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
            EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, Caption);
            EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text,
                      "The attachment \"" + display
                          + "\" does not name a file of the attachment folder, so it is left alone.\r\rFile: " + c.name);
            TDialogSeam::Reset();
        };

        TDialogSeam::Reset();
        Page.ListView->setCurrentRow(item);
        Page.AttOpenClick();
        expectBox(QStringLiteral("Cannot Open Attachment"));

        const QString target = saveDir + QStringLiteral("/copy.txt");
        TDialogSeam::QueueFileAnswer(target);
        Page.ListView->setCurrentRow(item);
        Page.AttSaveClick();
        EXPECT_TRUE(TDialogSeam::ShownFileDialogs().isEmpty());
        expectBox(QStringLiteral("Cannot Open Attachment"));
        EXPECT_FALSE(QFileInfo::exists(target));

        TDialogSeam::QueueMessageAnswer(mrYes);
        Page.ListView->setCurrentRow(item);
        Page.AttDeleteClick();
        Page.CommitPendingDeletes();
        expectBox(QStringLiteral("Cannot Delete Attachment"));
        EXPECT_EQ(AttachRows(DatabaseName, ID), rows);
    }
    EXPECT_TRUE(opened.isEmpty()) << opened.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(ReadAll(victim), "the victim's own file");
    EXPECT_EQ(ReadAll(ini), iniBytes);
    EXPECT_TRUE(QFileInfo(AttachFolder + QStringLiteral("Req_00042_04_planted.txt")).isSymLink());
}

// Attaches a folder copy of a pipe whose writer, once the copy exists, swaps it for a link
// to a file outside and only then sends the contents: the outside file stays as it was,
// whether the copy is made before the pipe is opened or after.
inline void ExpectSwappedCopyNotFollowed(TAttachPage& Page, const QString& Server)
{
    const QString outside = QFileInfo(Server).absolutePath() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    const QString victim = outside + QStringLiteral("/swapped.txt");
    WriteAll(victim, "kept");
    const QString pipe = vesktest::newTempDir(QStringLiteral("pipe")) + QStringLiteral("/pipe.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = AttachFolder;
    std::atomic<bool> swapped{false};
    std::thread writer([&] {
        // Each round swaps the copy once it exists, then looks for a reader of the pipe
        // (never waiting for one); the contents go only when both are done. Opening the
        // pipe lets its reader go on, so for the first half second only a made copy is
        // looked for: a copy made before the pipe is read is swapped before it is written.
        const auto start = std::chrono::steady_clock::now();
        const auto until = start + std::chrono::seconds(5);
        int fd = -1;
        while (std::chrono::steady_clock::now() < until && (fd < 0 || !swapped)) {
            if (!swapped)
                for (const QString& name : QDir(folder).entryList({QStringLiteral("Req_*pipe.txt")}, QDir::Files)) {
                    QFile::remove(folder + name);
                    swapped = QFile::link(victim, folder + name);
                }
            if (fd < 0 && (swapped || std::chrono::steady_clock::now() > start + std::chrono::milliseconds(500)))
                fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd < 0)
            return;
        const char text[] = "written through the link";
        (void)!::write(fd, text, sizeof text - 1);
        ::close(fd);
    });
    try {
        Page.AddAttachment(pipe, akFolderCopy);
    } catch (...) {
        // Whether the row stays does not matter here; where the bytes went does.
    }
    writer.join();
    EXPECT_TRUE(swapped);
    EXPECT_EQ(ReadAll(victim), "kept");
}

} // namespace attachtest
