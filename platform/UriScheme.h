#pragma once

#include <string>
#include <string_view>

namespace tvrn2 {

// The scheme an address starts with, lower-cased ("MailTo:x" gives
// "mailto"), or empty when it has none. A single letter before the colon is
// a drive ("C:\page.htm", "c:/page.htm"), not a scheme.
std::string uriScheme(std::string_view address);

} // namespace tvrn2
