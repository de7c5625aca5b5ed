// Engine callbacks as events: progress reports (percentage or a count after ":"), abort
// answers, table-changed notices of one table, and registration errors.
#include "controls/exec.h"
#include "controls/veskcallback.h"
#include "data/messagebox.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {
// Queued answers and recorded messages are static and would otherwise leak between tests. The
// destructor also clears them when an ASSERT leaves the test early.
struct SeamScope
{
    SeamScope() { TDialogSeam::Reset(); }
    ~SeamScope() { TDialogSeam::Reset(); }
};
} // namespace

TEST(VeskCallBack, ProgressReportsAndAbort)
{
    TVeskCallBack callback;
    QList<int> seen;
    callback.OnCallBack = [&](TVeskCallBack* sender) { seen.append(sender->progress); };
    EXPECT_TRUE(callback.RegisterCallback());
    EXPECT_EQ(RaiseGeneralProgress(25, QStringLiteral("Copying")), cbrContinue);
    // With -1 as percentage the number after the colon is reported, here 40. The next call has a
    // percentage of 0 and no number in its text, and 0 is reported as it stands.
    EXPECT_EQ(RaiseGeneralProgress(-1, QStringLiteral("Records copied: 40")), cbrContinue);
    EXPECT_EQ(RaiseGeneralProgress(0, QStringLiteral("No number")), cbrContinue);
    EXPECT_EQ(seen, (QList<int>{25, 40, 0}));
    callback.OnCallBack = [](TVeskCallBack* sender) { sender->AbortRequested = true; };
    EXPECT_EQ(RaiseGeneralProgress(50, QString()), cbrAbort);
    // The request is cleared once it has been answered, so one abort does not carry over to the
    // next report.
    EXPECT_FALSE(callback.AbortRequested);
    // Without a handler an abort request is dropped.
    callback.OnCallBack = nullptr;
    callback.AbortRequested = true;
    EXPECT_EQ(RaiseGeneralProgress(60, QString()), cbrContinue);
    EXPECT_TRUE(callback.RemoveCallback());
    EXPECT_FALSE(callback.Registered());
    EXPECT_EQ(RaiseGeneralProgress(70, QString()), cbrContinue);
    // The report of 60 was still stored although no handler was set; the 70 raised after removal
    // never reached the object.
    EXPECT_EQ(callback.progress, 60);
    // Removing a callback never registered: true, nothing asked of the engine.
    TVeskCallBack never;
    EXPECT_TRUE(never.RemoveCallback());
}

TEST(VeskCallBack, TableChangedOfOneTable)
{
    SeamScope seam;
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("CALLBACK"));
    db.SetDirectory(vesktest::newTempDir(QStringLiteral("callback")));
    db.Open();
    TTable table;
    table.SetDatabaseName(db.DatabaseName());
    table.SetTableName(QStringLiteral("Items"));
    table.FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
    table.CreateTable();

    TVeskCallBack callback;
    callback.CallBackType = CallTableChanged;
    callback.Table = &table;
    // A closed table cannot be watched: "Database Error".
    TDialogSeam::QueueMessageAnswer(mrOk);
    EXPECT_FALSE(callback.RegisterCallback());
    // ASSERT rather than EXPECT, since the next line indexes the first message.
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, QStringLiteral("Database Error"));

    table.Open();
    int calls = 0;
    callback.OnCallBack = [&](TVeskCallBack*) { ++calls; };
    EXPECT_TRUE(callback.RegisterCallback());
    // A notice for another table is answered with continue but does not reach the handler, so the
    // count stays 0 until the watched table itself is raised.
    TTable other;
    EXPECT_EQ(RaiseTableChanged(&other), cbrContinue);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(RaiseTableChanged(&table), cbrContinue);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(callback.TableChangedFlag);
}

TEST(Exec, StartsCleared)
{
    // A fresh object has no program name, shows normally, does not wait and has a timeout of 0.
    TExec exec;
    EXPECT_TRUE(exec.ProgName.isEmpty());
    EXPECT_EQ(exec.Show, Normal);
    EXPECT_FALSE(exec.Wait);
    EXPECT_EQ(exec.Timeout, 0);
}
