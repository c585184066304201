#pragma once

// What the benchmarks share: timing a piece of work by the wall clock and
// by processor time, running a program, finding the build's own programs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct Timing {
    double Wall = 0;
    double Processor = 0;
};

inline double ProcessorSeconds(int who) {
    struct rusage usage {};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// who: RUSAGE_SELF for work done here (all its threads), RUSAGE_CHILDREN for
// programs it runs. Earlier writes are synced first, so that one step's
// write-back is not charged to the next.
template <typename Work>
Timing Measure(int who, Work work) {
    ::sync();
    const double processorStart = ProcessorSeconds(who);
    const auto start = std::chrono::steady_clock::now();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            ProcessorSeconds(who) - processorStart};
}

// Runs a program found in PATH (or by its path) without a shell, in folder
// when one is given, its output dropped; throws when it fails.
inline void RunProgram(std::vector<std::string> arguments, const std::filesystem::path& folder = {}) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (started != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed");
}

// QVX_BUILD_DIR when set, else the folder beside or above this benchmark
// that holds program.
inline std::filesystem::path FindBuildFolder(const char* program) {
    if (const char* build = std::getenv("QVX_BUILD_DIR"))
        return build;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    for (const std::filesystem::path& folder : {self, self.parent_path()})
        if (std::filesystem::exists(folder / program))
            return folder;
    return self;
}

}  // namespace bench
