// Digests a file through the verification's own path (the judged file and
// the digest code the check runs on its worker) and prints the digest in the
// form "digest *file", so it can be timed against other MD5 tools.
//
// With --latency MBPS, runs the whole check instead, as the window runs it:
// the tick on the window's thread (a GLib main loop), the file read on the
// worker with its reads held to MBPS megabytes a second (a slow disk, a USB
// stick, a network share), the progress and the verdict taken by a poll
// every 100 ms. A probe timer every 5 ms on the same loop measures how late
// the loop answers meanwhile: that is how late the window answers an event.
#include "app/EvpMdCtx.h"
#include "app/FileVerification.h"
#include "app/RecordDigest.h"
#include "framework/RegistryReader.h"
#include "platform/GLibEventLoop.h"
#include "platform/JudgedFile.h"
#include "platform/Registry.h"
#include "platform/SysCalls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

int digestOnly(const char* path)
{
    tvrn2::JudgedFile file;
    if (tvrn2::FileError error = file.open(path)) {
        std::fprintf(
            stderr, "%s: %d: %s (%s)\n", path, error.code, error.text.c_str(), error.systemText.c_str());
        return 1;
    }
    tvrn2::EvpMdCtx md5;
    auto digest = tvrn2::RecordDigest::of(file.descriptor(), file.identity().size, md5);
    if (digest.error) {
        std::fprintf(stderr, "%s: %d: %s (%s)\n", path, digest.error.code, digest.error.text.c_str(),
            digest.error.systemText.c_str());
        return 1;
    }
    std::printf("%s *%s\n", tvrn2::RecordDigest::hex(digest.bytes).c_str(), path);
    return 0;
}

// Reads that deliver no faster than a device of the given speed.
class SlowReads final : public tvrn2::SysCalls {
public:
    explicit SlowReads(double bytesPerSecond)
        : m_bytesPerSecond(bytesPerSecond)
    { }
    ssize_t pread(int fd, void* data, std::size_t size, off_t offset) override
    {
        ssize_t got = SysCalls::pread(fd, data, size, offset);
        if (got > 0) {
            if (m_read == 0)
                m_start = Clock::now();
            m_read += got;
            std::this_thread::sleep_until(m_start
                + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(static_cast<double>(m_read) / m_bytesPerSecond)));
        }
        return got;
    }

private:
    double m_bytesPerSecond;
    std::int64_t m_read { 0 };
    Clock::time_point m_start;
};

class CountingView final : public tvrn2::VerificationView {
public:
    void showFilePath(std::string_view) override { }
    void showValidString(std::string_view text) override { status = text; }
    void showChecksum(std::string_view) override { }
    void setWaitCursor(bool) override { }
    void stopTimer() override { }
    void showCheckProgress(std::int64_t, std::int64_t) override { ++progress; }
    void endCheckProgress() override { }
    std::string status;
    int progress { 0 };
};

void storeDownloadDirectory(const std::string& folder)
{
    tvrn2::HKEY key = 0;
    tvrn2::regCreateKeyEx(
        tvrn2::HKEY_CURRENT_USER, tvrn2::FileVerification::downloadKey, 0, tvrn2::KEY_WRITE, &key, nullptr);
    tvrn2::regSetValueEx(key, tvrn2::FileVerification::downloadValue, 1,
        reinterpret_cast<const std::uint8_t*>(folder.c_str()), static_cast<std::uint32_t>(folder.size() + 1));
    tvrn2::regCloseKey(key);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

int latency(double megabytesPerSecond, const char* path)
{
    const fs::path file = fs::absolute(path);
    // The right digest first, so the check below ends valid and deletes nothing.
    tvrn2::JudgedFile judged;
    if (tvrn2::FileError error = judged.open(file.string())) {
        std::fprintf(stderr, "%s: %s\n", path, error.text.c_str());
        return 1;
    }
    tvrn2::EvpMdCtx md5;
    const std::int64_t size = judged.identity().size;
    auto digest = tvrn2::RecordDigest::of(judged.descriptor(), size, md5);
    judged.close();
    std::string upper = tvrn2::RecordDigest::hex(digest.bytes);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    // A settings folder of its own, which names the file's folder as the download folder.
    char config[] = "/tmp/verify-latency-XXXXXX";
    if (!::mkdtemp(config))
        return 1;
    ::setenv("XDG_CONFIG_HOME", config, 1);
    storeDownloadDirectory(file.parent_path().string());
    tvrn2::RegistryReader registry;
    registry.QUIETMODE = 1;
    registry.Init();

    tvrn2::GLibEventLoop loop;
    tvrn2::ScopedEventLoop installed(loop);
    CountingView view;
    tvrn2::CString<256> filePath;
    tvrn2::FileVerification verification(registry, filePath, view, { file.filename().string(), size, upper });
    SlowReads slow(megabytesPerSecond * 1e6);
    tvrn2::ScopedSysCalls slowReads(slow);

    constexpr auto probeEvery = std::chrono::milliseconds(5);
    std::vector<double> lateMs;
    Clock::time_point last = Clock::now();
    auto probe = loop.startTimer(probeEvery, [&] {
        auto now = Clock::now();
        lateMs.push_back(std::chrono::duration<double, std::milli>(now - last - probeEvery).count());
        last = now;
    });
    const auto start = Clock::now();
    auto outcome = tvrn2::FileVerification::Outcome::Waiting;
    bool ended = false;
    // The tick itself, on the loop as the window's timer runs it.
    loop.post([&] {
        outcome = verification.OnTimer();
        ended = outcome != tvrn2::FileVerification::Outcome::Checking;
    });
    auto poll = loop.startTimer(std::chrono::milliseconds(100), [&] {
        if (ended)
            return;
        outcome = verification.poll();
        ended = outcome != tvrn2::FileVerification::Outcome::Checking;
    });
    loop.runUntil([&] { return ended; });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    loop.stopTimer(poll);
    loop.stopTimer(probe);
    registry.Kill();
    fs::remove_all(config);

    if (outcome != tvrn2::FileVerification::Outcome::Valid) {
        std::fprintf(stderr, "the check did not end valid (status \"%s\")\n", view.status.c_str());
        return 1;
    }
    std::printf("check of %lld bytes at %.0f MB/s: %.2f s, %d progress updates, verdict \"%s\"\n",
        static_cast<long long>(size), megabytesPerSecond, seconds, view.progress, view.status.c_str());
    std::printf("event latency over %zu probes: median %.2f ms, p99 %.2f ms, max %.2f ms\n", lateMs.size(),
        percentile(lateMs, 0.5), percentile(lateMs, 0.99), percentile(lateMs, 1.0));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2)
        return digestOnly(argv[1]);
    if (argc == 4 && std::strcmp(argv[1], "--latency") == 0)
        return latency(std::atof(argv[2]), argv[3]);
    std::fprintf(stderr, "usage: %s FILE\n       %s --latency MBPS FILE\n", argv[0], argv[0]);
    return 2;
}
