// The crypto library against published vectors: one table of sources, from
// the examples printed in the standards to the NIST and RFC files that
// Debian's python3-cryptography-vectors carries. Every record of a source is
// checked; a failure names the source and the record's COUNT.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/Aes.h"
#include "crypto/Crc32.h"
#include "crypto/Des.h"
#include "crypto/Rc4.h"
#include "crypto/Rsa.h"
#include "support/NistVectors.h"

namespace kelvara::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::NistRecord;

// Chooses which check in CheckRecord a source's records are sent to.
enum class Primitive {
    kAes128,             // KEY, PLAINTEXT -> CIPHERTEXT
    kDes,                // KEY or KEYs, PLAINTEXT <-> CIPHERTEXT
    kRc4,                // KEY, OFFSET into the keystream, PLAINTEXT -> CIPHERTEXT
    kCrc32,              // MESSAGE -> CRC, the common CRC-32 (inverted before and after)
    kRsaPkcs1Signature,  // N, E, SIGNATURE -> the SHA-1 DigestInfo of MESSAGE
};

using RecordReader = std::vector<NistRecord> (*)(const char* source);

// Parses records straight from text held in the source table, using the same parser as the vector
// files.
std::vector<NistRecord> FromText(const char* text) {
    std::istringstream in(text);
    return testing::ParseNistRecords(in);
}

std::vector<NistRecord> FromNistFile(const char* path) { return testing::ReadNistRecords(path); }

// The PKCS#1 v1.5 signature file: each example's public key, then its
// message/signature pairs under "# " headings, as records of hex fields.
std::vector<NistRecord> FromSignatureFile(const char* path) {
    std::ifstream in(std::string(testing::kVectorRoot) + "/" + path);
    std::vector<NistRecord> records;
    NistRecord current;
    // target points at the field that hex digits on the following lines are appended to. It is
    // null between known headings, so any other text is skipped.
    std::string* target = nullptr;
    // This flag is set by an "Example" heading and cleared after its exponent, so a later Modulus
    // or Exponent heading in the same example is ignored.
    bool expectPublic = false;
    std::string heading;
    // close ends the current heading and pushes a record only when that heading was a signature.
    // Each record is then a copy of current holding the latest N, E and MESSAGE together with its
    // own SIGNATURE. COUNT is the record's index, shown in the failure trace.
    auto close = [&] {
        if (heading == "Signature:") {
            current.fields["COUNT"] = std::to_string(records.size());
            records.push_back(current);
        }
        heading.clear();
        target = nullptr;
    };
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("# ", 0) == 0) {
            // Closing first pushes a signature that the new heading interrupts.
            close();
            heading = testing::TrimmedLine(line.substr(2));
            if (heading.rfind("Example ", 0) == 0) {
                expectPublic = true;
            } else if (heading == "Modulus:" && expectPublic) {
                // Assigning "" clears whatever an earlier example left in the field before its hex
                // is collected.
                target = &(current.fields["N"] = "");
            } else if (heading == "Exponent:" && expectPublic) {
                target = &(current.fields["E"] = "");
                expectPublic = false;
            } else if (heading == "Message to be signed:") {
                target = &(current.fields["MESSAGE"] = "");
            } else if (heading == "Signature:") {
                target = &(current.fields["SIGNATURE"] = "");
            }
            continue;
        }
        if (target == nullptr) {
            continue;
        }
        std::string hex;
        // Only hex digits are kept, so the spaces between byte pairs drop out.
        for (char c : line) {
            if (std::isxdigit(static_cast<unsigned char>(c))) {
                hex.push_back(c);
            }
        }
        // A line with no hex digits ends a signature, so a blank line closes it. Under other
        // headings such a line adds nothing.
        if (hex.empty() && heading == "Signature:") {
            close();
        } else {
            *target += hex;
        }
    }
    // Pushes a signature still open at the end of the file.
    close();
    return records;
}

struct VectorSource {
    const char* what;
    Primitive primitive;
    // read is called with source, so one table can mix embedded text and files.
    RecordReader read;
    const char* source;  // the records' text, or a path under the vector root
    std::size_t leastRecords = 1;  // fewer means the reader lost its way
};

// Every source is read and every record it yields goes through its primitive's check. The RSA file
// must yield at least 100 records, the others at least one.
const VectorSource kVectorSources[] = {
    // AES-128
    {"AES: FIPS-197 appendix B", Primitive::kAes128, FromText,
     "KEY = 2b7e151628aed2a6abf7158809cf4f3c\n"
     "PLAINTEXT = 3243f6a8885a308d313198a2e0370734\n"
     "CIPHERTEXT = 3925841d02dc09fbdc118597196a0b32\n"},
    {"AES: FIPS-197 appendix C.1", Primitive::kAes128, FromText,
     "KEY = 000102030405060708090a0b0c0d0e0f\n"
     "PLAINTEXT = 00112233445566778899aabbccddeeff\n"
     "CIPHERTEXT = 69c4e0d86a7b0430d8cdb78070b4c55a\n"},
    {"AES: SP 800-38A F.1.1, ECB-AES128", Primitive::kAes128, FromText,
     "KEY = 2b7e151628aed2a6abf7158809cf4f3c\nPLAINTEXT = 6bc1bee22e409f96e93d7e117393172a\n"
     "CIPHERTEXT = 3ad77bb40d7a3660a89ecaf32466ef97\n\n"
     "KEY = 2b7e151628aed2a6abf7158809cf4f3c\nPLAINTEXT = ae2d8a571e03ac9c9eb76fac45af8e51\n"
     "CIPHERTEXT = f5d3d58503b9699de785895a96fdbaaf\n\n"
     "KEY = 2b7e151628aed2a6abf7158809cf4f3c\nPLAINTEXT = 30c81c46a35ce411e5fbc1191a0a52ef\n"
     "CIPHERTEXT = 43b1cd7f598ece23881b00e3ed030688\n\n"
     "KEY = 2b7e151628aed2a6abf7158809cf4f3c\nPLAINTEXT = f69f2445df4f9b17ad2b417be66c3710\n"
     "CIPHERTEXT = 7b0c785e27e8ad3f8223207104725dd4\n"},
    {"AES: NIST known answers, GFSbox", Primitive::kAes128, FromNistFile, "ciphers/AES/ECB/ECBGFSbox128.rsp"},
    {"AES: NIST known answers, KeySbox", Primitive::kAes128, FromNistFile, "ciphers/AES/ECB/ECBKeySbox128.rsp"},
    {"AES: NIST known answers, variable key", Primitive::kAes128, FromNistFile, "ciphers/AES/ECB/ECBVarKey128.rsp"},
    {"AES: NIST known answers, variable text", Primitive::kAes128, FromNistFile,
     "ciphers/AES/ECB/ECBVarTxt128.rsp"},

    // DES
    {"DES: worked example of the standard's tutorials", Primitive::kDes, FromText,
     "KEY = 133457799BBCDFF1\nPLAINTEXT = 0123456789ABCDEF\nCIPHERTEXT = 85E813540F0AB405\n"},
    {"DES: variable plaintext, first bit", Primitive::kDes, FromText,
     "KEY = 0101010101010101\nPLAINTEXT = 8000000000000000\nCIPHERTEXT = 95F8A5E5DD31D900\n"},
    {"DES: variable plaintext, last bit", Primitive::kDes, FromText,
     "KEY = 0101010101010101\nPLAINTEXT = 0000000000000001\nCIPHERTEXT = 166B40B44ABA4BD6\n"},
    {"DES: variable key, first bit", Primitive::kDes, FromText,
     "KEY = 8001010101010101\nPLAINTEXT = 0000000000000000\nCIPHERTEXT = 95A8D72813DAA94D\n"},
    {"DES: permutation operation", Primitive::kDes, FromText,
     "KEY = 1046913489980131\nPLAINTEXT = 0000000000000000\nCIPHERTEXT = 88D55E54F54C97B4\n"},
    {"DES: substitution table", Primitive::kDes, FromText,
     "KEY = 7CA110454A1A6E57\nPLAINTEXT = 01A1D6D039776742\nCIPHERTEXT = 690F5B0D9A26939B\n"},
    // The NIST known answers for one DES key, as the triple-DES files give
    // them (all three keys the same).
    {"DES: NIST known answers, variable key", Primitive::kDes, FromNistFile, "ciphers/3DES/ECB/TECBvarkey.rsp"},
    {"DES: NIST known answers, variable text", Primitive::kDes, FromNistFile, "ciphers/3DES/ECB/TECBvartext.rsp"},
    {"DES: NIST known answers, inverse permutation", Primitive::kDes, FromNistFile,
     "ciphers/3DES/ECB/TECBinvperm.rsp"},
    {"DES: NIST known answers, permutation operation", Primitive::kDes, FromNistFile,
     "ciphers/3DES/ECB/TECBpermop.rsp"},
    {"DES: NIST known answers, substitution tables", Primitive::kDes, FromNistFile,
     "ciphers/3DES/ECB/TECBsubtab.rsp"},

    // RC4: RFC 6229, keystream at offsets 0 to 4096 for seven key lengths
    {"RC4: RFC 6229, 40-bit keys", Primitive::kRc4, FromNistFile, "ciphers/ARC4/rfc-6229-40.txt"},
    {"RC4: RFC 6229, 56-bit keys", Primitive::kRc4, FromNistFile, "ciphers/ARC4/rfc-6229-56.txt"},
    {"RC4: RFC 6229, 64-bit keys", Primitive::kRc4, FromNistFile, "ciphers/ARC4/rfc-6229-64.txt"},
    {"RC4: RFC 6229, 80-bit keys", Primitive::kRc4, FromNistFile, "ciphers/ARC4/rfc-6229-80.txt"},
    {"RC4: RFC 6229, 128-bit keys", Primitive::kRc4, FromNistFile, "ciphers/ARC4/rfc-6229-128.txt"},
    {"RC4: RFC 6229, 192-bit keys", Primitive::kRc4, FromNistFile, "ciphers/ARC4/rfc-6229-192.txt"},
    {"RC4: RFC 6229, 256-bit keys", Primitive::kRc4, FromNistFile, "ciphers/ARC4/rfc-6229-256.txt"},

    // CRC-32
    {"CRC-32: check value of \"123456789\"", Primitive::kCrc32, FromText,
     "MESSAGE = 313233343536373839\nCRC = cbf43926\n"},

    // RSA PKCS#1 v1.5: published signatures read back with the public key
    {"RSA: PKCS#1 v1.5 signatures", Primitive::kRsaPkcs1Signature, FromSignatureFile,
     "asymmetric/RSA/pkcs1v15sign-vectors.txt", 100},
};

// A missing field is a nonfatal failure naming it and gives empty bytes, so the size checks or
// comparisons that follow fail on that record.
Bytes Field(const NistRecord& record, const char* name) {
    const auto found = record.fields.find(name);
    EXPECT_NE(found, record.fields.end()) << "no field " << name;
    return found == record.fields.end() ? Bytes() : testing::FromHex(found->second);
}

// Encrypts once into a separate buffer and once in place over the plaintext, so both the aliased
// and the separate case must give the ciphertext.
void CheckAes(const NistRecord& record) {
    const Bytes key = Field(record, "KEY");
    const Bytes expected = Field(record, "CIPHERTEXT");
    Bytes block = Field(record, "PLAINTEXT");
    ASSERT_EQ(key.size(), 16u);
    ASSERT_EQ(block.size(), 16u);
    AesKeySchedule schedule;
    ASSERT_EQ(AesSetEncryptKey128(key.data(), 128, &schedule), 0);
    Bytes out(16);
    AesEncrypt128(block.data(), out.data(), &schedule);
    EXPECT_EQ(out, expected);
    AesEncrypt128(block.data(), block.data(), &schedule);
    EXPECT_EQ(block, expected) << "in place";
}

// Records from the triple-DES files carry their key as KEYs, the others as KEY. Either way it must
// be one 8-byte key. Each record is run both ways, plaintext to ciphertext and back.
void CheckDes(const NistRecord& record) {
    const Bytes key = Field(record, record.fields.count("KEYs") != 0 ? "KEYs" : "KEY");
    const Bytes plain = Field(record, "PLAINTEXT");
    const Bytes cipher = Field(record, "CIPHERTEXT");
    ASSERT_EQ(key.size(), static_cast<std::size_t>(kDesBlockSize));
    ASSERT_EQ(plain.size(), static_cast<std::size_t>(kDesBlockSize));
    ASSERT_EQ(cipher.size(), static_cast<std::size_t>(kDesBlockSize));
    Bytes out(kDesBlockSize);
    DesEncryptBlock(key.data(), plain.data(), out.data());
    EXPECT_EQ(out, cipher) << "enciphering";
    DesDecryptBlock(key.data(), cipher.data(), out.data());
    EXPECT_EQ(out, plain) << "deciphering";
}

// OFFSET bytes are passed through the cipher first and thrown away, so PLAINTEXT is enciphered
// with the keystream from that offset on. at() throws when a record has no OFFSET, which fails the
// test.
void CheckRc4(const NistRecord& record) {
    const Bytes key = Field(record, "KEY");
    const Bytes plain = Field(record, "PLAINTEXT");
    const auto offset = std::stoul(record.fields.at("OFFSET"));
    StreamCipherState state;
    ASSERT_EQ(StreamCipherInit(key.data(), static_cast<std::uint32_t>(key.size()), &state, 256), 0);
    if (offset > 0) {
        Bytes skipped(offset);
        ASSERT_EQ(StreamCipherCrypt(skipped.data(), skipped.data(), static_cast<int>(offset), &state), 0);
    }
    Bytes out(plain.size());
    ASSERT_EQ(StreamCipherCrypt(plain.data(), out.data(), static_cast<int>(plain.size()), &state), 0);
    EXPECT_EQ(out, Field(record, "CIPHERTEXT"));
}

void CheckCrc32(const NistRecord& record) {
    const Bytes message = Field(record, "MESSAGE");
    // Starting Crc32Update at all ones and inverting its result turns the uninverted packet CRC
    // into the common CRC-32. For "123456789" that must give cbf43926.
    const std::uint32_t crc = ~Crc32Update(~0u, message.data(), message.size());
    // The record's CRC is hex with the most significant byte first, so the value is split into
    // bytes in that order.
    const Bytes bigEndian = {static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
                             static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
    EXPECT_EQ(bigEndian, Field(record, "CRC"));
}

// A signature raised to e gives 01 FF.. 00 and the DigestInfo of the
// message's SHA-1.
void CheckRsaSignature(const NistRecord& record) {
    const Bytes n = Field(record, "N");
    const Bytes e = Field(record, "E");
    const Bytes message = Field(record, "MESSAGE");
    const Bytes signature = Field(record, "SIGNATURE");
    // expected starts as the DER prefix of a SHA-1 DigestInfo, and the digest of the message is
    // appended to it below.
    Bytes expected = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned digestLength = 0;
    ASSERT_EQ(EVP_Digest(message.data(), message.size(), digest, &digestLength, EVP_sha1(), nullptr), 1);
    expected.insert(expected.end(), digest, digest + digestLength);

    RsaKey* key = RsaKeyNew();
    ASSERT_NE(key, nullptr);
    // The modulus and the exponent are loaded big-endian into the key's bignums.
    BN_bin2bn(n.data(), static_cast<int>(n.size()), key->n);
    BN_bin2bn(e.data(), static_cast<int>(e.size()), key->e);
    std::uint8_t out[256];
    // PKCS#1 padding makes the call check and strip the block type and FF padding, so only the
    // DigestInfo is left in out and its length is returned.
    const int length = RsaPublicDecrypt(static_cast<int>(signature.size()), signature.data(), out, sizeof out, key,
                                        kRsaPkcs1Padding);
    // The key is freed before the assertions, so a failing length check does not skip the free.
    RsaKeyFree(key);
    ASSERT_EQ(length, static_cast<int>(expected.size()));
    EXPECT_EQ(Bytes(out, out + length), expected);
}

// Each check returns void, so returning its call ends the function at the matching case.
void CheckRecord(Primitive primitive, const NistRecord& record) {
    switch (primitive) {
    case Primitive::kAes128:
        return CheckAes(record);
    case Primitive::kDes:
        return CheckDes(record);
    case Primitive::kRc4:
        return CheckRc4(record);
    case Primitive::kCrc32:
        return CheckCrc32(record);
    case Primitive::kRsaPkcs1Signature:
        return CheckRsaSignature(record);
    }
}

TEST(PublishedVectors, EveryRecordOfEverySource) {
    for (const VectorSource& source : kVectorSources) {
        // Reading happens inside the test, so a missing or misread vector file shows up as too few
        // records in the check below.
        const std::vector<NistRecord> records = source.read(source.source);
        EXPECT_GE(records.size(), source.leastRecords) << source.what << ": records read";
        for (std::size_t k = 0; k < records.size(); ++k) {
            const auto count = records[k].fields.find("COUNT");
            // The trace names the source, the record's section if it has one, and its COUNT field,
            // or its index in the list when it has none.
            SCOPED_TRACE(std::string(source.what) + ", " + (records[k].section.empty() ? "" : records[k].section + " ") +
                         "COUNT " + (count != records[k].fields.end() ? count->second : std::to_string(k)));
            CheckRecord(source.primitive, records[k]);
        }
    }
}

}  // namespace
}  // namespace kelvara::crypto
