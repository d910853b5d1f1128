#include "platform/UriScheme.h"

#include "platform/GObjectPtr.h"

#include <glib.h>

namespace tvrn2 {

std::string uriScheme(std::string_view address)
{
    // Only the part up to the first colon can be a scheme: a page's
    // megabyte-long data address is not copied whole.
    const auto colon = address.find(':');
    if (colon == std::string_view::npos || colon < 2)
        return {};
    const std::string head(address.substr(0, colon + 1));
    // Not g_uri_peek_scheme: it interns every scheme it sees for the rest of
    // the run, and a page chooses its schemes freely.
    GCharPtr scheme(g_uri_parse_scheme(head.c_str()));
    if (!scheme)
        return {};
    GCharPtr lower(g_ascii_strdown(scheme.get(), -1));
    return lower.get();
}

} // namespace tvrn2
