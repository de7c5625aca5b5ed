#include "controls/mail/notifylistview.h"

#include "mail/notifications.h"

#include <QHash>
#include <QListWidget>

namespace {

constexpr int NotifyRole = Qt::UserRole + 1;

} // namespace

TZorvNotify* ItemNotify(QListWidgetItem* Item)
{
    if (!Item)
        return nullptr;
    return qobject_cast<TZorvNotify*>(Item->data(NotifyRole).value<QObject*>());
}

void FillListView(TZorvNotifications& Rules, QListWidget* ListView)
{
    for (int i = 0; i < ListView->count(); ++i)
        delete ItemNotify(ListView->item(i));
    ListView->clear();
    QObject* owner = ListView->parent() ? ListView->parent() : ListView;
    for (int i = 0; i < Rules.Count(); ++i) {
        auto* copy = new TZorvNotify(owner);
        copy->Assign(*Rules.GetNotify(i));
        auto* item = new QListWidgetItem(copy->Subject, ListView);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(copy->Enabled ? Qt::Checked : Qt::Unchecked);
        item->setData(NotifyRole, QVariant::fromValue<QObject*>(copy));
        if (Rules.OnAddListViewItem)
            Rules.OnAddListViewItem(item, copy);
    }
}

void LoadFromListView(TZorvNotifications& Rules, QListWidget* ListView)
{
    // The users' switches were collected for these rules by ID; edited rules keep their
    // IDs, so the opt-outs stay in force until the next reload collects them again.
    QHash<QString, QStringList> optedOut;
    for (int i = 0; i < Rules.Count(); ++i)
        optedOut.insert(Rules.GetNotify(i)->ID, Rules.GetNotify(i)->OptedOut);
    Rules.Clear();
    for (int i = 0; i < ListView->count(); ++i) {
        QListWidgetItem* item = ListView->item(i);
        TZorvNotify* copy = ItemNotify(item);
        if (!copy)
            continue;
        TZorvNotify* rule = Rules.AddNotify();
        rule->Assign(*copy);
        rule->Enabled = item->checkState() == Qt::Checked;
        rule->OptedOut = optedOut.value(rule->ID);
    }
}
