// The rich edit that is bound to no field: shows plain text or RTF (through the RTF
// reader), and a copy of its selection carries the text as RTF too.
#pragma once

#include <QFont>
#include <QTextEdit>

class TZorvRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TZorvRichEdit(QWidget* Parent = nullptr);

    // The text as RTF when it starts like RTF, else as plain text in Font at fixed pitch.
    void LoadText(const QString& Text, bool Rtf, const QFont& Font = QFont());

protected:
    QMimeData* createMimeDataFromSelection() const override;
};
