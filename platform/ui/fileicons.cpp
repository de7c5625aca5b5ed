/*
 * Asks a temporary QFileIconProvider for its generic file icon on each call.
 */
#include "platform/ui/fileicons.h"

#include <QFileIconProvider>

QIcon StandardFileIcon()
{
    return QFileIconProvider().icon(QFileIconProvider::File);
}
