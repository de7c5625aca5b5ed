// A window's menus as text, to hold a window's menus to what they were: every item of the
// menu bar, depth first, then every named popup menu of the window that the bar does not
// reach, one line per item:
//   <menu path>|<caption>|<object name>|<shortcut>|<on/off>[|hidden][|checked]
// and, when asked for, the item's status tip and help context:
//   ...[|tip:<status tip>][|help:<help context>]
// A separator is "<menu path>|-"; the Window menu's entries of the open windows are left
// out. The tool buttons of the window's "ToolPanel" follow as
//   button|<object name>|<on/off>[|tip:<tool tip>]
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QMap>
#include <QMenuBar>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace vesktest {

inline void AddMenuLines(QMenu* menu, const QString& path, QStringList& lines, QSet<QMenu*>& seen,
                         bool withHints = false)
{
    if (!menu || seen.contains(menu))
        return;
    seen.insert(menu);
    for (QAction* item : menu->actions()) {
        // The Window menu's list of open windows is the session's, not the window's.
        if (path == QStringLiteral("Window") && item->objectName().isEmpty() && !item->isSeparator())
            continue;
        if (item->isSeparator()) {
            lines << path + QStringLiteral("|-");
            continue;
        }
        QString line = path + QLatin1Char('|') + item->text() + QLatin1Char('|') + item->objectName() + QLatin1Char('|')
                       + item->shortcut().toString(QKeySequence::PortableText) + QLatin1Char('|')
                       + (item->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        if (!item->isVisible())
            line += QStringLiteral("|hidden");
        if (item->isChecked())
            line += QStringLiteral("|checked");
        if (withHints && !item->statusTip().isEmpty())
            line += QStringLiteral("|tip:") + item->statusTip();
        if (withHints && item->property("HelpContext").toInt() != 0)
            line += QStringLiteral("|help:") + QString::number(item->property("HelpContext").toInt());
        lines << line;
        if (item->menu())
            AddMenuLines(item->menu(), path + QLatin1Char('/') + item->objectName(), lines, seen, withHints);
    }
}

inline QStringList MenuTree(QWidget* window, bool withHints = false)
{
    QStringList lines;
    QSet<QMenu*> seen;
    if (auto* bar = window->findChild<QMenuBar*>()) {
        for (QAction* item : bar->actions()) {
            lines << QStringLiteral("bar|") + item->text() + QLatin1Char('|') + item->objectName();
            AddMenuLines(item->menu(), item->objectName(), lines, seen, withHints);
        }
    }
    for (QMenu* menu : window->findChildren<QMenu*>())
        if (!menu->objectName().isEmpty() && !seen.contains(menu))
            AddMenuLines(menu, menu->objectName(), lines, seen, withHints);
    if (QWidget* panel = window->findChild<QWidget*>(QStringLiteral("ToolPanel")))
        for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
            if (!button->objectName().isEmpty())
                lines << QStringLiteral("button|") + button->objectName() + QLatin1Char('|')
                             + (button->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"))
                             + (withHints && !button->toolTip().isEmpty() ? QStringLiteral("|tip:") + button->toolTip()
                                                                          : QString());
    return lines;
}

// The accelerator letters that more than one visible menu of the bar carries ("&Admin"
// and "T&abs" both: "A"), each with the menus' captions; empty when every letter is its
// menu's own.
inline QStringList SharedMenuAccelerators(QMenuBar* bar)
{
    QMap<QChar, QStringList> menus;
    for (QAction* item : bar ? bar->actions() : QList<QAction*>()) {
        if (!item->isVisible() || item->isSeparator())
            continue;
        const QString text = item->text();
        for (qsizetype i = text.indexOf(QLatin1Char('&')); i >= 0 && i + 1 < text.size();
             i = text.indexOf(QLatin1Char('&'), i + 2)) {
            if (text.at(i + 1) != QLatin1Char('&')) {
                menus[text.at(i + 1).toUpper()] << text;
                break;
            }
        }
    }
    QStringList shared;
    for (auto it = menus.cbegin(); it != menus.cend(); ++it)
        if (it.value().size() > 1)
            shared << QString(it.key()) + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
    return shared;
}

// The accelerator letter of a caption ("Sa&ve" gives "V"; "&&" is a plain "&"); a null
// character when it has none.
inline QChar MenuAccelerator(const QString& text)
{
    for (qsizetype i = text.indexOf(QLatin1Char('&')); i >= 0 && i + 1 < text.size();
         i = text.indexOf(QLatin1Char('&'), i + 2))
        if (text.at(i + 1) != QLatin1Char('&'))
            return text.at(i + 1).toUpper();
    return QChar();
}

// The accelerator letters that two or more shown items of one menu of the window carry
// (the menu bar's menus and their submenus, and every other menu of the window), one line
// each: "<menu>: <letter>: <captions>"; empty when every item's letter is its own in its
// menu. A letter that two items share only highlights the first: neither runs.
inline QStringList SharedItemAccelerators(QWidget* window)
{
    QStringList shared;
    QSet<QMenu*> seen;
    std::function<void(QMenu*)> check = [&](QMenu* menu) {
        if (!menu || seen.contains(menu))
            return;
        seen.insert(menu);
        QMap<QChar, QStringList> items;
        for (QAction* item : menu->actions()) {
            if (item->menu())
                check(item->menu());
            if (!item->isVisible() || item->isSeparator())
                continue;
            if (menu->objectName() == QStringLiteral("Window") && item->objectName().isEmpty())
                continue; // the open windows, numbered
            const QChar key = MenuAccelerator(item->text());
            if (!key.isNull())
                items[key] << item->text();
        }
        for (auto it = items.cbegin(); it != items.cend(); ++it)
            if (it.value().size() > 1)
                shared << menu->objectName() + QStringLiteral(": ") + QString(it.key()) + QStringLiteral(": ")
                              + it.value().join(QStringLiteral(", "));
    };
    if (auto* bar = window->findChild<QMenuBar*>()) {
        shared << SharedMenuAccelerators(bar);
        for (QAction* item : bar->actions())
            check(item->menu());
    }
    for (QMenu* menu : window->findChildren<QMenu*>())
        check(menu);
    return shared;
}

// Opens the menu bar's menu of that title ("&View") under its title, as a click on it
// would, for a picture of the menu; null when the bar has none. The caller hides it.
inline QMenu* ShowBarMenu(QWidget* window, const QString& title)
{
    auto* bar = window->findChild<QMenuBar*>();
    for (QAction* item : bar ? bar->actions() : QList<QAction*>())
        if (item->menu() && item->text() == title) {
            item->menu()->popup(bar->mapToGlobal(bar->actionGeometry(item).bottomLeft()));
            return item->menu();
        }
    return nullptr;
}

} // namespace vesktest
