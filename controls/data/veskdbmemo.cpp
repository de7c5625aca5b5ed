/*
 * Binds a multi-line text edit to a field through m_link. ShowFieldText brings the field's text
 * in, and leaving the control writes the text back. Typing keys, pastes and drops pass through
 * EditFirst before they alter the text, so the dataset is already in edit state when textChanged
 * reports the change to UserChangedText.
 */
#include "controls/data/veskdbmemo.h"

#include "platform/db/field.h"
#include "platform/ui/focusexit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>

TVeskDBMemo::TVeskDBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    m_link.SetControl(this);
    BindFieldDisplay();
    m_link.OnUpdateData = [this] {
        if (TField* field = m_link.Field())
            field->SetAsString(toPlainText());
    };
    // This signal also fires when ShowFieldText sets the text, which is why m_settingText is
    // raised there.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { UserChangedText(); });
}

TVeskDBMemo::~TVeskDBMemo()
{
    m_link.SetDataSource(nullptr);
    HideCursorImage();
}

void TVeskDBMemo::ApplyReadOnly(bool readOnly)
{
    SetOwnReadOnly(readOnly);
}

void TVeskDBMemo::UpdateReadOnlyState()
{
    QPlainTextEdit::setReadOnly(TypingLocked());
}

void TVeskDBMemo::ShowFieldText()
{
    if (m_startingEdit)
        return;
    m_settingText = true;
    TField* field = m_link.Field();
    const QString text = field ? field->AsString() : QString();
    // Setting the same text again would still reset the cursor and the undo history.
    if (text != toPlainText())
        setPlainText(text);
    m_settingText = false;
}

void TVeskDBMemo::focusInEvent(QFocusEvent* event)
{
    ShowCursorImage(5);
    QPlainTextEdit::focusInEvent(event);
    if (OnEnter)
        OnEnter(this);
}

void TVeskDBMemo::focusOutEvent(QFocusEvent* event)
{
    if (IsControlExit(event)) {
        HideCursorImage();
        m_link.UpdateRecord();
    }
    QPlainTextEdit::focusOutEvent(event);
    // OnExit runs last, after the link has been told to write the text.
    if (IsControlExit(event) && OnExit)
        OnExit(this);
}

void TVeskDBMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_link.IsModified()) {
        m_link.Reset();
        event->accept();
        return;
    }
    // Where Tab moves the focus on, Ctrl+I types the tab character.
    if (tabChangesFocus() && event->key() == Qt::Key_I
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        if (!isReadOnly() && EditFirst())
            insertPlainText(QStringLiteral("\t"));
        // The key is consumed even when nothing was inserted.
        event->accept();
        return;
    }
    // A paste reads the clipboard before the edit starts (see TakeInsertedData).
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        const auto pasted = TakeClipboardData(event);
        // Calls the base version directly, because this class's override would copy the data and
        // start the edit a second time.
        if (EditFirst())
            QPlainTextEdit::insertFromMimeData(pasted.get());
        event->accept();
        return;
    }
    // On a read-only memo EditFirst returns true, so the key still reaches the base class, which
    // does the refusing.
    if (ChangesText(event, true) && !EditFirst()) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TVeskDBMemo::insertFromMimeData(const QMimeData* source)
{
    // A paste from the menu or a drop: what it brings is read before the edit starts.
    const auto inserted = TakeInsertedData(source);
    if (EditFirst())
        QPlainTextEdit::insertFromMimeData(inserted.get());
}

// Returns false only when the edit could not start, after a beep; callers must then drop the
// change.
bool TVeskDBMemo::EditFirst()
{
    if (isReadOnly())
        return true;
    // The edit starts before the change, on the text as stored; the cursor stays where
    // the user put it (at the end when it was there).
    const QTextCursor cursor = textCursor();
    // The character count includes the final paragraph separator: "abc" counts 4, so its end
    // position is 3.
    const int length = document()->characterCount() - 1;
    // Taken before the edit starts, since that may replace the text: if "abc" is reread as
    // "abcdef", a cursor at 3 goes to 6.
    const bool atEnd = cursor.position() == length;
    const QString before = toPlainText();
    if (!EditBeforeChange()) {
        QApplication::beep();
        return false;
    }
    // When the stored text is the same, the cursor and selection are left untouched.
    if (toPlainText() != before) {
        QTextCursor moved(document());
        const int end = document()->characterCount() - 1;
        moved.setPosition(atEnd ? end : qMin(cursor.anchor(), end));
        if (!atEnd)
            moved.setPosition(qMin(cursor.position(), end), QTextCursor::KeepAnchor);
        setTextCursor(moved);
    }
    return true;
}

void TVeskDBMemo::moveEvent(QMoveEvent* event)
{
    QPlainTextEdit::moveEvent(event);
    AlignTheLabel();
}
