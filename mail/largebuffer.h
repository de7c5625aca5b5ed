// Byte arrays for data of many megabytes (an attachment, a decoded part).
#pragma once

#include <QByteArray>

// An uninitialised byte array of size bytes. A large one has its memory marked for huge
// pages where the system offers them, so that filling it faults once per 2 MB instead of
// once per 4 KB: on a busy machine those faults, not the copying, are what filling costs.
QByteArray NewLargeBuffer(qsizetype size);
