/*
 * Keeps one plain pointer, which SetHostServices replaces without deleting the old host.
 */
#include "platform/ui/hostservices.h"

namespace {
IProgramHost* host = nullptr;
}

IProgramHost* HostServices()
{
    return host;
}

void SetHostServices(IProgramHost* Host)
{
    host = Host;
}
