// Logins of several desktops in the Login and SysInfo tables, attachment copies, template
// choices and the header line of flagged notes.
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/logins.h"
#include "data/shell/shellservices.h"
#include "platform/db/session.h"
#include "platform/db/table.h"

#include "testenv.h"
#include "tracescope.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct AttachFolderScope {
    explicit AttachFolderScope(const QString& folder) : saved(AttachFolder) { AttachFolder = folder; }
    ~AttachFolderScope() { AttachFolder = saved; }
    QString saved;
};

// Another desktop logged in: a helper process that keeps Log open until it is stopped.
class OtherDesktop
{
public:
    OtherDesktop(const QString& databaseDir, const QString& netUser, const QString& person, bool lock)
    {
        QStringList args{databaseDir, netUser, person};
        if (lock)
            args << QStringLiteral("lock");
        process.start(vesktest::helperProgram("data", "logins"), args);
        ready = process.waitForReadyRead(60000) && process.readLine().trimmed() == "ready";
    }
    ~OtherDesktop()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(30000))
            process.kill();
    }
    QProcess process;
    bool ready = false;
};

class LoginsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsSQL = false;
        server = vesktest::newTempDir("server");
        databaseDir = CreateNewServerDirectory(server);
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        log.Open();
    }

    int LoginRows()
    {
        TTable login;
        login.SetDatabaseName(databaseDir);
        login.SetTableName(tnLogin);
        login.Open();
        return login.RecordCount();
    }

    QString server, databaseDir;
    TFilterTable log;
};

} // namespace

TEST_F(LoginsTest, LoginAndLogoutRecordTheConnection)
{
    QString current;
    RecordLogin(QStringLiteral("NETBOB"), QStringLiteral("bob"), current, &log);
    EXPECT_EQ(current, QStringLiteral("BOB"));
    EXPECT_EQ(LoginRows(), 1);
    RecordLogin(QStringLiteral("NETBOB"), QStringLiteral("bob"), current, &log);
    EXPECT_EQ(LoginRows(), 1);

    TTable sysInfo;
    sysInfo.SetDatabaseName(databaseDir);
    sysInfo.SetTableName(tnSysInfo);
    sysInfo.Open();
    ASSERT_TRUE(sysInfo.FindKey({QStringLiteral("BOB")}));
    EXPECT_EQ(sysInfo.FieldByName(fnConnects)->AsInteger(), 2);
    EXPECT_EQ(sysInfo.FieldByName(fnConnected)->AsInteger(), 1);
    sysInfo.Close();

    RecordLogout(QStringLiteral("NETBOB"), QStringLiteral("Bob"), nullptr, &log, nullptr);
    EXPECT_EQ(LoginRows(), 0);
    sysInfo.Open();
    ASSERT_TRUE(sysInfo.FindKey({QStringLiteral("BOB")}));
    EXPECT_EQ(sysInfo.FieldByName(fnConnected)->AsInteger(), 0);

    RecordLogin(QStringLiteral("NETANN"), QStringLiteral("ann"), current, &log);
    ClearLoginTable(&log);
    EXPECT_EQ(LoginRows(), 0);
}

TEST_F(LoginsTest, OtherDesktopsAreListedAndAFailedWriteIsTraced)
{
    OtherDesktop other(databaseDir, QStringLiteral("NETCARL"), QStringLiteral("carl"), true);
    ASSERT_TRUE(other.ready) << other.process.readAllStandardError().constData();

    QStringList users;
    ListLoggedInUsers(&log, users);
    // This desktop has Log open without a Login row: it shows as an unknown person.
    ASSERT_EQ(users.size(), 2) << users.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(users.at(0), QStringLiteral("???=") + Session().UserName() + QLatin1Char('='));
    EXPECT_TRUE(users.at(1).startsWith(QStringLiteral("CARL=NETCARL="))) << users.at(1).toStdString();

    // The other desktop holds its Login row for editing: this write fails, is traced,
    // and the login goes on without raising.
    vesktest::TraceCaptureScope trace;
    QString current;
    RecordLogin(QStringLiteral("NETCARL"), QStringLiteral("carl"), current, &log);
    EXPECT_TRUE(trace.Contains(QStringLiteral("Login row of CARL failed")));
}

TEST_F(LoginsTest, AttachmentCopiesNeverOverwriteAnExistingFile)
{
    const QString folder = vesktest::newTempDir("attach") + QLatin1Char('/');
    AttachFolderScope scope(folder);
    QString copy, name;
    MakeAttachmentFile(42, 3, QStringLiteral("/home/someone/plan.doc"), copy, name);
    EXPECT_EQ(copy, folder + QStringLiteral("Req_00042_03_plan.doc"));
    EXPECT_EQ(name, QStringLiteral("plan.doc"));
    EXPECT_TRUE(QFile::exists(copy));

    QFile existing(copy);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("first desktop's copy");
    existing.close();
    QString second;
    MakeAttachmentFile(42, 3, QStringLiteral("C:\\docs\\plan.doc"), second, name);
    EXPECT_NE(second, copy);
    EXPECT_TRUE(second.startsWith(folder + QStringLiteral("A")));
    EXPECT_TRUE(second.endsWith(QStringLiteral(".doc")));
    EXPECT_TRUE(QFile::exists(second));
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("first desktop's copy"));
    // A third attach takes yet another name: the fall-back name was taken by creating it.
    QString third;
    MakeAttachmentFile(42, 3, QStringLiteral("plan.doc"), third, name);
    EXPECT_NE(third, second);

    EXPECT_EQ(AttachmentPath(QStringLiteral("x.txt")), folder + QStringLiteral("x.txt"));
    const struct {
        QString file, title;
        bool copied;
        QString expected;
    } cases[] = {
        {QStringLiteral("Req_00042_03_plan.doc"), QString(), true, QStringLiteral("plan.doc")},
        {QStringLiteral("Req_00042_03_plan.doc"), QStringLiteral("   "), true, QStringLiteral("plan.doc")},
        {QStringLiteral("Req_00042_03_plan.doc"), QStringLiteral(" The plan "), true, QStringLiteral("The plan")},
        {QStringLiteral("A1b2c.doc"), QString(), true, QStringLiteral("A1b2c.doc")},
        {QStringLiteral("/srv/share/report.pdf"), QString(), false, QStringLiteral("report.pdf")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttachmentDisplayName(c.file, c.title, c.copied), c.expected) << c.file.toStdString();
}

// The check every command passes a folder copy's stored name through: only a regular file
// of the folder, reached by a plain name, is found, read or removed; a pipe under the name
// is refused without waiting for a writer, a link is never followed (nor removed through),
// and no copy is made in a folder that is a link.
TEST_F(LoginsTest, AFolderCopyIsReachedOnlyAsAFileOfItsFolder)
{
    const QString base = vesktest::newTempDir("copies");
    const QString folder = base + QStringLiteral("/Attach/");
    QDir().mkpath(folder + QStringLiteral("sub"));
    AttachFolderScope scope(folder);
    QFile file(folder + QStringLiteral("Req_00001_01_a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("inside");
    file.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(file.fileName(), folder + QStringLiteral("link")));
    const struct {
        QString name;
        TAttachmentCopyState state;
    } cases[] = {
        {QStringLiteral("Req_00001_01_a.txt"), acsFound}, {QStringLiteral("missing.txt"), acsMissing},
        {QStringLiteral("sub"), acsRefused},              {QStringLiteral("pipe"), acsRefused},
        {QStringLiteral("link"), acsRefused},             {QString(), acsRefused},
        {QStringLiteral("."), acsRefused},                {QStringLiteral("sub/../Req_00001_01_a.txt"), acsRefused},
        {QStringLiteral("sub\\x"), acsRefused},           {file.fileName(), acsRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(ResolveAttachmentCopy(c.name), c.state);
        std::unique_ptr<QFile> opened;
        EXPECT_EQ(ResolveAttachmentCopy(c.name, &opened), c.state);
        EXPECT_EQ(opened != nullptr, c.state == acsFound);
        if (opened) {
            EXPECT_EQ(opened->readAll(), QByteArray("inside"));
        }
    }
    EXPECT_EQ(DeleteAttachmentCopy(QStringLiteral("link")), acsRefused);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("link")).isSymLink());
    EXPECT_EQ(DeleteAttachmentCopy(QStringLiteral("Req_00001_01_a.txt")), acsFound);
    EXPECT_FALSE(QFileInfo::exists(file.fileName()));
    EXPECT_EQ(DeleteAttachmentCopy(QStringLiteral("Req_00001_01_a.txt")), acsMissing);

    // The folder a link to another: nothing is made, found or removed through it.
    const QString elsewhere = vesktest::newTempDir("elsewhere");
    QFile(elsewhere + QStringLiteral("/x.txt")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(elsewhere, base + QStringLiteral("/Linked")));
    AttachFolderScope linked(base + QStringLiteral("/Linked/"));
    QString copy, name;
    EXPECT_EQ(MakeAttachmentFile(7, 1, QStringLiteral("/home/someone/plan.doc"), copy, name), nullptr);
    EXPECT_EQ(ResolveAttachmentCopy(QStringLiteral("x.txt")), acsRefused);
    EXPECT_EQ(DeleteAttachmentCopy(QStringLiteral("x.txt")), acsRefused);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files), QStringList{QStringLiteral("x.txt")});
}

TEST_F(LoginsTest, TemplatesAndFlagHeaders)
{
    TIniMemo memo;
    memo.TextOnly = true;
    TemplateInfoType info;
    ReadTemplateInfo(&memo, info);
    EXPECT_EQ(info.PrintTemplate, QStringLiteral("Default.htm"));
    EXPECT_EQ(info.TextTemplate, QStringLiteral("Default.txt"));
    EXPECT_TRUE(info.MailImages);
    memo.WriteString(QStringLiteral("Templates"), QStringLiteral("RTFTemplate"), QStringLiteral("Mine.rtf"));
    memo.WriteBool(QStringLiteral("Templates"), QStringLiteral("MailAttach"), true);
    ReadTemplateInfo(&memo, info);
    EXPECT_EQ(info.RTFTemplate, QStringLiteral("Mine.rtf"));
    EXPECT_TRUE(info.MailAttach);

    TTable notes;
    notes.SetDatabaseName(databaseDir);
    notes.SetTableName(tnLogCmt);
    notes.Open();
    notes.Append();
    TField* memoField = notes.FieldByName(fn_Comments);
    QString notFound;
    QStringList lines;
    memoField->SetAsString(QStringLiteral("--- [old] ---\r\nPlease look.\r\n"));
    FormatCommentHeader(memoField, QString(), QStringLiteral("ANN"), notFound, {}, nullptr, lines);
    EXPECT_EQ(lines.at(0), QStringLiteral("--- [Flagged by ANN] ---"));
    EXPECT_EQ(memoField->AsString(), QStringLiteral("--- [Flagged by ANN] ---\r\nPlease look.\r\n"));

    QStringList known{QStringLiteral("Bob"), QStringLiteral("Carl")};
    FormatCommentHeader(memoField, QStringLiteral("ANN"), QString(), notFound,
                        {QStringLiteral("BOB"), QStringLiteral("dave"), QStringLiteral("carl")}, &known, lines);
    EXPECT_EQ(lines.at(0), QStringLiteral("--- [Bob, Carl flagged by ANN] ---"));
    EXPECT_EQ(notFound, QStringLiteral("dave"));
    notes.Cancel();

    QString entry;
    ExtractListEntry(QStringLiteral("carl"), known, true, entry);
    EXPECT_EQ(entry, QStringLiteral("Carl"));
    EXPECT_EQ(known, QStringList{QStringLiteral("Bob")});
}
