/*
 * Turns SIGTERM, SIGINT, SIGHUP and the session manager's end request into named requests, queued
 * in a shared State and offered to the handler on the GLib main loop. deliver() hands each waiting
 * request to the handler. For those it refuses, it arms one 100 ms timeout that calls deliver()
 * again. A file-wide pointer to the current State lets the signal callback and the static
 * displayLost() reach the live object. The destructor drops the session client first, then the
 * signal and retry sources.
 */
#include "platform/ProgramEndRequests.h"

#include "platform/Halt.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <glib-unix.h>
#include <glib.h>
#include <string>
#include <utility>
#include <vector>

namespace tvrn2 {

struct ProgramEndRequests::State {
    Handler handler;
    SessionQuery sessionQuery;
    std::function<void()> closeWithoutDisplay;
    std::vector<guint> sources;
    guint retry { 0 };
    std::vector<std::string> waiting;

    // Offers the waiting requests; keeps those not taken and tries again later.
    void deliver()
    {
        // Swapping the queue out first lets refused requests go back into `waiting` without
        // touching the list being walked.
        auto pending = std::exchange(waiting, {});
        for (auto& signal : pending) {
            if (!handler(signal))
                waiting.push_back(std::move(signal));
        }
        // At most one retry timeout is armed; `retry` holds its source id and is zeroed in the
        // callback before deliver(), so a request still refused can arm the next one.
        if (!waiting.empty() && !retry) {
            retry = g_timeout_add(
                100,
                [](gpointer data) -> gboolean {
                    auto* state = static_cast<State*>(data);
                    state->retry = 0;
                    state->deliver();
                    return G_SOURCE_REMOVE;
                },
                this);
        }
    }
};

namespace {

ProgramEndRequests::State* alive = nullptr;

gboolean onSignal(gpointer data)
{
    int number = GPOINTER_TO_INT(data);
    if (alive) {
        // The handler receives strsignal's description of the signal as the request's name.
        alive->waiting.emplace_back(strsignal(number));
        alive->deliver();
    }
    // Keeping the source means later signals of the same number are still caught.
    return G_SOURCE_CONTINUE;
}

} // namespace

ProgramEndRequests::ProgramEndRequests(Handler handler)
    : m_state(std::make_unique<State>())
{
    m_state->handler = std::move(handler);
    alive = m_state.get();
    for (int number : { SIGTERM, SIGINT, SIGHUP })
        m_state->sources.push_back(g_unix_signal_add(number, onSignal, GINT_TO_POINTER(number)));
    State* state = m_state.get();
    m_session = std::make_unique<SessionManagerClient>("tvrn2",
        SessionManagerClient::Handlers {
            .queryEnd =
                [state](SessionManagerClient::Asking asking, SessionManagerClient::Answer answer) {
                    if (state->sessionQuery)
                        state->sessionQuery(asking, std::move(answer));
                    else
                        answer(true, {});
                },
            .end =
                [state] {
                    state->waiting.emplace_back(sessionEnd);
                    state->deliver();
                },
        });
}

ProgramEndRequests::~ProgramEndRequests()
{
    // The session manager's answer goes first: the close is over.
    m_session.reset();
    // With its last source gone GLib gives each signal its default action back.
    for (guint source : m_state->sources)
        g_source_remove(source);
    if (m_state->retry)
        g_source_remove(m_state->retry);
    // The pointer is cleared only if it still points at this object's State.
    if (alive == m_state.get())
        alive = nullptr;
}

void ProgramEndRequests::whenSessionAsks(SessionQuery query)
{
    m_state->sessionQuery = std::move(query);
}

void ProgramEndRequests::whenDisplayLost(std::function<void()> closeWithoutDisplay)
{
    m_state->closeWithoutDisplay = std::move(closeWithoutDisplay);
}

void ProgramEndRequests::displayLost()
{
    if (alive && alive->closeWithoutDisplay) {
        // Taking the callback out first means a second displayLost() finds none and goes straight
        // to the halt; an exception from it is swallowed so the halt still happens.
        auto close = std::exchange(alive->closeWithoutDisplay, {});
        try {
            close();
        } catch (...) { }
    }
    haltProgram(1);
    std::abort(); // a halt inside a test returns by throwing; it never comes back here
}

} // namespace tvrn2
