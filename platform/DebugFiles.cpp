/*
 * Locates the debug trace file and the debug unlock file: DriveRoots gathers candidate drive roots
 * in search order, and FindDebugUnlockFile tests each one, stopping at the first hit.
 */
#include "platform/DebugFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Paths.h"

namespace kelvara::platform {
namespace {

constexpr const char* kTraceFileName = "data.txt";
constexpr const char* kUnlockFileOnDrive = "U盘/fendebug";

std::string UserName() {
    // The account name of the real user ID comes first, $USER only when that lookup fails, and
    // empty when both do.
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) {
        return entry->pw_name;
    }
    const char* name = std::getenv("USER");
    return name != nullptr ? name : "";
}

// The drive roots to look at, in order (system paths).
std::vector<std::filesystem::path> DriveRoots() {
    std::vector<std::filesystem::path> roots;
    if (const char* configured = std::getenv("KELVARA_UNLOCK_DRIVE"); configured != nullptr && *configured) {
        roots.emplace_back(configured);
    }
    const std::string user = UserName();
    std::vector<std::filesystem::path> mediaFolders;
    if (!user.empty()) {
        mediaFolders.emplace_back("/media/" + user);
        mediaFolders.emplace_back("/run/media/" + user);
    }
    // /media itself is listed too, so /media/<user> becomes a root of its own besides the drives
    // inside it.
    mediaFolders.emplace_back("/media");
    for (const std::filesystem::path& folder : mediaFolders) {
        std::error_code error;
        // A missing or unreadable folder sets error and is skipped; an error from any entry ends
        // that folder's listing but keeps the roots already found.
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->is_directory(error)) roots.push_back(it->path());
        }
    }
    return roots;
}

}  // namespace

std::string DebugTracePath() { return ToSystemPath(SharedDataDir() + "/" + kTraceFileName); }

std::string FindDebugUnlockFile() {
    const std::string onDrive = ToSystemPath(kUnlockFileOnDrive);
    for (const std::filesystem::path& root : DriveRoots()) {
        std::error_code error;
        const std::filesystem::path candidate = root / onDrive;
        // An error while testing a candidate counts as not found, so that drive is passed over and
        // the next root is tried.
        if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    }
    return {};
}

}  // namespace kelvara::platform
