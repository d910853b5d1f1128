/*
 * Checks the scanner that finds the double-quoted picture references in an HTML page (img src,
 * body background, input type=image src). It lists each resolved path once, comma-separated, and
 * rewrites each reference to "cid:" plus its file name. scanFrom builds a scanner with a fixed
 * root folder and a page-folder callback that can count its calls. Each test runs a page and
 * compares the Result's list and source. Later tests push past tagCapacity, listCapacity and
 * sourceCapacity, bound heap growth on ten-megabyte pages, including through
 * FeBrowser::GetHtmlGraphicsInfo, and check the trace lines.
 */
#include "browser_host/HtmlGraphicsScan.h"

#include "browser_host/FeBrowser.h"
#include "tests/browser_host/HeapMeter.h"

#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tvrn2 {
namespace {

using ::testing::HasSubstr;

// The page-folder callback copies both arguments and bumps the counter on each call, so a test can
// see whether and how often the scan asks; a null counter leaves the calls uncounted.
HtmlGraphicsScan scanFrom(const std::string& pageFolder, int* folderAsked = nullptr)
{
    HtmlGraphicsScan scan;
    scan.rootFolder = "/root/dir";
    scan.pageFolder = [pageFolder, folderAsked] {
        if (folderAsked)
            ++*folderAsked;
        return pageFolder;
    };
    return scan;
}

TEST(HtmlGraphicsScan, ListsEachPictureOnceAndRewritesEveryReference)
{
    struct Case {
        const char* name;
        std::string page;
        std::string list;
        std::string source;
    };
    // Each case is a page, the expected list of resolved paths and the rewritten page. In the
    // first case, with page folder "/site", "pics/a.gif" joins to "/site/pics/a.gif" and becomes
    // "cid:a.gif", while "/w/b.jpg" is listed as written. The "pics/" and "/a.gif" cases show the
    // cid name is what follows the last separator, unless that separator is the first character.
    const std::vector<Case> cases {
        { "relative and absolute, as a page from a local file",
            R"(<body background="/w/b.jpg"><IMG SRC="pics/a.gif"> text)", "/w/b.jpg,/site/pics/a.gif",
            R"(<body background="cid:b.jpg"><IMG SRC="cid:a.gif"> text)" },
        { "the same path twice, written alike or not",
            R"(<img src="/w/a.gif"><img src="/w/a.gif"><img src="a.gif"><img src=" a.gif">)",
            "/w/a.gif,/site/a.gif",
            R"(<img src="cid:a.gif"><img src="cid:a.gif"><img src="cid:a.gif"><img src="cid: a.gif">)" },
        { "a name inside another listed name is still listed", R"(<img src="/x/ba.gif"><img src="/x/a.gif">)",
            "/x/ba.gif,/x/a.gif", R"(<img src="cid:ba.gif"><img src="cid:a.gif">)" },
        { "image inputs and addresses", R"(<input type=image src="http://h/p/i.png"><p>)", "http://h/p/i.png",
            R"(<input type=image src="cid:i.png"><p>)" },
        { "values not in double quotes stay as they are",
            R"(<img src='a.gif'><img src=b.gif><img src="c.gif>)", "",
            R"(<img src='a.gif'><img src=b.gif><img src="c.gif>)" },
        { "other tags are passed over", R"(<a href="x.gif"><script src="s.js"></script>)", "",
            R"(<a href="x.gif"><script src="s.js"></script>)" },
        { "a relative reference ending in a separator", R"(<img src="pics/"> after)", "/site/pics/",
            R"(<img src="cid:"> after)" },
        { "a separator only at the start keeps the whole value", R"(<img src="/a.gif">)", "/a.gif",
            R"(<img src="cid:/a.gif">)" },
        { "no pictures", "<p>plain</p>", "", "<p>plain</p>" },
        { "a tag that becomes a picture tag after a \">\" inside it", R"(<img alt=">" src="a.gif">)",
            "/site/a.gif", R"(<img alt=">" src="cid:a.gif">)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scanner per case, so nothing listed in one page counts as already listed in the
        // next.
        HtmlGraphicsScan::Result result = scanFrom("/site").run(c.page);
        EXPECT_EQ(result.list, c.list);
        EXPECT_EQ(result.source, c.source);
    }
}

TEST(HtmlGraphicsScan, RelativePathsOfAPageWithoutLocalFolderGoUnderTheRootFolder)
{
    int asked = 0;
    HtmlGraphicsScan::Result result
        = scanFrom("", &asked).run(R"(<img src="a.gif"><img src="b/c.gif"><img src="d:\x.gif">)");
    EXPECT_EQ(result.list, "/root/dir/a.gif,/root/dir/b/c.gif,d:\\x.gif");
    EXPECT_EQ(result.source, R"(<img src="cid:a.gif"><img src="cid:c.gif"><img src="cid:x.gif">)");
    EXPECT_EQ(asked, 1) << "the page's folder is asked once, when first needed";

    asked = 0;
    // A page holding only an absolute reference never needs a folder, so the callback stays
    // uncalled.
    scanFrom("", &asked).run(R"(<img src="/abs.gif">)");
    EXPECT_EQ(asked, 0);
}

TEST(HtmlGraphicsScan, FixedBuffersCutWithoutOverflow)
{
    // A tag longer than the tag buffer loses its closing quote: left unchanged.
    std::string longTag = "<img src=\"" + std::string(HtmlGraphicsScan::tagCapacity, 'n') + ".gif\">";
    // The value's closing quote lies past tagCapacity, so the scan finds no double-quoted value
    // and copies the tag unchanged.
    HtmlGraphicsScan::Result result = scanFrom("/site").run(longTag);
    EXPECT_EQ(result.list, "");
    EXPECT_EQ(result.source, longTag);

    // More pictures than the list holds: the list stops at its size, the page is still rewritten.
    std::string page;
    for (int i = 0; i < 1000; ++i)
        page += "<img src=\"/pictures/number" + std::to_string(i) + ".gif\">";
    result = scanFrom("/site").run(page);
    // The list stops at exactly listCapacity characters, possibly partway through a path, yet the
    // last of the 1000 tags is still rewritten.
    EXPECT_EQ(result.list.size(), HtmlGraphicsScan::listCapacity);
    EXPECT_TRUE(result.list.starts_with("/pictures/number0.gif,/pictures/number1.gif,"));
    EXPECT_THAT(result.source, HasSubstr("<img src=\"cid:number999.gif\">"));

    // A page larger than the output is cut at it.
    std::string big = "<img src=\"/p/a.gif\">" + std::string(2 * HtmlGraphicsScan::sourceCapacity, 'x');
    // The rewritten tag comes first, then the filler is cut so the source is exactly
    // sourceCapacity characters.
    result = scanFrom("/site").run(big);
    EXPECT_EQ(result.source.size(), HtmlGraphicsScan::sourceCapacity);
    EXPECT_TRUE(result.source.starts_with("<img src=\"cid:a.gif\">xxx"));
}

TEST(HtmlGraphicsScan, TenMegabytePagesKeepToTheCutsInBoundedMemory)
{
    // 10 << 20 is 10,485,760 bytes; the loop stops at the first tag that takes the page past it.
    constexpr std::size_t tenMegabytes = 10 << 20;
    // Distinct pictures all the way, through the buffer form of the browser
    // object: far more than the list holds, and a page a hundred times the output.
    std::string page;
    page.reserve(tenMegabytes + 64);
    for (int i = 0; page.size() < tenMegabytes; ++i)
        page += "<img src=\"/p/" + std::to_string(i) + ".gif\">";
    // The browser takes a NUL-terminated char buffer, and the length passed below counts that NUL.
    std::vector<char> buffer(page.begin(), page.end());
    buffer.push_back('\0');
    FeBrowser browser;
    browser.ROOTFOLDER = "/root";
    {
        test::HeapMeter meter;
        browser.GetHtmlGraphicsInfo(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        // Peak heap growth must stay under 1 MiB for a page over 10 MiB, so memory use is held to
        // the fixed cuts rather than the page size.
        EXPECT_LT(meter.peakGrowth(), 1u << 20) << "memory follows the cuts, not the page";
    }
    EXPECT_EQ(browser.GRAPHICSLIST.raw().size(), HtmlGraphicsScan::listCapacity);
    EXPECT_TRUE(browser.GRAPHICSLIST.raw().starts_with("/p/0.gif,/p/1.gif,/p/2.gif,"));
    // Through the browser object the source holds sourceCapacity − 1 characters, one fewer than
    // run() returns for an over-long page in the test above.
    EXPECT_EQ(browser.SOURCE.raw().size(), HtmlGraphicsScan::sourceCapacity - 1);
    EXPECT_TRUE(browser.SOURCE.raw().starts_with(R"(<img src="cid:0.gif"><img src="cid:1.gif">)"));
    // Afterwards the caller's buffer must read only the quote and bracket that closed the last
    // reference.
    EXPECT_STREQ(buffer.data(), "\">") << "the buffer is consumed up to the last reference";

    // One "<" and ten megabytes of ">": the tag is looked at up to its cut and
    // stays a plain tag, however many ">" would end it.
    std::string hostile = "<body" + std::string(tenMegabytes, '>');
    HtmlGraphicsScan::Result result;
    {
        test::HeapMeter meter;
        // The tag buffer fills at tagCapacity with ">" characters and no picture value is found,
        // so the source is just the page's first sourceCapacity characters and nothing is
        // consumed.
        result = scanFrom("/site").run(hostile);
        EXPECT_LT(meter.peakGrowth(), 1u << 20);
    }
    EXPECT_EQ(result.list, "");
    EXPECT_EQ(result.source, hostile.substr(0, HtmlGraphicsScan::sourceCapacity));
    EXPECT_EQ(result.consumed, 0u);
}

TEST(HtmlGraphicsScan, TracesTheListAsItGrows)
{
    HtmlGraphicsScan scan = scanFrom("");
    std::vector<std::string> lines;
    // Each line is copied into a string so the list can be compared after the run.
    scan.trace = [&](std::string_view line) { lines.emplace_back(line); };
    scan.run(R"(<img src="a.gif"><img src="/b.gif">)");
    // The relative "a.gif" passes check points 1, 1.2, 1.3 and 1.5, the last with the root-joined
    // path; the absolute "/b.gif" goes from 1 to 1.6, which shows the list so far.
    const std::vector<std::string> expected { "GetHtmlGraphicsInfo - Check Point 1 - a.gif",
        "GetHtmlGraphicsInfo - Check Point 1.2", "GetHtmlGraphicsInfo - Check Point 1.3 - a.gif",
        "GetHtmlGraphicsInfo - Check Point 1.5 - /root/dir/a.gif",
        "GetHtmlGraphicsInfo - Check Point 1 - /b.gif",
        "GetHtmlGraphicsInfo - Check Point 1.6 - /root/dir/a.gif,/b.gif" };
    EXPECT_EQ(lines, expected);
}

} // namespace
} // namespace tvrn2
