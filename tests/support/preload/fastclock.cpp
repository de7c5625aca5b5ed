// Loaded into a program under test (LD_PRELOAD) to run its monotonic clock FASTCLOCK_RATE
// times as fast: the program's timers of a minute pass in a few seconds, while its waits
// for events are shortened to match, so that a road that waits for them stays quick. The
// wall clock is left as it is.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>

namespace {

using TGetTime = int (*)(clockid_t, timespec*);
using TPoll = int (*)(pollfd*, nfds_t, int);
using TPPoll = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);

TGetTime realGetTime;
TPoll realPoll;
TPPoll realPPoll;
double rate = 1;
// Where each monotonic clock stood when the program was loaded: it runs fast from there.
constexpr clockid_t fastClocks[] = {CLOCK_MONOTONIC, CLOCK_MONOTONIC_RAW, CLOCK_MONOTONIC_COARSE, CLOCK_BOOTTIME};
long double bases[sizeof fastClocks / sizeof fastClocks[0]];

long double Nanoseconds(const timespec& t)
{
    return (long double)t.tv_sec * 1e9L + t.tv_nsec;
}

__attribute__((constructor)) void Load()
{
    realGetTime = reinterpret_cast<TGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    realPoll = reinterpret_cast<TPoll>(dlsym(RTLD_NEXT, "poll"));
    realPPoll = reinterpret_cast<TPPoll>(dlsym(RTLD_NEXT, "ppoll"));
    if (const char* text = std::getenv("FASTCLOCK_RATE"))
        rate = std::max(1.0, std::atof(text));
    for (size_t i = 0; i < sizeof fastClocks / sizeof fastClocks[0]; ++i) {
        timespec t{};
        realGetTime(fastClocks[i], &t);
        bases[i] = Nanoseconds(t);
    }
}

// A wait of Ms milliseconds on the fast clock, in real milliseconds (at least one, so that
// a short wait does not become a busy loop).
int RealMs(int ms)
{
    if (ms <= 0)
        return ms;
    return std::max(1, int(std::ceil(ms / rate)));
}

} // namespace

extern "C" int clock_gettime(clockid_t id, timespec* t)
{
    const int result = realGetTime(id, t);
    if (result != 0)
        return result;
    for (size_t i = 0; i < sizeof fastClocks / sizeof fastClocks[0]; ++i) {
        if (fastClocks[i] != id)
            continue;
        const long double fast = bases[i] + (Nanoseconds(*t) - bases[i]) * rate;
        t->tv_sec = time_t(fast / 1e9L);
        t->tv_nsec = long(fast - (long double)t->tv_sec * 1e9L);
        break;
    }
    return result;
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    return realPoll(fds, count, RealMs(timeoutMs));
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask)
{
    if (!timeout)
        return realPPoll(fds, count, timeout, mask);
    const long double ns = Nanoseconds(*timeout) / rate;
    timespec shorter{time_t(ns / 1e9L), long(ns - (long double)time_t(ns / 1e9L) * 1e9L)};
    return realPPoll(fds, count, &shorter, mask);
}
