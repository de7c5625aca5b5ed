// A window's menu bar built from component names: every menu and item carries its name as
// object name, so commands, rights and tests find them as they find the other controls.
#pragma once

#include <QHash>
#include <QKeySequence>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;

// A caption of "-" stands for a separator line in a menu.
bool IsSeparatorCaption(const QString& Caption);

class TMenuBarBuilder
{
public:
    // Items, when given, receives every menu's action and item by name; Menus every menu.
    explicit TMenuBarBuilder(QMenuBar* Bar, QHash<QString, QAction*>* Items = nullptr,
                             QHash<QString, QMenu*>* Menus = nullptr);

    // A menu on the bar.
    QMenu* Menu(const QString& Name, const QString& Caption);
    // A menu inside another menu.
    QMenu* SubMenu(QMenu* Parent, const QString& Name, const QString& Caption);
    // An item; a caption of "-" makes a separator (without text) of that name.
    QAction* Item(QMenu* Menu, const QString& Name, const QString& Caption,
                  const QKeySequence& Key = {});

private:
    QMenu* Register(QMenu* Menu, const QString& Name);

    QMenuBar* m_bar;
    QHash<QString, QAction*>* m_items;
    QHash<QString, QMenu*>* m_menus;
};
