// A window's tool bar as text, to hold it to what it was: one line per entry,
//   tool|<caption>|<on/off>[|hidden][|checked][|tip:<tool tip>]
// and "tool|-" for a separator.
#pragma once

#include <QAction>
#include <QStringList>
#include <QToolBar>

namespace vesktest {

inline QStringList ToolBarLines(const QToolBar* Bar)
{
    QStringList lines;
    if (!Bar)
        return lines;
    for (const QAction* a : Bar->actions()) {
        if (a->isSeparator()) {
            lines << QStringLiteral("tool|-");
            continue;
        }
        QString line = QStringLiteral("tool|") + a->text() + QLatin1Char('|')
                       + (a->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"));
        if (!a->isVisible())
            line += QStringLiteral("|hidden");
        if (a->isChecked())
            line += QStringLiteral("|checked");
        if (!a->toolTip().isEmpty())
            line += QStringLiteral("|tip:") + a->toolTip();
        lines << line;
    }
    return lines;
}

// The theme name of each button's picture, in order ("" for a button without one).
inline QStringList ToolBarPictures(const QToolBar* Bar)
{
    QStringList names;
    if (Bar)
        for (const QAction* a : Bar->actions())
            if (!a->isSeparator())
                names << a->icon().name();
    return names;
}

} // namespace vesktest
