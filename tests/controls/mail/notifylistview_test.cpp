// Notification rules in a list view: copies held by the items, given back with their
// check state, and the users' opt-outs kept by rule ID.
#include "controls/mail/notifylistview.h"
#include "mail/notifications.h"

#include <QListWidget>
#include <QWidget>
#include <gtest/gtest.h>

TEST(NotifyListView, HoldsCopiesAndGivesThemBack)
{
    TZorvNotifications rules;
    rules.AddNotify()->Subject = QStringLiteral("one");
    rules.AddNotify()->Subject = QStringLiteral("two");
    rules.GetNotify(0)->ID = QStringLiteral("R1");
    rules.GetNotify(0)->OptedOut = QStringList{QStringLiteral("ann")};
    QWidget owner;
    auto* view = new QListWidget(&owner);
    int added = 0;
    rules.OnAddListViewItem = [&](QListWidgetItem*, TZorvNotify*) { ++added; };
    FillListView(rules, view);
    EXPECT_EQ(added, 2);
    ASSERT_EQ(view->count(), 2);
    view->item(1)->setCheckState(Qt::Unchecked);
    ItemNotify(view->item(0))->Subject = QStringLiteral("edited");
    LoadFromListView(rules, view);
    ASSERT_EQ(rules.Count(), 2);
    EXPECT_EQ(rules.GetNotify(0)->Subject, QStringLiteral("edited"));
    EXPECT_EQ(rules.GetNotify(0)->OptedOut, QStringList{QStringLiteral("ann")});
    EXPECT_FALSE(rules.GetNotify(1)->Enabled);
    EXPECT_EQ(ItemNotify(nullptr), nullptr);
}
