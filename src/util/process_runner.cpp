#include "util/process_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "util/kernel_handle.h"
#include "util/logging.h"
#include "util/program_search.h"
#include "util/str.h"
#include "util/win_error.h"
#include "util/windows_error.h"

namespace proc {
namespace {

// One read of a pipe; large reads keep a big output from costing a call per page.
constexpr DWORD kReadChunk = 1024 * 1024;
// The pipe's buffer, so the child is not held up by every read.
constexpr DWORD kPipeBufferSize = 1024 * 1024;
// How long a killed process may take to be gone before the runner moves on.
constexpr DWORD kKillWaitMs = 10000;
// How long the readers may take to end once the child and its job are gone;
// a reader whose pipe a process outside the job still holds is then left
// behind, so the run never waits on it for longer.
constexpr DWORD kReaderEndWaitMs = 10000;
// How long leaving a reader behind waits for a store it is in the middle of.
constexpr DWORD kStoreWaitMs = 2000;
// Characters CommandLineToArgvW or cmd treat specially outside quotes.
constexpr wchar_t kCharsNeedingQuotes[] = L" \t\n\v\"&|<>^()%!,;=";

// What one reader thread works on. The thread and the run share it, so a
// reader that the run leaves behind still owns its pipe, buffer and file
// handle, and nothing it touches is freed under it.
struct PipeReader {
    FileHandle pipe;
    size_t limit = SIZE_MAX;
    // Held by the thread while it stores a chunk, and by the run while it
    // leaves the reader behind.
    std::timed_mutex guard;
    // Set by the run that ends without this reader; seen under `guard`, after
    // which the thread stores nothing more.
    std::atomic<bool> abandoned{false};
    // The fields below are the thread's until it has ended or been abandoned
    // under `guard`.
    std::string text;
    FileHandle file;  // the reader's own handle of the output file; when open, bytes go there
    uint64_t fileLimit = UINT64_MAX;
    uint64_t fileBytes = 0;
    // Set once the child wrote past fileLimit; the run then ends the child.
    std::atomic<bool> overLimit{false};
    bool truncated = false;
    bool fileFailed = false;
    WinError fileError;
};

// A reader thread and the run's share of its reader.
struct RunningReader {
    explicit RunningReader(const char* name) : name(name) {}

    const char* name;  // of the output, for the log
    std::shared_ptr<PipeReader> reader = std::make_shared<PipeReader>();
    KernelHandle thread;
    // False for a reader left behind while it was storing: its fields stay its own.
    bool readable = true;
};

void keep_in_memory(PipeReader& reader, const char* bytes, size_t count) {
    if (reader.truncated)
        return;
    const size_t room = reader.limit - std::min(reader.limit, reader.text.size());
    const size_t taken = std::min(room, count);
    try {
        reader.text.append(bytes, taken);
    } catch (const std::bad_alloc&) {
        // Too much to hold: keep draining so the child is not blocked.
        reader.truncated = true;
    }
    if (taken < count)
        reader.truncated = true;
}

void write_to_file(PipeReader& reader, const char* bytes, DWORD count) {
    if (reader.fileFailed || reader.overLimit.load())
        return;
    const uint64_t room = reader.fileLimit - reader.fileBytes;
    if (count > room) {
        count = static_cast<DWORD>(room);
        reader.overLimit.store(true);
    }
    reader.fileBytes += count;
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(reader.file.get(), bytes, count, &written, nullptr) || written == 0) {
            reader.fileFailed = true;
            reader.fileError = WinError::fromLastError();
            return;
        }
        bytes += written;
        count -= written;
    }
}

// The thread's parameter is its own share of the reader, which it frees.
DWORD WINAPI read_pipe(void* parameter) noexcept {
    const std::unique_ptr<std::shared_ptr<PipeReader>> share(static_cast<std::shared_ptr<PipeReader>*>(parameter));
    PipeReader& reader = **share;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kReadChunk]);
    if (!buffer)
        return 1;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(reader.pipe.get(), buffer.get(), kReadChunk, &got, nullptr) || got == 0)
            break;
        const std::lock_guard<std::timed_mutex> lock(reader.guard);
        if (reader.abandoned.load())
            break;
        if (reader.file)
            write_to_file(reader, buffer.get(), got);
        else
            keep_in_memory(reader, buffer.get(), got);
    }
    return 0;
}

// 0, or the error that kept the thread from starting.
DWORD start_reader(RunningReader& running) {
    std::unique_ptr<std::shared_ptr<PipeReader>> share(new (std::nothrow) std::shared_ptr<PipeReader>(running.reader));
    if (!share)
        return ERROR_NOT_ENOUGH_MEMORY;
    running.thread.reset(CreateThread(nullptr, 0, read_pipe, share.get(), 0, nullptr));
    if (!running.thread)
        return GetLastError();
    static_cast<void>(share.release());  // the thread's now
    return 0;
}

// The reader stores nothing more. When it is not storing at the moment (or
// ends its store in time), its file handle is closed at once, so the file is
// the caller's alone again, and what it stored may be read.
void abandon(RunningReader& running) {
    PipeReader& reader = *running.reader;
    reader.abandoned.store(true);
    std::unique_lock<std::timed_mutex> lock(reader.guard, std::chrono::milliseconds(kStoreWaitMs));
    running.readable = lock.owns_lock();
    if (running.readable)
        reader.file.reset();
    logging::warn("ProcessRunner: {} is still held open by a process outside the run; stopped reading it",
                  running.name);
}

// The attribute list that limits what the child inherits to its own handles.
class InheritedHandleList {
public:
    explicit InheritedHandleList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        initialised_ = true;
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr))
            list_ = list;
    }
    ~InheritedHandleList() {
        if (initialised_)
            DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()));
    }
    InheritedHandleList(const InheritedHandleList&) = delete;
    InheritedHandleList& operator=(const InheritedHandleList&) = delete;

    // Null when the list could not be built.
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    bool initialised_ = false;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

KernelHandle make_kill_on_close_job() {
    KernelHandle job(CreateJobObjectW(nullptr, nullptr));
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        // Without the limit the child is still ended through the job or directly.
        SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    }
    return job;
}

// An inheritable pipe whose read end stays with the runner.
bool make_output_pipe(FileHandle& readEnd, FileHandle& writeEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, kPipeBufferSize))
        return false;
    readEnd.reset(read);
    writeEnd.reset(write);
    return SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0) != FALSE;
}

FileHandle open_null(DWORD access) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return FileHandle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool all_signalled(const std::vector<HANDLE>& handles, DWORD waitMs) {
    if (handles.empty())
        return true;
    return WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, waitMs) == WAIT_OBJECT_0;
}

// The child wrote more than the caller allows, into the file or elsewhere.
bool over_limit(const PipeReader& output, const Options& options) {
    return output.overLimit.load() || (options.overLimitTest && options.overLimitTest());
}

// Ends the child and everything of its job.
void kill_all(HANDLE job, HANDLE process) {
    if (job != nullptr)
        TerminateJobObject(job, kKilledExitCode);
    TerminateProcess(process, kKilledExitCode);
    WaitForSingleObject(process, kKillWaitMs);
}

// Once the job is gone, a reader still blocked belongs to a process outside
// the job that holds the pipe: its reads are cancelled until it gives up, and
// after kReaderEndWaitMs it is left behind.
void finish_readers(const std::vector<RunningReader*>& readers,
                    const std::function<void(HANDLE readerThread)>& interrupt) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReaderEndWaitMs);
    for (;;) {
        std::vector<RunningReader*> blocked;
        std::vector<HANDLE> running;
        for (RunningReader* reader : readers)
            if (WaitForSingleObject(reader->thread.get(), 0) != WAIT_OBJECT_0) {
                blocked.push_back(reader);
                running.push_back(reader->thread.get());
            }
        if (running.empty())
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            for (RunningReader* reader : blocked)
                abandon(*reader);
            return;
        }
        for (HANDLE thread : running) {
            if (interrupt)
                interrupt(thread);
            else
                CancelSynchronousIo(thread);
        }
        all_signalled(running, kWaitStepMs);
    }
}

// The child could not be started: why, also in the log with the command.
Result launch_failed(Result result, const Options& options, std::string why) {
    result.errorText = std::move(why);
    logging::warn("ProcessRunner: launch failed: {} ({})", str::to_utf8(options.commandLine), result.errorText);
    return result;
}

}  // namespace

Result run(const Options& options) {
    Result result;
    if (options.commandLine.empty()) {
        result.errorText = "empty command line";
        return result;
    }
    // Named to CreateProcessW, which would otherwise look in the current
    // folder first, and written as the command line's first word, which cmd
    // reads again to run a batch file.
    const FoundProgram program = find_program(options.commandLine);
    if (program.path.empty())
        return launch_failed(std::move(result), options,
                             WinError::fromCode(program.error).text + " (" + program.where + ")");
    // cmd expands '%' in the path of the batch file it runs, quoted or not.
    if (is_batch_file(program.path) && program.path.find(L'%') != std::wstring::npos)
        return launch_failed(std::move(result), options,
                             WinError::fromCode(ERROR_BAD_PATHNAME).text + " (the batch file \"" +
                                 str::to_utf8(program.path) + "\" holds '%', which cmd would change)");
    const std::wstring startedLine = command_line_for(program.path, options.commandLine);

    KernelHandle job = make_kill_on_close_job();

    RunningReader output("standard output");
    RunningReader error("standard error");
    FileHandle outputWrite;
    FileHandle errorWrite;
    const bool pipeOutput = options.captureStandardOutput || options.standardOutputFile != nullptr;
    if (pipeOutput && !make_output_pipe(output.reader->pipe, outputWrite)) {
        result.errorText = "stdout pipe: " + WinError::fromLastError().text;
        return result;
    }
    if (options.captureStandardError && !make_output_pipe(error.reader->pipe, errorWrite)) {
        result.errorText = "stderr pipe: " + WinError::fromLastError().text;
        return result;
    }
    // The reader writes through a handle of its own, which stays valid
    // whatever the caller does with its own once the run has returned.
    if (options.standardOutputFile != nullptr) {
        HANDLE own = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), options.standardOutputFile, GetCurrentProcess(), &own, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            result.errorText = "output file: " + WinError::fromLastError().text;
            return result;
        }
        output.reader->file.reset(own);
        output.reader->fileLimit = options.standardOutputFileLimit;
    }
    FileHandle nullInput = open_null(GENERIC_READ);
    FileHandle nullOutput;
    if (!pipeOutput || !options.captureStandardError)
        nullOutput = open_null(GENERIC_WRITE);
    if (!nullInput || ((!pipeOutput || !options.captureStandardError) && !nullOutput)) {
        result.errorText = "NUL: " + WinError::fromLastError().text;
        return result;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullInput.get();
    startup.StartupInfo.hStdOutput = pipeOutput ? outputWrite.get() : nullOutput.get();
    startup.StartupInfo.hStdError = options.captureStandardError ? errorWrite.get() : nullOutput.get();
    // The child inherits its three standard handles and nothing else, so it
    // never holds a pipe of another run going on at the same time.
    std::vector<HANDLE> inherited{startup.StartupInfo.hStdInput};
    for (HANDLE h : {startup.StartupInfo.hStdOutput, startup.StartupInfo.hStdError})
        if (std::find(inherited.begin(), inherited.end(), h) == inherited.end())
            inherited.push_back(h);
    InheritedHandleList handleList(inherited);
    if (handleList.get() == nullptr) {
        result.errorText = "handle list: " + WinError::fromLastError().text;
        return result;
    }
    startup.lpAttributeList = handleList.get();

    std::vector<wchar_t> commandLine(startedLine.begin(), startedLine.end());
    commandLine.push_back(L'\0');
    PROCESS_INFORMATION started{};
    const DWORD flags = CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT;
    if (!CreateProcessW(program.path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        options.workingFolder.empty() ? nullptr : options.workingFolder.c_str(), &startup.StartupInfo,
                        &started))
        return launch_failed(std::move(result), options, WinError::fromLastError().text);
    KernelHandle process(started.hProcess);
    KernelHandle mainThread(started.hThread);
    if (job && !AssignProcessToJobObject(job.get(), process.get())) {
        logging::warn("ProcessRunner: AssignProcessToJobObject failed: {}", WinError::fromLastError().text);
        job.reset();
    }
    ResumeThread(mainThread.get());
    mainThread.reset();
    // Only the child holds the write ends now, so the reads end when it is gone.
    outputWrite.reset();
    errorWrite.reset();
    nullInput.reset();
    nullOutput.reset();

    std::vector<RunningReader*> readers;
    if (pipeOutput)
        readers.push_back(&output);
    if (options.captureStandardError) {
        error.reader->limit = kStandardErrorLimit;
        readers.push_back(&error);
    }
    for (RunningReader* reader : readers) {
        if (const DWORD failure = start_reader(*reader); failure != 0) {
            kill_all(job.get(), process.get());
            job.reset();
            readers.erase(std::find(readers.begin(), readers.end(), reader), readers.end());
            finish_readers(readers, options.interruptReader);
            throw WindowsError(WinError::fromCode(failure), "reader thread");
        }
    }

    // Until the child has ended and both outputs are read: a process the
    // child left behind with its output keeps the run waiting, but never past
    // the time-out or a cancel.
    std::vector<HANDLE> awaited{process.get()};
    for (RunningReader* reader : readers)
        awaited.push_back(reader->thread.get());
    const auto startTime = std::chrono::steady_clock::now();
    const auto timeout = std::chrono::milliseconds(options.timeoutMs);
    bool killed = false;
    while (!all_signalled(awaited, kWaitStepMs)) {
        bool cancelled = false;
        try {
            cancelled = options.cancelTest && options.cancelTest();
        } catch (...) {
            // No reader stores anything once the exception has left.
            kill_all(job.get(), process.get());
            job.reset();
            finish_readers(readers, options.interruptReader);
            throw;
        }
        if (cancelled)
            result.status = RunStatus::Cancelled;
        else if (over_limit(*output.reader, options))
            result.status = RunStatus::OutputLimit;
        else if (std::chrono::steady_clock::now() - startTime >= timeout)
            result.status = RunStatus::TimedOut;
        else
            continue;
        kill_all(job.get(), process.get());
        killed = true;
        break;
    }
    // Closing the job ends whatever the child left running in it.
    job.reset();
    finish_readers(readers, options.interruptReader);

    if (killed) {
        result.exitCode = kKilledExitCode;
    } else {
        DWORD exitCode = 0;
        GetExitCodeProcess(process.get(), &exitCode);
        result.exitCode = static_cast<int32_t>(exitCode);
        result.status = exitCode == 0 ? RunStatus::ExitedZero : RunStatus::ExitedNonZero;
        // A child that ended before the bound was seen still passed it.
        if (output.reader->overLimit.load())
            result.status = RunStatus::OutputLimit;
    }
    if (output.readable) {
        PipeReader& reader = *output.reader;
        if (options.captureStandardOutput && options.standardOutputFile == nullptr) {
            result.standardOutput = std::move(reader.text);
            result.standardOutputTruncated = reader.truncated;
        }
        result.outputFileFailed = reader.fileFailed;
        if (reader.fileFailed)
            result.outputFileError = reader.fileError.text;
    }
    if (options.captureStandardError && error.readable)
        result.standardError = std::move(error.reader->text);
    return result;
}

std::wstring quote_arg(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(kCharsNeedingQuotes) == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') {
            ++backslashes;
            ++i;
        }
        if (i == argument.size()) {
            // Doubled, so the closing quote stays a quote.
            quoted.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
            quoted.push_back(L'"');
        } else {
            quoted.append(backslashes, L'\\');
            quoted.push_back(argument[i]);
        }
    }
    quoted.push_back(L'"');
    return quoted;
}

}  // namespace proc
