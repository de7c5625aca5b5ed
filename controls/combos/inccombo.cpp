/*
 * Settles an unmatched text before the inherited leave runs; a permitted blank skips the new-item
 * step.
 */
#include "controls/combos/inccombo.h"

TIncCombo::TIncCombo(QWidget* parent)
    : TCustomIncListBoxCombo(parent)
{
}

void TIncCombo::DoExit()
{
    if (!Matched() && (!CanBeBlank() || !text().isEmpty())) {
        if (!DoNewItem())
            RestoreText();
    }
    TCustomIncListBoxCombo::DoExit();
}
