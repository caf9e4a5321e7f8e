/*
 * Collects the folders a program saves into and reduces each one to a single spelling. It then
 * asks the safe-rewrite helper to delete leftover temporary copies in each distinct folder, adding
 * up how many it removed.
 */
#include "sessionobjects/settingdata/StaleSaveCopies.h"

#include <cstring>
#include <set>

#include "Utility/PathHelpers.h"
#include "platform/Paths.h"
#include "platform/SafeRewrite.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/SessionList.h"

namespace Tessaro {
namespace {

// The folder as one spelling: '/' separators, no closing one.
std::string FolderKey(const std::string& folder) {
    // A folder written with backslashes and a closing separator gives the same key as its plain
    // slash form; a lone '/' is kept.
    std::string key = kelvara::platform::ToSlashes(folder);
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

std::string ConfiguredPath(int index) {
    const char* path = GetConfiguredPath(index);
    return path != nullptr ? path : std::string();
}

}  // namespace

int RemoveStaleSaveCopiesIn(const std::vector<std::string>& folders) {
    std::set<std::string> swept;
    int removed = 0;
    for (const std::string& folder : folders) {
        const std::string key = FolderKey(folder);
        // Empty keys are skipped, and insert fails for a key already swept, so no folder is
        // visited twice.
        if (key.empty() || !swept.insert(key).second) continue;
        removed += kelvara::platform::RemoveStaleRewriteTemporaryFiles(key);
    }
    return removed;
}

int RemoveStaleSaveCopiesOfManager(const SessionNode* sessions) {
    std::vector<std::string> folders = {
        ParentFolderOf(ConfiguredPath(SESSION_FILE)),
        ConfiguredPath(SESSION_FOLDER),
        ParentFolderOf(ConfiguredPath(FKEY_FILE)),
        ConfiguredPath(LINK_FOLDER),
    };
    for (const SessionNode* node = sessions; node != nullptr; node = node->next) {
        // path is a fixed-size array, and strnlen stops at its end when there is no terminating
        // zero.
        folders.push_back(ParentFolderOf(std::string(node->path, strnlen(node->path, sizeof node->path))));
    }
    return RemoveStaleSaveCopiesIn(folders);
}

int RemoveStaleSaveCopiesOfTerminal(const std::string& sessionFile) {
    return RemoveStaleSaveCopiesIn({ParentFolderOf(ConfiguredPath(SESSION_FILE)), ParentFolderOf(sessionFile)});
}

}  // namespace Tessaro
