/*
 * Fills the Format, Tools and Data menus of a window with command items. Each item is made by
 * AddListItem, which builds the action, adjusts its hint and decides whether it can be checked;
 * the group functions choose the items, their order and the separators.
 */
#include "analysis/listmenus.h"

#include "controls/window/zorvform.h"

#include <QAction>
#include <QMenu>

QAction* AddListItem(QWidget* Window, QMenu* Menu, TCommandId Id, TItemHint Hint, bool Checkable,
                     const QString& Caption)
{
    QAction* item = NewCommandAction(Window, Id, Menu, Caption, Hint);
    // With another Hint the status tip stays as NewCommandAction left it.
    if (Hint == TItemHint::Catalogue)
        item->setStatusTip(GetLongHint(item->statusTip()));
    item->setCheckable(Checkable);
    return item;
}

void AddListFormatItems(QWidget* Window, QMenu* Format, TItemHint Hint)
{
    AddListItem(Window, Format, TCommandId::Font, Hint, false, QStringLiteral("&Font..."));
    AddListItem(Window, Format, TCommandId::BoldFont, Hint, true);
    AddListItem(Window, Format, TCommandId::SetTitle, Hint);
    Format->addSeparator();
    AddListItem(Window, Format, TCommandId::RowLines, Hint, true);
    AddListItem(Window, Format, TCommandId::ColumnLines, Hint, true);
    AddListItem(Window, Format, TCommandId::Autosize, Hint, true);
    AddListItem(Window, Format, TCommandId::FitWidth, Hint, true);
}

void AddListToolItems(QWidget* Window, QMenu* Tools, TItemHint Hint)
{
    // The items appear in the menu in the order of this list.
    for (TCommandId id : {TCommandId::Crosstab, TCommandId::Chart, TCommandId::Report, TCommandId::DetailReport})
        AddListItem(Window, Tools, id, Hint);
}

void AddSearchToolItems(QWidget* Window, QMenu* Tools, TItemHint Hint)
{
    // The separator comes first, so call this after the items it is to be set off from.
    Tools->addSeparator();
    for (TCommandId id : {TCommandId::Search, TCommandId::SearchKnowledgeBase, TCommandId::ProjectTree,
                          TCommandId::ChangeHistory})
        AddListItem(Window, Tools, id, Hint);
}

void AddListDataItems(QWidget* Window, QMenu* Data, TItemHint Hint)
{
    for (TCommandId id : {TCommandId::Sort, TCommandId::Filter, TCommandId::Columns, TCommandId::Records})
        AddListItem(Window, Data, id, Hint);
}
