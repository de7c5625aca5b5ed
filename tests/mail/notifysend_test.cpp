// The notification step after a save, end to end: the rules and users' switches from the
// system INI and People, the request merged into the rule's template, and the messages
// delivered to a real SMTP server on loopback.
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "controls/mail/mailcompose.h"
#include "mail/mailinfo.h"
#include "mail/notifications.h"
#include "mail/notifysend.h"
#include "platform/db/database.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "services/mailaddress.h"
#include "peers.h"
#include "tracescope.h"
#include "valuescope.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

class NotifySendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IsSQL = false;
        server = vesktest::newTempDir("server");
        databaseDir = CreateNewServerDirectory(server);
        cache.Database = Session().OpenDatabase(databaseDir);
        SetZorvLookupCache(&cache);
        templates = vesktest::newTempDir("templates");
        QFile t(templates + QStringLiteral("/Notify.txt"));
        t.open(QIODevice::WriteOnly);
        t.write("Request [ID_]: [Title_]\r\nStatus: [STATUS_]\r\n");
        t.close();

        people.SetDatabaseName(databaseDir);
        people.SetTableName(tnPeople);
        people.Open();
        AddPerson(QStringLiteral("SAVER"), QStringLiteral("saver@example.org"), 0, QString());
        AddPerson(QStringLiteral("ANN"), QStringLiteral("ann@example.org"), 0x8000, QStringLiteral("[Notify]\r\nActive=0\r\n"));
        AddPerson(QStringLiteral("BOB"), QStringLiteral("bob@example.org"), 0x8000, QStringLiteral("[Notify]\r\nR1=-1\r\n"));
        AddPerson(QStringLiteral("CY"), QStringLiteral("cy@example.org"), 0, QString());

        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        log.Open();
        ini = std::make_unique<TIniMemo>(server + QStringLiteral("/VeskSys.ini"));
        evaluator.OnAddAddress = [this](QString& name, QString& address) {
            ResolveMailAddress(&log, nullptr, name, address);
        };
        evaluator.SendMail = [this](TZorvNotify* rule) {
            SendNotification(rule, &log, RequestCaption(&log), templates, &cache);
        };
    }
    void TearDown() override { SetZorvLookupCache(nullptr); }

    void AddPerson(const QString& login, const QString& email, int profileType, const QString& settings)
    {
        people.Append();
        people.Fields(0)->SetAsString(login);
        people.FieldByName(fn_Email)->SetAsString(email);
        people.FieldByName(fn_Profile_Type)->SetAsInteger(profileType);
        people.FieldByName(fn_Settings)->SetAsString(settings);
        people.FieldByName(fn_Inactive)->SetAsInteger(0);
        people.Post();
    }
    TZorvNotify* AddRule(const QString& id, const QString& subject, const QString& mailTo, const QString& status)
    {
        TZorvNotify* rule = rules.AddNotify();
        rule->ID = id;
        rule->Subject = subject;
        rule->SetMailTo(mailTo);
        rule->Template = QStringLiteral("Notify.txt");
        rule->AddTitle = true;
        if (!status.isEmpty())
            rule->Conditions->AddValue(fn_STATUS, status);
        return rule;
    }
    // Stores the rules as the user set-up does and saves one request as SAVER.
    void SaveRulesAndRequest()
    {
        rules.Enabled = true;
        rules.SaveToIniMemo(ini.get());
        rules.Updated = 45000.5;
        rules.WriteUpdated(ini.get());
        log.Append();
        log.FieldByName(fn_ID)->SetAsInteger(7);
        log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Printer jam"));
        log.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Open"));
        log.Post();
    }
    void Check()
    {
        TZorvNotifications running; // the program's own copy, loaded from the INI
        CheckNotifications(&running, &evaluator, ini.get(), &people, &log, QStringLiteral("SAVER"),
                           QStringLiteral("Work Request"));
    }
    // The messages the sink stored: (envelope lines, message text).
    QList<QPair<QStringList, QString>> Delivered()
    {
        QList<QPair<QStringList, QString>> result;
        for (int n = 1;; ++n) {
            const QString base = sinkDir + QLatin1Char('/') + QString::number(n);
            if (!QFile::exists(base + QStringLiteral(".env")))
                break;
            result.append({QString::fromUtf8(mailtest::readFile(base + QStringLiteral(".env"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                           QString::fromUtf8(mailtest::readFile(base + QStringLiteral(".eml")))});
        }
        return result;
    }

    QString server, databaseDir, templates;
    QString sinkDir = vesktest::newTempDir("sink");
    mailtest::Peer sink{"smtp_sink.py", {sinkDir, "--lifetime", "60"}};
    TZorvLookupCache cache;
    TFilterTable people; // the program's People table, as the start-up opens it
    TFilterTable log;
    std::unique_ptr<TIniMemo> ini;
    TZorvNotifications rules;
    TZorvNotifyList evaluator;
    vesktest::ValueScope<int> notifyType{MailInfo->NotifyType, 2};
    vesktest::ValueScope<QString> smtpServer{MailInfo->SMTPServer, sink.server()};
    vesktest::ValueScope<int> timeout{MailInfo->SMTPTimeout, 20};
    vesktest::ValueScope<TFilterTable*> programPeople{loginInformation.People, &people};
    vesktest::ValueScope<QString> login{loginInformation.LoginID, QStringLiteral("SAVER")};
};

} // namespace

// Two rules match; three people are named: ANN switched notifications off, BOB only the
// first rule, SAVER saved. Exactly one message reaches BOB, from the second rule, with the
// merged template as its body.
TEST_F(NotifySendTest, SaveSendsOneMessageToTheOnlyRemainingPerson)
{
    AddRule(QStringLiteral("R1"), QStringLiteral("Open request: "), QStringLiteral("SAVER;ANN;BOB"), QStringLiteral("Open"));
    AddRule(QStringLiteral("R2"), QStringLiteral("Watched: "), QStringLiteral("ANN;BOB"), QString());
    SaveRulesAndRequest();
    Check();

    const auto delivered = Delivered();
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered[0].first, (QStringList{QStringLiteral("saver@example.org"), QStringLiteral("bob@example.org")}));
    const QString text = delivered[0].second;
    EXPECT_TRUE(text.contains(QStringLiteral("Subject: Watched: 7  Printer jam"))) << text.toStdString();
    // The sender is the saving user with his address from People.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("From: +SAVER <saver@example.org>")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Request 7: Printer jam"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Status: Open"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("text/plain"), Qt::CaseInsensitive));
}

// A rule whose message cannot be made (its template is missing) costs the other rules
// nothing; the failure is traced and reported once they were sent.
TEST_F(NotifySendTest, OneFailedRuleDoesNotLoseTheOthers)
{
    vesktest::TraceCaptureScope trace;
    AddRule(QStringLiteral("R1"), QStringLiteral("Broken: "), QStringLiteral("CY"), QString())->Template =
        QStringLiteral("Missing.txt");
    AddRule(QStringLiteral("R2"), QStringLiteral("Fine: "), QStringLiteral("BOB"), QString());
    SaveRulesAndRequest();
    try {
        Check();
        ADD_FAILURE() << "the failed rule was not reported";
    } catch (const ENotifyError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Broken: "))) << e.what();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("Fine: "))) << e.what();
    }
    const auto delivered = Delivered();
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_TRUE(delivered[0].second.contains(QStringLiteral("Subject: Fine: 7  Printer jam")));
    EXPECT_TRUE(trace.Contains(QStringLiteral("Send failed: Broken: "))) << trace.Lines().join("\n").toStdString();
}

// With notifications switched off for himself, the user who edits the rules still has his
// edits stored; after his set-up save, the running program keeps every user's opt-outs.
TEST_F(NotifySendTest, RuleEditsAreKeptAndOptOutsStayAfterASetupSave)
{
    AddRule(QStringLiteral("R1"), QStringLiteral("Watched: "), QStringLiteral("ANN;BOB;CY"), QString());
    SaveRulesAndRequest();

    TZorvNotifications running;
    CheckNotifications(&running, &evaluator, ini.get(), &people, &log, QStringLiteral("SAVER"), QString());
    ASSERT_EQ(Delivered().size(), 1);
    EXPECT_EQ(Delivered()[0].first.mid(1), QStringList{QStringLiteral("cy@example.org")});

    // The set-up: a subject edited and saved by a user whose own notifications are off;
    // the stamp stays as the program last read it.
    running.Active = false;
    running.GetNotify(0)->Subject = QStringLiteral("Edited: ");
    running.SaveToIniMemo(ini.get());
    TIniMemo reread(server + QStringLiteral("/VeskSys.ini"));
    EXPECT_EQ(reread.ReadString(QStringLiteral("Notify1"), QStringLiteral("Subject"), QString()), QStringLiteral("Edited: '"));

    evaluator.CommonNotify = &running;
    evaluator.ProcessRecord();
    const auto delivered = Delivered();
    ASSERT_EQ(delivered.size(), 2);
    EXPECT_EQ(delivered[1].first.mid(1), QStringList{QStringLiteral("cy@example.org")}) << "ANN and BOB stay opted out";
    EXPECT_TRUE(delivered[1].second.contains(QStringLiteral("Subject: Edited: ")));
}
