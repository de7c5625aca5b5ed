/*
 * The version text is built here, so callers need only the header.
 */
#include "platform/core/version.h"

QString VeskVersionText() { return QStringLiteral("0.1"); }
