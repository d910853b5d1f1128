#include "platform/SessionManagerClient.h"

#include "platform/GObjectPtr.h"

#include <cstdlib>
#include <gio/gio.h>
#include <utility>

namespace tvrn2 {

struct SessionManagerClient::State : std::enable_shared_from_this<State> {
    std::string applicationId;
    Handlers handlers;
    GObjectPtr<GCancellable> cancellable;
    GObjectPtr<GDBusConnection> bus;
    guint subscription { 0 };
    std::string clientPath; // empty until registered
    // Answers the manager is waiting for: each query and each end is
    // answered exactly once.
    bool queryOpen { false };
    bool endOpen { false };
    std::uint64_t query { 0 }; // the number of the query asked last

    void connected(GDBusConnection* connection);
    void registered(GVariant* reply);
    void signal(const char* path, const char* name, GVariant* parameters);
    void respond(bool mayEnd, const std::string& reason);
};

namespace {

// A finished call whose reply belongs to a client that went (the
// cancellable then says so) or that failed is let go: without a session
// manager the program runs as before.
GVariant* finishCall(GObject* source, GAsyncResult* result)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    g_clear_error(&error);
    return reply;
}

} // namespace

void SessionManagerClient::State::connected(GDBusConnection* connection)
{
    bus = GObjectPtr<GDBusConnection>::adopt(connection);
    // Subscribed before registering, so that no request after the reply is missed.
    subscription = g_dbus_connection_signal_subscribe(
        bus.get(), busName, clientInterface, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char* path, const char*, const char* name,
            GVariant* parameters,
            gpointer data) { static_cast<State*>(data)->signal(path, name, parameters); },
        this, nullptr);
    const char* startupId = std::getenv("DESKTOP_AUTOSTART_ID");
    g_dbus_connection_call(
        bus.get(), busName, managerPath, managerInterface, "RegisterClient",
        g_variant_new("(ss)", applicationId.c_str(), startupId ? startupId : ""), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable.get(),
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GVariant* reply = finishCall(source, result);
            // A cancelled call's client has gone; its state with it.
            if (reply)
                static_cast<State*>(data)->registered(reply);
        },
        this);
}

void SessionManagerClient::State::registered(GVariant* reply)
{
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    clientPath = path;
    g_variant_unref(reply);
}

void SessionManagerClient::State::signal(const char* path, const char* name, GVariant* parameters)
{
    if (clientPath.empty() || clientPath != path)
        return;
    const std::string member = name;
    if (member == "QueryEndSession") {
        guint32 flags = 0;
        if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)")))
            g_variant_get(parameters, "(u)", &flags);
        queryOpen = true;
        const std::uint64_t number = ++query;
        if (!handlers.queryEnd) {
            respond(true, {});
            return;
        }
        std::weak_ptr<State> weak = weak_from_this();
        // Only this query's answer counts: a later query or the end itself
        // has made an earlier answer moot.
        handlers.queryEnd(flags & forcefulFlag ? Asking::NotAllowed : Asking::Allowed,
            [weak, number](bool mayEnd, const std::string& reason) {
                auto state = weak.lock();
                if (state && state->queryOpen && state->query == number)
                    state->respond(mayEnd, reason);
            });
    } else if (member == "EndSession" || member == "Stop") {
        if (member == "EndSession")
            endOpen = true;
        if (handlers.end)
            handlers.end();
    } else if (member == "CancelEndSession") {
        // Whatever was asked is no longer wanted.
        queryOpen = false;
    }
}

void SessionManagerClient::State::respond(bool mayEnd, const std::string& reason)
{
    queryOpen = false;
    endOpen = false;
    g_dbus_connection_call(bus.get(), busName, clientPath.c_str(), clientInterface, "EndSessionResponse",
        g_variant_new("(bs)", mayEnd, reason.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
        nullptr, nullptr);
}

SessionManagerClient::SessionManagerClient(std::string applicationId, Handlers handlers)
    : m_state(std::make_shared<State>())
{
    m_state->applicationId = std::move(applicationId);
    m_state->handlers = std::move(handlers);
    m_state->cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    g_bus_get(
        G_BUS_TYPE_SESSION, m_state->cancellable.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            GError* error = nullptr;
            GDBusConnection* connection = g_bus_get_finish(result, &error);
            g_clear_error(&error);
            // Without a bus (or once the client has gone) there is nothing to do.
            if (connection)
                static_cast<State*>(data)->connected(connection);
        },
        m_state.get());
}

SessionManagerClient::~SessionManagerClient()
{
    State& state = *m_state;
    // The calls still under way answer into the cancellable, not into the state.
    g_cancellable_cancel(state.cancellable.get());
    if (!state.bus)
        return;
    if (state.subscription)
        g_dbus_connection_signal_unsubscribe(state.bus.get(), state.subscription);
    if (state.clientPath.empty())
        return;
    if (state.queryOpen || state.endOpen) {
        state.respond(true, {});
    } else {
        g_dbus_connection_call(state.bus.get(), busName, managerPath, managerInterface, "UnregisterClient",
            g_variant_new("(o)", state.clientPath.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
            nullptr, nullptr, nullptr);
    }
    // The program ends soon after: the message must have left by then.
    g_dbus_connection_flush_sync(state.bus.get(), nullptr, nullptr);
}

} // namespace tvrn2
