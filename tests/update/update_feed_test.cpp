/*
 * Feeds text straight to update::parse_feed and compares the record it returns, with no server
 * involved. The tests separate two outcomes: without a usable version and page there is no record
 * at all, while a bad installer or latest entry is cleared or replaced from the base release and
 * the record survives. Most inputs start from one small valid feed to which a test appends the
 * lines it is about.
 */
#include "update/update_feed.h"

#include <gtest/gtest.h>

#include <string>

#include "update/product_host.h"

namespace {

// Must stay first: the strings below are built from it, and objects in one file are initialised in
// the order they are defined.
const std::string kHost = product_site::kHost;
const std::string kPage = "https://" + kHost + "/download";
const std::string kMsi = "https://" + kHost + "/files/corvanta-2.1.0.msi";
// Parentheses give 64 copies of the letter, the length of a SHA-256 in hex; braces would give a
// string of two characters.
const std::string kHashLower(64, 'a');

// Ends with a line break so that callers can append further lines, and names no installer, so
// msi_url stays empty unless a test adds one.
std::string base_feed() {
    return "version=2.1.0\nurl=" + kPage + "\nnotes=Fixes\n";
}

TEST(UpdateFeed, ByteOrderMarkAndCrLfParseLikeThePlainFeed) {
    const std::string plain = base_feed() + "latest=2.2.0\nlatest_url=" + kPage + "/2.2\n";
    std::string dressed = "\xEF\xBB\xBF";
    // Puts a carriage return before each line break. If the parser kept it, the version would read
    // "2.1.0\r" and the records would differ.
    for (const char c : plain) {
        if (c == '\n')
            dressed += '\r';
        dressed += c;
    }
    const auto a = update::parse_feed(plain);
    const auto b = update::parse_feed(dressed);
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->version, "2.1.0");
    EXPECT_EQ(a->latest_url, kPage + "/2.2");
}

// Spaces, tabs and the carriage return around key and value are dropped, and only the first equals
// sign splits a line, so the notes keep "a=b == c". The first url is on a foreign host but does no
// harm, since the page is judged by its final value. The last line has no line break and is still
// accepted.
TEST(UpdateFeed, LinesAreReadAsKeyEqualsValue) {
    const std::string text = "  # version=9.9.9\n"
                             "Version=8.0\n"
                             "  version \t= 2.1.0  \r\n"
                             "no equals sign here\n"
                             "url=https://elsewhere.example/first\n"
                             "url = " + kPage + "\n"
                             "notes= a=b == c \n"
                             "unknown=1";
    const auto record = update::parse_feed(text);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->version, "2.1.0");
    EXPECT_EQ(record->url, kPage);  // the last url line wins
    EXPECT_EQ(record->notes, "a=b == c");
}

TEST(UpdateFeed, FeedsWithoutAUsableReleaseYieldNothing) {
    // In the case with the @, the product host is only the user part of the address; the real host
    // is evil.example.
    const std::string cases[] = {
        "",
        "Version=2.1.0\nurl=" + kPage + "\n",          // keys are case-sensitive
        "version=beta\nurl=" + kPage + "\n",           // no digit
        "version=2.1.0\n",                             // no page
        "version=2.1.0\nurl=http://" + kHost + "/\n",  // not https
        "version=2.1.0\nurl=https://evil.example/\n",  // another host
        "version=2.1.0\nurl=https://" + kHost + "@evil.example/\n",
        "version=2.1.0\nurl=https://\n",
    };
    for (const std::string& text : cases)
        EXPECT_FALSE(update::parse_feed(text).has_value()) << text;
}

// Neither a path nor a slash is needed after the host, and a single digit is enough as a version.
TEST(UpdateFeed, ShortestPageIsTheBareHost) {
    const auto record = update::parse_feed("version=1\nurl=https://" + kHost + "\n");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->url, "https://" + kHost);
}

TEST(UpdateFeed, BadInstallerHashClearsItsPairAndKeepsTheRecord) {
    struct Case {
        std::string hash;
        std::string expectedUrl;
        std::string expectedHash;
    };
    // A hash must have exactly 64 hex digits: 63, 65 or a "g" among them clears the address too,
    // so no installer is offered without a hash. Capitals are accepted and lowered; the last case
    // has 22 mixed digits plus 42 zeros.
    const Case cases[] = {
        {std::string(63, 'a'), "", ""},
        {std::string(65, 'a'), "", ""},
        {std::string(63, 'a') + "g", "", ""},
        {std::string(64, 'A'), kMsi, kHashLower},
        {"0123456789ABCDEFabcdef" + std::string(42, '0'), kMsi, "0123456789abcdefabcdef" + std::string(42, '0')},
    };
    for (const Case& c : cases) {
        const auto record = update::parse_feed(base_feed() + "msi_url=" + kMsi + "\nmsi_sha256=" + c.hash + "\n");
        ASSERT_TRUE(record.has_value()) << c.hash;
        EXPECT_EQ(record->msi_url, c.expectedUrl) << c.hash;
        EXPECT_EQ(record->msi_sha256, c.expectedHash) << c.hash;
    }
}

// The hash is valid here, yet it goes together with the refused address.
TEST(UpdateFeed, InstallerOffTheProductHostIsCleared) {
    const auto record = update::parse_feed(base_feed() + "msi_url=https://evil.example/x.msi\nmsi_sha256=" +
                                           kHashLower + "\n");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->msi_url, "");
    EXPECT_EQ(record->msi_sha256, "");
}

// If latest is equal, older, not a number or empty, all its companion fields are overwritten from
// the base release, even though the feed supplies its own. The two releases are thus never mixed.
TEST(UpdateFeed, LatestNotNewerCopiesTheBaseRelease) {
    const std::string extras = "msi_url=" + kMsi + "\nmsi_sha256=" + kHashLower +
                               "\nlatest_url=" + kPage + "/other\nlatest_notes=Other\n"
                               "latest_msi_url=" + kMsi + ".other\nlatest_msi_sha256=" + std::string(64, 'b') + "\n";
    for (const char* latest : {"2.1.0", "2.1", "2.0.9", "next", ""}) {
        const auto record = update::parse_feed(base_feed() + extras + "latest=" + latest + "\n");
        ASSERT_TRUE(record.has_value()) << latest;
        EXPECT_EQ(record->latest, "2.1.0") << latest;
        EXPECT_EQ(record->latest_url, kPage) << latest;
        EXPECT_EQ(record->latest_notes, "Fixes") << latest;
        EXPECT_EQ(record->latest_msi_url, kMsi) << latest;
        EXPECT_EQ(record->latest_msi_sha256, kHashLower) << latest;
    }
}

// Only the page falls back to the base release; notes and installer stay those of 2.2.0. The
// installer's address also shows that the www form of the host is accepted.
TEST(UpdateFeed, NewerLatestWithABadPageTakesTheBasePageAndKeepsItsOwnFields) {
    const std::string newerMsi = "https://www." + kHost + "/files/2.2.msi";
    for (const std::string& page : {"http://" + kHost + "/2.2", std::string("https://evil.example/2.2"), std::string("")}) {
        const auto record = update::parse_feed(base_feed() + "latest=2.2.0\nlatest_url=" + page +
                                               "\nlatest_notes=Newer\nlatest_msi_url=" + newerMsi +
                                               "\nlatest_msi_sha256=" + std::string(64, 'B') + "\n");
        ASSERT_TRUE(record.has_value()) << page;
        EXPECT_EQ(record->latest, "2.2.0");
        EXPECT_EQ(record->latest_url, kPage) << page;
        EXPECT_EQ(record->latest_notes, "Newer");
        EXPECT_EQ(record->latest_msi_url, newerMsi);
        EXPECT_EQ(record->latest_msi_sha256, std::string(64, 'b'));
        // The base feed named no installer, and the one for the newer release must not fill that
        // gap.
        EXPECT_EQ(record->msi_url, "");
    }
}

}  // namespace
