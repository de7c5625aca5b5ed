// The flat list-box combos of the system's windows: a 16-pixel button, a silver face when
// read-only or disabled, a flat drop-down list, the static edge when borderless and 3D, and
// the focus marker (CursorImage) beside the combo while it has the focus.
#pragma once

#include "controls/data/dbinccombo.h"
#include "controls/combos/inccombo.h"

#include <QPointer>

// The add-on both flat combos share over their base combo: the edge settings and the focus
// marker, shown on entering and hidden on leaving (shown again when the leave fails).
template <typename Base>
class TZorvComboAddOn : public Base
{
public:
    explicit TZorvComboAddOn(QWidget* parent) : Base(parent) {}

    QWidget* CursorImage() const { return m_cursorImage; }
    void SetCursorImage(QWidget* image) { m_cursorImage = image; }
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool value);
    bool BorderNone() const { return m_borderNone; }
    void SetBorderNone(bool value);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void DoExit() override;

private:
    void ApplyEdge();

    QPointer<QWidget> m_cursorImage;
    bool m_ctl3D = true;
    bool m_borderNone = false;
};

extern template class TZorvComboAddOn<TIncCombo>;
extern template class TZorvComboAddOn<TDBIncCombo>;

class TZorvIncCombo : public TZorvComboAddOn<TIncCombo>
{
    Q_OBJECT
public:
    explicit TZorvIncCombo(QWidget* parent = nullptr);
};

class TZorvDBIncCombo : public TZorvComboAddOn<TDBIncCombo>
{
    Q_OBJECT
public:
    explicit TZorvDBIncCombo(QWidget* parent = nullptr);
};

// Every lookup combo (data-aware combo) of the form gets the height and no border; the
// font is size 6 while the height is set and the combo's own afterwards.
void ShrinkLookupCombos(QWidget* form, int height);
