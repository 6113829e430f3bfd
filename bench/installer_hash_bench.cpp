// Times the SHA-256 of an installer package as the update check computes it
// (the locked file read in 256 KiB pieces into libsodium).
// usage: installer_hash_bench FILE
// Prints "sha256 <digits>" and "seconds <s>".
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/windows/installer_trust_win.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: installer_hash_bench FILE\n");
        return 2;
    }
    update::LockedFile file;
    if (!file.open(argv[1]))
        return 1;
    const auto start = std::chrono::steady_clock::now();
    const std::string digest = update::sha256_hex(file);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    if (digest.empty())
        return 1;
    std::printf("sha256 %s\nseconds %.3f\n", digest.c_str(), seconds.count());
    return 0;
}
