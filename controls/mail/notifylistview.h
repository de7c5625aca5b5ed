// The notification rules shown in a list of checkable items with the columns "Subject"
// and "Condition", for the dialogs that let people switch rules on and off or edit them.
#pragma once

class QTreeWidget;
class QTreeWidgetItem;
class TZorvNotifications;
class TZorvNotify;

// Clears the view (freeing the rule copies its items hold) and adds one checkable item
// per rule, captioned with its subject and holding a copy of the rule owned by the view's
// parent, checked when Enabled; fires the rules' OnAddListViewItem for each (which fills
// the other columns).
void FillListView(TZorvNotifications& Rules, QTreeWidget* ListView);
// Clear, then one new rule per item, assigned from the item's copy (Enabled from the
// check state); a rule keeps the opted-out users its ID had.
void LoadFromListView(TZorvNotifications& Rules, QTreeWidget* ListView);
// The rule copy an item of FillListView holds, or null.
TZorvNotify* ItemNotify(QTreeWidgetItem* Item);
// Makes Item hold Rule (the view's parent owns it).
void SetItemNotify(QTreeWidgetItem* Item, TZorvNotify* Rule);
