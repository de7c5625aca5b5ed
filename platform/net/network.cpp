#include "platform/net/network.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>
#include <dlfcn.h>

namespace {

using TEntryFunction = const TNetworkEntry* (*)();

// The folder of the library this routine is in (libvesk, or the platform library of a test).
QString OwnLibraryFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&Network), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

const TNetworkEntry* LoadNetwork()
{
    // Linked in already (the platform library of the tests has it in it).
    if (auto linked = reinterpret_cast<TEntryFunction>(dlsym(RTLD_DEFAULT, "vesk_network")))
        return linked();
    const QString path = OwnLibraryFolder() + QLatin1Char('/') + QLatin1String(NetworkLibraryName);
    // Kept loaded for the rest of the process: its sockets and their classes live there.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (library)
        if (auto entry = reinterpret_cast<TEntryFunction>(dlsym(library, "vesk_network")))
            return entry();
    const char* error = dlerror();
    qFatal("The network library could not be loaded: %s", error ? error : QFile::encodeName(path).constData());
}

} // namespace

const TNetworkEntry& Network()
{
    static const TNetworkEntry* entry = LoadNetwork();
    return *entry;
}
