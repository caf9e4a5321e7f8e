// Key names come from function-key files and session files: any byte string
// must convert without crashing, and a name that converts to a key word with
// a name converts back to a name that gives the same word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "sessionobjects/settingdata/HotkeyNames.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BuildHotkeyMap();
    std::string name(reinterpret_cast<const char*>(data), size);
    std::uint16_t code = 0;
    try {
        code = HotkeyNameToCode(name);
    } catch (const std::exception&) {
        return 0;
    }
    std::string back = HotkeyCodeToName(code);
    if (!back.empty()) {
        std::uint16_t again = HotkeyNameToCode(back);
        std::uint16_t significant = static_cast<std::uint16_t>(code & 0x07FF);
        if (again != significant) std::abort();
    }
    return 0;
}
