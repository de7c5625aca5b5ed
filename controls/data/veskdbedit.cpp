#include "controls/data/veskdbedit.h"

#include "controls/data/controlroutines.h"

#include "platform/db/dataset.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/ui/dialogkeys.h"
#include "platform/ui/focusexit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

TVeskDBEdit::TVeskDBEdit(QWidget* parent) : QLineEdit(parent)
{
    m_link.SetControl(this);
    BindFieldDisplay();
    m_link.OnUpdateData = [this] {
        TField* field = m_link.Field();
        if (!field)
            return;
        try {
            field->SetText(text());
        } catch (const Exception&) {
            // The field refused the text: what the user typed stays, still to be written,
            // and the focus comes back here once the error has been shown.
            selectAll();
            if (isVisible() && !hasFocus())
                QTimer::singleShot(0, this, [this] {
                    setFocus(Qt::OtherFocusReason);
                    selectAll();
                });
            throw;
        }
    };
    connect(this, &QLineEdit::textEdited, this, &TVeskDBEdit::OnTextEdited);
}

TVeskDBEdit::~TVeskDBEdit()
{
    m_link.SetDataSource(nullptr);
    HideCursorImage();
    // The button belongs to the window; give it back before this edit is deleted.
    if (m_extraButton && m_extraButton->parentWidget() == this) {
        m_extraButton->hide();
        m_extraButton->setParent(parentWidget());
    }
}

void TVeskDBEdit::SetBorderNone(bool on)
{
    m_borderNone = on;
    setFrame(!on);
    update();
}

void TVeskDBEdit::ApplyReadOnly(bool readOnly)
{
    SetOwnReadOnly(readOnly);
}

void TVeskDBEdit::UpdateReadOnlyState()
{
    // The edit accepts typing when the link may put the dataset into edit state.
    QLineEdit::setReadOnly(TypingLocked());
}

void TVeskDBEdit::ShowFieldText()
{
    if (m_startingEdit)
        return;
    m_settingText = true;
    TField* field = m_link.Field();
    const QString shown = field ? (hasFocus() ? field->Text() : field->DisplayText()) : QString();
    setText(shown);
    m_lastText = shown;
    m_settingText = false;
}

void TVeskDBEdit::OnTextEdited(const QString& typed)
{
    if (m_settingText)
        return;
    if (m_maxLength > 0 && typed.size() > m_maxLength) {
        const int pos = cursorPosition();
        m_settingText = true;
        setText(m_lastText);
        setCursorPosition(qMin(pos, m_lastText.size()));
        m_settingText = false;
        QApplication::beep();
        return;
    }
    if (!StartEdit()) {
        m_link.Reset();
        QApplication::beep();
        return;
    }
    const QString cased = ApplyCharCase(typed);
    if (cased != typed) {
        const int pos = cursorPosition();
        m_settingText = true;
        setText(cased);
        setCursorPosition(pos);
        m_settingText = false;
    }
    m_lastText = text();
    m_link.Modified();
}

void TVeskDBEdit::focusInEvent(QFocusEvent* event)
{
    if (TField* field = m_link.Field()) {
        if (m_maxLength != field->Size() && field->DataType() == ftString)
            m_maxLength = field->Size();
        if (!m_link.IsModified())
            ShowFieldText();
    }
    ShowCursorImage();
    if (m_extraButton) {
        m_extraButton->setParent(this);
        PlaceExtraButton();
        SetEditRect();
        m_extraButton->show();
    }
    QLineEdit::focusInEvent(event);
}

void TVeskDBEdit::focusOutEvent(QFocusEvent* event)
{
    if (IsControlExit(event)) {
        if (m_extraButton && m_extraButton->parentWidget() == this) {
            m_extraButton->hide();
            m_extraButton->setParent(parentWidget());
            SetEditRect();
        }
        HideCursorImage();
        // Writes what was typed; a refused value keeps the focus here.
        try {
            m_link.UpdateRecord();
        } catch (const Exception&) {
            QLineEdit::focusOutEvent(event);
            throw;
        }
        if (!m_link.IsModified())
            ShowFieldText();
    }
    QLineEdit::focusOutEvent(event);
}

void TVeskDBEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_link.IsModified()) {
        m_link.Reset();
        selectAll();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The form's default button acts, as in any one-line edit of a dialog.
        if (QWidget* form = window()) {
            if (TDialogKeys::Of(form)->DialogKey(Qt::Key_Return)) {
                event->accept();
                return;
            }
        }
        event->ignore();
        return;
    }
    if (ChangesText(event, false) && !isReadOnly()) {
        // A paste reads the clipboard before the edit starts (see TakeInsertedData).
        const bool paste = event->matches(QKeySequence::Paste);
        const QString pasted = paste ? ClipboardText(event) : QString();
        // The edit starts before the key, on the text as stored; the cursor and the
        // selection stay where the user put them.
        const QString before = text();
        const int position = cursorPosition();
        const int selStart = selectionStart();
        const int selLength = selectedText().size();
        if (!EditBeforeChange()) {
            QApplication::beep();
            event->accept();
            return;
        }
        const QString now = text();
        if (now == before && selStart >= 0)
            setSelection(position == selStart ? selStart + selLength : selStart,
                         position == selStart ? -selLength : selLength);
        else if (now == before || position < before.size())
            setCursorPosition(qMin(position, int(now.size())));
        else
            setCursorPosition(now.size());
        if (paste) {
            if (!pasted.isEmpty() || hasSelectedText())
                insert(pasted);
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TVeskDBEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

void TVeskDBEdit::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    AlignTheLabel();
}

void TVeskDBEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    if (m_extraButton && m_extraButton->parentWidget() == this)
        PlaceExtraButton();
    SetEditRect();
}

int TVeskDBEdit::OtherChildrenWidth() const
{
    return DockedChildrenWidth(this, m_extraButton);
}

void TVeskDBEdit::PlaceExtraButton()
{
    // Left of the edit's other children (an up-down at its right edge).
    const QRect client = contentsRect();
    m_extraButton->setGeometry(client.width() - m_extraButton->width() - OtherChildrenWidth(), 0,
                               m_extraButton->width(), client.height());
}

void TVeskDBEdit::SetEditRect()
{
    // The text keeps clear of the children docked at the right edge (an up-down, a button
    // docked for good). The extra button counts from the moment it is docked: entering sets
    // the rectangle before the button is shown.
    int right = OtherChildrenWidth() + 2;
    if (m_extraButton && m_extraButton->parentWidget() == this)
        right += m_extraButton->width();
    setTextMargins(1, 0, right, 0);
}

void TVeskDBEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    if (m_borderNone) {
        // The flat look: a one-pixel static edge.
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
