// libFuzzer target: window-registry entries that other processes write (or killed ones leave). The
// first byte gives the length of the file name, the rest of the input is the entry's text. Whatever
// is read holds no line break in its class or title, and an entry written back reads the same.
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "win/xregentry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t n = data[0] % 40 < size - 1 ? data[0] % 40 : size - 1;
    const std::string name(reinterpret_cast<const char *>(data + 1), n);
    const std::string text(reinterpret_cast<const char *>(data + 1 + n), size - 1 - n);
    plat::XregEntry e;
    if (plat::xreg_parse_name(name, e)) {
        if (e.pid <= 0)
            abort();
        plat::XregEntry again;
        if (!plat::xreg_parse_name(plat::xreg_name(e.pid, e.remote), again) || again.pid != e.pid ||
            again.remote != e.remote)
            abort();
    }
    plat::xreg_parse_text(text, e);
    if (e.cls.find('\n') != std::string::npos || e.title.find('\n') != std::string::npos)
        abort();
    plat::XregEntry back;
    plat::xreg_parse_text(plat::xreg_text(e), back);
    if (back.cls != e.cls || back.title != e.title || back.start != e.start)
        abort();
    return 0;
}
