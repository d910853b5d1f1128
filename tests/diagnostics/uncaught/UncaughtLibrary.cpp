// A library that throws out of a call two levels down, for the error report
// test. Both functions stay out of line, so that each keeps a frame of its own
// on the stack the report walks.
#include "UncaughtLibrary.h"

#include <stdexcept>

namespace tvrn2::uncaught {

[[gnu::noinline]] int settingValue(const std::string& name)
{
    if (name != "width")
        throw std::out_of_range("no setting named " + name); // the throw the report must reach
    return 640;
}

[[gnu::noinline]] int sumOfSettings(const std::vector<std::string>& names)
{
    int sum = 0;
    for (const auto& name : names)
        sum += settingValue(name); // the call the report must reach
    return sum;
}

} // namespace tvrn2::uncaught
