// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether the user may administer the machine, as the groups that grant it say.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

struct AccountLookup {
    // The login name of the process's real user; nullopt when the password database has none.
    std::function<std::optional<std::string>()> realUserName;
    // The members listed for a group; nullopt when there is no such group.
    std::function<std::optional<std::vector<std::string>>(const std::string& group)> groupMembers;
};

// getuid + getpwuid_r, getgrnam_r.
AccountLookup systemAccountLookup();

// The groups whose listed members administer a Debian ("sudo"), Fedora/Arch ("wheel") or
// Ubuntu-before-12.04 ("admin") machine.
inline const std::vector<std::string>& administratorGroups() {
    static const std::vector<std::string> groups{"admin", "sudo", "wheel"};
    return groups;
}

// True when the real user's login name is listed, byte for byte, as a member of one of the
// administrator groups. Membership through the primary group alone does not count (the group's
// member list does not name it), and a failed lookup answers false.
bool hasAdminPrivileges(const AccountLookup& accounts = systemAccountLookup());

}  // namespace korvane
