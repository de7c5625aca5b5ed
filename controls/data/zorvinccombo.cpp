/*
 * Keeps a combo's edge and focus marker in step with its state, for the plain and the data-aware
 * flat combo alike. Both edge setters go through ApplyEdge, so the look follows from the two flags
 * together. ShrinkLookupCombos strips the edges from a whole form's data-aware combos at once.
 */
#include "controls/data/zorvinccombo.h"

#include "controls/combos/listboxoptions.h"
#include "controls/data/veskimage.h"
#include "platform/core/exception.h"

#include <QFocusEvent>

// --- TZorvComboAddOn

template <typename Base>
void TZorvComboAddOn<Base>::ApplyEdge()
{
    this->SetStaticEdge(m_ctl3D && m_borderNone);
    if (m_borderNone && !m_ctl3D)
        this->setFrame(false);
}

template <typename Base>
void TZorvComboAddOn<Base>::SetCtl3D(bool value)
{
    m_ctl3D = value;
    ApplyEdge();
}

template <typename Base>
void TZorvComboAddOn<Base>::SetBorderNone(bool value)
{
    m_borderNone = value;
    ApplyEdge();
}

template <typename Base>
void TZorvComboAddOn<Base>::focusInEvent(QFocusEvent* event)
{
    // Focus that returns from a popup or with the window's activation is no new entry, so the
    // marker is left as it is.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        ShowCursorImageAt(this, m_cursorImage);
    Base::focusInEvent(event);
}

template <typename Base>
void TZorvComboAddOn<Base>::DoExit()
{
    if (m_cursorImage)
        m_cursorImage->hide();
    try {
        Base::DoExit();
    } catch (const Exception&) {
        // The focus stays in the combo: so does its marker.
        ShowCursorImageAt(this, m_cursorImage);
        throw;
    }
}

// The members are defined here and declared extern in the header, so a further base class needs
// its own line.
template class TZorvComboAddOn<TIncCombo>;
template class TZorvComboAddOn<TDBIncCombo>;

// --- TZorvIncCombo

TZorvIncCombo::TZorvIncCombo(QWidget* parent) : TZorvComboAddOn<TIncCombo>(parent)
{
    SetButtonWidth(16);
    SetShowDisabled(true);
    DropDownOptions()->SetCtl3D(false);
}

// --- TZorvDBIncCombo

TZorvDBIncCombo::TZorvDBIncCombo(QWidget* parent) : TZorvComboAddOn<TDBIncCombo>(parent) {}

// --- ShrinkLookupCombos

void ShrinkLookupCombos(QWidget* form, int height)
{
    if (!form)
        return;
    for (TDBIncCombo* combo : form->findChildren<TDBIncCombo*>()) {
        const QFont own = combo->font();
        QFont small = own;
        small.setPointSize(6);
        combo->setFont(small);
        combo->resize(combo->width(), height);
        combo->setFont(own);
        combo->SetStaticEdge(false);
        combo->setFrame(false);
        if (auto* zorv = qobject_cast<TZorvDBIncCombo*>(combo)) {
            // Flat comes before borderless: the other way round, a combo still 3D would get the
            // static edge back in between.
            zorv->SetCtl3D(false);
            zorv->SetBorderNone(true);
        }
    }
}
