// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/PathAt.h"
#include "platform/UniqueFd.h"

extern char** environ;

namespace korvane {
namespace {

// Caps the collected output at 64 KiB; the pipe is still read to its end, so a talkative program
// never stalls on a full pipe.
constexpr std::size_t kOutputLimit = std::size_t{64} * 1024;

std::string nameOf(const std::string& assignment) { return assignment.substr(0, assignment.find('=')); }

// Closes a spawn's file actions and attributes however the function returns.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

Result<ProgramResult> runProgram(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& environmentAdditions) {
    if (argv.empty()) return Error{EINVAL, "no program to run"};
    int pipeEnds[2];
    // Both ends close on exec; the child's standard output and error are dup2 copies, which do not
    // carry the flag, so the child keeps no read end.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return Error{errno, errorText(errno)};
    UniqueFd readEnd(pipeEnds[0]);
    UniqueFd writeEnd(pipeEnds[1]);

    // Additions come first, then each inherited entry whose name no addition sets: additions
    // {"LANG=C"} with LANG=de_DE.UTF-8 and PATH=/usr/bin inherited give LANG=C, PATH=/usr/bin.
    std::vector<std::string> environment = environmentAdditions;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const bool replaced = std::any_of(environmentAdditions.begin(), environmentAdditions.end(),
                                          [&](const std::string& a) { return nameOf(a) == nameOf(entry); });
        if (!replaced) environment.push_back(entry);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // posix_spawnp takes char* arrays; the pointers stay valid because argv and environment
    // outlive the spawn.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, writeEnd.get(), STDERR_FILENO);
    // The caller may block signals (the command line reads them from a signalfd): the program
    // starts with none blocked and the default actions.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (const int e =
            ::posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), envp.data());
        e != 0) {
        // posix_spawnp returns its error number rather than setting errno.
        return Error{e, argv[0] + ": " + errorText(e)};
    }
    // The parent's write end must close here, or read would never see end-of-file after the
    // program exits.
    writeEnd.reset();

    ProgramResult result;
    std::array<char, 4096> chunk{};
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        // A read error other than EINTR ends collection like end-of-file; the exit status is still
        // waited for.
        if (n <= 0) break;
        // With 65000 bytes kept and a 4096-byte chunk, room is 536, so 536 bytes are appended and
        // later chunks add none.
        const std::size_t room = kOutputLimit - std::min(kOutputLimit, result.output.size());
        result.output.append(chunk.data(), std::min(room, static_cast<std::size_t>(n)));
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // Interrupted waits are retried so the child is reaped and its status read.
        if (errno != EINTR) return Error{errno, errorText(errno)};
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace korvane
