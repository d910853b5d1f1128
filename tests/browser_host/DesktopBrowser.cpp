/*
 * Builds a throwaway desktop for the suite's tests and lets them read what it launched. The global
 * test environment writes a recording shell script, one desktop entry per fake program with its
 * MIME types, and a default-applications list, then points GLib at them before any test runs. The
 * script appends each launch to two files in the temporary folder, whose paths the environment
 * keeps in static fields. The DesktopBrowser methods read, poll or delete those files, so they
 * only work between SetUp and TearDown.
 */
#include "tests/browser_host/DesktopBrowser.h"

#include "tests/support/MainLoopWait.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace tvrn2::test {
namespace {

namespace fs = std::filesystem;

class DesktopEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_dir = std::make_unique<TempDir>();
        // One script for every program: it adds "<program> <argument>" to
        // one list, and the web browser's addresses to a list of its own.
        // One line per address, appended whole: launches may overlap.
        auto script = m_dir->write("bin/record.sh",
            "#!/bin/sh\n"
            "program=$1; shift\n"
            "for a in \"$@\"; do\n"
            "  printf '%s %s\\n' \"$program\" \"$a\" >> \"$(dirname \"$0\")/../launched\"\n"
            "  [ \"$program\" = web ] && printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/../opened\"\n"
            "done\n"
            "exit 0\n");
        // Sets the owner's read, write and execute bits, so the desktop entries can run the script
        // directly.
        fs::permissions(script, fs::perms::owner_all);
        const struct {
            const char* program;
            const char* name;
            std::vector<std::string> types;
        } programs[] = {
            { "web", "Test browser", { "x-scheme-handler/http", "x-scheme-handler/https" } },
            { "mail", "Test mail", { "x-scheme-handler/mailto" } },
            { "remote", "Test remote files", { "x-scheme-handler/sftp", "x-scheme-handler/smb" } },
            { "custom", "Test custom handler", { "x-scheme-handler/x-tvrn2-custom" } },
            // Takes what must never leave a page, so that it would be seen if it did.
            { "never", "Test catch-all",
                { "x-scheme-handler/file", "x-scheme-handler/javascript", "x-scheme-handler/data",
                    "x-scheme-handler/about", "x-scheme-handler/blob", "text/plain", "text/html" } },
        };
        std::string defaults = "[Default Applications]\n";
        for (const auto& p : programs) {
            std::string types;
            for (const auto& type : p.types) {
                types += type + ";";
                // Each listed type names this program's desktop file as its default, the file
                // written just below.
                defaults += type + "=tvrn2-test-" + p.program + ".desktop\n";
            }
            m_dir->write(std::string("data/applications/tvrn2-test-") + p.program + ".desktop",
                std::string("[Desktop Entry]\nType=Application\nName=") + p.name + "\nExec=" + script.string()
                    + " " + p.program + " %u\nMimeType=" + types + "\nNoDisplay=true\n");
        }
        m_dir->write("config/mimeapps.list", defaults);
        // These two variables are restored when SetUp returns; only GLib's cached reads below keep
        // them.
        ScopedEnv data("XDG_DATA_HOME", (m_dir->path() / "data").string());
        ScopedEnv config("XDG_CONFIG_HOME", (m_dir->path() / "config").string());
        // Both calls make GLib read and cache the folders now, while the variables still point
        // into the temporary folder.
        g_get_user_data_dir();
        g_get_user_config_dir();
        // Set last, so the static paths point to files the script creates only once something is
        // launched.
        s_log = m_dir->path() / "opened";
        s_launched = m_dir->path() / "launched";
    }

    void TearDown() override { m_dir.reset(); }

    static inline fs::path s_log;
    static inline fs::path s_launched;

private:
    std::unique_ptr<TempDir> m_dir;
};

// Registered during static initialisation, so SetUp runs before the first test.
[[maybe_unused]] auto* const installed = ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

std::vector<std::string> lines(const fs::path& file)
{
    std::vector<std::string> lines;
    std::error_code missing;
    // A list never written yet reads as empty, not as an error.
    if (!fs::exists(file, missing))
        return lines;
    std::istringstream text(TempDir::read(file));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

std::vector<std::string> DesktopBrowser::opened()
{
    return lines(DesktopEnvironment::s_log);
}

std::vector<std::string> DesktopBrowser::launched()
{
    return lines(DesktopEnvironment::s_launched);
}

bool DesktopBrowser::waitForLaunch(const std::string& line, std::size_t after)
{
    return runUntil([&] {
        auto all = launched();
        // The size check comes first, because an offset past the end would be undefined; with
        // `after` 2 and three lines, only the third is searched.
        return all.size() > after
            && std::find(all.begin() + static_cast<std::ptrdiff_t>(after), all.end(), line) != all.end();
    });
}

bool DesktopBrowser::waitFor(const std::string& uri)
{
    return runUntil([&] {
        auto lines = opened();
        return std::ranges::find(lines, uri) != lines.end();
    });
}

void DesktopBrowser::forget()
{
    std::error_code missing;
    // Missing files are fine; the error code keeps remove from throwing.
    fs::remove(DesktopEnvironment::s_log, missing);
    fs::remove(DesktopEnvironment::s_launched, missing);
}

} // namespace tvrn2::test
