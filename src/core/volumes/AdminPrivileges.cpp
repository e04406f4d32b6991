// SPDX-License-Identifier: GPL-3.0-or-later
#include "volumes/AdminPrivileges.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace korvane {
namespace {

// The reentrant lookups want a buffer; grow it while the entry does not fit (large groups).
template <class Lookup>
int withGrowingBuffer(std::vector<char>& buffer, Lookup lookup) {
    // Doubles the buffer each time the lookup answers ERANGE, from 1024 or 4096 bytes up to 16 MiB
    // (1 << 24), and then stops. The last code is returned as it stands, so a group too large even
    // for 16 MiB comes back as ERANGE.
    int rc = 0;
    while ((rc = lookup(buffer)) == ERANGE && buffer.size() < (1U << 24)) buffer.resize(buffer.size() * 2);
    return rc;
}

std::optional<std::string> systemRealUserName() {
    std::vector<char> buffer(1024);
    struct passwd pw {};
    struct passwd* found = nullptr;
    int rc = withGrowingBuffer(buffer, [&](std::vector<char>& b) {
        return ::getpwuid_r(::getuid(), &pw, b.data(), b.size(), &found);
    });
    // The reentrant call answers 0 with found left null when the uid has no entry, so found must
    // be checked as well as rc.
    if (rc != 0 || !found || !found->pw_name) return std::nullopt;
    return std::string(found->pw_name);
}

std::optional<std::vector<std::string>> systemGroupMembers(const std::string& group) {
    std::vector<char> buffer(4096);
    struct group gr {};
    struct group* found = nullptr;
    int rc = withGrowingBuffer(buffer, [&](std::vector<char>& b) {
        return ::getgrnam_r(group.c_str(), &gr, b.data(), b.size(), &found);
    });
    if (rc != 0 || !found) return std::nullopt;
    std::vector<std::string> members;
    // gr_mem is a null-terminated array of names. The loop also stops at once if the array itself
    // is null.
    for (char** member = found->gr_mem; member && *member; ++member) members.emplace_back(*member);
    return members;
}

}  // namespace

// Binds the two lookups above. A caller may build an AccountLookup from other functions instead.
AccountLookup systemAccountLookup() { return AccountLookup{systemRealUserName, systemGroupMembers}; }

bool hasAdminPrivileges(const AccountLookup& accounts) {
    // The user is looked up once. Without a name, no group can list the user, so the answer is
    // false.
    std::optional<std::string> user = accounts.realUserName();
    if (!user) return false;
    return std::any_of(
        administratorGroups().begin(), administratorGroups().end(), [&](const std::string& group) {
            // any_of stops at the first group that names the user. A group that does not exist
            // (nullopt) counts as not naming them.
            std::optional<std::vector<std::string>> members = accounts.groupMembers(group);
            return members && std::find(members->begin(), members->end(), *user) != members->end();
        });
}

}  // namespace korvane
