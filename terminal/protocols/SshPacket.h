// The SSH client's packets: one plain message (payload) ring and one wire
// ring per direction, the framing and the bignum fields. The check bytes are
// the crypto library's Crc32 (started at 0, no final inversion).
//
// Wire format of one packet (no padding):
//   u32 length (network order) = 1 + data length + 4, between 5 and 262144
//   then `length` bytes made by the packet's cipher from:
//     u8 type, the data, u32 CRC-32 of type and data (network order)
// Bignum field: u16 bit count (network order), then (bits + 7) / 8 bytes,
// most significant first.
#pragma once

#include <openssl/bn.h>

#include <cstdint>
#include <string>

#include "terminal/protocols/CipherTable.h"
#include "terminal/protocols/RingBuffer.h"

namespace kelvara::protocols {

constexpr std::uint32_t kSshMinimumPacketLength = 5;  // the type and the CRC
constexpr std::uint32_t kSshMaximumPacketLength = 262144;
constexpr int kSshMaximumBignumBytes = 8192;
constexpr const char* kSshCaption = "quelt-ssh";

struct SshPacket {
    std::uint8_t type = 0;
    std::uint8_t protocolFlags = 0;  // the low byte of the server's flags
    const CipherEntry* cipher = nullptr;  // "none" at creation
    CipherContext* context = nullptr;     // null until the cipher is set up
    RingBuffer* payload = nullptr;
    RingBuffer* wire = nullptr;
};

// Both rings with `capacity` and grow step 1024: null for a negative
// capacity or when memory fails.
SshPacket* SshPacketNew(int capacity);
// Frees both rings and the cipher context (wiped).
void SshPacketFree(SshPacket* packet);
// Starts a message of `type`: payload emptied, the cipher's block-size of
// reserved bytes and the type byte appended. 0 / -1.
int SshPacketStart(SshPacket* packet, std::uint8_t type);
// Frames the started message on the wire ring (emptied first): 0, or -1
// when the rings cannot hold it, it is over the length limit, or the cipher
// has no context to encipher with. The caller sends the wire ring's bytes.
int SshPacketSend(SshPacket* packet);

enum SshReadResult : int {
    kSshReadError = -1,       // the text in *fault; the packet stays on the wire
    kSshReadIncomplete = 0,   // nothing taken
    kSshReadComplete = 1,     // *type set; the payload ring holds the data
};
// Takes one packet off the wire ring into the payload ring. A length below
// 5 or above 262144 ("Bad packet length %u."), a cipher that fails, or
// check bytes that differ ("Corrupted check bytes on input.") are errors.
// A packet of type 0 is complete like any other. The packet layer shows no
// box: the caller ends its session first and then shows the fault's text.
SshReadResult SshPacketRead(SshPacket* packet, int* type, std::string* fault = nullptr);

// 0, or -1 after a box ("buffer_get_bignum: cannot handle BN of size %d",
// "rb_get_bn: input buffer too small %d vs. %d") or when the field is cut.
int SshGetBignum(RingBuffer* ring, BIGNUM* value);
int SshPutBignum(RingBuffer* ring, const BIGNUM* value);

// The bytes 0x21..0x7E as they are, every other one as \xNN; NUL-terminated
// in dst (room for 4 * length + 1): the text's length.
int FormatBytesForTrace(const std::uint8_t* src, int length, char* dst);

}  // namespace kelvara::protocols
