/*
 * Gives the plain and the data-aware combo the same edge handling and focus marker through shared
 * helpers, since the two classes have different bases. The marker is shown on entering and hidden
 * in DoExit, before the base's leave code runs. ShrinkLookupCombos flattens the data-aware combos
 * of a form in one go.
 */
#include "controls/combos/zorvinccombo.h"

#include "controls/combos/listboxoptions.h"
#include "controls/data/veskimage.h"
#include "platform/core/exception.h"

#include <QFocusEvent>

namespace {

void ApplyComboEdge(TCustomIncCombo* combo, bool ctl3D, bool borderNone)
{
    // Borderless and 3D gives the static edge; borderless and flat removes the frame as well.
    combo->SetStaticEdge(ctl3D && borderNone);
    if (borderNone && !ctl3D)
        combo->setFrame(false);
}

// Focus coming back from a closed popup or with the window's activation is no new entry, so the
// marker is not shown again for it.
bool IsEnter(const QFocusEvent* event)
{
    return event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
}

// Hides the marker, runs the leave and shows the marker again when the leave failed (the
// focus then stays in the combo).
template <typename Leave>
void LeaveWithMarker(QWidget* combo, QWidget* image, Leave leave)
{
    if (image)
        image->hide();
    try {
        leave();
    } catch (const Exception&) {
        ShowCursorImageAt(combo, image);
        // The exception goes on to the caller, so a failed leave is still seen as failed.
        throw;
    }
}

} // namespace

// --- TZorvIncCombo

TZorvIncCombo::TZorvIncCombo(QWidget* parent) : TIncCombo(parent)
{
    SetButtonWidth(16);
    SetShowDisabled(true);
    DropDownOptions()->SetCtl3D(false);
}

void TZorvIncCombo::SetCtl3D(bool value)
{
    m_ctl3D = value;
    ApplyComboEdge(this, m_ctl3D, m_borderNone);
}

void TZorvIncCombo::SetBorderNone(bool value)
{
    m_borderNone = value;
    ApplyComboEdge(this, m_ctl3D, m_borderNone);
}

void TZorvIncCombo::focusInEvent(QFocusEvent* event)
{
    if (IsEnter(event))
        ShowCursorImageAt(this, m_cursorImage);
    TIncCombo::focusInEvent(event);
}

void TZorvIncCombo::DoExit()
{
    LeaveWithMarker(this, m_cursorImage, [this] { TIncCombo::DoExit(); });
}

// --- TZorvDBIncCombo

TZorvDBIncCombo::TZorvDBIncCombo(QWidget* parent) : TDBIncCombo(parent) {}

void TZorvDBIncCombo::SetCtl3D(bool value)
{
    m_ctl3D = value;
    ApplyComboEdge(this, m_ctl3D, m_borderNone);
}

void TZorvDBIncCombo::SetBorderNone(bool value)
{
    m_borderNone = value;
    ApplyComboEdge(this, m_ctl3D, m_borderNone);
}

void TZorvDBIncCombo::focusInEvent(QFocusEvent* event)
{
    if (IsEnter(event))
        ShowCursorImageAt(this, m_cursorImage);
    TDBIncCombo::focusInEvent(event);
}

void TZorvDBIncCombo::DoExit()
{
    LeaveWithMarker(this, m_cursorImage, [this] { TDBIncCombo::DoExit(); });
}

// --- ShrinkLookupCombos

void ShrinkLookupCombos(QWidget* form, int height)
{
    if (!form)
        return;
    // findChildren searches nested widgets too, so combos inside panels or pages are included.
    for (TDBIncCombo* combo : form->findChildren<TDBIncCombo*>()) {
        const QFont own = combo->font();
        QFont small = own;
        small.setPointSize(6);
        combo->setFont(small);
        combo->resize(combo->width(), height);
        combo->setFont(own);
        combo->SetStaticEdge(false);
        combo->setFrame(false);
        // These combos keep their own edge flags. Setting them here keeps a later SetCtl3D or
        // SetBorderNone, which applies both flags together, from working with outdated ones.
        if (auto* zorv = qobject_cast<TZorvDBIncCombo*>(combo)) {
            zorv->SetCtl3D(false);
            zorv->SetBorderNone(true);
        }
    }
}
