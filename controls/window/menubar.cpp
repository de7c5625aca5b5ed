/*
 * Creates the menus, submenus and items of a menu bar under given names, entering each in the
 * caller's optional maps on the way; the Qt menu objects stay owned by their parents.
 */
#include "controls/window/menubar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

TMenuBarBuilder::TMenuBarBuilder(QMenuBar* Bar, QHash<QString, QAction*>* Items,
                                 QHash<QString, QMenu*>* Menus)
    : m_bar(Bar), m_items(Items), m_menus(Menus)
{
}

// The menu and its action get the same name, so a search for either type finds it. A name used
// twice replaces the earlier map entry, while both menus remain on the bar.
QMenu* TMenuBarBuilder::Register(QMenu* Menu, const QString& Name)
{
    Menu->setObjectName(Name);
    Menu->menuAction()->setObjectName(Name);
    if (m_items)
        m_items->insert(Name, Menu->menuAction());
    if (m_menus)
        m_menus->insert(Name, Menu);
    return Menu;
}

QMenu* TMenuBarBuilder::Menu(const QString& Name, const QString& Caption)
{
    return Register(m_bar->addMenu(Caption), Name);
}

QMenu* TMenuBarBuilder::SubMenu(QMenu* Parent, const QString& Name, const QString& Caption)
{
    return Register(Parent->addMenu(Caption), Name);
}

QAction* TMenuBarBuilder::Item(QMenu* Menu, const QString& Name, const QString& Caption,
                               const QKeySequence& Key)
{
    // An item captioned "-" is a separator line, as menus have always written one.
    QAction* a = IsSeparatorCaption(Caption) ? Menu->addSeparator() : Menu->addAction(Caption);
    // Separators are named and entered too, so code can hide one by its name.
    a->setObjectName(Name);
    if (!Key.isEmpty())
        a->setShortcut(Key);
    if (m_items)
        m_items->insert(Name, a);
    return a;
}

bool IsSeparatorCaption(const QString& Caption)
{
    return Caption == QLatin1String("-");
}
