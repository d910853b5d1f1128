/*
 * Serves HTTP over loopback for tests, with each path's answer scripted by an HttpRoute. The
 * constructor listens on a free port, opens a wake pipe and starts an accepting thread; each
 * connection gets a worker thread of its own. A worker reads the request head, parses the target
 * and headers, counts the request, picks a route (exact target first, then without its query) and
 * lets the route's answer callback replace it. It can wait for release(), wait out a delay, and
 * then write the head and body in chunks, with optional holds, pauses and cut-offs. One mutex
 * guards the routes, counters and released keys. m_stopped wakes every wait on release or stop,
 * and stop() joins all threads.
 */
#include "tests/support/HttpTestServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tvrn2::test {
namespace {

const char* reasonPhrase(int status)
{
    // Codes without an entry get the generic phrase "Status".
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Not writeAll: send with MSG_NOSIGNAL, so a client that hung up cannot end the test with SIGPIPE.
bool sendAll(int connection, const char* data, std::size_t size)
{
    // Sends again until every byte is out, since send may take only part. EINTR is retried, while
    // a zero or failed send ends with false.
    while (size > 0) {
        ssize_t sent = ::send(connection, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::string lower(std::string text)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(const std::string& text)
{
    // Strips spaces and tabs at the front and also \r at the back: "  text/plain \r" becomes
    // "text/plain". A blank text becomes empty.
    auto begin = text.find_first_not_of(" \t");
    auto end = text.find_last_not_of(" \t\r");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

} // namespace

HttpTestServer::HttpTestServer()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        throw std::runtime_error("socket failed");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // A throwing constructor runs no destructor, so each failure path closes what is already open.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listener, 64) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listener);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    int pipeEnds[2];
    // Nothing ever reads the pipe, so after stop() writes one byte it stays readable. Every poll,
    // current or later, then sees the stop.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        ::close(m_listener);
        throw std::runtime_error("pipe failed");
    }
    m_wakeRead = pipeEnds[0];
    m_wakeWrite = pipeEnds[1];
    // The thread starts only once every member it uses is set.
    m_acceptor = std::thread([this] { acceptLoop(); });
}

HttpTestServer::~HttpTestServer()
{
    stop();
}

void HttpTestServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // The check makes stop() run once, whether a test calls it or the destructor does.
        if (m_stopping)
            return;
        m_stopping = true;
    }
    // Wakes workers waiting for a release, a hold or a pause.
    m_stopped.notify_all();
    char wake = 1;
    (void)!::write(m_wakeWrite, &wake, 1);
    // Once the acceptor has ended, no worker can be added, so the swapped list is complete.
    m_acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        // Workers are joined outside the lock because they take the mutex themselves.
        workers.swap(m_workers);
    }
    for (auto& worker : workers)
        worker.join();
    ::close(m_listener);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

void HttpTestServer::route(const std::string& path, HttpRoute route)
{
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(route);
}

std::string HttpTestServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// The URL of a port that was just listening and now is closed, for tests of a refused connection.
std::string HttpTestServer::closedUrl(const std::string& path)
{
    HttpTestServer gone;
    std::string url = gone.url(path);
    gone.stop();
    return url;
}

int HttpTestServer::requests(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_counts.find(path);
    return found == m_counts.end() ? 0 : found->second;
}

int HttpTestServer::totalRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_total;
}

std::uint64_t HttpTestServer::bytesSent(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_sent.find(path);
    return found == m_sent.end() ? 0 : found->second;
}

std::map<std::string, std::string> HttpTestServer::lastHeaders(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_headers.find(path);
    return found == m_headers.end() ? std::map<std::string, std::string> {} : found->second;
}

void HttpTestServer::release(const std::string& path)
{
    {
        std::lock_guard lock(m_mutex);
        m_released.insert(path);
    }
    m_stopped.notify_all();
}

// True if the whole duration passed, false if stop() came first.
bool HttpTestServer::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    return !m_stopped.wait_for(lock, duration, [this] { return m_stopping; });
}

void HttpTestServer::countSent(const std::string& path, std::uint64_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_sent[path] += bytes;
}

void HttpTestServer::acceptLoop()
{
    for (;;) {
        // Waits with no timeout; only the wake pipe ends the loop.
        pollfd watched[2] = { { m_listener, POLLIN, 0 }, { m_wakeRead, POLLIN, 0 } };
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[1].revents)
            return;
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::lock_guard lock(m_mutex);
        // Checked under the lock that stop() also takes before swapping the worker list, so no
        // worker is added after that swap.
        if (m_stopping) {
            ::close(connection);
            return;
        }
        m_workers.emplace_back([this, connection] { serve(connection); });
    }
}

void HttpTestServer::serve(int connection)
{
    std::string request;
    char buffer[4096];
    // Reads only the request head, up to the blank line or 64 KiB; any body is ignored.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd watched[2] = { { connection, POLLIN, 0 }, { m_wakeRead, POLLIN, 0 } };
        // Ten seconds without data, an error or a stop closes the connection without an answer.
        if (::poll(watched, 2, 10000) <= 0 || watched[1].revents) {
            ::close(connection);
            return;
        }
        ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ::close(connection);
            return;
        }
        request.append(buffer, static_cast<std::size_t>(got));
    }

    auto lineEnd = request.find("\r\n");
    std::string requestLine = request.substr(0, lineEnd);
    auto firstSpace = requestLine.find(' ');
    auto secondSpace = requestLine.find(' ', firstSpace + 1);
    // The target is the request line's second word: "GET /a?x=1 HTTP/1.1" gives "/a?x=1". A line
    // without a space gives "/".
    std::string target = firstSpace == std::string::npos
        ? "/"
        : requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    std::map<std::string, std::string> headers;
    // Reads headers up to the empty line, with names trimmed and lowercased. A repeated name keeps
    // its last value.
    for (auto start = lineEnd + 2; start < request.size();) {
        auto end = request.find("\r\n", start);
        if (end == std::string::npos || end == start)
            break;
        std::string line = request.substr(start, end - start);
        auto colon = line.find(':');
        if (colon != std::string::npos)
            headers[lower(trimmed(line.substr(0, colon)))] = trimmed(line.substr(colon + 1));
        start = end + 2;
    }

    // The answer used when no route matches.
    HttpRoute route { .status = 404, .contentType = "text/plain", .body = "not found" };
    std::string routePath;
    int number = 0;
    {
        std::lock_guard lock(m_mutex);
        ++m_total;
        // Requests are counted and their headers kept under the full target, query included.
        ++m_counts[target];
        m_headers[target] = headers;
        auto found = m_routes.find(target);
        if (found == m_routes.end())
            found = m_routes.find(target.substr(0, target.find('?')));
        if (found != m_routes.end()) {
            routePath = found->first;
            route = found->second;
            // The count for this target, including this request, so the first request sees 1.
            number = m_counts[target];
        }
    }
    // The callback runs outside the lock, and the route it returns replaces the matched route.
    if (route.answer)
        route = route.answer(HttpRequest { headers, number });

    if (route.held) {
        std::unique_lock lock(m_mutex);
        // Waits for release() of the route's path or for stop(). Released paths stay in the set,
        // so later requests pass at once.
        m_stopped.wait(lock, [&] { return m_stopping || m_released.count(routePath) > 0; });
        if (m_stopping) {
            lock.unlock();
            ::close(connection);
            return;
        }
    }

    // The delay comes before the head; a stop during it closes without any answer.
    if (route.delay.count() > 0 && !pause(route.delay)) {
        ::close(connection);
        return;
    }
    std::string head = std::string(route.http10 ? "HTTP/1.0 " : "HTTP/1.1 ") + std::to_string(route.status)
        + " " + reasonPhrase(route.status) + "\r\n";
    head += "Content-Type: " + route.contentType + "\r\n";
    // Content-Length always states the full length, even when breakAfter cuts the body short.
    const std::uint64_t length = route.generate ? route.generatedLength : route.body.size();
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += "Connection: close\r\n";
    for (const auto& [name, value] : route.headers)
        head += name + ": " + value + "\r\n";
    head += "\r\n";
    bool sending = sendAll(connection, head.data(), head.size());

    // With a length of 1000 and breakAfter 300, only 300 body bytes are sent.
    const std::uint64_t limit = std::min<std::uint64_t>(length, route.breakAfter.value_or(length));
    // A chunkSize of 0 sends the whole body as one chunk. The floor of 1 keeps the step from being
    // zero.
    const std::uint64_t chunk = route.chunkSize ? route.chunkSize : std::max<std::uint64_t>(limit, 1);
    std::vector<char> piece; // generated bodies go out through this, one piece at a time
    if (route.generate)
        piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(chunk, 1 << 16)));
    bool holding = route.holdAfter.has_value();
    for (std::uint64_t offset = 0, end = 0; sending && offset < limit; offset = end) {
        // Once the offset reaches holdAfter, sending waits, once, for release of holdKey (or of
        // the route path when holdKey is empty) or for stop.
        if (holding && offset >= *route.holdAfter) {
            holding = false;
            std::unique_lock lock(m_mutex);
            const std::string& key = route.holdKey.empty() ? routePath : route.holdKey;
            m_stopped.wait(lock, [&] { return m_stopping || m_released.count(key) > 0; });
            if (m_stopping)
                break;
        } else if (offset > 0 && route.chunkPause.count() > 0 && !pause(route.chunkPause)) {
            break;
        }
        end = std::min(limit, offset + chunk);
        // Chunks are cut at holdAfter so the hold starts at exactly that byte: with holdAfter 100
        // and chunk 64, the chunks are 0–64 and 64–100, then the wait.
        if (holding && offset < *route.holdAfter)
            end = std::min<std::uint64_t>(end, *route.holdAfter);
        if (!route.generate) {
            sending = sendAll(connection, route.body.data() + offset, static_cast<std::size_t>(end - offset));
            if (sending)
                countSent(target, end - offset);
            continue;
        }
        // Generated bodies are filled and sent piece by piece. Each piece is produced for its
        // absolute offset `at`.
        for (std::uint64_t at = offset; sending && at < end; at += piece.size()) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), end - at));
            route.generate(at, piece.data(), size);
            sending = sendAll(connection, piece.data(), size);
            if (sending)
                countSent(target, size);
        }
    }
    // A broken answer ends with a reset, as a dropped connection would.
    if (route.breakAfter && route.breakWith == HttpRoute::Break::Reset) {
        // Lingering with a zero timeout makes close() reset the connection. Otherwise, shutting
        // down the write side ends the stream normally after all the data.
        linger abort { 1, 0 };
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    } else {
        ::shutdown(connection, SHUT_WR);
    }
    ::close(connection);
}

} // namespace tvrn2::test
