/*
 * Opens a uniquely named scratch file in the constructor, so a constructed stream can be used at
 * once.
 */
#include "mail/tempfilestream.h"

#include "data/generalroutines.h"
#include "platform/core/exception.h"

TTempFileStream::TTempFileStream()
    : QTemporaryFile(GetTempFolder() + QStringLiteral("/msXXXXXX"))
{
    if (!open())
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(fileTemplate(), errorString()));
}
