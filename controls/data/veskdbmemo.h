// The labelled data memo: a flat multi-line editor bound to a memo field, with its display
// label, the focus marker 5 pixels below its top, and rule hints.
#pragma once

#include "controls/data/veskdatacontrol.h"

#include <QPlainTextEdit>
#include <functional>

class TVeskDBMemo : public QPlainTextEdit, public TVeskDataControl
{
    Q_OBJECT
public:
    explicit TVeskDBMemo(QWidget* parent = nullptr);
    ~TVeskDBMemo() override;

    QWidget* Widget() const override { return const_cast<TVeskDBMemo*>(this); }
    void ApplyReadOnly(bool readOnly) override;

    TRuleControlKind Kind() const override { return TRuleControlKind::VeskDBMemo; }
    QString ClassName() const override { return QStringLiteral("TVeskDBMemo"); }
    QString Text() const override { return toPlainText(); }

    // Fired after the memo's own enter and exit handling.
    std::function<void(TVeskDBMemo* Sender)> OnEnter;
    std::function<void(TVeskDBMemo* Sender)> OnExit;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void ShowFieldText() override;
    void UpdateReadOnlyState() override;
    // Starts the edit before a change (see EditBeforeChange); false when it is refused.
    bool EditFirst();
};
