// A window's side of the field rules: its data controls, in creation order, as the rules
// see them (TRuleFormLink). The rules call back through the controls' own adapters
// (TVeskDataControl) and through the pages that hold memos (TRulePageLink).
#pragma once

#include "services/rules.h"

#include <QPointer>
#include <QWidget>

class TWindowRuleLink : public TRuleFormLink
{
public:
    explicit TWindowRuleLink(QWidget* window) : m_window(window) {}
    // Every child widget of the window that is a rule control, depth first in child order.
    QList<TRuleControlLink*> RuleControls() const override;

private:
    QPointer<QWidget> m_window;
};
