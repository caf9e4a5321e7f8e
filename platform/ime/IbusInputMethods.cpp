#include "platform/ime/IbusInputMethods.h"

#include <ibus.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "platform/Gbk.h"

namespace kelvara::platform {
namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// The engines the user has set up to switch through, where the daemon
// keeps them; the daemon's whole registry where it lacks that property or
// leaves it empty, as a daemon without a panel that set it up does.
constexpr const char* kUserEnginesProperty = "ActiveEngines";
constexpr const char* kRegistryProperty = "Engines";
// IBus names the plain keyboard layouts it serves itself "xkb:layout:variant:language".
constexpr std::string_view kKeyboardLayoutPrefix = "xkb:";

void InitialiseIbusTypes() {
    static std::once_flag once;
    std::call_once(once, [] { ibus_init(); });
}

// One asynchronous operation and its end. Shared between the waiting
// caller and the callback, so that a caller that gives up never leaves the
// callback a freed object.
struct PendingCall {
    GCancellable* cancellable = g_cancellable_new();
    GAsyncResult* result = nullptr;
    bool done = false;
    ~PendingCall() {
        if (result != nullptr) g_object_unref(result);
        g_object_unref(cancellable);
    }
};

void OnCallReady(GObject*, GAsyncResult* result, gpointer data) {
    auto* holder = static_cast<std::shared_ptr<PendingCall>*>(data);
    (*holder)->result = G_ASYNC_RESULT(g_object_ref(result));
    (*holder)->done = true;
    delete holder;
}

gboolean OnStepTimeout(gpointer data) {
    g_cancellable_cancel(static_cast<PendingCall*>(data)->cancellable);
    return G_SOURCE_REMOVE;
}

gboolean OnGiveUp(gpointer data) {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
}

GSource* AttachTimer(GMainContext* context, int milliseconds, GSourceFunc callback, gpointer data) {
    GSource* timer = g_timeout_source_new(static_cast<guint>(milliseconds));
    g_source_set_callback(timer, callback, data, nullptr);
    g_source_attach(timer, context);
    return timer;
}

void DropTimer(GSource* timer) {
    g_source_destroy(timer);
    g_source_unref(timer);
}

// A private main context, the thread's default while the object lives: the
// asynchronous D-Bus calls report to it and to nothing else.
class PrivateContext {
public:
    PrivateContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~PrivateContext() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    PrivateContext(const PrivateContext&) = delete;
    PrivateContext& operator=(const PrivateContext&) = delete;

    // Runs the context until the call has reported. At the time-out the
    // call is cancelled, which makes it report; should it still not, the
    // wait ends a second time-out later without it (false).
    bool Wait(const std::shared_ptr<PendingCall>& call, int timeoutMilliseconds) {
        bool gaveUp = false;
        GSource* cancelTimer = AttachTimer(context_, timeoutMilliseconds, OnStepTimeout, call.get());
        GSource* giveUpTimer = AttachTimer(context_, 2 * timeoutMilliseconds, OnGiveUp, &gaveUp);
        while (!call->done && !gaveUp) g_main_context_iteration(context_, TRUE);
        DropTimer(cancelTimer);
        DropTimer(giveUpTimer);
        return call->done;
    }

private:
    GMainContext* context_;
};

gpointer HolderFor(const std::shared_ptr<PendingCall>& call) { return new std::shared_ptr<PendingCall>(call); }

GDBusConnection* Connect(PrivateContext& context, int timeoutMilliseconds) {
    const gchar* address = ibus_get_address();
    if (address == nullptr || *address == '\0') return nullptr;
    auto call = std::make_shared<PendingCall>();
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, call->cancellable, OnCallReady, HolderFor(call));
    if (!context.Wait(call, timeoutMilliseconds)) return nullptr;
    return g_dbus_connection_new_for_address_finish(call->result, nullptr);
}

// The reply of one method call, or null on an error or time-out.
GVariant* CallIbus(PrivateContext& context, GDBusConnection* connection, const char* interface, const char* method,
                   GVariant* parameters, const GVariantType* replyType, int timeoutMilliseconds) {
    auto call = std::make_shared<PendingCall>();
    g_dbus_connection_call(connection, IBUS_SERVICE_IBUS, IBUS_PATH_IBUS, interface, method, parameters, replyType,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMilliseconds, call->cancellable, OnCallReady,
                           HolderFor(call));
    if (!context.Wait(call, timeoutMilliseconds)) return nullptr;
    return g_dbus_connection_call_finish(connection, call->result, nullptr);
}

struct Engine {
    std::string name;  // UTF-8, as the daemon knows it
    InputMethod method;
};

std::string ToGbkOr(const char* utf8, const std::string& fallback) {
    if (utf8 == nullptr) return fallback;
    bool ok = false;
    std::string gbk = Utf8ToGbk(utf8, &ok);
    return ok ? gbk : fallback;
}

bool IsKeyboardLayoutName(std::string_view name) {
    return name.substr(0, kKeyboardLayoutPrefix.size()) == kKeyboardLayoutPrefix;
}

void AppendEngine(GVariant* serialized, std::vector<Engine>& engines) {
    IBusSerializable* object = ibus_serializable_deserialize(serialized);
    if (object == nullptr) return;
    if (IBUS_IS_ENGINE_DESC(object)) {
        IBusEngineDesc* desc = IBUS_ENGINE_DESC(object);
        const char* name = ibus_engine_desc_get_name(desc);
        if (name != nullptr && *name != '\0') {
            Engine engine;
            engine.name = name;
            engine.method.fileName = ToGbkOr(name, std::string());
            engine.method.description = ToGbkOr(ibus_engine_desc_get_longname(desc), std::string());
            engine.method.keyboardLayout = IsKeyboardLayoutName(engine.name);
            if (!engine.method.fileName.empty()) engines.push_back(std::move(engine));
        }
    }
    g_object_unref(object);
}

// Appends the engines of one property ("av" of serialized engine
// descriptions); nothing when the daemon has no such property or does not
// answer.
void ReadEngineProperty(PrivateContext& context, GDBusConnection* connection, const char* property,
                        int timeoutMilliseconds, std::vector<Engine>& engines) {
    GVariant* reply = CallIbus(context, connection, kPropertiesInterface, "Get",
                               g_variant_new("(ss)", IBUS_INTERFACE_IBUS, property), G_VARIANT_TYPE("(v)"),
                               timeoutMilliseconds);
    if (reply == nullptr) return;
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    if (g_variant_is_of_type(boxed, G_VARIANT_TYPE("av"))) {
        GVariantIter iter;
        g_variant_iter_init(&iter, boxed);
        GVariant* item = nullptr;
        while (g_variant_iter_loop(&iter, "v", &item)) AppendEngine(item, engines);
    }
    g_variant_unref(boxed);
    g_variant_unref(reply);
}

// A connection to the daemon for one operation.
class IbusSession {
public:
    explicit IbusSession(int timeoutMilliseconds) : timeout_(timeoutMilliseconds) {
        InitialiseIbusTypes();
        connection_ = Connect(context_, timeout_);
    }
    ~IbusSession() {
        if (connection_ != nullptr) g_object_unref(connection_);
    }
    IbusSession(const IbusSession&) = delete;
    IbusSession& operator=(const IbusSession&) = delete;

    std::vector<Engine> Engines() {
        std::vector<Engine> engines;
        if (connection_ == nullptr) return engines;
        ReadEngineProperty(context_, connection_, kUserEnginesProperty, timeout_, engines);
        if (engines.empty()) ReadEngineProperty(context_, connection_, kRegistryProperty, timeout_, engines);
        return engines;
    }

    bool SetGlobalEngine(const std::string& name) {
        if (connection_ == nullptr) return false;
        GVariant* reply = CallIbus(context_, connection_, IBUS_INTERFACE_IBUS, "SetGlobalEngine",
                                   g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE_UNIT, timeout_);
        if (reply == nullptr) return false;
        g_variant_unref(reply);
        return true;
    }

private:
    int timeout_;
    PrivateContext context_;
    GDBusConnection* connection_ = nullptr;
};

}  // namespace

IbusInputMethods::IbusInputMethods(int stepTimeoutMilliseconds)
    : stepTimeoutMilliseconds_(stepTimeoutMilliseconds > 0 ? stepTimeoutMilliseconds : kDefaultStepTimeoutMilliseconds) {}

std::vector<InputMethod> IbusInputMethods::List() {
    IbusSession session(stepTimeoutMilliseconds_);
    std::vector<InputMethod> methods;
    for (Engine& engine : session.Engines()) methods.push_back(std::move(engine.method));
    return methods;
}

InputMethodActivation IbusInputMethods::ListAndActivate(std::string_view fileName) {
    IbusSession session(stepTimeoutMilliseconds_);
    const std::vector<Engine> engines = session.Engines();
    InputMethodActivation activation;
    for (const Engine& engine : engines) activation.listed.push_back(engine.method);
    const InputMethod* match = FindInputMethod(activation.listed, fileName);
    if (match == nullptr) return activation;
    activation.match = static_cast<int>(match - activation.listed.data());
    activation.switched = session.SetGlobalEngine(engines[static_cast<std::size_t>(activation.match)].name);
    return activation;
}

}  // namespace kelvara::platform
