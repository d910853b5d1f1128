#include "platform/SingleInstance.h"

#include "platform/DebugOutput.h"
#include "platform/GObjectPtr.h"

#include <gio/gio.h>

namespace tvrn2 {

struct SingleInstance::State {
    GObjectPtr<GApplication> application;
    gulong activated { 0 };
};

SingleInstance::SingleInstance(const std::string& applicationId)
    : m_state(std::make_unique<State>())
{
    if (!g_application_id_is_valid(applicationId.c_str()))
        return;
    m_state->application = GObjectPtr<GApplication>::adopt(
        g_application_new(applicationId.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GApplication* application = m_state->application.get();
    m_state->activated
        = g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
              auto* instance = static_cast<SingleInstance*>(self);
              if (instance->onAnotherStart)
                  instance->onAnotherStart();
          }),
            this);
    // Without a bus GLib registers the program as the only copy; an error is
    // a bus that answered wrongly, and the program then runs on its own too.
    GError* error = nullptr;
    if (!g_application_register(application, nullptr, &error)) {
        outputDebugString(std::string("tvrn2: running without the session's one-copy check: ")
            + (error ? error->message : "unknown error"));
        g_clear_error(&error);
        return;
    }
    if (!g_application_get_is_remote(application))
        return;
    m_role = Role::Second;
    g_application_activate(application);
    // The request goes out asynchronously; it must have left before this
    // process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(application))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

SingleInstance::~SingleInstance()
{
    if (m_state->application && m_state->activated)
        g_signal_handler_disconnect(m_state->application.get(), m_state->activated);
}

} // namespace tvrn2
