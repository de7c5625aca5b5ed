/*
 * Shows plain text or RTF in one read-only edit and adds RTF to the data of a copied selection.
 * Both directions go through RTF helpers that work on a whole document.
 */
#include "controls/data/zorvrichedit.h"

#include "controls/data/rtftext.h"

#include <QMimeData>
#include <QTextDocumentFragment>

TZorvRichEdit::TZorvRichEdit(QWidget* Parent) : QTextEdit(Parent)
{
    setReadOnly(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAcceptRichText(false);
}

void TZorvRichEdit::LoadText(const QString& Text, bool Rtf, const QFont& Font)
{
    if (Rtf) {
        LoadRtfText(document(), Text);
        return;
    }
    QFont fixed = Font;
    fixed.setFixedPitch(true);
    fixed.setStyleHint(QFont::Monospace);
    document()->setDefaultFont(fixed);
    // The text takes the default font, not the character format an RTF text shown before
    // left at the cursor.
    clear();
    setCurrentCharFormat(QTextCharFormat());
    setPlainText(Text);
}

QMimeData* TZorvRichEdit::createMimeDataFromSelection() const
{
    QMimeData* data = QTextEdit::createMimeDataFromSelection();
    // The RTF writer takes a document, so the selection is copied into a temporary one, with the
    // same default font for text that has none of its own.
    QTextDocument selection;
    selection.setDefaultFont(document()->defaultFont());
    QTextCursor(&selection).insertFragment(textCursor().selection());
    data->setData(QStringLiteral("text/rtf"), SaveRtfText(&selection).toLatin1());
    return data;
}
