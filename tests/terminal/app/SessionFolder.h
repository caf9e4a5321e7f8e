// A temporary data folder with a session list and session files, made with
// the settings library itself; the process's data and runtime folders point
// into it while it lives.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionList.h"
#include "sessionobjects/settingdata/SessionSetting.h"

namespace kelvara::app::testing {

class SessionFolder {
public:
    SessionFolder() {
        char pattern[] = "/tmp/kelv-app-test-XXXXXX";
        root_ = mkdtemp(pattern);
        std::filesystem::create_directories(root_ + "/runtime");
        Remember("KELVARA_DATA_DIR", root_ + "/data");
        Remember("XDG_RUNTIME_DIR", root_ + "/runtime");
        ResetConfiguredPaths();
        LoadGlobalConfig();
    }
    ~SessionFolder() {
        for (const auto& [name, value, had] : saved_) {
            if (had) setenv(name.c_str(), value.c_str(), 1);
            else unsetenv(name.c_str());
        }
        ResetConfiguredPaths();
        // A terminal of the test loaded its session into the process-wide
        // record: the next test of the process starts from the defaults.
        SetSessionRecordDefaults(static_cast<SessionParams*>(GetSettingsBuffer(1)));
        std::filesystem::remove_all(root_);
    }
    SessionFolder(const SessionFolder&) = delete;
    SessionFolder& operator=(const SessionFolder&) = delete;

    const std::string& Root() const { return root_; }
    std::string SessionListPath() const { return GetConfiguredPath(SESSION_FILE); }
    std::string SessionDir() const { return GetConfiguredPath(SESSION_FOLDER); }

    // Writes a session file (defaults changed by `edit`) at `path`, or in the
    // session folder when path is empty, and lists it under `key`.
    std::string AddSession(const std::string& key, const std::string& taskName,
                           const std::function<void(SessionParams&)>& edit = {}, std::string path = {}) {
        if (path.empty()) path = SessionDir() + "/" + key + ".conf";
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Tessaro::CSessionSetting session;
        session.SetPath(path);
        session.TaskName() = taskName;
        SetSessionRecordDefaults(&session.Params());
        session.Params().CommunicationMode = 1;
        session.Params().LocalMode = kLinkLocal;
        if (edit) edit(session.Params());
        if (!session.Save(Tessaro::SectionMask::All)) return {};
        listed_.emplace_back(key, path);
        WriteList();
        return path;
    }
    // Lists a key with any path, written or not.
    void ListOnly(const std::string& key, const std::string& path) {
        listed_.emplace_back(key, path);
        WriteList();
    }

private:
    void WriteList() {
        SessionNode* head = nullptr;
        for (const auto& [key, path] : listed_) {
            if (!NewSessionNode(&head, key.c_str(), path.c_str())) ADD_FAILURE() << "unlistable " << key;
        }
        WriteSessionList(head);
        FreeSessionList(&head);
    }
    void Remember(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.push_back({name, old ? old : "", old != nullptr});
        setenv(name.c_str(), value.c_str(), 1);
    }

    struct Saved {
        std::string name;
        std::string value;
        bool had;
    };
    std::string root_;
    std::vector<Saved> saved_;
    std::vector<std::pair<std::string, std::string>> listed_;
};

}  // namespace kelvara::app::testing
