#pragma once
// A crash report's file in the current folder, opened and written without
// heap memory. The system turns a relative or DOS path into its native form
// on the process heap, which the crash may have damaged; this file builds the
// native path in storage of its own and opens it with NtCreateFile.
#include <windows.h>

#include <cstddef>
#include <string_view>

#include "util/crash_output.h"

namespace logging {

class CrashFile final : public CrashOutput {
public:
    enum class Mode { Replace, Append };

    // Opens `name` (a plain file name in ASCII) in the current folder. A file
    // that cannot be opened leaves the object closed: what it is given is
    // dropped, as a failed stream drops it.
    CrashFile(std::string_view name, Mode mode) noexcept;
    ~CrashFile();
    CrashFile(const CrashFile&) = delete;
    CrashFile& operator=(const CrashFile&) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    // "\n" is stored as CR LF, as a text stream stores it.
    void write(std::string_view bytes) override;
    void flush() override;

private:
    void put(char c);

    // Enough for a few lines at a time; a full buffer is written at once.
    static constexpr size_t kBufferBytes = 1024;

    HANDLE handle_ = nullptr;
    char buffer_[kBufferBytes];
    size_t used_ = 0;
};

}  // namespace logging
