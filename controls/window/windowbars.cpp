/*
 * Shows or hides a window's tool or status panel, found by object name, and keeps the menu item's
 * check mark in step. The public toggles share ToggleNamedPanel, which flips the panel, has the
 * window lay itself out and then writes the user name. A missing panel is tolerated: the item's
 * check mark still flips.
 */
#include "controls/window/windowbars.h"

#include "controls/window/zorvform.h"
#include "controls/window/zorvstatus.h"
#include "data/shell/appglobals.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QResizeEvent>

namespace {

void ToggleNamedPanel(QWidget* window, QAction* item, const QString& panelName)
{
    if (!window)
        return;
    auto* panel = window->findChild<QWidget*>(panelName);
    // The check mark flips; Qt may have flipped a checkable item already, so the panel's
    // own state decides.
    const bool show = panel ? panel->isHidden() : !(item && item->isChecked());
    if (item) {
        item->setCheckable(true);
        item->setChecked(show);
    }
    if (panel)
        panel->setVisible(show);
    // The window keeps its size, so Qt would send no resize event; this one makes its resize code
    // run for the changed panels.
    QResizeEvent resize(window->size(), window->size());
    QApplication::sendEvent(window, &resize);
    if (window->layout())
        window->layout()->activate();
    ShowUserOnStatusBar(window);
}

} // namespace

void ShowUserOnStatusBar(QWidget* Window)
{
    auto* form = qobject_cast<TZorvForm*>(Window);
    if (!form)
        return;
    if (TZorvStatus* bar = form->StatusBar())
        bar->SetInfoText(loginInformation.UserName);
}

void ToggleToolPanel(QWidget* Window, QAction* Item)
{
    ToggleNamedPanel(Window, Item, QStringLiteral("ToolPanel"));
}

void ToggleStatusPanel(QWidget* Window, QAction* Item)
{
    ToggleNamedPanel(Window, Item, QStringLiteral("StatusPanel"));
}

void ToggleBarVisibility(QWidget* Window, QAction* Item)
{
    // A null item falls through to the status panel.
    if (Item && Item->objectName() == QStringLiteral("ToolBar1"))
        ToggleToolPanel(Window, Item);
    else
        ToggleStatusPanel(Window, Item);
}
