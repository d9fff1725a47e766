// Preloaded into a process (LD_PRELOAD) to set its wall clock ahead, as on a machine whose clock
// is wrong: $ORVANE_CLOCK_AHEAD seconds, 45 when unset. The time since boot (CLOCK_MONOTONIC) is
// left alone, as setting a machine's date leaves it alone.
#include <cstdlib>
#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

namespace {

time_t ahead()
{
    static const time_t seconds = [] {
        const char *text = std::getenv("ORVANE_CLOCK_AHEAD");
        return text ? static_cast<time_t>(std::atol(text)) : time_t(45);
    }();
    return seconds;
}

template<class Fn>
Fn next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool isWallClock(clockid_t id)
{
    return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE;
}

} // namespace

extern "C" {

int clock_gettime(clockid_t id, struct timespec *ts) noexcept
{
    static const auto real = next<int (*)(clockid_t, struct timespec *)>("clock_gettime");
    const int rc = real(id, ts);
    if (rc == 0 && ts && isWallClock(id))
        ts->tv_sec += ahead();
    return rc;
}

int gettimeofday(struct timeval *__restrict tv, void *__restrict tz) noexcept
{
    static const auto real = next<int (*)(struct timeval *, void *)>("gettimeofday");
    const int rc = real(tv, tz);
    if (rc == 0 && tv)
        tv->tv_sec += ahead();
    return rc;
}

time_t time(time_t *out) noexcept
{
    static const auto real = next<time_t (*)(time_t *)>("time");
    const time_t now = real(nullptr) + ahead();
    if (out)
        *out = now;
    return now;
}

} // extern "C"
