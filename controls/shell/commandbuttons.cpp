/*
 * Makes a window's tool buttons from a row description and ties them to the window's actions.
 * AddCommandButtons writes the command and the view into properties of the button, places it and
 * enters it in a table by window and command; ShowActionsOnButtons then looks up the action of
 * each entry and binds the two. Buttons and actions may be made in either order: a button whose
 * action does not exist yet stays unbound, and a later call of ShowActionsOnButtons picks it up.
 */
#include "controls/shell/commandbuttons.h"

#include "controls/buttons/speedbtn.h"
#include "controls/buttons/commandglyph.h"
#include "controls/shell/commandactions.h"
#include "controls/window/zorvform.h"

#include <QAction>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

// The properties that carry a button's command and how it follows the command's action.
constexpr char CommandProperty[] = "VeskCommand";
constexpr char ViewProperty[] = "VeskButtonView";
constexpr char BoundProperty[] = "VeskButtonBound";

// The buttons made for a window, by command.
QHash<const QObject*, QHash<int, QPointer<TSpeedBtn>>>& ButtonsByWindow()
{
    // Keyed by the window's bare address and shared by all windows; the entries hold guarded
    // pointers, so a freed button reads as null.
    static QHash<const QObject*, QHash<int, QPointer<TSpeedBtn>>> windows;
    return windows;
}

// The table holds one button per command: a second one of the same command takes the first one's
// place.
void RegisterButton(QWidget* window, TCommandId id, TSpeedBtn* button)
{
    auto& windows = ButtonsByWindow();
    // Connected once, at the window's first button. Without the removal a new window at the same
    // address would inherit the old entry.
    if (!windows.contains(window))
        QObject::connect(window, &QObject::destroyed, [window] { ButtonsByWindow().remove(window); });
    windows[window][int(id)] = button;
}

// Binds the button to the action: as a view of it, or its click only.
void Bind(TSpeedBtn* button, QAction* action)
{
    // A missing action leaves the mark unset, so a later call tries again; the mark keeps a bound
    // button from being bound twice.
    if (!action || button->property(BoundProperty).toBool())
        return;
    button->setProperty(BoundProperty, true);
    if (TButtonView(button->property(ViewProperty).toInt()) == TButtonView::Action) {
        ShowActionOnButton(button, action);
        return;
    }
    // Guarded, because the action may be freed before the button; a click then does nothing.
    QPointer<QAction> item(action);
    button->OnClick = [item](TWin97Button*) {
        if (item && item->isEnabled())
            item->trigger();
    };
}

} // namespace

QList<TSpeedBtn*> AddCommandButtons(QWidget* Window, QWidget* Panel, const QList<TCommandButton>& Row,
                                    const TButtonRowLayout& Layout)
{
    QList<TSpeedBtn*> buttons;
    int left = 4;
    for (const TCommandButton& d : Row) {
        const TCommandEntry& entry = CommandEntry(d.Id);
        auto* b = new TSpeedBtn(Panel);
        b->setObjectName(QLatin1String(d.Name));
        b->setProperty(CommandProperty, int(d.Id));
        b->setProperty(ViewProperty, int(d.View));
        b->SetButtonCaption(QLatin1String(d.Caption));
        b->SetLayout(blGlyphTop);
        SetCommandGlyph(b, QLatin1String(CommandEntry(d.Picture.value_or(d.Id)).Key));
        // The gap comes before the button is placed. With the default layout the first button is
        // at 4 and the next at 29, or at 35 when it starts a group.
        if (d.StartsGroup) {
            left += Layout.GroupGap;
            if (Layout.GroupBevel)
                b->SetBevelOptions(bvoLeftBevel);
        }
        b->setGeometry(left, Layout.Top, Layout.Size.width(), Layout.Size.height());
        left += Layout.Size.width();
        // An own hint of "" is not null, so it replaces the catalogue's hint and the button gets
        // no tip.
        const QString hint = QLatin1String(d.Hint ? d.Hint : entry.Hint);
        if (!hint.isEmpty() && Layout.Hints != TButtonHints::None) {
            b->setToolTip(Layout.Hints == TButtonHints::Whole ? hint : GetShortHint(hint));
            b->setStatusTip(GetLongHint(hint));
        }
        RegisterButton(Window, d.Id, b);
        buttons << b;
    }
    ShowActionsOnButtons(Window);
    return buttons;
}

void ShowActionsOnButtons(QWidget* Window)
{
    const auto made = ButtonsByWindow().constFind(Window);
    if (made == ButtonsByWindow().constEnd())
        return;
    for (auto it = made->constBegin(); it != made->constEnd(); ++it) {
        TSpeedBtn* button = it.value();
        if (button && TButtonView(button->property(ViewProperty).toInt()) != TButtonView::Own)
            Bind(button, CommandAction(Window, TCommandId(it.key())));
    }
}

TSpeedBtn* CommandButton(const QObject* Window, TCommandId Id)
{
    const auto made = ButtonsByWindow().constFind(Window);
    return made == ButtonsByWindow().constEnd() ? nullptr : made->value(int(Id)).data();
}

std::optional<TCommandId> ButtonCommand(const TSpeedBtn* Button)
{
    // An unset property gives an invalid value, which tells a foreign button from one whose
    // command has the number 0.
    const QVariant value = Button ? Button->property(CommandProperty) : QVariant();
    if (!value.isValid())
        return std::nullopt;
    return TCommandId(value.toInt());
}
