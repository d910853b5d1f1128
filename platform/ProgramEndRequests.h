#pragma once

#include "platform/SessionManagerClient.h"

#include <functional>
#include <memory>
#include <string>

namespace tvrn2 {

// While alive, the session's requests to end (SIGTERM at logout or shutdown,
// SIGINT from a terminal's Ctrl+C, SIGHUP when the terminal goes) reach the
// handler on the main loop, through GLib's Unix signal sources on the default
// main context, instead of ending the process on the spot, so the program
// closes the way it does when the user closes it. The handler answers
// whether it took the request; one it did not take (no window open yet) is
// offered again every tenth of a second. One object at a time.
//
// The desktop's session manager, where there is one on the session bus,
// first asks whether the program may end; whenSessionAsks() answers. When it
// then tells the program to end, the handler gets that request as it gets a
// signal. The manager has its answer when this object goes, after the close
// has written what it writes.
//
// A session can also go without asking: its display goes away. Nothing that
// shows can close then, so the program cannot take its usual path; what it
// gives to whenDisplayLost() writes what the close would have written, and
// the program halts with exit code 1.
class ProgramEndRequests {
public:
    using Handler = std::function<bool(const std::string& signal)>;
    using SessionQuery = std::function<void(SessionManagerClient::Asking, SessionManagerClient::Answer)>;
    // What the handler is given for the session manager's request to end.
    static constexpr const char* sessionEnd = "the end of the session";

    explicit ProgramEndRequests(Handler handler);
    ~ProgramEndRequests();
    ProgramEndRequests(const ProgramEndRequests&) = delete;
    ProgramEndRequests& operator=(const ProgramEndRequests&) = delete;

    // Answers the session manager's question whether the program may end;
    // unset, or without a window to ask in, the answer is "yes".
    void whenSessionAsks(SessionQuery query);

    // What runs when the display is lost, before the halt; it must not touch the display.
    void whenDisplayLost(std::function<void()> closeWithoutDisplay);

    // Called by the display's front-end when its connection broke. Does not return.
    [[noreturn]] static void displayLost();

    struct State;

private:
    std::unique_ptr<State> m_state;
    std::unique_ptr<SessionManagerClient> m_session;
};

} // namespace tvrn2
