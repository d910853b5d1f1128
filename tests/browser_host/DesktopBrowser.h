#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tvrn2::test {

// The suite's own desktop, set up before the first test: its programs are
// one script that adds every address it is started with to a list, under the
// program's name: "web" ("Test browser", http and https), "mail" ("Test
// mail"), "remote" ("Test remote files", sftp and smb), "custom" ("Test
// custom handler", x-tvrn2-custom) and "never" ("Test catch-all": file,
// javascript, data, about and blob addresses, text and HTML files). GLib reads the desktop's folders once per
// process, and it reads them here; the XDG variables are then put back, so a
// test's own settings folder still holds its registry store.
class DesktopBrowser {
public:
    // The addresses the browser was started with, in the order it wrote them.
    static std::vector<std::string> opened();
    // Runs the main loop until the browser has written `uri`; false when it never does.
    static bool waitFor(const std::string& uri);
    // Every program's launches, as "<program> <address>", in the order written.
    static std::vector<std::string> launched();
    // Runs the main loop until that line was written after the first
    // `after` lines; false when it never is.
    static bool waitForLaunch(const std::string& line, std::size_t after = 0);
    // Empties the lists.
    static void forget();
};

} // namespace tvrn2::test
