// What the manager's tests share: a data folder of their own (session list,
// session files, desktop, lock folder), message boxes answered from a
// script, and small readers of the files on disk.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "platform/Gbk.h"
#include "platform/MessageBox.h"
#include "platform/SafeRewrite.h"
#include "platform/TestTempFolder.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionList.h"
#include "sessionobjects/settingdata/SessionSetting.h"

namespace kelvara::manager::test {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

inline void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

inline bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Runs the event loop until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A data folder, desktop and lock folder of the test's own, the configured
// paths resolved for a program folder inside it, and a recording sink for
// every message box. Paths below are ASCII, so GBK and UTF-8 agree. The
// program folder's name holds a '%', which the desktop reads as the start
// of a field code wherever it takes a command line.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"/data", "/desktop", "/run", kProgramFolder}) {
            ::mkdir((root_.Path() + folder).c_str(), 0700);
        }
        setenv("KELVARA_DATA_DIR", (root_.Path() + "/data").c_str(), 1);
        setenv("XDG_DESKTOP_DIR", DesktopFolder().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root_.Path() + "/run").c_str(), 1);
        ASSERT_EQ(LoadGlobalConfigFrom(ProgramFolder()), 0);
    }
    void TearDown() override {
        platform::SetRewriteFaultHook(nullptr);
        ResetConfiguredPaths();
    }

    static constexpr const char* kProgramFolder = "/100%kelv";
    std::string ProgramFolder() const { return root_.Path() + kProgramFolder; }
    std::string DesktopFolder() const { return root_.Path() + "/desktop"; }
    std::string ListFile() const { return GetConfiguredPath(SESSION_FILE); }
    std::string SessionFolder() const { return GetConfiguredPath(SESSION_FOLDER); }
    // The shortcut of a task name (GBK) as the file system names it.
    std::string ShortcutFile(const std::string& name) const {
        return DesktopFolder() + "/" + platform::GbkToUtf8(name) + ".desktop";
    }

    // A session file written by the library, listed in the list file.
    std::string AddConnection(const std::string& key, const std::string& name, const SessionParams& record,
                              const KeyBindingTable* keys = nullptr) {
        const std::string path = SessionFolder() + "/" + key + ".conf";
        WriteSessionFile(path, name, record, keys);
        WriteFile(ListFile(), ReadFile(ListFile()) + key + " | " + path + "\r\n");
        return path;
    }

    static void WriteSessionFile(const std::string& path, const std::string& name, const SessionParams& record,
                                 const KeyBindingTable* keys = nullptr) {
        Tessaro::CSessionSetting setting;
        setting.SetPath(path);
        setting.TaskName() = name;
        setting.Params() = record;
        if (keys != nullptr) setting.KeyBindings() = *keys;
        ASSERT_TRUE(setting.Save(Tessaro::SectionMask::All));
    }

    static SessionParams DefaultRecord() {
        SessionParams record{};
        ApplyProfileDefaults(&record, 0, SaveKeyBindingsFn());
        return record;
    }

    testing::TempFolder root_;
    platform::RecordingMessageSink boxes_{platform::kIdYes};
    platform::ScopedMessageSink installed_{&boxes_};
};

}  // namespace kelvara::manager::test
