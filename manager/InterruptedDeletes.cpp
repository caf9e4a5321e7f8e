#include "manager/InterruptedDeletes.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string_view>

#include "platform/Paths.h"
#include "sessionobjects/settingdata/SessionList.h"

namespace kelvara::manager {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSessionFileExtension = ".conf";

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A path as the file system names it, for comparing with a folder listing.
std::string SystemName(std::string_view gbkPath) {
    return fs::path(platform::ToSystemPath(platform::ToSlashes(gbkPath))).lexically_normal().string();
}

// A folder as the file system names it, without a closing '/', as the
// folder part of a listed path reads.
std::string SystemFolderName(std::string_view gbkFolder) {
    fs::path folder = SystemName(gbkFolder);
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folder.string();
}

// Puts back the listed files set aside in the folder; in the session
// folder (removeUnlisted) also removes those of session files nobody lists.
// A folder that cannot be listed, or fails part-way, is left as it is.
void RecoverIn(const fs::path& folder, const std::set<std::string>& listed, bool removeUnlisted) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        std::error_code entryError;
        const std::string aside = entry->path().lexically_normal().string();
        if (!EndsWith(aside, kDeletingSuffix) || !entry->is_regular_file(entryError)) continue;
        const std::string file = aside.substr(0, aside.size() - std::string_view(kDeletingSuffix).size());
        if (listed.count(file) != 0) {
            if (!fs::exists(file, entryError)) std::rename(aside.c_str(), file.c_str());
        } else if (removeUnlisted && EndsWith(file, kSessionFileExtension)) {
            fs::remove(aside, entryError);
        }
    }
}

}  // namespace

void RecoverInterruptedDeletes(const SessionNode* first, const std::string& sessionFolder) {
    std::set<std::string> listed;
    std::set<std::string> folders;
    const std::string sessionFolderName = sessionFolder.empty() ? std::string() : SystemFolderName(sessionFolder);
    if (!sessionFolderName.empty()) folders.insert(sessionFolderName);
    for (const SessionNode* node = first; node != nullptr; node = node->next) {
        const std::string file = SystemName(std::string_view(node->path, strnlen(node->path, sizeof node->path)));
        listed.insert(file);
        folders.insert(fs::path(file).parent_path().string());
    }
    for (const std::string& folder : folders) RecoverIn(folder, listed, folder == sessionFolderName);
}

}  // namespace kelvara::manager
