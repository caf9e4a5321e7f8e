// The character-map file is read from disk as it is: any bytes must parse
// without a fault, keep at most 256 entries, and every entry must be found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terminal/app/CharacterMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvara::app::CharacterMap map;
    map.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (map.Entries().size() > kelvara::app::CharacterMap::kMaxEntries) std::abort();
    for (const auto& entry : map.Entries()) {
        std::uint16_t value = 0;
        if (!map.Lookup(entry.code, value)) std::abort();
    }
    return 0;
}
