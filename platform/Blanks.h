#pragma once

#include <string_view>

namespace tvrn2 {

// Leading and trailing blanks (spaces and tabs) removed: how names and values
// are read from settings files and the registry store.
inline std::string_view trimBlanks(std::string_view text)
{
    auto begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

} // namespace tvrn2
