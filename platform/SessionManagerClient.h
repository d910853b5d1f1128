#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tvrn2 {

// The program as a client of the desktop's session manager on the session
// bus (the org.gnome.SessionManager interface, which GNOME's session manager
// and others speak). Before a session ends, the manager asks every client
// whether it may end (the query) and then tells it to end; a client answers
// each with EndSessionResponse. With no session bus, or no session manager
// on it, nothing happens: the session then ends the program with SIGTERM.
class SessionManagerClient {
public:
    // Whether the session lets the program ask its user before it answers
    // the query: not when the end is forced.
    enum class Asking { Allowed, NotAllowed };
    // The program's answer to the query: whether it may end, and if not,
    // why (the session shows the reason to the user). Callable once, also
    // after the client has gone (it then does nothing).
    using Answer = std::function<void(bool mayEnd, const std::string& reason)>;

    struct Handlers {
        // The session is about to end. Unanswered, the query is answered
        // "may end" when this object goes.
        std::function<void(Asking, Answer)> queryEnd;
        // The session ends (or the manager says stop): the program closes.
        std::function<void()> end;
    };

    static constexpr const char* busName = "org.gnome.SessionManager";
    static constexpr const char* managerPath = "/org/gnome/SessionManager";
    static constexpr const char* managerInterface = "org.gnome.SessionManager";
    static constexpr const char* clientInterface = "org.gnome.SessionManager.ClientPrivate";
    static constexpr unsigned forcefulFlag = 1;

    // Registers with the session manager under the application id, without
    // waiting for the bus.
    SessionManagerClient(std::string applicationId, Handlers handlers);
    // Answers what is still unanswered ("may end": the program has closed by
    // now), or else unregisters, and makes sure the message has left.
    ~SessionManagerClient();
    SessionManagerClient(const SessionManagerClient&) = delete;
    SessionManagerClient& operator=(const SessionManagerClient&) = delete;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace tvrn2
