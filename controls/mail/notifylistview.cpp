/*
 * Copies notification rules into a tree widget for editing and builds the rule list again from
 * what the tree holds. FillListView gives each top-level item its own TZorvNotify, linked by a
 * QObject pointer stored in column 0 under NotifyRole. LoadFromListView follows the same links
 * back, taking the enabled switch from the check box and the rest from the copy.
 */
#include "controls/mail/notifylistview.h"

#include "mail/notifications.h"

#include <QHash>
#include <QTreeWidget>

namespace {

constexpr int NotifyRole = Qt::UserRole + 1;

} // namespace

TZorvNotify* ItemNotify(QTreeWidgetItem* Item)
{
    if (!Item)
        return nullptr;
    return qobject_cast<TZorvNotify*>(Item->data(0, NotifyRole).value<QObject*>());
}

void SetItemNotify(QTreeWidgetItem* Item, TZorvNotify* Rule)
{
    Item->setData(0, NotifyRole, QVariant::fromValue<QObject*>(Rule));
}

void FillListView(TZorvNotifications& Rules, QTreeWidget* ListView)
{
    // The items hold only pointers, so the copies must be deleted while the items still lead to
    // them; clear() would leave them behind.
    for (int i = 0; i < ListView->topLevelItemCount(); ++i)
        delete ItemNotify(ListView->topLevelItem(i));
    ListView->clear();
    QObject* owner = ListView->parent() ? ListView->parent() : ListView;
    for (int i = 0; i < Rules.Count(); ++i) {
        auto* copy = new TZorvNotify(owner);
        copy->Assign(*Rules.GetNotify(i));
        auto* item = new QTreeWidgetItem(ListView, {copy->Subject});
        // No rule can be dropped onto another and become its child, where LoadFromListView, which
        // reads top-level items only, would miss it.
        item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsDropEnabled);
        item->setCheckState(0, copy->Enabled ? Qt::Checked : Qt::Unchecked);
        SetItemNotify(item, copy);
        if (Rules.OnAddListViewItem)
            Rules.OnAddListViewItem(item, copy);
    }
}

void LoadFromListView(TZorvNotifications& Rules, QTreeWidget* ListView)
{
    // The users' switches were collected for these rules by ID; edited rules keep their
    // IDs, so the opt-outs stay in force until the next reload collects them again.
    QHash<QString, QStringList> optedOut;
    // Must run before Clear, while the old rules can still be read.
    for (int i = 0; i < Rules.Count(); ++i)
        optedOut.insert(Rules.GetNotify(i)->ID, Rules.GetNotify(i)->OptedOut);
    Rules.Clear();
    for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListView->topLevelItem(i);
        TZorvNotify* copy = ItemNotify(item);
        if (!copy)
            continue;
        TZorvNotify* rule = Rules.AddNotify();
        rule->Assign(*copy);
        rule->Enabled = item->checkState(0) == Qt::Checked;
        // An ID that was not in the old list gets an empty list.
        rule->OptedOut = optedOut.value(rule->ID);
    }
}
