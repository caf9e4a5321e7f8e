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

void RecoverIn(const fs::path& folder, const std::set<std::string>& listed) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string aside = entry.path().lexically_normal().string();
        if (!EndsWith(aside, kDeletingSuffix) || !entry.is_regular_file(error)) continue;
        const std::string file = aside.substr(0, aside.size() - std::string_view(kDeletingSuffix).size());
        if (listed.count(file) != 0) {
            if (!fs::exists(file, error)) std::rename(aside.c_str(), file.c_str());
        } else if (EndsWith(file, kSessionFileExtension)) {
            fs::remove(aside, error);
        }
    }
}

}  // namespace

void RecoverInterruptedDeletes(const SessionNode* first, const std::string& sessionFolder) {
    std::set<std::string> listed;
    std::set<std::string> folders;
    if (!sessionFolder.empty()) folders.insert(SystemName(sessionFolder));
    for (const SessionNode* node = first; node != nullptr; node = node->next) {
        const std::string file = SystemName(std::string_view(node->path, strnlen(node->path, sizeof node->path)));
        listed.insert(file);
        folders.insert(fs::path(file).parent_path().string());
    }
    for (const std::string& folder : folders) RecoverIn(folder, listed);
}

}  // namespace kelvara::manager
