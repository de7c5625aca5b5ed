/*
 * Walks a window's widget tree recursively and gathers the widgets that also implement the rule
 * interface; a window already destroyed gives an empty list.
 */
#include "controls/data/windowrulelink.h"

namespace {
void Collect(const QObject* parent, QList<TRuleControlLink*>& list)
{
    for (QObject* child : parent->children()) {
        if (auto* control = dynamic_cast<TRuleControlLink*>(child))
            list << control;
        Collect(child, list);
    }
}
} // namespace

QList<TRuleControlLink*> TWindowRuleLink::RuleControls() const
{
    QList<TRuleControlLink*> list;
    if (m_window)
        Collect(m_window, list);
    return list;
}
