#include "platform/Halt.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tvrn2 {
namespace {

struct Registered {
    unsigned long id;
    std::function<void()> restore;
};

std::mutex restorersMutex;
std::vector<Registered> restorers;
unsigned long nextId = 1;
bool intercepting = false;
std::atomic<HaltObserver> observer { nullptr };

// Takes the restorers out of the register, so each one runs at most once
// even when a restorer itself halts.
std::vector<Registered> takeRestorers()
{
    std::lock_guard lock(restorersMutex);
    return std::exchange(restorers, {});
}

} // namespace

void haltProgram(int exitCode)
{
    auto pending = takeRestorers();
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        // A failing restorer must not keep the others from running.
        try {
            it->restore();
        } catch (...) { }
    }
    if (intercepting)
        throw ProgramHalted { exitCode };
    if (HaltObserver told = observer.load())
        told(exitCode);
    // What the restorers and the program wrote must reach its files and
    // pipes; _exit does not flush.
    std::fflush(nullptr);
    // A halt comes while the web engine's and GLib's threads still run, and
    // from wherever it was called: a stop box's handler, or deep inside Xlib
    // when the display went. exit() would run the static destructors and
    // atexit handlers there and then, under those threads: among them the
    // table of site objects, which tears down the live web view with its
    // display gone. What a halt has to leave behind is written by now.
    _exit(exitCode);
}

void setHaltObserver(HaltObserver told)
{
    observer.store(told);
}

EmergencyRestorer::EmergencyRestorer(std::function<void()> restore)
{
    std::lock_guard lock(restorersMutex);
    m_id = nextId++;
    restorers.push_back({ m_id, std::move(restore) });
}

EmergencyRestorer::~EmergencyRestorer()
{
    release();
}

void EmergencyRestorer::release()
{
    std::lock_guard lock(restorersMutex);
    std::erase_if(restorers, [this](const Registered& entry) { return entry.id == m_id; });
}

HaltInterceptor::HaltInterceptor()
    : m_previous(std::exchange(intercepting, true))
{ }

HaltInterceptor::~HaltInterceptor()
{
    intercepting = m_previous;
}

} // namespace tvrn2
