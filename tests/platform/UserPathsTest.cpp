/*
 * Checks how folder settings written by people become absolute paths under HOME, and which folder
 * a download setting resolves to, including the fallback to the folder named in user-dirs.dirs. It
 * also checks that samePath compares spellings of one path equal. Each test points HOME and, where
 * needed, XDG_CONFIG_HOME into a temporary folder, so results do not depend on the real account.
 */
#include "platform/UserPaths.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace tvrn2 {
namespace {

TEST(UserPathsTest, FoldersAsPeopleWriteThem)
{
    test::TempDir dir;
    const std::filesystem::path home = dir / "home";
    test::ScopedEnv homeVariable { "HOME", home.string() };
    // An empty setting gives an empty path. "~" and "~/" expand to HOME. Relative names go under
    // HOME unchanged, with "./" kept. "~other" is not expanded. Absolute paths pass through as
    // written.
    const struct {
        const char* written;
        std::filesystem::path folder;
    } cases[] = {
        { "", {} },
        { "~", home },
        { "~/", home / "" },
        { "~/Installers", home / "Installers" },
        { "dl", home / "dl" },
        { "dl/sub folder", home / "dl/sub folder" },
        { "./dl", home / "./dl" },
        { "~other/dl", home / "~other/dl" }, // no other user's home: a name like any
        { "/srv/downloads", "/srv/downloads" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.written);
        EXPECT_EQ(userFolder(row.written), row.folder);
    }
}

// An empty setting never means the root or the working folder: both the
// browser and the watch go to the user's download folder.
TEST(UserPathsTest, DownloadFolderOfASetting)
{
    test::TempDir dir;
    const std::filesystem::path home = dir / "home";
    test::ScopedEnv homeVariable { "HOME", home.string() };
    test::ScopedEnv config { "XDG_CONFIG_HOME", (dir / "config").string() };
    // While no user-dirs.dirs exists, a blank setting, whether empty or spaces only, falls back to
    // HOME/Downloads.
    for (const char* setting : { "", "   " }) {
        SCOPED_TRACE(setting);
        EXPECT_EQ(downloadFolder(setting), home / "Downloads");
    }
    EXPECT_EQ(downloadFolder("~/Installers"), home / "Installers");
    EXPECT_EQ(downloadFolder("/srv/downloads"), "/srv/downloads");

    // Once user-dirs.dirs names a download folder, with $HOME expanded, blank settings follow it,
    // and desktopDownloadFolder reports it too; a relative setting still goes under HOME.
    dir.write("config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
    EXPECT_EQ(downloadFolder(""), home / "Fetched");
    EXPECT_EQ(desktopDownloadFolder(), home / "Fetched");
    EXPECT_EQ(downloadFolder("dl"), home / "dl");
}

TEST(UserPathsTest, SamePathWhetherOrNotTheFileExists)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "link");
    const auto file = dir / "real" / "setup.exe";
    // Doubled slashes, "." and ".." parts, and a symlinked folder all compare equal to the real
    // path, and ".." is resolved even though "sub" does not exist. A longer name or a file in
    // another folder does not match.
    EXPECT_TRUE(samePath(file, dir.path().string() + "//real/./setup.exe"));
    EXPECT_TRUE(samePath(file, dir / "link" / "setup.exe"));
    EXPECT_TRUE(samePath(file, dir / "real" / "sub" / ".." / "setup.exe"));
    EXPECT_FALSE(samePath(file, dir / "real" / "setup.exe.wkdownload"));
    EXPECT_FALSE(samePath(file, dir / "setup.exe"));
}

} // namespace
} // namespace tvrn2
