// A library a test puts in the programs' working folder under the name of one they load
// from the system (libsodium.so.23). Loaded, it ends the process at once with code 97 and
// says so on standard error.
#include <unistd.h>

namespace {

struct TPlanted
{
    TPlanted()
    {
        static const char text[] = "planted library loaded\n";
        (void)!write(2, text, sizeof text - 1);
        _exit(97);
    }
} planted;

} // namespace
