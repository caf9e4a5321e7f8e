// What a host of the parameter protocol computes: nibble-hex text, its
// reading, DES under the fixed key (OpenSSL's, as an outside oracle) and
// set bodies of records with their 16-bit sum.
#pragma once

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "terminal/engine/session/HostParameters.h"

namespace kelvara::testing {

inline std::string NibbleHex(const std::string& bytes) {
    std::string text;
    for (unsigned char b : bytes) {
        text += static_cast<char>(0x30 | (b >> 4));
        text += static_cast<char>(0x30 | (b & 0x0F));
    }
    return text;
}

inline std::string FromNibbleHex(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes += static_cast<char>(((text[i] & 0x0F) << 4) | (text[i + 1] & 0x0F));
    }
    return bytes;
}

// One block under the protocol's key "QWZRT305".
inline std::string ParameterDes(const std::string& block8, bool encrypt) {
    DES_cblock key, in, out;
    std::memcpy(key, "QWZRT305", 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&key, &schedule);
    std::memcpy(in, block8.data(), 8);
    DES_ecb_encrypt(&in, &out, &schedule, encrypt ? DES_ENCRYPT : DES_DECRYPT);
    return std::string(reinterpret_cast<const char*>(out), 8);
}

// Records as a host builds them: type, value, NUL padding; a 0 type ends.
inline std::string ParameterRecords(const std::vector<std::pair<int, std::string>>& records) {
    std::string body;
    for (const auto& [type, value] : records) {
        engine::HostRecord record{};
        record.type = static_cast<std::uint16_t>(type);
        std::memcpy(record.value, value.data(), std::min(value.size(), sizeof record.value));
        body.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    body.append(sizeof(engine::HostRecord), '\0');
    return body;
}

// The body followed by its 16-bit sum, high byte first (`adjust` spoils it).
inline std::string WithSum(const std::string& body, int adjust = 0) {
    unsigned sum = 0;
    for (unsigned char b : body) sum += b;
    sum = (sum + static_cast<unsigned>(adjust)) & 0xFFFF;
    return body + static_cast<char>(sum >> 8) + static_cast<char>(sum & 0xFF);
}

}  // namespace kelvara::testing
