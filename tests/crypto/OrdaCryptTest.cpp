// ORDA_CRYPT as the terminal loads it: its two exports against FIPS-197 and
// OpenSSL, the refusals of its key set-up; and the export tables and the
// needed libraries of both shims (ORDA_CRYPT and ORDA_PUBKEY).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "crypto/OrdaCrypt.h"
#include "support/NistVectors.h"

extern "C" {
int AES_set_encrypt_key128(const std::uint8_t* userKey, std::int32_t bits, AesKeySchedule* key);
void AES_encrypt_128(const std::uint8_t in[16], std::uint8_t out[16], const AesKeySchedule* key);
}

namespace {

using kelvara::testing::FromHex;

std::vector<std::uint8_t> EncryptBlock(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& block) {
    AesKeySchedule schedule;
    EXPECT_EQ(AES_set_encrypt_key128(key.data(), 128, &schedule), 0);
    std::vector<std::uint8_t> out(16);
    AES_encrypt_128(block.data(), out.data(), &schedule);
    return out;
}

TEST(OrdaCrypt, Fips197AppendixC1) {
    EXPECT_EQ(EncryptBlock(FromHex("000102030405060708090a0b0c0d0e0f"), FromHex("00112233445566778899aabbccddeeff")),
              FromHex("69c4e0d86a7b0430d8cdb78070b4c55a"));
}

TEST(OrdaCrypt, Fips197KeyExpansionLastWord) {
    // Appendix A.1: w[43] of the key 2b7e1516...
    AesKeySchedule schedule;
    const auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    ASSERT_EQ(AES_set_encrypt_key128(key.data(), 128, &schedule), 0);
    EXPECT_EQ(schedule.rounds, 10);
    EXPECT_EQ(schedule.roundKeys[0], 0x2b7e1516u);
    EXPECT_EQ(schedule.roundKeys[4], 0xa0fafe17u);
    EXPECT_EQ(schedule.roundKeys[43], 0xb6630ca6u);
}

TEST(OrdaCrypt, RandomBlocksMatchOpenSsl) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_NE(ctx, nullptr);
    for (int round = 0; round < 2000; ++round) {
        std::uint8_t key[16];
        std::uint8_t block[16];
        ASSERT_EQ(RAND_bytes(key, sizeof key), 1);
        ASSERT_EQ(RAND_bytes(block, sizeof block), 1);
        std::uint8_t expected[32];
        int written = 0;
        ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr), 1);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        ASSERT_EQ(EVP_EncryptUpdate(ctx, expected, &written, block, sizeof block), 1);
        ASSERT_EQ(written, 16);
        AesKeySchedule schedule;
        ASSERT_EQ(AES_set_encrypt_key128(key, 128, &schedule), 0);
        std::uint8_t out[16];
        AES_encrypt_128(block, out, &schedule);
        ASSERT_EQ(std::memcmp(out, expected, 16), 0) << "round " << round;
        // In place gives the same.
        AES_encrypt_128(block, block, &schedule);
        ASSERT_EQ(std::memcmp(block, expected, 16), 0) << "in place, round " << round;
    }
    EVP_CIPHER_CTX_free(ctx);
}

TEST(OrdaCrypt, SetKeyRefusals) {
    const std::uint8_t key[16] = {};
    AesKeySchedule schedule;
    std::memset(&schedule, 0xA5, sizeof schedule);
    const AesKeySchedule before = schedule;
    struct Case { const char* what; const std::uint8_t* key; int bits; AesKeySchedule* schedule; int result; };
    const Case cases[] = {
        {"192 bits", key, 192, &schedule, -2},
        {"256 bits", key, 256, &schedule, -2},
        {"null key with bad bits", nullptr, 256, &schedule, -1},
        {"null schedule", key, 128, nullptr, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AES_set_encrypt_key128(c.key, c.bits, c.schedule), c.result) << c.what;
        EXPECT_EQ(std::memcmp(&schedule, &before, sizeof schedule), 0) << c.what << ": schedule touched";
    }
}

// A schedule with a wild round count stays inside its 60 words (the
// sanitizers would see a read past them).
TEST(OrdaCrypt, RoundCountIsBounded) {
    AesKeySchedule* schedule = new AesKeySchedule;
    const std::uint8_t key[16] = {1, 2, 3};
    ASSERT_EQ(AES_set_encrypt_key128(key, 128, schedule), 0);
    std::uint8_t block[16] = {};
    for (std::int32_t rounds : {-5, 0, 15, 1000, 0x7fffffff}) {
        schedule->rounds = rounds;
        AES_encrypt_128(block, block, schedule);
    }
    delete schedule;
}

// The last word of each line a command prints.
std::set<std::string> LastWords(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    std::set<std::string> words;
    if (pipe == nullptr) {
        return words;
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        const auto space = text.rfind(' ');
        words.insert(space == std::string::npos ? text : text.substr(space + 1));
    }
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return words;
}

// The names a library exports (defined dynamic symbols), read with nm.
std::set<std::string> DynamicExports(const char* file) {
    return LastWords(std::string("nm -D --defined-only '") + file + "'");
}

// The libraries it names as needed, read with objdump.
std::set<std::string> NeededLibraries(const char* file) {
    return LastWords(std::string("objdump -p '") + file + "' | awk '$1 == \"NEEDED\" { print $2 }'");
}

bool NeedsLibraryNamed(const std::set<std::string>& needed, const std::string& prefix) {
    for (const std::string& name : needed) {
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Each shim exports its names and nothing else, and needs no library for
// the parts of the crypto library it does not call: ORDA_CRYPT (AES only)
// needs no OpenSSL, and neither needs the platform layer's ICU.
TEST(OrdaCrypt, ShimsExportTheirFunctionsAndNeedOnlyWhatTheyCall) {
    struct Case {
        const char* file;
        std::set<std::string> exports;
        bool needsLibcrypto;
    };
    const Case cases[] = {
        {ORDA_CRYPT_FILE, {"AES_encrypt_128", "AES_set_encrypt_key128"}, false},
        {ORDA_PUBKEY_FILE, {"VOZI_RSAPublicKeyEncrypt"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DynamicExports(c.file), c.exports) << c.file;
        const std::set<std::string> needed = NeededLibraries(c.file);
        EXPECT_EQ(NeedsLibraryNamed(needed, "libcrypto."), c.needsLibcrypto) << c.file;
        EXPECT_FALSE(NeedsLibraryNamed(needed, "libicu")) << c.file;
    }
}

}  // namespace
