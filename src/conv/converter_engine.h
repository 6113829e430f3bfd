#pragma once
// What the items need of the external converters: one conversion of a file
// by a rule, and the rules with the engine that start-up publishes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "conv/converter_rule.h"

class StatusIO;

namespace conversion_status {
constexpr int32_t Converted = 0;
constexpr int32_t Failed = 1;  // the caller compares the unconverted file
constexpr int32_t Cancelled = 2;
}  // namespace conversion_status

struct ConversionResult {
    int32_t status = conversion_status::Failed;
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
