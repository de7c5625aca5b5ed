// The list-box combo of the system's forms. Leaving it with a text that is no entry runs
// the new-item step: an OnNewItem handler that raises refuses the text, which then returns
// silently to the text and value of the editing start; without a handler the text stays.
#pragma once

#include "controls/combos/inclistboxcombo.h"

class TIncCombo : public TCustomIncListBoxCombo
{
    Q_OBJECT
public:
    explicit TIncCombo(QWidget* parent = nullptr);

protected:
    void DoExit() override;
};
