// The installing program's side of the end-to-end update test: trusts the
// two test roots (server and signing), checks the feed at its built-in
// location, downloads and checks the package, hands it to a copy of the
// given program with /apply-update and exits.
//   end_to_end_driver PROGRAM_EXE SIGNING_ROOT_CER
// Exit codes: 0 handed over, 1 no feed, 2 the download or its check failed,
// 3 the installing copy did not start, 4 a root could not be trusted.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "update/campaign_link.h"
#include "update/product_host.h"
#include "update/update_feed.h"
#include "platform/windows/http_fetch_win.h"
#include "util/str.h"
#include "win/update_installer.h"
#include "win/update_offer_rules.h"

namespace {

bool trust_root(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (der.empty())
        return false;
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (store == nullptr)
        return false;
    const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING,
                                                        reinterpret_cast<const BYTE*>(der.data()),
                                                        static_cast<DWORD>(der.size()), CERT_STORE_ADD_USE_EXISTING,
                                                        nullptr);
    CertCloseStore(store, 0);
    return added != FALSE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // build/wine-run starts a program again only when it never wrote this.
    if (const wchar_t* marker = _wgetenv(L"CORVANTA_TEST_STARTED_MARKER"))
        std::ofstream(std::filesystem::path(marker)) << "started\n";
    if (argc != 3) {
        std::fprintf(stderr, "usage: end_to_end_driver PROGRAM_EXE SIGNING_ROOT_CER\n");
        return 4;
    }
    wchar_t serverRoot[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"CORVANTA_TEST_CA_CERT", serverRoot, MAX_PATH) == 0 || !trust_root(serverRoot) ||
        !trust_root(argv[2]))
        return 4;

    const std::string feedUrl = std::string("https://") + product_site::kHost + product_site::kFeedPath;
    const std::optional<std::string> text = net::http_get_text(str::to_utf16(feedUrl));
    const std::optional<FeedRecord> record = text ? update::parse_feed(*text) : std::nullopt;
    if (!record) {
        std::printf("no feed at %s\n", feedUrl.c_str());
        return 1;
    }
    const UpdateOffer offer = update_ui::offer_from(*record, false);
    std::printf("offered %s from %s\n", offer.version.c_str(), offer.msi_url.c_str());

    auto job = std::make_shared<update_ui::DownloadJob>();
    const std::optional<std::wstring> folder = update_ui::make_download_folder();
    if (!folder)
        return 2;
    job->folder = *folder;
    job->msiPath = *folder + L"\\Corvanta-" + update_ui::version_tag(offer.version) + L"-x64.msi";
    update_ui::run_download(job, str::to_utf16(offer.msi_url), offer.msi_sha256);
    if (!job->succeeded) {
        std::printf("download failed: %s\n", job->error.c_str());
        return 2;
    }
    std::printf("downloaded into %s\n", str::to_utf8(*folder).c_str());
    const std::wstring program = argv[1];
    update_ui::set_helper_source([program] { return program; });
    const InstallerDownload download{job->folder, job->msiPath};
    if (!update_ui::start_apply(download, offer, links::campaign_link(offer.url, LinkSource::UpdateAvailable))) {
        download.discard();
        return 3;
    }
    std::printf("handed over\n");
    return 0;
}
