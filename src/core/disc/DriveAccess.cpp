// SPDX-License-Identifier: GPL-3.0-or-later
#include "disc/DriveAccess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace korvane {

std::string driveAccessAdvice(const std::string& devicePath, const std::string& group, mode_t mode,
                              const std::string& user) {
    char octal[8];
    // Only the permission bits are kept, printed as four octal digits, e.g. 0660 for a device the
    // owner and group may read and write.
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
    std::string text = "You may not open the drive " + devicePath + ": it belongs to the group \"" + group +
                       "\" (mode " + octal + ") and " + (user.empty() ? "you are" : user + " is") +
                       " not a member. ";
    // When the group itself lacks read or write, joining it would not help, so only the
    // administrator advice is given. Otherwise the adduser command is offered, with USER when the
    // name is unknown.
    if (!(mode & S_IWGRP) || !(mode & S_IRGRP)) {
        return text +
               "The group may not read and write it either: ask your administrator to give the group "
               "read and write access.";
    }
    return text + "Add the user to that group (sudo adduser " + (user.empty() ? "USER" : user) + " " + group +
           ", then log in again), or use the drive from a desktop session, which gives its user access to "
           "the drives.";
}

// AT_EACCESS checks with the effective ids, as open() would. Any other failure (e.g. ENOENT), or a
// failed stat, answers nullopt and leaves the error to the recorder.
std::optional<std::string> driveAccessProblem(const std::string& devicePath) {
    if (::faccessat(AT_FDCWD, devicePath.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return std::nullopt;
    if (errno != EACCES && errno != EPERM) return std::nullopt;
    struct stat st {};
    if (::stat(devicePath.c_str(), &st) != 0) return std::nullopt;

    // The group falls back to its number, and the user to empty. One buffer serves both lookups,
    // because the group's name is copied out before the passwd lookup reuses it.
    std::string group = std::to_string(st.st_gid);
    std::vector<char> buf(16384);
    struct group gr {};
    struct group* grp = nullptr;
    if (::getgrgid_r(st.st_gid, &gr, buf.data(), buf.size(), &grp) == 0 && grp) group = grp->gr_name;
    std::string user;
    struct passwd pw {};
    struct passwd* pwp = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &pwp) == 0 && pwp) user = pwp->pw_name;
    return driveAccessAdvice(devicePath, group, st.st_mode, user);
}

}  // namespace korvane
