/*
 * Sets variables only where the user has none, and records their names under a mutex so that
 * launchContext() can unset each one in a fresh GAppLaunchContext.
 */
#include "platform/ProgramEnvironment.h"

#include <mutex>
#include <string>
#include <vector>

namespace tvrn2 {
namespace {

struct SetVariables {
    std::mutex lock;
    std::vector<std::string> names;
};

SetVariables& setVariables()
{
    static SetVariables variables;
    return variables;
}

} // namespace

void ProgramEnvironment::set(const char* name, const char* value)
{
    // A variable already present is the user's: it is neither overwritten nor recorded, so
    // launched applications keep it.
    if (g_getenv(name))
        return;
    g_setenv(name, value, FALSE);
    auto& variables = setVariables();
    std::lock_guard guard(variables.lock);
    variables.names.emplace_back(name);
}

GObjectPtr<GAppLaunchContext> ProgramEnvironment::launchContext()
{
    auto context = GObjectPtr<GAppLaunchContext>::adopt(g_app_launch_context_new());
    auto& variables = setVariables();
    std::lock_guard guard(variables.lock);
    for (const auto& name : variables.names)
        g_app_launch_context_unsetenv(context.get(), name.c_str());
    return context;
}

} // namespace tvrn2
