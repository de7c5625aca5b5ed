// Upgrading databases of the oldest layouts: level 0 with its tables in two directories,
// level 3 with the old column names and narrow texts, level 5 before the attachment and
// company fields. Each fixture is made here from the current table definitions, shaped
// back into the older layout, filled with rows, upgraded, and compared with a new
// directory table by table and with its own rows value by value.
#include "services/admin/dbupgrade.h"
#include "data/datasetroutines.h"
#include "data/filter/filteritem.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/shared/revisions.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "testenv.h"
#include "upgradelayout.h"
#include "tracescope.h"
#include "interfacescope.h"
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>

namespace {

// The upgrade window's part (the window is the administration floor's), played by a test.
class TUpgradeWindowPart final : public IUpgradeWindow
{
public:
    explicit TUpgradeWindowPart(std::function<void(TDatabaseUpgrade&)> Show) : m_show(std::move(Show)) {}
    void ShowUpgrade(TDatabaseUpgrade& Upgrade) override { m_show(Upgrade); }

private:
    std::function<void(TDatabaseUpgrade&)> m_show;
};

QString Col(const QString& Name)
{
    return ToSQLNameOf(Name);
}

bool Same(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// An older column: its name, kind and width.
struct TOldColumn
{
    QString Name;
    TFieldType Type = ftUnknown;
    int Size = 0;
};
// Shapes a current field of a table into its older form; false: the older layout lacks it.
using TShape = std::function<bool(const QString& Table, const TFieldDef& Current, TOldColumn& Old)>;

// The old name of a current column name: with the leading "_" the old layouts stored.
QString UnderscoreName(const QString& Name)
{
    if (!Name.endsWith(QLatin1Char('_')))
        return Name;
    const QString old = QLatin1Char('_') + Name.chopped(1);
    return Col(old) == Name ? old : Name;
}

bool IsSeries(const QString& Name, const QString& Prefix, int* Number)
{
    static const QRegularExpression re(QStringLiteral("^([A-Za-z]+)(\\d+)_$"));
    const auto m = re.match(Name);
    if (!m.hasMatch() || !Same(m.captured(1), Prefix))
        return false;
    *Number = m.captured(2).toInt();
    return true;
}

// Level 3: names with their leading "_", the legacy names of the request fields, narrow
// texts, Yes/No fields, and none of the fields later levels added.
bool Level3Shape(const QString& Table, const TFieldDef& Current, TOldColumn& Old)
{
    const QString n = Current.Name;
    int number = 0;
    if (Same(Table, tnLog)) {
        for (const QString& added : {Col(fn_Target_Date), fnKnowledge_Base_, Col(fn_Email), fnContact_, fnClosed_})
            if (Same(n, added))
                return false;
        if (n.startsWith(pfxMemo, Qt::CaseInsensitive))
            return false;
        if (IsSeries(n, pfxText, &number))
            return number <= 10;
        if (IsSeries(n, pfxDate, &number))
            return number <= 4;
        if (IsSeries(n, pfxNumber, &number))
            return number <= 8;
        if (IsSeries(n, pfxMarker, &number)) {
            Old.Type = ftBoolean;
            return number <= 8;
        }
        const QMap<QString, QString> legacy{{fnCompany_, "Customer_"},
                                            {fnDescription_Author_, "DESC_AUTHOR_"},
                                            {fnDescription_Date_, "DESC_DATE_"},
                                            {fnResolution_Author_, "Res_Author_"},
                                            {fnResolution_Date_, "Res_Update_"}};
        if (legacy.contains(n)) {
            Old.Name = legacy.value(n);
            if (Old.Type == ftString)
                Old.Size = 30;
            return true;
        }
    }
    if (Same(Table, tnPeople) && Same(n, Col(fn_Settings)))
        return false;
    if (Same(Table, tnLogAtt) && Same(n, fnLong_Name_))
        return false;
    if (Same(Table, tnCompany) && (Same(n, Col(fn_Email)) || n.startsWith(QLatin1String("Contact"), Qt::CaseInsensitive)))
        return false;
    if (Same(Table, tnRules)) {
        if (Same(n, rkSelector_) || Same(n, rkFieldType_) || Same(n, rkData_))
            return false;
        Old.Name = Same(n, rkDefault) ? QStringLiteral("Default") : n.chopped(1);
    } else {
        Old.Name = UnderscoreName(n);
    }
    if (Old.Type == ftString) {
        if (Same(n, Col(fn_PRIORITY)))
            Old.Size = 2;
        else if (Old.Size == 40)
            Old.Size = 30;
        else if (Old.Size == 80)
            Old.Size = 60;
    }
    if (Old.Type == ftSmallint && Same(n, Col(fn_Inactive)))
        Old.Type = ftBoolean;
    return true;
}

// Level 5: the current names, but the requests table without the fields of level 11 on,
// attachments without the long name and companies without e-mail and contacts.
bool Level5Shape(const QString& Table, const TFieldDef& Current, TOldColumn&)
{
    const QString n = Current.Name;
    if (Same(Table, tnLog)) {
        for (const QString& added : {Col(fn_Target_Date), fnKnowledge_Base_, Col(fn_Email), fnContact_, fnClosed_})
            if (Same(n, added))
                return false;
        return !n.startsWith(pfxMemo, Qt::CaseInsensitive);
    }
    if (Same(Table, tnLogAtt))
        return !Same(n, fnLong_Name_);
    if (Same(Table, tnCompany))
        return !Same(n, Col(fn_Email)) && !n.startsWith(QLatin1String("Contact"), Qt::CaseInsensitive);
    return true;
}

// One row of a table: (current column name, value text) per column the fixture filled.
using TRow = QList<QPair<QString, QString>>;

class OldLevelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        freshDir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("fresh")));
    }
    void TearDown() override { TDialogSeam::Reset(); }

    static void Exec(const QString& Dir, const QString& Sql)
    {
        TQuery q;
        q.SetDatabaseName(Dir);
        q.SetSQLText(Sql);
        q.ExecSQL();
    }

    // Makes the table in Dir in its older shape and fills it with two rows of made-up
    // values; remembers which current column each old column becomes.
    void MakeOldTable(const QString& Dir, const QString& Name, const TShape& Shape)
    {
        TTable current;
        DefineSchemaTable(&current, Name);
        TTable t;
        t.SetDatabaseName(Dir);
        t.SetTableName(Name);
        QMap<QString, QString> oldOf;
        QList<QPair<QString, TOldColumn>> columns;
        for (int i = 0; i < current.FieldDefs().Count(); ++i) {
            const TFieldDef* d = current.FieldDefs()[i];
            TOldColumn old{d->Name, d->DataType, d->Size};
            if (!Shape(Name, *d, old))
                continue;
            t.FieldDefs().Add(old.Name, old.Type, old.Size, d->Required);
            oldOf[d->Name.toUpper()] = old.Name;
            columns.append({d->Name, old});
        }
        for (int i = 0; i < current.IndexDefs().Count(); ++i) {
            const TIndexDef* index = current.IndexDefs()[i];
            QStringList fields;
            bool complete = true;
            for (const QString& f : index->FieldList()) {
                complete = complete && oldOf.contains(f.toUpper());
                fields << oldOf.value(f.toUpper());
            }
            if (complete)
                t.IndexDefs().Add(index->Name, fields.join(QLatin1Char(';')), index->Options);
        }
        t.CreateTable();
        t.Open();
        for (int r = 1; r <= 2; ++r) {
            t.Append();
            TRow row;
            for (int i = 0; i < columns.size(); ++i) {
                const TOldColumn& c = columns[i].second;
                TField* f = t.FieldByName(c.Name);
                switch (c.Type) {
                case ftString:
                    f->SetAsString(QStringLiteral("%1%2%3").arg(QChar('a' + i % 26)).arg(i / 26 ? "z" : "").arg(r).left(c.Size));
                    break;
                case ftBoolean: f->SetAsBoolean(r == 2); break;
                case ftSmallint: f->SetAsInteger(r % 2); break;
                case ftInteger: f->SetAsInteger(r * 100 + i); break;
                case ftFloat: f->SetAsFloat(r + i / 4.0); break;
                case ftDate: f->SetAsDateTime(EncodeDate(2020, 1 + i % 12, r)); break;
                case ftDateTime: f->SetAsDateTime(EncodeDate(2020, 1 + i % 12, r) + 0.5); break;
                default: f->SetAsString(QStringLiteral("text %1 %2").arg(i).arg(r)); break;
                }
                row.append({columns[i].first, ValueText(f)});
            }
            t.Post();
            rows[Name.toUpper()].append(row);
        }
        t.Close();
    }

    static QString ValueText(TField* f)
    {
        if (f->DataType() == ftBoolean)
            return f->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
        return f->AsString();
    }

    // The fixture's rows as the upgraded table holds them now, in the same order.
    QList<TRow> RowsNow(const QString& Dir, const QString& Name)
    {
        QList<TRow> out;
        TTable t;
        t.SetDatabaseName(Dir);
        t.SetTableName(Name);
        t.Open();
        const QList<TRow> before = rows.value(Name.toUpper());
        for (t.First(); !t.Eof() && out.size() < before.size(); t.Next()) {
            TRow row;
            for (const auto& column : before[out.size()]) {
                TField* f = t.FindField(column.first);
                row.append({column.first, f ? ValueText(f) : QStringLiteral("<missing>")});
            }
            out.append(row);
        }
        return out;
    }

    // Every filled table's rows compared with what the fixture stored. The rules keep
    // their own test (their field names change); the request table's target and closed
    // fields are checked by the callers.
    void ExpectRowsKept(const QString& Dir)
    {
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            if (Same(it.key(), tnRules) || Same(it.key(), tnRulesReq))
                continue;
            EXPECT_EQ(RowsNow(Dir, it.key()), it.value()) << it.key().toStdString();
        }
    }

    // Makes the rules rows of the tests: the title rule in upper case with a letter case
    // set, a rule stored under the old customer name next to the company rule (the two
    // name one field after the upgrade), and a label "Contact".
    void AddRules(const QString& Dir, const QString& TableCol, const QString& FieldCol, const QString& LabelCol,
                  const QString& CharCaseCol)
    {
        TTable rules;
        rules.SetDatabaseName(Dir);
        rules.SetTableName(tnRules);
        rules.Open();
        while (!rules.Eof())
            rules.Delete();
        rows.remove(tnRules.toUpper());
        struct R {
            QString Field, Label;
            int CharCase;
        };
        for (const R& r : {R{"TITLE_", "Subject", 1}, R{"COMPANY_", "Client", 0}, R{"_Customer", "Old client", 0},
                           R{"_Product", "Contact", 0}}) {
            rules.Append();
            rules.FieldByName(TableCol)->SetAsString(QStringLiteral("Log"));
            rules.FieldByName(FieldCol)->SetAsString(r.Field);
            rules.FieldByName(LabelCol)->SetAsString(r.Label);
            rules.FieldByName(CharCaseCol)->SetAsInteger(r.CharCase);
            rules.Post();
        }
    }

    QStringList RuleRows(const QString& Dir)
    {
        QStringList out;
        TTable rules;
        rules.SetDatabaseName(Dir);
        rules.SetTableName(tnRules);
        rules.Open();
        for (rules.First(); !rules.Eof(); rules.Next())
            out << rules.FieldByName(rkTableName)->AsString() + "|" + rules.FieldByName(rkFieldName)->AsString() + "|"
                       + rules.FieldByName(rkLabel)->AsString() + "|" + rules.FieldByName(rkLookupTab)->AsString() + "|"
                       + rules.FieldByName(rkCharCase)->AsString();
        return out;
    }

    QString MakeLevel3()
    {
        const QString dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("level3")));
        for (const QString& t : {tnKnowBase, tnKnowType, tnLogTime, tnContact, tnKnowSrch, tnRevTable})
            Exec(dir, QStringLiteral("DROP TABLE ") + t);
        QStringList rebuilt = AllTableNames;
        for (const QString& t : {tnRulesReq, tnContact, tnRevTable})
            rebuilt.removeAll(t);
        for (const QString& t : rebuilt) {
            Exec(dir, QStringLiteral("DROP TABLE ") + t);
            MakeOldTable(dir, t, Level3Shape);
        }
        AddRules(dir, "TableName", "FieldName", "Label", "CharCase");
        // The older conditional requirements, which this level no longer reads: dropped.
        MakeRulesReq(dir, {});
        return dir;
    }

    static void MakeRulesReq(const QString& Dir, const QList<QStringList>& Rows)
    {
        TTable req;
        req.SetDatabaseName(Dir);
        req.SetTableName(tnRulesReq);
        req.FieldDefs().Add("TableName", ftString, 40);
        req.FieldDefs().Add("FieldName", ftString, 40);
        req.FieldDefs().Add("MasterFld", ftString, 40);
        req.FieldDefs().Add("Value", ftString, 80);
        req.IndexDefs().Add(QString(), "TableName;FieldName;MasterFld", ixPrimary | ixUnique);
        req.CreateTable();
        req.Open();
        for (const QStringList& r : Rows) {
            req.Append();
            req.FieldByName("TableName")->SetAsString(r[0]);
            req.FieldByName("FieldName")->SetAsString(r[1]);
            req.FieldByName("MasterFld")->SetAsString(r[2]);
            req.FieldByName("Value")->SetAsString(r[3]);
            req.Post();
        }
    }

    QString freshDir;
    QMap<QString, QList<TRow>> rows;
};

// ------------------------------------------------------------------------- level 5

TEST_F(OldLevelTest, Level5ReachesTheNewLayoutWithEveryRowKept)
{
    const QString dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("level5")));
    for (const QString& t : {tnKnowBase, tnKnowType, tnLogTime, tnContact, tnKnowSrch, tnLog, tnLogAtt, tnCompany})
        Exec(dir, QStringLiteral("DROP TABLE ") + t);
    for (const QString& t : {tnLog, tnLogAtt, tnCompany})
        MakeOldTable(dir, t, Level5Shape);
    ASSERT_NE(UpgradeLayout(dir), UpgradeLayout(freshDir));

    TDatabaseUpgrade upgrade(dir, TUpgradePlan::ForLevel(5));
    upgrade.ConfirmBackup = [] { return true; };
    ASSERT_TRUE(upgrade.Run()) << upgrade.FailedStep.toStdString() << ": " << upgrade.FailureReason.toStdString();
    EXPECT_EQ(UpgradeLayout(dir), UpgradeLayout(freshDir));
    ExpectRowsKept(dir);
    EXPECT_TRUE(upgrade.ContactAdded);
    // The rules name the lookups of the added fields.
    const QStringList ruleRows = RuleRows(dir);
    EXPECT_TRUE(ruleRows.contains("LOG|CONTACT_||CONTACT|0")) << ruleRows.join("\n").toStdString();
    EXPECT_TRUE(ruleRows.contains("LOG|KNOWLEDGE_BASE_||KNOWBASE|0")) << ruleRows.join("\n").toStdString();
    EXPECT_TRUE(ruleRows.contains("LOG|PRIORITY_||Priority|0")) << ruleRows.join("\n").toStdString();

    // Nothing is left to do for a second run.
    TDatabaseUpgrade again(dir, TUpgradePlan::ForLevel(5));
    again.ConfirmBackup = [] { return true; };
    ASSERT_TRUE(again.Run()) << again.FailedStep.toStdString() << ": " << again.FailureReason.toStdString();
    EXPECT_EQ(UpgradeLayout(dir), UpgradeLayout(freshDir));
    ExpectRowsKept(dir);
}

// A rebuild that fails half way leaves the table as it was: the rows that cannot be
// stored under the new key are not skipped without the user's consent, the rebuild is
// undone, and the next run, once the rows are mended, finishes the job.
TEST_F(OldLevelTest, FailedRebuildLeavesTheTableAsItWas)
{
    const QString dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("level5")));
    Exec(dir, QStringLiteral("DROP TABLE ") + tnLogAtt);
    TTable att;
    att.SetDatabaseName(dir);
    att.SetTableName(tnLogAtt);
    att.FieldDefs().Add(Col(fn_ID), ftInteger);
    att.FieldDefs().Add(Col(fn_Attach_ID), ftInteger);
    att.FieldDefs().Add(Col(fn_Name), ftString, 254);
    att.CreateTable();
    att.Open();
    for (const QString& name : {"a.txt", "b.txt"}) {
        att.Append();
        att.FieldByName(Col(fn_ID))->SetAsInteger(7);
        att.FieldByName(Col(fn_Attach_ID))->SetAsInteger(1);
        att.FieldByName(Col(fn_Name))->SetAsString(name);
        att.Post();
    }
    att.Close();

    vesktest::TraceCaptureScope trace;
    TDatabaseUpgrade upgrade(dir, TUpgradePlan::ForLevel(7));
    upgrade.ConfirmBackup = [] { return true; };
    EXPECT_FALSE(upgrade.Run());
    EXPECT_EQ(upgrade.FailedStep, QStringLiteral("Rebuild attachments table"));
    EXPECT_EQ(TDialogSeam::ShownMessages().last().Caption, QStringLiteral("Cannot Upgrade"));
    att.FieldDefs().Clear();
    att.FieldDefs().Update();
    EXPECT_EQ(att.FieldDefs().Count(), 3);
    att.Open();
    EXPECT_EQ(att.RecordCount(), 2);
    att.Last();
    att.Edit();
    att.FieldByName(Col(fn_Attach_ID))->SetAsInteger(2);
    att.Post();
    att.Close();
    QStringList names;
    Session().GetTableNames(dir, QString(), false, false, names);
    for (const QString& n : names)
        EXPECT_FALSE(n.startsWith(QLatin1String("XLOG"), Qt::CaseInsensitive) || n.startsWith(QLatin1String("OLOG"), Qt::CaseInsensitive))
            << n.toStdString();

    TDatabaseUpgrade again(dir, TUpgradePlan::ForLevel(7));
    again.ConfirmBackup = [] { return true; };
    ASSERT_TRUE(again.Run()) << again.FailedStep.toStdString() << ": " << again.FailureReason.toStdString();
    att.FieldDefs().Clear();
    att.FieldDefs().Update();
    EXPECT_TRUE(att.FieldDefs().Find(fnLong_Name_));
    att.Open();
    EXPECT_EQ(att.RecordCount(), 2);
}

// Another program has a table open: the rebuild cannot get it alone, the user is told what
// to do, and once the other program is gone the next run finishes the job.
TEST_F(OldLevelTest, TableInUseIsReportedAndTheNextRunFinishes)
{
    const QString dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("level5")));
    Exec(dir, QStringLiteral("DROP TABLE ") + tnLogAtt);
    MakeOldTable(dir, tnLogAtt, Level5Shape);

    QProcess other;
    other.setProgram(vesktest::helperProgram(QStringLiteral("platform"), QStringLiteral("db")));
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start();
    ASSERT_TRUE(other.waitForStarted(10000));
    auto send = [&other](const QString& Command) {
        other.write((Command + QLatin1Char('\n')).toUtf8());
        while (!other.canReadLine())
            if (!other.waitForReadyRead(20000))
                return QStringLiteral("TIMEOUT");
        return QString::fromUtf8(other.readLine()).trimmed();
    };
    ASSERT_EQ(send(QStringLiteral("user OTHER")), QStringLiteral("OK"));
    ASSERT_EQ(send(QStringLiteral("open %1 %2").arg(dir, tnLogAtt)), QStringLiteral("OK"));

    TDatabaseUpgrade upgrade(dir, TUpgradePlan::ForLevel(7));
    upgrade.ConfirmBackup = [] { return true; };
    EXPECT_FALSE(upgrade.Run());
    EXPECT_EQ(upgrade.FailedStep, QStringLiteral("Rebuild attachments table"));
    ASSERT_FALSE(TDialogSeam::ShownMessages().isEmpty());
    const TShownMessage shown = TDialogSeam::ShownMessages().last();
    EXPECT_EQ(shown.Caption, QStringLiteral("Cannot Upgrade"));
    EXPECT_TRUE(shown.Text.contains(QStringLiteral("Vesk cannot obtain exclusive access to the database.")))
        << shown.Text.toStdString();

    other.write("quit\n");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(10000));
    TDatabaseUpgrade again(dir, TUpgradePlan::ForLevel(7));
    again.ConfirmBackup = [] { return true; };
    ASSERT_TRUE(again.Run()) << again.FailedStep.toStdString() << ": " << again.FailureReason.toStdString();
    ExpectRowsKept(dir);
}

// ------------------------------------------------------------------------- level 3

TEST_F(OldLevelTest, Level3ReachesTheNewLayoutWithEveryRowKeptAndTheRulesRenamed)
{
    const QString dir = MakeLevel3();
    ASSERT_NE(UpgradeLayout(dir), UpgradeLayout(freshDir));

    const QString iniFile = QDir(dir).filePath(QStringLiteral("../VeskSys.ini"));
    TIniMemo ini(iniFile);
    ini.WriteInteger("Settings", "DatabaseLevel", 3);
    ini.WriteString("LogForm", "Col0", "_title;_status;customer_");
    TDialogSeam::QueueMessageAnswer(mrYes); // use mixed case titles

    vesktest::TraceCaptureScope trace;
    TDatabaseUpgrade upgrade(dir, TUpgradePlan::ForLevel(3));
    upgrade.SystemIni = &ini;
    upgrade.ConfirmBackup = [] { return true; };
    ASSERT_TRUE(upgrade.Run()) << upgrade.FailedStep.toStdString() << ": " << upgrade.FailureReason.toStdString();
    EXPECT_EQ(UpgradeLayout(dir), UpgradeLayout(freshDir));
    ExpectRowsKept(dir);

    // Closed follows the close date; a target that is no date keeps its text.
    TTable log;
    log.SetDatabaseName(dir);
    log.SetTableName(tnLog);
    log.Open();
    for (log.First(); !log.Eof(); log.Next()) {
        EXPECT_EQ(log.FieldByName(fnClosed_)->AsInteger(), 1);
        EXPECT_TRUE(log.FieldByName(Col(fn_Target_Date))->IsNull());
    }

    // The mixed-case question, the rule that collided after renaming dropped and shown,
    // every rule under its column name, the added fields' lookups and the protected dates.
    const auto shown = TDialogSeam::ShownMessages();
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Use Mixed Case"));
    EXPECT_EQ(shown[1].Caption, QStringLiteral("Upgrade Database"));
    EXPECT_TRUE(shown[1].Text.contains(QStringLiteral("Old client"))) << shown[1].Text.toStdString();
    EXPECT_EQ(shown.last().Caption, QStringLiteral("Update Complete"));
    ASSERT_EQ(upgrade.DroppedRules.size(), 1);
    EXPECT_TRUE(upgrade.DroppedRules[0].contains(QStringLiteral("_Customer")));
    EXPECT_TRUE(trace.Contains(QStringLiteral("Field rule removed")));
    const QStringList ruleRows = RuleRows(dir);
    for (const QString& expected : {"Log|TITLE_|Subject||0", "Log|COMPANY_|Client||0", "Log|PRODUCT_|Contact||0",
                                    "LOG|CONTACT_|Contact (1)|CONTACT|0", "LOG|PRIORITY_||Priority|0"})
        EXPECT_TRUE(ruleRows.contains(expected)) << expected.toStdString() << "\n" << ruleRows.join("\n").toStdString();
    TTable rules;
    rules.SetDatabaseName(dir);
    rules.SetTableName(tnRules);
    rules.Open();
    int protectedDates = 0;
    for (rules.First(); !rules.Eof(); rules.Next())
        if (rules.FieldByName(rkFieldName)->AsString() == Col(fn_OPEN_DATE).toUpper()
            || rules.FieldByName(rkFieldName)->AsString() == Col(fn_CREATE_DATE).toUpper())
            protectedDates += rules.FieldByName(rkProtected)->AsInteger();
    EXPECT_EQ(protectedDates, 2);

    // The layout (made the default layout by its first load) names the fields by their
    // new names; the level is current.
    ini.Refresh();
    EXPECT_EQ(ini.ReadString("Log.1.Form", "Col0", ""), QStringLiteral("title_;status_;company_"));
    EXPECT_EQ(ini.ReadInteger("Settings", "DatabaseLevel", 0), 14);
}

// Interrupted after the tables were rebuilt: the next run still knows which fields the
// requests table got and names their lookups in the rules.
TEST_F(OldLevelTest, Level3InterruptedBeforeTheRulesIsFinishedByTheNextRun)
{
    const QString dir = MakeLevel3();
    TIniMemo ini(QDir(dir).filePath(QStringLiteral("../VeskSys.ini")));
    ini.WriteInteger("Settings", "DatabaseLevel", 3);
    TDialogSeam::QueueMessageAnswer(mrNo);
    TDatabaseUpgrade upgrade(dir, TUpgradePlan::ForLevel(3));
    upgrade.SystemIni = &ini;
    upgrade.ConfirmBackup = [] { return true; };
    upgrade.BeforeStep = [](const QString& Step) {
        if (Step == QLatin1String("Upgrade field rules"))
            throw Exception(QStringLiteral("power cut"));
    };
    EXPECT_FALSE(upgrade.Run());
    EXPECT_EQ(upgrade.FailedStep, QStringLiteral("Upgrade field rules"));
    EXPECT_EQ(ini.ReadInteger("Settings", "DatabaseLevel", 0), 3);

    TDatabaseUpgrade again(dir, TUpgradePlan::ForLevel(3));
    again.SystemIni = &ini;
    again.ConfirmBackup = [] { return true; };
    ASSERT_TRUE(again.Run()) << again.FailedStep.toStdString() << ": " << again.FailureReason.toStdString();
    EXPECT_EQ(UpgradeLayout(dir), UpgradeLayout(freshDir));
    ExpectRowsKept(dir);
    const QStringList ruleRows = RuleRows(dir);
    EXPECT_TRUE(ruleRows.contains("LOG|CONTACT_|Contact (1)|CONTACT|0")) << ruleRows.join("\n").toStdString();
    EXPECT_TRUE(ruleRows.contains("LOG|KNOWLEDGE_BASE_||KNOWBASE|0")) << ruleRows.join("\n").toStdString();
    ini.Refresh();
    EXPECT_EQ(ini.ReadInteger("Settings", "DatabaseLevel", 0), 14);
    EXPECT_EQ(ini.SectionKeyCount("DatabaseUpgrade"), 0);
}

// ------------------------------------------------------------------------- level 0

TEST_F(OldLevelTest, Level0InTwoDirectoriesMovesIntoTheDatabaseDirectory)
{
    const QString server = vesktest::newTempDir(QStringLiteral("level0"));
    const QString logDir = QDir(server).filePath(QStringLiteral("Log"));
    const QString lookupsDir = QDir(server).filePath(QStringLiteral("Lookups"));
    const QString databaseDir = QDir(server).filePath(QStringLiteral("Data/Database"));
    QDir().mkpath(logDir);
    QDir().mkpath(lookupsDir);
    for (const QString& t : AllTableNames) {
        if (Same(t, tnRulesReq) || Same(t, tnContact) || Same(t, tnRevTable) || Same(t, tnLookups))
            continue;
        const bool lookup = LookupTables.contains(t, Qt::CaseInsensitive);
        MakeOldTable(lookup ? lookupsDir : logDir, t, Level3Shape);
    }
    // The older conditional requirements: the title is required when an owner is set or
    // the status is "Open".
    MakeRulesReq(logDir, {{"Log", "TITLE_", "_OWNER", ""}, {"Log", "TITLE_", "_STATUS", " Open "}});
    AddRules(logDir, "TableName", "FieldName", "Label", "CharCase");
    const QStringList logBefore = UpgradeLayout(logDir);
    const QStringList lookupsBefore = UpgradeLayout(lookupsDir);

    TIniMemo ini(QDir(server).filePath(QStringLiteral("VeskSys.ini")));
    ini.WriteInteger("Settings", "DatabaseLevel", 0);
    ini.WriteString("Settings", "DatabasePath", databaseDir);
    ini.WriteString("Log", "Path", logDir);
    ini.WriteString("Lookups", "Path", lookupsDir);
    ini.WriteString("TableAccess", "Log", "3");
    ini.WriteString("TableAccess", "People", "a=b");

    // The window's part: the backup is confirmed, the conversion runs.
    TUpgradeWindowPart window([](TDatabaseUpgrade& Upgrade) {
        TDialogSeam::QueueMessageAnswer(mrNo); // keep upper-case titles
        Upgrade.ConfirmBackup = [] { return true; };
        Upgrade.Run();
        EXPECT_TRUE(Upgrade.FailedStep.isEmpty()) << Upgrade.FailedStep.toStdString() << ": "
                                                  << Upgrade.FailureReason.toStdString();
    });
    vesktest::InterfaceScope<IUpgradeWindow> hook(UpgradeWindow, SetUpgradeWindow, &window);
    TTable people;
    people.SetDatabaseName(lookupsDir);
    people.SetTableName(tnPeople);
    EXPECT_EQ(CheckDatabaseUpgrade(&people, &ini), 2);

    EXPECT_EQ(UpgradeLayout(databaseDir), UpgradeLayout(freshDir));
    ExpectRowsKept(databaseDir);
    // The old directories are left as they were.
    EXPECT_EQ(UpgradeLayout(logDir), logBefore);
    EXPECT_EQ(UpgradeLayout(lookupsDir), lookupsBefore);

    ini.Refresh();
    EXPECT_EQ(ini.ReadInteger("Settings", "DatabaseLevel", 0), 14);
    EXPECT_EQ(ini.ReadString("TableInfo", "Log", ""), QStringLiteral("3"));
    EXPECT_EQ(ini.ReadString("TableInfo", "People", ""), QStringLiteral("a=b"));
    EXPECT_EQ(ini.SectionKeyCount("TableAccess"), 0);

    // The conditional requirement became the title rule's [Required] conditions.
    TTable rules;
    rules.SetDatabaseName(databaseDir);
    rules.SetTableName(tnRules);
    rules.Open();
    bool found = false;
    for (rules.First(); !rules.Eof(); rules.Next()) {
        if (rules.FieldByName(rkFieldName)->AsString() != QLatin1String("TITLE_"))
            continue;
        found = true;
        TIniMemo data;
        data.MemoField = rules.FieldByName(rkData_);
        data.Load();
        QStringList lines;
        data.ReadLines("Required", lines);
        EXPECT_EQ(lines, (QStringList{"The 'Subject' field is required when",
                                      "the '" + FieldNameToCaption(Col(fn_OWNER)) + "' field is not blank or ",
                                      "the '" + FieldNameToCaption(Col(fn_STATUS)) + "' field is equal to Open"}));
        TFilterList condition;
        condition.LoadFromIni(&data, "Required");
        ASSERT_EQ(condition.Count(), 2);
        EXPECT_EQ(condition[0]->FieldName, Col(fn_OWNER));
        EXPECT_TRUE(condition[0]->MatchNot);
        EXPECT_EQ(condition[1]->FieldName, Col(fn_STATUS));
        EXPECT_EQ(condition[1]->Values, QStringList{"Open"});
        EXPECT_TRUE(condition[1]->MatchCase);
        EXPECT_FALSE(condition[1]->MatchNot);
        EXPECT_EQ(condition[1]->Level, 1);
    }
    EXPECT_TRUE(found);
}

TEST_F(OldLevelTest, NoBackupNoChange)
{
    const QString dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("level5")));
    Exec(dir, QStringLiteral("DROP TABLE ") + tnContact);
    const QStringList before = UpgradeLayout(dir);
    TIniMemo ini(QDir(dir).filePath(QStringLiteral("../VeskSys.ini")));
    ini.WriteInteger("Settings", "DatabaseLevel", 13);

    TDatabaseUpgrade unasked(dir, TUpgradePlan::ForLevel(13));
    EXPECT_FALSE(unasked.Run());
    TDatabaseUpgrade refused(dir, TUpgradePlan::ForLevel(13));
    refused.ConfirmBackup = [] { return false; };
    EXPECT_FALSE(refused.Run());
    EXPECT_TRUE(refused.Cancelled);
    EXPECT_TRUE(refused.FailedStep.isEmpty());
    EXPECT_EQ(UpgradeLayout(dir), before);
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());

    // The start-up check: the window cancelled keeps the level and stops the program; a
    // current level asks nothing.
    int shown = 0;
    TUpgradeWindowPart window([&shown](TDatabaseUpgrade&) { ++shown; });
    vesktest::InterfaceScope<IUpgradeWindow> hook(UpgradeWindow, SetUpgradeWindow, &window);
    TTable people;
    people.SetDatabaseName(dir);
    people.SetTableName(tnPeople);
    EXPECT_EQ(CheckDatabaseUpgrade(&people, &ini), 1);
    EXPECT_EQ(ini.ReadInteger("Settings", "DatabaseLevel", 0), 13);
    ini.WriteInteger("Settings", "DatabaseLevel", 14);
    EXPECT_EQ(CheckDatabaseUpgrade(&people, &ini), 0);
    EXPECT_EQ(shown, 1);
}

} // namespace
