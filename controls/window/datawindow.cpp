/*
 * Sets up data windows and keeps their colours, hints and zoom in step with what the user does.
 * InitDataWindow binds menu items and connects the application's focus signal to
 * UpdateActiveControl, which recolours the control that was left and the one now active, with
 * LastActiveControl as the link between calls. Zooming scales the controls from the window's
 * ZoomPercent to the chosen percentage, so that value must match what is on screen. After a new
 * login the status bar, the rules and the active colour are applied again.
 */
#include "controls/window/datawindow.h"

#include "controls/buttons/commandcatalog.h"
#include "controls/data/controlroutines.h"
#include "controls/window/notesform.h"
#include "controls/data/veskdbcheckbox.h"
#include "controls/data/veskdbedit.h"
#include "controls/window/windowbars.h"
#include "controls/window/windowhooks.h"
#include "controls/window/zorvform.h"
#include "controls/window/zorvstatus.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "data/messagebox.h"
#include "data/shell/permission.h"
#include "data/shell/shellservices.h"
#include "platform/core/formatting.h"
#include "platform/core/registry.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/ui/application.h"
#include "services/rules.h"
#include "platform/ui/hostservices.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <cmath>


namespace {
// A field whose tag has this bit set is coloured as read-only; the other bits of the tag play no
// part.
constexpr int SystemReadOnlyTag = 0x4000;

QAction* FindAction(QWidget* window, const QString& name)
{
    return window->findChild<QAction*>(name);
}

bool IsDataControl(const QWidget* control)
{
    return dynamic_cast<const TDataAwareControl*>(control) != nullptr;
}
} // namespace

// Without a field the answer is true, as there is nothing to edit. A field without a data set is
// judged by its own flags alone, and so is one whose data set is not a TTable.
bool IsFieldReadOnlyForColor(const TField* field)
{
    if (!field)
        return true;
    if (field->Calculated() || field->ReadOnly() || (field->Tag() & SystemReadOnlyTag) != 0)
        return true;
    TDataSet* dataSet = field->DataSet();
    if (!dataSet)
        return false;
    if (auto* table = dynamic_cast<TTable*>(dataSet); table && table->ReadOnly())
        return true;
    return false;
}

bool InitDataWindow(TZorvForm* window, QWidget* firstControl)
{
    window->ActiveColor = ViewColor;
    window->ZoomPercent = 100;
    if (QWidget* tools = window->ToolPanel())
        tools->setProperty("ShowHint", ToolBarHints);
    window->setProperty("ShowHint", FieldHints);
    window->LayoutIni = RegistrySettings;
    // The first control also starts as the last active one, so the focus handler below sees no
    // change when the focus first lands on it.
    window->LastActiveControl = firstControl;
    window->FirstControl = firstControl;

    // The handlers below are stored and may be called after the window is gone; the guard is null
    // by then and they do nothing.
    QPointer<TZorvForm> guard(window);
    if (QAction* item = FindAction(window, QStringLiteral("ToolBar1")))
        HookMenuItem(nullptr, window, QStringLiteral("ToolBar1"),
                     [guard, item] {
                         if (guard)
                             ToggleBarVisibility(guard, item);
                     },
                     QStringLiteral("Shows or hides the toolbar"));
    if (QAction* item = FindAction(window, QStringLiteral("StatusBar1")))
        HookMenuItem(nullptr, window, QStringLiteral("StatusBar1"),
                     [guard, item] {
                         if (guard)
                             ToggleBarVisibility(guard, item);
                     },
                     QStringLiteral("Shows or hides the status bar"));
    SetupCommonMenus(window);

    // The menus and the items without a command by their names, the Edit items by their
    // commands.
    static const QList<QPair<QString, QString>> hints = {
        {QStringLiteral("Edit1"), QStringLiteral("Cut, copy, or paste selection")},
        {QStringLiteral("CopyTo1"), QStringLiteral("Copies all text to a file")},
        {QStringLiteral("PasteFrom1"), QStringLiteral("Pastes the text from a file")},
        {QStringLiteral("Window"), QStringLiteral("Activates specified window")},
        {QStringLiteral("Help1"), QStringLiteral("Displays information about Vesk")},
    };
    for (const auto& hint : hints)
        SetComponentHint(window, hint.first, hint.second, 0);
    static const QList<QPair<TCommandId, QString>> commandHints = {
        {TCommandId::Undo, QStringLiteral("Undo|Undo last edit")},
        {TCommandId::Cut, QStringLiteral("Cut|Cuts the selection and puts it on the Clipboard")},
        {TCommandId::Copy, QStringLiteral("Copy|Copies the selection and puts it on the Clipboard")},
        {TCommandId::Paste, QStringLiteral("Paste|Inserts the contents of the Clipboard")},
        {TCommandId::SelectAll, QStringLiteral("Selects all text")},
    };
    for (const auto& [id, hint] : commandHints)
        if (QAction* item = FindCommandItem(window, id)) {
            item->setStatusTip(hint);
            item->setToolTip(hint);
        }

    // The focused data control takes the window's active colour.
    if (!window->property("ActiveControlHooked").toBool()) {
        // Marks the window as connected, so a second InitDataWindow does not add another
        // connection that would run the update twice for each focus change.
        window->setProperty("ActiveControlHooked", true);
        // Qt also emits the signal when the window comes back after another was active (a
        // message box closed): the window's own control did not change then.
        QObject::connect(qApp, &QApplication::focusChanged, window, GuardedSlot([guard](QWidget*, QWidget* now) {
            // The new widget is null when the focus leaves the program. Moves to a button or
            // another control without data are passed over too, so LastActiveControl goes on
            // naming the last data control.
            if (guard && now && now->window() == guard && now != guard->LastActiveControl && IsDataControl(now))
                UpdateActiveControl(guard);
        }));
    }
    return true;
}

void CheckRadioMenuItem(QAction* item)
{
    if (!item)
        return;
    QList<QAction*> siblings;
    if (auto* menu = qobject_cast<QMenu*>(item->parent()))
        siblings = menu->actions();
    else if (item->parent())
        siblings = item->parent()->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
    // The item itself is among its siblings and is unchecked here as well, so it has to be checked
    // after the loop.
    for (QAction* sibling : siblings)
        sibling->setChecked(false);
    item->setCheckable(true);
    item->setChecked(true);
}

void RestoreZoomScale(TZorvForm* window, const QString& section)
{
    if (!window->LayoutIni || !window->ZoomMenuItem || !window->ZoomMenuItem->menu())
        return;
    // Without a stored value the scale is 100. The item is found by its Tag, but ApplyZoomMenuItem
    // takes the percentage from the caption, so the two must agree. A scale that no item carries
    // leaves the zoom unchanged.
    const int scale = window->LayoutIni->ReadInteger(section, QStringLiteral("ZoomScale"), 100);
    for (QAction* item : window->ZoomMenuItem->menu()->actions()) {
        if (item->property("Tag").toInt() == scale) {
            ApplyZoomMenuItem(window, item);
            return;
        }
    }
}

namespace {
// The controls under the window, each before the controls inside it.
void CollectControls(QWidget* parent, QList<QPointer<QWidget>>& controls)
{
    // Child widgets that are windows of their own, such as dialogs, are left out together with
    // everything inside them.
    for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow()) {
            controls << child;
            CollectControls(child, controls);
        }
}

// Every control under the window moves and grows from one zoom to the other, a control of
// a fixed size too: that size follows from the one it had at 100 %, kept the first time,
// so going back and forth does not wear it away by rounding. Every font grows once: a
// control that takes its font from the control around it has it grown with that one's
// already, only a font that stayed as it was is scaled.
void ScaleControls(QWidget* window, int from, int to)
{
    const double ratio = double(to) / from;
    const auto scaled = [ratio](int value) { return int(std::lround(value * ratio)); };
    static const char* const FixedAt100 = "ZoomFixedSize";
    QList<QPointer<QWidget>> controls;
    CollectControls(window, controls);
    // The fonts are recorded before anything changes, so the loop can tell a font that already
    // grew with its parent from one that did not.
    QList<QFont> fonts;
    for (const QPointer<QWidget>& control : std::as_const(controls))
        fonts << control->font();
    for (int i = 0; i < controls.size(); ++i) {
        QWidget* control = controls[i];
        // The pointer is null if an earlier step of the loop led to the control being deleted.
        if (!control)
            continue;
        if (control->minimumSize() == control->maximumSize()) {
            QSize base = control->property(FixedAt100).toSize();
            // A control fixed at 30 wide when the zoom is 150 stores 30 * 100 / 150 = 20. Zooming
            // to 200 then gives 40, and going back to 150 gives 30 again.
            if (!base.isValid()) {
                base = QSize(int(std::lround(control->minimumWidth() * 100.0 / from)),
                             int(std::lround(control->minimumHeight() * 100.0 / from)));
                control->setProperty(FixedAt100, base);
            }
            control->setFixedSize(int(std::lround(base.width() * to / 100.0)), int(std::lround(base.height() * to / 100.0)));
        }
        // A fixed control was already resized above, so its width and height are scaled a second
        // time here. Qt keeps setGeometry within the minimum and maximum size, so only its
        // position changes.
        const QRect g = control->geometry();
        control->setGeometry(scaled(g.x()), scaled(g.y()), scaled(g.width()), scaled(g.height()));
        QFont font = fonts[i];
        // A size that differs from the recorded one came down from a parent, which the list places
        // earlier. Scaling it again would turn 10 points into 22.5 instead of 15 at a ratio of
        // 1.5.
        if (control->font().pointSizeF() != font.pointSizeF() || control->font().pixelSize() != font.pixelSize())
            continue;
        // Qt reports a point size of -1 for a font that was set in pixels, so such a font is
        // scaled by its pixel size.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * ratio);
        else if (font.pixelSize() > 0)
            font.setPixelSize(scaled(font.pixelSize()));
        control->setFont(font);
    }
}
} // namespace

void ApplyZoomMenuItem(TZorvForm* window, QAction* item)
{
    CheckRadioMenuItem(item);
    QString caption = item->text();
    const int amp = caption.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        caption.remove(amp, 1);
    // The caption must be a number followed by one character: "&150%" loses the ampersand, then
    // the last character, and leaves "150".
    caption.chop(1);
    const int percent = StrToInt(caption);
    // The size is read before the controls are scaled, so the new window size follows from the old
    // one alone: 800 wide going from 100 to 150 becomes 1200.
    const int width = window->width();
    const int height = window->height();
    const double ratio = double(percent) / window->ZoomPercent;
    // ScaleControls needs the old percentage, so ZoomPercent is updated only after it. Choosing
    // the current zoom again scales nothing but still refreshes the menu mark and the status bar.
    if (percent != window->ZoomPercent)
        ScaleControls(window, window->ZoomPercent, percent);
    window->ZoomPercent = percent;
    // Halves round to even, as the class library's Round.
    window->resize(int(std::nearbyint(width * ratio)), int(std::nearbyint(height * ratio)));
    ShowUserOnStatusBar(window);
}

void ReapplyWindowRules(TZorvForm* window)
{
    ShowUserOnStatusBar(window);
    if (!window->DataSet)
        return;
    if (window->Rules)
        window->Rules->ApplyToControls(window->DataSet);
    // Comes after the rules, so the active colour is laid over whatever they did to the controls.
    UpdateActiveControl(window);
}

bool ReLoginUser(TZorvForm* window)
{
    // The login information and the permission group are kept together, because a cancelled or
    // failed login has to put both back; otherwise the user and the permissions could disagree.
    const TLoginInformation kept = loginInformation;
    const QString keptGroup = ProgramPermission ? ProgramPermission->GroupName() : QString();
    IProgramHost* host = HostServices();
    // A missing host counts as a cancelled login, which restores the old state without a message.
    const int result = host ? host->ExecuteLogin(QStringLiteral("Software\\Zorvane\\Vesk"), true) : mrCancel;
    // Decided by the login alone: the status bar only shows the outcome.
    if (loginInformation.LoggedIn && result != mrCancel) {
        ReapplyWindowRules(window);
        return true;
    }
    loginInformation = kept;
    if (ProgramPermission)
        ProgramPermission->SelectGroup(keptGroup);
    if (result != mrCancel)
        MessageBoxDlg(QStringLiteral("Invalid User ID"), QStringLiteral("Invalid User ID"), mtError, {mbOK});
    return false;
}

void RegisterPersonHintControl(TZorvForm* window, QWidget* control, int tag,
                               const std::function<void(TField*)>& changeHandler)
{
    auto& list = window->PersonHintControls();
    if (tag != 0)
        control->setProperty("Tag", tag);
    TField* field = GetControlField(control);
    if (!field)
        return;
    const QString name = field->FieldName();
    // Names are compared without regard to case, and the first control registered for a field
    // stays. A later one for the same field has its Tag set but is not added, and the field's
    // change handler is left alone.
    for (auto it = list.cbegin(); it != list.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return;
    list.insert(name, control);
    // The assignment replaces an OnChange handler the field already had; with an empty
    // changeHandler the existing one stays.
    if (changeHandler)
        field->OnChange = [changeHandler](TField* f) { changeHandler(f); };
}

QString GetPersonFullName(TField* field, const QString& text)
{
    // A text passed in wins over the field's value, so a caller can look up an ID that the field
    // does not hold yet.
    const QString id = text.isEmpty() && field ? field->AsString() : text;
    if (id.isEmpty())
        return QString();
    TZorvLookupCache* cache = ZorvLookupCache();
    TZorvTableCache* people = cache ? cache->GetTableCache(tnPeople) : nullptr;
    if (!people)
        return QString();
    const QString first = people->LookupValue(id, fn_First_Name, QString()).toString().trimmed();
    const QString last = people->LookupValue(id, fn_Last_Name, QString()).toString().trimmed();
    if (first.isEmpty() && last.isEmpty())
        return QString();
    // At most one of the two names is filled here, so joining them gives that name without a stray
    // space.
    if (first.isEmpty() || last.isEmpty())
        return first + last;
    return first + QLatin1Char(' ') + last;
}

QString PersonHintText(const QString& baseHint, const QString& fullName)
{
    if (fullName.isEmpty())
        return baseHint;
    if (baseHint.isEmpty())
        return fullName;
    const QString addition = QStringLiteral(" - ") + fullName;
    const int bar = baseHint.indexOf(QLatin1Char('|'));
    // The name goes in front of the bar, so the part behind it stays whole: "Owner|Person in
    // charge" becomes "Owner - Full Name|Person in charge".
    if (bar >= 0)
        return baseHint.left(bar) + addition + baseHint.mid(bar);
    return baseHint + addition;
}

void UpdatePersonHint(QWidget* control, TField* field)
{
    auto* data = dynamic_cast<TVeskDataControl*>(control);
    if (!data)
        return;
    if (!field)
        field = data->Field();
    QString base = data->GetRuleHint();
    // The plain hint is stored the first time and each update builds on the stored text, not on
    // the hint being shown, so names from earlier records do not pile up.
    if (base.isEmpty()) {
        base = data->GetBaseHint();
        data->SetRuleHintText(base);
    }
    if (!field || field->IsNull()) {
        data->SetHint(base);
        return;
    }
    data->SetHint(PersonHintText(base, GetPersonFullName(field)));
}

void UpdatePersonHints(TZorvForm* window)
{
    if (!window->HasPersonHintControls())
        return;
    // Entries whose control has been destroyed are null and are skipped. No field is passed, so
    // each control's own field supplies the ID.
    for (const QPointer<QWidget>& control : window->PersonHintControls())
        if (control)
            UpdatePersonHint(control);
}

bool IsFormLoadingOrClosing(const QWidget* window)
{
    // A property that was never set reads as false, so a window without these marks counts as
    // neither loading nor closing.
    return window->property("Loading").toBool() || window->property("Closing").toBool();
}

void ColorControlByState(QWidget* control)
{
    if (!control)
        return;
    TField* field = GetControlField(control);
    TColor color = IsControlReadOnly(control) || !field || IsFieldReadOnlyForColor(field) ? clBtnFace : clWindow;
    // An edit with WindowColor keeps the window colour even when the control itself is read-only,
    // as long as its field can be modified.
    if (auto* edit = qobject_cast<TVeskDBEdit*>(control); edit && edit->WindowColor() && field
        && !IsFieldReadOnlyForColor(field) && field->CanModify())
        color = clWindow;
    if (qobject_cast<QCheckBox*>(control))
        SetWidgetColor(control, clBtnFace);
    SetControlColor(control, color);
}

void UpdateActiveControl(TZorvForm* window)
{
    if (IsFormLoadingOrClosing(window) || !window->isVisible())
        return;
    // This is the window's own focus child, which Qt remembers while another window is active, so
    // the update also works when called from ReapplyWindowRules.
    QWidget* active = window->focusWidget();
    TField* field = GetControlField(active);
    if (!field || !field->DataSet())
        return;
    // The control that was left returns to its resting colour only if the data set of the new
    // field can be modified; otherwise it keeps the colour it has.
    if (window->LastActiveControl && window->LastActiveControl != active && field->DataSet()->CanModify())
        ColorControlByState(window->LastActiveControl);
    // Taken before the record is updated: a value the record refuses does not make the
    // control new again each time the focus comes back to it.
    window->LastActiveControl = active;
    if (window->Rules && window->DataSet)
        window->Rules->MarkRequiredLabels(window->DataSet);
    TColor color = window->ActiveColor;
    auto* edit = qobject_cast<TVeskDBEdit*>(active);
    // The order of the tests matters. A read-only field is grey in every case; an edit with
    // WindowColor then takes the active colour even if the control is read-only; only after that
    // does a read-only control turn grey.
    if (IsFieldReadOnlyForColor(field))
        color = clBtnFace;
    else if (edit && edit->WindowColor())
        color = window->ActiveColor;
    else if (IsControlReadOnly(active))
        color = clBtnFace;
    SetControlColor(active, color);
    // The notes follow the focus only while their window is open, so moving between fields does
    // not bring it up.
    if (TNotesForm* notes = NotesForm(); notes && notes->isVisible() && window->DataSet)
        ShowUsageNotes(window->DataSet, field);
}
