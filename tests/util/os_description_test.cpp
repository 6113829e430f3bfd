/*
 * Checks how facts about a Windows version become one line of text, first with made-up facts in a
 * table, then with those of the running system. The table hands each fact to describe_os itself,
 * so its expected texts are exact on whatever machine the tests run. The last test goes through
 * the reading functions and the stored description, and checks only the shape of the result.
 */
#include "util/os_description.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

struct OsCase {
    const char* name;
    OsVersionFacts facts;
    const char* description;
};

class DescribeOs : public testing::TestWithParam<OsCase> {};

TEST_P(DescribeOs, BuildsTheDescription) {
    EXPECT_EQ(describe_os(GetParam().facts), GetParam().description);
}

// Fills in 10.0 as the version, which Windows 10 and 11 share, so the build has to tell them
// apart: 21999 keeps "Windows 10 Pro" while 22000 turns "Windows 10" into "Windows 11".
OsVersionFacts facts(uint32_t build, const char* product, const char* display, const char* release,
                     std::optional<uint32_t> ubr) {
    return OsVersionFacts{10, 0, build, product, display, release, ubr};
}

INSTANTIATE_TEST_SUITE_P(Table, DescribeOs, testing::Values(
    OsCase{"windows_11_named_10", facts(22631, "Windows 10 Pro", "23H2", "", 2861),
           "Windows 11 Pro (Version: 23H2, Build: 10.0.22631.2861)"},
    OsCase{"first_windows_11_build", facts(22000, "Windows 10", "21H2", "", 194),
           "Windows 11 (Version: 21H2, Build: 10.0.22000.194)"},
    OsCase{"last_windows_10_build", facts(21999, "Windows 10 Pro", "", "", std::nullopt),
           "Windows 10 Pro (Version: Unknown, Build: 10.0.21999)"},
    OsCase{"windows_10_without_revision", facts(19045, "Windows 10 Pro", "22H2", "", std::nullopt),
           "Windows 10 Pro (Version: 22H2, Build: 10.0.19045)"},
    OsCase{"release_id_when_no_display_version", facts(19042, "Windows 10 Enterprise", "", "2009", 1237),
           "Windows 10 Enterprise (Version: 2009, Build: 10.0.19042.1237)"},
    OsCase{"server_keeps_its_name", facts(20348, "Windows Server 2022 Datacenter", "21H2", "", 1),
           "Windows Server 2022 Datacenter (Version: 21H2, Build: 10.0.20348.1)"},
    OsCase{"nothing_known", OsVersionFacts{}, "Windows (Version: Unknown, Build: Unknown)"},
    OsCase{"no_version_numbers", OsVersionFacts{0, 0, 0, "Windows 10 Pro", "22H2", "", 2861},
           "Windows 10 Pro (Version: 22H2, Build: Unknown)"}),
    [](const testing::TestParamInfo<OsCase>& info) { return std::string(info.param.name); });

TEST(OsDescription, DescribesThisSystem) {
    // Wine reports its own version and names; only the shape is certain.
    const OsVersionFacts facts = read_os_version_facts();
    EXPECT_NE(facts.major, 0u) << "RtlGetVersion was found and answered";
    EXPECT_EQ(read_registry_string("CorvantaNoSuchValue"), "");

    // This placeholder has no parenthesised part and no build number, so the match below can
    // succeed only if os_description() replaced it.
    set_system_description("Version: unknown");
    os_description();
    EXPECT_TRUE(std::regex_match(system_description(),
                                 std::regex(R"(.+ \(Version: .+, Build: \d+\.\d+\.\d+(\.\d+)?\))")))
        << system_description();
}

}  // namespace
