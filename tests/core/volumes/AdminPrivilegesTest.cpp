// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>

#include "volumes/AdminPrivileges.h"

namespace korvane {
namespace {

using Groups = std::map<std::string, std::vector<std::string>>;

struct AdminCase {
    const char* name;
    std::optional<std::string> user;
    Groups groups;  // a group not in the map does not exist
    bool expected;
};

class AdminPrivileges : public ::testing::TestWithParam<AdminCase> {};

TEST_P(AdminPrivileges, OnlyAListedMemberOfAnAdministratorGroupCounts) {
    const AdminCase& c = GetParam();
    AccountLookup accounts{
        [&] { return c.user; },
        [&](const std::string& group) -> std::optional<std::vector<std::string>> {
            auto it = c.groups.find(group);
            if (it == c.groups.end()) return std::nullopt;
            return it->second;
        },
    };
    EXPECT_EQ(hasAdminPrivileges(accounts), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, AdminPrivileges,
    ::testing::Values(
        AdminCase{"ListedInAdmin", "alice", {{"admin", {"bob", "alice"}}}, true},
        AdminCase{"ListedInSudo", "alice", {{"sudo", {"alice"}}, {"admin", {}}}, true},
        AdminCase{"ListedInWheel", "alice", {{"wheel", {"alice"}}}, true},
        // A user whose primary group is sudo appears in no member list.
        AdminCase{"PrimaryGroupOnly", "alice", {{"sudo", {}}, {"admin", {}}, {"wheel", {}}}, false},
        AdminCase{"ListedInAnotherGroup", "alice", {{"staff", {"alice"}}, {"sudo", {"bob"}}}, false},
        AdminCase{"NamesCompareExactly", "alice", {{"sudo", {"Alice", "alice2", "alic"}}}, false},
        AdminCase{"NoSuchGroups", "alice", {}, false},
        AdminCase{"NoSuchUser", std::nullopt, {{"sudo", {"alice"}}}, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AdminPrivilegesOnThisMachine, AnswersWithoutCrashing) {
    // Whatever the machine's groups say; the lookups must hold up with the real databases.
    (void)hasAdminPrivileges();
    EXPECT_TRUE(systemAccountLookup().realUserName().has_value());
}

}  // namespace
}  // namespace korvane
