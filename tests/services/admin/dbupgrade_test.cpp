// Upgrading a database of the last old layout: the revisions table rebuilt with its rows
// kept, the missing tables created, the result compared with a new directory table by
// table, a failed step shown and traced, and a second run finishing what the first left.
#include "services/admin/dbupgrade.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/revisions.h"
#include "data/schema/tablecreate.h"
#include "platform/core/exception.h"
#include "platform/core/formatting.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "testenv.h"
#include "upgradelayout.h"
#include "tracescope.h"
#include "dialectscope.h"
#include "platform/db/field.h"
#include <QDir>
#include <gtest/gtest.h>

namespace {

// Takes databases back to older layouts, runs TDatabaseUpgrade on them with a plan for that level,
// and compares the result with a directory that was never aged. The fixture makes two new
// directories and ages only one of them, so the other serves as the reference for UpgradeLayout.
// Each test answers the backup hook, calls Run, then checks its result, the upgraded tables and,
// for the local level 13 runs, the messages held by TDialogSeam. Those messages are shared state,
// so they are reset around each fixture test. The server test builds its own database and does not
// use the fixture.
class DbUpgradeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        freshDir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("fresh")));
        databaseDir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("old")));
        MakeLevel13();
    }
    void TearDown() override { TDialogSeam::Reset(); }

    void Exec(const QString& Sql)
    {
        TQuery q;
        q.SetDatabaseName(databaseDir);
        q.SetSQLText(Sql);
        q.ExecSQL();
    }

    // Level 13: no knowledge-base, article-type, time or contact table, and revisions
    // stored as numbers in "Revision_".
    void MakeLevel13()
    {
        // The revisions table is dropped as well because it is created again below under the same
        // name. IF EXISTS lets the loop pass over a table the new directory does not have.
        for (const QString& t : {tnKnowBase, tnKnowType, tnLogTime, tnContact, tnRevTable})
            Exec(QStringLiteral("DROP TABLE IF EXISTS ") + t);
        TTable rev;
        rev.SetDatabaseName(databaseDir);
        rev.SetTableName(tnRevTable);
        rev.FieldDefs().Add(fnName_, ftString, 40);
        rev.FieldDefs().Add(QStringLiteral("Revision_"), ftFloat);
        rev.FieldDefs().Add(fnInfo_, ftMemo, 1);
        rev.IndexDefs().Add(QString(), fnName_, ixPrimary | ixUnique);
        rev.CreateTable();
        rev.Open();
        // A revision of -1 marks a row whose number is left unset. The fractions .5 and .25 are
        // exact in binary, so storing them as floats cannot change the ID that RevisionIdOf later
        // gives.
        const QList<QPair<QString, double>> rows{{"LOOKUPS", 45123.5}, {"RULES", 45000.25}, {"EMPTY", -1}};
        for (const auto& r : rows) {
            rev.Append();
            rev.FieldByName(fnName_)->SetAsString(r.first);
            // For EMPTY the field is never assigned, which covers a row without a revision: it
            // must come through as "EMPTY||info of EMPTY".
            if (r.second >= 0)
                rev.FieldByName("Revision_")->SetAsFloat(r.second);
            rev.FieldByName(fnInfo_)->SetAsString(QStringLiteral("info of ") + r.first);
            rev.Post();
        }
        rev.Close();
    }

    // Gives each row as name|revision|info. It reads the new revision column, which the level 13
    // table does not have, so it can only be called once the upgrade has converted that table.
    QStringList Revisions()
    {
        QStringList out;
        TTable t;
        t.SetDatabaseName(databaseDir);
        t.SetTableName(tnRevTable);
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            out << t.FieldByName(fnName_)->AsString() + "|" + t.FieldByName(fnRevision_ID_)->AsString() + "|"
                       + t.FieldByName(fnInfo_)->AsString();
        return out;
    }

    QString freshDir, databaseDir;
};

TEST_F(DbUpgradeTest, Level13ReachesTheNewLayoutWithEveryRowKept)
{
    // Guards against an empty proof: if the ageing had left the layout unchanged, the equality
    // after the run would say nothing about the upgrade.
    ASSERT_NE(UpgradeLayout(databaseDir), UpgradeLayout(freshDir));
    TDatabaseUpgrade upgrade(databaseDir, TUpgradePlan::ForLevel(13));
    upgrade.ConfirmBackup = [] { return true; };
    ASSERT_TRUE(upgrade.Run()) << upgrade.FailureReason.toStdString();
    EXPECT_TRUE(upgrade.FailedStep.isEmpty());
    EXPECT_TRUE(upgrade.KnowledgeBaseNew);
    EXPECT_EQ(UpgradeLayout(databaseDir), UpgradeLayout(freshDir));
    // The rows were added as LOOKUPS, RULES, EMPTY but are expected in the order of their names,
    // the primary key. The IDs are computed with RevisionIdOf, so the test does not depend on
    // their text form.
    EXPECT_EQ(Revisions(), (QStringList{"EMPTY||info of EMPTY", "LOOKUPS|" + RevisionIdOf(45123.5) + "|info of LOOKUPS",
                                        "RULES|" + RevisionIdOf(45000.25) + "|info of RULES"}));
    // An assertion rather than an expectation, because the next line reads element 0.
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, QStringLiteral("Update Complete"));

    // A second run on the upgraded database changes nothing.
    ASSERT_TRUE(upgrade.Run()) << upgrade.FailedStep.toStdString() << ": " << upgrade.FailureReason.toStdString();
    // The plan still says level 13 although the database is already new, so each step has to cope
    // with work that is done.
    EXPECT_EQ(UpgradeLayout(databaseDir), UpgradeLayout(freshDir));
    EXPECT_EQ(Revisions().size(), 3);
}

TEST_F(DbUpgradeTest, FailedStepIsShownAndTracedAndTheNextRunFinishes)
{
    // Must exist before Run, or the trace line of the failed step would not be captured.
    vesktest::TraceCaptureScope trace;
    TDatabaseUpgrade upgrade(databaseDir, TUpgradePlan::ForLevel(13));
    upgrade.ConfirmBackup = [] { return true; };
    // Throws before the named step does any work and lets the other steps pass. Run is expected to
    // turn the exception into a false result, with the step and the message kept in FailedStep and
    // FailureReason.
    upgrade.BeforeStep = [](const QString& Step) {
        if (Step == QLatin1String("Create knowledge base tables"))
            throw Exception(QStringLiteral("disk full"));
    };
    EXPECT_FALSE(upgrade.Run());
    EXPECT_EQ(upgrade.FailedStep, QStringLiteral("Create knowledge base tables"));
    EXPECT_EQ(upgrade.FailureReason, QStringLiteral("disk full"));
    EXPECT_TRUE(trace.Contains(QStringLiteral("Create knowledge base tables failed: disk full")));
    const auto shown = TDialogSeam::ShownMessages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Caption, QStringLiteral("Cannot Upgrade"));
    EXPECT_TRUE(shown[0].Text.contains(QStringLiteral("disk full")));
    // The revisions were converted before the failure; the later tables are still missing.
    EXPECT_EQ(Revisions().size(), 3);
    EXPECT_NE(UpgradeLayout(databaseDir), UpgradeLayout(freshDir));

    // A new object without the throwing hook, on the same plan. It meets revisions that are
    // already converted and tables that are still missing, and must keep the first and create the
    // second.
    TDatabaseUpgrade again(databaseDir, TUpgradePlan::ForLevel(13));
    again.ConfirmBackup = [] { return true; };
    ASSERT_TRUE(again.Run()) << again.FailureReason.toStdString();
    EXPECT_EQ(UpgradeLayout(databaseDir), UpgradeLayout(freshDir));
    EXPECT_EQ(Revisions(), (QStringList{"EMPTY||info of EMPTY", "LOOKUPS|" + RevisionIdOf(45123.5) + "|info of LOOKUPS",
                                        "RULES|" + RevisionIdOf(45000.25) + "|info of RULES"}));
}

// Level 10: the requests table without the target date, knowledge-base, e-mail, memo,
// contact and closed fields.
TEST_F(DbUpgradeTest, Level10RequestsGetTheirNewFieldsAndEveryRowKept)
{
    // Names are matched as they stand in the table, hence ToSQLNameOf for those constants that
    // need it. The memo fields are not listed here; the copy loop leaves them out by their prefix.
    const QStringList dropped{ToSQLNameOf(fn_Target_Date), fnKnowledge_Base_, ToSQLNameOf(fn_Email), fnContact_, fnClosed_};
    TTable fresh;
    fresh.SetDatabaseName(freshDir);
    fresh.SetTableName(tnLog);
    fresh.FieldDefs().Update();
    Exec(QStringLiteral("DROP TABLE ") + tnLog);
    TTable log;
    log.SetDatabaseName(databaseDir);
    log.SetTableName(tnLog);
    // The old table is derived from the new one by leaving fields out, so a field added to the new
    // layout later also appears here unless it is listed as dropped.
    for (int i = 0; i < fresh.FieldDefs().Count(); ++i) {
        const TFieldDef* d = fresh.FieldDefs()[i];
        if (dropped.contains(d->Name, Qt::CaseInsensitive) || d->Name.startsWith(QLatin1String("Memo"), Qt::CaseInsensitive))
            continue;
        log.FieldDefs().Add(d->Name, d->DataType, d->Size, d->Required);
    }
    // The loop copies fields only, so the key has to be added by hand. Other indexes are not
    // carried over, and UpgradeLayout would not notice, as it compares columns only.
    log.IndexDefs().Add(QString(), ToSQLNameOf(fn_ID), ixPrimary | ixUnique);
    log.CreateTable();
    log.Open();
    // Written in the date format in force, so the upgrade can read it back. With 5 March, swapping
    // day and month would give 3 May and fail the comparison.
    const QString dateText = DateToStr(EncodeDate(2024, 3, 5));
    // Each row holds ID, target text and a mark; a non-empty mark only means that a close date is
    // set. The targets cover a date, text that is no date, and nothing.
    const QList<QStringList> rows{{"1", dateText, ""}, {"2", "next week", "x"}, {"3", "", ""}};
    for (const QStringList& r : rows) {
        log.Append();
        log.FieldByName(ToSQLNameOf(fn_ID))->SetAsInteger(r[0].toInt());
        log.FieldByName(ToSQLNameOf(fn_Title))->SetAsString("Request " + r[0]);
        log.FieldByName(ToSQLNameOf(fn_Target))->SetAsString(r[1]);
        if (!r[2].isEmpty())
            log.FieldByName(ToSQLNameOf(fn_CLOSE_DATE))->SetAsDateTime(EncodeDate(2024, 4, 1));
        log.Post();
    }
    log.Close();

    TDatabaseUpgrade upgrade(databaseDir, TUpgradePlan::ForLevel(10));
    upgrade.ConfirmBackup = [] { return true; };
    ASSERT_TRUE(upgrade.Run()) << upgrade.FailedStep.toStdString() << ": " << upgrade.FailureReason.toStdString();
    EXPECT_TRUE(upgrade.ContactAdded);
    EXPECT_TRUE(upgrade.KnowledgeFieldAdded);
    EXPECT_EQ(UpgradeLayout(databaseDir), UpgradeLayout(freshDir));

    // The same object is opened again, now on a table with columns that were not among its
    // definitions when it created the table.
    log.Open();
    QStringList got;
    for (log.First(); !log.Eof(); log.Next())
        got << log.FieldByName(ToSQLNameOf(fn_ID))->AsString() + "|" + log.FieldByName(ToSQLNameOf(fn_Title))->AsString() + "|"
                   + log.FieldByName(ToSQLNameOf(fn_Target))->AsString() + "|"
                   + log.FieldByName(ToSQLNameOf(fn_Target_Date))->AsString() + "|" + log.FieldByName(fnClosed_)->AsString();
    // Row 1 has a readable date, so the target is rewritten as date and time text and the target
    // date is filled. Row 2 keeps "next week" with no target date, and its close date makes the
    // closed field 1. Row 3 stays empty, with closed 0.
    EXPECT_EQ(got, (QStringList{"1|Request 1|" + DateTimeToStr(EncodeDate(2024, 3, 5)) + "|" + DateToStr(EncodeDate(2024, 3, 5)) + "|0",
                                "2|Request 2|next week||1", "3|Request 3|||0"}));
}

} // namespace

// ------------------------------------------------------------------------- SQL server

namespace {

// The upgrade on an SQL server (the SQLite ODBC driver in the ORACLE dialect): the tables
// are rebuilt and created through the table creator, without the local transaction.
TEST(DbUpgradeSQL, Level7OnAServerReachesTheNewTables)
{
    // Declared first and so destroyed last: the dialect stays in force until the database and the
    // queries below are gone.
    vesktest::DialectScope dialect(true, DriverOracle);
    TDialogSeam::Reset();
    // The queries and the upgrade are given this name instead of a directory, so the database has
    // to be open under it before they are used.
    const QString name = QStringLiteral("UPSQL");
    TDatabase db;
    db.SetDatabaseName(name);
    db.SetDriverName(QStringLiteral("ODBC"));
    db.Params() << QStringLiteral("ODBC CONNECT STRING=")
                       + vesktest::sqliteOdbcConnectionString(vesktest::newTempDir(QStringLiteral("sql")) + "/u.sqlite");
    db.Open();
    TQuery query;
    query.SetDatabaseName(name);
    TTableCreate creator;
    creator.Query = &query;
    // These three tables get their new definitions; only the attachments and revisions below are
    // old in shape.
    for (const QString& t : {tnLog, tnRules, tnPeople}) {
        TTable table;
        DefineSchemaTable(&table, t);
        creator.CreateTable(&table, t, false, true, QString(), t);
        creator.CreateIndexes(&table, t, true, QString());
    }
    // Attachments without the long name, revisions as numbers.
    TTable att;
    att.FieldDefs().Add(ToSQLNameOf(fn_ID), ftInteger);
    att.FieldDefs().Add(ToSQLNameOf(fn_Attach_ID), ftInteger);
    att.FieldDefs().Add(ToSQLNameOf(fn_Name), ftString, 254);
    // The key needs both fields, since one request can have several attachments: the rows below
    // share ID 7 and differ in 1 and 2.
    att.IndexDefs().Add(QString(), ToSQLNameOf(fn_ID) + ";" + ToSQLNameOf(fn_Attach_ID), ixPrimary | ixUnique);
    creator.CreateTable(&att, tnLogAtt, false, true, QString(), tnLogAtt);
    TTable rev;
    rev.FieldDefs().Add(fnName_, ftString, 40);
    rev.FieldDefs().Add(QStringLiteral("Revision_"), ftFloat);
    rev.IndexDefs().Add(QString(), fnName_, ixPrimary | ixUnique);
    creator.CreateTable(&rev, tnRevTable, false, true, QString(), tnRevTable);
    // No column list is given, so the values must follow the order in which the fields were
    // defined above.
    db.Execute(QStringLiteral("INSERT INTO %1 VALUES (7, 1, 'a.txt')").arg(tnLogAtt));
    db.Execute(QStringLiteral("INSERT INTO %1 VALUES (7, 2, 'b.txt')").arg(tnLogAtt));
    db.Execute(QStringLiteral("INSERT INTO %1 VALUES ('LOOKUPS', 45123.5)").arg(tnRevTable));

    TDatabaseUpgrade upgrade(name, TUpgradePlan::ForLevel(7));
    upgrade.ConfirmBackup = [] { return true; };
    ASSERT_TRUE(upgrade.Run()) << upgrade.FailedStep.toStdString() << ": " << upgrade.FailureReason.toStdString();

    for (const QString& t : {tnKnowBase, tnKnowType, tnLogTime, tnContact})
        EXPECT_TRUE(db.TableExists(t)) << t.toStdString();
    TQuery check;
    check.SetDatabaseName(name);
    // Without the ORDER BY the server may return the rows in any order, and the list comparison
    // below depends on it.
    check.SetSQLText(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %4")
                         .arg(ToSQLNameOf(fn_Name), fnLong_Name_, tnLogAtt, ToSQLNameOf(fn_Attach_ID)));
    check.Open();
    QStringList names;
    for (; !check.Eof(); check.Next())
        names << check.Fields(0)->AsString() + "|" + check.Fields(1)->AsString();
    check.Close();
    // The added long name stays empty for old rows, so nothing follows the separator.
    EXPECT_EQ(names, (QStringList{"a.txt|", "b.txt|"}));
    check.SetSQLText(QStringLiteral("SELECT %1 FROM %2").arg(fnRevision_ID_, tnRevTable));
    check.Open();
    EXPECT_EQ(check.Fields(0)->AsString(), RevisionIdOf(45123.5));
    check.Close();
    // The test itself inserts nothing into the rules table, so this row must come from the calls
    // above.
    check.SetSQLText(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'PRIORITY_'").arg(rkLookupTab, tnRules, rkFieldName));
    check.Open();
    EXPECT_EQ(check.Fields(0)->AsString(), QStringLiteral("Priority"));
    check.Close();
    db.Close();
}

} // namespace
