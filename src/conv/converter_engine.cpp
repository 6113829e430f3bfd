#include "conv/converter_engine.h"

#include <atomic>

namespace converters {
namespace {

std::atomic<const std::vector<ConverterRule>*> rules{nullptr};
std::atomic<IConverterEngine*> engine{nullptr};
std::atomic<bool> unconverted{false};

}  // namespace

void publish(const std::vector<ConverterRule>* newRules, IConverterEngine* newEngine) {
    rules = newRules;
    engine = newEngine;
}

const std::vector<ConverterRule>* publishedRules() {
    return rules;
}

IConverterEngine* publishedEngine() {
    return engine;
}

void setUnconvertedView(bool on) {
    unconverted = on;
}

bool unconvertedView() {
    return unconverted;
}

}  // namespace converters
