#include "platform/Shell.h"

#include "platform/FixedText.h"
#include "platform/GObjectPtr.h"
#include "platform/ProgramEnvironment.h"
#include "platform/UriScheme.h"

#include <cerrno>
#include <filesystem>
#include <gio/gio.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tvrn2 {
namespace {

// Only a few GIO and spawn codes have a number of their own; a null error, another domain or an
// unlisted spawn code all end as AssociationIncomplete (27), while G_IO_ERROR_NOT_DIRECTORY, for
// one, gives PathNotFound (3).
int resultForError(const GError* error)
{
    if (error && error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_NOT_FOUND:
            return ShellResult::FileNotFound;
        case G_IO_ERROR_NOT_DIRECTORY:
            return ShellResult::PathNotFound;
        case G_IO_ERROR_PERMISSION_DENIED:
            return ShellResult::AccessDenied;
        case G_IO_ERROR_NOT_SUPPORTED:
            return ShellResult::NoAssociation;
        default:
            return ShellResult::AssociationIncomplete;
        }
    }
    if (error && error->domain == G_SPAWN_ERROR) {
        if (error->code == G_SPAWN_ERROR_ACCES || error->code == G_SPAWN_ERROR_PERM)
            return ShellResult::AccessDenied;
        if (error->code == G_SPAWN_ERROR_NOMEM)
            return ShellResult::OutOfMemory;
    }
    // The application is registered but could not be started: its entry
    // is as good as broken.
    return ShellResult::AssociationIncomplete;
}

GObjectPtr<GAppInfo> applicationForScheme(const std::string& scheme)
{
    return GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
}

int launchUri(const std::string& uri, const std::string& scheme)
{
    auto app = applicationForScheme(scheme);
    if (!app)
        return ShellResult::NoAssociation;
    // A one-element list on the stack is enough, as it only has to last for the call; GList holds
    // non-const data, hence the cast.
    GList uris { const_cast<char*>(uri.c_str()), nullptr, nullptr };
    GError* error = nullptr;
    auto context = ProgramEnvironment::launchContext();
    if (!g_app_info_launch_uris(app.get(), &uris, context.get(), &error)) {
        // The error is handed to GErrorPtr first and stays alive until the return, after
        // resultForError has read it.
        GErrorPtr owned(error);
        return resultForError(error);
    }
    return ShellResult::Opened;
}

// Tells a missing file from a missing folder, and a file the user may
// not read, before any application is asked.
int checkPath(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        switch (errno) {
        case EACCES:
        case EPERM:
            return ShellResult::AccessDenied;
        case ENOTDIR:
            return ShellResult::PathNotFound;
        // ENOENT is split by the parent: for "/home/u/notes.txt" with "/home/u" present the result
        // is FileNotFound (2), and with "/home/u" missing as well it is PathNotFound (3); an error
        // while checking the parent counts as no folder.
        case ENOENT: {
            auto folder = std::filesystem::path(path).parent_path();
            std::error_code ignored;
            return std::filesystem::is_directory(folder, ignored) ? ShellResult::FileNotFound
                                                                  : ShellResult::PathNotFound;
        }
        case ENOMEM:
            return ShellResult::OutOfMemory;
        default:
            return ShellResult::FileNotFound;
        }
    }
    // A file that exists but cannot be read gives AccessDenied (5) before any application is
    // chosen; Opened here only means the checks passed.
    if (::access(path.c_str(), R_OK) != 0)
        return ShellResult::AccessDenied;
    return ShellResult::Opened;
}

// The default application for the file's type; null with the reason in `result`.
GObjectPtr<GAppInfo> applicationForFile(GFile* file, int& result)
{
    GError* error = nullptr;
    auto info = GObjectPtr<GFileInfo>::adopt(g_file_query_info(
        file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, &error));
    if (!info) {
        GErrorPtr owned(error);
        result = resultForError(error);
        return {};
    }
    const char* type = g_file_info_get_content_type(info.get());
    // A file with no known content type has no application; FALSE lets the default be one that
    // takes only local paths, not URIs.
    auto app = type ? GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_type(type, FALSE))
                    : GObjectPtr<GAppInfo> {};
    result = app ? ShellResult::Opened : ShellResult::NoAssociation;
    return app;
}

int launchFile(GFile* file)
{
    GCharPtr path(g_file_get_path(file));
    if (!path)
        return ShellResult::FileNotFound;
    if (int checked = checkPath(path.get()); checked != ShellResult::Opened)
        return checked;

    int found = ShellResult::NoAssociation;
    auto app = applicationForFile(file, found);
    if (!app)
        return found;

    GError* error = nullptr;
    GList files { file, nullptr, nullptr };
    auto context = ProgramEnvironment::launchContext();
    if (!g_app_info_launch(app.get(), &files, context.get(), &error)) {
        GErrorPtr owned(error);
        return resultForError(error);
    }
    return ShellResult::Opened;
}

} // namespace

namespace {

GObjectPtr<GAppInfo> defaultApplication(std::string_view text)
{
    std::string target(trim(text));
    auto scheme = uriScheme(target);
    if (scheme == "file") {
        auto file = GObjectPtr<GFile>::adopt(g_file_new_for_uri(target.c_str()));
        int found = ShellResult::NoAssociation;
        return applicationForFile(file.get(), found);
    }
    if (!scheme.empty())
        return applicationForScheme(scheme);
    if (target.starts_with("www."))
        return applicationForScheme("http");
    return {};
}

} // namespace

bool hasDefaultApplication(std::string_view text)
{
    return defaultApplication(text).get() != nullptr;
}

std::string defaultApplicationName(std::string_view text)
{
    auto app = defaultApplication(text);
    const char* name = app ? g_app_info_get_display_name(app.get()) : nullptr;
    return name ? name : "";
}

int shellOpen(std::string_view text)
{
    std::string target(trim(text));
    // A target that trim leaves empty is FileNotFound (2) before GIO is asked.
    if (target.empty())
        return ShellResult::FileNotFound;

    auto scheme = uriScheme(target);
    if (scheme == "file") {
        auto file = GObjectPtr<GFile>::adopt(g_file_new_for_uri(target.c_str()));
        return launchFile(file.get());
    }
    if (!scheme.empty())
        return launchUri(target, scheme);
    if (target.starts_with("www."))
        return launchUri("http://" + target, "http");

    // Everything else is a path; g_file_new_for_commandline_arg resolves a relative one against
    // the current directory.
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_commandline_arg(target.c_str()));
    return launchFile(file.get());
}

} // namespace tvrn2
