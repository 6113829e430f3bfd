/*
 * Checks how StatusIO turns steps, and the work done in each, into a bar from 0 to 1000. The steps
 * share the bar equally; progress fills a step's share by permille, and replanning divides what is
 * left among a new number of steps. Divisions drop their fractions, which the expected numbers
 * allow for. RecordingStatus keeps the base accounting and adds a record of texts and polls, and
 * the last test has four threads use the one NullStatusIO.
 */
#include "util/status_io.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// A status that follows the base accounting and records what it was shown.
class RecordingStatus : public StatusIO {
public:
    explicit RecordingStatus(int16_t steps) : StatusIO(steps) {}
    // The base call moves the step and the bar; the text is copied because a view does not own its
    // characters.
    void setStep(std::string_view text) override {
        StatusIO::setStep(text);
        texts.emplace_back(text);
    }
    bool poll() override { ++polls; return stopRequested; }
    bool isLive() override { return true; }
    bool aborted() override { return stopRequested; }

    std::vector<std::string> texts;
    int polls = 0;
    bool stopRequested = false;
};

struct ProgressCase {
    int total;
    int done;
    int permille;
};

class StatusProgress : public testing::TestWithParam<ProgressCase> {};

TEST_P(StatusProgress, ReportsPermilleOfTheStep) {
    const ProgressCase c = GetParam();
    RecordingStatus status(2);
    status.setStep("a ");
    status.setStep("b ");
    status.progress(c.total, c.done);
    EXPECT_EQ(status.stepPermille, c.permille);
    // The second of two steps starts at 500 and is 500 wide: 333 permille gives 500 + 333 * 500 /
    // 1000 = 666.
    EXPECT_EQ(status.barPosition, 500 + c.permille * 500 / 1000);
}

INSTANTIATE_TEST_SUITE_P(Table, StatusProgress, testing::Values(
    ProgressCase{0, 0, 1000},          // nothing to do: the whole step
    ProgressCase{-3, 1, 1000},
    ProgressCase{10, -4, 0},           // negative done counts as none
    ProgressCase{10, 25, 1000},        // done above total counts as total
    ProgressCase{3, 1, 333},
    ProgressCase{2000000000, 1999999999, 999}));  // needs a 64-bit product

TEST(StatusIO, StepsNeverPassTheLastOne) {
    RecordingStatus status(2);
    status.setStep("one ");
    status.setStep("two ");
    status.setStep("three ");
    EXPECT_EQ(status.stepIndex, 1);
    EXPECT_EQ(status.barPosition, 500);
    EXPECT_EQ(status.texts.back(), "three ");
}

TEST(StatusIO, BarOnlyMovesForwards) {
    RecordingStatus status(4);
    status.setStep("a ");
    status.progress(10, 8);
    EXPECT_EQ(status.barPosition, 200);
    // Falling back from 8 to 2 lowers the step's own permille to 200, which alone would put the
    // bar at 50; the bar keeps its 200.
    status.progress(10, 2);
    EXPECT_EQ(status.barPosition, 200);
    EXPECT_EQ(status.stepPermille, 200);
    status.setStep("b ");
    EXPECT_EQ(status.barPosition, 250);
}

TEST(StatusIO, ProgressReturnsTheStopRequestAfterPolling) {
    RecordingStatus status(1);
    status.setStep("x ");
    EXPECT_FALSE(status.progress(4, 1));
    status.stopRequested = true;
    EXPECT_TRUE(status.progress(4, 2));
    EXPECT_EQ(status.polls, 2);
}

TEST(StatusIO, StepCountsAgainstTotal) {
    RecordingStatus status(1);
    status.setStep("x ");
    status.total = 4;
    status.done = 0;
    status.step();
    status.step();
    EXPECT_EQ(status.done, 2);
    EXPECT_EQ(status.barPosition, 500);
}

TEST(StatusIO, ReplanSharesWhatIsLeftOfTheBar) {
    RecordingStatus status(2);
    status.setStep("a ");
    status.progress(1, 1);  // the bar at 500, step 0 complete
    // Marks step 0 as not begun, so that all four steps share the free half of the bar: (1000 -
    // 500) / 4 = 125 each.
    status.stepPermille = 0;
    status.replan(4);
    EXPECT_EQ(status.baseOffset, 500);
    EXPECT_EQ(status.stepWidth, 125);
    EXPECT_EQ(status.stepCount, 4);
    // The remaining steps end exactly at the bar's end.
    status.setStep("b ");
    status.setStep("c ");
    status.setStep("d ");
    status.progress(1, 1);
    EXPECT_EQ(status.barPosition, 1000);
}

TEST(StatusIO, PlanStepsReplansOnlyWhenTheCountChanges) {
    RecordingStatus status(3);
    status.setStep("a ");
    status.planSteps(3);  // step 0 + 3 = 3: unchanged
    EXPECT_EQ(status.stepWidth, 333);
    EXPECT_EQ(status.baseOffset, 0);
    status.progress(2, 1);
    status.planSteps(4);  // now four steps, starting where the bar stands
    EXPECT_EQ(status.stepCount, 4);
    // Half of a 333-wide step put the bar at 166. The step's 500 permille are taken off again at a
    // quarter of the bar per step: (664 - 500) / 4 = 41.
    EXPECT_EQ(status.baseOffset, (4 * 166 - 500) / 4);
}

TEST(StatusIO, AddStepAndNextStep) {
    RecordingStatus status(2);
    status.setStep("a ");
    status.addStep();
    EXPECT_EQ(status.stepCount, 3);
    status.nextStep();
    status.nextStep();
    // One call more than there are steps: addStep made three of them, so the index stops at 2.
    status.nextStep();
    EXPECT_EQ(status.stepIndex, 2);
    EXPECT_TRUE(status.texts.size() == 1) << "nextStep shows no text";
}

TEST(StatusIO, ReplanToNoRemainingStepDoesNotDivideByZero) {
    RecordingStatus status(3);
    status.setStep("a ");
    status.setStep("b ");
    // Step index 1 means two steps have begun, so the count may not fall below 2 though 1 is asked
    // for.
    status.replan(1);  // fewer steps than already begun
    EXPECT_GE(status.stepCount, 2);
    EXPECT_GE(status.stepWidth, 0);
    EXPECT_LE(status.baseOffset, 1000);
}

TEST(NullStatusIO, IsOneSilentInstanceSafeOnEveryThread) {
    NullStatusIO& status = NullStatusIO::instance();
    EXPECT_EQ(&status, &NullStatusIO::instance());
    EXPECT_FALSE(status.isLive());
    EXPECT_EQ(status.stepCount, 1);
    EXPECT_EQ(status.stepWidth, 1000);
    EXPECT_EQ(status.stepIndex, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // i runs far past the total of 10 on four threads at once; the shared instance must
            // still show done as 0 afterwards.
            for (int i = 0; i < 10000; ++i) {
                status.setStep("x ");
                EXPECT_FALSE(status.step());
                EXPECT_FALSE(status.progress(10, i));
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(status.aborted());
    EXPECT_EQ(status.done, 0);
}

}  // namespace
