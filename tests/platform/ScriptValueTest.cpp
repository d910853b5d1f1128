/*
 * Unit tests fix the text formats that pass between native code and the web engine. They cover how
 * strings and values become script source, how the page script's short replies decode into a
 * status and a value, and how a server-suggested name becomes a local file name. They also cover
 * the download bar's progress and interruption lines and the record kept beside a partial
 * download. Most tests run a table of input and expected output rows and stream each row's input
 * as the failure message.
 */
#include "platform/webkit/DocumentBridge.h"
#include "platform/webkit/DownloadBar.h"
#include "platform/webkit/DownloadController.h"
#include "platform/webkit/JsValue.h"

#include <cmath>
#include <gtest/gtest.h>

namespace tvrn2 {
namespace {

TEST(JsStringLiteralTest, EscapesEverythingThatCouldEndTheLiteral)
{
    struct Case {
        std::string text;
        std::string literal;
    };
    // The row with a NUL is built with an explicit length of 9 because a C string would stop at
    // the embedded zero.
    const Case cases[] = {
        { "", "\"\"" }, { "plain", "\"plain\"" }, { "say \"hi\"", "\"say \\\"hi\\\"\"" },
        { "back\\slash", "\"back\\\\slash\"" }, { "two\nlines\r\n", "\"two\\nlines\\r\\n\"" },
        { std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\"" },
        { "line\xe2\x80\xa8para\xe2\x80\xa9", "\"line\\u2028para\\u2029\"" },
        { "caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\"" }, // other UTF-8 passes as it is
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsStringLiteral(c.text), c.literal) << c.text;
}

// The 0.1 row shows that numbers print with 17 significant digits, so the text reparses to the
// same double. NaN and the infinities use their script names because they have no numeric literal.
// JSON text is wrapped in a JSON.parse call on a quoted literal instead of being spliced in raw.
TEST(JsValueTest, ScriptFormOfEachKind)
{
    EXPECT_EQ(JsValue().toScript(), "undefined");
    EXPECT_EQ(JsValue::null().toScript(), "null");
    EXPECT_EQ(JsValue::boolean(true).toScript(), "true");
    EXPECT_EQ(JsValue::number(0.1).toScript(), "0.10000000000000001");
    EXPECT_EQ(JsValue::number(-3).toScript(), "-3");
    EXPECT_EQ(JsValue::number(std::nan("")).toScript(), "NaN");
    EXPECT_EQ(JsValue::number(-INFINITY).toScript(), "-Infinity");
    EXPECT_EQ(JsValue::string("a\"b").toScript(), "\"a\\\"b\"");
    EXPECT_EQ(JsValue::json("{\"a\":1}").toScript(), "JSON.parse(\"{\\\"a\\\":1}\")");
    EXPECT_EQ(JsValue::handle({ 42, 7 }).toScript(), "{\"$h\":[42,7]}");
}

// Each reply starts with one tag letter. An s reply takes the rest of the reply verbatim, colons
// included. An h reply holds two integers split by a colon, and 2^52 checks that the first one is
// not limited to 32 bits. An e reply holds an error kind, then a colon and a message.
TEST(DocumentBridgeDecodeTest, EveryAnswerOfThePageScript)
{
    struct Case {
        const char* reply;
        BridgeStatus status;
        JsValue value;
    };
    const Case cases[] = {
        { "u", BridgeStatus::Ok, JsValue() },
        { "n", BridgeStatus::Ok, JsValue::null() },
        { "b1", BridgeStatus::Ok, JsValue::boolean(true) },
        { "b0", BridgeStatus::Ok, JsValue::boolean(false) },
        { "d-2.5", BridgeStatus::Ok, JsValue::number(-2.5) },
        { "d1e+21", BridgeStatus::Ok, JsValue::number(1e21) },
        { "s", BridgeStatus::Ok, JsValue::string("") },
        { "shello: world", BridgeStatus::Ok, JsValue::string("hello: world") },
        { "h4503599627370496:12", BridgeStatus::Ok, JsValue::handle({ 4503599627370496, 12 }) },
        { "estale:gone", BridgeStatus::StaleHandle, JsValue() },
        { "ereleased:no", BridgeStatus::ReleasedHandle, JsValue() },
        { "enotcallable:x", BridgeStatus::NotCallable, JsValue() },
        { "escript:TypeError: x is null", BridgeStatus::ScriptError, JsValue() },
        { "", BridgeStatus::BadReply, JsValue() },
        { "dabc", BridgeStatus::BadReply, JsValue() },
        { "h12", BridgeStatus::BadReply, JsValue() },
        { "h1:x", BridgeStatus::BadReply, JsValue() },
        { "zzz", BridgeStatus::BadReply, JsValue() },
    };
    // Any malformed reply decodes to BadReply with an undefined value, never a partial one.
    // Malformed here means empty, a non-numeric d, a handle missing its second part or with a
    // non-numeric one, or an unknown tag.
    for (const auto& c : cases) {
        BridgeResult result = DocumentBridge::decode(c.reply);
        EXPECT_EQ(result.status, c.status) << c.reply;
        EXPECT_EQ(result.value, c.value) << c.reply;
    }
    // The message keeps everything after the kind's colon, so a colon inside the message survives.
    EXPECT_EQ(DocumentBridge::decode("escript:TypeError: x is null").message, "TypeError: x is null");
    // NaN is checked with isnan because NaN never compares equal, so a table row could never pass.
    EXPECT_TRUE(std::isnan(DocumentBridge::decode("dNaN").value.toNumber()));
}

// The rows show the rules. Everything up to the last slash or backslash is dropped, and leading
// dots and outer spaces are trimmed. Control characters become underscores, and invisible or
// direction characters are removed. A bad byte becomes U+FFFD, a .part or .wkdownload ending
// becomes an underscore, and an empty or dots-only result becomes download.
TEST(DownloadNameTest, ServerNamesCannotLeaveTheFolder)
{
    struct Case {
        const char* suggested;
        const char* name;
    };
    const Case cases[] = {
        { "WindowsXP-KB835935-SP2-ENU.exe", "WindowsXP-KB835935-SP2-ENU.exe" },
        { "../../etc/passwd", "passwd" },
        { "..\\..\\boot.ini", "boot.ini" },
        { "/abs/path/file.bin", "file.bin" },
        { ".bashrc", "bashrc" },
        { "..", "download" },
        { "", "download" },
        { "  spaced name.txt  ", "spaced name.txt" },
        { "tab\there\x01.txt", "tab_here_.txt" },
        { "dir/", "download" },
        // Nothing invisible, and no direction override that shows "exe.txt" for "txt.exe".
        { "invoice\u202Etxt.exe", "invoicetxt.exe" },
        { "a\u200Bb\u2066c\u2069\uFEFF.exe", "abc.exe" },
        { "\u200B.hidden", "hidden" },
        { "bad\xFF"
          "byte.bin",
            "bad\uFFFDbyte.bin" },
        // Never the name of a file written on the way to another one.
        { "setup.exe.part", "setup.exe_part" },
        { "setup.exe.wkdownload", "setup.exe_wkdownload" },
        { ".part", "part" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadController::safeFileName(c.suggested), c.name) << c.suggested;
    // Long names leave room for the engine's ".NAME.part.wkdownload" while
    // the file is written, and keep their extension; a cut never splits a character.
    EXPECT_EQ(DownloadController::safeFileName(std::string(300, 'a')), std::string(238, 'a'));
    // A bare 300-character stem is cut to 238 bytes. With .exe the stem keeps 234, so stem plus
    // extension is again 238.
    EXPECT_EQ(
        DownloadController::safeFileName(std::string(300, 'a') + ".exe"), std::string(234, 'a') + ".exe");
    // At 150 + 60 + 2 + 4 = 216 bytes this name is under the limit, so the two-byte character at
    // its end is kept.
    EXPECT_EQ(DownloadController::safeFileName(std::string(150, 'a') + std::string(60, 'e') + "\xC3\xA9.exe"),
        std::string(150, 'a') + std::string(60, 'e') + "\xC3\xA9.exe")
        << "a name that fits stays whole";
    std::string accented = "a";
    for (int i = 0; i < 150; ++i)
        accented += "\xC3\xA9"; // "é", two bytes
    // The stem is 1 + 150 × 2 = 301 bytes, and characters end at odd offsets 1, 3, …, 233. Cutting
    // at 234 would split a character, so the cut backs off to 233.
    const std::string cut = DownloadController::safeFileName(accented + ".pdf");
    EXPECT_EQ(cut, accented.substr(0, 233) + ".pdf") << "the last whole character within 234 bytes of stem";
}

// Sizes use decimal units with one decimal place joined by a no-break space, so 1500000 bytes
// shows as 1.5 MB. Below 1000 bytes the count shows as plain bytes. With no total and a speed of
// 0, those parts are left out.
TEST(DownloadBarTextTest, ProgressShowsBytesTotalAndSpeed)
{
    EXPECT_EQ(DownloadBar::progressText({ "a.bin", 1500000, 3000000, 250000 }),
        "Saving \u201ca.bin\u201d: 1.5\u00a0MB of 3.0\u00a0MB (250.0\u00a0kB/s)");
    EXPECT_EQ(
        DownloadBar::progressText({ "a.bin", 999, std::nullopt, 0 }), "Saving \u201ca.bin\u201d: 999 bytes");
    // A resumed download counts the whole file and says where this try began.
    EXPECT_EQ(DownloadBar::progressText({ "a.bin", 120000000, 279000000, 0, 100000000 }),
        "Saving \u201ca.bin\u201d: 120.0\u00a0MB of 279.0\u00a0MB (resumed at 100.0\u00a0MB)");
    // When the sixth field is true, the line says the download started again because the server
    // sent the whole file.
    EXPECT_EQ(DownloadBar::progressText({ "a.bin", 5000000, 279000000, 0, std::nullopt, true }),
        "Saving \u201ca.bin\u201d from the start again (the server sent the whole file): 5.0\u00a0MB of "
        "279.0\u00a0MB");
}

// A known total is rounded the same way, so 278927592 bytes shows as 278.9 MB. With no retry delay
// the text points to Resume, and a delay of 4 announces the retry in 4 s instead.
TEST(DownloadBarTextTest, AnInterruptionSaysHowMuchOfHowMuchAndWhy)
{
    EXPECT_EQ(
        DownloadBar::interruptionText({ "a.bin", 100000000, 278927592, "the connection closed early", {} }),
        "\u201ca.bin\u201d stopped at 100.0\u00a0MB of 278.9\u00a0MB: the connection closed early. What "
        "arrived is kept; Resume goes on from there.");
    EXPECT_EQ(DownloadBar::interruptionText({ "a.bin", 1000, std::nullopt, "stopped", 4 }),
        "\u201ca.bin\u201d stopped at 1.0\u00a0kB: stopped. Trying again in 4 s.");
}

TEST(PartialRecordTest, OnlyAWholeRecordIsBelieved)
{
    // A record holds the address, a validator that may be empty, and a byte count, and it must
    // survive a format-then-parse round trip.
    const PartialRecord record { "http://h/f.exe", "\"abc\"", 278927592 };
    EXPECT_EQ(parsePartialRecord(formatPartialRecord(record)), record);
    const PartialRecord noValidator { "http://h/f.exe", "", 5 };
    EXPECT_EQ(parsePartialRecord(formatPartialRecord(noValidator)), noValidator);
    // Each text is rejected whole. The cases are a missing field, a header version other than 1,
    // an empty address, and a count that is zero, negative, has trailing characters or overflows.
    // A line after the count is also rejected.
    const char* broken[] = {
        "",
        "tvrn2-partial 1\n",
        "tvrn2-partial 2\nhttp://h/f\n\"e\"\n5\n",
        "tvrn2-partial 1\nhttp://h/f\n\"e\"\n",
        "tvrn2-partial 1\n\n\"e\"\n5\n",
        "tvrn2-partial 1\nhttp://h/f\n\"e\"\n0\n",
        "tvrn2-partial 1\nhttp://h/f\n\"e\"\n-5\n",
        "tvrn2-partial 1\nhttp://h/f\n\"e\"\n5x\n",
        "tvrn2-partial 1\nhttp://h/f\n\"e\"\n99999999999999999999999\n",
        "tvrn2-partial 1\nhttp://h/f\n\"e\"\n5\nmore\n",
    };
    for (const char* text : broken)
        EXPECT_EQ(parsePartialRecord(text), std::nullopt) << text;
    // An otherwise well-formed record with a 20000-byte address line is also rejected.
    EXPECT_EQ(parsePartialRecord("tvrn2-partial 1\n" + std::string(20000, 'a') + "\n\n5\n"), std::nullopt);
}

} // namespace
} // namespace tvrn2
