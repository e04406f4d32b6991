// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers shared by the file-operation tests: a handler that records what it hears, a snapshot
// of a tree to prove it unchanged, locked files for failures made on purpose, bind mounts, and
// a guard that turns a hang into a failure.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/FileOperations.h"
#include "support/TempDir.h"

namespace korvane::test {

class RecordingHandler : public FileOperationHandler {
public:
    void willProcessPath(const std::string& path) override {
        seen.push_back(path);
        existedWhenSeen.push_back(exists(path));
        if (onPath) onPath(path);
    }
    bool shouldProceedAfterError(const FileOperationError& error) override {
        errors.push_back(error);
        return onError ? onError(error) : answer;
    }

    std::vector<std::string> seen;
    std::vector<bool> existedWhenSeen;
    std::vector<FileOperationError> errors;
    std::function<void(const std::string&)> onPath;
    std::function<bool(const FileOperationError&)> onError;
    bool answer = false;
};

// What a change to an item would show: type and permissions, size, modification time, and
// the content or link target.
struct ItemState {
    mode_t mode;
    off_t size;
    long long mtimeNs;
    std::string content;
    bool operator==(const ItemState&) const = default;
};

inline void PrintTo(const ItemState& s, std::ostream* os) {
    *os << "{mode " << std::oct << s.mode << std::dec << ", size " << s.size << ", mtime " << s.mtimeNs
        << ", \"" << s.content << "\"}";
}

inline std::map<std::string, ItemState> snapshot(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, ItemState> out;
    auto add = [&](const std::string& path, const std::string& key) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return;
        std::string content;
        if (S_ISREG(st.st_mode)) content = readFile(path);
        if (S_ISLNK(st.st_mode)) content = fs::read_symlink(path).string();
        out[key] =
            ItemState{st.st_mode, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, content};
    };
    add(root, ".");
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        add(e.path().string(), fs::relative(e.path(), root).string());
    }
    return out;
}

// Sets or clears the immutable flag (root only): unlink and rename of the file then fail with
// EPERM, a failure no permission bit can cause for root.
inline bool setImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Clears the flag when the test ends, so the TempDir can be removed whatever happened.
class ImmutableFile {
public:
    explicit ImmutableFile(std::string path) : path_(std::move(path)) { locked_ = setImmutable(path_, true); }
    ~ImmutableFile() { setImmutable(path_, false); }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool locked() const { return locked_; }

private:
    std::string path_;
    bool locked_ = false;
};

// `source` bind-mounted on `target` (which must exist) for the life of the object.
class BindMount {
public:
    BindMount(const std::string& source, std::string target) : target_(std::move(target)) {
        mounted_ = ::mount(source.c_str(), target_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string target_;
    bool mounted_ = false;
};

// A call that blocks (on a FIFO, say) ends the test program with SIGALRM instead of hanging it.
class HangGuard {
public:
    explicit HangGuard(unsigned seconds = 60) { ::alarm(seconds); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

inline std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

inline std::size_t openDescriptorCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

}  // namespace korvane::test
