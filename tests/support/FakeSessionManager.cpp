/*
 * Runs a private dbus-daemon for a test and serves a fake GNOME session manager on it.
 * PrivateSessionBus starts the daemon, reads the address it prints and points
 * DBUS_SESSION_BUS_ADDRESS at it. FakeSessionManager connects to a given bus address, then starts
 * a thread that makes its own main context the thread default, registers the manager object and
 * client objects Client1 to Client8, and requests the well-known name. It hands the outcome back
 * to the constructor through a promise, then runs its loop until the destructor quits it. Method
 * calls are recorded under m_mutex; tests read them with calls, callsOf and clientPath, and drive
 * clients with send.
 */
#include "tests/support/FakeSessionManager.h"

#include <chrono>
#include <future>

namespace tvrn2::test {

using namespace std::chrono_literals;

namespace {

// Interface 0 is the manager's and interface 1 the per-client one; the registrations below take
// them by these indexes.
constexpr const char* interfaces = R"(<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="s" name="client_startup_id" direction="in"/>
      <arg type="o" name="client_id" direction="out"/>
    </method>
    <method name="UnregisterClient">
      <arg type="o" name="client_id" direction="in"/>
    </method>
  </interface>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse">
      <arg type="b" name="is_ok" direction="in"/>
      <arg type="s" name="reason" direction="in"/>
    </method>
  </interface>
</node>)";

} // namespace

PrivateSessionBus::PrivateSessionBus()
    : m_daemon({ "dbus-daemon", "--session", "--nofork", "--print-address=1" })
{
    // --print-address=1 makes the daemon write its address as its first line. An empty line means
    // nothing came within 20s.
    m_address = m_daemon.firstLine(20s);
    if (m_address.empty()) {
        m_failure = "the session bus did not start (is dbus-daemon installed?)";
        return;
    }
    // The environment is only changed once the bus is up, and it stays changed while this object
    // lives.
    m_sessionBus.emplace("DBUS_SESSION_BUS_ADDRESS", m_address);
}

FakeSessionManager::FakeSessionManager(const std::string& busAddress)
{
    GError* error = nullptr;
    // MESSAGE_BUS_CONNECTION makes GIO do the bus handshake, so the connection gets a unique name
    // and can request names.
    m_connection = g_dbus_connection_new_for_address_sync(busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!m_connection) {
        m_failure = std::string("cannot connect to the test bus: ") + error->message;
        g_error_free(error);
        return;
    }
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    std::promise<std::string> ready;
    auto started = ready.get_future();
    // The lambda keeps a reference to ready; that works because the constructor waits in
    // started.get() until set_value has run.
    m_thread = std::thread([this, &ready] {
        g_main_context_push_thread_default(m_context);
        ready.set_value([this] {
            // Method calls come to the context that was the thread's default when the objects were
            // registered.
            GError* error = nullptr;
            GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interfaces, &error);
            // One static table serves every registered object. Its method callback receives this
            // as data, and the other slots are empty.
            static const GDBusInterfaceVTable table {
                [](GDBusConnection*, const char*, const char* path, const char*, const char* method,
                    GVariant* arguments, GDBusMethodInvocation* invocation, gpointer data) {
                    auto* self = static_cast<FakeSessionManager*>(data);
                    const std::string name = method;
                    if (name == "RegisterClient") {
                        const char* id = nullptr;
                        const char* startup = nullptr;
                        // The &s and &o formats borrow strings from arguments, so they are copied
                        // into std::string while arguments is still alive.
                        g_variant_get(arguments, "(&s&s)", &id, &startup);
                        // The arguments go with the invocation the reply hands back.
                        const std::string application = id;
                        std::string client;
                        {
                            std::lock_guard lock(self->m_mutex);
                            // Clients are numbered in the order they register: the first one gets
                            // Client1.
                            client
                                = "/org/gnome/SessionManager/Client" + std::to_string(++self->m_registered);
                        }
                        g_dbus_method_invocation_return_value(
                            invocation, g_variant_new("(o)", client.c_str()));
                        // Known once the reply is on its way, so that a signal sent
                        // when a test sees the client reaches it after the reply.
                        std::lock_guard lock(self->m_mutex);
                        self->m_clients.emplace_back(application, client);
                        self->m_calls.push_back("RegisterClient " + application);
                        return;
                    }
                    if (name == "UnregisterClient") {
                        const char* client = nullptr;
                        g_variant_get(arguments, "(&o)", &client);
                        // record takes the mutex itself.
                        self->record("UnregisterClient " + std::string(client));
                    } else {
                        gboolean ok = FALSE;
                        const char* reason = nullptr;
                        g_variant_get(arguments, "(b&s)", &ok, &reason);
                        // For example, true with reason "busy" from Client1 is recorded as
                        // "EndSessionResponse true busy at /org/gnome/SessionManager/Client1". An
                        // empty reason leaves out both the space and the reason.
                        self->record("EndSessionResponse " + std::string(ok ? "true" : "false")
                            + (*reason ? " " + std::string(reason) : std::string()) + " at " + path);
                    }
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                },
                nullptr, nullptr, {}
            };
            m_objects.push_back(g_dbus_connection_register_object(m_connection, "/org/gnome/SessionManager",
                node->interfaces[0], &table, this, nullptr, &error));
            // Registration stops at the first failure, so back() is 0 exactly when a registration
            // failed, and error holds the cause.
            for (int place = 1; place <= places && m_objects.back(); ++place) {
                const std::string client = "/org/gnome/SessionManager/Client" + std::to_string(place);
                m_objects.push_back(g_dbus_connection_register_object(
                    m_connection, client.c_str(), node->interfaces[1], &table, this, nullptr, &error));
            }
            g_dbus_node_info_unref(node);
            if (!m_objects.back()) {
                std::string failure = std::string("cannot serve the session manager: ") + error->message;
                g_error_free(error);
                return failure;
            }
            // In D-Bus, a RequestName reply of 1 means this connection became the primary owner.
            // Any other reply is reported as the name being taken.
            GVariant* owned = g_dbus_connection_call_sync(m_connection, "org.freedesktop.DBus",
                "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.gnome.SessionManager", 4u /* do not queue */),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
            if (!owned) {
                std::string failure = std::string("cannot own the session manager's name: ") + error->message;
                g_error_free(error);
                return failure;
            }
            guint32 result = 0;
            g_variant_get(owned, "(u)", &result);
            g_variant_unref(owned);
            return result == 1 ? std::string() : "the session manager's name is taken";
        }());
        // The loop runs even after a failed start, until the destructor quits it.
        g_main_loop_run(m_loop);
        g_main_context_pop_thread_default(m_context);
    });
    // Blocks until the thread has registered its objects and asked for the name. An empty string
    // means both succeeded.
    m_failure = started.get();
}

FakeSessionManager::~FakeSessionManager()
{
    // The loop is quit and its thread joined before any object is unregistered or the connection
    // is closed, so no method call is still running.
    if (m_thread.joinable()) {
        g_main_loop_quit(m_loop);
        m_thread.join();
    }
    if (m_connection) {
        // Zero ids stand for failed registrations and are skipped.
        for (unsigned object : m_objects) {
            if (object)
                g_dbus_connection_unregister_object(m_connection, object);
        }
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    if (m_loop)
        g_main_loop_unref(m_loop);
    if (m_context)
        g_main_context_unref(m_context);
}

std::vector<std::string> FakeSessionManager::calls() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy taken under the lock, since the serving thread may append at any time.
    return m_calls;
}

void FakeSessionManager::record(std::string call)
{
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
}

std::string FakeSessionManager::clientPath(const std::string& applicationId) const
{
    std::lock_guard lock(m_mutex);
    // The first registration under the id wins.
    for (const auto& [id, path] : m_clients) {
        if (id == applicationId)
            return path;
    }
    return {};
}

std::vector<std::string> FakeSessionManager::callsOf(const std::string& applicationId) const
{
    const std::string path = clientPath(applicationId);
    std::vector<std::string> own;
    for (const std::string& call : calls()) {
        // A call belongs to the client when it is its RegisterClient, or when it ends with the
        // client's path, as "UnregisterClient <path>" and "EndSessionResponse ... at <path>" do.
        if (call == "RegisterClient " + applicationId
            || (!path.empty() && call.size() >= path.size()
                && call.compare(call.size() - path.size(), path.size(), path) == 0))
            own.push_back(call);
    }
    return own;
}

void FakeSessionManager::send(const std::string& path, const char* signal, GVariant* arguments)
{
    // With no destination the signal is broadcast from `path`. The flush sends it before send
    // returns.
    g_dbus_connection_emit_signal(m_connection, nullptr, path.c_str(),
        "org.gnome.SessionManager.ClientPrivate", signal, arguments, nullptr);
    g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
}

} // namespace tvrn2::test
