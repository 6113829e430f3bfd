#include "platform/windows/http_fetch_win.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/kernel_handle.h"
#include "util/logging.h"
#include "util/program_version.h"
#include "util/str.h"

namespace net {
namespace {

constexpr DWORD kHostNameChars = 256;
constexpr DWORD kUrlPathChars = 1024;
constexpr DWORD kHttpOk = 200;
constexpr DWORD kContentLengthBytes = 64;
// A redirect's target is only shown to say where it led.
constexpr DWORD kLocationBytesLimit = 4096;
constexpr DWORD kOsVersionInfoSize = 276;  // sizeof(RTL_OSVERSIONINFOW)
constexpr DWORD kFirstWindows11Build = 22000;
constexpr USHORT kMachineArm64 = 0xAA64;  // IMAGE_FILE_MACHINE_ARM64
// How often a caller waiting for a text fetch looks whether it was abandoned.
constexpr std::chrono::milliseconds kGiveUpCheckStep{100};

// Warnings that fall silent once the caller has given up on the answer.
class NetLog {
public:
    explicit NetLog(const std::atomic<bool>* quiet) : quiet_(quiet) {}

    bool silenced() const { return quiet_ != nullptr && quiet_->load(); }

    template <typename... Args>
    void warn(logging::FormatAt<std::type_identity_t<Args>...> text, Args&&... args) const {
        if (!silenced())
            logging::log<Args...>(spdlog::level::warn, text.where, text.text, std::forward<Args>(args)...);
    }

private:
    const std::atomic<bool>* quiet_;
};

DWORD os_build_number() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr)
        return 0;
    const auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion"));
    if (rtlGetVersion == nullptr)
        return 0;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = kOsVersionInfoSize;
    if (rtlGetVersion(&info) != 0)
        return 0;
    return info.dwBuildNumber;
}

bool on_arm64_machine() {
    using IsWow64Process2Fn = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    if (kernel32 == nullptr)
        return false;
    const auto isWow64Process2 = reinterpret_cast<IsWow64Process2Fn>(GetProcAddress(kernel32, "IsWow64Process2"));
    USHORT processMachine = 0;
    USHORT nativeMachine = 0;
    return isWow64Process2 != nullptr && isWow64Process2(GetCurrentProcess(), &processMachine, &nativeMachine) &&
           nativeMachine == kMachineArm64;
}

bool past(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::steady_clock::now() >= deadline;
}

// The announced length; 0 when missing or not a decimal number that fits.
uint64_t announced_length(HINTERNET request) {
    std::array<wchar_t, kContentLengthBytes / sizeof(wchar_t)> text{};
    DWORD size = kContentLengthBytes;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                             WINHTTP_NO_HEADER_INDEX))
        return 0;
    uint64_t value = 0;
    const size_t chars = size / sizeof(wchar_t);
    if (chars == 0)
        return 0;
    for (size_t i = 0; i < chars && i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c < L'0' || c > L'9')
            return 0;
        const uint64_t digit = static_cast<uint64_t>(c - L'0');
        if (value > (UINT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

// The target file of a download: deleted when it ends in anything but Ok.
class PartialFile {
public:
    explicit PartialFile(const std::wstring& path) : path_(path) {}
    ~PartialFile() {
        if (handle_) {
            handle_.close();
            DeleteFileW(path_.c_str());
        }
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    bool create() {
        handle_.reset(
            CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(handle_);
    }
    HANDLE get() const { return handle_.get(); }
    // The file is whole: it stays.
    void keep() { handle_.close(); }

private:
    std::wstring path_;
    FileHandle handle_;
};

// The Location header of an answer, in UTF-8; empty when there is none.
std::string redirect_location(HINTERNET request) {
    DWORD bytes = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &bytes,
                        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || bytes == 0 || bytes > kLocationBytesLimit)
        return {};
    std::wstring location(bytes / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(), &bytes,
                             WINHTTP_NO_HEADER_INDEX))
        return {};
    location.resize(bytes / sizeof(wchar_t));
    return str::to_utf8(location);
}

}  // namespace

std::wstring user_agent() {
    std::string text = std::string("Corvanta/") + program_version::kFull;
    const DWORD build = os_build_number();
    if (build != 0) {
        text += build >= kFirstWindows11Build ? " (Windows 11; " : " (Windows 10; ";
        text += "x64";
        if (on_arm64_machine())
            text += "; ARM64 host";
        text += ")";
    }
    return std::wstring(text.begin(), text.end());
}

namespace {

// Opens the session, the connection and the request of a GET, with the
// time-outs of each phase, without sending it.
bool open_request(const std::wstring& url, uint32_t timeoutMs, HttpHandles& handles, const NetLog& log) {
    std::vector<wchar_t> host(kHostNameChars);
    std::vector<wchar_t> path(kUrlPathChars);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = kHostNameChars;
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = kUrlPathChars;
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        log.warn("http: WinHttpCrackUrl failed, error={}", GetLastError());
        return false;
    }

    const std::wstring agent = user_agent();
    handles.session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0));
    if (!handles.session) {
        log.warn("http: WinHttpOpen failed, error={}", GetLastError());
        return false;
    }
    // A redirect would lead past the host checks of whoever chose the URL.
    DWORD redirectPolicy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    if (!WinHttpSetOption(handles.session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirectPolicy,
                          sizeof(redirectPolicy))) {
        log.warn("http: WinHttpSetOption failed, error={}", GetLastError());
        return false;
    }
    const int timeout = static_cast<int>(timeoutMs);
    WinHttpSetTimeouts(handles.session.get(), timeout, timeout, timeout, timeout);
    // The wait for the head of the answer has a time-out of its own, which
    // the four above leave unbounded under Wine.
    DWORD responseTimeout = timeoutMs;
    WinHttpSetOption(handles.session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                     sizeof(responseTimeout));

    handles.connection.reset(WinHttpConnect(handles.session.get(), host.data(), parts.nPort, 0));
    if (!handles.connection) {
        log.warn("http: WinHttpConnect failed, error={}", GetLastError());
        return false;
    }
    const DWORD secure = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    handles.request.reset(WinHttpOpenRequest(handles.connection.get(), L"GET", path.data(), nullptr, WINHTTP_NO_REFERER,
                                             WINHTTP_DEFAULT_ACCEPT_TYPES, secure));
    if (!handles.request) {
        log.warn("http: WinHttpOpenRequest failed, error={}", GetLastError());
        return false;
    }
    return true;
}

// Sends the opened request and receives the head of its answer; true on status 200.
bool send_request(HINTERNET request, const NetLog& log, HttpAnswer* answer) {
    if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request, nullptr)) {
        log.warn("http: request failed, error={}", GetLastError());
        return false;
    }

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        status = 0;
    if (answer != nullptr) {
        answer->status = status;
        answer->location = redirect_location(request);
    }
    if (status != kHttpOk) {
        log.warn("http: HTTP status {}", status);
        return false;
    }
    return true;
}

// One text fetch, shared by the thread that runs it and the caller that
// waits for it until the deadline. The caller may give up while the fetch
// is blocked inside WinHTTP, which under Wine no time-out of its own ends:
// it then closes the request, and the fetch stores and logs nothing more.
struct TextFetch {
    std::mutex mutex;
    std::condition_variable ended;
    // Guarded by the mutex.
    bool done = false;
    bool givenUp = false;
    HINTERNET request = nullptr;  // while the fetch may block in it
    bool requestClosed = false;   // by the caller, who gave up
    std::optional<std::string> body;
    HttpAnswer answer;
    // Set when the caller gave up; silences the fetch's warnings.
    std::atomic<bool> quiet{false};
};

// The body of a 200 answer, at most kTextLimit bytes; nothing on failure
// or once the caller gave up.
std::optional<std::string> fetch_text(const std::wstring& url, TextFetch& fetch, HttpHandles& handles,
                                      HttpAnswer& answer) {
    const NetLog log(&fetch.quiet);
    if (!open_request(url, kTextPhaseTimeoutMs, handles, log))
        return std::nullopt;
    {
        const std::lock_guard lock(fetch.mutex);
        if (fetch.givenUp)
            return std::nullopt;
        fetch.request = handles.request.get();
    }
    if (!send_request(handles.request.get(), log, &answer))
        return std::nullopt;

    std::string body;
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(handles.request.get(), &available))
        return body;
    while (available != 0) {
        if (log.silenced())
            return std::nullopt;
        if (body.size() >= kTextLimit)
            break;
        const size_t wanted = std::min<size_t>(available, kTextLimit - body.size());
        const size_t before = body.size();
        body.resize(before + wanted);
        DWORD read = 0;
        if (!WinHttpReadData(handles.request.get(), body.data() + before, static_cast<DWORD>(wanted), &read)) {
            log.warn("http: read failed, error={}", GetLastError());
            return std::nullopt;
        }
        body.resize(before + read);
        if (read == 0 || !WinHttpQueryDataAvailable(handles.request.get(), &available))
            break;
    }
    return body;
}

void run_text_fetch(const std::shared_ptr<TextFetch>& fetch, const std::wstring& url) {
    HttpHandles handles;
    HttpAnswer answer;
    std::optional<std::string> body;
    try {
        body = fetch_text(url, *fetch, handles, answer);
    } catch (...) {
        body.reset();
    }
    const std::lock_guard lock(fetch->mutex);
    // The caller closed it already; closing it again could close another.
    if (fetch->requestClosed)
        static_cast<void>(handles.request.release());
    fetch->request = nullptr;
    if (!fetch->givenUp) {
        fetch->body = std::move(body);
        fetch->answer = std::move(answer);
    }
    fetch->done = true;
    fetch->ended.notify_all();
}

// The caller stops waiting: a request the fetch may be blocked in is
// closed, which ends the wait where the system lets it.
void give_up(TextFetch& fetch) {
    fetch.quiet.store(true);
    fetch.givenUp = true;
    if (fetch.request != nullptr && !fetch.requestClosed) {
        WinHttpCloseHandle(fetch.request);
        fetch.requestClosed = true;
    }
}

}  // namespace

bool open_get(const std::wstring& url, uint32_t timeoutMs, HttpHandles& handles, const std::atomic<bool>* quiet,
              HttpAnswer* answer) {
    const NetLog log(quiet);
    return open_request(url, timeoutMs, handles, log) && send_request(handles.request.get(), log, answer);
}

std::optional<std::string> http_get_text(const std::wstring& url, const TextFetchLimits& limits, HttpAnswer* answer) {
    const auto deadline = std::chrono::steady_clock::now() + limits.deadline;
    const NetLog log(limits.abandoned);
    const auto fetch = std::make_shared<TextFetch>();
    try {
        std::thread([fetch, url] { run_text_fetch(fetch, url); }).detach();
    } catch (const std::system_error& error) {
        log.warn("http: the fetch could not be started: {}", error.what());
        return std::nullopt;
    }

    std::unique_lock lock(fetch->mutex);
    for (;;) {
        if (fetch->done)
            break;
        if (log.silenced()) {
            give_up(*fetch);
            return std::nullopt;
        }
        if (past(deadline)) {
            give_up(*fetch);
            lock.unlock();
            log.warn("http: no whole answer within {} ms", limits.deadline.count());
            return std::nullopt;
        }
        fetch->ended.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kGiveUpCheckStep));
    }
    if (answer != nullptr)
        *answer = std::move(fetch->answer);
    if (log.silenced())
        return std::nullopt;
    return std::move(fetch->body);
}

DownloadResult http_download_file(const std::wstring& url, const std::wstring& targetPath, DownloadProgress& progress) {
    HttpHandles handles;
    if (!open_get(url, kDownloadPhaseTimeoutMs, handles))
        return DownloadResult::Failed;
    if (progress.cancel.load())
        return DownloadResult::Cancelled;

    const uint64_t announced = announced_length(handles.request.get());
    if (announced > kDownloadLimit) {
        logging::warn("http_download_file: announced {} bytes, limit {}", announced, kDownloadLimit);
        return DownloadResult::TooLarge;
    }
    progress.bytesTotal.store(announced);
    progress.bytesDone.store(0);

    PartialFile file(targetPath);
    if (!file.create()) {
        logging::warn("http_download_file: cannot create the target, error={}", GetLastError());
        return DownloadResult::Failed;
    }
    std::vector<char> buffer(kDownloadChunk);
    if (progress.cancel.load())
        return DownloadResult::Cancelled;
    uint64_t sum = 0;
    for (;;) {
        // A read waits until its whole size arrived: ask for what is there,
        // so a slow server cannot hold off a cancel for a whole piece.
        DWORD available = 0;
        DWORD wanted = static_cast<DWORD>(buffer.size());
        if (WinHttpQueryDataAvailable(handles.request.get(), &available) && available != 0 && available < wanted)
            wanted = available;
        if (progress.cancel.load())
            return DownloadResult::Cancelled;
        DWORD read = 0;
        if (!WinHttpReadData(handles.request.get(), buffer.data(), wanted, &read)) {
            logging::warn("http_download_file: read failed, error={}", GetLastError());
            return DownloadResult::Failed;
        }
        if (read == 0)
            break;
        sum += read;
        if (sum > kDownloadLimit)
            return DownloadResult::TooLarge;
        DWORD written = 0;
        if (!WriteFile(file.get(), buffer.data(), read, &written, nullptr) || written != read) {
            logging::warn("http_download_file: write failed, error={}", GetLastError());
            return DownloadResult::Failed;
        }
        progress.bytesDone.store(sum);
        if (progress.cancel.load())
            return DownloadResult::Cancelled;
    }
    if (announced != 0 && sum != announced) {
        logging::warn("http_download_file: got {} of {} bytes", sum, announced);
        return DownloadResult::Failed;
    }
    if (!FlushFileBuffers(file.get()))
        return DownloadResult::Failed;
    file.keep();
    return DownloadResult::Ok;
}

}  // namespace net
