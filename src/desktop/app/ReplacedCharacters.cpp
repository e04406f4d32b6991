// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/app/ReplacedCharacters.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "log/Utf8Text.h"

namespace korvane::desktop {
namespace {

// Whether `name` is `pieces` joined by runs of one to three bytes that are not UTF-8: what a
// decoder that puts one U+FFFD for each such run would have turned into the launched name.
bool couldHaveBeen(std::string_view name, const std::vector<std::string_view>& pieces, std::size_t piece) {
    // The first piece must match literally; after it, the recursion tries a run of bytes standing
    // for one U+FFFD and then the next piece. With the header's example, pieces {"x-", ".bin"} and
    // candidate "x-\xE9.bin": "x-" matches, the rest "\xE9.bin" gives run "\xE9", which is not
    // valid UTF-8, so ".bin" is matched as the last piece and nothing remains.
    const std::string_view head = pieces[piece];
    if (name.substr(0, head.size()) != head) return false;
    name.remove_prefix(head.size());
    // The last piece must end the name exactly; trailing bytes make the candidate fail.
    if (piece + 1 == pieces.size()) return name.empty();
    // Runs of one, two and three bytes are tried, never past the name's end. A run that is valid
    // UTF-8 is skipped, since a decoder would have kept it instead of replacing it.
    for (std::size_t run = 1; run <= 3 && run <= name.size(); ++run) {
        if (isValidUtf8(name.substr(0, run))) continue;
        if (couldHaveBeen(name.substr(run), pieces, piece + 1)) return true;
    }
    return false;
}

}  // namespace

bool holdsReplacementCharacter(std::string_view path) {
    return path.find(kReplacementCharacter) != std::string_view::npos;
}

std::vector<std::string> otherSpellings(const std::string& path) {
    // A path without a slash has no folder to read, so it gets no other spellings.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // For a path directly under the root, such as "/a" followed by U+FFFD, the folder is "/" and
    // not the empty text before the slash.
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    const std::string_view name = std::string_view(path).substr(slash + 1);
    if (!holdsReplacementCharacter(name)) return {};

    // A name with k replacement characters gives k+1 pieces, some possibly empty: "a", U+FFFD,
    // "b", U+FFFD gives {"a", "b", ""}. The last find returns npos, and substr(0, npos) pushes the
    // whole rest before the loop stops.
    std::vector<std::string_view> pieces;
    for (std::string_view rest = name;;) {
        const std::size_t at = rest.find(kReplacementCharacter);
        pieces.push_back(rest.substr(0, at));
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + kReplacementCharacter.size());
    }

    // Only names are read here; nothing is opened below the folder.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return {};
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate = entry->d_name;
        // The listed name itself is not another spelling, and the dot entries never are.
        if (candidate == "." || candidate == ".." || candidate == name) continue;
        if (couldHaveBeen(candidate, pieces, 0))
            found.push_back((folder == "/" ? std::string() : folder) + "/" + std::string(candidate));
    }
    // readdir returns entries in no set order; sorting keeps the list the same from one call to
    // the next.
    std::sort(found.begin(), found.end());
    return found;
}

std::string visibleBytes(std::string_view s) {
    std::string out;
    while (!s.empty()) {
        // A length of 0 is taken as a byte that starts no valid UTF-8 sequence, and that byte
        // alone is escaped.
        const std::size_t n = utf8SequenceLength(s);
        const auto b = static_cast<unsigned char>(s.front());
        // A backslash too, or a name holding the text "\xE9" would read like one holding the byte.
        if (n == 0 || b < 0x20 || b == 0x7F || b == '\\') {
            if (b == '\\') {
                out += "\\\\";
            } else {
                // Five bytes hold a backslash, "x", two hex digits and the terminator: byte 0x1B
                // becomes "\x1B".
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
                out += escaped;
            }
            s.remove_prefix(1);
        } else {
            // A valid sequence is copied whole; only its lead byte was checked against the control
            // range.
            out += s.substr(0, n);
            s.remove_prefix(n);
        }
    }
    return out;
}

// The message has the warning, then a blank line and the listed path for each name, each possible
// spelling under it, and the question at the end.
std::string uncertainNamesMessage(const std::vector<UncertainName>& names) {
    std::string message =
        "A file manager may have put \"\xEF\xBF\xBD\" in place of characters of a name that it could not "
        "read, so the item listed under that name may not be the one you selected.\n";
    for (const UncertainName& n : names) {
        message += "\nListed: " + visibleBytes(n.path) + "\n";
        for (const std::string& other : n.otherSpellings)
            message += "Not listed, beside it: " + visibleBytes(other) + "\n";
    }
    message += "\nShred the items as they are listed?";
    return message;
}

}  // namespace korvane::desktop
