// Builds the old installation's binary files byte by byte from their
// layout, independently of the converter's own writer.
#pragma once

#include <cstdint>
#include <string>

namespace kelvara::testing {

inline std::string LittleEndian32(std::int32_t value) {
    const std::uint32_t bits = static_cast<std::uint32_t>(value);
    return {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
            static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
}

// One 24-byte index record: the number and the name in 20 bytes (cut at
// 20, zero-filled when shorter).
inline std::string CraftIndexRecord(std::int32_t number, const std::string& name) {
    std::string field = name.substr(0, 20);
    field.resize(20, '\0');
    return LittleEndian32(number) + field;
}

// One block: u16 length, id, additive sum, XOR, 0, then the data. The sum
// and XOR can be spoiled by adding the given amounts.
inline std::string CraftCfgBlock(std::uint8_t id, const std::string& data, int sumError = 0, int xorError = 0) {
    unsigned sum = 0, exclusiveOr = 0;
    for (unsigned char c : data) {
        sum += c;
        exclusiveOr ^= c;
    }
    std::string block;
    block += static_cast<char>(data.size() & 0xFF);
    block += static_cast<char>((data.size() >> 8) & 0xFF);
    block += static_cast<char>(id);
    block += static_cast<char>((sum + static_cast<unsigned>(sumError)) & 0xFF);
    block += static_cast<char>((exclusiveOr + static_cast<unsigned>(xorError)) & 0xFF);
    block += '\0';
    return block + data;
}

}  // namespace kelvara::testing
