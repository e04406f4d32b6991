// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/MountTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/UniqueFd.h"

namespace korvane {
namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// Splits on spaces only and skips runs of them, so no field is empty: "a  b" gives two fields and
// a blank line gives none.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        if (pos == line.size()) break;
        std::size_t end = line.find(' ', pos);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return fields;
}

// True only when all of the text is a number that fits T. An empty text, "12x", "+5" and an
// overflowing value all fail, and the caller then drops the line.
template <class T>
bool parseNumber(std::string_view text, T& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// For example, "259:3" gives major 259 and minor 3. A text with no colon, or with either side not
// a plain number, fails.
bool parseDeviceNumber(std::string_view text, unsigned& major, unsigned& minor) {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    return parseNumber(text.substr(0, colon), major) && parseNumber(text.substr(colon + 1), minor);
}

std::optional<MountEntry> parseLine(std::string_view line) {
    std::vector<std::string_view> f = splitFields(line);
    // Six fixed fields, any number of optional ones, the "-" separator, then three more.
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // For example, in "40 1 8:2 / /home rw shared:5 - ext4 /dev/sda2 rw" the dash is at 7, the
    // type at 8, the source at 9 and the super options at 10. With fewer than seven fields no dash
    // is found.
    if (dash >= f.size() || f.size() < dash + 3) return std::nullopt;

    MountEntry e;
    if (!parseNumber(f[0], e.id) || !parseNumber(f[1], e.parentId) ||
        !parseDeviceNumber(f[2], e.major, e.minor)) {
        return std::nullopt;
    }
    e.root = unescapeMountField(f[3]);
    e.mountPoint = unescapeMountField(f[4]);
    e.options = std::string(f[5]);
    e.fsType = unescapeMountField(f[dash + 1]);
    e.source = unescapeMountField(f[dash + 2]);
    // The super options may be missing on very old kernels; an empty field is no reason to drop the line.
    if (f.size() > dash + 3) e.superOptions = std::string(f[dash + 3]);
    return e;
}

}  // namespace

std::string unescapeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Three octal digits can reach 0777, which is 511. "\040" is 4*8 = 32, a space, but
            // "\777" is no byte and is copied literally, like a backslash too near the end.
            if (value <= 0xFF) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

// A last line without a newline is still parsed. Then pos = end + 1 passes the end and stops the
// loop.
std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> table;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        if (auto e = parseLine(text.substr(pos, end - pos))) table.push_back(std::move(*e));
        pos = end + 1;
    }
    return table;
}

Result<std::vector<MountEntry>> readMountTable(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return Error::fromErrno("open " + path);
    // A proc file reports no size; read until the end.
    std::string text;
    char buffer[16384];
    for (;;) {
        // A read cut short by a signal is retried. Any other error gives up the whole table, never
        // a partial one.
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::fromErrno("read " + path);
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return parseMountInfo(text);
}

// Returns the first entry with the id, or null. The pointer is into `table` and stays valid only
// while the table is unchanged.
const MountEntry* findMountById(const std::vector<MountEntry>& table, std::uint64_t id) {
    for (const MountEntry& e : table) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

}  // namespace korvane
