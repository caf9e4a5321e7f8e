// The old installation's binary files come from disk as they are: any bytes
// must parse as an index and as a session file without a fault, no block
// read may fill more than its buffer, and a block written into any file
// must read back as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "sessionobjects/settingdata/KeyBindingTable.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "tools/converter/OldSessionFormat.h"

namespace {

// Reads a block into a buffer with a guard zone after the given size.
void ReadIntoGuardedBuffer(std::string_view file, std::uint8_t id, std::size_t size) {
    constexpr unsigned char kGuard = 0xA5;
    std::string buffer(size + 16, static_cast<char>(kGuard));
    const std::size_t length = Tessaro::ReadCfgBlock(file, id, buffer.data(), size);
    if (length > size) std::abort();
    for (std::size_t i = size; i < buffer.size(); ++i) {
        if (static_cast<unsigned char>(buffer[i]) != kGuard) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    for (const Tessaro::TaskIndexRecord& record : Tessaro::ParseTaskIndex(file)) {
        if (record.name.size() > Tessaro::kTaskIndexNameSize) std::abort();
    }
    ReadIntoGuardedBuffer(file, Tessaro::kCfgTaskName, Tessaro::kCfgTaskNameMax);
    ReadIntoGuardedBuffer(file, Tessaro::kCfgRecord, kOldSessionRecordSize);
    ReadIntoGuardedBuffer(file, Tessaro::kCfgKeyBindings, sizeof(KeyBindingTable));

    const std::uint8_t id = size > 0 ? data[0] : 0;
    const std::string_view written = file.substr(0, std::min<std::size_t>(size, 64));
    const std::string replaced = Tessaro::ReplaceCfgBlock(file, id, written);
    std::string back(written.size(), '\0');
    if (Tessaro::ReadCfgBlock(replaced, id, back.data(), back.size()) != written.size()) std::abort();
    if (back != written) std::abort();
    return 0;
}
