// RC4 against RFC 6229 and the key rotation of the mode-1 wrapping key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/NistVectors.h"
#include "terminal/protocols/StreamCipher.h"

namespace kelvara::protocols {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keystream bytes [0, length) of a key.
Bytes Keystream(const Bytes& key, std::size_t length) {
    StreamCipherState state;
    EXPECT_EQ(StreamCipherInit(key.data(), static_cast<std::uint32_t>(key.size()), &state, 256), 0);
    Bytes zeros(length, 0);
    Bytes out(length);
    EXPECT_EQ(StreamCipherCrypt(zeros.data(), out.data(), static_cast<int>(length), &state), 0);
    return out;
}

TEST(StreamCipher, Rfc6229Vectors) {
    int checked = 0;
    for (const char* bits : {"40", "56", "64", "80", "128", "192", "256"}) {
        const auto records =
            testing::ReadNistRecords(std::string("ciphers/ARC4/rfc-6229-") + bits + ".txt");
        ASSERT_FALSE(records.empty()) << bits;
        for (const auto& r : records) {
            const Bytes key = testing::FromHex(r.fields.at("KEY"));
            const std::size_t offset = std::stoul(r.fields.at("OFFSET"));
            const Bytes expected = testing::FromHex(r.fields.at("CIPHERTEXT"));
            const Bytes stream = Keystream(key, offset + expected.size());
            EXPECT_EQ(Bytes(stream.begin() + static_cast<long>(offset), stream.end()), expected)
                << bits << "-bit key, offset " << offset;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(StreamCipher, SplitCallsGiveTheSameStream) {
    const Bytes key = {1, 2, 3, 4, 5, 6, 7};
    const Bytes whole = Keystream(key, 300);
    StreamCipherState state;
    ASSERT_EQ(StreamCipherInit(key.data(), 7, &state, 256), 0);
    Bytes pieces(300, 0);
    for (std::size_t at = 0, step = 1; at < pieces.size(); at += step, step = step * 2 + 1) {
        const std::size_t n = std::min(step, pieces.size() - at);
        ASSERT_EQ(StreamCipherCrypt(pieces.data() + at, pieces.data() + at, static_cast<int>(n), &state), 0);
    }
    EXPECT_EQ(pieces, whole);
}

TEST(StreamCipher, Refusals) {
    const std::uint8_t key[4] = {1, 2, 3, 4};
    StreamCipherState state;
    struct Case { const char* what; const std::uint8_t* key; std::uint32_t keyLength; std::uint32_t n; };
    const Case cases[] = {
        {"null key", nullptr, 4, 256}, {"key length 0", key, 0, 256},
        {"n 0", key, 4, 0},            {"n 1025", key, 4, 1025},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StreamCipherInit(c.key, c.keyLength, &state, c.n), -1) << c.what;
    }
    EXPECT_EQ(StreamCipherInit(key, 4, nullptr, 256), -1);
    ASSERT_EQ(StreamCipherInit(key, 4, &state, 1024), 0) << "n 1024 is allowed";
    std::uint8_t byte = 0;
    EXPECT_EQ(StreamCipherCrypt(&byte, &byte, 0, &state), -1);
    EXPECT_EQ(StreamCipherCrypt(nullptr, &byte, 1, &state), -1);
    EXPECT_EQ(StreamCipherCrypt(&byte, &byte, 1, nullptr), -1);
}

TEST(StreamKeyRotate, Cases) {
    const Bytes text = {'1', '0', '.', '9', 0x81};
    struct Case { const char* what; int bits; Bytes expected; };
    const Case cases[] = {
        {"0 bits copies", 0, text},
        {"8 bits rotates one byte", 8, {'0', '.', '9', 0x81, '1'}},
        {"8 x L bits is the string", 40, text},
        {"3 bits crosses bytes", 3,
         {static_cast<std::uint8_t>(('1' << 3) | ('0' >> 5)), static_cast<std::uint8_t>(('0' << 3) | ('.' >> 5)),
          static_cast<std::uint8_t>(('.' << 3) | ('9' >> 5)), static_cast<std::uint8_t>(('9' << 3) | (0x81 >> 5)),
          static_cast<std::uint8_t>((0x81 << 3) | ('1' >> 5))}},
        {"11 bits is one byte and 3", 11,
         {static_cast<std::uint8_t>(('0' << 3) | ('.' >> 5)), static_cast<std::uint8_t>(('.' << 3) | ('9' >> 5)),
          static_cast<std::uint8_t>(('9' << 3) | (0x81 >> 5)), static_cast<std::uint8_t>((0x81 << 3) | ('1' >> 5)),
          static_cast<std::uint8_t>(('1' << 3) | ('0' >> 5))}},
    };
    for (const Case& c : cases) {
        Bytes out(text.size());
        ASSERT_EQ(StreamKeyRotate(text.data(), out.data(), static_cast<int>(text.size()), c.bits), 0) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(StreamKeyRotate, RefusesZeroLengthAndNegatives) {
    std::uint8_t in[2] = {1, 2};
    std::uint8_t out[2];
    EXPECT_EQ(StreamKeyRotate(in, out, 0, 8), -1) << "length 0 would divide by zero";
    EXPECT_EQ(StreamKeyRotate(in, out, -1, 8), -1);
    EXPECT_EQ(StreamKeyRotate(in, out, 2, -1), -1);
    EXPECT_EQ(StreamKeyRotate(nullptr, out, 2, 1), -1);
    EXPECT_EQ(StreamKeyRotate(in, nullptr, 2, 1), -1);
}

}  // namespace
}  // namespace kelvara::protocols
