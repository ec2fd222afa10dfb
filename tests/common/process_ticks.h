// The processor time the whole test process has used, for the still-screen tests.
#pragma once

#include <cstdio>
#include <cstring>

// User and system time of the whole process so far, in clock ticks; -1 when it cannot be read.
inline long long process_ticks()
{
    FILE *f = std::fopen("/proc/self/stat", "r");
    if (f == nullptr)
        return -1;
    char line[2048];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read)
        return -1;
    // The fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const char *p = std::strrchr(line, ')');
    unsigned long long utime = 0, stime = 0;
    if (p == nullptr || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    return (long long)(utime + stime);
}
