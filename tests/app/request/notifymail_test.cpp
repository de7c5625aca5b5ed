// A saved request's notifications as they leave the program: the request merged with its
// notes, time records and tabs into each rule's template and delivered to a real SMTP server
// on loopback, byte for byte as the messages have always been made, and without a window
// (or any other widget) made to send them.
#include "tests/app/request/requestwindowfixture.h"
#include "data/inimemo.h"
#include "data/schema/zorvtables.h"
#include "mail/mailinfo.h"
#include "mail/mapiprovider.h"
#include "mail/notifications.h"
#include "tests/mail/peers.h"
#include "services/printdetail.h"
#include "peoplerows.h"
#include "valuescope.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

namespace {

using vesktest::RequestWindowFixture;

// Records every widget that was not there when it started and received an event while it
// lived (a widget made, a window or a child, always gets one), but for those in Own (the
// window's own status bar shows its progress).
class NewWidgetWatch : public QObject
{
public:
    explicit NewWidgetWatch(QWidget* Own) : m_own(Own)
    {
        for (QWidget* w : QApplication::allWidgets())
            m_before.insert(w);
        qApp->installEventFilter(this);
    }
    ~NewWidgetWatch() override { qApp->removeEventFilter(this); }
    QStringList Made() const { return m_made; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched->isWidgetType() && !m_before.contains(static_cast<QWidget*>(Watched))
            && static_cast<QWidget*>(Watched)->window() != m_own) {
            const QString name = QString::fromLatin1(Watched->metaObject()->className());
            if (!m_made.contains(name))
                m_made << name;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    QWidget* m_own;
    QSet<QWidget*> m_before;
    QStringList m_made;
};

// The message as stored, with what differs from one send to the next in placeholders:
// the date, the message ID and the part boundaries.
QString Normalized(const QByteArray& Raw)
{
    QString text = QString::fromLatin1(Raw);
    static const QRegularExpression date(QStringLiteral("(?m)^Date: [^\r\n]*"));
    static const QRegularExpression id(QStringLiteral("(?m)^Message-I[Dd]: [^\r\n]*"));
    static const QRegularExpression boundary(QStringLiteral("boundary=\"?([^\"\r\n;]+)\"?"));
    text.replace(date, QStringLiteral("Date: <date>"));
    text.replace(id, QStringLiteral("Message-ID: <id>"));
    QStringList boundaries;
    for (auto it = boundary.globalMatch(text); it.hasNext();)
        boundaries << it.next().captured(1);
    for (int i = 0; i < boundaries.size(); ++i)
        text.replace(boundaries.at(i), QStringLiteral("<b%1>").arg(i + 1));
    return text;
}

// The messages as the program has always sent them (captured before the notifications
// stopped making a window), line breaks CR LF.
const char* const smtpPage = R"(From:     ANN <ann@example.org>
To:        <bob@example.org>
X-Priority: 1
Date: <date>
Message-ID: <id>
Subject: =?UTF-8?B?UHJpbnRlciBuZXdzIDEgIERydWNrZXIg4oCTIFN0w7ZydW5n?=
Mime-Version: 1.0
Content-Type: multipart/mixed; boundary="<b1>"

This is a multipart message in MIME format

--<b1>
Content-Type: text/plain; charset="us-ascii"
Content-Transfer-Encoding: 7bit

 

--<b1>
Content-Type: text/html; name="Req1.htm"
Content-Transfer-Encoding: Quoted-Printable
Content-Disposition: attachment; filename="Req1.htm"

<html><body>

<h2>Request 1: Drucker =E2=80=93 St=C3=B6rung</h2>
<p>Status: </p>


<h3>Notes: 1</h3>

<p>KIM: Replaced the roller</p>

<h3>Time records: 1</h3>

<p>KIM: Cleaned the feeder</p>

</body></html>=

--<b1>--
)";
const char* const smtpText = R"(From:     ANN <ann@example.org>
To:        <cy@example.org>
X-Priority: 5
Date: <date>
Message-ID: <id>
Subject: Text: 
Mime-Version: 1.0
Content-Type: text/plain; charset="utf-8"
Content-Transfer-Encoding: quoted-printable

Request 1: Drucker =E2=80=93 St=C3=B6rung
Status:=20
Notes: 1
KIM: Replaced the roller
)";
const char* const desktopPage = R"(From:      <ann@example.org>
To:        <bob@example.org>
Date: <date>
Message-ID: <id>
Subject: =?UTF-8?B?UHJpbnRlciBuZXdzIDEgIERydWNrZXIg4oCTIFN0w7ZydW5n?=
Mime-Version: 1.0
Content-Type: multipart/mixed; boundary="<b1>"

This is a multipart message in MIME format

--<b1>
Content-Type: text/plain; charset="us-ascii"
Content-Transfer-Encoding: 7bit

 

--<b1>
Content-Type: text/html; name="Req1.htm"
Content-Transfer-Encoding: Quoted-Printable
Content-Disposition: attachment; filename="Req1.htm"

<html><body>

<h2>Request 1: Drucker =E2=80=93 St=C3=B6rung</h2>
<p>Status: </p>


<h3>Notes: 1</h3>

<p>KIM: Replaced the roller</p>

<h3>Time records: 1</h3>

<p>KIM: Cleaned the feeder</p>

</body></html>=

--<b1>--
)";
const char* const desktopText = R"(From:      <ann@example.org>
To:        <cy@example.org>
Date: <date>
Message-ID: <id>
Subject: Text: 
Mime-Version: 1.0
Content-Type: text/plain; charset="utf-8"
Content-Transfer-Encoding: quoted-printable

Request 1: Drucker =E2=80=93 St=C3=B6rung
Status:=20
Notes: 1
KIM: Replaced the roller

)";

QString Lines(const char* Text)
{
    return QString::fromLatin1(Text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}

class NotifyMailTest : public RequestWindowFixture
{
protected:
    void AddNote(int Id, int NoteId, const QString& Text)
    {
        TTable notes;
        notes.SetDatabaseName(Database());
        notes.SetTableName(tnLogCmt);
        notes.Open();
        notes.Append();
        notes.FieldByName(fn_ID)->SetAsInteger(Id);
        notes.FieldByName(fn_Comment_ID)->SetAsInteger(NoteId);
        notes.FieldByName(fn_Comment_Date)->SetAsDateTime(45000.5);
        notes.FieldByName(fn_Updated_By)->SetAsString(QStringLiteral("KIM"));
        notes.FieldByName(fn_Comments)->SetAsString(Text);
        notes.Post();
    }
    void AddTime(int Id, int TimeId, const QString& Person, const QString& Text)
    {
        TTable times;
        times.SetDatabaseName(Database());
        times.SetTableName(tnLogTime);
        times.Open();
        times.Append();
        times.FieldByName(fnID_)->SetAsInteger(Id);
        times.FieldByName(fnTime_ID_)->SetAsInteger(TimeId);
        times.FieldByName(fnStart_Time_)->SetAsDateTime(45001.25);
        times.FieldByName(fnPerson_)->SetAsString(Person);
        times.FieldByName(fnDescription_)->SetAsString(Text);
        times.Post();
    }

    // Request 1 with a note and a time record; ANN (System, who saves), BOB and CY with
    // their addresses; two rules that match every request: an HTML page attached under a
    // blank body with high importance to BOB, and a text page as the body with low
    // importance to CY; their templates in the server directory. ANN logs in.
    void Prepare()
    {
        AddRequests(1);
        AddNote(1, 1, QStringLiteral("Replaced the roller"));
        AddTime(1, 1, QStringLiteral("KIM"), QStringLiteral("Cleaned the feeder"));
        AddTestPeople(Database(), {{"ANN", "System"}, {"BOB", "User"}, {"CY", "User"}});
        {
            TTable people;
            people.SetDatabaseName(Database());
            for (const auto& [who, address] : {std::pair{"ANN", "ann@example.org"}, std::pair{"BOB", "bob@example.org"},
                                               std::pair{"CY", "cy@example.org"}})
                people.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = '%3' WHERE %4 = '%5'")
                                               .arg(tnPeople, fn_Email, QLatin1String(address), fnPerson_,
                                                    QLatin1String(who)));
        }
        {
            TIniMemo ini(SystemIni());
            TZorvNotifications rules;
            TZorvNotify* page = rules.AddNotify();
            page->ID = QStringLiteral("R1");
            page->Subject = QStringLiteral("Printer news");
            page->AddTitle = true;
            page->SetMailTo(QStringLiteral("BOB"));
            page->Template = QStringLiteral("Check.htm");
            page->Attach = true;
            page->Importance = 2;
            TZorvNotify* text = rules.AddNotify();
            text->ID = QStringLiteral("R2");
            text->Subject = QStringLiteral("Text: ");
            text->AddTitle = false;
            text->SetMailTo(QStringLiteral("CY"));
            text->Template = QStringLiteral("Check.txt");
            text->Importance = 0;
            rules.Enabled = true;
            rules.SaveToIniMemo(&ini);
            rules.Updated = 45000.5;
            rules.WriteUpdated(&ini);
        }
        const QString dir = server + "/Template";
        QDir().mkpath(dir);
        const QString installed = InstalledTemplateDir();
        for (const QString& file : QDir(installed).entryList(QDir::Files))
            QFile::copy(installed + file, dir + "/" + file);
        QFile html(dir + "/Check.htm");
        ASSERT_TRUE(html.open(QIODevice::WriteOnly));
        html.write("<html><body>\r\n[log!start]\r\n<h2>Request [ID_]: [Title_]</h2>\r\n<p>Status: [STATUS_]</p>\r\n"
                   "<#CUSTOMTABS Tabs=\"Related;Attach\">\r\n<h3>Notes: [logcmt!recordcount]</h3>\r\n"
                   "[logcmt!start]\r\n<p>[logcmt.Updated_By_]: [logcmt.Comments_]</p>\r\n[logcmt!end]\r\n"
                   "<h3>Time records: [logtime!recordcount]</h3>\r\n[logtime!start]\r\n"
                   "<p>[logtime.Person_]: [logtime.Description_]</p>\r\n[logtime!end]\r\n[log!end]\r\n</body></html>\r\n");
        QFile text(dir + "/Check.txt");
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("[log!start]\r\nRequest [ID_]: [Title_]\r\nStatus: [STATUS_]\r\nNotes: [logcmt!recordcount]\r\n"
                   "[logcmt!start]\r\n[logcmt.Updated_By_]: [logcmt.Comments_]\r\n[logcmt!end]\r\n[log!end]\r\n");
        ASSERT_TRUE(Login("ANN"));
    }

    // Opens request 1, gives it a title and saves it; the classes of the widgets made
    // outside the request window while it saved.
    QStringList SaveRequest()
    {
        TProbForm* form = Open("1");
        if (!form)
            return {QStringLiteral("no request window")};
        form->TabLog->Edit();
        form->TabLog->FieldByName(fn_Title)->SetAsString(QString::fromUtf8("Drucker \u2013 St\u00f6rung"));
        NewWidgetWatch watch(form);
        form->SaveButtonClick(true);
        return watch.Made();
    }
};

// Both rules' messages arrive at the SMTP server as they always have (headers, body,
// attachment, encodings), and no widget was made to send them.
TEST_F(NotifyMailTest, SmtpMessagesOfASave)
{
    const QString sinkDir = vesktest::newTempDir("sink");
    mailtest::Peer sink{"smtp_sink.py", {sinkDir, "--lifetime", "60"}};
    ASSERT_NO_FATAL_FAILURE(Prepare());
    vesktest::ValueScope<int> notifyType{MailInfo->NotifyType, 2};
    vesktest::ValueScope<QString> smtpServer{MailInfo->SMTPServer, sink.server()};
    vesktest::ValueScope<int> timeout{MailInfo->SMTPTimeout, 20};
    const QStringList made = SaveRequest();
    EXPECT_TRUE(made.isEmpty()) << made.join(", ").toStdString();
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    ASSERT_TRUE(QFile::exists(sinkDir + "/2.eml"));
    EXPECT_FALSE(QFile::exists(sinkDir + "/3.eml"));

    const QString first = Normalized(mailtest::readFile(sinkDir + "/1.eml"));
    const QString second = Normalized(mailtest::readFile(sinkDir + "/2.eml"));
    EXPECT_EQ(first, Lines(smtpPage)) << first.toStdString();
    EXPECT_EQ(second, Lines(smtpText)) << second.toStdString();
    EXPECT_EQ(mailtest::readFile(sinkDir + "/1.env"), "ann@example.org\nbob@example.org\n");
    EXPECT_EQ(mailtest::readFile(sinkDir + "/2.env"), "ann@example.org\ncy@example.org\n");
}

// Through the desktop's sendmail interface the same save hands over the same two
// messages as always, again without a widget.
TEST_F(NotifyMailTest, DesktopMessagesOfASave)
{
    const QString outDir = vesktest::newTempDir("out");
    const QString sendmail = vesktest::newTempDir("bin") + "/sendmail";
    {
        QFile script(sendmail);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nn=$(ls '%1' | grep -c msg)\necho \"$@\" > '%1'/$((n+1)).args\n"
                                    "cat > '%1'/$((n+1)).msg\n")
                         .arg(outDir)
                         .toUtf8());
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    TDesktopMailProvider desktop;
    desktop.XdgEmailProgram = QStringLiteral("/nonexistent/xdg-email");
    desktop.SendmailProgram = sendmail;
    TMailProvider* before = SetMailProvider(&desktop);
    ASSERT_NO_FATAL_FAILURE(Prepare());
    vesktest::ValueScope<int> notifyType{MailInfo->NotifyType, 1};
    const QStringList made = SaveRequest();
    SetMailProvider(before);
    EXPECT_TRUE(made.isEmpty()) << made.join(", ").toStdString();
    EXPECT_TRUE(Captions().isEmpty()) << Captions().join(", ").toStdString();
    ASSERT_TRUE(QFile::exists(outDir + "/2.msg")) << QDir(outDir).entryList().join(' ').toStdString();
    const QString first = Normalized(mailtest::readFile(outDir + "/1.msg"));
    const QString second = Normalized(mailtest::readFile(outDir + "/2.msg"));
    EXPECT_EQ(first, Lines(desktopPage)) << first.toStdString();
    EXPECT_EQ(second, Lines(desktopText)) << second.toStdString();
    EXPECT_EQ(mailtest::readFile(outDir + "/1.args"), "-t -i\n");
}

} // namespace

