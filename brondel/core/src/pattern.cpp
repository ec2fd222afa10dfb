// Name patterns: "*" any run, "?" any one character, "/" ends the pattern, letters ignore case.
#include "fwstate.h"

static int fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// One pass with the last star kept to fall back on: a name from a file may carry many stars, and
// trying every split of every star takes exponential time.
br_boolean BrNamePatternMatch(const char *p, const char *s)
{
    if (p == nullptr)
        return 1;
    if (s == nullptr)
        return 0;
    const char *star = nullptr, *resume = nullptr;
    for (;;) {
        const char c = *p;
        if (c == '*') {
            star = ++p;
            resume = s;
            continue;
        }
        if (c == '\0' || c == '/') {
            if (*s == '\0')
                return 1;
        } else if (*s != '\0' && (c == '?' || fold((unsigned char)c) == fold((unsigned char)*s))) {
            p++;
            s++;
            continue;
        }
        // A mismatch: the last star takes one more character, or there is no way on.
        if (star == nullptr || *resume == '\0')
            return 0;
        p = star;
        s = ++resume;
    }
}
