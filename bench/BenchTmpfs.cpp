// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchTmpfs.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace korvane::bench {
namespace {

// Where the tmpfs is mounted, for the signal handler when no namespace of our own could be had.
char gMountPoint[4096];

void unmountAndDie(int sig) {
    if (gMountPoint[0]) ::umount2(gMountPoint, MNT_DETACH);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

bool enterPrivateMountNamespace() {
    static const bool entered = [] {
        if (::unshare(CLONE_NEWNS) != 0) return false;
        return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    return entered;
}

BenchTmpfs::BenchTmpfs(const std::string& parent, std::int64_t bytes) : path_(parent + "/tmpfs") {
    if (::geteuid() != 0) {
        error_ = "needs root";
        return;
    }
    if (::mkdir(path_.c_str(), 0700) != 0) {
        error_ = std::string("mkdir: ") + std::strerror(errno);
        return;
    }
    madeFolder_ = true;
    if (!enterPrivateMountNamespace() && path_.size() < sizeof gMountPoint) {
        // Without a namespace of our own, an interrupted run still unmounts on the way out.
        std::memcpy(gMountPoint, path_.c_str(), path_.size() + 1);
        std::signal(SIGINT, unmountAndDie);
        std::signal(SIGTERM, unmountAndDie);
        std::signal(SIGHUP, unmountAndDie);
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        error_ = std::string("mount: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

BenchTmpfs::~BenchTmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    gMountPoint[0] = '\0';
    if (madeFolder_) ::rmdir(path_.c_str());
}

}  // namespace korvane::bench
