/*
 * Builds the 256-entry byte table of the reflected CRC at compile time and folds bytes through it
 * one at a time. Crc32 is Crc32Update started from a zero register.
 */
#include "crypto/Crc32.h"

#include <array>

namespace kelvara::crypto {
namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) {
            // Shifts right, and XORs in the polynomial whenever a set low bit drops out; eight
            // such steps give the register change for one input byte.
            c = (c & 1) != 0 ? kReflectedPolynomial ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

std::uint32_t Crc32Update(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    for (std::size_t k = 0; data != nullptr && k < length; ++k) {
        // The low register byte XOR the data byte picks the entry. A null data pointer leaves crc
        // unchanged.
        crc = (crc >> 8) ^ kCrcTable[(crc ^ data[k]) & 0xFF];
    }
    return crc;
}

std::uint32_t Crc32(const std::uint8_t* data, std::uint32_t length) { return Crc32Update(0, data, length); }

}  // namespace kelvara::crypto
