#pragma once
// A stand-in for the programs the shell starts for help pages, text files
// and reports: the recorder program (launch_recorder.exe) is registered in
// the tests' Wine prefix as the program of .htm, .html, .txt and .json files.
// Started by the shell, it appends its command line to the file named by
// CORVANTA_LAUNCH_RECORD (children inherit it) and ends; no real viewer runs.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

inline constexpr wchar_t kLaunchRecordVariable[] = L"CORVANTA_LAUNCH_RECORD";
// The extensions the recorder answers for.
inline constexpr const wchar_t* kRecordedExtensions[] = {L".htm", L".html", L".txt", L".json"};

// Registers the recorder under HKLM\Software\Classes (the only classes root
// Wine's shell honours for this), keeping the program each extension named
// before; false with the failing call's code logged to standard error.
// Idempotent.
bool register_launch_recorder(const std::wstring& recorderExe);
// Gives each extension back the program it named before, and removes the
// recorder's class: the prefix is shared with ./run.sh, whose user would
// otherwise find .txt files opened by the recorder. Idempotent.
bool unregister_launch_recorder();

// The recorder registered while it lives.
class LaunchRecorderRegistration {
public:
    explicit LaunchRecorderRegistration(const std::wstring& recorderExe);
    ~LaunchRecorderRegistration();
    LaunchRecorderRegistration(const LaunchRecorderRegistration&) = delete;
    LaunchRecorderRegistration& operator=(const LaunchRecorderRegistration&) = delete;

    bool registered() const { return registered_; }

private:
    bool registered_;
};

// While it lives, launches are recorded into a file of its own folder.
class LaunchRecord {
public:
    LaunchRecord();
    ~LaunchRecord();
    LaunchRecord(const LaunchRecord&) = delete;
    LaunchRecord& operator=(const LaunchRecord&) = delete;

    // The command lines recorded so far, one per launch.
    std::vector<std::string> lines() const;
    // Waits until at least `count` launches were recorded; the lines then.
    std::vector<std::string> waitForLines(size_t count, DWORD timeoutMs = 20000) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path file_;
};

}  // namespace testing_support
