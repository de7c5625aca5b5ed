/*
 * Checks that tests run on Qt's offscreen platform, keep their configuration under the test folder
 * and get a version text.
 */
#include "platform/core/version.h"
#include "testenv.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

TEST(Harness, RunsHeadlessOnPrivateFolders)
{
    EXPECT_EQ(QApplication::platformName(), QStringLiteral("offscreen"));
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                    .startsWith(vesktest::tempRoot()));
    EXPECT_FALSE(VeskVersionText().isEmpty());
}
