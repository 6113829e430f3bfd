/*
 * Maps progress within steps onto a bar of 1000 units. setStep and progress compute a position
 * from stepIndex, stepWidth and baseOffset, and progress never moves the bar back. replan changes
 * the offset and width so that the remaining steps share what is left.
 */
#include "util/status_io.h"

#include <algorithm>

StatusIO::StatusIO(int16_t steps) : stepCount(std::max<int>(steps, 1)), stepWidth(1000 / stepCount) {}

void StatusIO::setStep(std::string_view) {
    stepPermille = 0;
    if (stepIndex + 1 < stepCount)
        ++stepIndex;
    const int start = stepIndex * stepWidth + baseOffset;
    if (start > barPosition || start == 0)
        barPosition = start;
}

bool StatusIO::progress(int total_, int done_) {
    int permille = 1000;
    // An empty total counts as a finished step; the 64-bit product cannot overflow.
    if (total_ > 0)
        permille = static_cast<int>(std::min<int64_t>(1000, int64_t{std::max(done_, 0)} * 1000 / total_));
    const int position = stepWidth * stepIndex + permille * stepWidth / 1000 + baseOffset;
    stepPermille = permille;
    barPosition = std::max(barPosition, position);
    return poll();
}

bool StatusIO::step() {
    ++done;
    return progress(total, done);
}

void StatusIO::replan(int16_t count) {
    const int k = std::max(stepIndex, 0);
    // A plan with no step left from the current one would divide by zero:
    // keep at least the current step.
    const int n = std::max<int>(count, k + 1);
    stepCount = n;
    // With the bar at 500 at the start of step index 1, replan(4) gives offset (2000 - 1000) / 3 =
    // 333 and width 667 / 4 = 166, so the step starts at 499, about where the bar stands.
    baseOffset = std::max(0, (n * barPosition - stepPermille - k * 1000) / (n - k));
    stepWidth = (1000 - baseOffset) / n;
}

void StatusIO::planSteps(int16_t extra) {
    const auto n = static_cast<int16_t>(stepIndex + extra);
    if (n != stepCount)
        replan(n);
}

void StatusIO::addStep() {
    replan(static_cast<int16_t>(stepCount + 1));
}

void StatusIO::nextStep() {
    if (stepIndex + 1 < stepCount)
        ++stepIndex;
}

NullStatusIO& NullStatusIO::instance() {
    static NullStatusIO status;
    return status;
}
