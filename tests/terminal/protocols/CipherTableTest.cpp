// The cipher table, CFB-128 on ORDA_CRYPT from the program folder (NIST SP
// 800-38A files and OpenSSL as oracles), and ORDA_PUBKEY unwrapped by
// OpenSSL.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/SharedLibrary.h"
#include "crypto/OrdaPubkey.h"
#include "support/NistVectors.h"
#include "support/OpenSslRsa.h"
#include "terminal/protocols/CipherTable.h"

namespace kelvara::protocols {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives tests a reference to the bound library. When the program folder has none, it records a
// failure on every call and falls back to one static default-built AesLibrary, so callers still
// get a valid reference.
const AesLibrary& Aes() {
    const AesLibrary* aes = OrdaCryptLibrary();
    EXPECT_NE(aes, nullptr) << "ORDA_CRYPT.so is not in the program folder";
    static AesLibrary none;
    return aes != nullptr ? *aes : none;
}

// Runs one whole input through a fresh state in a single AesCfb128 call. The flag picks the
// direction, and the output is always as long as the input.
Bytes Cfb(const Bytes& key, const Bytes& iv, const Bytes& in, bool encrypt) {
    AesCfbState state;
    EXPECT_TRUE(AesCfbStart(Aes(), state, key.data(), iv.data()));
    Bytes out(in.size());
    AesCfb128(Aes(), state, in.data(), out.data(), in.size(), encrypt);
    return out;
}

// Each record's section decides the direction. ENCRYPT records turn plaintext into the expected
// ciphertext; all others turn ciphertext back into plaintext.
TEST(AesCfb, NistKnownAnswerFiles) {
    ASSERT_NE(OrdaCryptLibrary(), nullptr);
    int checked = 0;
    for (const char* file : {"CFB128GFSbox128.rsp", "CFB128KeySbox128.rsp", "CFB128VarKey128.rsp",
                             "CFB128VarTxt128.rsp", "CFB128MMT128.rsp"}) {
        const auto records = testing::ReadNistRecords(std::string("ciphers/AES/CFB/") + file);
        // An unreadable or empty response file fails here rather than passing with nothing
        // checked.
        ASSERT_FALSE(records.empty()) << file;
        for (const auto& r : records) {
            const Bytes key = testing::FromHex(r.fields.at("KEY"));
            const Bytes iv = testing::FromHex(r.fields.at("IV"));
            const Bytes plain = testing::FromHex(r.fields.at("PLAINTEXT"));
            const Bytes cipher = testing::FromHex(r.fields.at("CIPHERTEXT"));
            if (r.section == "ENCRYPT") {
                EXPECT_EQ(Cfb(key, iv, plain, true), cipher) << file << " COUNT " << r.fields.at("COUNT");
            } else {
                EXPECT_EQ(Cfb(key, iv, cipher, false), plain) << file << " COUNT " << r.fields.at("COUNT");
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// Four blocks of 16 bytes each way in one call, so the feedback register is carried from block to
// block.
TEST(AesCfb, Sp80038aF3_13) {
    const Bytes key = testing::FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes iv = testing::FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = testing::FromHex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const Bytes cipher = testing::FromHex(
        "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
        "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6");
    EXPECT_EQ(Cfb(key, iv, plain, true), cipher);
    EXPECT_EQ(Cfb(key, iv, cipher, false), plain);
}

// Any split of the stream over calls gives the bytes of one call, checked
// against OpenSSL's CFB-128 on random keys, IVs and texts.
TEST(AesCfb, SplitsMatchOpenSsl) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (int round = 0; round < 50; ++round) {
        // Text lengths are round * 7 + 1, from 1 up to 344 bytes (round 49). Most of them end
        // inside a block.
        Bytes key(16), iv(16), plain(1 + static_cast<std::size_t>(round) * 7);
        RAND_bytes(key.data(), 16);
        RAND_bytes(iv.data(), 16);
        RAND_bytes(plain.data(), static_cast<int>(plain.size()));
        Bytes expected(plain.size());
        int written = 0;
        // The OpenSSL reference is computed once per round with a single update call. Its output
        // is the expected ciphertext, and it is also the input that the decrypt pass must map back
        // to `plain`.
        ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_cfb128(), nullptr, key.data(), iv.data()), 1);
        ASSERT_EQ(EVP_EncryptUpdate(ctx, expected.data(), &written, plain.data(), static_cast<int>(plain.size())),
                  1);
        for (bool encrypt : {true, false}) {
            const Bytes& in = encrypt ? plain : expected;
            const Bytes& want = encrypt ? expected : plain;
            AesCfbState state;
            ASSERT_TRUE(AesCfbStart(Aes(), state, key.data(), iv.data()));
            Bytes out(in.size());
            std::size_t at = 0;
            // Chunk sizes start at round % 5 + 1 and then follow step % 19 + 3. Starting at 1 this
            // gives 1, 4, 7, 10, 13, 16, 19, 3, 6, and so on, up to 21. The cuts therefore land at
            // shifting offsets inside blocks and across them.
            for (std::size_t step = static_cast<std::size_t>(round % 5) + 1; at < in.size(); step = step % 19 + 3) {
                // The last chunk is clipped to what is left, so `at` ends exactly at the input
                // size.
                const std::size_t n = std::min(step, in.size() - at);
                AesCfb128(Aes(), state, in.data() + at, out.data() + at, n, encrypt);
                at += n;
            }
            ASSERT_EQ(out, want) << "round " << round << (encrypt ? " encrypt" : " decrypt");
        }
    }
    EVP_CIPHER_CTX_free(ctx);
}

TEST(CipherTable, Rows) {
    ASSERT_NE(FindCipher(8), nullptr);
    EXPECT_STREQ(FindCipher(8)->name, "orda_aes128_cfb");
    EXPECT_STREQ(FindCipher(0)->name, "none");
    EXPECT_EQ(FindCipher(3), nullptr);
    EXPECT_EQ(SshSupportedCiphers(), 257);
    EXPECT_STREQ(CIPHER_TABLE[0]->name, "none");
    EXPECT_EQ(CIPHER_TABLE[2], nullptr);
}

// AES accepts exactly 32 bytes of material: 31 and 33 both fail. The none cipher accepts a length
// of 0.
TEST(CipherTable, InitLengthBounds) {
    std::uint8_t material[40] = {};
    struct Case { const char* what; int length; int number; int result; };
    const Case cases[] = {
        {"31 bytes for AES", 31, kCipherAes128Cfb, -1},
        {"33 bytes for AES", 33, kCipherAes128Cfb, -1},
        {"32 bytes for AES", 32, kCipherAes128Cfb, 0},
        {"unknown cipher", 32, 3, -1},
        {"none with no key", 0, kCipherNone, 0},
    };
    for (const Case& c : cases) {
        CipherContext* context = nullptr;
        EXPECT_EQ(CipherInit(&context, material, c.length, 1, c.number), c.result) << c.what;
        // Failure must leave the out-pointer null, and success must fill it. CipherContextFree is
        // then called on the null context of every failing case as well.
        EXPECT_EQ(context != nullptr, c.result == 0) << c.what;
        CipherContextFree(context);
    }
    CipherContext* context = nullptr;
    // A null material pointer and a null out-pointer each give -1.
    EXPECT_EQ(CipherInit(&context, nullptr, 32, 1, kCipherAes128Cfb), -1);
    EXPECT_EQ(CipherInit(nullptr, material, 32, 1, kCipherAes128Cfb), -1);
}

// Both directions start from a zero register: the context's stream is
// CFB-128 with a zero IV, whatever IV the key material carries.
TEST(CipherTable, AesContextsRunCfbFromAZeroRegister) {
    Bytes material(32);
    RAND_bytes(material.data(), 32);
    CipherContext* sender = nullptr;
    CipherContext* receiver = nullptr;
    ASSERT_EQ(CipherInit(&sender, material.data(), 32, 1, kCipherAes128Cfb), 0);
    ASSERT_EQ(CipherInit(&receiver, material.data(), 32, 0, kCipherAes128Cfb), 0);
    // Only the first 16 bytes of the material serve as the key. The stream is compared against CFB
    // with 16 zero bytes as the IV, whatever the other 16 bytes hold.
    const Bytes key(material.begin(), material.begin() + 16);
    const Bytes plain = testing::FromHex("00112233445566778899aabbccddeeff0123456789");
    Bytes wire(plain.size());
    // The text is enciphered as 5 bytes and then the remaining 16, so the context must carry its
    // register and offset between calls. Each call returns the count it processed.
    ASSERT_EQ(sender->entry->crypt(sender, wire.data(), plain.data(), 5), 5);
    ASSERT_EQ(sender->entry->crypt(sender, wire.data() + 5, plain.data() + 5, static_cast<int>(plain.size()) - 5),
              static_cast<int>(plain.size()) - 5);
    EXPECT_EQ(wire, Cfb(key, Bytes(16, 0), plain, true));
    Bytes back(plain.size());
    // The free function, called on the receiver, must decipher what the sender's table entry
    // produced.
    ASSERT_EQ(AesCipherCrypt(receiver, back.data(), wire.data(), static_cast<int>(wire.size())),
              static_cast<int>(wire.size()));
    EXPECT_EQ(back, plain);
    EXPECT_EQ(AesCipherCrypt(nullptr, back.data(), wire.data(), 1), -1);
    // Clean-up takes the pointer's address and sets it to null.
    sender->entry->cleanup(&sender);
    EXPECT_EQ(sender, nullptr);
    AesCipherCleanup(&receiver);
    EXPECT_NE(OrdaCryptLibrary(), nullptr) << "the library stays bound after a clean-up";
}

TEST(CipherTable, NoneCipherCopies) {
    CipherContext* context = nullptr;
    const std::uint8_t key = 0;
    ASSERT_EQ(CipherInit(&context, &key, 0, 1, kCipherNone), 0);
    const std::uint8_t in[3] = {1, 2, 3};
    std::uint8_t out[3] = {};
    // The none cipher copies its input but returns 0, whereas the AES context returns the byte
    // count.
    EXPECT_EQ(context->entry->crypt(context, out, in, 3), 0);
    EXPECT_EQ(std::memcmp(in, out, 3), 0);
    CipherContextFree(context);
}

// A loader that finds nothing, used to stand for an absent library.
const AesLibrary* NoLibrary() { return nullptr; }

TEST(CipherTable, MissingLibraryLeavesNoContext) {
    const AesLibraryLoader before = SetAesLibraryLoader(NoLibrary);
    std::uint8_t material[32] = {};
    CipherContext* context = nullptr;
    EXPECT_EQ(CipherInit(&context, material, 32, 1, kCipherAes128Cfb), -1);
    EXPECT_EQ(context, nullptr);
    SetAesLibraryLoader(before);
    // Binding goes by path only. A missing file and a bare file name both give null.
    EXPECT_EQ(BindAesLibraryAt("/nonexistent/ORDA_CRYPT.so"), nullptr);
    EXPECT_EQ(BindAesLibraryAt("ORDA_CRYPT.so"), nullptr) << "a bare name would walk the search path";
}

TEST(OrdaPubkey, OpenSslUnwrapsTheSessionValue) {
    void* library = platform::OpenProgramLibrary(kOrdaPubkeyFileName);
    ASSERT_NE(library, nullptr) << "ORDA_PUBKEY.so is not in the program folder";
    auto encrypt = reinterpret_cast<RsaPublicKeyEncryptFunction>(
        platform::LibrarySymbol(library, kRsaPublicKeyEncryptExport));
    ASSERT_NE(encrypt, nullptr);
    testing::OpenSslRsaKey oracle(1024);
    PublicKeyRecord record{};
    record.bits = 1024;
    const Bytes n = oracle.Modulus();
    const Bytes e = oracle.Exponent();
    // Modulus and exponent are right-aligned in their fixed fields, with zero bytes on the left.
    std::memcpy(record.modulus + sizeof record.modulus - n.size(), n.data(), n.size());
    std::memcpy(record.exponent + sizeof record.exponent - e.size(), e.data(), e.size());
    Bytes value(32);
    RAND_bytes(value.data(), 32);
    std::uint8_t out[128];
    // outLength is in and out: it carries the buffer's room in and the written length back. A
    // 1024-bit key yields 128 bytes.
    std::int32_t outLength = sizeof out;
    ASSERT_EQ(encrypt(nullptr, &record, value.data(), 32, out, &outLength), 0);
    ASSERT_EQ(outLength, 128);
    EXPECT_EQ(oracle.Pkcs1Decrypt(Bytes(out, out + 128)), value);

    // With one byte too little room the call fails and sets outLength to 0.
    outLength = 127;
    EXPECT_NE(encrypt(nullptr, &record, value.data(), 32, out, &outLength), 0) << "no room";
    EXPECT_EQ(outLength, 0);
    PublicKeyRecord empty{};
    empty.bits = 1024;
    outLength = sizeof out;
    EXPECT_NE(encrypt(nullptr, &empty, value.data(), 32, out, &outLength), 0) << "zero key";
    platform::CloseLibrary(library);
}

}  // namespace
}  // namespace kelvara::protocols
