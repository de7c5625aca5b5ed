/*
 * Edits a field's RTF in a text box. ShowFieldText loads the field into the document, and
 * OnUpdateData writes the document back as RTF. User changes pass through EditFirst, which starts
 * the data edit before the text is touched; a real focus leave then asks the link to update the
 * record.
 */
#include "controls/data/zorvdbrichedit.h"

#include "controls/data/rtftext.h"
#include "platform/db/field.h"
#include "platform/ui/focusexit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextCursor>

TZorvDBRichEdit::TZorvDBRichEdit(QWidget* parent) : QTextEdit(parent)
{
    // Pasted and dropped content comes in as plain text, although the document itself can hold
    // formatting.
    setAcceptRichText(false);
    m_link.SetControl(this);
    BindFieldDisplay();
    m_link.OnUpdateData = [this] {
        if (TField* field = m_link.Field())
            field->SetAsString(SaveRtfText(document()));
    };
    connect(this, &QTextEdit::textChanged, this, [this] { UserChangedText(); });
}

TZorvDBRichEdit::~TZorvDBRichEdit()
{
    m_link.SetDataSource(nullptr);
    HideCursorImage();
}

void TZorvDBRichEdit::ApplyReadOnly(bool readOnly)
{
    SetOwnReadOnly(readOnly);
}

void TZorvDBRichEdit::UpdateReadOnlyState()
{
    // The base method is named explicitly; the state comes from TypingLocked, not from the caller.
    QTextEdit::setReadOnly(TypingLocked());
}

void TZorvDBRichEdit::ShowFieldText()
{
    // Starting an edit must not load the field over the text while EditFirst is at work.
    if (m_startingEdit)
        return;
    // Loading changes the document and so fires textChanged; the flag marks that change as not the
    // user's.
    m_settingText = true;
    TField* field = m_link.Field();
    LoadRtfText(document(), field ? field->AsString() : QString());
    m_settingText = false;
}

void TZorvDBRichEdit::focusInEvent(QFocusEvent* event)
{
    ShowCursorImage(4);
    QTextEdit::focusInEvent(event);
}

void TZorvDBRichEdit::focusOutEvent(QFocusEvent* event)
{
    if (IsControlExit(event)) {
        HideCursorImage();
        // A popup, such as the context menu, is no leave, so it does not store the text.
        m_link.UpdateRecord();
    }
    QTextEdit::focusOutEvent(event);
}

void TZorvDBRichEdit::moveEvent(QMoveEvent* event)
{
    QTextEdit::moveEvent(event);
    AlignTheLabel();
}

void TZorvDBRichEdit::keyPressEvent(QKeyEvent* event)
{
    // A paste reads the clipboard before the edit starts (see TakeInsertedData).
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        const auto pasted = TakeClipboardData(event);
        // Calls the base insert directly; going through the override would run EditFirst a second
        // time.
        if (EditFirst())
            QTextEdit::insertFromMimeData(pasted.get());
        event->accept();
        return;
    }
    if (ChangesText(event, true) && !EditFirst()) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TZorvDBRichEdit::insertFromMimeData(const QMimeData* source)
{
    // A paste from the menu or a drop: what it brings is read before the edit starts.
    const auto inserted = TakeInsertedData(source);
    if (EditFirst())
        QTextEdit::insertFromMimeData(inserted.get());
}

bool TZorvDBRichEdit::EditFirst()
{
    // Nothing is to be started in a read-only box; the base class then decides what the key may
    // do.
    if (isReadOnly())
        return true;
    // The edit starts before the change, on the text as stored (see EditBeforeChange);
    // the cursor stays where the user put it.
    const QTextCursor cursor = textCursor();
    const bool atEnd = cursor.atEnd();
    const int anchor = cursor.anchor(), position = cursor.position();
    if (!EditBeforeChange()) {
        QApplication::beep();
        return false;
    }
    QTextCursor moved(document());
    // characterCount includes the final paragraph mark: "abc" counts 4, so its last cursor
    // position is 3. The text may have become shorter, so old positions are capped there.
    const int end = document()->characterCount() - 1;
    moved.setPosition(atEnd ? end : qMin(anchor, end));
    if (!atEnd)
        moved.setPosition(qMin(position, end), QTextCursor::KeepAnchor);
    setTextCursor(moved);
    return true;
}
