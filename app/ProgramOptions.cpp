/*
 * Parses the command line with GLib's option parser into a ProgramOptions. parse copies argv into
 * a GLib string vector and lets the parser take out the three options it knows, and every word
 * left stays in order in `rest`. A parser error, or a word after the first that starts with '-',
 * gives Refuse with a message. Otherwise --help outranks --version, and either one outranks a
 * plain run. The help text comes from the same context, so it carries the summary and the debug
 * switch description set here.
 */
#include "app/ProgramOptions.h"

#include <glib.h>
#include <memory>

namespace tvrn2 {
namespace {

constexpr const char* summary
    = "Downloads the XP Service Pack 2 network installer in an embedded web browser, watches the\n"
      "browser's download folder for it and proves the file intact by its size and MD5 digest.";

// The libraries look for these anywhere on the command line, as they are
// written; they are not options, so the parser passes them by.
constexpr const char* switches
    = "Debug switches (written as they stand, anywhere on the command line; the output goes to\n"
      "the debug log, shown with G_MESSAGES_DEBUG=tvrn2):\n"
      "  /fedebugoff           Browser host trace off (wins over the two below)\n"
      "  /fedebugmin           Browser host trace: the main steps\n"
      "  /fedebugmax           Browser host trace: every step\n"
      "  /LVDebug              Hyperlink trace\n"
      "  /LVdbg                Hyperlink trace: failed look-ups of the desktop's programs\n"
      "  /LVdbgReg             Hyperlink trace: every settings key tried for a program\n"
      "  /LVDebugList          Hyperlink trace: clicks on linked list columns\n"
      "  /XPCheck              Show the link list's renumbering in a stop box\n"
      "\n"
      "Exit status: 0 after a normal close (and for --help and --version), 1 when the program\n"
      "could not run (no display) or was halted, 2 for a command line it does not understand.";

// Frees the context when `context` leaves scope, on every return path of parse.
struct ContextDeleter {
    void operator()(GOptionContext* context) const { g_option_context_free(context); }
};
using OptionContext = std::unique_ptr<GOptionContext, ContextDeleter>;

// Frees a NULL-ended string vector and each string in it, which is how g_new0 plus g_strdup built
// it.
struct StrvDeleter {
    void operator()(char** strv) const { g_strfreev(strv); }
};

} // namespace

std::string ProgramOptions::versionText()
{
    return std::string("tvrn2 ") + TVRN2_VERSION;
}

ProgramOptions ProgramOptions::parse(int argc, const char* const* argv)
{
    ProgramOptions options;
    gboolean help = FALSE;
    gboolean version = FALSE;
    char* screenshot = nullptr;
    const GOptionEntry entries[] = {
        { "help", 'h', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &help,
            "Show the options and the debug switches", nullptr },
        { "version", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &version,
            "Show the program's name and version", nullptr },
        { "screenshot", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_FILENAME, &screenshot,
            "Save a picture of the window to FILE once the home page has been shown, then close", "FILE" },
        { nullptr, 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr },
    };
    // Help is an option of ours, so that asking for it returns here instead
    // of ending the process inside the parser.
    OptionContext context(g_option_context_new("[SWITCH…]"));
    g_option_context_set_help_enabled(context.get(), FALSE);
    g_option_context_set_summary(context.get(), summary);
    g_option_context_set_description(context.get(), switches);
    g_option_context_add_main_entries(context.get(), entries, nullptr);

    // Takes argc + 1 zeroed entries, so the last stays NULL as the vector's end mark; entries
    // after a NULL argv[i] stay NULL as well.
    std::unique_ptr<char*, StrvDeleter> words(g_new0(char*, argc + 1));
    for (int i = 0; i < argc && argv[i]; ++i)
        words.get()[i] = g_strdup(argv[i]);
    // The parser works through `parsed`, while `words` keeps the array for the final free.
    char** parsed = words.get();
    GError* error = nullptr;
    // Takes the options out of `words` and leaves the rest in order.
    if (!g_option_context_parse_strv(context.get(), &parsed, &error)) {
        options.action = Action::Refuse;
        // A failure without a GError still gets a message, so Refuse always carries text.
        options.error = error ? error->message : "The command line cannot be read";
        g_clear_error(&error);
    }
    // Runs on refusal too, so `rest` holds what the parser left in both cases.
    for (char** word = parsed; word && *word; ++word)
        options.rest.emplace_back(*word);
    // GLib allocated the filename; it is copied into the path and then freed.
    if (screenshot) {
        options.screenshot = screenshot;
        g_free(screenshot);
    }
    if (options.action == Action::Refuse)
        return options;

    // GLib leaves what follows "--" unread; the program takes no such words.
    std::erase(options.rest, "--");
    // The first word is the program name and is never checked. A lone "-" passes, as does any word
    // not starting with '-', such as "/fedebugmax". For example, "tvrn2 /LVDebug -x" is refused
    // with "Unknown option -x".
    for (const std::string& word : options.rest) {
        if (&word != &options.rest.front() && word.size() > 1 && word[0] == '-') {
            options.action = Action::Refuse;
            options.error = "Unknown option " + word;
            return options;
        }
    }
    // When both --help and --version are given, help wins.
    if (help) {
        // TRUE asks for the main group's help; the returned string is copied and then freed.
        char* text = g_option_context_get_help(context.get(), TRUE, nullptr);
        options.help = text;
        g_free(text);
        options.action = Action::ShowHelp;
    } else if (version) {
        options.action = Action::ShowVersion;
    }
    return options;
}

} // namespace tvrn2
