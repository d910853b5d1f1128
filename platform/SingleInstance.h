#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tvrn2 {

// One running copy per desktop session. The first start owns the program's
// name on the session bus; a later start asks that copy to come forward and
// ends without touching anything else. Without a session bus (none running,
// or turned off with DBUS_SESSION_BUS_ADDRESS=disabled:) every start is a
// first one and runs on its own.
class SingleInstance {
public:
    enum class Role {
        First,
        Second, // the running copy has been asked to come forward: end now
    };

    explicit SingleInstance(const std::string& applicationId);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Role role() const { return m_role; }

    // In the first copy: called on the main loop each time a later start asks
    // for the program.
    std::function<void()> onAnotherStart;

    struct State;

private:
    Role m_role { Role::First };
    std::unique_ptr<State> m_state;
};

} // namespace tvrn2
