#include "controls/data/veskdbmemo.h"

#include "platform/db/field.h"
#include "platform/ui/focusexit.h"

#include <QApplication>
#include <QKeyEvent>

TVeskDBMemo::TVeskDBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    m_link.SetControl(this);
    BindFieldDisplay();
    m_link.OnUpdateData = [this] {
        if (TField* field = m_link.Field())
            field->SetAsString(toPlainText());
    };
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
        if (!isReadOnly())
            insertPlainText(QStringLiteral("\t"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TVeskDBMemo::moveEvent(QMoveEvent* event)
{
    QPlainTextEdit::moveEvent(event);
    AlignTheLabel();
}
