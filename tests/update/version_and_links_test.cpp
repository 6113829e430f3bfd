/*
 * Pins down how two version strings are ordered and how tracking parameters are joined to a web
 * address. Both are checked through tables of inputs and exact results, and a failing row prints
 * its input. The link table takes its version from program_version::kShort, so a new version
 * number needs no edit here.
 */
#include <gtest/gtest.h>

#include <string>

#include "update/campaign_link.h"
#include "update/version_compare.h"
#include "util/program_version.h"

namespace {

TEST(CompareVersions, PartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // The rows with huge parts hold the cap at 1000000 or lower: 2000000 and 1000001 both come
    // down to it and compare equal.
    const Case cases[] = {
        {"2.0", "2.0.0", 0},
        {"2.0.10", "2.0.9", 1},
        {"2.0.9", "2.0.10", -1},
        {"2.1beta", "2.1", 0},
        {"2.1beta", "2.1.1", -1},
        {"x.1", "0.1", 0},  // a part beginning with a letter counts 0
        {"1.2000000", "1.1000001", 0},
        {"1.99999999999999999999999", "1.1000000", 0},  // capped, never overflowing
        {"", "0", 0},
        {"", "0.0.1", -1},
        {" 2 . 1 \r", "2.1", 0},
        {"3", "2.99.99", 1},
        {"2.0.3", "2.0.3", 0},
        {"10.0", "9.9", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update::compare_versions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must exactly negate the result: "2.0.10" against "2.0.9" gives 1,
        // so the swapped call must give -1.
        EXPECT_EQ(update::compare_versions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(CampaignLink, ParametersGoIntoTheQueryBeforeTheFragment) {
    const std::string params = std::string("utm_source=corvanta-app&utm_medium=app&utm_content=update-available"
                                           "&utm_campaign=") +
                               program_version::kShort;
    struct Case {
        const char* url;
        std::string expected;
    };
    const Case cases[] = {
        {"https://example.com", "https://example.com/?" + params},
        {"https://example.com/", "https://example.com/?" + params},
        {"https://example.com/dl/page", "https://example.com/dl/page?" + params},
        {"https://example.com/dl?v=2", "https://example.com/dl?v=2&" + params},
        {"https://example.com/dl?", "https://example.com/dl?&" + params},
        {"https://example.com?v=2", "https://example.com?v=2&" + params},
        {"https://example.com/dl#notes", "https://example.com/dl?" + params + "#notes"},
        {"https://example.com#notes", "https://example.com/?" + params + "#notes"},
        {"https://example.com/dl?v=2#a#b", "https://example.com/dl?v=2&" + params + "#a#b"},
        {"example.com", "example.com/?" + params},
    };
    for (const Case& c : cases)
        EXPECT_EQ(links::campaign_link(c.url, LinkSource::UpdateAvailable), c.expected) << c.url;
}

TEST(CampaignLink, UnknownSourceAndTheVersionsMajorAndMinor) {
    const std::string link = links::campaign_link("https://example.com/", static_cast<LinkSource>(42));
    EXPECT_NE(link.find("&utm_content=unknown&"), std::string::npos) << link;
    // The table above uses kShort on its expected side too and could not notice a wrong one.
    EXPECT_EQ(std::string(program_version::kShort),
              std::to_string(program_version::kMajor) + "." + std::to_string(program_version::kMinor));
}

}  // namespace
