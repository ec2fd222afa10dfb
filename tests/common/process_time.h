// The processor time the whole test process has used, for the still-screen tests.
#pragma once

#include <time.h>

// User and system time of every thread of the process so far, in microseconds; -1 when it cannot be
// read. Read to the nanosecond: the clock ticks of /proc (10 ms) would be a quarter of the 2 % a
// still screen may take in 2 s.
inline long long process_us()
{
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0)
        return -1;
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// What a still screen may take of a window of 2 s: 2 % of a core.
constexpr long long kStillWindowMs = 2000, kStillLimitUs = kStillWindowMs * 1000 * 2 / 100;
