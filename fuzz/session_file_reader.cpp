// Session-file and function-key file readers over arbitrary bytes, and the
// rewrite of one section of such a file. Checks memory safety (ASan/UBSan)
// and the record's invariants: the bytes no field covers stay zero, every
// text field keeps its terminating zero, and no key record claims more than
// its 41 bytes. A rewrite either leaves the file byte for byte or writes a
// file whose every line a section read takes and whose sections read back.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "platform/MessageBox.h"
#include "sessionobjects/settingdata/FuncKeyFile.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/SessionFileFormat.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "sessionobjects/settingdata/SessionSetting.h"

namespace {

// Answers every box at once and keeps nothing.
class SilentSink : public kelvara::platform::IMessageSink {
public:
    int Show(std::string_view, std::string_view, unsigned, void*) override { return kelvara::platform::kIdOk; }
};

// In memory where the system offers it: every rewrite syncs the file.
const std::string& InputPath() {
    static const std::string path = [] {
        static std::string folder;
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string name = std::string(base) + "/kelvara-fuzz-session-XXXXXX";
            if (::mkdtemp(name.data()) != nullptr) {
                folder = name;
                break;
            }
        }
        if (folder.empty()) abort();
        std::atexit([] {
            ::unlink((folder + "/session.conf").c_str());
            ::rmdir(folder.c_str());
        });
        return folder + "/session.conf";
    }();
    return path;
}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces one section (chosen by the input's size) with what was read.
void CheckRewrite(const std::string& before, std::size_t choice, const void* const sections[3]) {
    const int section = static_cast<int>(choice % 3);
    if (!WriteSettingsSection(section, sections[section])) {
        Check(FileBytes(InputPath()) == before);
        return;
    }
    Check(!Tessaro::FindUntakenLine(FileBytes(InputPath())));
    auto name = std::make_unique<std::string>();
    auto record = std::make_unique<SessionParams>();
    auto table = std::make_unique<KeyBindingTable>();
    Check(ReadSettingsSection(0, name.get()) && ReadSettingsSection(1, record.get()) &&
          ReadSettingsSection(2, table.get()));
}

void CheckRecord(const SessionParams& record) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    const std::size_t gaps[][2] = {{121, 124}, {297, 300}, {312, 327}, {371, 372}, {509, 512}};
    for (const auto& gap : gaps) {
        for (std::size_t i = gap[0]; i < gap[1]; ++i) Check(bytes[i] == 0);
    }
    // Every text field of the catalogue holds at most max - 1 bytes and a zero.
    const Tessaro::CSettingConstants& catalogue = Tessaro::CGlobalObjects::Instance().GetSettingConstants();
    for (const Tessaro::CParamInfo& entry : catalogue) {
        if (entry.m_kind != Tessaro::PARAM_TEXT) continue;
        Check(std::memchr(bytes + entry.m_offset, 0, static_cast<std::size_t>(entry.m_max)) != nullptr);
    }
    const Tessaro::CParamInfo& command = catalogue.FindBlockParam(catalogue.m_commandBuffer);
    const auto* initPort = reinterpret_cast<const std::uint8_t*>(&record.UserInitPort);
    Check(std::memchr(initPort + command.m_offset, 0, static_cast<std::size_t>(command.m_max)) != nullptr);
    Check(record.UserInitPort.Length <= 40);
    for (const AuxPortBlock& aux : record.AuxPorts) Check(aux.PhysicalCom <= 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentSink sink;
    kelvara::platform::SetMessageSink(&sink);
    {
        std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SetSettingsFilePath(InputPath());

    auto name = std::make_unique<std::string>();
    ReadSettingsSection(0, name.get());

    auto record = std::make_unique<SessionParams>();
    std::memset(record.get(), 0, sizeof *record);
    ReadSettingsSection(1, record.get());
    CheckRecord(*record);

    auto table = std::make_unique<KeyBindingTable>();
    ReadSettingsSection(2, table.get());
    for (const FuncKeyRecord& key : table->records) Check(key.length <= FuncKeyRecord::kMaxSequence);

    Tessaro::CFuncKeySettings keys(InputPath());
    keys.Load();

    const void* const sections[3] = {name.get(), record.get(), table.get()};
    CheckRewrite(std::string(reinterpret_cast<const char*>(data), size), size, sections);
    return 0;
}
