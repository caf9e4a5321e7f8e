// The packet check, CRC-32 started at 0 without the final inversion, against
// zlib (the common CRC-32's check value is in CryptoVectorsTest.cpp).
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "crypto/Crc32.h"

namespace kelvara::crypto {
namespace {

std::uint32_t ZlibUninvertedCrc(const std::uint8_t* data, std::size_t length) {
    // zlib inverts before and after; starting it at all ones and inverting
    // its answer gives the CRC started at 0 without the final inversion.
    return ~static_cast<std::uint32_t>(crc32(0xFFFFFFFFul, data, static_cast<uInt>(length)));
}

TEST(Crc32, CheckValueOfTheNineDigits) {
    const auto* digits = reinterpret_cast<const std::uint8_t*>("123456789");
    EXPECT_EQ(Crc32(digits, 9), 0x2DFD2D88u);
    EXPECT_EQ(Crc32(digits, 9), ZlibUninvertedCrc(digits, 9));
    EXPECT_EQ(Crc32(digits, 0), 0u);
}

TEST(Crc32, AgreesWithZlibOnRandomBlocks) {
    std::mt19937 random(17);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> block(random() % 3000);
        for (auto& byte : block) {
            byte = static_cast<std::uint8_t>(random());
        }
        ASSERT_EQ(Crc32(block.data(), static_cast<std::uint32_t>(block.size())),
                  ZlibUninvertedCrc(block.data(), block.size()))
            << block.size();
    }
}

}  // namespace
}  // namespace kelvara::crypto
