// Times a whole download of one file through the web view, then the same
// file dropped at 90 % and resumed, side by side in one process, and prints
// one line per round: the whole download's seconds, the resume's seconds
// (from the second try's start to the file complete under its name), the
// bytes the server sent for the second try, and the file's size.
//
//   download_resume [size] [rounds]
//   download_resume --serve [size]   only the server, for other download tools:
//                                    its first answer drops at 90 %, later
//                                    ones honour Range and If-Range
#include "platform/webkit/WebView.h"
#include "tests/support/HttpTestServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtk/gtk.h>
#include <iostream>
#include <thread>

using namespace tvrn2;
using test::HttpRequest;
using test::HttpRoute;

namespace {

// Sent with every answer and compared with If-Range, so a resume gets a partial answer only while
// its validator matches.
constexpr const char* etag = "\"bench-1\"";

// The served bytes are a pure function of each absolute offset. The server can therefore produce
// any range, and sameAsServed can check a file without storing a copy.
void fill(std::uint64_t offset, char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint64_t at = offset + i;
        data[i] = static_cast<char>((at * 7 + at / 251) & 0xff);
    }
}

// The whole file, or the rest of it for a Range whose If-Range matches;
// `dropAt` ends the first answer early with an orderly close.
HttpRoute answer(std::uint64_t size, const HttpRequest& request, std::optional<std::uint64_t> dropAt)
{
    HttpRoute route { .contentType = "application/octet-stream" };
    route.headers = { { "ETag", etag }, { "Accept-Ranges", "bytes" } };
    std::uint64_t from = 0;
    auto range = request.headers.find("range");
    auto ifRange = request.headers.find("if-range");
    // The Range is honoured when If-Range is absent or equals the ETag. Only the number after '='
    // is read, as the start of an open range such as "bytes=900-".
    if (range != request.headers.end() && (ifRange == request.headers.end() || ifRange->second == etag))
        from = std::strtoull(range->second.c_str() + range->second.find('=') + 1, nullptr, 10);
    // With a size of 1000 and "bytes=900-", this gives status 206, Content-Range "bytes
    // 900-999/1000" and 100 bytes generated from offset 900. A start of 0, or one at or past the
    // end, falls back to the whole file.
    if (from > 0 && from < size) {
        route.status = 206;
        route.headers.push_back({ "Content-Range",
            "bytes " + std::to_string(from) + "-" + std::to_string(size - 1) + "/" + std::to_string(size) });
    } else {
        from = 0;
    }
    route.generatedLength = size - from;
    route.generate
        = [from](std::uint64_t offset, char* data, std::size_t length) { fill(from + offset, data, length); };
    // This answer stops after dropAt bytes of its body and closes the connection in order.
    if (dropAt) {
        route.breakAfter = static_cast<std::size_t>(*dropAt);
        route.breakWith = HttpRoute::Break::Close;
    }
    return route;
}

// Reads the file in 1 MiB pieces and compares each piece with what fill gives for the same
// offsets. The final offset check rejects a file shorter or longer than size. A file that cannot
// be opened reads as empty and passes only when size is 0.
bool sameAsServed(const std::filesystem::path& file, std::uint64_t size)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> got(1 << 20);
    std::vector<char> expected(1 << 20);
    std::uint64_t offset = 0;
    while (in) {
        in.read(got.data(), static_cast<std::streamsize>(got.size()));
        const auto count = static_cast<std::size_t>(in.gcount());
        fill(offset, expected.data(), count);
        if (std::memcmp(got.data(), expected.data(), count) != 0)
            return false;
        offset += count;
    }
    return offset == size;
}

struct Bench {
    test::HttpTestServer& server;
    std::filesystem::path folder;
    std::unique_ptr<WebView> view;
    std::vector<DownloadEvent::Kind> events;
    std::chrono::steady_clock::time_point saving;
    std::chrono::steady_clock::time_point resumed;
    std::chrono::steady_clock::time_point finished;

    // Loads the URL and pumps the GLib main loop until the download bar offers Save as its first
    // button. It then presses Save and pumps until a Finished or Failed event arrives. Events are
    // cleared first so that each run sees only its own.
    void run(const std::string& path)
    {
        events.clear();
        view->load(server.url(path));
        while (!view->downloadBar()->shown() || view->downloadBar()->buttons().empty()
            || view->downloadBar()->buttons().front() != DownloadBar::Button::Save)
            g_main_context_iteration(nullptr, TRUE);
        view->downloadBar()->press(DownloadBar::Button::Save);
        while (std::find(events.begin(), events.end(), DownloadEvent::Kind::Finished) == events.end()
            && std::find(events.begin(), events.end(), DownloadEvent::Kind::Failed) == events.end())
            g_main_context_iteration(nullptr, TRUE);
    }
};

} // namespace

int main(int argc, char** argv)
{
    const bool serve = argc > 1 && std::strcmp(argv[1], "--serve") == 0;
    const int first = serve ? 2 : 1;
    // With --serve, the size is the second word and the rounds take their default; otherwise the
    // words are size, then rounds.
    const std::uint64_t size = argc > first ? std::strtoull(argv[first], nullptr, 10) : 278927592;
    const int rounds = !serve && argc > 2 ? std::atoi(argv[2]) : 3;
    // The division comes first: a size of 1005 gives 100 * 9 = 900.
    const std::uint64_t dropAt = size / 10 * 9;

    test::HttpTestServer server;
    server.route("/full/setup.exe", HttpRoute { .answer = [size](const HttpRequest& request) {
        return answer(size, request, std::nullopt);
    } });
    // Requests to this route with an odd number are cut at dropAt; the others are served whole or
    // from the Range asked for.
    server.route("/drop/setup.exe", HttpRoute { .answer = [size, dropAt](const HttpRequest& request) {
        return answer(size, request, request.number % 2 == 1 ? std::optional(dropAt) : std::nullopt);
    } });
    // Server-only mode prints the URL and then sleeps for good; it never reaches the web view.
    if (serve) {
        std::cout << server.url("/drop/setup.exe") << std::endl;
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }

    g_set_prgname("tvrn2");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::cerr << "no display\n";
        return 1;
    }
    // mkdtemp replaces the XXXXXX in place, so `made` points into `pattern`.
    char pattern[] = "/tmp/download_resume.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        return 1;
    Bench bench { server, made, nullptr, {}, {}, {}, {} };
    WebViewOptions options;
    options.dataStore = DataStore::Ephemeral;
    options.downloadFolder = [&bench] { return bench.folder; };
    // A single zero pause makes the retry after the drop start at once, so no pause is counted in
    // the resume time.
    options.downloadRetryPauses = { std::chrono::milliseconds(0) };
    bench.view = std::make_unique<WebView>(std::move(options));
    // Records each event's kind and the times of the latest Saving, Resumed and Finished events,
    // from which the round's durations are taken.
    bench.view->downloads().onEvent = [&bench](const DownloadEvent& event) {
        bench.events.push_back(event.kind);
        const auto now = std::chrono::steady_clock::now();
        if (event.kind == DownloadEvent::Kind::Saving)
            bench.saving = now;
        else if (event.kind == DownloadEvent::Kind::Resumed)
            bench.resumed = now;
        else if (event.kind == DownloadEvent::Kind::Finished)
            bench.finished = now;
    };
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), bench.view->widget());
    gtk_widget_show_all(window);

    const auto file = bench.folder / "setup.exe";
    int status = 0;
    // Rounds end early after the first one that fails a check.
    for (int round = 0; round < rounds && status == 0; ++round) {
        using seconds = std::chrono::duration<double>;
        // Each try starts with no file present, so sameAsServed checks only that try's bytes.
        std::filesystem::remove(file);
        bench.run("/full/setup.exe");
        const double whole = seconds(bench.finished - bench.saving).count();
        if (!sameAsServed(file, size)) {
            std::cerr << "the whole download differs from the server's bytes\n";
            status = 1;
        }
        std::filesystem::remove(file);
        const auto sentBefore = server.bytesSent("/drop/setup.exe");
        bench.run("/drop/setup.exe");
        const double resume = seconds(bench.finished - bench.resumed).count();
        // The server's byte count for the route over this round, less the dropAt bytes taken as
        // sent by the dropped first answer.
        const auto secondTry = server.bytesSent("/drop/setup.exe") - sentBefore - dropAt;
        // A round passes only if a Resumed event came and the final file matches the served bytes.
        if (std::find(bench.events.begin(), bench.events.end(), DownloadEvent::Kind::Resumed)
                == bench.events.end()
            || !sameAsServed(file, size)) {
            std::cerr << "the resumed download is not the server's bytes\n";
            status = 1;
        }
        // Prints one line per round: whole seconds, resume seconds, second-try bytes and size. The
        // flush makes each line appear as soon as its round ends.
        std::printf("%.4f %.4f %llu %llu\n", whole, resume, static_cast<unsigned long long>(secondTry),
            static_cast<unsigned long long>(size));
        std::fflush(stdout);
    }
    // The web view is destroyed before the window that holds its widget.
    bench.view.reset();
    gtk_widget_destroy(window);
    std::filesystem::remove_all(bench.folder);
    return status;
}
