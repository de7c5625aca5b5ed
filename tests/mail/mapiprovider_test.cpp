// Desktop mail: the mail component's rules against a recording provider, the dialog path
// through xdg-email to a stub mail program registered in a temporary XDG folder, and the
// direct path through a sendmail interface (msmtp) to a real SMTP server on loopback.
#include "mail/mapiprovider.h"

#include "peers.h"
#include "tracescope.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class RecordingProvider : public TMailProvider
{
public:
    bool available = true;
    int result = SUCCESS_SUCCESS;
    QList<QPair<TMapiMessage, bool>> sent;
    bool Available() const override { return available; }
    int SendMail(const TMapiMessage& Message, bool Dialog) override
    {
        sent.append({Message, Dialog});
        return result;
    }
};

struct ProviderScope
{
    explicit ProviderScope(TMailProvider* provider) : previous(SetMailProvider(provider)) {}
    ~ProviderScope() { SetMailProvider(previous); }
    TMailProvider* previous;
};

// Sets environment variables for the scope and puts the old values back.
class EnvScope
{
public:
    void Set(const char* name, const QByteArray& value)
    {
        m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, value);
    }
    ~EnvScope()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved
    {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

void WriteScript(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

TEST(MapiProvider, UnavailableDesktopMailRaisesAndNeverSucceeds)
{
    vesktest::TraceCaptureScope trace;
    RecordingProvider provider;
    provider.available = false;
    ProviderScope scope(&provider);
    LoadMapi(); // never raises
    EXPECT_TRUE(trace.Contains(QStringLiteral("Desktop mail is not available")));
    TEmail mail;
    mail.Recipient << QStringLiteral("bob@example.org");
    EXPECT_FALSE(mail.MAPIavail());
    EXPECT_THROW(mail.SendMail(), EMAPIunavailable);
    EXPECT_THROW(mail.Logon(), EMAPIunavailable);
    EXPECT_TRUE(provider.sent.isEmpty());

    // The desktop's own programs missing: available is false, a send fails with a code.
    TDesktopMailProvider missing;
    missing.XdgEmailProgram = QStringLiteral("/nonexistent/xdg-email");
    missing.SendmailProgram = QStringLiteral("/nonexistent/sendmail");
    EXPECT_FALSE(missing.Available());
    EXPECT_EQ(missing.SendMail(TMapiMessage{}, true), MAPI_E_FAILURE);
    EXPECT_EQ(missing.SendMail(TMapiMessage{}, false), MAPI_E_FAILURE);
}

TEST(MapiProvider, RecipientsAttachmentsAndTheDialogRule)
{
    RecordingProvider provider;
    provider.AddressOfName = [](const QString& name) {
        return name.compare(QStringLiteral("bob"), Qt::CaseInsensitive) == 0 ? QStringLiteral("bob@example.org") : QString();
    };
    ProviderScope scope(&provider);
    const QString file = vesktest::newFile(QStringLiteral("a.txt"), "x");

    TEmail mail;
    mail.Recipient << QStringLiteral("BOB") << QStringLiteral("Ann [ann@example.org]");
    mail.CC << QStringLiteral("cc@example.org");
    mail.Bcc << QString();
    mail.Subject = QStringLiteral("S");
    mail.Attachment << file;
    ASSERT_EQ(mail.SendMail(), SUCCESS_SUCCESS);
    ASSERT_EQ(provider.sent.size(), 1);
    const TMapiMessage& m = provider.sent[0].first;
    EXPECT_FALSE(provider.sent[0].second);
    ASSERT_EQ(m.Recipients.size(), 3);
    EXPECT_EQ(m.Recipients[0].Address, QStringLiteral("bob@example.org"));
    EXPECT_EQ(m.Recipients[1].Name, QStringLiteral("Ann ann@example.org"));
    EXPECT_EQ(m.Recipients[1].Address, QStringLiteral("ann@example.org"));
    EXPECT_EQ(m.Recipients[2].RecipClass, MAPI_CC);

    // An unknown name without a dialog: reported, nothing sent.
    mail.Recipient = QStringList{QStringLiteral("bob"), QStringLiteral("nobody"), QStringLiteral("-oQ/tmp")};
    EXPECT_EQ(mail.SendMail(), MAPI_E_UNKNOWN_RECIPIENT);
    EXPECT_EQ(mail.Unresolved, (QStringList{QStringLiteral("nobody"), QStringLiteral("-oQ/tmp")}));
    EXPECT_EQ(provider.sent.size(), 1);
    // With the dialog the user sees the name as typed.
    mail.ShowDialog = true;
    mail.Recipient = QStringList{QStringLiteral("nobody")};
    EXPECT_EQ(mail.SendMail(), SUCCESS_SUCCESS);
    EXPECT_EQ(provider.sent.last().first.Recipients[0].Address, QStringLiteral("nobody"));

    // No recipient at all always opens the dialog; a missing file ends before sending.
    mail.ShowDialog = false;
    mail.Recipient.clear();
    mail.CC.clear();
    EXPECT_EQ(mail.SendMail(), SUCCESS_SUCCESS);
    EXPECT_TRUE(provider.sent.last().second);
    const int before = int(provider.sent.size());
    mail.Attachment << QStringLiteral("/nonexistent/b.txt");
    EXPECT_EQ(mail.SendMail(), MAPI_E_ATTACHMENT_NOT_FOUND);
    EXPECT_EQ(provider.sent.size(), before);
    // The provider's failure reaches the caller.
    mail.Attachment.removeLast();
    provider.result = MAPI_E_FAILURE;
    EXPECT_EQ(mail.SendMail(), MAPI_E_FAILURE);
}

TEST(MapiProvider, DialogHandsTheMessageToTheDesktopMailProgram)
{
    const QString root = vesktest::newTempDir("xdg");
    QDir().mkpath(root + "/data/applications");
    QDir().mkpath(root + "/config");
    const QString record = root + "/args.txt";
    WriteScript(root + "/stubmail.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n");
    WriteScript(root + "/data/applications/stubmail.desktop",
                "[Desktop Entry]\nType=Application\nName=Stub Mail\nExec=" + root.toUtf8() +
                    "/stubmail.sh %u\nMimeType=x-scheme-handler/mailto;\n");
    WriteScript(root + "/config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=stubmail.desktop\n");
    EnvScope env;
    env.Set("XDG_DATA_HOME", (root + "/data").toUtf8());
    env.Set("XDG_DATA_DIRS", (root + "/data").toUtf8());
    env.Set("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    env.Set("XDG_CURRENT_DESKTOP", "");
    env.Set("DISPLAY", ":99");

    TDesktopMailProvider desktop;
    if (!desktop.DialogAvailable())
        GTEST_SKIP() << "xdg-email is not installed";
    ProviderScope scope(&desktop);
    const QString file = vesktest::newFile(QStringLiteral("report.txt"), "x");
    TEmail mail;
    mail.ShowDialog = true;
    mail.Recipient << QStringLiteral("bob@example.org");
    mail.CC << QStringLiteral("cc@example.org");
    mail.Subject = QStringLiteral("Printer & jam");
    mail.Text = QStringLiteral("See attached");
    mail.Attachment << file;
    ASSERT_EQ(mail.SendMail(), SUCCESS_SUCCESS);
    const QString url = QString::fromUtf8(mailtest::readFile(record)).trimmed();
    EXPECT_TRUE(url.startsWith(QStringLiteral("mailto:bob@example.org?"))) << url.toStdString();
    EXPECT_TRUE(url.contains(QStringLiteral("subject=Printer%20%26%20jam"))) << url.toStdString();
    EXPECT_TRUE(url.contains(QStringLiteral("cc=cc@example.org")));
    EXPECT_TRUE(url.contains(QStringLiteral("body=See%20attached")));
    EXPECT_TRUE(url.contains(QStringLiteral("attach=") + file)) << url.toStdString();
}

TEST(MapiProvider, WithoutDialogTheMessageGoesThroughSendmail)
{
    if (QStandardPaths::findExecutable(QStringLiteral("msmtp")).isEmpty())
        GTEST_SKIP() << "msmtp is not installed";
    const QString sinkDir = vesktest::newTempDir("sink");
    mailtest::Peer sink("smtp_sink.py", {sinkDir, "--lifetime", "30"});
    const QString wrapper = vesktest::newTempDir("bin") + "/sendmail";
    WriteScript(wrapper, QStringLiteral("#!/bin/sh\nexec msmtp --host=127.0.0.1 --port=%1 --auth=off --tls=off "
                                        "--from=me@example.org \"$@\"\n")
                             .arg(sink.port())
                             .toUtf8());
    TDesktopMailProvider desktop;
    desktop.XdgEmailProgram = QStringLiteral("/nonexistent/xdg-email");
    desktop.SendmailProgram = wrapper;
    ProviderScope scope(&desktop);
    const QString file = vesktest::newFile(QStringLiteral("data.bin"), QByteArray("\x00\x01\x02", 3));
    TEmail mail;
    mail.SenderAddress = QStringLiteral("me@example.org");
    mail.Recipient << QStringLiteral("bob@example.org");
    mail.Bcc << QStringLiteral("hidden@example.org");
    mail.Subject = QStringLiteral("Direct");
    mail.Text = QStringLiteral("Body line\n.\nend");
    mail.Attachment << file;
    ASSERT_EQ(mail.SendMail(), SUCCESS_SUCCESS);
    QStringList env = QString::fromUtf8(mailtest::readFile(sinkDir + "/1.env")).split('\n', Qt::SkipEmptyParts).mid(1);
    env.sort();
    EXPECT_EQ(env, (QStringList{QStringLiteral("bob@example.org"), QStringLiteral("hidden@example.org")}));
    const QString text = QString::fromUtf8(mailtest::readFile(sinkDir + "/1.eml"));
    EXPECT_TRUE(text.contains(QStringLiteral("Subject: Direct")));
    EXPECT_FALSE(text.contains(QStringLiteral("hidden@example.org"))) << "blind copies stay out of the text";
    EXPECT_TRUE(text.contains(QStringLiteral("data.bin")));

    // A sendmail that fails gives the failure code, not success.
    WriteScript(wrapper, "#!/bin/sh\necho refused >&2\nexit 75\n");
    EXPECT_EQ(mail.SendMail(), MAPI_E_FAILURE);
}
