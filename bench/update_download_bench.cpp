// Times net::http_download_file on one URL: prints "download <seconds>" for
// the best of the runs and leaves the last copy at the target path. The CA
// named by CORVANTA_TEST_CA_CERT (DER) is trusted first.
//   update_download_bench <url> <target path> <runs>
#include <windows.h>
#include <wincrypt.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/windows/http_fetch_win.h"
#include "util/str.h"

namespace {

// Adds a test CA to the machine-wide Root store, then downloads one URL repeatedly and prints the
// shortest time. main starts no download until the certificate is in the store, and it stops at
// the first download that fails. Exit code 2 means the setup was refused, 1 a failed download and
// 0 that a time was printed.
bool trust_ca(const char* derPath) {
    std::ifstream in(derPath, std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (der.empty() || store == nullptr)
        return false;
    // Writing to the local machine's Root store needs administrator rights.
    // CERT_STORE_ADD_USE_EXISTING lets a later run succeed when the certificate is already there.
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                        reinterpret_cast<const BYTE*>(der.data()),
                                                        static_cast<DWORD>(der.size()), CERT_STORE_ADD_USE_EXISTING,
                                                        nullptr);
    CertCloseStore(store, 0);
    return added != FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    const char* ca = std::getenv("CORVANTA_TEST_CA_CERT");
    if (argc != 4 || ca == nullptr || !trust_ca(ca)) {
        std::fputs("usage: update_download_bench <url> <target> <runs>, with CORVANTA_TEST_CA_CERT set\n", stderr);
        return 2;
    }
    const std::wstring url = str::to_utf16(argv[1]);
    const std::wstring target = str::to_utf16(argv[2]);
    const int runs = std::atoi(argv[3]);
    // Negative means no run has finished, so the first time is taken whatever it is: 2.0, 1.5 and
    // 1.8 seconds leave 1.5.
    double best = -1;
    for (int run = 0; run < runs; ++run) {
        // Deleted before the clock starts, so removing the old copy is not timed. A missing file
        // on the first run is fine.
        DeleteFileW(target.c_str());
        net::DownloadProgress progress;
        const auto start = std::chrono::steady_clock::now();
        const net::DownloadResult result = net::http_download_file(url, target, progress);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != net::DownloadResult::Ok) {
            std::fprintf(stderr, "download failed: result %d\n", static_cast<int>(result));
            return 1;
        }
        if (best < 0 || seconds < best)
            best = seconds;
    }
    std::printf("download %.3f\n", best);
    return 0;
}
