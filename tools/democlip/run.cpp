/*
 * Runs a game tool as a child process, started in a scratch folder with posix_spawn. The caller's
 * environment is kept except its VOK_, display, config, runtime, temp and PWD entries, and
 * headless, virtual-clock, config, atom, temp, log and optional input-script settings under that
 * folder are added. Standard output and error both go to `output`, and standard input reads
 * /dev/null. The call blocks until the child ends and succeeds only on exit status 0.
 */
#include "run.h"

#include <fcntl.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace democlip {

bool run_tool(const std::string &program, const std::vector<std::string> &args, const std::string &folder,
              const std::string &script, const std::string &output, std::string &error)
{
    // The caller's own switches and saved state stay out: the run sees only its scratch folder.
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; e++) {
        const std::string v = *e;
        // rfind(prefix, 0) == 0 is a prefix test. Dropping these entries before adding the new
        // ones keeps any name from appearing twice.
        if (v.rfind("VOK_", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
            v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("TMPDIR=", 0) == 0 ||
            v.rfind("PWD=", 0) == 0)
            continue;
        env.push_back(v);
    }
    // mkdir's result is ignored, so folders left by an earlier run are reused.
    for (const char *sub : {"/config", "/atoms", "/tmp"})
        mkdir((folder + sub).c_str(), 0700);
    env.push_back("VOK_HEADLESS=1");
    env.push_back("VOK_VIRTUAL_CLOCK=1");
    env.push_back("XDG_CONFIG_HOME=" + folder + "/config");
    env.push_back("VOK_ATOM_DIR=" + folder + "/atoms");
    env.push_back("TMPDIR=" + folder + "/tmp");
    env.push_back("PWD=" + folder);
    env.push_back("VOK_LOG=" + folder + "/log.txt");
    if (!script.empty())
        env.push_back("VOK_INPUT_SCRIPT=" + script);
    // envp and argv point into the strings in `env` and `all`, which must stay alive and unchanged
    // until posix_spawn returns.
    std::vector<char *> envp, argv;
    for (std::string &v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Done after the open, so standard error shares the output file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The tool starts in the scratch folder: relative names there are its own (and the caller's own
    // folder stays as it is, so several tools may be started side by side).
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "cannot start " + program + ": " + strerror(spawned);
        return false;
    }
    int status = 0;
    // Retries when a signal interrupts the wait; any other error gives up on the child.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) {
            error = "lost " + program;
            return false;
        }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // A child killed by a signal is reported as 128 plus the signal number, for example 137
        // for signal 9.
        error = program + " ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
                " (its output: " + output + ")";
        return false;
    }
    return true;
}

}  // namespace democlip
