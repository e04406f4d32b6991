// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Names a file manager may have changed before handing them over. KDE's launcher (Dolphin) and
// its drags decode file names as UTF-8 and put U+FFFD, the replacement character "�", in place
// of bytes that are not UTF-8: a selected "x-\xE9.bin" arrives as "x-\xEF\xBF\xBD.bin". When a
// file of that very spelling exists beside it, the path names another file than the one the user
// chose. Such a path is never taken at face value: the list marks it and Shred List asks first,
// naming the files of that folder the user may have meant.

#include <string>
#include <string_view>
#include <vector>

namespace korvane::desktop {

// U+FFFD as UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Whether the path holds U+FFFD anywhere.
bool holdsReplacementCharacter(std::string_view path);

// The other entries of the path's folder whose names the path's last component could have been
// before each U+FFFD in it replaced one or more bytes that are not UTF-8; sorted, as full paths.
// Empty when the folder cannot be read or the name holds no U+FFFD.
std::vector<std::string> otherSpellings(const std::string& path);

// The bytes of `s` for a person to read: UTF-8 as it is, every byte that is not UTF-8 (and
// every control character) as \xNN and a backslash as \\, so two names never look the same.
std::string visibleBytes(std::string_view s);

// A listed path that holds U+FFFD, and the files beside it the user may have meant.
struct UncertainName {
    std::string path;
    std::vector<std::string> otherSpellings;
};

// The question Shred List asks before a list with such names goes to the engine.
inline constexpr const char* kUncertainNamesTitle = "Names May Have Been Changed";
std::string uncertainNamesMessage(const std::vector<UncertainName>& names);
// Its buttons: the default keeps the list; the other hands it to the engine as it is.
inline constexpr const char* kUncertainNamesKeep = "Don't Shred";
inline constexpr const char* kUncertainNamesShred = "Shred as Listed";
// What the list's tool tip adds to such a name.
inline constexpr const char* kUncertainNameToolTip =
    "A file manager may have put \"\xEF\xBF\xBD\" in place of characters it could not read: "
    "this may not be the item you selected.";

}  // namespace korvane::desktop
