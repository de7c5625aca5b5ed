// A scope over a dataset's DisableControls / EnableControls pair, as TReadBufferScope
// (dataset.h) is over its read buffer: for the windows and grids that move a dataset
// without showing each step.
#pragma once

#include "platform/db/dataset.h"

// The controls of a dataset show nothing while the scope lives: DisableControls on entry,
// EnableControls when it ends, also when an exception leaves it. An error of the enabling
// goes on to the caller when the scope ends normally; while another error is leaving, that
// one goes on and the enabling's is traced. A null dataset changes nothing.
class TDisableControlsScope
{
public:
    explicit TDisableControlsScope(TDataSet* dataSet);
    ~TDisableControlsScope() noexcept(false);
    TDisableControlsScope(const TDisableControlsScope&) = delete;
    TDisableControlsScope& operator=(const TDisableControlsScope&) = delete;

private:
    TDataSet* m_dataSet;
    int m_uncaught;
};
