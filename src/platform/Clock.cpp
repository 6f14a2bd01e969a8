/*
 * Turns the kernel's monotonic clock into fractional seconds.
 */
#include "platform/Clock.h"

#include <time.h>

namespace Clock {

double systemUptime() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 500000000 ns give 2.5.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace Clock
