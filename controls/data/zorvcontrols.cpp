/*
 * Keeps the frames, focus markers and events of the thin controls in step with their settings. The
 * edge setters store one flag and work the edge out again from both, so they can be called in
 * either order. Scroll-area controls get their edge as a frame style through ApplyFlatEdge; the
 * line edits have no such style, so they drop Qt's frame, make room with text margins and draw the
 * edge after Qt has painted. Focus-in shows the marker before Qt's handling, and focus-out hides
 * it only when IsControlExit reports a real leave.
 */
#include "controls/data/zorvcontrols.h"

#include "controls/data/veskimage.h"
#include "platform/db/field.h"
#include "platform/ui/dialogkeys.h"
#include "platform/ui/focusexit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <qdrawutil.h>

void ApplyFlatEdge(QFrame* frame, bool ctl3D, bool borderNone)
{
    // The border is tested first: with a border, ctl3D makes no difference. It only chooses
    // between the thin edge and no edge once the control is borderless.
    if (!borderNone)
        frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    else if (ctl3D) {
        frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        frame->setLineWidth(1);
    } else
        frame->setFrameStyle(QFrame::NoFrame);
}

namespace {

// The static edge of a line edit drawn over its (frameless) face.
void PaintStaticEdge(QWidget* edit)
{
    QPainter painter(edit);
    // Sunken and one pixel wide, drawn with the edit's own palette. It covers the outermost
    // pixels, which the callers keep free of text through their margins.
    qDrawShadePanel(&painter, edit->rect(), edit->palette(), true, 1);
}

} // namespace

// --- TZorvEdit

TZorvEdit::TZorvEdit(QWidget* parent) : QLineEdit(parent)
{
    UpdateEdge();
}

void TZorvEdit::SetStandardEdit(bool value)
{
    m_standardEdit = value;
    UpdateEdge();
}

void TZorvEdit::SetCtl3D(bool value)
{
    m_ctl3D = value;
    UpdateEdge();
}

void TZorvEdit::SetBorderNone(bool value)
{
    m_borderNone = value;
    UpdateEdge();
}

void TZorvEdit::UpdateEdge()
{
    // Qt's frame goes whenever the edit is borderless, even when no static edge takes its place.
    // Margins run left, top, right, bottom: with the edge, a StandardEdit gets 1, 1, 1, 1 and the
    // others 2, 1, 1, 1.
    setFrame(!m_borderNone);
    // The static edge takes one pixel on each side; the text starts one further in.
    if (StaticEdge())
        setTextMargins(m_standardEdit ? 1 : 2, 1, 1, 1);
    else
        setTextMargins(0, 0, 0, 0);
    // The edge exists only in paintEvent, so a changed flag has to ask for a repaint.
    update();
}

// A key passes three stages: the dialog keys, the digit filter, then Qt's own handling. Accepting
// the event and returning early keeps it from both the edit and its parent widgets.
void TZorvEdit::keyPressEvent(QKeyEvent* event)
{
    // With a modifier held, such as Shift+Enter, the key is no dialog key and goes on to the
    // stages below.
    if (!m_standardEdit && event->modifiers() == Qt::NoModifier) {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (QWidget* w = window())
                TDialogKeys::Of(w)->DialogKey(Qt::Key_Return);
            event->accept();
            return;
        }
        if (key == Qt::Key_Escape) {
            if (QWidget* w = window())
                TDialogKeys::Of(w)->DialogKey(Qt::Key_Escape);
            event->accept();
            return;
        }
    }
    if (m_numericOnly && !isReadOnly()) {
        const QString typed = event->text();
        // Keys without text, such as the arrows, and keys whose text is a control character, such
        // as Backspace, are not typed characters and must get through the filter.
        const bool control = typed.isEmpty() || typed.at(0).category() == QChar::Other_Control;
        // Ctrl and Alt combinations pass as well, so shortcuts keep working in a numeric edit.
        if (!control && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // One key event can bring several characters, and a single non-digit refuses them all:
            // "12a" inserts nothing.
            for (const QChar c : typed)
                if (!c.isDigit()) {
                    QApplication::beep();
                    event->accept();
                    return;
                }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TZorvEdit::focusInEvent(QFocusEvent* event)
{
    ShowCursorImageAt(this, m_cursorImage);
    QLineEdit::focusInEvent(event);
}

void TZorvEdit::focusOutEvent(QFocusEvent* event)
{
    if (IsControlExit(event) && m_cursorImage)
        m_cursorImage->hide();
    QLineEdit::focusOutEvent(event);
}

void TZorvEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (StaticEdge())
        PaintStaticEdge(this);
}

// --- TZorvMemo

TZorvMemo::TZorvMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    // Both flags hold their declared defaults here, so a new memo starts with the usual sunken
    // border.
    ApplyFlatEdge(this, m_ctl3D, m_borderNone);
}

void TZorvMemo::SetCtl3D(bool value)
{
    m_ctl3D = value;
    ApplyFlatEdge(this, m_ctl3D, m_borderNone);
}

void TZorvMemo::SetBorderNone(bool value)
{
    m_borderNone = value;
    ApplyFlatEdge(this, m_ctl3D, m_borderNone);
}

void TZorvMemo::focusInEvent(QFocusEvent* event)
{
    ShowCursorImageAt(this, m_cursorImage, 5);
    QPlainTextEdit::focusInEvent(event);
}

void TZorvMemo::focusOutEvent(QFocusEvent* event)
{
    if (IsControlExit(event) && m_cursorImage)
        m_cursorImage->hide();
    QPlainTextEdit::focusOutEvent(event);
}

void TZorvMemo::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // Called after the base class has laid out the viewport, so the handler sees the new size.
    if (onResize)
        onResize(this);
}

// --- TZorvMask

TZorvMask::TZorvMask(QWidget* parent) : TZorvEdit(parent)
{
    // A masked edit keeps the usual Enter and Escape handling.
    SetStandardEdit(true);
}

void TZorvMask::focusInEvent(QFocusEvent* event)
{
    // The base class goes first so that the marker already stands in place when OnEnter runs.
    TZorvEdit::focusInEvent(event);
    // Coming back from a popup or from another window is no entry, just as leaving to one is no
    // exit; this keeps OnEnter and OnExit paired.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason && OnEnter)
        OnEnter(this);
}

void TZorvMask::focusOutEvent(QFocusEvent* event)
{
    TZorvEdit::focusOutEvent(event);
    if (IsControlExit(event) && OnExit)
        OnExit(this);
}

// --- TZorvDBText

TZorvDBText::TZorvDBText(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    m_link.SetControl(this);
    m_link.SetReadOnly(true);
    // Both callbacks show the field afresh, so the text follows a new value as well as a data set
    // being opened or closed.
    m_link.OnDataChange = [this] { ShowFieldText(); };
    m_link.OnActiveChange = [this] { ShowFieldText(); };
}

TZorvDBText::~TZorvDBText()
{
    // Detaches the link while the edit still exists, because its callbacks reach into this object.
    m_link.SetDataSource(nullptr);
}

void TZorvDBText::ShowFieldText()
{
    TField* field = m_link.Field();
    setText(field ? field->DisplayText() : QString());
    // setText leaves the cursor at the end; going back to 0 shows a long text from its beginning.
    setCursorPosition(0);
}

void TZorvDBText::SetCtl3D(bool value)
{
    m_ctl3D = value;
    // The margins depend on both flags, so the unchanged border setting is applied again to work
    // them out.
    SetBorderNone(m_borderNone);
}

void TZorvDBText::SetBorderNone(bool value)
{
    m_borderNone = value;
    setFrame(!value);
    setTextMargins(value && m_ctl3D ? QMargins(2, 1, 1, 1) : QMargins());
    update();
}

void TZorvDBText::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (m_ctl3D && m_borderNone)
        PaintStaticEdge(this);
}

// --- TZorvStringGrid

TZorvStringGrid::TZorvStringGrid(QWidget* parent) : TStringGrid(parent) {}

void TZorvStringGrid::SetCtl3D(bool value)
{
    m_ctl3D = value;
    ApplyFlatEdge(this, m_ctl3D, m_borderNone);
}

void TZorvStringGrid::SetBorderNone(bool value)
{
    m_borderNone = value;
    ApplyFlatEdge(this, m_ctl3D, m_borderNone);
}

// --- TZorvListBox

TZorvListBox::TZorvListBox(QWidget* parent) : QListWidget(parent)
{
    ApplyFlatEdge(this, m_ctl3D, m_borderNone);
}

void TZorvListBox::SetHideScrollbars(bool value)
{
    m_hideScrollbars = value;
    const Qt::ScrollBarPolicy policy = value ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setVerticalScrollBarPolicy(policy);
    setHorizontalScrollBarPolicy(policy);
}

void TZorvListBox::SetCtl3D(bool value)
{
    m_ctl3D = value;
    ApplyFlatEdge(this, m_ctl3D, m_borderNone);
}

void TZorvListBox::SetBorderNone(bool value)
{
    m_borderNone = value;
    ApplyFlatEdge(this, m_ctl3D, m_borderNone);
}

// --- TZorvOutline

namespace {

// Translates Qt slider actions into the codes listed at TWMScroll. Code 4 is missing here because
// it comes from the slider's release; an action without a counterpart counts as end scroll, 8.
int ScrollCode(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return 0;
    case QAbstractSlider::SliderSingleStepAdd:
        return 1;
    case QAbstractSlider::SliderPageStepSub:
        return 2;
    case QAbstractSlider::SliderPageStepAdd:
        return 3;
    case QAbstractSlider::SliderMove:
        return 5;
    case QAbstractSlider::SliderToMinimum:
        return 6;
    case QAbstractSlider::SliderToMaximum:
        return 7;
    default:
        return 8;
    }
}

} // namespace

TZorvOutline::TZorvOutline(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    ApplyFlatEdge(this, m_ctl3D, m_borderNone);
    // The scroll bar announces an action before applying it (its slider position already
    // holds the new place): OnScroll is queued to come after the view scrolled.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) {
        // The position is taken now and carried by value, so each queued call reports the place of
        // its own action even if the bar has moved on.
        const TWMScroll msg{ScrollCode(action), verticalScrollBar()->sliderPosition()};
        // With the outline as context, Qt drops the queued call if the outline is destroyed first.
        // OnScroll is tested on delivery, so a handler set or cleared in between is respected.
        QMetaObject::invokeMethod(
            this,
            [this, msg] {
                if (OnScroll)
                    OnScroll(this, msg);
            },
            Qt::QueuedConnection);
    });
    // Letting go of the thumb sends two messages at once, the final thumb position and then end
    // scroll, both with the bar's current value.
    connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this, [this] {
        if (OnScroll) {
            OnScroll(this, TWMScroll{4, verticalScrollBar()->value()});
            OnScroll(this, TWMScroll{8, verticalScrollBar()->value()});
        }
    });
}

void TZorvOutline::SetCtl3D(bool value)
{
    m_ctl3D = value;
    ApplyFlatEdge(this, m_ctl3D, m_borderNone);
}

void TZorvOutline::SetBorderNone(bool value)
{
    m_borderNone = value;
    ApplyFlatEdge(this, m_ctl3D, m_borderNone);
}

void TZorvOutline::paintEvent(QPaintEvent* event)
{
    // The tree paints first, so what the handler draws lies on top of the items.
    QTreeWidget::paintEvent(event);
    if (OnPaint)
        OnPaint(this);
}
