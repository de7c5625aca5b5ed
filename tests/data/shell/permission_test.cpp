/*
 * Checks how a permission object picks a group and answers for its rights and level. A new object
 * knows four groups but has none selected; SelectGroup makes one current, and the name, rights,
 * level and rights text are then read from it. Each test builds its own object, so an added group
 * stays within its test.
 */
#include "data/shell/permission.h"
#include "platform/core/exception.h"

#include "qtprint.h"

#include <gtest/gtest.h>

TEST(Permission, FourGroupsAndNothingSelectedAtFirst)
{
    TZorvPermission perm;
    EXPECT_EQ(perm.GroupNames(), (QStringList{QStringLiteral("Guest"), QStringLiteral("User"),
                                              QStringLiteral("Admin"), QStringLiteral("System")}));
    EXPECT_TRUE(perm.GroupName().isEmpty());
    EXPECT_EQ(perm.Rights(), 0);
    EXPECT_EQ(perm.Level(), 0);
}

TEST(Permission, SelectGroupIgnoresCaseAndFallsBackToGuest)
{
    struct Case { const char* name; const char* group; int rights; int level; const char* text; };
    // The rights are bits, each with its own text: 3 = 1 + 2 gives records and tables, and 7 adds
    // 4 for rules. An unknown or empty name lands on Guest.
    const Case cases[] = {
        {"admin", "Admin", 3, 1, "Edit Records, Edit Tables"},
        {"Manager", "Guest", 0, -1, ""},
        {"", "Guest", 0, -1, ""},
        {"USER", "User", 1, 0, "Edit Records"},
        {"system", "System", 7, 2, "Edit Records, Edit Tables, Edit Rules"},
    };
    TZorvPermission perm;
    int changes = 0;
    QObject* sender = nullptr;
    perm.OnChange = [&](QObject* s) { ++changes; sender = s; };
    for (const Case& c : cases) {
        perm.SelectGroup(QString::fromLatin1(c.name));
        EXPECT_EQ(perm.GroupName(), QString::fromLatin1(c.group)) << c.name;
        EXPECT_EQ(perm.Rights(), c.rights) << c.name;
        EXPECT_EQ(perm.Level(), c.level) << c.name;
        EXPECT_EQ(perm.GetRightsText(), QString::fromLatin1(c.text)) << c.name;
    }
    // "Manager" and the empty name both select Guest in turn, so OnChange fires on every
    // selection, even when the group stays the same.
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(sender, &perm);
}

TEST(Permission, GroupLevelDoesNotChangeTheCurrentGroup)
{
    TZorvPermission perm;
    perm.SelectGroup(QStringLiteral("User"));
    EXPECT_EQ(perm.GetGroupLevel(QStringLiteral("SYSTEM")), 2);
    EXPECT_EQ(perm.GetGroupLevel(QStringLiteral("nobody")), -1);
    EXPECT_EQ(perm.GroupName(), QStringLiteral("User"));
}

TEST(Permission, AddGroupRefusesADuplicateName)
{
    TZorvPermission perm;
    // The rights come before the level: 2 is the bit for tables alone.
    perm.AddGroup(QStringLiteral("Auditor"), 2, 1);
    perm.SelectGroup(QStringLiteral("auditor"));
    EXPECT_EQ(perm.GetRightsText(), QStringLiteral("Edit Tables"));
    try {
        perm.AddGroup(QStringLiteral("ADMIN"), 1, 1);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Groupname aleady Exists: ADMIN"));
    }
}
