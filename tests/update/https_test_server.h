#pragma once
// The loopback HTTPS servers that with_https_server.py runs beside each test
// process, as the tests see them: their URLs, the folder they serve files
// from and the log of the requests they received.
#include <string>
#include <vector>

namespace testing_support {

class HttpsTestServer {
public:
    // Reads the wrapper's environment and adds its test CA to the Wine
    // prefix's trusted roots; fails the test when either is missing.
    HttpsTestServer();

    // "https://localhost:<port><path>" on the main server.
    std::wstring url(const std::string& path) const;
    std::wstring otherUrl(const std::string& path) const;
    std::wstring untrustedUrl(const std::string& path) const;
    std::wstring closedPortUrl(const std::string& path) const;
    // A port that accepts connections and never says a word.
    std::wstring silentPortUrl(const std::string& path) const;
    std::string urlUtf8(const std::string& path) const;

    // Writes a file that the main server serves as /files/<name>.
    void serveFile(const std::string& name, const std::string& bytes) const;

    // One entry per request so far: "<server> <path> <user agent>".
    std::vector<std::string> requests() const;

    bool ready() const { return ready_; }

private:
    bool ready_ = false;
    std::string port_;
    std::string otherPort_;
    std::string untrustedPort_;
    std::string closedPort_;
    std::string silentPort_;
    std::wstring root_;
    std::wstring log_;
};

// Adds the test CA (a DER file) to the LocalMachine Root store of the Wine
// prefix, where WinHTTP trusts it; it stays there for later runs.
bool trust_test_ca(const std::wstring& derPath);

// Bytes the servers send for /bytes/<n>: byte i is i % 251.
std::string pattern_bytes(size_t count);

}  // namespace testing_support
