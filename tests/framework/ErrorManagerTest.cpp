/*
 * Drives an ErrorManager through its message table, the Report and Ask answers, placeholder
 * substitution, categories, the history and the log, with the message boxes and the history window
 * swapped for recorders that show nothing and answer with scripted buttons. Each test starts from
 * Init, which loads the built-in table, and ends with Kill. Entries packed by packTable are
 * appended after it, and a later entry with the same number takes over. setError installs a source
 * that hands back fixed error codes and texts whenever the manager asks for the current error.
 */
#include "framework/ErrorManager.h"

#include "framework/DefaultErrors.h"
#include "platform/Files.h"
#include "platform/Halt.h"
#include "platform/HistoryListView.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace tvrn2 {
namespace {

using ::testing::HasSubstr;

// Packs entries the way the built-in table is packed.
std::vector<std::uint8_t> packTable(
    const std::vector<std::tuple<int, int, std::string, std::string>>& entries)
{
    // The block opens with a two-byte little-endian count, of which only the low byte is filled
    // here. Each entry is then a two-byte little-endian number, one level byte, and the title and
    // the text, each written as one length byte followed by its bytes. Titles and texts must
    // therefore stay under 256 bytes. The 240-character text built for number 701 fits.
    std::vector<std::uint8_t> block { static_cast<std::uint8_t>(entries.size()), 0 };
    for (const auto& [id, level, title, text] : entries) {
        // Low byte first, as the test of the built-in header reads the count back with table[0] |
        // table[1] << 8.
        block.push_back(id & 0xFF);
        block.push_back(id >> 8);
        block.push_back(static_cast<std::uint8_t>(level));
        for (const auto* part : { &title, &text }) {
            block.push_back(static_cast<std::uint8_t>(part->size()));
            block.insert(block.end(), part->begin(), part->end());
        }
    }
    return block;
}

// The recorders are declared before errors, so they are installed before the manager is built and
// removed only after it is destroyed.
class ErrorManagerTest : public testing::Test {
protected:
    void SetUp() override { errors.Init(); }
    void TearDown() override { errors.Kill(); }

    void addEntries(const std::vector<std::tuple<int, int, std::string, std::string>>& entries)
    {
        auto block = packTable(entries);
        // AddTable appends to the loaded table rather than replacing it: the built-in entries stay
        // reachable, and for a duplicate number the newer entry wins while the older one's text
        // stays available as %Previous.
        errors.AddTable(block.data(), block.size());
    }

    void setError(int code, std::string text, std::string fileCode = {}, std::string fileText = {})
    {
        // The lambda captures by copy, so it keeps answering with these values after setError
        // returns. The file code and file text only show up for code 90, see
        // ErrorTextUsesTheFileDriverForCodeNinety.
        errors.setErrorSource([=] { return ErrorState { code, text, fileCode, fileText }; });
    }

    // Records every box asked for and answers each one with the button queued by answer().
    ScriptedMessageBoxes boxes;
    ScopedMessageBoxes installedBoxes { boxes };
    // The same idea for the history window: what it was shown, and the button it answers with.
    RecordingHistoryListView historyView;
    ScopedHistoryListView installedHistoryView { historyView };
    ErrorManager errors;
};

// The framework's built-in messages, in table order: number, level (1
// question, 2 program, 3 fatal, 5 notify), title and text.
struct BuiltInEntry {
    int number;
    int level;
    const char* title;
    const char* text;
};
// Must list the entries in exactly the order in which Init loads them, because the test compares
// index by index. Its length of 43 matches the count in the table's header.
const BuiltInEntry builtInMessages[] = {
    { 27, 5, "Invalid Key", "%File key file is invalid. Key must be rebuilt." },
    { 26, 3, "Key was not built", "Error: (%ErrorText) repairing key for %File." },
    { 10, 3, "File Creation Error", "Error: (%ErrorText) creating %File." },
    { 24, 5, "Procedure not defined", "The Procedure %Message has not been defined." },
    { 17, 5, "Range Error", "The value of %Field must be lower than %Message." },
    { 18, 5, "Range Error", "The value of %Field must be higher than %Message." },
    { 16, 5, "Range Error", "The value of %Field must be in range %Message." },
    { 14, 5, "Field contents error", "The value of %Field must be found in the %Message file." },
    { 31, 5, "Referential Integrity Update Error",
        "This record is referenced from the file %File. Linking field(s) have been restricted from change "
        "and have been reset to original values." },
    { 30, 5, "Referential Integrity Delete Error",
        "This record is referenced from the file %File. This record cannot be deleted while these references "
        "exist." },
    { 4, 5, "Record Insert Error",
        "An error was experienced during the creation of a record.|File: %File|Error: %ErrorText." },
    { 6, 5, "Record Was Not Updated", "This record was changed by another station." },
    { 7, 5, "Record Was Not Updated",
        "This record was changed by another station. Those changes will now be displayed. Use the Ditto "
        "Button or Ctrl+' to recall your changes." },
    { 34, 1, "Record Update Error",
        "An error was experienced changing this record. Do you want to try to save again?" },
    { 33, 1, "Record Delete Error",
        "An error was experienced deleting this record. Do you want to try to delete it again?" },
    { 20, 5, "Invalid Request", "This form cannot be used to insert a record" },
    { 38, 5, "Invalid Request", "This form cannot be used to update a record" },
    { 12, 5, "Invalid Request", "This form cannot be used to delete a record" },
    { 8, 1, "Changes will be lost!", "Are you sure you want to cancel?" },
    { 13, 5, "Duplicate Key Error", "Adding this record creates a duplicate entry for the key: %Message" },
    { 32, 1, "Auto Increment Error",
        "Attempts to automatically number this record have failed.|File: %File|Error: %ErrorText.|Try "
        "Again?" },
    { 19, 5, "File Load Error", "%File File Load Error.  Error: %ErrorText." },
    { 36, 1, "Beginning of File Error",
        "The beginning of the file %File was encountered. Do you want to start again from the end of the "
        "file?" },
    { 37, 1, "End of File Error",
        "The end of the file %File was encountered. Do you want to start again from the beginning?" },
    { 23, 3, "File Access Error", "File %File could not be opened.  Error: %ErrorText." },
    { 25, 5, "Record was not updated",
        "An error (%ErrorText) was experienced when making changes to the %File file." },
    { 11, 5, "Record was not deleted",
        "An error (%ErrorText) was experienced when deleting a record from the %File file." },
    { 9, 1, "Confirm Delete", "Are you sure you want to delete the highlighted record?" },
    { 35, 1, "Save Record", "Do you want to save the changes to this record?" },
    { 21, 5, "Transaction cancelled", "Error: (%ErrorText) attempting to frame the transaction on %File." },
    { 1, 5, "Record Retrieval Error",
        "Error: (%ErrorText) attempting to access a record from the %File file.  Returning to previous "
        "window." },
    { 40, 5, "View Open Error",
        "Error: (%ErrorText) attempting to open the current VIEW. Filter and Range Limits ignored." },
    { 3, 1, "Record Added", "This record has been added to the file. Do you want to add another record?" },
    { 28, 5, "Record not read",
        "A record held by another station was encountered reading from the %File file." },
    { 5, 5, "Add New Record?", "Record match not found, do you wish to add a new one?" },
    { 15, 5, "Value Error", "The value of %Field must be in the list : %Message." },
    { 22, 5, "No Records", "There are no records available to process." },
    { 2, 5, "Access Denied", "Could not get write access to %File so trying read-only." },
    { 39, 2, "File Usage Error", "Attempt to use file (%File) before it was opened" },
    { 41, 5, "Unsupported QBE Column",
        "The saved QBE column, %Field is not supported. It will be dropped from the query." },
    { 42, 5, "SMTP Error", "The following SMTP Error occurred: %Message " },
    { 43, 5, "NNTP Error", "%Message " },
    { 44, 5, "Winsock Error", "%Message " },
};

TEST_F(ErrorManagerTest, LoadsTheBuiltInTableInOrder)
{
    auto table = defaultErrors();
    ASSERT_GE(table.size(), 2U);
    // The header's count, read little-endian: 43 built-in entries.
    EXPECT_EQ(table[0] | (table[1] << 8), 43);

    const auto& entries = *errors.errors();
    ASSERT_EQ(entries.size(), std::size(builtInMessages));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const BuiltInEntry& expected = builtInMessages[i];
        SCOPED_TRACE("entry " + std::to_string(i) + ", number " + std::to_string(expected.number));
        EXPECT_EQ(entries[i].ID, expected.number);
        EXPECT_EQ(entries[i].FATALITY, expected.level);
        EXPECT_EQ(entries[i].TITLE, expected.title);
        EXPECT_EQ(entries[i].MESSAGE, expected.text);
        // Built-in entries carry no category of their own. Categories are only ever attached
        // through AssignCategory.
        EXPECT_TRUE(entries[i].CATEGORY.empty());
    }
}

TEST_F(ErrorManagerTest, TruncatedTableLoadsOnlyCompleteEntries)
{
    auto block = packTable({ { 100, 5, "One", "first" }, { 101, 5, "Two", "second" } });
    // The first entry ends after 15 bytes: 2 for the header, 3 for the number and the level, 4 for
    // the length byte plus "One", and 6 for the length byte plus "first".
    const std::size_t firstEnd = 2 + 3 + 4 + 6;
    // Every prefix is tried, from the empty block up to the whole block, so that a cut is hit
    // inside the header, inside the fixed fields and inside each string.
    for (std::size_t size = 0; size <= block.size(); ++size) {
        ErrorManager fresh;
        // Copy so that reading one byte too far is caught by the sanitizers.
        std::vector<std::uint8_t> prefix(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
        fresh.AddTable(prefix.data(), prefix.size());
        // For example, a 14-byte prefix loads nothing, a 15-byte prefix loads only the first
        // entry, and only the full block loads both entries.
        std::size_t expected = size == block.size() ? 2 : size >= firstEnd ? 1 : 0;
        EXPECT_EQ(fresh.errors()->size(), expected) << "block of " << size << " bytes";
    }
}

TEST_F(ErrorManagerTest, QuestionLevelsAnswerZeroForYesAndFourOtherwise)
{
    // Level 4 is not a question level in the built-in list, yet the cases below expect it to get
    // the same Yes/No box as level 1.
    addEntries({ { 200, 4, "Cancel?", "Cancel level" } });
    struct Case {
        int number;
        int pressed;
        int result;
    } cases[]
        = { { 8, Button::Yes, 0 }, { 8, Button::No, 4 }, { 200, Button::Yes, 0 }, { 200, Button::No, 4 } };
    for (const auto& c : cases) {
        boxes.clear();
        boxes.answer(c.pressed);
        EXPECT_EQ(errors.Report(c.number), c.result) << c.number << " " << c.pressed;
        ASSERT_EQ(boxes.shown().size(), 1U);
        const auto& box = boxes.shown()[0];
        EXPECT_EQ(box.icon, BoxIcon::Question);
        EXPECT_EQ(box.buttons, Button::Yes | Button::No);
        EXPECT_EQ(box.defaultButton, Button::Yes);
    }
    // boxes is cleared before each case, so this box belongs to the last case, number 200, and its
    // caption comes from the added entry.
    EXPECT_EQ(boxes.shown()[0].caption, "Cancel?");
}

TEST_F(ErrorManagerTest, NotifyShowsOkBoxAndReturnsFive)
{
    // Entry 13 ends in %Message, so this value becomes the end of the shown text.
    errors.MESSAGETEXT = "Name";
    EXPECT_EQ(errors.Report(13), 5);
    ASSERT_EQ(boxes.shown().size(), 1U);
    EXPECT_EQ(boxes.shown()[0].caption, "Duplicate Key Error");
    EXPECT_EQ(boxes.shown()[0].text, "Adding this record creates a duplicate entry for the key: Name");
    EXPECT_EQ(boxes.shown()[0].icon, BoxIcon::Exclamation);
    EXPECT_EQ(boxes.shown()[0].buttons, Button::Ok);
}

TEST_F(ErrorManagerTest, NoneLevelShowsNothing)
{
    addEntries({ { 300, 0, "Quiet", "nothing" } });
    // Level 0 returns 0 without asking the boxes for anything.
    EXPECT_EQ(errors.Report(300), 0);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ErrorManagerTest, FatalShowsBothBoxesRestoresAndHalts)
{
    // The trailing spaces are dropped before the name reaches %File, as the expected text below
    // shows.
    errors.NoteFile("/data/customers.dat   ");
    setError(2, "File Not Found");
    bool restored = false;
    // The restorer's callback has to run before the halt. The test checks the flag only after the
    // throw.
    EmergencyRestorer restorer([&] { restored = true; });
    // Turns the halt into a ProgramHalted exception, so the test keeps running after it.
    HaltInterceptor intercept;

    EXPECT_THROW(errors.Report(23), ProgramHalted);

    EXPECT_TRUE(restored);
    ASSERT_EQ(boxes.shown().size(), 2U);
    const auto& fatal = boxes.shown()[0];
    // %ErrorText renders as the error text followed by its code in parentheses, and a fatal
    // message gets the Press OK sentence appended.
    EXPECT_EQ(fatal.text,
        "File /data/customers.dat could not be opened.  Error: File Not Found (2)."
        "  Press OK to end this application");
    EXPECT_EQ(fatal.caption, "File Access Error");
    EXPECT_EQ(fatal.icon, BoxIcon::Exclamation);
    EXPECT_EQ(fatal.buttons, Button::Ok);
    // A second box follows, captioned Halt, whose text is the fatal entry's title.
    const auto& halt = boxes.shown()[1];
    EXPECT_EQ(halt.caption, "Halt");
    EXPECT_EQ(halt.text, "File Access Error");
    EXPECT_EQ(halt.icon, BoxIcon::Stop);
    EXPECT_EQ(halt.buttons, Button::Ok);
}

TEST_F(ErrorManagerTest, ProgramAndUnknownLevelsAreHandledAsFatal)
{
    // Level 9 is not a known level. Built-in 39 has level 2. Both have to end in the two boxes and
    // the halt.
    addEntries({ { 400, 9, "Odd level", "odd" } });
    HaltInterceptor intercept;
    for (int number : { 39, 400 }) {
        boxes.clear();
        EXPECT_THROW(errors.Report(number), ProgramHalted) << number;
        ASSERT_EQ(boxes.shown().size(), 2U);
        EXPECT_EQ(boxes.shown()[1].caption, "Halt");
    }
}

TEST_F(ErrorManagerTest, ErrorTextUsesTheFileDriverForCodeNinety)
{
    addEntries({ { 500, 5, "T", "%ErrorText" } });
    // With code 90, %ErrorText is built from the file code and the file text. With any other code,
    // here 5, it is built from the error text and that code.
    setError(90, "File System Error", "28", "No space left on device");
    errors.Report(500);
    setError(5, "Access Denied", "28", "No space left on device");
    errors.Report(500);
    ASSERT_EQ(boxes.shown().size(), 2U);
    EXPECT_EQ(boxes.shown()[0].text, "No space left on device (28)");
    EXPECT_EQ(boxes.shown()[1].text, "Access Denied (5)");
}

TEST_F(ErrorManagerTest, WithoutASourceTheLastFileFailureFillsTheError)
{
    // No source is installed in this test, so every placeholder is filled from the last failure
    // recorded by the file layer.
    addEntries({ { 501, 5, "T", "%ErrorCode|%Error|%ErrorText|%FileErrorCode|%FileError" } });
    test::TempDir dir;
    // A real failure of the file layer: a file that is not there, then a
    // folder where a file should be written.
    EXPECT_TRUE(fileSize((dir / "missing.dat").string()).error);
    errors.Report(501);
    // A write into a folder that does not exist gives error code 3, Path Not Found, while the file
    // code and the file text stay 2 and the same system message.
    ASSERT_TRUE(appendToFile((dir / "no" / "such" / "folder.dat").string(), "x"));
    errors.Report(501);
    ASSERT_EQ(boxes.shown().size(), 2U);
    EXPECT_EQ(boxes.shown()[0].text, "2|File Not Found|File Not Found (2)|2|No such file or directory");
    EXPECT_EQ(boxes.shown()[1].text, "3|Path Not Found|Path Not Found (3)|2|No such file or directory");
}

TEST_F(ErrorManagerTest, SubstitutesAllPlaceholdersIgnoringCase)
{
    // Two entries share number 600. The first only supplies the text that %Previous quotes in the
    // second.
    addEntries({ { 600, 5, "First", "older" } });
    addEntries({ { 600, 5, "T",
        "%errorcode|%ERRORTEXT|%Error|%FileErrorCode|%fileerror|%FILE|%Message|%field|%Procedure|%Category|"
        "%Previous" } });
    errors.AssignCategory(600, "Cat");
    setError(3, "Path Not Found", "13", "Permission denied");
    errors.NoteFile("a.dat");
    errors.MESSAGETEXT = "msg";
    errors.FIELDNAME = "fld";
    errors.PushProcedure("Main");
    errors.Report(600);
    errors.PopProcedure();
    ASSERT_EQ(boxes.shown().size(), 1U);
    EXPECT_EQ(boxes.shown()[0].text,
        "3|Path Not Found (3)|Path Not Found|13|Permission denied|a.dat|msg|fld|Main|Cat|older");
}

TEST_F(ErrorManagerTest, SubstitutionNeverReexpandsItsOwnValueAndStopsAtTheLimit)
{
    // The noted name is itself a placeholder. Its value is inserted once and is not scanned again,
    // so both copies stay literal.
    addEntries({ { 700, 5, "T", "[%File] [%File]" } });
    errors.NoteFile("%file");
    errors.Report(700);
    ASSERT_EQ(boxes.shown().size(), 1U);
    EXPECT_EQ(boxes.shown()[0].text, "[%file] [%file]");

    std::string many;
    // 30 copies of %Message make 240 characters. Each one expands to 300 characters, and the
    // result is cut at substitutionLimit.
    for (int n = 0; n < 30; ++n)
        many += "%Message";
    addEntries({ { 701, 5, "T", many } });
    errors.MESSAGETEXT = std::string(300, 'm');
    errors.Report(701);
    ASSERT_EQ(boxes.shown().size(), 2U);
    EXPECT_EQ(boxes.shown()[1].text, std::string(ErrorManager::substitutionLimit, 'm'));
}

TEST_F(ErrorManagerTest, LaterEntryOverridesAndPreviousQuotesTheOlderText)
{
    // Overrides built-in 8, whose text is what %Previous brings in.
    addEntries({ { 8, 1, "Really?", "%Previous Think twice." } });
    boxes.answer(Button::No);
    EXPECT_EQ(errors.Report(8), 4);
    ASSERT_EQ(boxes.shown().size(), 1U);
    EXPECT_EQ(boxes.shown()[0].caption, "Really?");
    EXPECT_EQ(boxes.shown()[0].text, "Are you sure you want to cancel? Think twice.");
}

TEST_F(ErrorManagerTest, AskShowsGivenButtonsAndSilentAnswersTheDefault)
{
    // Under this threshold, Report keeps every message in the history (see
    // OpenHistoryOffersOkAndHelp), yet Ask below adds nothing to it.
    errors.HISTORYTHRESHOLD = -1;
    boxes.answer(Button::Retry);
    // Ask returns the pressed button itself, not the 0 or 4 that Report makes of it.
    EXPECT_EQ(errors.Ask(33, Button::Retry | Button::Cancel, Button::Cancel), Button::Retry);
    ASSERT_EQ(boxes.shown().size(), 1U);
    EXPECT_EQ(boxes.shown()[0].caption, "Record Delete Error");
    EXPECT_EQ(boxes.shown()[0].icon, BoxIcon::Question);
    EXPECT_EQ(boxes.shown()[0].buttons, Button::Retry | Button::Cancel);
    EXPECT_EQ(boxes.shown()[0].defaultButton, Button::Cancel);
    EXPECT_TRUE(errors.history()->empty());

    // With SILENT set, no box is shown at all: Ask answers its default button, a question level
    // answers 0, and a notify still answers 5. The single box in the count is the one from the
    // first Ask.
    errors.SILENT = 1;
    EXPECT_EQ(errors.Ask(33, Button::Retry | Button::Cancel, Button::Cancel), Button::Cancel);
    EXPECT_EQ(errors.Report(8), 0); // question answered with its default Yes
    EXPECT_EQ(errors.Report(13), 5);
    EXPECT_EQ(boxes.shown().size(), 1U);
}

TEST_F(ErrorManagerTest, UnknownNumberStillTellsTheUser)
{
    // A number with no entry still gives a level-5 style answer of 5 and a box that names the
    // number.
    EXPECT_EQ(errors.Report(999), 5);
    ASSERT_EQ(boxes.shown().size(), 1U);
    EXPECT_THAT(boxes.shown()[0].text, HasSubstr("999"));
}

TEST_F(ErrorManagerTest, ProcedureNamesAreKeptPerThread)
{
    errors.PushProcedure("Main");
    errors.PushProcedure("Inner");
    std::string seenByOther = "unset";
    std::thread other([&] {
        seenByOther = errors.CurrentProcedure();
        errors.PushProcedure("Worker");
        errors.PopProcedure();
        // This thread has no names left, so the extra pop must leave the other thread's stack as
        // it is.
        errors.PopProcedure(); // nothing of this thread left: must not touch Main's names
    });
    other.join();
    // A new thread starts with an empty stack, and CurrentProcedure reports an empty name for it.
    EXPECT_EQ(seenByOther, "");
    EXPECT_EQ(errors.CurrentProcedure(), "Inner");
    errors.PopProcedure();
    EXPECT_EQ(errors.CurrentProcedure(), "Main");
    errors.PopProcedure();
    // Popping an empty stack does nothing, and the name stays empty.
    errors.PopProcedure();
    EXPECT_EQ(errors.CurrentProcedure(), "");
}

TEST_F(ErrorManagerTest, CategoriesFallBackToTheDefault)
{
    // Number -1 stands for every number: until it is assigned, lookups give defaultCategoryName.
    EXPECT_EQ(errors.CategoryOf(-1), ErrorManager::defaultCategoryName);
    errors.AssignCategory(-1, "Data");
    EXPECT_EQ(errors.CategoryOf(8), "Data");
    errors.AssignCategory(8, "Forms");
    EXPECT_EQ(errors.CategoryOf(8), "Forms");
    EXPECT_EQ(errors.CategoryOf(12345), "Data");
    // AssignCategory(8) attached to the older entry. The newer entry has none, so the lookup falls
    // back to the category of -1.
    addEntries({ { 8, 1, "Newer", "newer" } }); // the newest entry has no category of its own
    EXPECT_EQ(errors.CategoryOf(8), "Data");
}

TEST_F(ErrorManagerTest, HistoryKeepsTheNewestEntriesAndShowsInItsWindow)
{
    // Messages at or above level 5 go to the history window instead of a box, and the history
    // keeps only the newest 2.
    errors.HISTORYTHRESHOLD = 2;
    errors.HISTORYVIEWLEVEL = 5;
    errors.HISTORYRESETONVIEW = 0;
    errors.AssignCategory(22, "Lists");
    errors.MESSAGETEXT = "one";
    // Entry 43's text is "%Message ", so the trailing space survives into the history line, as in
    // "two ".
    errors.Report(43);
    errors.MESSAGETEXT = "two";
    errors.Report(43);
    historyView.answer(Button::Ok);
    // Each of the three reports opens the history window. By the third, "one" has been pushed out
    // by the threshold of 2.
    errors.Report(22);

    // Level 5 produced no box at all, only history windows.
    EXPECT_TRUE(boxes.shown().empty());
    ASSERT_EQ(historyView.shown().size(), 3U);
    const auto& window = historyView.shown()[2];
    EXPECT_EQ(window.caption, "No Records");
    EXPECT_EQ(window.icon, BoxIcon::Exclamation);
    EXPECT_EQ(window.buttons, Button::Ok);
    ASSERT_EQ(window.lines.size(), 2U);
    EXPECT_EQ(window.lines[0].message, "two ");
    EXPECT_EQ(window.lines[1].message, "There are no records available to process.");
    EXPECT_EQ(window.lines[1].category, "Lists");
    EXPECT_EQ(window.lines[0].category, ErrorManager::defaultCategoryName);

    // Other levels still get a box; reset-on-view empties the history.
    errors.HISTORYRESETONVIEW = 1;
    boxes.answer(Button::No);
    // Level 1 is below the view level, so it still gets a normal box. Its answer of No maps to 4.
    EXPECT_EQ(errors.Report(8), 4);
    EXPECT_EQ(boxes.shown().size(), 1U);
    // Showing the window with HISTORYRESETONVIEW set empties the history afterwards.
    errors.Report(22);
    EXPECT_TRUE(errors.history()->empty());
}

TEST_F(ErrorManagerTest, OpenHistoryOffersOkAndHelp)
{
    // Keeps every reported message, so all five show up in the window below.
    errors.HISTORYTHRESHOLD = -1;
    for (int n = 0; n < 5; ++n)
        errors.Report(22);
    historyView.answer(Button::Help);
    // OpenHistory returns whichever button the window answers with.
    EXPECT_EQ(errors.OpenHistory(), Button::Help);
    const auto& window = historyView.shown().back();
    EXPECT_EQ(window.caption, "Errors History");
    EXPECT_EQ(window.icon, BoxIcon::Exclamation);
    EXPECT_EQ(window.buttons, Button::Ok | Button::Help);
    EXPECT_EQ(window.defaultButton, Button::Ok);
    EXPECT_EQ(window.lines.size(), 5U);
}

TEST_F(ErrorManagerTest, LogsShownMessagesAndIgnoresLogFailures)
{
    test::TempDir dir;
    StandardErrorLog log(dir / "errors.log");
    errors.AttachLog(log);
    // Lines are only written while LOGERRORS is set.
    errors.LOGERRORS = 1;
    errors.Report(22);
    errors.Report(6);
    auto text = test::TempDir::read(dir / "errors.log");
    // Each shown message becomes a line containing "@" and then " --> " followed by the message
    // text.
    EXPECT_THAT(text, HasSubstr("@"));
    EXPECT_THAT(text, HasSubstr(" --> There are no records available to process.\n"));
    EXPECT_THAT(text, HasSubstr(" --> This record was changed by another station.\n"));
    EXPECT_EQ(log.USAGE, 0);

    struct stat info { };
    // lstat checks the log file itself, and its permission bits must be exactly 0600.
    ASSERT_EQ(::lstat((dir / "errors.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the log is the user's alone";

    // A link put in the log's place is not followed: the report goes on
    // without its log line, and the linked file stays as it was.
    const auto victim = dir.write("victim.txt", "kept\n");
    // The log's path is a link to another file.
    std::filesystem::create_symlink(victim, dir / "linked.log");
    StandardErrorLog linked(dir / "linked.log");
    errors.AttachLog(linked);
    errors.Report(22);
    EXPECT_EQ(test::TempDir::read(victim), "kept\n");
    // The third box shows that the report was not held up by the refused log.
    EXPECT_EQ(boxes.shown().size(), 3U);

    // The folder does not exist, so the log cannot be written. The report still shows its box.
    StandardErrorLog unwritable(dir / "missing-folder" / "errors.log");
    errors.AttachLog(unwritable);
    errors.Report(22);
    EXPECT_EQ(boxes.shown().size(), 4U);
}

} // namespace
} // namespace tvrn2
