// Notification rules: their INI form, the per-user switches, and the evaluation of a saved
// request into the recipients of each matching rule.
#include "mail/notifications.h"

#include "data/datasetroutines.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/trace.h"
#include "data/schema/zorvtables.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// An empty system INI file (the program always has one).
QString NewIniFile()
{
    return vesktest::newFile(QStringLiteral("VeskSys.ini"));
}

// The request table with a calculated copy of the status, worked out only when some list
// reads it (as the request table does while scanning), opened; returns the copy's field.
TField* OpenWithStatusCopy(TFilterTable& table, const QString& databaseDir)
{
    table.SetDatabaseName(databaseDir);
    table.SetTableName(tnLog);
    table.FieldDefs().Update();
    table.CreateFieldsFromDefs();
    TField* calculated = EnsureField(table, QStringLiteral("Status_Copy"), ftString, 40);
    table.OnCalcFields = [calculated](TDataSet* d) {
        if (HasFieldUseMark(calculated))
            calculated->SetAsString(d->FieldByName(fn_STATUS)->AsString());
    };
    table.Open();
    return calculated;
}

} // namespace

TEST(Notifications, RulesRoundTripThroughTheSystemIni)
{
    BuildSchemaNames();
    TIniMemo ini(NewIniFile());
    TZorvNotifications rules;
    TZorvNotify* first = rules.AddNotify();
    EXPECT_FALSE(first->AddTitle) << "a new rule starts without the title";
    first->Subject = QStringLiteral("Closed:  ");
    first->Body = QStringLiteral("See below");
    first->SetMailTo(QStringLiteral("joe; ann@example.com\r\n[_OWNER]"));
    first->Importance = 2;
    first->Conditions->AddValue(fn_STATUS, QStringLiteral("Closed"));
    TZorvNotify* second = rules.AddNotify();
    second->Subject = QStringLiteral("plain");
    EXPECT_NE(first->ID, second->ID) << "rules made in one instant get distinct IDs";
    rules.Enabled = true;
    rules.SaveToIniMemo(&ini);

    EXPECT_EQ(ini.ReadString(QStringLiteral("Notify1"), QStringLiteral("Subject"), QString()),
              QStringLiteral("Closed:  '"));
    EXPECT_EQ(first->Recipients, (QStringList{QStringLiteral("joe"), QStringLiteral("ann@example.com"),
                                              QStringLiteral("[_OWNER]")}));

    TZorvNotifications read;
    read.LoadFromIniMemo(&ini);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_TRUE(read.Enabled);
    EXPECT_TRUE(read.Active);
    const TZorvNotify* copy = read.GetNotify(0);
    EXPECT_EQ(copy->ID, first->ID);
    EXPECT_EQ(copy->Subject, QStringLiteral("Closed:  ")) << "trailing blanks survive";
    EXPECT_EQ(copy->Body, first->Body);
    EXPECT_EQ(copy->Recipients, first->Recipients) << "entries split by line breaks stay apart";
    EXPECT_EQ(copy->Importance, 2);
    ASSERT_EQ(copy->Conditions->Count(), 1);
    EXPECT_EQ(read.GetNotify(1)->Subject, QStringLiteral("plain"));

    // Fewer rules: the old sections go; no rules: Count is blank and reads as 0.
    read.Clear();
    read.SaveToIniMemo(&ini);
    EXPECT_EQ(ini.FindSection(QStringLiteral("Notify1")), -1);
    EXPECT_EQ(ini.FindSection(QStringLiteral("Notify1:Filters")), -1);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Notify"), QStringLiteral("Count"), QStringLiteral("x")), QString());
    read.LoadFromIniMemo(&ini);
    EXPECT_EQ(read.Count(), 0);
}

TEST(Notifications, StoredValuesWithoutTheNewerKeysReadTheirDefaults)
{
    TIniMemo ini(NewIniFile());
    ini.WriteInteger(QStringLiteral("Notify"), QStringLiteral("Count"), 1);
    ini.WriteString(QStringLiteral("Notify1"), QStringLiteral("Subject"), QStringLiteral("no quote"));
    NotifyTemplate = QStringLiteral("Default.htm");
    TZorvNotifications rules;
    rules.LoadFromIniMemo(&ini);
    ASSERT_EQ(rules.Count(), 1);
    const TZorvNotify* rule = rules.GetNotify(0);
    EXPECT_EQ(rule->Subject, QStringLiteral("no quote"));
    EXPECT_TRUE(rule->AddTitle) << "a stored rule without AddTitle reads as true";
    EXPECT_FALSE(rule->ID.isEmpty());
    EXPECT_EQ(rule->Template, QStringLiteral("Default.htm"));
    EXPECT_FALSE(rules.Enabled) << "Enabled absent: nothing is sent";

    // MarkUpdated on a file without a stamp writes a millionth of a day.
    TZorvNotifications::ReadUpdated(&ini);
    rules.MarkUpdated(&ini);
    EXPECT_DOUBLE_EQ(TZorvNotifications::ReadUpdated(&ini), 0.000001);
}

// A damaged "Count" reads no more rules than the text has sections, and erasing the
// rules before a save ends just as soon.
TEST(Notifications, HugeCountReadsOnlyTheStoredRules)
{
    TIniMemo ini(NewIniFile());
    ini.WriteInteger(QStringLiteral("Notify"), QStringLiteral("Count"), 2147483647);
    ini.WriteString(QStringLiteral("Notify1"), QStringLiteral("Subject"), QStringLiteral("one"));
    TZorvNotifications rules;
    rules.LoadFromIniMemo(&ini);
    ASSERT_GE(rules.Count(), 1);
    EXPECT_LE(rules.Count(), 2);
    EXPECT_EQ(rules.GetNotify(0)->Subject, QStringLiteral("one"));
    rules.Active = true;
    rules.SaveToIniMemo(&ini);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Notify"), QStringLiteral("Count"), 0), rules.Count());
}

TEST(Notifications, UserSwitchesAndOptOuts)
{
    TZorvNotifications rules;
    TZorvNotify* a = rules.AddNotify();
    TZorvNotify* b = rules.AddNotify();
    TIniMemo memo;
    memo.TextOnly = true;
    b->Enabled = false;
    rules.SaveDisabledFlags(&memo);
    EXPECT_FALSE(a->IsDisabledBy(&memo));
    EXPECT_TRUE(b->IsDisabledBy(&memo));
    EXPECT_EQ(memo.ReadString(QStringLiteral("Notify"), b->ID, QString()), QStringLiteral("-1"));

    b->Enabled = true;
    EXPECT_TRUE(rules.LoadDisabledFlags(&memo));
    EXPECT_FALSE(b->Enabled);
    EXPECT_EQ(rules.EnabledCount(), 1);

    rules.Active = false;
    rules.SaveDisabledFlags(&memo);
    EXPECT_FALSE(TZorvNotifications::ReadActive(&memo));

    a->OptedOut = QStringList{QStringLiteral("joe"), QStringLiteral("ann")};
    b->OptedOut = QStringList{QStringLiteral("joe")};
    rules.RemoveOptOut(QStringLiteral("JOE"));
    EXPECT_EQ(a->OptedOut, QStringList{QStringLiteral("ann")});
    EXPECT_TRUE(b->OptedOut.isEmpty());
    rules.RemoveOptOut(QString());
    EXPECT_TRUE(a->OptedOut.isEmpty());
}

TEST(Notifications, EachPersonGetsOneMessageFromTheFirstMatchingRule)
{
    IsSQL = false;
    const QString databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
    {
        TTable log;
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        log.Open();
        log.Append();
        log.FieldByName(fn_ID)->SetAsInteger(1);
        log.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Open"));
        log.Post();
    }
    TFilterTable table;
    table.SetDatabaseName(databaseDir);
    table.SetTableName(tnLog);
    table.Open();
    table.First();

    TZorvNotifications rules;
    TZorvNotify* open = rules.AddNotify();
    open->Subject = QStringLiteral("open");
    open->Conditions->AddValue(fn_STATUS, QStringLiteral("Open"));
    open->SetMailTo(QStringLiteral("me;ann@example.com;joe"));
    TZorvNotify* closed = rules.AddNotify();
    closed->Subject = QStringLiteral("closed");
    closed->Conditions->AddValue(fn_STATUS, QStringLiteral("Closed"));
    closed->SetMailTo(QStringLiteral("bob"));
    TZorvNotify* every = rules.AddNotify();
    every->Subject = QStringLiteral("every");
    every->SetMailTo(QStringLiteral("ANN@example.com;bob"));
    every->OptedOut << QStringLiteral("bob");

    TZorvNotifyList evaluator;
    evaluator.CommonNotify = &rules;
    evaluator.Table = &table;
    evaluator.CurrentUser = QStringLiteral("me");
    evaluator.OnAddAddress = [](QString& name, QString& address) {
        if (!address.contains(QLatin1Char('@')))
            address = name + QStringLiteral("@Example.com");
    };
    QStringList sent;
    evaluator.SendMail = [&](TZorvNotify* rule) { sent << rule->Subject; };
    evaluator.ProcessRecord();

    EXPECT_EQ(evaluator.Matched, (QList<TZorvNotify*>{open, every}));
    EXPECT_EQ(open->Addresses, (QStringList{QStringLiteral("ann@example.com"), QStringLiteral("joe@example.com")}))
        << "the saving user gets nothing";
    EXPECT_TRUE(every->Addresses.isEmpty()) << "ann already has a message; bob switched the rule off";
    EXPECT_EQ(sent, QStringList{QStringLiteral("open")});
}

// The rules are evaluated on the record as stored: a change made through another
// connection is seen, the record is read once for all rules, and a calculated field that
// is worked out only for the fields some list reads is there for the last rule too. A
// record being edited is evaluated as it stands, without a read.
TEST(Notifications, RulesSeeTheStoredRecordReadOnceWithEveryFieldTheyRead)
{
    IsSQL = false;
    BuildSchemaNames();
    const QString databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
    {
        TTable log;
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        log.Open();
        log.Append();
        log.FieldByName(fn_ID)->SetAsInteger(1);
        log.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Open"));
        log.Post();
    }
    TFilterTable table;
    OpenWithStatusCopy(table, databaseDir);
    table.First();
    int reads = 0;
    table.AfterRefresh = [&](TDataSet*) { ++reads; };

    TZorvNotifications rules;
    const auto addRule = [&](const QString& field, const QString& value) {
        TZorvNotify* rule = rules.AddNotify();
        rule->Subject = field + QLatin1Char('=') + value;
        rule->Conditions->AddValue(field, value);
        return rule;
    };
    TZorvNotify* open = addRule(fn_STATUS, QStringLiteral("Open"));
    TZorvNotify* closed = addRule(fn_STATUS, QStringLiteral("Closed"));
    TZorvNotify* copyClosed = addRule(QStringLiteral("Status_Copy"), QStringLiteral("Closed"));
    rules.SetTable(&table);

    table.Database()->Execute(QStringLiteral("UPDATE %1 SET %2 = 'Closed' WHERE %3 = 1").arg(tnLog, fn_STATUS, fn_ID));
    QList<TZorvNotify*> matched;
    rules.FindMatches(matched);
    EXPECT_EQ(matched, (QList<TZorvNotify*>{closed, copyClosed}));
    EXPECT_EQ(reads, 1);

    table.Edit();
    table.FieldByName(fn_STATUS)->SetAsString(QStringLiteral("Open"));
    rules.FindMatches(matched);
    EXPECT_EQ(matched, QList<TZorvNotify*>{open});
    EXPECT_EQ(reads, 1) << "the edit buffer is evaluated as it stands";
    table.Cancel();

    TZorvNotifications none;
    none.SetTable(&table);
    none.FindMatches(matched);
    EXPECT_TRUE(matched.isEmpty());
    EXPECT_EQ(reads, 1) << "no rules, nothing read";
}

// Right after the table's own post the record is the row the post read back: rules on
// stored fields are evaluated without reading it again, and a rule on a calculated field
// worked out only for the fields some list reads still has the record read.
TEST(Notifications, AfterItsOwnPostTheRecordIsReadOnlyForCalculatedFields)
{
    IsSQL = false;
    BuildSchemaNames();
    const QString databaseDir = CreateNewServerDirectory(vesktest::newTempDir("server"));
    TFilterTable table;
    TField* calculated = OpenWithStatusCopy(table, databaseDir);
    int reads = 0;
    table.AfterRefresh = [&](TDataSet*) { ++reads; };

    TZorvNotifications rules;
    TZorvNotify* closed = rules.AddNotify();
    closed->Conditions->AddValue(fn_STATUS, QStringLiteral("Closed"));
    rules.SetTable(&table);
    const auto post = [&](const QString& status) {
        if (table.IsEmpty()) {
            table.Append();
            table.FieldByName(fn_ID)->SetAsInteger(1);
        } else {
            table.Edit();
        }
        table.FieldByName(fn_STATUS)->SetAsString(status);
        table.Post();
    };

    QList<TZorvNotify*> matched;
    post(QStringLiteral("Closed"));
    rules.FindMatches(matched, true);
    EXPECT_EQ(matched, QList<TZorvNotify*>{closed});
    post(QStringLiteral("Open"));
    rules.FindMatches(matched, true);
    EXPECT_TRUE(matched.isEmpty());
    EXPECT_EQ(reads, 0);

    // A rule on the calculated field (as a rule set reloaded after another user's change
    // brings it), unmarked when the post worked out the record.
    rules.Clear();
    TZorvNotify* copyOpen = rules.AddNotify();
    copyOpen->Conditions->AddValue(QStringLiteral("Status_Copy"), QStringLiteral("Open"));
    calculated->SetTag(0);
    post(QStringLiteral("Open"));
    rules.SetTable(&table);
    rules.FindMatches(matched, true);
    EXPECT_EQ(matched, QList<TZorvNotify*>{copyOpen});
    EXPECT_EQ(reads, 1);
}

TEST(Notifications, TemplateSettingsAndTextSearch)
{
    TIniMemo ini(NewIniFile());
    ini.WriteString(QStringLiteral("Templates"), QStringLiteral("NotifyTemplate"), QStringLiteral("Notify.htm"));
    ini.WriteBool(QStringLiteral("Templates"), QStringLiteral("NotifyAttach"), true);
    ReadNotifyTemplateSettings(&ini);
    TZorvNotify rule;
    EXPECT_EQ(rule.Template, QStringLiteral("Notify.htm"));
    EXPECT_TRUE(rule.Attach);
    NotifyTemplate = QStringLiteral("Default.htm");
    NotifyAttach = false;

    const QStringList names{QStringLiteral("Default.htm"), QStringLiteral("Notify.HTM")};
    EXPECT_EQ(IndexOfText(names, QStringLiteral("notify.htm")), 1);
    EXPECT_EQ(IndexOfText(names, QStringLiteral("other")), -1);
}
