#include "controls/data/zorvdbrichedit.h"

#include "controls/data/rtftext.h"
#include "platform/db/field.h"
#include "platform/ui/focusexit.h"

#include <QApplication>

TZorvDBRichEdit::TZorvDBRichEdit(QWidget* parent) : QTextEdit(parent)
{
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
    QTextEdit::setReadOnly(TypingLocked());
}

void TZorvDBRichEdit::ShowFieldText()
{
    if (m_startingEdit)
        return;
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
        m_link.UpdateRecord();
    }
    QTextEdit::focusOutEvent(event);
}

void TZorvDBRichEdit::moveEvent(QMoveEvent* event)
{
    QTextEdit::moveEvent(event);
    AlignTheLabel();
}
