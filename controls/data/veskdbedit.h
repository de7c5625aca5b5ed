// The labelled data edit of the system: a flat one-line edit bound to a field, with its
// display label, focus marker, an optional extra button docked inside its right edge while
// it has the focus, rule hints, and Enter handed to the window's default button.
#pragma once

#include "controls/data/veskdatacontrol.h"

#include <QLineEdit>
#include <QPointer>

class TVeskDBEdit : public QLineEdit, public TVeskDataControl
{
    Q_OBJECT
public:
    explicit TVeskDBEdit(QWidget* parent = nullptr);
    ~TVeskDBEdit() override;

    QWidget* Widget() const override { return const_cast<TVeskDBEdit*>(this); }

    // Docked inside the right edge while the edit has the focus.
    QWidget* ExtraButton() const { return m_extraButton; }
    void SetExtraButton(QWidget* button) { m_extraButton = button; }
    // The data-window set-up colours the edit clWindow whenever its field can be modified.
    bool WindowColor() const { return m_windowColor; }
    void SetWindowColor(bool on) { m_windowColor = on; }
    // The field rules keep the edit read-only.
    bool ReadOnlyLocked() const override { return m_readOnlyLocked; }
    void SetReadOnlyLocked(bool on) { m_readOnlyLocked = on; }
    // Longest text the user may type (0: no limit); taken from the field on entering.
    // Qt's own maximum would also cut text set by code, so the edit checks it itself.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length) { m_maxLength = length; }
    // Without a border the edit draws the flat static edge.
    bool BorderNone() const { return m_borderNone; }
    void SetBorderNone(bool on);

    void ApplyReadOnly(bool readOnly) override;

    // TRuleControlLink.
    TRuleControlKind Kind() const override { return TRuleControlKind::VeskDBEdit; }
    QString ClassName() const override { return QStringLiteral("TVeskDBEdit"); }
    QString Text() const override { return text(); }

    // Double click (the date fields of the detail editor open the calendar with it).
    std::function<void(TVeskDBEdit* Sender)> OnDblClick;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowFieldText() override;
    void OnTextEdited(const QString& text);
    void SetEditRect();
    // The docked button at the right edge, left of the edit's other children.
    void PlaceExtraButton();
    int OtherChildrenWidth() const;
    void UpdateReadOnlyState() override;

    QPointer<QWidget> m_extraButton;
    bool m_windowColor = false;
    bool m_readOnlyLocked = false;
    bool m_borderNone = false;
    int m_maxLength = 0;
    QString m_lastText;
};
