/*
 * Exercises TraceLog, which writes printf-style lines to a trace file. Each object's first written
 * line truncates the file and later lines append. The file gets mode 0600, a symlink in its place
 * is left untouched, and lines are cut to LineCapacity. A callback, or by default the user
 * profile, gives the aux-trace setting, read once per log: empty leaves it off, "1" or "on" also
 * sends every line to the debugger output. A line written during another write is dropped.
 * reportError is checked against the real stack, and a separate program that dies on an uncaught
 * exception is checked through the trace reader script.
 */
#include "diagnostics/TraceLog.h"

#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tvrn2 {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// getline splits on '\n' only, so each CRLF line keeps its '\r'; that is why the report
// expectations below end in "\r".
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(TraceLog, FirstLineOfARunStartsTheFileAfreshLaterLinesAppend)
{
    test::TempDir dir;
    auto file = dir.write("TRCLOG.TXT", "left over from an earlier run\r\n");
    TraceLog log(file, [] { return std::string(); });
    // "%lx" with 8 prints "8"; the stale line is gone because this is the object's first write.
    log.write("Memory failed: %lx\r\n", 8ul);
    EXPECT_EQ(test::TempDir::read(file), "Memory failed: 8\r\n");
    log.write("Error: %s\r\n", "second");
    EXPECT_EQ(test::TempDir::read(file), "Memory failed: 8\r\nError: second\r\n");

    // A new TraceLog over the same path starts again: its first line truncates once more.
    TraceLog nextRun(file, [] { return std::string(); });
    nextRun.write("again\r\n");
    EXPECT_EQ(test::TempDir::read(file), "again\r\n");
}

TEST(TraceLog, TheFileIsTheUsersAloneAndALinkInItsPlaceIsNotFollowed)
{
    test::TempDir dir;
    const auto file = dir / "TRCLOG.TXT";
    TraceLog log(file, [] { return std::string(); });
    log.write("one\r\n");
    struct stat info { };
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    // Created with owner read and write only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Someone else's link to a file of the user's: neither started afresh
    // nor appended to.
    const auto victim = dir.write("victim.txt", "kept\n");
    // When false, a fresh log makes its first, truncating write; when true, the older log, already
    // started, appends. Either way the file behind the link keeps its content.
    for (bool started : { false, true }) {
        std::filesystem::remove(file);
        std::filesystem::create_symlink(victim, file);
        TraceLog fresh(file, [] { return std::string(); });
        if (started)
            log.write("appended\r\n");
        else
            fresh.write("started\r\n");
        EXPECT_EQ(test::TempDir::read(victim), "kept\n") << (started ? "appending" : "starting");
    }
}

TEST(TraceLog, LinesAreCutToTheLineBuffer)
{
    test::TempDir dir;
    TraceLog log(dir / "TRCLOG.TXT", [] { return std::string(); });
    log.write("Error: %s\r\n", std::string(400, 'e').c_str());
    // "Error: " is 7 characters and the 400 'e' overflow, so the file holds LineCapacity − 1
    // characters in all and the "\r\n" is cut away too.
    EXPECT_EQ(
        test::TempDir::read(dir / "TRCLOG.TXT"), "Error: " + std::string(TraceLog::LineCapacity - 8, 'e'));
}

TEST(TraceLog, AssertionFailureFormat)
{
    test::TempDir dir;
    TraceLog log(dir / "TRCLOG.TXT", [] { return std::string(); });
    // No space after the colon, a CRLF between the two parts and none after the line number.
    log.assertionFailed("count > 0", "Queue.cpp", 42);
    EXPECT_EQ(
        test::TempDir::read(dir / "TRCLOG.TXT"), "Assertion failed:count > 0\r\nFile Queue.cpp line 42");
}

TEST(TraceLog, AuxTraceSendsEveryLineToTheDebuggerOutputToo)
{
    test::TempDir dir;
    test::CapturedDebugOutput output;
    int asked = 0;
    TraceLog quiet(dir / "quiet.txt", [&] {
        ++asked;
        return std::string();
    });
    quiet.write("one\r\n");
    quiet.write("two\r\n");
    EXPECT_THAT(output.lines(), ::testing::IsEmpty());
    // Two lines but one call: an empty setting is off and is not asked for again.
    EXPECT_EQ(asked, 1) << "the setting is read with the first line only";

    int askedEarly = 0;
    TraceLog prepared(dir / "prepared.txt", [&] {
        ++askedEarly;
        return std::string();
    });
    // prepare() reads the setting ahead of the first write.
    prepared.prepare();
    EXPECT_EQ(askedEarly, 1) << "prepared at start-up, the log asks then";
    prepared.write("one\r\n");
    EXPECT_EQ(askedEarly, 1) << "and not again with the first line";

    // "1" switches mirroring on; the file still gets both lines, and the debugger output holds
    // only this log's lines because the quiet log's never reached it.
    TraceLog loud(dir / "loud.txt", [] { return std::string("1"); });
    loud.write("one\r\n");
    loud.write("two\r\n");
    EXPECT_THAT(output.lines(), ElementsAre("one\r\n", "two\r\n"));
    EXPECT_EQ(test::TempDir::read(dir / "loud.txt"), "one\r\ntwo\r\n");
}

TEST(TraceLog, AuxTraceSettingComesFromTheUserProfile)
{
    test::TempDir dir;
    test::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
    // With no win.ini under XDG_CONFIG_HOME the setting is empty.
    EXPECT_EQ(TraceLog::auxTraceFromProfile(), "");
    // Only the [tracing] section counts: the same key under [Other] is ignored, while "AUXTRACE =
    // 1", in capitals and with spaces around "=", is read as "1".
    dir.write("tvrn2/win.ini", "[Other]\r\nauxtrace=no\r\n[tracing]\r\nAUXTRACE = 1\r\n");
    EXPECT_EQ(TraceLog::auxTraceFromProfile(), "1");

    test::CapturedDebugOutput output;
    // Without a callback the log takes the profile setting, so this line reaches the debugger
    // output.
    TraceLog log(dir / "TRCLOG.TXT");
    log.write("seen\r\n");
    EXPECT_THAT(output.lines(), ElementsAre("seen\r\n"));
}

// A debugger-output sink that itself traces, as a sink that logs its
// failures might.
class TracingSink final : public DebugSink {
public:
    explicit TracingSink(TraceLog& log)
        : m_log(log)
    { }
    void write(std::string_view text) override
    {
        seen.emplace_back(text);
        // Traces from inside the debugger-output write, re-entering the log that is already
        // writing.
        m_log.write("nested\r\n");
    }
    std::vector<std::string> seen;

private:
    TraceLog& m_log;
    // Declared after m_log, so the sink is installed only once m_log is bound and is removed
    // before m_log goes.
    ScopedDebugSink m_installed { *this };
};

TEST(TraceLog, ALineProducedWhileWritingOneIsDropped)
{
    test::TempDir dir;
    // "on" turns mirroring on, so each line reaches the sink, which writes "nested" while the
    // outer write is still under way.
    TraceLog log(dir / "TRCLOG.TXT", [] { return std::string("on"); });
    TracingSink sink(log);
    log.write("outer\r\n");
    log.write("second\r\n");
    // Neither the file nor the sink sees "nested": the inner line is dropped, and the next outer
    // line is written normally.
    EXPECT_EQ(test::TempDir::read(dir / "TRCLOG.TXT"), "outer\r\nsecond\r\n");
    EXPECT_THAT(sink.seen, ElementsAre("outer\r\n", "second\r\n"));
}

TEST(TraceLog, UnwritableFileIsSkippedAndRetried)
{
    test::TempDir dir;
    TraceLog log(dir / "missing" / "TRCLOG.TXT", [] { return std::string(); });
    // The folder does not exist yet, so the write returns and this line is lost.
    log.write("lost\r\n");
    std::filesystem::create_directory(dir / "missing");
    dir.write("missing/TRCLOG.TXT", "old\r\n");
    // No line was written before, so this first successful write still truncates, replacing "old".
    log.write("kept\r\n");
    EXPECT_EQ(test::TempDir::read(dir / "missing" / "TRCLOG.TXT"), "kept\r\n")
        << "the first written line starts afresh";
}

// Where the frames below return to, as the report must list them.
std::uintptr_t returnsIntoCaller = 0;
std::uintptr_t returnsIntoTest = 0;

__attribute__((noinline)) void reportFromHere(TraceLog& log)
{
    // This address lies in callThroughTwoFrames, just after its call of reportFromHere.
    returnsIntoCaller = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    log.reportError("queue corrupted");
    asm volatile("" ::: "memory"); // keeps this frame from becoming a tail call
}

__attribute__((noinline)) void callThroughTwoFrames(TraceLog& log)
{
    // This one lies in the test body, just after its call of callThroughTwoFrames.
    returnsIntoTest = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    reportFromHere(log);
    asm volatile("" ::: "memory");
}

TEST(TraceLog, ErrorReportListsTheCallersReturnAddressesWithTheirModules)
{
    test::TempDir dir;
    TraceLog log(dir / "TRCLOG.TXT", [] { return std::string(); });
    callThroughTwoFrames(log);
    auto lines = linesOf(test::TempDir::read(dir / "TRCLOG.TXT"));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "Error: queue corrupted\r");
    EXPECT_EQ(lines.back(), "----------------------------------\r");
    // The test runner's frames lie below main: more than the ten listed.
    EXPECT_EQ(lines.size(), 12u);

    char program[4096];
    ssize_t length = readlink("/proc/self/exe", program, sizeof program);
    ASSERT_GT(length, 0);
    std::string name = std::filesystem::path(std::string(program, std::size_t(length))).filename();
    // An address line is the address in at least eight upper-case hex digits, two spaces, a
    // four-digit segment, a colon, the offset, a space and the module name.
    const std::regex shape("([0-9A-F]{8,})  ([0-9A-F]{4}):([0-9A-F]{8,}) (.*)\r");
    std::vector<std::uintptr_t> addresses;
    // Skips the first (error) and last (dash) lines, leaving only the address lines.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(lines[i], parts, shape));
        addresses.push_back(std::stoul(parts[1], nullptr, 16));
        // Frames 1 to 3 are reportFromHere, callThroughTwoFrames and the test body, all in this
        // program, so the module is its file name, the segment is nonzero and the offset is below
        // the address.
        if (i <= 3) {
            // The three frames above the report are code of this test program.
            EXPECT_EQ(parts[4], name);
            EXPECT_NE(parts[2], "0000");
            EXPECT_LT(std::stoul(parts[3], nullptr, 16), addresses.back());
        }
    }
    // The first address lies in reportFromHere, after its call of the report:
    // the report's own frames are left out.
    EXPECT_EQ(addresses[1], returnsIntoCaller);
    // The second and third addresses match the recorded return addresses, so the frames run
    // outward one per caller.
    EXPECT_EQ(addresses[2], returnsIntoTest);
}

// The number (from 1) of the first line of the file that holds `text`.
std::string lineHolding(const std::filesystem::path& file, const std::string& text)
{
    std::ifstream in(file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.find(text) != std::string::npos)
            return std::to_string(number);
    }
    // Returns a message rather than a number, so a missing marker shows up in the failing
    // HasSubstr output.
    return "no line holds " + text;
}

// What the reader says about each address: the first line under it, which
// names the function and the source position of the return address.
std::vector<std::string> functionsRead(const std::vector<std::string>& output)
{
    std::vector<std::string> functions;
    for (std::size_t i = 1; i < output.size(); ++i) {
        // Keeps an indented line only if the line before it is not indented, that is the first
        // line under each address; starting at 1 leaves out the error line.
        if (!output[i].starts_with("    ") || output[i - 1].starts_with("    "))
            continue;
        functions.push_back(output[i]);
    }
    return functions;
}

// A program whose library throws an exception nobody catches, two calls
// below main, aborts with an error report in its folder; the reader turns the
// report's module, segment and offset into the function that threw, its
// caller and main, with their source lines.
TEST(UncaughtExceptionReport, ReaderNamesTheFunctionThatThrewAndItsCaller)
{
    test::TempDir dir;
    // The program gets the temporary folder as its argument, and its report is read from there.
    auto run = test::runProgram({ TVRN2_UNCAUGHT_PROGRAM, dir.path().string() }, 120s);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, -1) << "the program aborts\n" << run.errors;

    auto report = linesOf(test::TempDir::read(dir / "TRCLOG.TXT"));
    ASSERT_GE(report.size(), 3u);
    EXPECT_EQ(report.front(), "Error: no setting named height\r");
    EXPECT_EQ(report.back(), "----------------------------------\r");
    // Twelve lines are the error line, ten addresses and the dash line.
    EXPECT_LE(report.size(), 12u) << "at most 10 addresses";

    std::filesystem::path program = TVRN2_UNCAUGHT_PROGRAM;
    std::filesystem::path library = TVRN2_UNCAUGHT_LIBRARY;
    // The reader script gets the program's and the library's folders with -d, then the report
    // file.
    auto read = test::runProgram({ "bash", TVRN2_READ_TRACE, "-d", program.parent_path().string(), "-d",
                                     library.parent_path().string(), (dir / "TRCLOG.TXT").string() },
        120s);
    ASSERT_EQ(read.exitCode, 0) << read.errors;
    auto output = linesOf(read.output);
    ASSERT_GE(output.size(), report.size());
    EXPECT_EQ(output.front(), "Error: no setting named height");

    auto functions = functionsRead(output);
    auto thrower = std::find_if(functions.begin(), functions.end(), [](const std::string& line) {
        return line.find("tvrn2::uncaught::settingValue(") != std::string::npos;
    });
    ASSERT_NE(thrower, functions.end()) << read.output;
    // The thrower, its caller and main must be three consecutive entries.
    ASSERT_GE(functions.end() - thrower, 3) << read.output;
    const std::filesystem::path source = TVRN2_UNCAUGHT_SOURCE;
    // The expected line numbers are found by marker text in the library source, so they follow
    // edits to it.
    EXPECT_THAT(thrower[0], HasSubstr("UncaughtLibrary.cpp:" + lineHolding(source, "the throw the report")));
    EXPECT_THAT(thrower[1], HasSubstr("tvrn2::uncaught::sumOfSettings("));
    EXPECT_THAT(thrower[1], HasSubstr("UncaughtLibrary.cpp:" + lineHolding(source, "the call the report")));
    EXPECT_THAT(thrower[2], HasSubstr("main at "));
    EXPECT_THAT(thrower[2], HasSubstr("UncaughtProgram.cpp:"));
    // The report starts where the runtime called the terminate handler.
    EXPECT_THAT(read.output, Not(HasSubstr("reportAndAbort")));
    EXPECT_THAT(read.output, Not(HasSubstr("TraceLog")));
}

} // namespace
} // namespace tvrn2
