/*
 * Checks that a ComApartment starts COM on its thread as a single-threaded apartment and ends just
 * the start it made, across scope exit, move, nesting and failure. COM's state belongs to the
 * thread, so each test runs on a new one and reads that state at each step.
 */
#include "util/com_apartment.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "util/windows_error.h"

namespace {

// CoGetApartmentType's result on this thread, and the apartment it reports.
struct Apartment {
    HRESULT result;
    APTTYPE type;
};

Apartment current_apartment() {
    APTTYPE type = APTTYPE_CURRENT;
    APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
    const HRESULT result = CoGetApartmentType(&type, &qualifier);
    return {result, type};
}

// Each case runs on a thread of its own, where COM has never been started.
template <typename Body>
void on_fresh_thread(Body body) {
    std::thread(body).join();
}

TEST(ComApartment, IsASingleThreadedApartmentUntilTheOwnerEnds) {
    on_fresh_thread([] {
        EXPECT_EQ(current_apartment().result, CO_E_NOTINITIALIZED);
        {
            const ComApartment apartment;
            const Apartment inside = current_apartment();
            EXPECT_EQ(inside.result, S_OK);
            // The first single-threaded apartment of a process is reported as the main one, so the
            // answer depends on which tests ran before.
            EXPECT_TRUE(inside.type == APTTYPE_STA || inside.type == APTTYPE_MAINSTA) << inside.type;
        }
        EXPECT_EQ(current_apartment().result, CO_E_NOTINITIALIZED);
    });
}

TEST(ComApartment, MovedFromOwnerEndsNothingAndASecondOwnerBalancesItsOwnStart) {
    on_fresh_thread([] {
        std::optional<ComApartment> first(std::in_place);
        {
            ComApartment moved(std::move(*first));
            // Destroys the moved-from owner while the new one lives; had it kept its claim, COM
            // would end here.
            first.reset();
            EXPECT_EQ(current_apartment().result, S_OK) << "the moved-from owner ended COM";
            {
                // COM is already started: S_FALSE, which needs its own end.
                const ComApartment nested;
            }
            // The thread's starts went from 1 to 2 and back to 1, so COM must still be running.
            EXPECT_EQ(current_apartment().result, S_OK) << "the nested owner ended more than its own start";
        }
        EXPECT_EQ(current_apartment().result, CO_E_NOTINITIALIZED);
    });
}

TEST(ComApartment, FailureThrowsWithTheRealResult) {
    on_fresh_thread([] {
        // Joining the multithreaded apartment first makes the owner's request for a
        // single-threaded one fail with RPC_E_CHANGED_MODE.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        try {
            const ComApartment apartment;
            ADD_FAILURE() << "no exception";
        } catch (const WindowsError& e) {
            EXPECT_EQ(e.code().value(), RPC_E_CHANGED_MODE);
            EXPECT_EQ(std::string(e.what()).rfind("Failed to initialize COM library", 0), 0u) << e.what();
        }
        // The start made by this test is still open, and the call below balances it.
        EXPECT_EQ(current_apartment().type, APTTYPE_MTA) << "a failed start ends nothing";
        CoUninitialize();
    });
}

}  // namespace
