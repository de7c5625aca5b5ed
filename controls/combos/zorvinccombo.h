// The flat list-box combos of the system's windows: a 16-pixel button, a silver face when
// read-only or disabled, a flat drop-down list, the static edge when borderless and 3D, and
// the focus marker (CursorImage) beside the combo while it has the focus.
#pragma once

#include "controls/combos/dbinccombo.h"
#include "controls/combos/inccombo.h"

#include <QPointer>

class TZorvIncCombo : public TIncCombo
{
    Q_OBJECT
public:
    explicit TZorvIncCombo(QWidget* parent = nullptr);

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
    QPointer<QWidget> m_cursorImage;
    bool m_ctl3D = true;
    bool m_borderNone = false;
};

class TZorvDBIncCombo : public TDBIncCombo
{
    Q_OBJECT
public:
    explicit TZorvDBIncCombo(QWidget* parent = nullptr);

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
    QPointer<QWidget> m_cursorImage;
    bool m_ctl3D = true;
    bool m_borderNone = false;
};

// Every lookup combo (data-aware combo) of the form gets the height and no border; the
// font is size 6 while the height is set and the combo's own afterwards.
void ShrinkLookupCombos(QWidget* form, int height);
