// The program-wide binding of the network library. Qt Network is linked into the program,
// so the binding is always in place: loading is a no-op and unloading never takes the
// network away from a socket that is still alive.
#pragma once

class TagWinsock
{
public:
    static void Load() {}
    static void Unload() {}
    static bool Loaded() { return true; }
};
