#include "platform/keybindings/CustomKeybindings.h"

#include <gio/gio.h>

#include <initializer_list>
#include <memory>

namespace kelvara::platform {
namespace {

constexpr char kListSchema[] = "org.gnome.settings-daemon.plugins.media-keys";
constexpr char kListKey[] = "custom-keybindings";
constexpr char kBindingSchema[] = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr char kNameKey[] = "name";
constexpr char kCommandKey[] = "command";
constexpr char kBindingKey[] = "binding";
// Ours are told from the user's own (named "custom<n>" by the desktop's
// settings panel) by the start of their last part.
constexpr std::string_view kPathPrefix = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kelvara-";
constexpr std::size_t kMaxIdLength = 64;

struct ObjectUnref {
    void operator()(GSettings* settings) const { g_object_unref(settings); }
};
using Settings = std::unique_ptr<GSettings, ObjectUnref>;
struct StrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
using Strings = std::unique_ptr<gchar*, StrvFree>;
struct TextFree {
    void operator()(gchar* text) const { g_free(text); }
};
using Text = std::unique_ptr<gchar, TextFree>;

struct KeyType {
    const char* key;
    const GVariantType* type;
};

// The schema is installed, relocatable or not as asked, and has each key
// with its type: a write of another type would only draw GLib's warnings.
bool SchemaFits(GSettingsSchemaSource* source, const char* id, bool relocatable, std::initializer_list<KeyType> keys) {
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (schema == nullptr) return false;
    bool fits = (g_settings_schema_get_path(schema) == nullptr) == relocatable;
    for (const KeyType& wanted : keys) {
        if (!fits || !g_settings_schema_has_key(schema, wanted.key)) {
            fits = false;
            break;
        }
        GSettingsSchemaKey* key = g_settings_schema_get_key(schema, wanted.key);
        fits = g_variant_type_equal(g_settings_schema_key_get_value_type(key), wanted.type);
        g_settings_schema_key_unref(key);
    }
    g_settings_schema_unref(schema);
    return fits;
}

// Settings strings are UTF-8 without NUL bytes.
bool IsStorable(const std::string& text) { return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr); }

// The desktop starts a binding's command as the Exec line of a desktop
// entry: '%' and the character after it are a field code ("%%" is one
// '%'), and what is left is split into words as a shell splits them.
std::string DesktopCommandLine(const std::vector<std::string>& words) {
    std::string command;
    for (const std::string& word : words) {
        if (!command.empty()) command += ' ';
        const Text quoted(g_shell_quote(word.c_str()));
        for (const char* c = quoted.get(); *c != '\0'; ++c) {
            if (*c == '%') command += '%';
            command += *c;
        }
    }
    return command;
}

// The words of a command line that DesktopCommandLine made.
std::vector<std::string> SplitDesktopCommandLine(const std::string& command) {
    std::string unescaped;
    for (std::size_t i = 0; i < command.size(); ++i) {
        unescaped += command[i];
        if (command[i] == '%' && i + 1 < command.size() && command[i + 1] == '%') ++i;
    }
    gchar** words = nullptr;
    if (!g_shell_parse_argv(unescaped.c_str(), nullptr, &words, nullptr)) return {};
    Strings owned(words);
    std::vector<std::string> split;
    for (gchar** word = words; *word != nullptr; ++word) split.emplace_back(*word);
    return split;
}

Settings ListSettings() { return Settings(g_settings_new(kListSchema)); }

bool ListHolds(GSettings* list, const std::string& path) {
    Strings paths(g_settings_get_strv(list, kListKey));
    for (gchar** listed = paths.get(); *listed != nullptr; ++listed) {
        if (path == *listed) return true;
    }
    return false;
}

// The list with the path added at its end (adding) or with every copy of
// it taken out; true when the list already was so or took the change.
bool ChangeList(GSettings* list, const std::string& path, bool adding) {
    Strings paths(g_settings_get_strv(list, kListKey));
    std::vector<const gchar*> changed;
    bool holds = false;
    for (gchar** listed = paths.get(); *listed != nullptr; ++listed) {
        const bool ours = path == *listed;
        holds = holds || ours;
        if (adding || !ours) changed.push_back(*listed);
    }
    if (holds == adding) return true;
    if (adding) changed.push_back(path.c_str());
    changed.push_back(nullptr);
    return g_settings_set_strv(list, kListKey, changed.data());
}

std::string ReadString(GSettings* settings, const char* key) { return Text(g_settings_get_string(settings, key)).get(); }

void ResetEntry(GSettings* entry) {
    for (const char* key : {kNameKey, kCommandKey, kBindingKey}) g_settings_reset(entry, key);
}

}  // namespace

bool CustomKeybindingsAvailable() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return source != nullptr && SchemaFits(source, kListSchema, false, {{kListKey, G_VARIANT_TYPE_STRING_ARRAY}}) &&
           SchemaFits(source, kBindingSchema, true,
                      {{kNameKey, G_VARIANT_TYPE_STRING},
                       {kCommandKey, G_VARIANT_TYPE_STRING},
                       {kBindingKey, G_VARIANT_TYPE_STRING}});
}

std::string CustomKeybindingPath(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdLength) return {};
    for (char c : id) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return {};
    }
    return std::string(kPathPrefix) + std::string(id) + "/";
}

bool SetCustomKeybinding(std::string_view id, const CustomKeybinding& binding) {
    const std::string path = CustomKeybindingPath(id);
    bool storable = !path.empty() && !binding.command.empty() && IsStorable(binding.name) && IsStorable(binding.binding);
    for (const std::string& word : binding.command) storable = storable && IsStorable(word);
    if (!storable || !CustomKeybindingsAvailable()) return false;
    const std::string command = DesktopCommandLine(binding.command);
    Settings entry(g_settings_new_with_path(kBindingSchema, path.c_str()));
    bool written = g_settings_set_string(entry.get(), kNameKey, binding.name.c_str()) &&
                   g_settings_set_string(entry.get(), kCommandKey, command.c_str()) &&
                   g_settings_set_string(entry.get(), kBindingKey, binding.binding.c_str());
    // Listed only once its keys are there: the daemon never reads a bare
    // path. Keys the list does not take are not left behind.
    written = written && ChangeList(ListSettings().get(), path, true);
    if (!written) ResetEntry(entry.get());
    g_settings_sync();
    return written;
}

bool RemoveCustomKeybinding(std::string_view id) {
    const std::string path = CustomKeybindingPath(id);
    if (path.empty() || !CustomKeybindingsAvailable()) return false;
    // Nothing is written for a binding that is not there: most connections
    // have none, and each write reaches the session's settings service.
    const Settings list = ListSettings();
    if (!ListHolds(list.get(), path)) return true;
    // Out of the list first: the daemon drops the binding before its keys go.
    const bool unlisted = ChangeList(list.get(), path, false);
    if (unlisted) ResetEntry(Settings(g_settings_new_with_path(kBindingSchema, path.c_str())).get());
    g_settings_sync();
    return unlisted;
}

bool ReadCustomKeybinding(std::string_view id, CustomKeybinding& binding) {
    const std::string path = CustomKeybindingPath(id);
    if (path.empty() || !CustomKeybindingsAvailable() || !ListHolds(ListSettings().get(), path)) return false;
    Settings entry(g_settings_new_with_path(kBindingSchema, path.c_str()));
    binding.name = ReadString(entry.get(), kNameKey);
    binding.command = SplitDesktopCommandLine(ReadString(entry.get(), kCommandKey));
    binding.binding = ReadString(entry.get(), kBindingKey);
    return true;
}

}  // namespace kelvara::platform
