#include "platform/core/module.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace {

// The folder of the library that holds Address.
QString LibraryFolder(const void* Address)
{
    Dl_info info{};
    if (!dladdr(Address, &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

} // namespace

void* ModuleEntry(const void* Anchor, const char* LibraryName, const char* EntryName, QString* Error)
{
    if (void* linked = dlsym(RTLD_DEFAULT, EntryName))
        return linked;
    const QString path = LibraryFolder(Anchor) + QLatin1Char('/') + QLatin1String(LibraryName);
    // Opened by its full path only: a module is never looked for along the library search path.
    if (void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
        if (void* entry = dlsym(library, EntryName))
            return entry;
    const char* error = dlerror();
    if (Error)
        *Error = error ? QString::fromLocal8Bit(error) : path;
    return nullptr;
}
