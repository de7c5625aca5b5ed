/*
 * Edits a caption in place with a line edit laid over the painted text, writing each change of
 * that text back to the caption at once. A left click, a loss of focus or a caption set from
 * outside closes the editor, the last of these through CaptionChanged. m_syncingCaption tells the
 * editor's own caption writes from outside ones, and m_ending stops an end from starting a second
 * one.
 */
#include "controls/window/titleframe.h"

#include "platform/ui/alignlayout.h"
#include "platform/ui/focusexit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

TTitleFrame::TTitleFrame(QWidget* parent) : TZorvFrame(parent)
{
    SetLeftBorderWidth(2);
    SetRightBorderWidth(2);
    SetTopBorderWidth(4);
    SetBottomBorderWidth(3);
    SetColor(clWindow);
    SetFontColor(clWindowText);
    resize(parent ? parent->width() : width(), 27);
    if (parent)
        SetAlign(this, alTop);
    SetBevelInner(bvRaised);
    SetBevelOuter(bvRaised);
    SetDefaultDrawing(false);
    m_editor = new QLineEdit(this);
    m_editor->setObjectName(QStringLiteral("CaptionEditor"));
    m_editor->hide();
    m_editor->resize(m_editor->width(), height() - 2);
    m_editor->installEventFilter(this);
    connect(m_editor, &QLineEdit::textChanged, this, [this] { EditorChange(); });
    OnCaptionChange = [this](TZorvFrame*) { CaptionChanged(); };
}

void TTitleFrame::AdjustHeight()
{
    const int h = GetCaptionHeight() + 6;
    // The test ends a recursion: resize comes back here through resizeEvent, and with an unchanged
    // caption height the second pass finds the height already right.
    if (height() != h)
        resize(width(), h);
    update();
}

void TTitleFrame::ToggleCaptionEdit()
{
    if (m_editor->isVisible()) {
        EndCaptionEdit();
        return;
    }
    // Needed when the editor still holds this same caption: setText then sends no textChanged, and
    // EditorChange would not place the editor.
    LayoutEditor();
    m_savedCaption = caption();
    m_syncingCaption = true;
    m_editor->setText(m_savedCaption);
    m_syncingCaption = false;
    m_editor->show();
    m_editor->raise();
    m_editor->setFocus(Qt::OtherFocusReason);
}

void TTitleFrame::EndCaptionEdit()
{
    // An OnChange handler that moves the focus can come back here through eventFilter; the guard
    // keeps OnChange from firing twice.
    if (m_ending)
        return;
    m_ending = true;
    if (OnChange)
        OnChange(this);
    m_editor->hide();
    m_changed = true;
    m_ending = false;
}

void TTitleFrame::EditorChange()
{
    LayoutEditor();
    m_syncingCaption = true;
    setCaption(m_editor->text());
    m_syncingCaption = false;
}

void TTitleFrame::CaptionChanged()
{
    // A caption set from outside ends the edit without OnChange.
    if (!m_syncingCaption && m_editor && m_editor->isVisible())
        m_editor->hide();
}

void TTitleFrame::LayoutEditor()
{
    const int editorHeight = height() - 2;
    const int top = (height() - TopBorderWidth() - BottomBorderWidth() - editorHeight) / 2;
    int editorWidth = QFontMetrics(font()).horizontalAdvance(m_editor->text()) + 20;
    const int available = width() - LeftBorderWidth() - RightBorderWidth();
    if (available - 8 < editorWidth)
        editorWidth = available - 8;
    // With width 400, borders 2 and 2 and a text 100 wide, available is 396, the editor is 120
    // wide and left is 138 + 10 = 148, so it starts at x 150. A long text is cut off at available
    // - 8.
    const int left = (available - editorWidth) / 2 + 10;
    // Child positions count from the client origin, inside the borders.
    m_editor->setGeometry(LeftBorderWidth() + left, TopBorderWidth() + top, editorWidth, editorHeight);
}

void TTitleFrame::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        ToggleCaptionEdit();
}

void TTitleFrame::resizeEvent(QResizeEvent* event)
{
    TZorvFrame::resizeEvent(event);
    AdjustHeight();
}

bool TTitleFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::FocusOut) {
            // Leaving the editor ends the edit; a window losing activation or a popup
            // opening is no leaving.
            if (IsControlExit(static_cast<QFocusEvent*>(event)) && m_editor->isVisible())
                EndCaptionEdit();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The edit is not ended here but by the focus loss this causes; without a next
                // control the editor stays open.
                if (m_nextControl)
                    m_nextControl->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                // Setting the text runs EditorChange, which also puts the old caption back on the
                // frame.
                m_editor->setText(m_savedCaption);
                return true;
            }
        }
    }
    return TZorvFrame::eventFilter(watched, event);
}
