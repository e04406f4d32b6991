// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace korvane::test {

std::string findTool(const std::string& name) {
    // The fixed directories come after PATH, so tools in sbin are found even when PATH lacks them,
    // while PATH entries are tried first.
    std::string path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    if (const char* p = std::getenv("PATH"); p && *p) path = std::string(p) + ":" + path;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string candidate = path.substr(start, end - start) + "/" + name;
        // end > start skips empty segments, such as those a leading, doubled or trailing colon
        // makes, and the loop bound start <= size lets the last segment be tried.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

CommandResult runCommand(const std::vector<std::string>& argv) {
    CommandResult result;
    if (argv.empty()) return result;
    // A name containing a slash is run as given; a bare name is looked up with findTool.
    const std::string program =
        argv.front().find('/') == std::string::npos ? findTool(argv.front()) : argv.front();
    if (program.empty()) {
        result.output = argv.front() + ": not installed";
        return result;
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return result;
    std::vector<char*> args;
    // execv takes non-const char pointers, so the arguments are copied into strings that live
    // until the exec.
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // In the child, stdin reads /dev/null and stdout and stderr both go to the pipe; dup2
        // leaves the new descriptors without O_CLOEXEC, so they survive the exec, and 127 is the
        // exit status if the exec fails.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(pipe[1], 1);
        ::dup2(pipe[1], 2);
        ::execv(program.c_str(), args.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    // After the parent has closed its write end, read returns 0 once every copy of that end in the
    // child and its children is closed.
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    // A failed fork is checked only here: with both write ends closed, the read loop has already
    // ended at once.
    if (pid < 0) return result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal leaves status at -1.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

std::string describe(const std::vector<std::string>& argv, const CommandResult& result) {
    std::string text;
    for (const std::string& a : argv) text += (text.empty() ? "" : " ") + a;
    return text + ": " + (result.output.empty() ? "exit " + std::to_string(result.status) : result.output);
}

}  // namespace korvane::test
