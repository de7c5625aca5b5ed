// The login on the real start-up host, over real People rows and password digests: who
// logs in, as what, what the desktop remembers, and the Login row it leaves.
#include "app/program/programhooks.h"
#include "app/startup/loginform.h"

#include "app/startup/programhost.h"
#include "app/startup/splashform.h"
#include "data/filter/filtertable.h"
#include "data/schema/dbengine.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shell/appglobals.h"
#include "data/shell/shellservices.h"
#include "data/stringcipher.h"
#include "platform/core/registry.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/rowreader.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "services/workdata.h"

#include "pictures.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>
#include <cstdio>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts the login dialogs made while it lives: each sets its title as it is made.
class LoginFormsMade : public QObject
{
public:
    explicit LoginFormsMade(int& Made) : m_made(Made) { qApp->installEventFilter(this); }
    ~LoginFormsMade() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::WindowTitleChange && Watched->objectName() == QLatin1String("LoginForm"))
            ++m_made;
        return false;
    }

private:
    int& m_made;
};

// Counts, from its making on, the reads (opens) and the writes (a file renamed into place,
// or written in place and closed) of one file, as the kernel reports them for its folder.
class FileAccesses
{
public:
    explicit FileAccesses(const QString& File) : m_name(QFileInfo(File).fileName().toLocal8Bit())
    {
        m_fd = inotify_init1(IN_NONBLOCK);
        m_watch = inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(File).absolutePath()).constData(),
                                    IN_OPEN | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FileAccesses() { ::close(m_fd); }
    bool Watching() const { return m_fd >= 0 && m_watch >= 0; }
    // Takes in what the kernel has reported so far.
    void Collect()
    {
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && m_name == e->name) {
                    if (e->mask & IN_OPEN)
                        ++Opens;
                    if (e->mask & IN_MODIFY)
                        m_modified = true;
                    // A file opened for writing to be locked, and closed unchanged, is no write.
                    if ((e->mask & IN_MOVED_TO) || ((e->mask & IN_CLOSE_WRITE) && m_modified))
                        ++Writes;
                    if (e->mask & IN_CLOSE_WRITE)
                        m_modified = false;
                }
                at += sizeof(inotify_event) + e->len;
            }
        }
    }
    int Opens = 0;
    int Writes = 0;

private:
    QByteArray m_name;
    int m_fd = -1;
    int m_watch = -1;
    bool m_modified = false;
};

struct Person
{
    QString id;
    QString password;
    QString netLogin;
    QString group = QStringLiteral("User");
    int inactive = 0;
};

class LoginTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        server = vesktest::newTempDir("server");
        TProgramHost::CreateEmbeddedServerDirectory(server);
        TRegIniFile registry;
        registry.EraseSection(QStringLiteral("Login"));
        loginInformation.LoginID.clear();
        loginInformation.GroupName.clear();
        loginInformation.LoginDone = false;
    }
    void TearDown() override
    {
        work.reset();
        host.reset();
        TDialogSeam::Reset();
    }

    void AddPeople(const QList<Person>& people)
    {
        TTable table;
        table.SetDatabaseName(server + "/Database");
        table.SetTableName(tnPeople);
        table.Open();
        for (const Person& p : people) {
            table.Append();
            table.FieldByName(fnPerson_)->SetAsString(p.id);
            table.FieldByName(fn_First_Name)->SetAsString(p.id.toLower());
            table.FieldByName(fn_Last_Name)->SetAsString("Tester");
            table.FieldByName(fn_Perm)->SetAsString(p.group);
            table.FieldByName(fn_Net_Login)->SetAsString(p.netLogin);
            StoreStringHash(p.password, table.FieldByName(fn_Password));
            table.FieldByName(fn_Inactive)->SetAsInteger(p.inactive);
            table.Post();
        }
    }
    void Remember(const QString& id, bool automatic)
    {
        TRegIniFile registry;
        registry.WriteString("Login", "LoginID", id);
        registry.WriteBool("Login", "AutomaticLogin", automatic);
    }
    void StartHost()
    {
        InstallProgramHooks();
        host = std::make_unique<TProgramHost>(QStringList{"/P", server, "/Hidesplash"}, server + "/Vesk");
        work = std::make_unique<TWorkData>();
    }
    int LoginRows()
    {
        TTable login;
        login.SetDatabaseName(server + "/Database");
        login.SetTableName(tnLogin);
        login.Open();
        return login.RecordCount();
    }
    // Answers the login dialog: types what is given and presses OK once per password.
    static void AnswerLogin(const QString& id, const QStringList& passwords, QStringList* seen = nullptr)
    {
        TDialogSeam::QueueDialogHandler([=](QDialog& dialog) {
            auto& form = static_cast<TLoginForm&>(dialog);
            if (seen)
                *seen << form.LoginID->text() << form.NoteLabel->text();
            if (!id.isNull())
                form.LoginID->setText(id);
            for (const QString& password : passwords) {
                form.PassWord->setText(password);
                form.okButton->click();
                if (form.result() != 0)
                    break;
            }
            // The user gives up.
            if (form.result() == 0)
                form.CancelButton->click();
            return form.result();
        });
    }

    QString server;
    std::unique_ptr<TProgramHost> host;
    std::unique_ptr<TWorkData> work;
};

} // namespace

TEST_F(LoginTest, TheDialogLogsInByTheWholePeopleTable)
{
    struct Case
    {
        const char* name;
        QList<Person> people;
        QString typed;           // null: the ID offered
        QStringList passwords;
        QString offered;         // the ID the dialog offers
        bool note;               // the no-password note for ADMIN
        bool loggedIn;
        QString loginID, group;
        int invalidBoxes;
    };
    const QList<Case> cases{
        {"empty People", {}, QString(), {""}, "", false, true, "ADMIN", "System", 0},
        {"only inactive users", {{"ADMIN", "", "", "System", 1}, {"USER1", "pw", "", "User", 1}},
         "ADMIN", {""}, "", false, false, "", "", 1},
        {"one row without password", {{"ADMIN", "", "", "Admin"}}, QString(), {""}, "ADMIN", true, true, "ADMIN", "Admin", 0},
        {"one row with password", {{"ADMIN", "secret", "", "Admin"}}, QString(), {"secret"}, "ADMIN", false, true, "ADMIN", "Admin", 0},
        {"right password", {{"ADMIN", "a"}, {"USER1", "pw"}}, "user1", {"wrong", "pw"}, "", false, true, "USER1", "User", 1},
        {"unknown ID", {{"ADMIN", "a"}, {"USER1", "pw"}}, "nobody", {"pw"}, "", false, false, "", "", 1},
        {"unknown group", {{"ADMIN", "a"}, {"USER1", "pw", "", "Wizards"}}, "USER1", {"pw"}, "", false, true, "USER1", "Guest", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AddPeople(c.people);
        StartHost();
        QStringList seen;
        AnswerLogin(c.typed, c.passwords, &seen);
        ExecuteLogin("Software\\Zorvane\\Vesk", false);
        EXPECT_EQ(loginInformation.LoggedIn, c.loggedIn);
        EXPECT_EQ(loginInformation.LoginID, c.loginID);
        EXPECT_EQ(loginInformation.GroupName, c.group);
        EXPECT_TRUE(loginInformation.LoginDone);
        ASSERT_FALSE(seen.isEmpty());
        EXPECT_EQ(seen[0], c.offered);
        EXPECT_EQ(!seen[1].isEmpty(), c.note);
        int invalid = 0;
        for (const TShownMessage& m : TDialogSeam::ShownMessages())
            invalid += m.Caption == "Invalid Login" && m.Text == "Please Re-enter your Password.";
        EXPECT_EQ(invalid, c.invalidBoxes);
        EXPECT_EQ(LoginRows(), c.loggedIn ? 1 : 0);
        host.reset();
        EXPECT_EQ(LoginRows(), 0) << "the logout removes the Login row";
    }
}

// The built-in ADMIN of an empty People table registers himself (People saves his row
// and asks the session to load it again): he stays ADMIN of group System, and a user
// whose row is saved takes its new values; no box comes.
TEST_F(LoginTest, ASessionReloadedAfterItsUsersRowWasSavedKeepsTheUser)
{
    StartHost();
    AnswerLogin(QString(), {""});
    ExecuteLogin("Software\\Zorvane\\Vesk", false);
    ASSERT_EQ(loginInformation.LoginID, "ADMIN");
    AddPeople({{"JSMITH", "", "", "User"}, {"ADMIN", "", "", "System"}});
    ReloadUserSession();
    EXPECT_EQ(loginInformation.LoginID, "ADMIN");
    EXPECT_EQ(loginInformation.GroupName, "System");
    EXPECT_EQ(loginInformation.UserName, "admin Tester");
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty()) << TDialogSeam::ShownMessages().first().Caption.toStdString();
}

TEST_F(LoginTest, FourWrongPasswordsEndTheLoginAndOnlyUsersAreRemembered)
{
    AddPeople({{"ADMIN", "a", "", "System"}, {"USER1", "pw"}});
    StartHost();
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
        auto& form = static_cast<TLoginForm&>(dialog);
        form.LoginID->setText("USER1");
        for (int i = 0; i < 4 && form.result() == 0; ++i) {
            form.PassWord->setText("wrong");
            form.okButton->click();
        }
        EXPECT_EQ(form.windowTitle(), "Invalid Password");
        EXPECT_TRUE(form.LoginID->text().isEmpty());
        return form.result();
    });
    EXPECT_EQ(ExecuteLogin("Software\\Zorvane\\Vesk", false), LoginReadFailed);
    EXPECT_FALSE(loginInformation.LoggedIn);
    EXPECT_EQ(TDialogSeam::ShownMessages().size(), 3);

    // A user is remembered with the check box; Admin never.
    TDialogSeam::QueueDialogHandler([](QDialog& dialog) {
        auto& form = static_cast<TLoginForm&>(dialog);
        form.LoginID->setText("USER1");
        form.AutoLoginButton->click();
        form.PassWord->setText("pw");
        form.okButton->click();
        return form.result();
    });
    ExecuteLogin("Software\\Zorvane\\Vesk", true);
    TRegIniFile registry;
    EXPECT_EQ(registry.ReadString("Login", "LoginID", ""), "USER1");
    EXPECT_TRUE(registry.ReadBool("Login", "AutomaticLogin", false));
    AnswerLogin("ADMIN", {"a"});
    ExecuteLogin("Software\\Zorvane\\Vesk", true);
    EXPECT_EQ(loginInformation.LoginID, "ADMIN");
    EXPECT_EQ(registry.ReadString("Login", "LoginID", ""), "USER1");
    EXPECT_TRUE(registry.ReadBool("Login", "AutomaticLogin", false));
}

TEST_F(LoginTest, AutomaticLoginOnlyFromTheDesktopTheUserNames)
{
    const QString desktop = GetNetworkUserName();
    ASSERT_FALSE(desktop.isEmpty());
    struct Case
    {
        const char* name;
        QString netLogin;
        bool automatic;          // logged in without the dialog
        bool refusedBox;         // "Cannot Autologin"
    };
    const QList<Case> cases{
        {"same desktop", desktop.toLower(), true, false},
        {"no network login", "", false, false},
        {"other desktop", "OTHERPC", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        AddPeople({{"ADMIN", "a", "", "System"}, {"USER1", "pw", c.netLogin}});
        Remember("USER1", true);
        StartHost();
        QStringList dialogs;
        if (c.refusedBox)
            TDialogSeam::QueueDialogHandler([&](QDialog& d) {
                dialogs << d.windowTitle();
                return 1;
            });
        if (!c.automatic)
            TDialogSeam::QueueDialogHandler([&](QDialog& d) {
                auto& form = static_cast<TLoginForm&>(d);
                dialogs << form.windowTitle();
                EXPECT_EQ(form.AutoLoginButton->isEnabled(), !c.refusedBox);
                form.CancelButton->click();
                return form.result();
            });
        // Every login dialog made, shown or not (its title is set as it is made).
        int made = 0;
        LoginFormsMade watch(made);
        const int result = ExecuteLogin("Software\\Zorvane\\Vesk", false);
        // An automatic login makes no dialog.
        EXPECT_EQ(made > 0, !c.automatic);
        EXPECT_EQ(loginInformation.LoggedIn, c.automatic);
        EXPECT_EQ(result == 1, c.automatic);
        QStringList expected;
        if (c.refusedBox)
            expected << "Cannot Autologin";
        if (!c.automatic)
            expected << "Zorvane Vesk Login";
        EXPECT_EQ(dialogs, expected);
        EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
        EXPECT_EQ(LoginRows(), c.automatic ? 1 : 0);
        // An automatic login keeps the desktop's choice for the next start.
        if (c.automatic)
            EXPECT_TRUE(TRegIniFile().ReadBool("Login", "AutomaticLogin", false));
    }
}

TEST_F(LoginTest, PicturesOfTheDialog)
{
    AddPeople({{"ADMIN", "", "", "System"}});
    StartHost();
    TRegIniFile registry;
    TLoginForm form(&registry);
    form.LoginID->setText("ADMIN");
    form.NoteLabel->setText("Note: There is no password for the ADMIN user, press OK to log in.");
    form.NoteLabel->setVisible(true);
    form.show();
    form.FormShow();
    QApplication::processEvents();
    const QString scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? "150" : "100";
    vesktest::KeepPicture(form.grab().toImage(), "login-admin-note-" + scale + ".png");
    EXPECT_GE(form.okButton->geometry().right(), form.CancelButton->geometry().left() - 20);
    EXPECT_LE(form.NoteLabel->geometry().right(), form.width());
    form.NoteLabel->setVisible(false);
    form.setWindowTitle("Invalid Password");
    form.adjustSize();
    QApplication::processEvents();
    vesktest::KeepPicture(form.grab().toImage(), "login-plain-" + scale + ".png");
    vesktest::KeepPicture(host->Splash()->grab().toImage(), "splash-plain-" + scale + ".png");
}

// At start-up the login is recorded once the first screen is up; whatever the session
// writes before then (a row posted on its own or in a transaction) writes the login record
// first: the database's own triggers see the Login row come before the request.
TEST_F(LoginTest, ALoginRecordedLaterStillGoesBeforeTheSessionsFirstWrite)
{
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "on its own");
        TearDown();
        SetUp();
        AddPeople({{"ADMIN", "a", "", "System"}, {"USER1", "pw", GetNetworkUserName()}});
        Remember("USER1", true);
        {
            TDatabase order;
            order.SetDirectory(server + "/Database");
            order.Open();
            order.Execute("CREATE TABLE write_order (n INTEGER PRIMARY KEY AUTOINCREMENT, what TEXT)");
            for (const auto& [table, what] : {std::pair{tnLogin, "login"}, std::pair{tnLog, "request"}})
                order.Execute(QStringLiteral("CREATE TRIGGER order_%1 AFTER INSERT ON \"%1\" BEGIN "
                                             "INSERT INTO write_order (what) VALUES ('%2'); END")
                                  .arg(table, QLatin1String(what)));
        }
        StartHost();
        work->DeferLoginRecord();
        ASSERT_EQ(ExecuteLogin("Software\\Zorvane\\Vesk", false), 1);
        ASSERT_TRUE(loginInformation.LoggedIn);
        EXPECT_TRUE(work->LoginRecordPending());
        EXPECT_EQ(LoginRows(), 0);

        ASSERT_TRUE(ChangePollTable && ChangePollTable->Database());
        TDatabase* database = ChangePollTable->Database();
        TTable log;
        log.SetDatabaseName(ChangePollTable->DatabaseName());
        log.SetTableName(tnLog);
        log.Open();
        ASSERT_EQ(log.Database(), database);
        if (inTransaction)
            database->StartTransaction();
        log.Append();
        log.FieldByName(fn_ID)->SetAsInteger(41);
        log.FieldByName(fn_Title)->SetAsString("Written at once");
        log.Post();
        if (inTransaction)
            database->Commit();
        log.Close();
        EXPECT_FALSE(work->LoginRecordPending());
        EXPECT_EQ(LoginRows(), 1);

        TDatabase order;
        order.SetDirectory(server + "/Database");
        order.Open();
        auto reader = order.OpenRowReader("SELECT what FROM write_order ORDER BY n");
        QStringList written;
        while (reader && reader->Next(nullptr))
            written << reader->Value(0).toString();
        EXPECT_EQ(written, (QStringList{"login", "request"}));
        // Recorded once: the next login record of the session is written as it comes.
        work->RecordPendingLogin();
        EXPECT_EQ(LoginRows(), 1);
    }
}

// A settings file grown to very many keys (by a script, or a program gone wrong): a
// session's start reads it once, and writes it once for the login it remembers, however
// many objects read and write it on the way.
TEST_F(LoginTest, AStartOverASettingsFileOfManyKeysReadsItOnceAndWritesItOnce)
{
    AddPeople({{"ADMIN", "a", "", "System"}, {"USER1", "pw"}});
    const QString file = RegistryFileName(VeskRegistryKey);
    QDir().mkpath(QFileInfo(file).absolutePath());
    int filler = 0;
    {
        // VESK_TEST_SETTINGS_KEYS measures a larger file by hand.
        filler = qEnvironmentVariableIsSet("VESK_TEST_SETTINGS_KEYS")
                               ? qEnvironmentVariableIntValue("VESK_TEST_SETTINGS_KEYS")
                               : 300000;
        QByteArray text = "[Settings]\nShowIntro=0\n[Filler]\n";
        text.reserve(filler * 16);
        for (int i = 0; i < filler; ++i)
            text += "Key" + QByteArray::number(i) + "=v\n";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Older than the clock's tick, as a file is at start-up.
    const timespec past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), past, 0), 0);

    FileAccesses accesses(file);
    ASSERT_TRUE(accesses.Watching());
    QElapsedTimer clock;
    clock.start();
    StartHost();
    AnswerLogin("USER1", {"pw"});
    ExecuteLogin("Software\\Zorvane\\Vesk", false);
    // The step ends.
    QApplication::processEvents();
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(loginInformation.LoggedIn);
    accesses.Collect();
    std::printf("start over a settings file of %d keys: %lld ms, %d reads, %d writes\n", filler + 1,
                (long long)elapsed, accesses.Opens, accesses.Writes);
    EXPECT_EQ(accesses.Opens, 1);
    EXPECT_EQ(accesses.Writes, 1);
    // What it wrote is in the file, beside the keys it holds.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_TRUE(written.contains("LoginID=USER1"));
    EXPECT_TRUE(written.contains("Key" + QByteArray::number(filler - 1) + "=v"));
}
