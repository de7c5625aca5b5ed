// The notification rules shown in a list view of checkable items, for the dialogs that
// let people switch rules on and off or edit them.
#pragma once

class QListWidget;
class QListWidgetItem;
class TZorvNotifications;
class TZorvNotify;

// Clears the view (freeing the rule copies its items hold) and adds one checkable item
// per rule, holding a copy of the rule owned by the view's parent, checked when
// Enabled; fires the rules' OnAddListViewItem for each.
void FillListView(TZorvNotifications& Rules, QListWidget* ListView);
// Clear, then one new rule per item, assigned from the item's copy (Enabled from the
// check state); a rule keeps the opted-out users its ID had.
void LoadFromListView(TZorvNotifications& Rules, QListWidget* ListView);
// The rule copy an item of FillListView holds, or null.
TZorvNotify* ItemNotify(QListWidgetItem* Item);
