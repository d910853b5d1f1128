// The browser's address rules: how Load rewrites a typed address, how a
// local name becomes a file address, and the folder of a file address.
#include "browser_host/FeBrowser.h"
#include "browser_host/FeMaster.h"
#include "fuzz/FuzzFields.h"
#include "platform/GObjectPtr.h"

#include <algorithm>
#include <glib.h>
#include <string>

using namespace tvrn2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto fields = fuzz::splitFields(data, size, 3);
    std::string_view type = fields[0];
    std::string_view directory = fields[1];
    std::string_view address = fields[2];

    const auto [loaded, engine] = FeBrowser::resolveAddress(address, directory);
    FUZZ_CHECK(!loaded.empty() && !engine.empty());
    // The engine is given what the caller keeps, with at most a scheme in front.
    FUZZ_CHECK(engine.ends_with(loaded));
    std::string_view typed = clip(address);
    // A local path becomes the address of exactly that file, whatever it
    // holds. (No typed text holds a NUL; a C string would end there.)
    if (typed.starts_with('/') && typed.find('\0') == std::string_view::npos) {
        FUZZ_CHECK(
            loaded == engine && engine.starts_with("file:///") && (engine.size() == 8 || engine[8] != '/'));
        GCharPtr path(g_filename_from_uri(engine.c_str(), nullptr, nullptr));
        typed.remove_prefix(std::min(typed.find_first_not_of('/'), typed.size()));
        FUZZ_CHECK(path && path.get() == "/" + std::string(typed));
    }

    FeMaster master;
    master.OBJECTTYPE = type;
    master.CURRENTPATH = address;
    std::string before = master.CURRENTPATH.clipped();
    master.NormalisePath();
    std::string normalised = master.CURRENTPATH.clipped();
    // A file prefix the rules added has exactly three slashes.
    if (normalised.starts_with("file:") && !before.starts_with("file:")
        && normalised.size() < decltype(master.CURRENTPATH)::capacity)
        FUZZ_CHECK(normalised.starts_with("file:///") && (normalised.size() == 8 || normalised[8] != '/'));

    std::string folder = master.FileUrlFolder(address);
    FUZZ_CHECK(folder.size() <= address.size());
    return 0;
}
