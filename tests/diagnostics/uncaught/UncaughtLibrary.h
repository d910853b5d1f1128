#pragma once

#include <string>
#include <vector>

namespace tvrn2::uncaught {

// The value of a known setting; throws std::out_of_range for any other name.
int settingValue(const std::string& name);

// The sum of the named settings' values.
int sumOfSettings(const std::vector<std::string>& names);

} // namespace tvrn2::uncaught
