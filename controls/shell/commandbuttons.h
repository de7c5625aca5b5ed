// A window's tool buttons, made from the commands of the catalogue as its menu items are:
// each button stands for one command, shows the command's picture, is found by the command
// and, unless the window gives it a click of its own, is a view of the window's action of
// the command.
#pragma once

#include "controls/buttons/commandcatalog.h"

#include <QList>
#include <QSize>
#include <optional>

class QObject;
class QWidget;
class TSpeedBtn;

// How a button follows the window's action of its command.
enum class TButtonView {
    // A click runs the action while it is enabled, and the button is enabled exactly when
    // the action is.
    Action,
    // A click runs the action while it is enabled; the button keeps an enabled state of its
    // own, which the window sets.
    Click,
    // The window gives the button its click and its state.
    Own,
};

// How a row's buttons carry their hints.
enum class TButtonHints {
    None,  // no tip
    Whole, // the whole hint as the tip, its long part on the status bar
    Split, // the short part as the tip, the long part on the status bar
};

// One button of a row.
struct TCommandButton
{
    TCommandId Id;
    const char* Name;    // the button's object name (the component name tests find it by)
    const char* Caption; // the caption under the picture in the big-button mode
    bool StartsGroup = false;
    TButtonView View = TButtonView::Action;
    // The button's hint when it is not the command's ("short|long").
    const char* Hint = nullptr;
    // The command whose picture the button shows when it is not its own.
    std::optional<TCommandId> Picture = std::nullopt;
};

// How a row is laid out on its panel.
struct TButtonRowLayout
{
    QSize Size{25, 25}; // each button's
    int Top = 3;
    int GroupGap = 6; // the space before a button that starts a group
    bool GroupBevel = true; // a bevel at the left of a button that starts a group
    TButtonHints Hints = TButtonHints::None;
};

// Puts the buttons on Panel from the left, each with its command's picture (and the theme's
// disabled picture of it) above its caption, and registers them as Window's buttons. A
// button of view Action or Click is bound to Window's action of its command when Window has
// one now, else by ShowActionsOnButtons once it has. Returns the buttons in the order given.
QList<TSpeedBtn*> AddCommandButtons(QWidget* Window, QWidget* Panel, const QList<TCommandButton>& Row,
                                    const TButtonRowLayout& Layout = {});
// Binds the window's buttons that are not bound yet to the actions it has now.
void ShowActionsOnButtons(QWidget* Window);
// The window's button of the command; null when it has none (or it was freed).
TSpeedBtn* CommandButton(const QObject* Window, TCommandId Id);
// The command of a button made by AddCommandButtons; no value for any other button.
std::optional<TCommandId> ButtonCommand(const TSpeedBtn* Button);
