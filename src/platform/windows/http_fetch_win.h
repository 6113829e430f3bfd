#pragma once
// A small blocking HTTPS client over WinHTTP: the update feed as text, and
// installer packages downloaded into a new file with progress and
// cancellation. Called on worker threads only. Failures are return values,
// each logged once at warning level with the Windows error code.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "util/unique_handle.h"

namespace net {

// The most a download may announce or receive.
inline constexpr uint64_t kDownloadLimit = 0x4000000;
// The most of a text answer that is kept; the rest is dropped unread.
inline constexpr size_t kTextLimit = 65536;
// A download is read and written in pieces of this size.
inline constexpr size_t kDownloadChunk = 65536;
// WinHTTP's time-outs per phase (resolve, connect, send, receive).
inline constexpr uint32_t kTextPhaseTimeoutMs = 8000;
inline constexpr uint32_t kDownloadPhaseTimeoutMs = 30000;
// A text fetch ends by then, from the connection to the last byte, however
// slowly its answer trickles in or however long the server stays silent:
// the caller waits no longer, and closes the request.
inline constexpr std::chrono::milliseconds kTextDeadline{20000};

struct WinHttpHandleTraits {
    using Handle = HINTERNET;
    static Handle invalid() noexcept { return nullptr; }
    static bool close(Handle handle) noexcept { return WinHttpCloseHandle(handle) != FALSE; }
};
using WinHttpHandle = UniqueHandle<WinHttpHandleTraits>;

// The three handles of one request. Members end in reverse order: the
// request first, then the connection, then the session.
struct HttpHandles {
    WinHttpHandle session;
    WinHttpHandle connection;
    WinHttpHandle request;
};

// Shared between a download and the thread that shows its progress.
struct DownloadProgress {
    std::atomic<uint64_t> bytesDone{0};
    std::atomic<uint64_t> bytesTotal{0};  // announced length, 0 when none
    std::atomic<bool> cancel{false};
};

enum class DownloadResult : int {
    Ok = 0,  // the whole body is in the file and flushed
    Failed = 1,
    TooLarge = 2,
    Cancelled = 3,
};

// How a text fetch is bounded. Once `abandoned` is set (by whoever gave up
// waiting for the answer) the fetch returns within a tenth of a second and
// logs nothing more.
struct TextFetchLimits {
    std::chrono::milliseconds deadline = kTextDeadline;
    const std::atomic<bool>* abandoned = nullptr;
};

// "Corvanta/<version> (Windows 10; x64)", with "; ARM64 host" on an ARM64
// machine and "Windows 11" from build 22000; without the brackets when the
// build is unknown.
std::wstring user_agent();

// What a server answered, to say why a fetch gave nothing: an answer that
// came but was refused is no sign of being offline.
struct HttpAnswer {
    uint32_t status = 0;   // the HTTP status received; 0 when no answer came
    std::string location;  // where a redirect pointed (UTF-8), when it said
};

// Opens, sends and receives the head of a GET request; true on status 200.
// The handles are filled as far as they were opened, also on failure.
// Redirects are never followed: they end as their 3xx status. `answer`, when
// given, receives what the server answered.
bool open_get(const std::wstring& url, uint32_t timeoutMs, HttpHandles& handles,
              const std::atomic<bool>* quiet = nullptr, HttpAnswer* answer = nullptr);

// The body of a 200 answer, at most kTextLimit bytes; nothing on failure,
// past the deadline or once abandoned. The request runs on a thread of its
// own, which is left to end by itself when the caller stops waiting.
std::optional<std::string> http_get_text(const std::wstring& url, const TextFetchLimits& limits = {},
                                         HttpAnswer* answer = nullptr);

// Downloads into a new file (an existing one is never touched). Anything
// but Ok leaves no file behind.
DownloadResult http_download_file(const std::wstring& url, const std::wstring& targetPath, DownloadProgress& progress);

}  // namespace net
