/*
 * Turns the environment variables of the test run into server URLs and file paths, and makes the
 * test certificate trusted. The constructor reads everything once and sets ready_ as its last
 * step, so callers check ready() before using the rest. serveFile and requests never contact a
 * server: one writes into the served folder, the other reads the log file.
 */
#include "update/https_test_server.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/temp_folder.h"
#include "util/str.h"

namespace testing_support {
namespace {

// Must equal the period the servers use. Since 251 is prime, a lost or repeated block shifts the
// pattern: 4096 bytes move it by 80, which a comparison notices.
constexpr int kPatternPeriod = 251;

// An unset variable and an empty one give the same result, and getenv's null never reaches
// std::string.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::wstring localhost_url(const std::string& port, const std::string& path) {
    return str::to_utf16("https://localhost:" + port + path);
}

}  // namespace

bool trust_test_ca(const std::wstring& derPath) {
    const std::string der = read_file(std::filesystem::path(derPath));
    if (der.empty())
        return false;
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (store == nullptr)
        return false;
    // USE_EXISTING makes adding a certificate that is already in the store succeed, so repeated
    // runs pass. The encoding given accepts DER bytes, not PEM text.
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                        reinterpret_cast<const BYTE*>(der.data()),
                                                        static_cast<DWORD>(der.size()),
                                                        CERT_STORE_ADD_USE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    return added != FALSE;
}

HttpsTestServer::HttpsTestServer()
    : port_(env("CORVANTA_TEST_HTTPS_PORT")),
      otherPort_(env("CORVANTA_TEST_HTTPS_OTHER_PORT")),
      untrustedPort_(env("CORVANTA_TEST_HTTPS_UNTRUSTED_PORT")),
      closedPort_(env("CORVANTA_TEST_CLOSED_PORT")),
      silentPort_(env("CORVANTA_TEST_SILENT_PORT")),
      root_(str::to_utf16(env("CORVANTA_TEST_HTTPS_ROOT"))),
      log_(str::to_utf16(env("CORVANTA_TEST_HTTPS_LOG"))) {
    // Only the main port and the served folder are required. Another port left unset shows up
    // later, as a URL with nothing after the colon.
    if (port_.empty() || root_.empty()) {
        // ADD_FAILURE records the failure but does not throw, so the object still gets built, with
        // ready_ false.
        ADD_FAILURE() << "no test HTTPS server: run through with_https_server.py";
        return;
    }
    const std::wstring ca = str::to_utf16(env("CORVANTA_TEST_CA_CERT"));
    if (!trust_test_ca(ca)) {
        ADD_FAILURE() << "the test CA could not be trusted";
        return;
    }
    ready_ = true;
}

std::wstring HttpsTestServer::url(const std::string& path) const { return localhost_url(port_, path); }
std::wstring HttpsTestServer::otherUrl(const std::string& path) const { return localhost_url(otherPort_, path); }
std::wstring HttpsTestServer::untrustedUrl(const std::string& path) const {
    return localhost_url(untrustedPort_, path);
}
std::wstring HttpsTestServer::closedPortUrl(const std::string& path) const {
    return localhost_url(closedPort_, path);
}
std::wstring HttpsTestServer::silentPortUrl(const std::string& path) const {
    return localhost_url(silentPort_, path);
}
std::string HttpsTestServer::urlUtf8(const std::string& path) const { return "https://localhost:" + port_ + path; }

void HttpsTestServer::serveFile(const std::string& name, const std::string& bytes) const {
    write_file(std::filesystem::path(root_) / std::filesystem::path(str::to_utf16(name)), bytes);
}

std::vector<std::string> HttpsTestServer::requests() const {
    std::vector<std::string> lines;
    // Reads the whole log again on each call, so a later call also returns the requests made in
    // between.
    std::istringstream text(read_file(std::filesystem::path(log_)));
    for (std::string line; std::getline(text, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::string pattern_bytes(size_t count) {
    std::string bytes(count, '\0');
    // Byte 250 is 250 and byte 251 starts again at 0. Values above 127 may turn negative as char
    // but keep their bits, so comparing with received bytes works.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(i % kPatternPeriod);
    return bytes;
}

}  // namespace testing_support
