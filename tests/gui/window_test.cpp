// Real windows on the (virtual) display, driven through the one window
// procedure: binding, dispatch results, painting and escaped exceptions.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "gui/device_context.h"
#include "gui/escaped_exception.h"
#include "gui/message_box.h"
#include "gui/window.h"

namespace {

constexpr char test_class[] = "CorvantaWindowFrameworkTest";
constexpr char test_title[] = "Window framework test";
// Numbers from WM_USER up belong to the window class, so a recorded probe_message comes from a
// test and not from the system.
constexpr UINT probe_message = WM_USER + 7;

// Records what reaches the object and lets a test steer the answers through react, painter and the
// result fields. A result of 0 from handleMessage means the message is handled; 1 passes it on to
// further processing.
class ProbeWindow : public Window {
public:
    ProbeWindow() : Window(GetModuleHandleA(nullptr)) {}

    int64_t handleMessage(UINT message, const WinMsgContext& context) override {
        messages.push_back(message);
        // CreateWindowExA has not returned yet at this point, so a correct handle here shows that
        // the binding is made before the handler runs.
        if (message == WM_CREATE)
            hwndAtCreate = hwnd();
        // Copied, because the test inspects the context after the message call has ended.
        if (message == probe_message)
            lastContext = context;
        // The message is recorded before the hook runs, so messages that the hook handles, or
        // throws on, still count in saw().
        return react ? react(message, context) : 1;
    }
    int64_t onCommand(const WinMsgContext&) override {
        ++commands;
        return commandResult;
    }
    int64_t onMouseMove(const WinMsgContext&) override {
        ++mouseMoves;
        return mouseMoveResult;
    }
    void paint(DeviceContext& target) override {
        if (painter)
            painter(target);
    }
    bool doubleBuffered() const override { return buffered; }

    std::function<int64_t(UINT, const WinMsgContext&)> react;
    std::function<void(DeviceContext&)> painter;
    bool buffered = false;
    std::vector<UINT> messages;
    HWND hwndAtCreate = nullptr;
    WinMsgContext lastContext;
    int commands = 0;
    int mouseMoves = 0;
    int64_t commandResult = 1;
    int64_t mouseMoveResult = 1;

    bool saw(UINT message) const {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
};

// Returns void because ASSERT_FALSE leaves the function with a plain return. A failure therefore
// ends only this function, not its caller.
void register_class(const char* name) {
    WNDCLASSEXA cls{};
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    cls.lpszClassName = name;
    const std::error_code error = register_window_class(cls);
    ASSERT_FALSE(error) << error.message();
}

// Dispatches everything queued for this thread and returns without waiting. WM_PAINT keeps being
// generated while a window has an update region, so the loop ends only if painting validates that
// region.
void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Windows no object is bound to are destroyed by hand.
class WindowFramework : public testing::Test {
protected:
    // GoogleTest calls this once per suite, and each fixture derived from this one forms its own
    // suite. The same class names are thus registered again when several suites run in one
    // process.
    static void SetUpTestSuite() {
        register_class(test_class);
        register_class(gauge_class_name);
    }

    // Runs before the fixture's members are destroyed, so the probes from makeProbe() are still
    // alive when their windows send their last messages. IsWindow skips null handles and windows
    // that a test has already destroyed.
    void TearDown() override {
        for (HWND window : windows_) {
            if (IsWindow(window))
                DestroyWindow(window);
        }
        // Clears what the destruction left in the queue, so the next test starts without it.
        pump();
    }

    // The fixture owns the probes. Each one is allocated separately, so its address, which its
    // window is bound to, stays the same when the vector grows.
    ProbeWindow& makeProbe() { return *probes_.emplace_back(std::make_unique<ProbeWindow>()); }

    // Only painting needs a window on screen; Wine takes a while to destroy one.
    HWND create(ProbeWindow& probe, const char* className = test_class) {
        return createWindow(probe, className, WS_OVERLAPPEDWINDOW);
    }
    HWND createVisible(ProbeWindow& probe) { return createWindow(probe, test_class, WS_OVERLAPPEDWINDOW | WS_VISIBLE); }

private:
    HWND createWindow(ProbeWindow& probe, const char* className, DWORD style) {
        // The probe travels as the creation parameter, a void pointer that carries no type.
        // ProbeWindow has Window as its only base, so the same address serves for both.
        HWND window = CreateWindowExA(0, className, test_title, style, 40, 40, 320, 240, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), &probe);
        windows_.push_back(window);
        // Handles what creation posted before the test changes its hooks or resets its records.
        pump();
        return window;
    }

    std::vector<std::unique_ptr<ProbeWindow>> probes_;
    std::vector<HWND> windows_;
};

TEST_F(WindowFramework, BindsEachWindowToItsObjectAtCreate) {
    ProbeWindow& first = makeProbe();
    ProbeWindow& second = makeProbe();
    HWND firstWindow = create(first);
    HWND secondWindow = create(second);
    ASSERT_NE(firstWindow, nullptr);
    ASSERT_NE(secondWindow, nullptr);

    ASSERT_FALSE(first.messages.empty());
    EXPECT_EQ(first.messages.front(), static_cast<UINT>(WM_CREATE));
    EXPECT_FALSE(first.saw(WM_NCCREATE)) << "messages before WM_CREATE get default processing";
    EXPECT_EQ(first.hwndAtCreate, firstWindow);
    EXPECT_EQ(first.hwnd(), firstWindow);
    EXPECT_EQ(second.hwnd(), secondWindow);

    // Sending to a window of the same thread calls the window procedure directly, so the effect
    // can be checked without pump().
    SendMessageA(secondWindow, probe_message, 0, 0);
    EXPECT_TRUE(second.saw(probe_message));
    EXPECT_FALSE(first.saw(probe_message));
}

TEST_F(WindowFramework, GaugeWindowsBindToTheProgramWideGaugeObject) {
    ProbeWindow& passed = makeProbe();
    ProbeWindow& gauge = makeProbe();

    // Without a gauge object the window exists but nothing is bound.
    ASSERT_NE(create(passed, gauge_class_name), nullptr);
    EXPECT_TRUE(passed.messages.empty());

    // The setter hands back the object set before. It is restored right after creation, because
    // the probe ends with this test and a later gauge window must not be bound to it.
    Window* previous = set_gauge_window_object(&gauge);
    HWND window = create(passed, gauge_class_name);
    set_gauge_window_object(previous);
    // Checked after the previous object is back in place: the binding was made at creation and
    // does not follow later changes of the program-wide object.
    EXPECT_EQ(gauge.hwnd(), window);
    EXPECT_TRUE(gauge.saw(WM_CREATE));
    EXPECT_TRUE(passed.messages.empty()) << "the creation parameter is not used for gauges";
}

TEST_F(WindowFramework, EndingTheObjectUnbindsAndDestroysItsWindow) {
    // Held here and not by makeProbe(), so the test can end the object while its window still
    // exists.
    auto probe = std::make_unique<ProbeWindow>();
    HWND window = create(*probe);
    ASSERT_TRUE(IsWindow(window));
    // The destruction's messages must not reach the ending object, whose
    // handleMessage is gone by then: the window procedure catches nothing
    // of a pure virtual call.
    probe.reset();
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowFramework, ADestroyedWindowIsForgottenByItsObject) {
    ProbeWindow& probe = makeProbe();
    HWND window = create(probe);
    ASSERT_EQ(probe.hwnd(), window);
    DestroyWindow(window);
    EXPECT_TRUE(probe.saw(WM_DESTROY));
    // WM_NCDESTROY is the last message a window gets, so the object has to stay bound until then.
    // Both messages are sent inside DestroyWindow, before it returns.
    EXPECT_TRUE(probe.saw(WM_NCDESTROY));
    EXPECT_EQ(probe.hwnd(), nullptr);
}

TEST_F(WindowFramework, HandledMessageSkipsDefaultProcessing) {
    ProbeWindow& probe = makeProbe();
    HWND window = create(probe);

    // Returns 0 for WM_CLOSE alone; other messages keep the 1 that leaves them to default
    // processing.
    probe.react = [](UINT message, const WinMsgContext&) -> int64_t { return message == WM_CLOSE ? 0 : 1; };
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));

    probe.react = nullptr;
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window)) << "an unhandled WM_CLOSE reaches DefWindowProc, which destroys the window";
}

TEST_F(WindowFramework, BackgroundIsNeverErasedByDefault) {
    ProbeWindow& probe = makeProbe();
    HWND window = create(probe);
    HDC dc = GetDC(window);
    // The test class has no background brush, so DefWindowProc would answer 0 here. The 1 comes
    // from the framework and tells the system that no erasing is left to do.
    EXPECT_EQ(SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    probe.react = [](UINT message, const WinMsgContext&) -> int64_t { return message == WM_ERASEBKGND ? 0 : 1; };
    // The handler's 0 both marks the message as handled and becomes its result.
    EXPECT_EQ(SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    ReleaseDC(window, dc);
}

TEST_F(WindowFramework, CommandsAndMouseMovesGoToTheirOperationsWhenNotHandled) {
    ProbeWindow& probe = makeProbe();
    HWND window = create(probe);
    probe.commandResult = 0;
    probe.mouseMoveResult = 0;

    EXPECT_EQ(SendMessageA(window, WM_COMMAND, 101, 0), 0);
    EXPECT_EQ(SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)), 0);
    // The window is hidden and gets no real mouse input, so the single call comes from the message
    // sent above.
    EXPECT_EQ(probe.commands, 1);
    EXPECT_EQ(probe.mouseMoves, 1);

    // With 0 from handleMessage the messages stop there, and both counters have to stay at 1.
    probe.react = [](UINT message, const WinMsgContext&) -> int64_t {
        return message == WM_COMMAND || message == WM_MOUSEMOVE ? 0 : 1;
    };
    SendMessageA(window, WM_COMMAND, 101, 0);
    SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(probe.commands, 1);
    EXPECT_EQ(probe.mouseMoves, 1);
}

TEST_F(WindowFramework, ContextCarriesTheArgumentsAndTheModifierKeys) {
    ProbeWindow& probe = makeProbe();
    HWND window = create(probe);

    // SetKeyboardState changes the key table of this thread, which outlasts the test. The old
    // table is put back right after the send so that no later test sees Shift or Alt held.
    BYTE saved[256] = {};
    GetKeyboardState(saved);
    BYTE keys[256] = {};
    // The high bit of a key's byte means that the key is down.
    keys[VK_SHIFT] = 0x80;
    keys[VK_MENU] = 0x80;
    SetKeyboardState(keys);
    // Both values expose narrowing: cut to 32 bits, wParam would arrive as 0xFFFFFFF0, and a lost
    // sign would turn -5 into a large positive number.
    SendMessageA(window, probe_message, static_cast<WPARAM>(0xFFFFFFFFFFFFFFF0ull), static_cast<LPARAM>(-5));
    SetKeyboardState(saved);

    const WinMsgContext& context = probe.lastContext;
    EXPECT_EQ(context.wParam, 0xFFFFFFFFFFFFFFF0ull);
    EXPECT_EQ(context.lParam, -5);
    EXPECT_TRUE(context.shift);
    EXPECT_FALSE(context.ctrl);
    EXPECT_TRUE(context.alt);
    // No view is involved: the hit record keeps its defaults.
    EXPECT_EQ(context.hit.row, -1);
    EXPECT_EQ(context.hit.visibleRow, -4);
    EXPECT_EQ(context.hit.zone, ViewHit::zoneStatus);
    EXPECT_EQ(context.hit.x, 0);
    EXPECT_EQ(context.hit.side, 0);
}

// --- painting ----------------------------------------------------------------

COLORREF window_pixel(HWND window, int x, int y) {
    // The window must be visible: GetPixel returns CLR_INVALID for a point outside the clipping
    // region, which equals none of the colours the tests expect.
    HDC dc = GetDC(window);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return colour;
}

struct PaintRecord {
    HDC dc = nullptr;
    // Taken during the paint call, since a memory context can no longer be asked for its type once
    // painting has ended.
    DWORD dcType = 0;
    RECT paintRect{};
    int calls = 0;
};

// Fills what needs painting with `fill` and puts a red square at (60, 50)
// in window coordinates.
std::function<void(DeviceContext&)> painter(PaintRecord& record, const COLORREF& fill) {
    // Both captures are references, so a test can change the colour between two paints. The record
    // and the colour must outlive the last paint, so pass a variable and not a temporary such as
    // RGB(0, 0, 0).
    return [&record, &fill](DeviceContext& target) {
        ++record.calls;
        record.dc = target.hdc();
        record.dcType = GetObjectType(target.hdc());
        record.paintRect = target.paintRect();
        target.fillRect(target.paintRect(), fill);
        // Drawn after the fill, which would otherwise cover it.
        target.fillRect(RECT{60, 50, 70, 60}, RGB(255, 0, 0));
    };
}

class WindowPainting : public WindowFramework, public testing::WithParamInterface<bool> {};

TEST_P(WindowPainting, DrawsTheInvalidRectangleInWindowCoordinates) {
    const bool buffered = GetParam();
    ProbeWindow& probe = makeProbe();
    PaintRecord record;
    COLORREF fill = RGB(0, 160, 0);
    probe.painter = painter(record, fill);
    probe.buffered = buffered;
    HWND window = createVisible(probe);
    // The first pass paints the whole client area green, so that the second, blue pass shows
    // exactly which pixels it touched. UpdateWindow sends WM_PAINT at once, without the queue.
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);

    fill = RGB(0, 0, 200);
    // Forgets the first pass, so that calls counts only the partial repaint.
    record = PaintRecord{};
    const RECT part{50, 40, 120, 90};
    InvalidateRect(window, &part, FALSE);
    UpdateWindow(window);

    ASSERT_EQ(record.calls, 1);
    EXPECT_EQ(record.dcType, static_cast<DWORD>(buffered ? OBJ_MEMDC : OBJ_DC));
    if (buffered) {
        EXPECT_EQ(GetObjectType(record.dc), 0u) << "the memory context lives for one WM_PAINT";
    }
    EXPECT_TRUE(EqualRect(&record.paintRect, &part));
    // The part spans x 50 to 119 and y 40 to 89, as right and bottom are exclusive. (65, 55) lies
    // in the red square, (55, 45) beside it, and (119, 89) is the last pixel inside. A drawing
    // shifted by the part's origin, as from an unadjusted memory bitmap, would miss these points.
    EXPECT_EQ(window_pixel(window, 65, 55), RGB(255, 0, 0));
    EXPECT_EQ(window_pixel(window, 55, 45), RGB(0, 0, 200));
    EXPECT_EQ(window_pixel(window, 119, 89), RGB(0, 0, 200));
    EXPECT_EQ(window_pixel(window, 10, 10), RGB(0, 160, 0)) << "outside the invalid rectangle nothing changes";
    EXPECT_EQ(window_pixel(window, 125, 95), RGB(0, 160, 0));
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowPainting, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names.
                             return std::string(info.param ? "DoubleBuffered" : "Direct");
                         });

TEST_F(WindowFramework, EmptyUpdateRectanglePaintsWithoutAMemoryContext) {
    ProbeWindow& probe = makeProbe();
    PaintRecord record;
    COLORREF fill = RGB(0, 160, 0);
    probe.painter = painter(record, fill);
    probe.buffered = true;
    HWND window = create(probe);
    // Removes the whole update region, so the WM_PAINT below finds an empty rectangle.
    ValidateRect(window, nullptr);
    record = PaintRecord{};

    // Sent by hand, because UpdateWindow sends nothing when the update region is empty.
    SendMessageA(window, WM_PAINT, 0, 0);
    ASSERT_EQ(record.calls, 1);
    // The probe asks for double buffering, yet painting goes straight to the window's context, as
    // an empty rectangle needs no bitmap. The painter is still called once.
    EXPECT_EQ(record.dcType, static_cast<DWORD>(OBJ_DC));
    EXPECT_TRUE(IsRectEmpty(&record.paintRect));
}

// --- exceptions that reach the window procedure ---------------------------

struct Box {
    HWND owner;
    // Owned copies, since the answerer receives views that need not outlast its call.
    std::string text;
    std::string caption;
    UINT type;
};

// Replaces the clock, the log and the message box for one test, so that failures are timed by hand
// and recorded, and no real box waits for a click.
class EscapedExceptions : public WindowFramework {
protected:
    void SetUp() override {
        previousClock_ = set_error_box_clock([this] { return now; });
        previousLog_ = set_window_error_log([this](const std::string& line) { logged.push_back(line); });
        previousAnswerer_ = win::set_message_box_answerer(
            [this](HWND owner, std::string_view text, std::string_view caption, UINT type) {
                boxes.push_back(Box{owner, std::string(text), std::string(caption), type});
                // Runs before the answer is returned, so whatever it sends arrives while the box
                // still counts as open.
                if (whileBoxOpen)
                    whileBoxOpen();
                return IDOK;
            });
    }
    void TearDown() override {
        // The windows go first, while the recording hooks are still in place. The hooks are then
        // put back because they capture this fixture and must not be called once it is gone.
        WindowFramework::TearDown();
        win::set_message_box_answerer(std::move(previousAnswerer_));
        set_window_error_log(std::move(previousLog_));
        set_error_box_clock(std::move(previousClock_));
    }

    // A window whose handler throws `make()` for the probe message.
    HWND throwingWindow(std::function<void()> raise) {
        ProbeWindow& probe = makeProbe();
        // Captures raise by value, because the handler is called long after throwingWindow has
        // returned.
        probe.react = [raise](UINT message, const WinMsgContext&) -> int64_t {
            // DefWindowProc answers WM_GETTEXTLENGTH with the length of the title, here 21. That
            // result shows that default processing took place in spite of the exception.
            if (message == WM_GETTEXTLENGTH)
                raise();
            return 1;
        };
        return create(probe);
    }

    // Stands still until a test moves it. Each test starts at 0 and expects its first failure to
    // show a box, whatever time an earlier test had reached.
    std::chrono::nanoseconds now{0};
    std::vector<std::string> logged;
    std::vector<Box> boxes;
    std::function<void()> whileBoxOpen;

private:
    MonotonicClock previousClock_;
    WindowErrorLog previousLog_;
    win::MessageBoxAnswerer previousAnswerer_;
};

TEST_F(EscapedExceptions, AreLoggedEachTimeAndShownAtMostOncePerTenSeconds) {
    HWND window = throwingWindow([] { throw std::runtime_error("disk full"); });

    // The failed message still gets its default processing.
    EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(sizeof(test_title) - 1));
    ASSERT_EQ(boxes.size(), 1u) << "the first failure shows a box even when the clock reads 0";
    EXPECT_EQ(boxes[0].owner, window);
    EXPECT_EQ(boxes[0].text, "An unexpected error occurred:\n\ndisk full");
    EXPECT_EQ(boxes[0].caption, "Corvanta");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONERROR));

    // One nanosecond short of the limit: logged, but no second box.
    now = std::chrono::seconds(10) - std::chrono::nanoseconds(1);
    SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    EXPECT_EQ(boxes.size(), 1u);

    // The limit is inclusive, so a failure exactly 10 seconds after the first box shows the next
    // one. Three failures thus give three log lines and two boxes.
    now = std::chrono::seconds(10);
    SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    EXPECT_EQ(boxes.size(), 2u);

    const std::vector<std::string> expected(3, "unhandled exception in window procedure: disk full");
    EXPECT_EQ(logged, expected);
}

TEST_F(EscapedExceptions, OtherThrownValuesAreReportedAsUnknown) {
    // An int has no what() text and is not caught as std::exception.
    HWND window = throwingWindow([] { throw 42; });
    SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "An unexpected error occurred:\n\nunknown exception type");
}

TEST_F(EscapedExceptions, FailureWhileTheBoxIsOpenIsOnlyLogged) {
    HWND window = throwingWindow([] { throw std::runtime_error("again"); });
    whileBoxOpen = [&] {
        whileBoxOpen = nullptr;
        // Moves well past the 10 seconds, so only the open box can be what holds the second one
        // back.
        now += std::chrono::seconds(60);
        SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    };
    SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(logged.size(), 2u);

    // Once the box is closed, the next failure after 10 seconds shows again.
    SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
    // The clock still reads 60 seconds here. The box shows because the interval counts from the
    // first box at 0; neither closing that box nor the failure logged meanwhile has started it
    // anew.
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(EscapedExceptions, FailingReportStaysInsideTheWindowProcedure) {
    HWND window = throwingWindow([] { throw std::runtime_error("first"); });
    // Needs no restoring here: SetUp saved the log that was set before the test, and TearDown puts
    // that one back.
    set_window_error_log([](const std::string&) { throw std::runtime_error("log full"); });
    EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(sizeof(test_title) - 1));
    EXPECT_EQ(boxes.size(), 1u) << "a failing log still lets the box show";

    // Past the 10 seconds since the first box, so the throwing answerer below really is called.
    now = std::chrono::seconds(30);
    win::set_message_box_answerer([](HWND, std::string_view, std::string_view, UINT) -> int {
        throw std::runtime_error("no box");
    });
    // This answerer records nothing, so the evidence is the normal result: the exception did not
    // leave the window procedure, whose caller is system code.
    EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(sizeof(test_title) - 1));
}

// Runs the same failure for direct and double-buffered painting, with the recording hooks of
// EscapedExceptions in place.
class FailingPaint : public EscapedExceptions, public testing::WithParamInterface<bool> {};

TEST_P(FailingPaint, IsReportedAndStillEndsPainting) {
    ProbeWindow& probe = makeProbe();
    HWND window = createVisible(probe);
    // Set after creation, as is the painter, so paints made while the window appears cannot throw
    // and use up the first box.
    probe.buffered = GetParam();
    HDC paintedOn = nullptr;
    probe.painter = [&paintedOn](DeviceContext& target) {
        // Kept before the throw, so that the context can be examined after painting has ended.
        paintedOn = target.hdc();
        throw std::runtime_error("CreateSolidBrush failed");
    };

    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "An unexpected error occurred:\n\nCreateSolidBrush failed");
    // With the region left invalid, the system would generate WM_PAINT again and again, and each
    // attempt would fail in the same way.
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE)) << "the update region must be validated";
    if (GetParam()) {
        EXPECT_EQ(GetObjectType(paintedOn), 0u) << "the memory context is freed on the way out";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FailingPaint, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "DoubleBuffered" : "Direct");
                         });

}  // namespace
