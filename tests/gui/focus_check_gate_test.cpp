// The gate that keeps the main window's file-change check out of its own
// commands and boxes: a check asked for under a hold is posted once, when the
// last hold ends, and runs then unless one ran directly meanwhile.
#include "gui/focus_check_gate.h"

#include <gtest/gtest.h>


namespace {

class Gate {
public:
    Gate() : gate([this] {
        ++posts;
        return postWorks;
    }) {}

    int posts = 0;
    bool postWorks = true;
    FocusCheckGate gate;
};

TEST(FocusCheckGate, RunsAtOnceWhenNothingHoldsIt) {
    Gate g;
    EXPECT_TRUE(g.gate.mayRunNow());
    EXPECT_FALSE(g.gate.owed());
    EXPECT_EQ(g.posts, 0);
}

TEST(FocusCheckGate, AFocusUnderNestedHoldsIsPostedOnceWhenTheLastEnds) {
    Gate g;
    {
        const FocusCheckGate::Hold command(g.gate);
        {
            const FocusCheckGate::Hold box(g.gate);
            EXPECT_FALSE(g.gate.mayRunNow());
            EXPECT_FALSE(g.gate.mayRunNow());
        }
        // The box has closed, the command goes on: nothing runs yet.
        EXPECT_EQ(g.posts, 0);
        EXPECT_TRUE(g.gate.owed());
    }
    EXPECT_EQ(g.posts, 1);
    // A later hold posts nothing more while the request is on its way.
    { const FocusCheckGate::Hold other(g.gate); }
    EXPECT_EQ(g.posts, 1);
    EXPECT_TRUE(g.gate.takePosted());
    EXPECT_FALSE(g.gate.owed());
}

TEST(FocusCheckGate, APostedCheckArrivingUnderAHoldWaitsForItsEnd) {
    Gate g;
    { const FocusCheckGate::Hold command(g.gate); EXPECT_FALSE(g.gate.mayRunNow()); }
    ASSERT_EQ(g.posts, 1);
    {
        // A progress dialog of the next command pumps the posted request.
        const FocusCheckGate::Hold next(g.gate);
        EXPECT_FALSE(g.gate.takePosted());
    }
    EXPECT_EQ(g.posts, 2);
    EXPECT_TRUE(g.gate.takePosted());
}

TEST(FocusCheckGate, ACheckThatRanDirectlySettlesThePostedOne) {
    Gate g;
    { const FocusCheckGate::Hold command(g.gate); EXPECT_FALSE(g.gate.mayRunNow()); }
    ASSERT_EQ(g.posts, 1);
    EXPECT_TRUE(g.gate.mayRunNow());
    EXPECT_FALSE(g.gate.takePosted());
}

TEST(FocusCheckGate, ADeferredCheckIsPostedAtTheEndOfTheNextHold) {
    Gate g;
    g.gate.defer();
    EXPECT_EQ(g.posts, 0);
    { const FocusCheckGate::Hold paint(g.gate); }
    EXPECT_EQ(g.posts, 1);
    EXPECT_TRUE(g.gate.takePosted());
}

TEST(FocusCheckGate, NothingIsOwedWhenThereIsNoWindowToPostTo) {
    Gate g;
    g.postWorks = false;
    { const FocusCheckGate::Hold closing(g.gate); EXPECT_FALSE(g.gate.mayRunNow()); }
    EXPECT_EQ(g.posts, 1);
    EXPECT_FALSE(g.gate.owed());
    { const FocusCheckGate::Hold later(g.gate); }
    EXPECT_EQ(g.posts, 1);
}

}  // namespace
