// Program version shared by both programs.
#pragma once

#include <QString>

// The version text of this build ("0.1").
QString VeskVersionText();
