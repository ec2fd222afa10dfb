// A file of the program folder that a run changes: its bytes before the run come back afterwards, or
// it goes when there was none.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "capture.h"

namespace capture {

struct Kept {
    std::filesystem::path path;
    bool had = false;
    std::string bytes;
    explicit Kept(std::filesystem::path p) : path(std::move(p)), had(std::filesystem::exists(path))
    {
        if (had)
            bytes = slurp(path);
    }
    Kept(const Kept &) = delete;
    Kept &operator=(const Kept &) = delete;
    ~Kept()
    {
        std::error_code ec;
        if (had)
            std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        else
            std::filesystem::remove(path, ec);
    }
};

}  // namespace capture
