/*
 * Turns folder settings into paths anchored at the home folder, and compares paths after resolving
 * links and dot steps on both sides.
 */
#include "platform/UserPaths.h"

#include <cstdlib>
#include <glib.h>
#include <string>
#include <system_error>

namespace tvrn2 {
namespace {

std::filesystem::path comparable(const std::filesystem::path& path)
{
    std::error_code error;
    // weakly_canonical resolves the leading part that exists and keeps the rest as written, so a
    // file not yet created still compares; on an error the path is only normalized lexically.
    auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved.lexically_normal();
}

std::filesystem::path homeFolder()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to GLib's own lookup.
    return home && *home ? home : g_get_home_dir();
}

} // namespace

std::filesystem::path userFolder(std::string_view written)
{
    if (written.empty())
        return {};
    if (written == "~")
        return homeFolder();
    if (written.substr(0, 2) == "~/")
        return homeFolder() / std::string(written.substr(2));
    // Other tilde forms are not expanded: "~user/x" is relative and becomes "$HOME/~user/x".
    std::filesystem::path path { std::string(written) };
    return path.is_absolute() ? path : homeFolder() / path;
}

std::filesystem::path desktopDownloadFolder()
{
    // The list can be changed while the program runs.
    g_reload_user_special_dirs_cache();
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder && *folder)
        return folder;
    return homeFolder() / "Downloads";
}

std::filesystem::path downloadFolder(std::string_view setting)
{
    // Only spaces count as blank: "   " gives the desktop folder, while a tab is taken as a folder
    // name under the home folder.
    if (setting.find_first_not_of(' ') == std::string_view::npos)
        return desktopDownloadFolder();
    return userFolder(setting);
}

bool samePath(const std::filesystem::path& a, const std::filesystem::path& b)
{
    return comparable(a) == comparable(b);
}

} // namespace tvrn2
