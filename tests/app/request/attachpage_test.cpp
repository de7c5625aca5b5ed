// The Attachments page on a real server directory: the three kinds stored and read back,
// the folder copies' names, missing files, a delete the database refuses, the dialog's
// link check, dropped files, and folder copies that lead out of the attachment folder.
#include "app/request/attachdialog.h"
#include "app/request/attachpage.h"
#include "services/workdata.h"

#include "data/filter/filtertable.h"
#include "data/pathroutines.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/permission.h"
#include "data/shell/shelldocs.h"
#include "data/shell/shellservices.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/ui/dialogseam.h"

#include "attachescape.h"
#include "pictures.h"
#include "testenv.h"
#include "valuescope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened yields the marker "<missing>", so a comparison fails visibly for a
// missing file, while an existing empty file gives an empty array.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A detached copy of one attachment row, still usable after the table it came from is closed.
// Rows() fills it by aggregate initialization, so the member order here must match the order of
// the braces there.
struct AttachRow
{
    int attachID;
    QString name, longName, user;
    int type;
    // Holds the file's bytes for akStored; for akFolderCopy it stays empty, because the bytes are
    // in the attachment folder.
    QByteArray object;
};

// Each test gets its own server directory with one saved request, ID 42, and a page bound to it.
// Tests act through the page's methods, then check the result from outside it: the table through
// Rows(), the files through ReadFile(), and the dialogs through TDialogSeam.
class AttachPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seam's queues and shown messages are static, so entries from an earlier test would
        // otherwise be counted or used as answers here.
        TDialogSeam::Reset();
        server = vesktest::newTempDir("server");
        databaseDir = CreateNewServerDirectory(server);
        DataDatabaseName = databaseDir;
        // The trailing slash matters: the tests build paths by appending the file name directly to
        // AttachFolder.
        AttachFolder = server + "/Attach/";
        QDir().mkpath(AttachFolder);
        loginInformation.LoginID = "USER1";
        permission.SelectGroup("User");
        work = std::make_unique<TWorkData>();
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        log.Open();
        log.Append();
        // The request ID shows up again, padded to five digits, in the names of folder copies: 42
        // gives "Req_00042_...".
        log.FieldByName(fn_ID)->SetAsInteger(42);
        log.FieldByName(fn_Title)->SetAsString("Printer jams");
        log.Post();
        source.SetDataSet(&log);
        page = std::make_unique<TAttachPage>(&log, &source);
        page->resize(420, 220);
        // Brings the list up to date with the table. Tests that call AddAttachment directly call
        // this again before they read the list or select an item.
        page->CountAttachments();
    }
    void TearDown() override
    {
        // The page was built with pointers to log and source, so it must go before the source is
        // detached and the table closed.
        page.reset();
        source.SetDataSet(nullptr);
        log.Close();
        TDialogSeam::Reset();
    }

    // Opens a table of its own on every call, so the result is what the database holds and not
    // what the page's datasets have in memory. There is no filter on the request, which works
    // because request 42 is the only one given attachments.
    QList<AttachRow> Rows()
    {
        TTable att;
        att.SetDatabaseName(databaseDir);
        att.SetTableName(tnLogAtt);
        // Orders by request, then attachment ID, so the rows come in the order they were attached:
        // rows[0] is attachment 1 and last() is the newest.
        att.SetIndexFieldNames(fn_ID + ";" + fn_Attach_ID);
        att.Open();
        QList<AttachRow> rows;
        for (att.First(); !att.Eof(); att.Next())
            rows.append({att.FieldByName(fn_Attach_ID)->AsInteger(), att.FieldByName(fn_Name)->AsString(),
                         att.FieldByName(fnLong_Name_)->AsString(), att.FieldByName(fn_Updated_By)->AsString(),
                         att.FieldByName(fn_Type)->AsInteger(), att.FieldByName(fn_Object)->AsBytes()});
        return rows;
    }
    // Counts the whole change table without a filter, so a test using it must account for every
    // history row posted since SetUp.
    int ChangeRows()
    {
        TTable change;
        change.SetDatabaseName(databaseDir);
        change.SetTableName(tnLogChg);
        change.Open();
        return change.RecordCount();
    }
    // The open, save and delete handlers act on the current item, so this comes before the click.
    // Items count from 0 and attachment IDs from 1: in a fresh list, item 0 is attachment 1.
    void SelectItem(int row) { page->ListView->setCurrentRow(row); }

    vesktest::ValueScope<QString> database{DataDatabaseName};
    vesktest::ValueScope<QString> folder{AttachFolder};
    vesktest::ValueScope<QString> login{loginInformation.LoginID};
    TZorvPermission permission;
    // Declared after permission, so it is destroyed first, while the object it was given a pointer
    // to still exists.
    vesktest::ValueScope<TZorvPermission*> rights{ProgramPermission, &permission};
    QString server, databaseDir;
    std::unique_ptr<TWorkData> work;
    TFilterTable log;
    TDataSource source;
    std::unique_ptr<TAttachPage> page;
};

} // namespace

TEST_F(AttachPageTest, TheThreeKindsAreStoredAsTheirRowsSayAndListedWithTheirNames)
{
    const QString report = vesktest::newFile("report.doc", "report body");
    // The length is given because the data begins with a zero byte, where a plain C string would
    // end. It is 3 control bytes, 6 letters and a closing zero: 10.
    const QString sheet = vesktest::newFile("sheet.ods", QByteArray("\0\1\2binary\0", 10));
    const QString shared = vesktest::newFile("plan.txt", "plan");
    // The order fixes the IDs: the link gets 1, the stored copy 2 and the folder copy 3, which is
    // where the "03" in the copy's file name comes from.
    page->AddAttachment(shared, akLink);
    page->AddAttachment(sheet, akStored);
    page->AddAttachment(report, akFolderCopy);
    page->CountAttachments();

    const QList<AttachRow> rows = Rows();
    // An ASSERT and not an EXPECT, since the lines below index into the list and would run past
    // its end if a row were missing.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].attachID, 1);
    EXPECT_EQ(rows[0].name, shared);
    EXPECT_EQ(rows[0].type, akLink);
    EXPECT_EQ(rows[1].name, sheet);
    EXPECT_EQ(rows[1].object, QByteArray("\0\1\2binary\0", 10));
    EXPECT_EQ(rows[2].attachID, 3);
    // The stored name joins the request ID in five digits, the attachment ID in two and the
    // original file name. The original name alone is kept in the long name, which the list shows.
    EXPECT_EQ(rows[2].name, "Req_00042_03_report.doc");
    EXPECT_EQ(rows[2].longName, "report.doc");
    for (const AttachRow& row : rows)
        EXPECT_EQ(row.user, "USER1");
    EXPECT_EQ(ReadFile(AttachFolder + "Req_00042_03_report.doc"), "report body");
    // One history row per posted attachment.
    EXPECT_EQ(ChangeRows(), 3);
    EXPECT_TRUE(page->TabAttach->Changed);

    EXPECT_EQ(page->Count, 3);
    ASSERT_EQ(page->ListView->count(), 3);
    EXPECT_EQ(page->ListView->item(0)->text(), "plan.txt");
    EXPECT_EQ(page->ListView->item(1)->text(), "sheet.ods");
    EXPECT_EQ(page->ListView->item(2)->text(), "report.doc");
    // One hint per list item, in the same order. The link and the stored copy show the full source
    // path, while a folder copy has an empty hint but still takes its place in the list.
    EXPECT_EQ(page->Hints, (QStringList{"Linked to: " + shared, "Copied from: " + sheet, ""}));
    EXPECT_EQ(page->ListView->currentRow(), 2);
    EXPECT_TRUE(page->AttOpen->isEnabled());
    EXPECT_TRUE(page->AttAdd->isEnabled());
    EXPECT_TRUE(page->AttDelete->isEnabled());

    // The scale goes into the picture's name so that a run with QT_SCALE_FACTOR set does not
    // overwrite the picture of a run without it.
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
    vesktest::KeepPicture(page->grab().toImage(), "attachpage-threekinds-" + scale + ".png");
}

// Names with letters beyond ASCII, and spaces, attach in each kind, open under their own
// name and save back under it, byte for byte.
TEST_F(AttachPageTest, NamesBeyondAsciiAttachOpenAndSaveUnderTheirOwnNames)
{
    const QString dir = vesktest::newTempDir("names");
    struct Case
    {
        QString name;
        int kind;
    };
    const QList<Case> cases{{QStringLiteral("\u00fcmlaut r\u00e9sum\u00e9.txt"), akFolderCopy},
                            {QStringLiteral("r\u00e9sum\u00e9.txt"), akStored},
                            {QStringLiteral("\u00c5ngstr\u00f6m \u65e5\u672c.txt"), akLink}};
    QStringList opened;
    // Takes the place of the desktop's opener: it records the path it is handed and returns true,
    // so the page goes on as if the file had been opened.
    vesktest::ValueScope<std::function<bool(const QString&, const QString&)>> opener(
        DesktopOpenHook, [&](const QString& name, const QString&) { opened << name; return true; });
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name.toStdString());
        const QString path = dir + QLatin1Char('/') + c.name;
        const QByteArray body = c.name.toUtf8() + " body";
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(body);
        }
        // Attachments pile up on the same request, so after case i the list holds i + 1 items and
        // the new one is item i.
        ASSERT_NO_THROW(page->AddAttachment(path, c.kind));
        page->CountAttachments();
        ASSERT_EQ(page->ListView->count(), i + 1);
        EXPECT_EQ(page->ListView->item(i)->text(), c.name);

        opened.clear();
        SelectItem(i);
        ASSERT_NO_THROW(page->AttOpenClick());
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(QFileInfo(opened[0]).fileName().endsWith(c.name)) << opened[0].toStdString();
        EXPECT_EQ(ReadFile(opened[0]), body);

        const QString target = vesktest::newTempDir("save") + QLatin1Char('/') + c.name;
        // The answer must be queued before the click, because the handler asks for the target
        // while it runs.
        TDialogSeam::QueueFileAnswer(target);
        ASSERT_NO_THROW(page->AttSaveClick());
        // The dialog's Directory field carries the proposed file name, here the attachment's own
        // name without any path.
        EXPECT_EQ(TDialogSeam::ShownFileDialogs().last().Directory, c.name);
        EXPECT_EQ(ReadFile(target), body);
    }
    // The streamed text is evaluated only when the check fails, and then the list has at least one
    // message, so index 0 is valid.
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty()) << TDialogSeam::ShownMessages()[0].Text.toStdString();
}

TEST_F(AttachPageTest, AStoredCopyOpensFromThePrivateFolderByteForByteAndSavesACopy)
{
    QByteArray bytes;
    // Since 7 and 256 share no factor, the pattern runs through all 256 byte values, zero
    // included, before repeating. At 70000 bytes the content is also longer than 64 KiB, so a cut
    // at a zero byte or at that size would show.
    for (int i = 0; i < 70000; ++i)
        bytes.append(char(i * 7 % 256));
    const QString file = vesktest::newFile("image.dat", bytes);
    page->AddAttachment(file, akStored);
    // With the source gone, the bytes opened and saved below can only come from the stored copy.
    QFile::remove(file);
    page->CountAttachments();

    QStringList opened;
    vesktest::ValueScope<std::function<bool(const QString&, const QString&)>> opener(
        DesktopOpenHook, [&](const QString& name, const QString&) { opened << name; return true; });
    SelectItem(0);
    page->AttOpenClick();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QFileInfo(opened[0]).fileName(), "image.dat");
    EXPECT_EQ(QFileInfo(opened[0]).absolutePath(), QFileInfo(TAttachPage::OpenFolder()).absoluteFilePath());
    // In Qt's permission flags the low two hex digits are group and others, so 0x0077 covers read,
    // write and execute for both. A result of 0 means only the owner has access.
    EXPECT_EQ(QFileInfo(TAttachPage::OpenFolder()).permissions() & 0x0077, 0) << "private folder open to others";
    EXPECT_EQ(ReadFile(opened[0]), bytes);

    const QString target = vesktest::newTempDir("save") + "/copy.bin";
    TDialogSeam::QueueFileAnswer(target);
    page->AttSaveClick();
    ASSERT_EQ(TDialogSeam::ShownFileDialogs().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownFileDialogs()[0].Caption, "Save Attachment");
    EXPECT_EQ(TDialogSeam::ShownFileDialogs()[0].Directory, "image.dat");
    EXPECT_EQ(ReadFile(target), bytes);
}

TEST_F(AttachPageTest, AFolderCopyWhoseFileIsGoneReportsItAndItsRowCanStillBeDeleted)
{
    page->AddAttachment(vesktest::newFile("gone.txt", "x"), akFolderCopy);
    page->CountAttachments();
    const QString copy = AttachFolder + "Req_00042_01_gone.txt";
    // Removes the copy behind the page's back; the row stays and still names it.
    ASSERT_TRUE(QFile::remove(copy));

    SelectItem(0);
    page->AttOpenClick();
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Cannot Open Attachment");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text,
              "The file cannot be found.\rIt may have been deleted or removed.\r\rFile: " + copy);

    TDialogSeam::QueueMessageAnswer(mrYes);
    // The missing file must not stop the delete: the row goes although there is no copy left to
    // remove.
    SelectItem(0);
    page->AttDeleteClick();
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, "Confirm Delete Attachment");
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Text, "Delete Attachment: gone.txt?");
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_EQ(page->ListView->count(), 0);
    EXPECT_FALSE(page->AttOpen->isEnabled());
}

TEST_F(AttachPageTest, AFolderCopyGoesOnlyWithItsRowAndStaysWhenTheDeleteFails)
{
    page->AddAttachment(vesktest::newFile("keep.txt", "keep"), akFolderCopy);
    page->AddAttachment(vesktest::newFile("drop.txt", "drop"), akFolderCopy);
    page->CountAttachments();
    {
        // The trigger makes the database refuse to delete attachment 1 only, so one delete fails
        // and the other succeeds in the same test.
        TQuery trigger;
        trigger.SetDatabaseName(databaseDir);
        trigger.SetSQLText("CREATE TRIGGER refuse_keep BEFORE DELETE ON " + tnLogAtt + " WHEN old." + fn_Attach_ID
                           + " = 1 BEGIN SELECT RAISE(ABORT, 'attachment is locked'); END");
        trigger.ExecSQL();
    }

    TDialogSeam::QueueMessageAnswer(mrYes);
    SelectItem(0);
    // The refusal reaches the caller as an exception. Both rows and the file must still be there,
    // which holds only if the copy is not removed before the row's delete has succeeded.
    EXPECT_THROW(page->AttDeleteClick(), Exception);
    EXPECT_EQ(Rows().size(), 2);
    EXPECT_TRUE(QFileInfo::exists(AttachFolder + "Req_00042_01_keep.txt"));

    TDialogSeam::QueueMessageAnswer(mrYes);
    // Reads the list again after the failed delete, so that item 1 is attachment 2, the one the
    // trigger lets go.
    page->CountAttachments();
    SelectItem(1);
    page->AttDeleteClick();
    ASSERT_EQ(Rows().size(), 1);
    EXPECT_EQ(Rows()[0].longName, "keep.txt");
    EXPECT_FALSE(QFileInfo::exists(AttachFolder + "Req_00042_02_drop.txt"));
    EXPECT_TRUE(QFileInfo::exists(AttachFolder + "Req_00042_01_keep.txt"));
    // No says no.
    TDialogSeam::QueueMessageAnswer(mrNo);
    SelectItem(0);
    page->AttDeleteClick();
    EXPECT_EQ(Rows().size(), 1);
}

TEST_F(AttachPageTest, AFailedCopyLeavesNeitherRowNorFileAndTheNextAttachmentIsClean)
{
    // The directory does not exist either, so reading the source fails in both kinds that copy it.
    const QString missing = server + "/nowhere/missing.txt";
    EXPECT_THROW(page->AddAttachment(missing, akFolderCopy), Exception);
    EXPECT_THROW(page->AddAttachment(missing, akStored), Exception);
    EXPECT_TRUE(Rows().isEmpty());
    EXPECT_TRUE(QDir(AttachFolder).entryList(QDir::Files).isEmpty()) << QDir(AttachFolder).entryList().join(",").toStdString();

    // After two failed attempts the page must not carry anything over: the new row has its own
    // long name and an empty object field, with nothing left from the failed stored copy.
    page->AddAttachment(vesktest::newFile("real.txt", "real"), akFolderCopy);
    ASSERT_EQ(Rows().size(), 1);
    EXPECT_EQ(Rows()[0].longName, "real.txt");
    EXPECT_EQ(Rows()[0].object, QByteArray());
}

TEST_F(AttachPageTest, ALinkMustNameAFileOnANetworkPathWhileACopyMayComeFromAnywhere)
{
    const QString local = vesktest::newFile("local.txt", "l");
    const QString networkDir = vesktest::newTempDir("share");
    const QString onShare = networkDir + "/shared.txt";
    // The temporary creates the file and closes it at the end of the statement, leaving an empty
    // file on the share.
    QFile(onShare).open(QIODevice::WriteOnly);
    // Decides by path what the dialog sees: a directory under networkDir reports a type that
    // passes the link check, and every other one a type that does not. No real network mount is
    // needed.
    vesktest::ValueScope<std::function<bool(const QString&, unsigned long&)>> fsType(
        FileSystemTypeHook, [&](const QString& dir, unsigned long& type) {
            type = dir.startsWith(networkDir) ? 0x6969 : 0xEF53;
            return true;
        });
    struct Case
    {
        QString path;
        int kind;
        bool accepted;
    } cases[] = {{local, akLink, false}, {local, akStored, true}, {local, akFolderCopy, true}, {onShare, akLink, true}};
    for (const Case& c : cases) {
        // Clears the messages of the case before, so that the count below is for this case alone:
        // none when accepted, one when refused.
        TDialogSeam::Reset();
        TAttachDialog dialog;
        dialog.PathEdit->setText(c.path);
        dialog.SetKind(c.kind);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.path.toStdString() << " kind " << c.kind;
        EXPECT_EQ(TDialogSeam::ShownMessages().size(), c.accepted ? 0 : 1);
        if (!c.accepted) {
            EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Cannot Link to Private File");
            EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text,
                      "The file specified is not shared.\r\rYou must copy the file to a shared directory\r"
                      "before creating a linked attachment.");
        }
    }
    // A dialog nobody has filled in: OK stays disabled while there is no path, and the link kind
    // is chosen to begin with.
    TAttachDialog empty;
    EXPECT_FALSE(empty.OKButton->isEnabled());
    EXPECT_TRUE(empty.CopyLinkRadio->isChecked());
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
    empty.PathEdit->setText(local);
    empty.show();
    vesktest::KeepPicture(empty.grab().toImage(), "attachdialog-file-" + scale + ".png");
}

TEST_F(AttachPageTest, DroppedFilesAreAskedForOneByOneAndObeyTheAttachRight)
{
    const QStringList files{vesktest::newFile("one.txt", "1"), vesktest::newFile("two.txt", "2"),
                            vesktest::newFile("three.txt", "3")};
    QStringList proposed;
    // One handler per expected dialog, used in the order queued. The answer is captured by value,
    // since the loop variable is gone when the handlers run. Rejecting the second file skips that
    // file only, so "one.txt" and "three.txt" end up attached.
    for (int answer : {int(QDialog::Accepted), int(QDialog::Rejected), int(QDialog::Accepted)})
        TDialogSeam::QueueDialogHandler([&proposed, answer](QDialog& d) {
            proposed << static_cast<TAttachDialog&>(d).PathEdit->text();
            return answer;
        });
    page->DropFiles(files);
    EXPECT_EQ(proposed, files);
    QStringList attached;
    for (const AttachRow& row : Rows())
        attached << row.longName;
    EXPECT_EQ(attached, (QStringList{"one.txt", "three.txt"}));
    EXPECT_EQ(page->ListView->count(), 2);

    // OK with an empty path ends the whole drop.
    TDialogSeam::QueueDialogHandler([](QDialog& d) {
        static_cast<TAttachDialog&>(d).PathEdit->clear();
        return int(QDialog::Accepted);
    });
    page->DropFiles(files);
    // One handler was queued for three files. It has been used and the row count has not moved, so
    // the first dialog ended the drop.
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 0);
    EXPECT_EQ(Rows().size(), 2);

    // Without right 1 nothing is asked and nothing stored.
    permission.SelectGroup("Guest");
    TDialogSeam::QueueDialogHandler([](QDialog&) { return int(QDialog::Accepted); });
    page->DropFiles(files);
    // The handler still waiting is the proof that no dialog was shown.
    EXPECT_EQ(TDialogSeam::PendingDialogHandlers(), 1);
    EXPECT_EQ(Rows().size(), 2);
    page->CountAttachments();
    EXPECT_FALSE(page->AttAdd->isEnabled());
    EXPECT_FALSE(page->AttDelete->isEnabled());
    // Opening does not depend on the right to attach: a guest can still read what is there.
    EXPECT_TRUE(page->AttOpen->isEnabled());
    // Drops the handler left unused above, so it cannot answer a dialog in the next step.
    TDialogSeam::Reset();

    // A request being inserted takes no files.
    permission.SelectGroup("User");
    // Puts the table into insert state: the current request is now a new, unsaved one, so the list
    // is empty as well.
    log.Append();
    page->DropFiles(files);
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Cannot Attach");
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Text, "You cannot attach files until the Work Request is saved.");
    page->CountAttachments();
    EXPECT_EQ(page->ListView->count(), 0);
    EXPECT_FALSE(page->AttAdd->isEnabled());
    // Discards the unsaved request before TearDown closes the table.
    log.Cancel();
}

// Rows and files put in the server directory by hand (or by another desktop) that lead out
// of the attachment folder: nothing outside is opened, saved or deleted.
TEST_F(AttachPageTest, FolderCopiesLeadingOutOfTheFolderAreLeftAlone)
{
    // The check itself is shared with the PostgreSQL test of the same name; 42 is the request made
    // in SetUp.
    attachtest::ExpectCopiesOutsideTheFolderLeftAlone(*page, databaseDir, server, 42);
}

TEST_F(AttachPageTest, ACopySwappedForALinkWhileItIsWrittenDoesNotWriteOutside)
{
    attachtest::ExpectSwappedCopyNotFollowed(*page, server);
}

// The desktop opens a copy of the user's own, made through the checked file: another
// desktop that swaps the shared copy for a link while the opener starts changes nothing it
// reads. A link left under the copy's name in the private folder is replaced, never
// written through.
TEST_F(AttachPageTest, OpenHandsTheDesktopAPrivateCopyAndNeverWritesThroughALink)
{
    const QString outside = vesktest::newFile("outside.txt", "the victim's own file");
    page->AddAttachment(vesktest::newFile("shared.txt", "shared body"), akFolderCopy);
    page->AddAttachment(vesktest::newFile("stored.txt", "stored body"), akStored);
    page->CountAttachments();
    const QString shared = AttachFolder + "Req_00042_01_shared.txt";
    ASSERT_TRUE(QFileInfo::exists(shared));
    const QString privateDir = QFileInfo(TAttachPage::OpenFolder()).absoluteFilePath();
    struct Case
    {
        int item;
        QString privateName, body;
    } cases[] = {{0, "shared.txt", "shared body"}, {1, "stored.txt", "stored body"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.privateName.toStdString());
        const QString planted = privateDir + "/" + c.privateName;
        QFile::remove(planted);
        // A link under the very name the page is about to use. Any leftover file is removed first,
        // since a link cannot be created over an existing name. A write that followed the link
        // would change outside.txt.
        ASSERT_TRUE(QFile::link(outside, planted));
        QStringList opened;
        QByteArray read;
        vesktest::ValueScope<std::function<bool(const QString&, const QString&)>> opener(
            DesktopOpenHook, [&](const QString& name, const QString&) {
                opened << name;
                // Another desktop swaps the shared copy for a link just before the opener reads.
                QFile::remove(shared);
                // The swap happens inside the hook, after the page has chosen the path and before
                // the file is read. Had the page handed over the shared path, the read would
                // return the text of outside.txt instead of the case's body.
                QFile::link(outside, shared);
                read = ReadFile(name);
                return true;
            });
        SelectItem(c.item);
        ASSERT_NO_THROW(page->AttOpenClick());
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(QFileInfo(opened[0]).absolutePath(), privateDir);
        EXPECT_EQ(QFileInfo(opened[0]).fileName(), c.privateName);
        // The planted link has been replaced by a real file; together with the unchanged
        // outside.txt this shows nothing was written through it.
        EXPECT_FALSE(QFileInfo(opened[0]).isSymLink());
        EXPECT_EQ(read, c.body.toUtf8());
        EXPECT_EQ(ReadFile(outside), "the victim's own file");
        EXPECT_EQ(QFileInfo(opened[0]).permissions() & 0x0077, 0) << "private copy open to others";
        // The shared copy back as it was for the next case.
        QFile::remove(shared);
        // The name was a link to outside.txt until it was removed just above. Opening it for
        // writing without that step would overwrite the outside file.
        QFile f(shared);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("shared body");
    }
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty()) << TDialogSeam::ShownMessages()[0].Text.toStdString();
}

// The desktop opens the private copy under the attachment's own name, the name the list
// shows, made a plain file name of the private folder: a separator or a control character
// becomes "_", and an own name that cannot be one gives way to the stored file's name.
TEST_F(AttachPageTest, OpenNamesThePrivateCopyAfterTheAttachmentMadeSafe)
{
    const QString dir = vesktest::newTempDir("own");
    struct Case
    {
        QString file;
        int kind;
        QString longName; // written into the row afterwards when not null
        QString privateName; // empty: the stored file's name
    };
    // In "../../up.txt" each slash becomes "_" and the dots stay, giving ".._.._up.txt". The name
    // ".." has nothing to replace yet cannot name a file, so the last case falls back to the row's
    // stored name, "Req_00042_06_dots.txt" for the sixth attachment.
    const QList<Case> cases{
        {QStringLiteral("budget\\2026.txt"), akFolderCopy, QString(), QStringLiteral("budget_2026.txt")},
        {QStringLiteral("budget\\2026.txt"), akStored, QString(), QStringLiteral("budget_2026.txt")},
        {QStringLiteral("tab\there.txt"), akFolderCopy, QString(), QStringLiteral("tab_here.txt")},
        {QStringLiteral("line\nbreak.txt"), akStored, QString(), QStringLiteral("line_break.txt")},
        {QStringLiteral("up.txt"), akFolderCopy, QStringLiteral("../../up.txt"), QStringLiteral(".._.._up.txt")},
        {QStringLiteral("dots.txt"), akFolderCopy, QStringLiteral(".."), QString()},
    };
    const QString privateDir = QFileInfo(TAttachPage::OpenFolder()).absoluteFilePath();
    QStringList opened;
    vesktest::ValueScope<std::function<bool(const QString&, const QString&)>> opener(
        DesktopOpenHook, [&](const QString& file, const QString&) { opened << file; return true; });
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.file.toStdString() + " " + std::to_string(c.kind));
        const QByteArray body = "body " + QByteArray::number(i);
        const QString path = dir + "/" + c.file;
        {
            QFile f(path);
            // The first two cases share one path. Truncating and writing a new body, "body 0" and
            // then "body 1", shows that each attachment opens with its own content.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(body);
        }
        ASSERT_NO_THROW(page->AddAttachment(path, c.kind));
        // Rows are ordered by attachment ID, so the last one is the attachment just added.
        const AttachRow row = Rows().last();
        // Such long names are written straight into the table, because one taken from a real file
        // name could not hold a slash or be "..". The test is for null, not empty, so that a case
        // can leave the row as the page wrote it.
        if (!c.longName.isNull())
            log.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(tnLogAtt, fnLong_Name_, fn_Attach_ID),
                                    {c.longName, row.attachID});
        // Must follow the update, so that the page reads the changed long name before the item is
        // opened.
        page->CountAttachments();
        opened.clear();
        SelectItem(i);
        ASSERT_NO_THROW(page->AttOpenClick());
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(QFileInfo(opened[0]).absolutePath(), privateDir);
        EXPECT_EQ(QFileInfo(opened[0]).fileName(), c.privateName.isEmpty() ? row.name : c.privateName);
        EXPECT_EQ(ReadFile(opened[0]), body);
    }
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty()) << TDialogSeam::ShownMessages()[0].Text.toStdString();
}

// On this system a "\" is part of a file name: such a file attaches in every kind through
// the Add dialog, and a file that cannot be read is named in the error.
TEST_F(AttachPageTest, AFileNameHoldingABackslashAttachesAndAnUnreadableFileIsNamed)
{
    const QString dir = vesktest::newTempDir("backslash");
    // The doubled backslash is C++ escaping; the file name holds a single one.
    const QString name = QStringLiteral("budget\\2026.txt");
    const QString path = dir + "/" + name;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("backslash body");
    }
    QStringList opened;
    vesktest::ValueScope<std::function<bool(const QString&, const QString&)>> opener(
        DesktopOpenHook, [&](const QString& file, const QString&) { opened << file; return true; });
    int item = 0;
    // The order decides the rows checked later: folder copy, stored copy, then the link as
    // Rows()[2].
    for (int kind : {int(akFolderCopy), int(akStored), int(akLink)}) {
        SCOPED_TRACE(kind);
        // Plays the user in the Add dialog by filling in the path and kind and answering OK.
        TDialogSeam::QueueDialogHandler([&](QDialog& d) {
            auto& dialog = static_cast<TAttachDialog&>(d);
            dialog.PathEdit->setText(path);
            dialog.SetKind(kind);
            return int(QDialog::Accepted);
        });
        // Every directory reports the type that the link check accepts, so the last kind passes
        // although the file is in a local temporary folder.
        vesktest::ValueScope<std::function<bool(const QString&, unsigned long&)>> fsType(
            FileSystemTypeHook, [](const QString&, unsigned long& type) { type = 0x6969; return true; });
        // Goes through the button's handler, which also refreshes the list, so no CountAttachments
        // call is needed here.
        page->AddAttachmentClick();
        ASSERT_TRUE(TDialogSeam::ShownMessages().isEmpty()) << TDialogSeam::ShownMessages()[0].Text.toStdString();
        ASSERT_EQ(page->ListView->count(), item + 1);
        EXPECT_EQ(page->ListView->item(item)->text(), name);
        opened.clear();
        SelectItem(item);
        ASSERT_NO_THROW(page->AttOpenClick());
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(ReadFile(opened[0]), "backslash body");
        ++item;
    }
    // The link's row keeps the full path with its backslash unchanged, not turned into a
    // separator.
    EXPECT_EQ(Rows()[2].name, path);

    // A file that cannot be read (here: gone since it was picked): the error names it.
    const QString gone = dir + "/gone\\name.txt";
    // Only the two kinds that read the file's content are tried.
    for (int kind : {int(akFolderCopy), int(akStored)}) {
        try {
            page->AddAttachment(gone, kind);
            // Reached only when no exception was thrown, which would otherwise let the test pass
            // unnoticed.
            ADD_FAILURE() << "a missing file attached";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().endsWith("\r\rFile: " + gone)) << e.Message().toStdString();
        }
    }
    // Still the three rows from above: the failed attempts left none behind.
    EXPECT_EQ(Rows().size(), 3);
}
