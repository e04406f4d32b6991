// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace korvane::test {

// An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X's with a unique suffix,
// creates the folder with mode 0700, and the constructor throws when it cannot.
TempDir::TempDir(const std::string& parent) {
    std::string base = parent;
    if (base.empty()) {
        const char* t = std::getenv("TMPDIR");
        base = (t && *t) ? t : "/tmp";
    }
    std::string tmpl = base + "/korvane-test-XXXXXX";
    // mkdtemp writes the chosen name into its argument, so the template is copied into a writable,
    // NUL-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed under " + base);
    path_ = buf.data();
}

TempDir::~TempDir() {
    // Errors land in ec instead of being thrown, because a destructor must not throw. A failed
    // step of the iteration simply ends the chmod pass.
    std::error_code ec;
    // Tests make read-only folders on purpose; give the owner rights back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinks to folders are left alone, so chmod never changes a folder outside the tree
        // through a link.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path_.c_str(), 0700);
    // remove_all needs write and search rights on every folder it empties, which the chmod pass
    // has just restored.
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << content;
    if (!f) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened yields an empty string rather than an error.
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Writes in 64 KiB blocks: a 150000-byte file takes 65536 + 65536 + 18928 bytes. A size of zero or
// less leaves an empty file.
void makeFileOfSize(const std::string& path, long long size, unsigned char byte) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    std::string block(65536, static_cast<char>(byte));
    for (long long left = size; left > 0;) {
        const auto n = static_cast<std::streamsize>(std::min<long long>(left, 65536));
        f.write(block.data(), n);
        left -= n;
    }
    // Once a write fails, the stream stays failed and later writes do nothing, so this one check
    // covers every block.
    if (!f) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace korvane::test
