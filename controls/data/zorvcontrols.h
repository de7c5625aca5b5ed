// The thin flat controls of the system's windows. Each draws the one-pixel static edge
// instead of the sunken 3D border when it is 3D and borderless (BorderNone with Ctl3D), and
// the focusable ones move their focus marker (CursorImage, a TVeskImage) next to themselves
// while they have the focus. A focus loss to a popup or to another window is no leave.
#pragma once

#include "controls/grid/stringgrid.h"
#include "controls/data/veskdatacontrol.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTreeWidget>
#include <functional>

// Frame of a scroll-area control: the static edge (3D and borderless), the usual sunken
// border, or nothing (borderless, not 3D).
void ApplyFlatEdge(QFrame* frame, bool ctl3D, bool borderNone);

// A one-line edit. Unless StandardEdit, Enter goes to the window's default button (and is
// consumed) and Escape to its cancel button; with StandardEdit the keys take their usual
// course. NumericOnly refuses typed characters other than digits.
class TZorvEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TZorvEdit(QWidget* parent = nullptr);

    QWidget* CursorImage() const { return m_cursorImage; }
    void SetCursorImage(QWidget* image) { m_cursorImage = image; }
    void SetStandardEdit(bool value);
    void SetNumericOnly(bool value) { m_numericOnly = value; }
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool value);
    bool BorderNone() const { return m_borderNone; }
    void SetBorderNone(bool value);
    bool StaticEdge() const { return m_ctl3D && m_borderNone; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateEdge();

    QPointer<QWidget> m_cursorImage;
    bool m_standardEdit = false;
    bool m_numericOnly = false;
    bool m_ctl3D = true;
    bool m_borderNone = false;
};

// A memo whose focus marker stands 5 pixels below its top.
class TZorvMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TZorvMemo(QWidget* parent = nullptr);

    QWidget* CursorImage() const { return m_cursorImage; }
    void SetCursorImage(QWidget* image) { m_cursorImage = image; }
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool value);
    bool BorderNone() const { return m_borderNone; }
    void SetBorderNone(bool value);

    std::function<void(TZorvMemo* Sender)> onResize;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_cursorImage;
    bool m_ctl3D = true;
    bool m_borderNone = false;
};

// A masked edit (Qt input-mask syntax); OnEnter and OnExit fire after the focus marker moved.
class TZorvMask : public TZorvEdit
{
    Q_OBJECT
public:
    explicit TZorvMask(QWidget* parent = nullptr);

    std::function<void(TZorvMask* Sender)> OnEnter;
    std::function<void(TZorvMask* Sender)> OnExit;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A flat display of a field's text; the field rules always treat it as read-only.
class TZorvDBText : public QLineEdit, public TVeskDataControl
{
    Q_OBJECT
public:
    explicit TZorvDBText(QWidget* parent = nullptr);
    ~TZorvDBText() override;

    QWidget* Widget() const override { return const_cast<TZorvDBText*>(this); }
    TRuleControlKind Kind() const override { return TRuleControlKind::ZorvDBText; }
    QString ClassName() const override { return QStringLiteral("TZorvDBText"); }
    QString Text() const override { return text(); }
    bool ReadOnlyLocked() const override { return true; }
    // Stays read-only whatever the rules ask.
    void ApplyReadOnly(bool) override {}

    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool value);
    bool BorderNone() const { return m_borderNone; }
    void SetBorderNone(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowFieldText();
    bool m_ctl3D = true;
    bool m_borderNone = false;
};

class TZorvStringGrid : public TStringGrid
{
    Q_OBJECT
public:
    explicit TZorvStringGrid(QWidget* parent = nullptr);
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool value);
    bool BorderNone() const { return m_borderNone; }
    void SetBorderNone(bool value);

private:
    bool m_ctl3D = true;
    bool m_borderNone = false;
};

// A list box; HideScrollbars removes both scroll bars even when the items overflow.
class TZorvListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit TZorvListBox(QWidget* parent = nullptr);
    void SetHideScrollbars(bool value);
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool value);
    bool BorderNone() const { return m_borderNone; }
    void SetBorderNone(bool value);

private:
    bool m_hideScrollbars = false;
    bool m_ctl3D = true;
    bool m_borderNone = false;
};

// The scroll message as the outline hands it on: the class library's scroll code
// (0 line up, 1 line down, 2 page up, 3 page down, 4 thumb position, 5 thumb track, 6 top,
// 7 bottom, 8 end scroll) and the position after the scroll.
struct TWMScroll
{
    int ScrollCode = 0;
    int Pos = 0;
};

// An outline that tells after its own painting (OnPaint) and after its own handling of a
// vertical scroll (OnScroll).
class TZorvOutline : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TZorvOutline(QWidget* parent = nullptr);
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool value);
    bool BorderNone() const { return m_borderNone; }
    void SetBorderNone(bool value);

    std::function<void(TZorvOutline* Sender)> OnPaint;
    std::function<void(TZorvOutline* Sender, const TWMScroll& msg)> OnScroll;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_ctl3D = true;
    bool m_borderNone = false;
};
