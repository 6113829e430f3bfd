#pragma once
// What the items need of the external converters: one conversion of a file
// by a rule, and the rules with the engine that start-up publishes.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "conv/converter_rule.h"

class StatusIO;

enum class ConversionStatus : int32_t {
    Converted = 0,
    Failed = 1,  // the caller compares the unconverted file
    Cancelled = 2,
};

struct ConversionResult {
    ConversionStatus status = ConversionStatus::Failed;
    std::filesystem::path output;
    // The output belongs to the converter cache: the caller must not delete it.
    bool inCache = false;
    // Found in the cache without running the command.
    bool fromCache = false;
    std::string errorText;
};

class IConverterEngine {
public:
    virtual ~IConverterEngine() = default;
    // Runs on the thread that analyses the side; blocks until the command ends.
    virtual ConversionResult convert(const std::filesystem::path& source, const ConverterRule& rule,
                                     StatusIO& status) = 0;
};

// Runs converter rules through the process runner and keeps their output in
// a cache folder keyed by the source's content and the command template, so
// equal content is converted once. Safe for conversions at once: each writes
// its own output file and renames it into place.
class ConverterEngine final : public IConverterEngine {
public:
    // Enough for the sides of every pair a window keeps open at once.
    static constexpr size_t kRecentOutputsKept = 16;

    // The most a converter may write: 2 GiB, past which no text can be
    // compared (text_limits::MaxBytes). A converter that writes more is ended.
    static constexpr uint64_t kMaxOutputBytes = uint64_t{2} << 30;

    // A cap of 0 turns pruning off. Pruning spares the last `recentKept`
    // outputs handed out (at least the one just stored). `outputLimit` bounds
    // what one conversion may write (tests give a small one).
    ConverterEngine(std::filesystem::path cacheFolder, uint64_t capBytes, size_t recentKept = kRecentOutputsKept,
                    uint64_t outputLimit = kMaxOutputBytes);

    ConversionResult convert(const std::filesystem::path& source, const ConverterRule& rule, StatusIO& status) override;
    // Deletes the least recently used cache files beyond the cap, never one
    // of the last outputs this engine handed out (the sides of
    // the pairs on screen may still read them). Logs its errors.
    void pruneCache();

    // True when the user asked to stop; the poll keeps the progress window
    // answering while a converter runs.
    static bool cancelTest(StatusIO& status);

    const std::filesystem::path& cacheFolder() const { return cacheFolder_; }
    uint64_t capBytes() const { return capBytes_; }

private:
    void rememberOutput(const std::filesystem::path& cacheFile);

    std::filesystem::path cacheFolder_;
    uint64_t capBytes_;
    size_t recentKept_;
    uint64_t outputLimit_;
    std::mutex recentMutex_;
    std::deque<std::wstring> recentOutputs_;  // file names, newest last
};

// The cap in bytes of a ConvCacheMax setting in MiB; negative counts as 0.
uint64_t converter_cache_cap(int32_t megabytes);
// The "convcache" folder beside the settings file (a UTF-8 path).
std::filesystem::path converter_cache_folder_beside(const std::string& settingsPath);

// Set by start-up on the UI thread while no analysis runs, read by the items
// without a lock.
namespace converters {

// Neither is owned; null withdraws them.
void publish(const std::vector<ConverterRule>* rules, IConverterEngine* engine);
const std::vector<ConverterRule>* publishedRules();
IConverterEngine* publishedEngine();

// While on, files are compared as they are.
void setUnconvertedView(bool on);
bool unconvertedView();

}  // namespace converters
