/*
 * Runs a table of addresses through two checks, one for installer downloads and one for pages to
 * open, and compares both answers with those in the row. The addresses are built from the product
 * host at run time, so the table follows that host if it changes. The page check is the looser
 * one: each row accepted as an installer is accepted as a page too, while a bare host passes only
 * as a page.
 */
#include "update/allowed_url.h"

#include <gtest/gtest.h>

#include <string>

#include "update/product_host.h"

namespace {

const std::string kHost = product_site::kHost;

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

struct UrlCase {
    // A std::string because one row holds a NUL byte: the length 7 given there keeps "/a", the NUL
    // and ".msi" together, where a plain literal would end after "/a".
    std::string url;
    bool installer;
    bool page;
};

TEST(AllowedUrl, InstallersAndPagesOnlyOnTheProductHost) {
    const UrlCase cases[] = {
        {"https://" + kHost + "/files/a.msi", true, true},
        {"https://www." + kHost + "/files/a.msi", true, true},
        {"https://" + upper(kHost) + "/files/a.msi", true, true},
        {"https://WWW." + kHost + "/a", true, true},
        {"https://" + kHost + "/files/\xC3\xA4.msi", true, true},  // bytes above 0x7F are fine
        {"https://" + kHost + "/a?x=1#f", true, true},
        // A page may have no path; an installer may not.
        {"https://" + kHost, false, true},
        {"https://" + kHost + "/", false, true},
        {"https://" + kHost + "?ref=x", false, true},
        {"https://" + kHost + "#top", false, true},
        {"https://", false, false},
        // Ports and user info.
        {"https://" + kHost + ":443/a.msi", false, false},
        {"https://" + kHost + ":8443", false, false},
        {"https://user@" + kHost + "/a.msi", false, false},
        {"https://" + kHost + "@evil.example/a.msi", false, false},
        {"https://" + kHost + "\\@evil.example/a.msi", false, false},
        {"https://" + kHost + "\\evil/a.msi", false, false},
        // '?' and '#' end a page's host, but have no place in an installer's.
        {"https://" + kHost + "?/a.msi", false, true},
        {"https://" + kHost + "#/a.msi", false, true},
        {"https://evil.example?" + kHost + "/a.msi", false, false},
        // Other hosts.
        {"https://evil.example/a.msi", false, false},
        {"https://" + kHost + ".evil.example/a.msi", false, false},
        {"https://evil" + kHost + "/a.msi", false, false},
        {"https://www2." + kHost + "/a.msi", false, false},
        {"https://www.www." + kHost + "/a.msi", false, false},
        // Blanks and control bytes, anywhere.
        {"https://" + kHost + "/a b.msi", false, false},
        {"https://" + kHost + "/a\t.msi", false, false},
        {"https://" + kHost + "/a.msi\n", false, false},
        {"https://" + kHost + "/a\x7F.msi", false, false},
        {std::string("https://") + kHost + std::string("/a\0.msi", 7), false, false},
        {" https://" + kHost + "/a.msi", false, false},
        // Scheme.
        {"http://" + kHost + "/a.msi", false, false},
        {"HTTPS://" + kHost + "/a.msi", false, false},
        {"ftp://" + kHost + "/a.msi", false, false},
    };
    for (const UrlCase& c : cases) {
        // EXPECT rather than ASSERT, so one wrong row does not hide those after it.
        EXPECT_EQ(update::is_allowed_installer_url(c.url), c.installer) << c.url;
        EXPECT_EQ(update::is_allowed_page_url(c.url), c.page) << c.url;
    }
}

}  // namespace
