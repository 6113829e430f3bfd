#pragma once
// A status that records when each step of an analysis began, so the
// benchmark can time the phases of ItemSelection::analyze.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/status_io.h"

class TimingStatusIO final : public StatusIO {
public:
    struct Event {
        int64_t tick = 0;  // performance counter
        std::string text;
    };

    void setStep(std::string_view text) override;
    bool poll() override { return false; }
    void setStepString(const std::string& text) override { setStep(text); }
    bool isLive() override { return true; }
    bool progress(int, int) override { return false; }
    bool aborted() override { return false; }

    const std::vector<Event>& events() const { return events_; }

private:
    std::vector<Event> events_;
};

namespace bench {

// Milliseconds of the phases of one analysis.
struct AnalysisPhases {
    double scanLeft = 0;
    double scanRight = 0;
    double match = 0;
};

// From the step events of an analysis that ran from tick `start` to `end`:
// scan-left from "analyzing left" to "analyzing both" (or "analyzing right"),
// scan-right from there to "comparing", match from "comparing" to the end (the
// whole analysis without a "comparing" step). A missing bound gives 0.
AnalysisPhases analysis_phases(const std::vector<TimingStatusIO::Event>& events, int64_t start, int64_t end,
                               int64_t ticksPerSecond);

int64_t performance_ticks();
int64_t performance_frequency();

}  // namespace bench
