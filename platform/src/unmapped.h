// What the window system may still hold of a module's code after the loader has unmapped it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct CodeRange {
    uintptr_t lo, hi;  // [lo, hi)
};

// Called after the last reference to a module went: a window whose procedure lay in `code` gets its
// class's procedure back (the default one when that lay there too), a class registered with such a
// procedure is dropped and a timer that would call into it is killed. Each is logged: it is a fault of
// whoever left it, which would otherwise jump into unmapped memory at the next message.
void forget_unmapped_code(const std::vector<CodeRange>& code, const std::string& module);

inline bool in_code(const std::vector<CodeRange>& code, const void* p)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    for (const CodeRange& r : code)
        if (a >= r.lo && a < r.hi) return true;
    return false;
}

}  // namespace plat
