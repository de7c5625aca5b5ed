// Notification rules in a two-column list of checkable items: copies held by the items, given back with their
// check state, and the users' opt-outs kept by rule ID.
#include "controls/mail/notifylistview.h"
#include "mail/notifications.h"

#include <QTreeWidget>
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
    auto* view = new QTreeWidget(&owner);
    view->setColumnCount(2);
    int added = 0;
    rules.OnAddListViewItem = [&](QTreeWidgetItem* item, TZorvNotify*) {
        ++added;
        item->setText(1, QStringLiteral("cond"));
    };
    FillListView(rules, view);
    EXPECT_EQ(added, 2);
    ASSERT_EQ(view->topLevelItemCount(), 2);
    EXPECT_EQ(view->topLevelItem(1)->text(0), QStringLiteral("two"));
    EXPECT_EQ(view->topLevelItem(1)->text(1), QStringLiteral("cond"));
    view->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    ItemNotify(view->topLevelItem(0))->Subject = QStringLiteral("edited");
    LoadFromListView(rules, view);
    ASSERT_EQ(rules.Count(), 2);
    EXPECT_EQ(rules.GetNotify(0)->Subject, QStringLiteral("edited"));
    EXPECT_EQ(rules.GetNotify(0)->OptedOut, QStringList{QStringLiteral("ann")});
    EXPECT_FALSE(rules.GetNotify(1)->Enabled);
    EXPECT_EQ(ItemNotify(nullptr), nullptr);
}
