#pragma once

#include "platform/GObjectPtr.h"

#include <gio/gio.h>

namespace tvrn2 {

// Environment variables the program sets for itself and the libraries it
// loads (GTK, the web engine and the engine's helper processes), which the
// applications it starts for the user must not inherit: they get the user's
// environment as it was.
class ProgramEnvironment {
public:
    // Sets `name` to `value` in this process, unless the user has set it
    // already: then the user's value stands and nothing is recorded. Call it
    // before any other thread can read the environment.
    static void set(const char* name, const char* value);

    // A launch context for an application started for the user, which
    // leaves out every variable set above.
    static GObjectPtr<GAppLaunchContext> launchContext();
};

} // namespace tvrn2
