// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MountNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace korvane::test {
namespace {

// Kinds that hold no volume of the machine's: left as they are (sysfs stays writable for the
// tests that tune a test volume through it, /dev/shm and /run for the programs).
const std::set<std::string> kLeftWritable = {
    "proc",       "sysfs",   "devtmpfs",    "devpts",   "tmpfs",      "ramfs",  "cgroup",    "cgroup2",
    "securityfs", "debugfs", "tracefs",     "pstore",   "bpf",        "mqueue", "hugetlbfs", "configfs",
    "fusectl",    "autofs",  "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",   "selinuxfs", "nfsd",
};

constexpr const char* kIsolatedVariable = "KORVANE_TESTS_ISOLATED";

// mountinfo writes blanks and a few other bytes as octal escapes (\040).
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct Mount {
    std::string point;
    std::string type;
    bool readOnly = false;
};

std::vector<Mount> mounts() {
    std::vector<Mount> out;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, word;
        fields >> id >> parent >> device >> root >> point >> options;
        while (fields >> word && word != "-") {
        }
        Mount m;
        fields >> m.type;
        m.point = unescape(point);
        m.readOnly = options == "ro" || options.rfind("ro,", 0) == 0;
        out.push_back(std::move(m));
    }
    return out;
}

unsigned long keptFlags(const std::string& point) {
    struct statvfs st {};
    if (::statvfs(point.c_str(), &st) != 0) return 0;
    unsigned long flags = 0;
    // A remount drops what it does not repeat.
    if (st.f_flag & ST_NOSUID) flags |= MS_NOSUID;
    if (st.f_flag & ST_NODEV) flags |= MS_NODEV;
    if (st.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
    if (st.f_flag & ST_NOATIME) flags |= MS_NOATIME;
    if (st.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
    if (st.f_flag & ST_RELATIME) flags |= MS_RELATIME;
    return flags;
}

// The scratch folder, reached when the program ends through a descriptor of its parent opened
// before the namespace was made: there the machine's volume is still writable.
struct Scratch {
    std::string path;
    std::string name;
    int parent = -1;
    pid_t owner = -1;  // a child forked without exec (a death test) inherits the exit handler
};
Scratch gScratch;

void removeScratch() {
    if (gScratch.parent < 0 || ::getpid() != gScratch.owner) return;
    ::umount2(gScratch.path.c_str(), MNT_DETACH);
    std::error_code ec;
    std::filesystem::remove_all("/proc/self/fd/" + std::to_string(gScratch.parent) + "/" + gScratch.name, ec);
    ::close(gScratch.parent);
    gScratch.parent = -1;
}

std::string privateNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    // Without this the mounts made next would still propagate to the namespace we left.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mount --make-rprivate /: ") + std::strerror(errno);
    return {};
}

}  // namespace

std::string isolateTestProcess() {
    if (::geteuid() != 0) return {};
    // A program started inside the isolation (GoogleTest's death tests run the test program
    // again) is isolated already: a second round would make its parent's folder read-only.
    if (const char* inside = std::getenv(kIsolatedVariable); inside && *inside) return {};
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string tmpl = base + "/korvane-tests-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return "mkdtemp in " + base + ": " + std::strerror(errno);
    // Reachable by the ordinary users some tests run programs as; each test's own folder
    // inside is its owner's only.
    ::chmod(tmpl.c_str(), 0755);
    gScratch.path = tmpl;
    gScratch.name = tmpl.substr(tmpl.rfind('/') + 1);
    gScratch.parent = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    gScratch.owner = ::getpid();
    std::atexit(removeScratch);

    if (std::string why = privateNamespace(); !why.empty()) return why;
    // Mounts of their own, so they stay writable when the volume they lie on is made
    // read-only: the temporary folders, where the tests keep their folders (GoogleTest writes
    // its own files to /tmp whatever $TMPDIR says). Never offered as volumes: a part of a
    // volume mounted elsewhere is not one.
    std::set<std::string> writable{base, "/tmp"};
    for (const std::string& folder : writable)
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "bind " + folder + ": " + std::strerror(errno);
    for (const Mount& m : mounts()) {
        if (m.readOnly || writable.count(m.point) || kLeftWritable.count(m.type)) continue;
        if (::mount(nullptr, m.point.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY | keptFlags(m.point),
                    nullptr) != 0) {
            // One hidden under a later mount cannot be named; what hides it is made read-only.
            if (errno == EINVAL && m.point != "/") continue;
            return "making " + m.point + " read-only: " + std::strerror(errno);
        }
    }
    const std::string runtime = tmpl + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv(kIsolatedVariable, tmpl.c_str(), 1);
    ::setenv("TMPDIR", tmpl.c_str(), 1);
    // GoogleTest's own temporary files (captured output) go where this says, else to /tmp.
    ::setenv("TEST_TMPDIR", tmpl.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    return {};
}

}  // namespace korvane::test
