// The data check box: checked when the field's value is one of ValueChecked ("1;Yes" by
// default, compared ignoring case), unchecked otherwise; a click writes the first value of
// the list that matches the new state. Carries rule hints; its caption is its own text.
#pragma once

#include "controls/data/veskdatacontrol.h"

#include <QCheckBox>

class TVeskDBCheckBox : public QCheckBox, public TVeskDataControl
{
    Q_OBJECT
public:
    explicit TVeskDBCheckBox(QWidget* parent = nullptr);
    ~TVeskDBCheckBox() override;

    QWidget* Widget() const override { return const_cast<TVeskDBCheckBox*>(this); }
    void SetValueChecked(const QString& values);
    void SetValueUnchecked(const QString& values);

    // Read-only boxes are disabled, as the class library showed them.
    bool IsReadOnly() const override { return m_ownReadOnly; }
    void ApplyReadOnly(bool readOnly) override;

    TRuleControlKind Kind() const override { return TRuleControlKind::VeskDBCheckBox; }
    QString ClassName() const override { return QStringLiteral("TVeskDBCheckBox"); }
    QString Text() const override { return isChecked() ? QStringLiteral("1") : QStringLiteral("0"); }
    bool HasDisplayLabel() const override { return false; }
    QString Caption() const override { return text(); }
    void SetCaption(const QString& caption) override { setText(caption); }
    void SetReadOnlyColor(bool) override {}

protected:
    void nextCheckState() override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowFieldValue();
    QString m_valueChecked = QStringLiteral("True");
    QString m_valueUnchecked = QStringLiteral("False");
};
