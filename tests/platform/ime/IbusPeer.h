// A small IBus peer for tests, written from the bus protocol over GDBus: it
// answers the bus greeting (Hello), the engine-list properties with
// serialized engine descriptions, and SetGlobalEngine, which it records. It
// runs its own main loop on a thread of its own.
//
// By default it answers as a stock daemon does: every engine it knows in
// Engines, ActiveEngines present but empty (only a panel fills it), and
// SetGlobalEngine refused for a name it does not know. activeEngines gives
// the shape of a daemon whose panel has set engines up, and
// hasActiveEnginesProperty = false that of a daemon without the property.
#pragma once

#include <ibus.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvara::testing {

struct PeerEngine {
    std::string name;
    // Copied into the serialized engine description as its long name; the name alone is matched by
    // SetGlobalEngine.
    std::string longName;  // UTF-8
};

// Construct the peer, set the public options, then point the client at Address(); the destructor
// stops the loop and waits for the thread.
class IbusPeer {
public:
    IbusPeer(const std::string& socketPath, std::vector<PeerEngine> engines)
        : address_("unix:path=" + socketPath), engines_(std::move(engines)) {
        // Started in the body rather than the initializer list, so mutex_, ready_ and started_,
        // declared after thread_, already exist when Serve runs.
        thread_ = std::thread([this] { Serve(); });
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers a thread that notifies before this wait begins. The constructor
        // returns once Serve has tried to create the server, so Listening() is settled.
        ready_.wait(lock, [this] { return started_; });
    }
    ~IbusPeer() {
        // The quit is run as a source on the peer's own context; join then waits for Serve to stop
        // the server and release its connections.
        g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop_);
        thread_.join();
    }

    const std::string& Address() const { return address_; }
    bool Listening() const { return server_ != nullptr; }
    // Returns a copy under the mutex, because OnMethodCall appends on the peer thread; every name
    // asked for is recorded, including refused ones.
    std::vector<std::string> EnginesSet() {
        std::lock_guard<std::mutex> lock(mutex_);
        return enginesSet_;
    }

    // Set before the client connects.
    std::vector<PeerEngine> activeEngines;
    // When false, reading ActiveEngines fails with UnknownProperty instead of giving an array.
    bool hasActiveEnginesProperty = true;
    // When false, a known name is still recorded but answered with an error.
    bool acceptsSetGlobalEngine = true;

private:
    // OnNewConnection takes interfaces[0] and interfaces[1] by position, so the DBus interface
    // must stay first and the IBus one second.
    static constexpr const char* kIntrospection =
        "<node>"
        " <interface name='org.freedesktop.DBus'>"
        "  <method name='Hello'><arg type='s' direction='out'/></method>"
        " </interface>"
        " <interface name='org.freedesktop.IBus'>"
        "  <method name='SetGlobalEngine'><arg type='s' direction='in'/></method>"
        "  <property name='ActiveEngines' type='av' access='read'/>"
        "  <property name='Engines' type='av' access='read'/>"
        " </interface>"
        "</node>";

    void Serve() {
        context_ = g_main_context_new();
        // Made the thread default so the server and its connections dispatch their callbacks on
        // this thread's loop.
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        nodeInfo_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        gchar* guid = g_dbus_generate_guid();
        server_ = g_dbus_server_new_sync(address_.c_str(), G_DBUS_SERVER_FLAGS_NONE, guid, nullptr, nullptr, nullptr);
        g_free(guid);
        if (server_ != nullptr) {
            g_signal_connect(server_, "new-connection", G_CALLBACK(OnNewConnection), this);
            g_dbus_server_start(server_);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set even when the server could not be created, so the constructor never waits
            // forever.
            started_ = true;
        }
        ready_.notify_all();
        // Runs until the destructor's quit; the cleanup below then happens on this same thread.
        if (server_ != nullptr) g_main_loop_run(loop_);
        if (server_ != nullptr) {
            g_dbus_server_stop(server_);
            g_object_unref(server_);
        }
        for (GDBusConnection* connection : connections_) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_dbus_node_info_unref(nodeInfo_);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    // The server is peer-to-peer with no bus in between, so each connection gets both objects, and
    // the client's Hello is answered here. Returning TRUE claims the connection.
    static gboolean OnNewConnection(GDBusServer*, GDBusConnection* connection, gpointer data) {
        auto* peer = static_cast<IbusPeer*>(data);
        // Static because GDBus keeps the pointer for as long as the objects stay registered; there
        // is no property setter because both properties are read-only.
        static const GDBusInterfaceVTable vtable = {OnMethodCall, OnGetProperty, nullptr, {}};
        g_dbus_connection_register_object(connection, "/org/freedesktop/DBus", peer->nodeInfo_->interfaces[0], &vtable,
                                          peer, nullptr, nullptr);
        g_dbus_connection_register_object(connection, IBUS_PATH_IBUS, peer->nodeInfo_->interfaces[1], &vtable, peer,
                                          nullptr, nullptr);
        // Keeps a reference so the connection stays open until Serve closes and releases it.
        peer->connections_.push_back(G_DBUS_CONNECTION(g_object_ref(connection)));
        return TRUE;
    }

    static void OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* peer = static_cast<IbusPeer*>(data);
        const std::string name = method;
        if (name == "Hello") {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", ":1.7"));
        } else if (name == "SetGlobalEngine") {
            const gchar* engine = nullptr;
            // With "&s", engine points into parameters; it is copied into a std::string when
            // recorded.
            g_variant_get(parameters, "(&s)", &engine);
            {
                std::lock_guard<std::mutex> lock(peer->mutex_);
                // Recorded before any check, so EnginesSet shows "chewing" even when the switch is
                // refused.
                peer->enginesSet_.push_back(engine);
            }
            // An exact match against the registry, not activeEngines: "Chewing" is unknown here,
            // so any letter-case folding must come from the client.
            if (!peer->Knows(engine)) {
                const std::string message = std::string("Cannot find engine ") + engine + ".";
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                           message.c_str());
            } else if (peer->acceptsSetGlobalEngine) {
                g_dbus_method_invocation_return_value(invocation, nullptr);
            } else {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                           "Set global engine failed.");
            }
        }
    }

    static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                   GError** error, gpointer data) {
        auto* peer = static_cast<IbusPeer*>(data);
        const bool active = std::string(property) == "ActiveEngines";
        if (active && !peer->hasActiveEnginesProperty) {
            g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no ActiveEngines");
            return nullptr;
        }
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
        // ActiveEngines is served from activeEngines and Engines from the registry. When
        // activeEngines is empty, the result is an empty array, as a stock daemon gives.
        for (const PeerEngine& engine : active ? peer->activeEngines : peer->engines_) {
            // Each engine gets the language "zh" and the layout "us"; only the name and the long
            // name vary.
            IBusEngineDesc* desc = ibus_engine_desc_new(engine.name.c_str(), engine.longName.c_str(), "", "zh", "", "",
                                                        "", "us");
            // Each description is serialized to its IBus form and wrapped as one variant of the av
            // array.
            g_variant_builder_add(&builder, "v", ibus_serializable_serialize(IBUS_SERIALIZABLE(desc)));
            g_object_unref(desc);
        }
        return g_variant_builder_end(&builder);
    }

    bool Knows(const std::string& name) const {
        for (const PeerEngine& engine : engines_) {
            if (engine.name == name) return true;
        }
        return false;
    }

    std::string address_;
    std::vector<PeerEngine> engines_;  // the registry
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    // Guarded by mutex_; written only on the peer thread.
    std::vector<std::string> enginesSet_;
    // The context, loop, node info, server and connections are created, used and freed on the peer
    // thread alone.
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusNodeInfo* nodeInfo_ = nullptr;
    GDBusServer* server_ = nullptr;
    std::vector<GDBusConnection*> connections_;
};

}  // namespace kelvara::testing
