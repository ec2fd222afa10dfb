// Runs one of the game tools headless on the virtual clock, with the caller's input script, in a
// scratch folder of its own (settings, registry, atoms and the log, log.txt, there too), and waits for it.
#pragma once

#include <string>
#include <vector>

namespace democlip {

// `script` may be empty (no input script). Standard output goes to `output` (a file), errors too.
// False with a reason when the tool cannot start or ends with a status other than 0.
bool run_tool(const std::string &program, const std::vector<std::string> &args, const std::string &folder,
              const std::string &script, const std::string &output, std::string &error);

}  // namespace democlip
