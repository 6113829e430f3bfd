#pragma once
// A status for tests: shows its steps (and records their texts) and asks to
// stop once more than `stopAfter` units are done; never when negative.
#include <string>
#include <vector>

#include "util/status_io.h"

class ScriptedStatus final : public StatusIO {
public:
    explicit ScriptedStatus(int stopAfter = -1) : stopAfter_(stopAfter) {}

    bool poll() override { return stopAfter_ >= 0 && done > stopAfter_; }
    bool isLive() override { return true; }
    bool aborted() override { return poll(); }
    void setStepString(const std::string& text) override {
        texts.push_back(text);
        StatusIO::setStepString(text);
    }

    std::vector<std::string> texts;

private:
    int stopAfter_;
};
