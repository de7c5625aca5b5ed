// The labelled rich-text data editor: a flat rich-text box bound to a memo field that holds
// RTF (controls/rtftext.h); the focus marker stands 4 pixels below its top. A field that
// holds plain text is shown as plain text and written back as RTF once edited.
#pragma once

#include "controls/data/veskdatacontrol.h"

#include <QTextEdit>

class TZorvDBRichEdit : public QTextEdit, public TVeskDataControl
{
    Q_OBJECT
public:
    explicit TZorvDBRichEdit(QWidget* parent = nullptr);
    ~TZorvDBRichEdit() override;

    QWidget* Widget() const override { return const_cast<TZorvDBRichEdit*>(this); }
    void ApplyReadOnly(bool readOnly) override;

    TRuleControlKind Kind() const override { return TRuleControlKind::Other; }
    QString ClassName() const override { return QStringLiteral("TZorvDBRichEdit"); }
    QString Text() const override { return toPlainText(); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void ShowFieldText() override;
    void UpdateReadOnlyState() override;
    bool EditFirst();
};
