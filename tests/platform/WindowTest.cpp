/*
 * Tests Window against a HeadlessEventLoop that each test installs through ScopedEventLoop, so
 * nothing reaches a real screen and time only moves when a test advances it. The fixture's
 * runRecording runs a window with a handler that records every event in order, passes it to an
 * optional reaction and keeps run's result in finished. The tests cover control numbering and
 * lookup, alert keys, what each Dispatch result does, timer ticks, event holds, input that
 * controls refuse, bound variables, entry editing, loops that give up, and the changes an open
 * window reports to its view.
 */
#include "platform/Window.h"

#include "platform/HeadlessEventLoop.h"
#include "platform/KeyCode.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tvrn2 {
namespace {

using namespace std::chrono_literals;

class WindowTest : public ::testing::Test {
protected:
    // The limits are loose enough that a normal test never meets them. The give-up test lowers the
    // second number, the step count, so that a handler that keeps posting is stopped.
    WindowTest() { loop.setLimits(1h, 100'000); }

    // Runs the window, recording every event, until the handler or the runtime ends it.
    std::vector<WindowEvent> runRecording(
        Window& window, std::function<Dispatch(const WindowEvent&)> react = {})
    {
        std::vector<WindowEvent> seen;
        // finished is whatever run returns: true in the tests whose window closed, false in those
        // where the loop gave up.
        finished = window.run([&](const WindowEvent& e) {
            seen.push_back(e);
            // Without a reaction, every event is answered with Dispatch::Default, so the runtime
            // handles it as usual.
            return react ? react(e) : Dispatch::Default;
        });
        return seen;
    }

    // The loop must come before installed: members are built in declaration order and destroyed in
    // reverse, so the installation is made after the loop exists and removed before the loop is
    // destroyed.
    HeadlessEventLoop loop;
    ScopedEventLoop installed { loop };
    // Only meaningful after runRecording has returned.
    bool finished { false };
};

TEST_F(WindowTest, ControlsAreNumberedInDeclarationOrderAndOverlaysTakeTheirOwnNumbers)
{
    Window window("Demo", { -1, -1, 200, 100 });
    EXPECT_EQ(window.add(ControlKind::Prompt, "?NAME:PROMPT", "Name:", { 4, 4, 0, 0 }), 1);
    EXPECT_EQ(window.add(ControlKind::Entry, "?NAME", "", { 40, 4, 100, 10 }), 2);
    // An overlay with its own number (2801) uses no sequential number, so the button added next
    // still gets 3. Asking again for the same number returns the same control.
    auto& overlay = window.create(2801, ControlKind::Region, 0);
    EXPECT_EQ(window.add(ControlKind::Button, "?OK", "OK", { 4, 80, 40, 14 }), 3);
    EXPECT_EQ(&window.create(2801, ControlKind::Button), &overlay);
    // The list is in ascending order of number, with the overlay last.
    EXPECT_EQ(window.controls(), (std::vector<int> { 1, 2, 3, 2801 }));
    // Label lookup ignores case: "?ok" finds "?OK". An unknown label gives 0, and an unused number
    // gives no control.
    EXPECT_EQ(window.byLabel("?ok"), 3);
    EXPECT_EQ(window.byLabel("?MISSING"), 0);
    EXPECT_EQ(window.control(4), nullptr);
    // An auto-sized prompt reads as a size that fits its text.
    EXPECT_EQ(window.control(1)->rect(), (Rect { 4, 4, 24, 10 }));
}

TEST_F(WindowTest, AlertedKeysFillSlotsOnceAndRaiseTheAlertEventInsteadOfTheKey)
{
    Window window;
    int entry = window.add(ControlKind::Entry, "?PATH");
    auto& c = *window.control(entry);
    // Alerting a key that already has a slot returns true without taking another slot. That is why
    // Escape below lands in slot 2.
    EXPECT_TRUE(c.alert(KeyCode::Enter));
    EXPECT_TRUE(c.alert(KeyCode::Enter));
    // A slot can be set directly by its number. Here slot 3 is set while slot 2 is still free.
    c.setAlertKey(3, KeyCode::MouseLeft);
    EXPECT_TRUE(c.alert(KeyCode::Escape));
    EXPECT_EQ(c.alertKey(1), KeyCode::Enter);
    EXPECT_EQ(c.alertKey(2), KeyCode::Escape);
    EXPECT_EQ(c.alertKey(3), KeyCode::MouseLeft);
    // Unalerting empties the key's slot to 0. Slot numbers out of range (0, 256) also read as 0.
    c.unalert(KeyCode::Escape);
    EXPECT_EQ(c.alertKey(2), 0);
    EXPECT_EQ(c.alertKey(0), 0);
    EXPECT_EQ(c.alertKey(256), 0);
    // Adding AlertSlots more keys fills every free slot, so the next key finds no slot and alert
    // returns false.
    for (int key = 1000; key < 1000 + Control::AlertSlots; ++key)
        c.alert(key);
    EXPECT_FALSE(c.alert(5000));

    window.open();
    // An alerted key is taken and returns true. A key that is not alerted returns false, yet it
    // still becomes lastKeyCode.
    EXPECT_TRUE(window.inputKey(entry, KeyCode::Enter));
    EXPECT_FALSE(window.inputKey(entry, 'A'));
    EXPECT_EQ(window.lastKeyCode(), 'A');
    window.post(Event::CloseWindow);
    // The three events are OpenWindow, the AlertKey raised for Enter, and the posted CloseWindow.
    // lastKeyCode goes back to Enter when the queued AlertKey event is handled.
    auto seen = runRecording(window);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], (WindowEvent { Event::AlertKey, entry, KeyCode::Enter }));
    EXPECT_EQ(window.lastKeyCode(), KeyCode::Enter);
}

TEST_F(WindowTest, HandlerResultsDecideWhetherTheWindowClosesOrTheLoopIsLeft)
{
    Window window;
    int ok = window.add(ControlKind::Button, "?OK", "OK");
    window.open();
    window.inputClick(ok, KeyCode::MouseLeft);
    window.post(Event::CloseWindow);
    window.post(Event::CloseWindow);
    int closes = 0;
    int fieldSeenInHandler = -1;
    // While the handler runs, field(), event() and lastKeyCode() describe the event being handled.
    // Once run returns, event() is None again.
    auto seen = runRecording(window, [&](const WindowEvent& e) {
        if (e.event == Event::Accepted) {
            fieldSeenInHandler = window.field();
            EXPECT_EQ(window.event(), Event::Accepted);
            EXPECT_EQ(window.lastKeyCode(), KeyCode::MouseLeft);
        }
        // The first close is refused by skipping the runtime's handling.
        if (e.event == Event::CloseWindow && ++closes == 1)
            return Dispatch::Skip;
        return Dispatch::Default;
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(fieldSeenInHandler, ok);
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(window.isOpen());
    EXPECT_EQ(seen.front().event, Event::OpenWindow);
    EXPECT_EQ(window.event(), Event::None);

    Window second;
    second.open();
    second.post(Event::Timer);
    // open() and the posted Timer queue two events. Leave ends run after the first, and one event
    // is still pending.
    auto left = runRecording(second, [](const WindowEvent&) { return Dispatch::Leave; });
    EXPECT_EQ(left.size(), 1u); // leaving ends the loop at once; the window stays open
    EXPECT_TRUE(second.isOpen());
    EXPECT_EQ(second.pending(), 1u);
}

TEST_F(WindowTest, TimerTicksInHundredthsAndNeverReentersItsHandler)
{
    Window window;
    // The period is in hundredths of a second: 1000 gives a tick every 10s.
    window.setTimer(1000);
    int depth = 0;
    int maxDepth = 0;
    std::vector<std::chrono::milliseconds> ticks;
    runRecording(window, [&](const WindowEvent& e) {
        if (e.event != Event::Timer)
            return Dispatch::Default;
        // The ticks come at 10s, 45s and 50s. Advancing 35s inside the first handler passes the
        // ticks due at 20s, 30s and 40s; they fold into a single pending event, delivered at 45s.
        // The next tick falls due at 50s.
        ticks.push_back(loop.now());
        ++depth;
        // maxDepth stays 1 only if no tick is delivered while the handler is still running.
        maxDepth = std::max(depth, maxDepth);
        if (ticks.size() == 1) {
            // A nested wait inside the handler, as a modal box runs one:
            // three ticks fall due and must neither re-enter nor pile up.
            loop.advance(35s);
            EXPECT_EQ(window.pending(), 1u);
        }
        --depth;
        if (ticks.size() == 3)
            window.setTimer(0);
        if (ticks.size() == 3)
            window.post(Event::CloseWindow);
        return Dispatch::Default;
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(ticks, (std::vector<std::chrono::milliseconds> { 10s, 45s, 50s }));
    EXPECT_FALSE(window.isOpen());
}

TEST_F(WindowTest, HeldEventsWaitAndThenRunInOrder)
{
    Window window;
    int button = window.add(ControlKind::Button, "?B", "B");
    window.open();
    std::vector<WindowEvent> seen;
    // This runs from the loop, posted by the OpenWindow handler, and not inside that handler, so
    // the loop is idle and pump() would deliver anything that is not held.
    auto holdAndPost = [&] {
        {
            EventHold hold(window);
            window.inputClick(button);
            loop.pump();
            EXPECT_EQ(seen.size(), 1u); // only the open event got through
            {
                // A default-constructed EventHold holds events for every window.
                EventHold everyWindow;
                window.releaseEvents(); // the program-wide hold still stands
                loop.pump();
                EXPECT_EQ(seen.size(), 1u);
                // The window hold is taken again before the program-wide hold ends. After the
                // inner scope, the click still waits until the outer hold is gone.
                window.holdEvents();
            }
            loop.pump();
            EXPECT_EQ(seen.size(), 1u);
        }
        window.post(Event::CloseWindow);
    };
    // The held click is delivered as Accepted after both holds end, ahead of the CloseWindow
    // posted later.
    bool finishedRun = window.run([&](const WindowEvent& e) {
        seen.push_back(e);
        if (e.event == Event::OpenWindow)
            loop.post(holdAndPost);
        return Dispatch::Default;
    });
    EXPECT_TRUE(finishedRun);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].event, Event::Accepted);
    EXPECT_EQ(seen[2].event, Event::CloseWindow);

    // A hold that outlives its window is harmless.
    auto gone = std::make_unique<Window>();
    // The hold is destroyed after its window.
    EventHold stale(*gone);
    gone.reset();
}

TEST_F(WindowTest, InputForControlsThatTakeNoneIsDropped)
{
    Window window;
    int group = window.add(ControlKind::Region, "?GROUP");
    int entry = window.add(ControlKind::Entry, "?E");
    int prompt = window.add(ControlKind::Prompt, "?P", "Prompt");
    int region = window.add(ControlKind::Region, "?R");
    int button = window.add(ControlKind::Button, "?B", "B");
    // The entry is placed in the group, so disabling the group makes the entry drop clicks and
    // typed text.
    window.control(entry)->setParent(group);
    window.open();

    window.control(group)->setDisabled(true);
    EXPECT_FALSE(window.inputClick(entry));
    EXPECT_FALSE(window.inputScreenText(entry, "typed"));
    window.control(group)->setDisabled(false);
    EXPECT_TRUE(window.inputScreenText(entry, "typed"));
    EXPECT_EQ(window.control(entry)->screenText(), "typed");

    window.control(button)->setHidden(true);
    EXPECT_FALSE(window.inputClick(button));
    // The prompt drops mouse input, yet the position is still recorded: mouseX() is 5.
    EXPECT_FALSE(window.inputMouse(prompt, Event::MouseIn, 5, 6));
    EXPECT_EQ(window.mouseX(), 5);
    // A region drops mouse input until it is made immediate.
    EXPECT_FALSE(window.inputMouse(region, Event::MouseIn, 5, 6));
    window.control(region)->setImmediate(true);
    EXPECT_TRUE(window.inputMouse(region, Event::MouseIn, 5, 6));
    EXPECT_TRUE(window.inputMouse(region, Event::MouseMove, 7, 6));
    EXPECT_TRUE(window.inputMouse(region, Event::MouseMove, 8, 6)); // folded into the waiting move
    EXPECT_EQ(window.mouseX(), 8);
    window.post(Event::CloseWindow);
    auto seen = runRecording(window);
    // Events that do not come from a key carry -1 as their key code.
    std::vector<WindowEvent> expected { { Event::OpenWindow, 0, -1 }, { Event::MouseIn, region, -1 },
        { Event::MouseMove, region, -1 }, { Event::CloseWindow, 0, -1 } };
    EXPECT_EQ(seen, expected);
}

TEST_F(WindowTest, BoundVariablesGoToTheScreenAndBack)
{
    std::string path = "/tmp/first";
    Window window;
    int entry = window.add(ControlKind::Entry, "?PATH", "@s255");
    window.control(entry)->setMaxLength(8);
    // The getter supplies the text that display() shows. The setter receives the screen text only
    // when update() is called.
    window.control(entry)->bind([&] { return path; }, [&](const std::string& value) { path = value; });
    window.display();
    // The shown text is cut to maxLength 8: "/tmp/first" becomes "/tmp/fir". text() keeps the
    // control's own text, "@s255".
    EXPECT_EQ(window.control(entry)->screenText(), "/tmp/fir");
    EXPECT_EQ(window.control(entry)->text(), "@s255");
    window.open();
    window.inputScreenText(entry, "/home");
    EXPECT_EQ(path, "/tmp/first");
    window.update(entry);
    EXPECT_EQ(path, "/home");
}

TEST_F(WindowTest, AnEntryBeingEditedKeepsItsTextUntilLeftOrAccepted)
{
    // How the entry is completed: focus to another control, focus to nothing
    // of the window's (an embedded browser), or Enter.
    struct Case {
        const char* how;
        int focusTo; // -1: Enter instead of a focus change
        bool selects;
    };
    for (const Case& c : { Case { "another control", 2, true }, Case { "outside the controls", 0, false },
             Case { "Enter", -1, false } }) {
        SCOPED_TRACE(c.how);
        std::string path = "/old";
        Window window;
        int entry = window.add(ControlKind::Entry, "?PATH");
        int button = window.add(ControlKind::Button, "?B", "B");
        // The cases name the button by the literal 2.
        ASSERT_EQ(button, 2);
        window.control(entry)->bind([&] { return path; }, [&](const std::string& value) { path = value; });
        window.open();
        window.display();
        EXPECT_TRUE(window.inputFocus(entry));
        window.inputScreenText(entry, "/typed");
        // Typing puts the entry into editing. While it edits, display() leaves the screen text
        // alone.
        EXPECT_TRUE(window.control(entry)->editing());

        // A redisplay, as on regaining the focus, leaves the typed text alone.
        path = "/changed by the program";
        window.display();
        EXPECT_EQ(window.control(entry)->screenText(), "/typed");

        if (c.focusTo >= 0)
            EXPECT_TRUE(window.inputFocus(c.focusTo));
        else
            EXPECT_TRUE(window.inputClick(entry, KeyCode::Enter));
        // Completing the entry only queues events; the variable is written by the time the
        // Accepted handler runs.
        EXPECT_EQ(path, "/changed by the program") << "nothing is taken before the event is handled";
        std::string pathWhenAccepted;
        window.post(Event::CloseWindow);
        auto seen = runRecording(window, [&](const WindowEvent& e) {
            if (e.event == Event::Accepted)
                pathWhenAccepted = path;
            return Dispatch::Default;
        });
        // Completion selects and then accepts the entry. Accepted carries Enter only when Enter
        // completed it. Only the move to another control also selects that control.
        std::vector<WindowEvent> expected { { Event::OpenWindow, 0, -1 }, { Event::Selected, entry, -1 },
            { Event::Accepted, entry, c.focusTo >= 0 ? -1 : KeyCode::Enter } };
        if (c.selects)
            expected.push_back({ Event::Selected, button, -1 });
        expected.push_back({ Event::CloseWindow, 0, -1 });
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(pathWhenAccepted, "/typed");
        // Once the edit is completed, display() reads the bound variable again.
        EXPECT_FALSE(window.control(entry)->editing());

        // Completed, the entry shows its variable again.
        path = "/next";
        window.display();
        EXPECT_EQ(window.control(entry)->screenText(), "/next");
    }

    // Leaving an entry nobody changed accepts nothing.
    Window window;
    int entry = window.add(ControlKind::Entry, "?E");
    int button = window.add(ControlKind::Button, "?B", "B");
    window.open();
    // Focus moves through the entry without any typing, so no Accepted should be raised.
    window.inputFocus(entry);
    window.inputFocus(button);
    window.post(Event::CloseWindow);
    auto seen = runRecording(window);
    EXPECT_EQ(std::count_if(
                  seen.begin(), seen.end(), [](const WindowEvent& e) { return e.event == Event::Accepted; }),
        0);
}

TEST_F(WindowTest, ALoopWithNothingLeftToDoGivesUpInsteadOfHanging)
{
    Window window;
    // The window is never opened here, yet after the run it is open with one event seen. With
    // nothing more queued, the loop gives up and run returns false.
    auto seen = runRecording(window);
    EXPECT_FALSE(finished);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_TRUE(window.isOpen());

    // A handler that keeps itself busy forever hits the step limit.
    loop.setLimits(1h, 1000);
    runRecording(window, [&](const WindowEvent&) {
        // Each event posts another, so the queue never empties and only the 1000-step limit ends
        // the run.
        window.post(Event::FeCallback);
        return Dispatch::Default;
    });
    EXPECT_FALSE(finished);
}

// Logs each view callback as text so a test can compare the whole sequence. Construction and
// destruction are logged too.
class RecordingView final : public WindowView {
public:
    explicit RecordingView(std::vector<std::string>& log)
        : m_log(log)
    {
        m_log.push_back("created");
    }
    ~RecordingView() override { m_log.push_back("destroyed"); }
    // The number logged is int(p), the property's underlying value.
    void windowChanged(WindowProperty p) override { m_log.push_back("window " + std::to_string(int(p))); }
    void controlChanged(int control, ControlProperty p) override
    {
        m_log.push_back("control " + std::to_string(control) + " " + std::to_string(int(p)));
    }
    void beep() override { m_log.push_back("beep"); }
    void present() override { m_log.push_back("present"); }

private:
    std::vector<std::string>& m_log;
};

class RecordingFactory final : public WindowViewFactory {
public:
    // Each view writes into the factory's log, which outlives the views it creates.
    std::unique_ptr<WindowView> createView(Window&) override { return std::make_unique<RecordingView>(log); }
    std::vector<std::string> log;
};

TEST_F(WindowTest, AnOpenWindowTellsItsViewEveryChangeOnce)
{
    RecordingFactory factory;
    ScopedWindowViewFactory installed { factory };
    {
        Window window;
        int b = window.add(ControlKind::Button, "?B", "B");
        // Before open() there is no view, so this change is not logged. "created" is logged first,
        // when the window opens.
        window.control(b)->setText("Before"); // no view yet
        window.open();
        window.control(b)->setText("After");
        // Setting the same text twice logs one change.
        window.control(b)->setText("After");
        window.control(b)->setFontStyle(FontStyle::Bold | FontStyle::Underline);
        window.setCaption("Caption");
        window.beep();
        window.present();
        window.close();
        // close() destroys the view ("destroyed"), so this change is not logged either.
        window.control(b)->setText("Closed");
    }
    // 0 and 4 are the logged values of the text and font-style properties; "window 0" is the
    // caption change.
    std::vector<std::string> expected { "created", "control 1 0", "control 1 4", "window 0", "beep",
        "present", "destroyed" };
    EXPECT_EQ(factory.log, expected);
}

} // namespace
} // namespace tvrn2
