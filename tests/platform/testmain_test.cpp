// The shared test main: a test program that ends before its test runner returns fails,
// one that runs its tests to the end keeps their result.
#include "testenv.h"

#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace {
struct TRun
{
    int Code = -1;
    QString Out;
    QString Err;
};

TRun RunEarlyExitProgram(const QString& Filter)
{
    QProcess p;
    p.start(vesktest::helperProgram(QStringLiteral("platform"), QStringLiteral("earlyexit")),
            // The helper's tests run in the order written, whatever order the suite asks for.
            {QStringLiteral("--gtest_filter=") + Filter, QStringLiteral("--gtest_shuffle=0")});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
}

TEST(TestMain, AProgramThatEndsMidRunFails)
{
    const TRun run = RunEarlyExitProgram(QStringLiteral("*"));
    EXPECT_EQ(run.Code, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("ended before its tests finished"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("[       OK ] EarlyExit.RunsFirst"))) << run.Out.toStdString();
    EXPECT_FALSE(run.Out.contains(QStringLiteral("EarlyExit.NeverRuns"))) << run.Out.toStdString();
    EXPECT_FALSE(run.Out.contains(QStringLiteral("PASSED"))) << run.Out.toStdString();
}

TEST(TestMain, AProgramThatRunsToTheEndKeepsItsResult)
{
    const TRun run = RunEarlyExitProgram(QStringLiteral("EarlyExit.RunsFirst:EarlyExit.NeverRuns"));
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << run.Out.toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("ended before its tests finished"))) << run.Err.toStdString();
}
