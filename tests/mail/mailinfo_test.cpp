// The program-wide mail settings and their [Mail] keys.
#include "mail/mailinfo.h"

#include "data/inimemo.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {

QString writeIni(const QByteArray& text)
{
    return vesktest::newFile(QStringLiteral("VeskSys.ini"), text);
}

TEST(MailInfo, ProgramWideInstanceWithDefaults)
{
    // Must stop the test on null, as the next line uses the pointer.
    ASSERT_NE(MailInfo, nullptr);
    EXPECT_EQ(MailInfo->parent(), nullptr);
    // The defaults are checked on a new object because the shared one may have been changed by
    // then.
    TZorvMailInfo fresh;
    EXPECT_EQ(fresh.MailType, 1);
    EXPECT_EQ(fresh.NotifyType, 2);
    EXPECT_EQ(fresh.SMTPServer, "");
    EXPECT_EQ(fresh.SMTPTimeout, 120);
}

TEST(MailInfo, LoadsKeysAndDefaults)
{
    TIniMemo ini(writeIni("[Mail]\r\nMailType=2\r\nSMTPServer=mail.example:2525\r\n"
                          "SMTPTimout=30\r\nSMTPEncoding=4\r\n"));
    TZorvMailInfo info;
    // Neither this 9 nor the 4 in the file may survive: loading sets the field to 0.
    info.Encoding = 9;
    info.LoadFromIni(&ini);
    EXPECT_EQ(info.MailType, 2);
    // The file has no NotifyType, so the default comes back.
    EXPECT_EQ(info.NotifyType, 2);
    EXPECT_EQ(info.SMTPServer, "mail.example:2525");
    EXPECT_EQ(info.SMTPTimeout, 30);
    EXPECT_EQ(info.Encoding, 0); // never read

    // Another desktop's change is seen: the file is refreshed first.
    TIniMemo other(ini.FileName());
    // Written through a second object on the same file, so ini still holds the old value 2 until
    // LoadFromIni() refreshes it.
    other.WriteInteger("Mail", "MailType", 0);
    info.LoadFromIni(&ini);
    EXPECT_EQ(info.MailType, 0);

    // A private memo without the time-out key gives 120 again.
    TIniMemo memo;
    memo.TextOnly = true;
    // MailType is left out on purpose: it has to return to its default 1 and not keep the 0 of the
    // load before.
    memo.Lines = QStringList{"[Mail]", "Private=-1", "NotifyType=1"};
    info.LoadFromIni(&memo);
    EXPECT_EQ(info.SMTPTimeout, 120);
    EXPECT_EQ(info.NotifyType, 1);
    EXPECT_EQ(info.MailType, 1);
}

TEST(MailInfo, SavesWithoutTheTimeout)
{
    TIniMemo ini(writeIni(""));
    TZorvMailInfo info;
    info.MailType = 0;
    info.NotifyType = 1;
    info.SMTPServer = "smtp.local";
    info.SMTPTimeout = 5;
    info.SaveToIni(&ini);
    // Reads the file again, so the checks see what was stored there.
    ini.Refresh();
    EXPECT_EQ(ini.ReadString("Mail", "MailType", ""), "0");
    EXPECT_EQ(ini.ReadString("Mail", "NotifyType", ""), "1");
    EXPECT_EQ(ini.ReadString("Mail", "SMTPServer", ""), "smtp.local");
    EXPECT_EQ(ini.ReadString("Mail", "SMTPEncoding", ""), "0");
    // The fallback "none" comes back, so the key was not written although SMTPTimeout had been set
    // to 5. The key is spelled this way in LoadFromIni() files too, and has to stay so.
    EXPECT_EQ(ini.ReadString("Mail", "SMTPTimout", "none"), "none");
}

} // namespace
