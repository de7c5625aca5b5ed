// SQL connection settings in the system INI, and a user's options in the settings memo.
#include "data/inimemo.h"
#include "data/shell/permission.h"
#include "data/schema/sqlsettings.h"
#include "data/stringcipher.h"
#include "data/shell/useroptions.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"

#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// An empty system INI file (the program always has one).
QString NewIniFile()
{
    return vesktest::newFile(QStringLiteral("VeskSys.ini"));
}

} // namespace

TEST(SQLSettings, RoundTripThroughTheSystemIni)
{
    TIniMemo ini(NewIniFile());
    TZorvSQLConnect written;
    // Driver type 0 is saved under the name "MSSQL", which is also the section that holds the
    // connection values. Type 1 selects Oracle in the next test.
    written.DriverType = 0;
    written.ServerName = QStringLiteral("vesksrv");
    written.UserName = QStringLiteral("sa");
    written.HostName = QStringLiteral("desk7");
    written.Password = QStringLiteral("s3cret pass");
    written.SaveToIniMemo(&ini);
    // Set by hand after saving. The first entry leads to the LANGDRIVER parameter below, the
    // second to SQLLoaded.
    ini.WriteInteger(QStringLiteral("MSSQL"), QStringLiteral("UseLangDriver"), 1);
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("SQLLoaded"), 1);

    EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Driver"), QString()), QStringLiteral("MSSQL"));
    const QString stored = ini.ReadString(QStringLiteral("MSSQL"), QStringLiteral("Password"), QString());
    EXPECT_NE(stored, written.Password) << "never in clear text";
    // Two hex digits stand for each character, so the 11 characters of this password take 22.
    EXPECT_EQ(stored.size(), 2 * written.Password.size());
    EXPECT_EQ(DecryptHexString(stored), written.Password);

    TDatabase database;
    TZorvSQLConnect read;
    // Must be assigned before loading, because LoadFromIniMemo also passes the settings on to this
    // database object.
    read.Database = &database;
    read.LoadFromIniMemo(&ini);
    EXPECT_EQ(read.Password, written.Password);
    EXPECT_EQ(read.HostName, QStringLiteral("desk7"));
    EXPECT_TRUE(SQLLoaded);
    EXPECT_EQ(database.DriverName(), QStringLiteral("MSSQL"));
    EXPECT_EQ(database.DatabaseName(), QStringLiteral("Zorvane_Vesk_"));
    // Compared as a list, so the order of the parameters counts too. The password stands here
    // decrypted.
    EXPECT_EQ(database.Params(), (QStringList{QStringLiteral("HOST NAME=desk7"), QStringLiteral("SERVER NAME=vesksrv"),
                                              QStringLiteral("USER NAME=sa"), QStringLiteral("PASSWORD=s3cret pass"),
                                              QStringLiteral("LANGDRIVER=Borland ENG Latin-1")}));
    // The dialect is global, so it is set back whatever the loaded settings selected.
    SetSQLDialect(DriverMSSQL);
}

TEST(SQLSettings, OracleReadsItsOwnSectionAndLeavesEmptyValuesOut)
{
    TIniMemo ini(NewIniFile());
    // Only the number is given, without a driver name, and that is enough to choose the ORACLE
    // section.
    ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("DriverType"), 1);
    // Would turn up as the server name if the wrong section were read.
    ini.WriteString(QStringLiteral("MSSQL"), QStringLiteral("ServerName"), QStringLiteral("wrong"));
    ini.WriteString(QStringLiteral("ORACLE"), QStringLiteral("ServerName"), QStringLiteral("orasvc"));
    ini.WriteString(QStringLiteral("ORACLE"), QStringLiteral("HostName"), QStringLiteral("ignored"));
    ini.WriteString(QStringLiteral("ORACLE"), QStringLiteral("UseLangDriver"), QStringLiteral("1"));

    TDatabase database;
    TZorvSQLConnect read;
    read.Database = &database;
    read.LoadFromIniMemo(&ini);
    EXPECT_EQ(read.GetDriverName(), QStringLiteral("ORACLE"));
    // The host name and language driver are set in the section but not passed on for Oracle. User
    // name and password are empty and so get no line at all, not even "USER NAME=".
    EXPECT_EQ(database.Params(), (QStringList{QStringLiteral("SERVER NAME=orasvc"), QStringLiteral("ENABLE BCD=TRUE"),
                                              QStringLiteral("ENABLE INTEGERS=TRUE")}));
    SetSQLDialect(DriverMSSQL);
}

TEST(SQLSettings, EmptyServerAndHostAreRefused)
{
    TIniMemo ini(NewIniFile());
    TDatabase database;
    TZorvSQLConnect read;
    read.Database = &database;
    try {
        // The INI file is empty, so neither server nor host is known and loading stops with an
        // error.
        read.LoadFromIniMemo(&ini);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SQL settings are not valid or not initialized."));
    }
    // With no database assigned there is nothing to pass the parameters to, and ApplyParams
    // returns quietly.
    TZorvSQLConnect withoutDatabase;
    EXPECT_NO_THROW(withoutDatabase.ApplyParams());
}

TEST(SQLSettings, ServerInfoLabelsTheFirstLineOnly)
{
    const QString dir = vesktest::newTempDir("info");
    TDatabase database;
    database.SetDatabaseName(QStringLiteral("Zorvane_Vesk_"));
    database.SetDirectory(dir);
    database.Open();
    TZorvSQLConnect connect;
    connect.Database = &database;
    QStringList info;
    // The value comes back as two lines. The first follows the label after a line break, the
    // second has only the line break in front, and the tab is removed: "Build\t 2" becomes "Build
    // 2".
    connect.AddServerInfo(info, QStringLiteral("Version:"), QStringLiteral("'Server 9' || char(10) || 'Build\t 2'"));
    // A query that fails adds "unknown" and does not throw, so one unsupported expression does not
    // stop the rest of the list. New entries go after those already there.
    connect.AddServerInfo(info, QStringLiteral("Broken:"), QStringLiteral("no_such_function()"));
    EXPECT_EQ(info, (QStringList{QStringLiteral("Version:\nServer 9"), QStringLiteral("\nBuild 2"),
                                 QStringLiteral("Broken:\nunknown")}));
}

TEST(UserOptions, EmptyMemoGivesTheDefaults)
{
    // The memo has no file behind it, so the values below can only be the defaults.
    TIniMemo memo;
    memo.TextOnly = true;
    TZorvPermission permission;
    permission.SelectGroup(QStringLiteral("User"));
    TVeskUserOptions options;
    options.LoadFromIni(&memo, &permission);
    EXPECT_TRUE(options.DefaultToEdit);
    // Widths, heights and line counts are kept as text, not as numbers.
    EXPECT_EQ(options.WorkWidth, QStringLiteral("600"));
    EXPECT_EQ(options.WorkHeight, QStringLiteral("800"));
    EXPECT_EQ(options.ListLines, QStringLiteral("20"));
    EXPECT_TRUE(options.AutoRefresh);
    EXPECT_TRUE(options.PrivateColumns);
    EXPECT_FALSE(options.CloseWorkOnSave);
    EXPECT_EQ(options.SearchIndex, 3);
    EXPECT_EQ(options.KeywordType, 2);
    EXPECT_EQ(options.SearchDays, 3);
}

TEST(UserOptions, RoundTripThroughTheSettingsMemo)
{
    TIniMemo memo;
    memo.TextOnly = true;
    TZorvPermission permission;
    permission.SelectGroup(QStringLiteral("Admin"));
    TVeskUserOptions written;
    written.DefaultToEdit = false;
    written.OpenMany = true;
    written.WorkWidth = QStringLiteral("1024");
    written.ConfirmWorkSave = true;
    // The "=" inside the value checks that only the first one on a line separates key and value.
    written.SearchText = QStringLiteral("printer jam = paper");
    written.LookIn = 2;
    written.SaveToIni(&memo, &permission);
    // True is stored as "-1", which code reading the memo as text has to expect.
    EXPECT_EQ(memo.ReadString(QStringLiteral("WebSettings"), QStringLiteral("OpenMany"), QString()), QStringLiteral("-1"));

    TVeskUserOptions read;
    read.LoadFromIni(&memo, &permission);
    EXPECT_FALSE(read.Differs(written));
    // One changed field is enough for Differs, and the Assign below must then carry that change
    // over.
    read.SearchDays = 9;
    EXPECT_TRUE(read.Differs(written));
    TVeskUserOptions copy;
    copy.Assign(read);
    EXPECT_FALSE(copy.Differs(read));
    EXPECT_TRUE(copy.CanEditRecords);
}

TEST(UserOptions, GuestNeitherReadsNorWritesDefaultToEdit)
{
    TIniMemo memo;
    memo.TextOnly = true;
    // Stored as true on purpose, so that a guest who read it, or wrote false over it, would be
    // noticed.
    memo.WriteBool(QStringLiteral("WebSettings"), QStringLiteral("DefaultToEdit"), true);
    TZorvPermission guest;
    guest.SelectGroup(QStringLiteral("Guest"));
    TVeskUserOptions options;
    options.LoadFromIni(&memo, &guest);
    EXPECT_FALSE(options.DefaultToEdit);
    // The guest's own value is false, but saving leaves the stored one as it was.
    options.SaveToIni(&memo, &guest);
    EXPECT_EQ(memo.ReadString(QStringLiteral("WebSettings"), QStringLiteral("DefaultToEdit"), QString()),
              QStringLiteral("-1"));
    // A null permission is accepted, and the stored true is not taken over in that case either.
    options.LoadFromIni(&memo, nullptr);
    EXPECT_FALSE(options.DefaultToEdit);
}
