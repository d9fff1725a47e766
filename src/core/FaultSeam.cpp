/*
 * Counts down the operations of one chosen thread and makes a single one of them fail.
 */
#include "FaultSeam.h"

#include <atomic>
#include <cerrno>
#include <thread>

namespace orv::faults {

namespace {

std::atomic<bool> g_armed {false};
std::atomic<std::thread::id> g_thread;
int g_remaining = 0;
bool g_fired = false;

} // namespace

void failNth(int n)
{
    g_armed.store(false);
    g_thread.store(std::this_thread::get_id());
    g_remaining = n;
    g_fired = false;
    g_armed.store(n > 0);
}

bool fired()
{
    return g_fired;
}

bool shouldFail(Op)
{
    if (!g_armed.load(std::memory_order_relaxed) || std::this_thread::get_id() != g_thread.load())
        return false;
    // After failNth(2) the first ask leaves 1 and passes; the second leaves 0 and fails.
    if (--g_remaining > 0)
        return false;
    g_armed.store(false);
    g_fired = true;
    errno = EIO;
    return true;
}

} // namespace orv::faults
