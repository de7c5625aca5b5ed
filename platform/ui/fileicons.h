// The desktop style's icon for a plain file, for places that find no better one.
#pragma once

#include <QIcon>

QIcon StandardFileIcon();
