// Precompiled header of the window floors (controls and above, tests): the lower floors'
// header and the widget base.
#pragma once
#include "vesk_pch.h"
#ifdef __cplusplus
#include <QtWidgets/QWidget>
#endif
