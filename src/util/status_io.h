#pragma once
// Progress and abort reporting of long operations: one bar of 1000 units split
// into steps, each reported in per mille; every report answers whether to stop.
#include <cstdint>
#include <string>
#include <string_view>

class StatusIO {
public:
    explicit StatusIO(int16_t steps = 1);
    virtual ~StatusIO() = default;

    // Starts the next step (the last step is never passed) with its description.
    virtual void setStep(std::string_view text);
    // Lets the implementation do pending work; true when the operation is to stop.
    virtual bool poll() = 0;
    virtual void setStepString(const std::string& text) { setStep(text); }
    // True when step texts are shown or recorded; callers compose them only then.
    virtual bool isLive() = 0;
    // How far the current step is; true when the operation is to stop.
    virtual bool progress(int total, int done);
    virtual bool aborted() = 0;
    // One more unit of the count in `total` / `done`.
    virtual bool step();

    // Re-planning while an operation runs: the steps from the current one on
    // share what is left of the bar.
    void replan(int16_t count);
    void planSteps(int16_t extra);
    void addStep();
    void nextStep();

    int stepCount;
    int stepWidth;
    int barPosition = 0;
    int stepPermille = 0;
    int baseOffset = 0;
    int stepIndex = -1;
    int total = 0;
    int done = 0;
};

// The silent status for work nobody watches. Shared by every thread, so it
// keeps no counts at all.
class NullStatusIO final : public StatusIO {
public:
    static NullStatusIO& instance();

    void setStep(std::string_view) override {}
    bool poll() override { return false; }
    void setStepString(const std::string&) override {}
    bool isLive() override { return false; }
    bool progress(int, int) override { return false; }
    bool aborted() override { return false; }
    bool step() override { return false; }
};
