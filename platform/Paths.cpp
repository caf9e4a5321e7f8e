#include "platform/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/Gbk.h"
#include "platform/PrinterFile.h"
#include "platform/SafeRewrite.h"

namespace kelvara::platform {
namespace {

// The system hands us UTF-8; in memory the suite keeps GBK. A name that has
// no GBK form is kept as it came, so that it still reaches the same file.
std::string FromSystemText(const std::string& systemText) {
    bool ok = true;
    std::string gbk = Utf8ToGbk(systemText, &ok);
    return ok ? gbk : systemText;
}

// An environment folder, used only when it is set and absolute.
std::string AbsoluteEnvironmentFolder(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    std::string folder = value;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return FromSystemText(folder);
}

std::string HomeDir() {
    std::string home = AbsoluteEnvironmentFolder("HOME");
    if (!home.empty()) return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return FromSystemText(entry->pw_dir);
    }
    return "/tmp";
}

// The desktop folder that the user's folder list (user-dirs.dirs in
// $XDG_CONFIG_HOME, else ~/.config) names, read as the desktop's own
// libraries read it: the line XDG_DESKTOP_DIR="$HOME/..." or "/...", the
// last such line winning. Empty when no line names an absolute folder.
std::string UserDirsDesktopFolder(const std::string& home) {
    constexpr std::string_view kEntry = "XDG_DESKTOP_DIR=";
    constexpr std::string_view kHome = "$HOME";
    constexpr std::size_t kMaxFileBytes = 64 * 1024;
    std::string configHome = AbsoluteEnvironmentFolder("XDG_CONFIG_HOME");
    if (configHome.empty()) configHome = home + "/.config";
    std::string contents;
    if (!ReadWholeFile(configHome + "/user-dirs.dirs", contents, kMaxFileBytes)) return {};
    // The file is UTF-8, as the system's names are; the folder is made
    // GBK once it is whole.
    std::string folder;
    for (std::size_t start = 0; start < contents.size();) {
        std::size_t end = contents.find('\n', start);
        if (end == std::string::npos) end = contents.size();
        std::string_view line(contents.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, kEntry.size()) != kEntry) continue;
        std::string_view value = line.substr(kEntry.size());
        if (value.size() > 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        folder = value.substr(0, kHome.size()) == kHome ? ToSystemPath(home) + std::string(value.substr(kHome.size()))
                                                        : std::string(value);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    }
    return IsAbsolutePath(folder) ? FromSystemText(folder) : std::string();
}

// Stored default folders and what they are on this machine. The stored
// prefixes are compared without regard to letter case, after '\' became '/'.
struct MappedFolder {
    std::string_view windowsPrefix;
    std::string (*localFolder)();
};
const MappedFolder kMappedFolders[] = {
    {"C:/Documents and Settings/All Users/Application Data", &SharedDataDir},
    {"C:/Documents and Settings/All Users/Desktop", &DesktopDir},
};

}  // namespace

std::string ProgramFile() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
    return FromSystemText(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

std::string ProgramDir() {
    const std::string file = ProgramFile();
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

std::string SharedDataDir() {
    std::string folder = AbsoluteEnvironmentFolder("KELVARA_DATA_DIR");
    if (!folder.empty()) return folder;
    folder = AbsoluteEnvironmentFolder("XDG_DATA_HOME");
    if (!folder.empty()) return folder;
    return HomeDir() + "/.local/share";
}

std::string DesktopDir() {
    std::string folder = AbsoluteEnvironmentFolder("XDG_DESKTOP_DIR");
    if (!folder.empty()) return folder;
    const std::string home = HomeDir();
    folder = UserDirsDesktopFolder(home);
    if (!folder.empty()) return folder;
    return home + "/Desktop";
}

std::string MapWindowsPath(std::string_view path) {
    const std::string slashed = ToSlashes(path);
    for (const MappedFolder& mapped : kMappedFolders) {
        const std::size_t prefixLength = mapped.windowsPrefix.size();
        if (slashed.size() < prefixLength) continue;
        if (!GbkEqualsIgnoreCase(std::string_view(slashed).substr(0, prefixLength), mapped.windowsPrefix)) continue;
        if (slashed.size() > prefixLength && slashed[prefixLength] != '/') continue;
        return mapped.localFolder() + slashed.substr(prefixLength);
    }
    return slashed;
}

std::string ToSlashes(std::string_view path) {
    std::string out(path);
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t length = GbkCharLength(out, i);
        if (length == 1 && out[i] == '\\') out[i] = '/';
        i += length;
    }
    return out;
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string DeviceForPort(std::string_view portName) {
    auto digitsAfter = [&](std::string_view prefix) -> int {
        if (portName.size() <= prefix.size() || portName.size() > prefix.size() + 3) return 0;
        if (!GbkEqualsIgnoreCase(portName.substr(0, prefix.size()), prefix)) return 0;
        int number = 0;
        for (char c : portName.substr(prefix.size())) {
            if (c < '0' || c > '9') return 0;
            number = number * 10 + (c - '0');
        }
        return number;
    };
    if (const int com = digitsAfter("COM"); com >= 1) {
        const std::string variable = "KELVARA_COM" + std::to_string(com);
        if (const char* device = std::getenv(variable.c_str()); device != nullptr && device[0] != '\0') {
            return device;
        }
        return "/dev/ttyS" + std::to_string(com - 1);
    }
    if (digitsAfter("LPT") == 1 && portName.size() == 4) {
        if (const char* device = std::getenv("KELVARA_LPT1"); device != nullptr && device[0] != '\0') {
            return device;
        }
        return "/dev/lp0";
    }
    return {};
}

bool PortFileMayBeMade(std::string_view portName) {
    return GbkEqualsIgnoreCase(portName, "LPT1") && IsPrinterFilePath(DeviceForPort(portName));
}

std::string ToSystemPath(std::string_view gbkPath) {
    // A name that is not GBK (one the system gave us that has no GBK form)
    // goes back unchanged rather than with replacement characters.
    const std::string utf8 = GbkToUtf8(gbkPath);
    bool ok = true;
    const std::string back = Utf8ToGbk(utf8, &ok);
    return (ok && back == gbkPath) ? utf8 : std::string(gbkPath);
}

}  // namespace kelvara::platform
