/*
 * Builds and parses SSH-1 packets. Each packet holds two growable rings: payload for the plain
 * bytes and wire for the length-prefixed, ciphered form. For sending, SshPacketStart reserves
 * blockSize zero bytes plus the type byte, callers append fields, and SshPacketSend drops the
 * reserve, appends a CRC-32 and ciphers the body into wire behind a clear four-byte length.
 * SshPacketRead reverses this: it waits for a whole packet, deciphers it into payload, checks the
 * CRC and pops the type, leaving the fields for the Get calls. Bignums travel as a two-byte bit
 * count followed by the bytes.
 */
#include "terminal/protocols/SshPacket.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "crypto/Crc32.h"
#include "platform/MessageBox.h"

namespace kelvara::protocols {
namespace {

// Rings grow in steps of this many bytes, and a packet never asks for less extra room than this.
constexpr int kPacketGrowStep = 1024;

void ShowSshBox(const char* text) { platform::ShowMessageBox(text, kSshCaption, platform::kMbOk); }

// Every packet that has no cipher of its own runs this entry.
const CipherEntry& NoneCipher() { return *FindCipher(kCipherNone); }

// The cipher over `length` bytes; false when it has nothing to run with.
bool RunCipher(SshPacket& packet, std::uint8_t* out, const std::uint8_t* in, int length) {
    // A packet with no cipher set runs "none", which needs no context; any other cipher without a
    // context fails here instead of calling crypt.
    const CipherEntry& cipher = packet.cipher != nullptr ? *packet.cipher : NoneCipher();
    if (cipher.number != kCipherNone && packet.context == nullptr) {
        return false;
    }
    return cipher.crypt(packet.context, out, in, length) >= 0;
}

// Reads the first four bytes as a big-endian number without consuming them; missing bytes stay
// zero.
std::uint32_t PeekUint32(RingBuffer* ring) {
    std::uint8_t bytes[4] = {};
    RingBufferCopyOut(ring, 0, bytes, 4);
    return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | bytes[3];
}

}  // namespace

// Both rings start at `capacity` and grow by kPacketGrowStep; if either ring cannot be made,
// whatever was made is freed and null is returned.
SshPacket* SshPacketNew(int capacity) {
    if (capacity < 0) {
        return nullptr;
    }
    auto* packet = new (std::nothrow) SshPacket;
    if (packet == nullptr) {
        return nullptr;
    }
    packet->cipher = &NoneCipher();
    packet->payload = RingBufferNew(capacity, kPacketGrowStep);
    packet->wire = RingBufferNew(capacity, kPacketGrowStep);
    if (packet->payload == nullptr || packet->wire == nullptr) {
        SshPacketFree(packet);
        return nullptr;
    }
    return packet;
}

void SshPacketFree(SshPacket* packet) {
    if (packet == nullptr) {
        return;
    }
    RingBufferFree(packet->payload);
    RingBufferFree(packet->wire);
    if (packet->cipher != nullptr && packet->cipher->cleanup != nullptr) {
        packet->cipher->cleanup(&packet->context);
    }
    // A "none" context, or one left by a cipher without clean-up.
    CipherContextFree(packet->context);
    delete packet;
}

// Resets the payload, so earlier fields are discarded, and writes blockSize zero bytes as a
// reserve, then the type byte; callers append their fields after it, and SshPacketSend later drops
// the reserve.
int SshPacketStart(SshPacket* packet, std::uint8_t type) {
    if (packet == nullptr) {
        return -1;
    }
    const int blockSize = packet->cipher != nullptr ? packet->cipher->blockSize : 1;
    packet->type = type;
    RingBufferReset(packet->payload);
    if (RingBufferEnsureFree(packet->payload, blockSize + 1, std::max(blockSize + 1, kPacketGrowStep)) != 0) {
        return -1;
    }
    const std::vector<std::uint8_t> reserved(static_cast<std::size_t>(blockSize), 0);
    if (RingBufferPutBlock(packet->payload, reserved.data(), blockSize) < 0) {
        return -1;
    }
    return RingBufferPutByte(packet->payload, type) == 1 ? 0 : -1;
}

// Example with block size b: an empty packet of type 12 starts as b zeros plus the type byte. The
// reserve is consumed, and the CRC-32 of that one byte is appended, so the length is 5. The wire
// then holds four length bytes in the clear followed by five ciphered bytes.
int SshPacketSend(SshPacket* packet) {
    if (packet == nullptr) {
        return -1;
    }
    RingBuffer* payload = packet->payload;
    const int blockSize = packet->cipher != nullptr ? packet->cipher->blockSize : 1;
    if (payload->count < blockSize + 1) {
        return -1;  // not started
    }
    RingBufferConsume(payload, blockSize);
    // Compacting lays the packet out in one piece from data onward, which is where Crc32 and the
    // cipher read it.
    if (RingBufferCompact(payload) != 0) {
        return -1;
    }
    const std::uint32_t crc = crypto::Crc32(payload->data, static_cast<std::uint32_t>(payload->count));
    if (RingBufferPutUint32(payload, crc) != 4 || RingBufferCompact(payload) != 0) {
        return -1;
    }
    const int length = payload->count;
    // Packets carry no padding, so the length counts only the type, the data and the CRC.
    if (static_cast<std::uint32_t>(length) > kSshMaximumPacketLength) {
        return -1;
    }
    RingBuffer* wire = packet->wire;
    RingBufferReset(wire);
    if (RingBufferEnsureFree(wire, length + 4, kPacketGrowStep) != 0 ||
        RingBufferPutUint32(wire, static_cast<std::uint32_t>(length)) != 4) {
        return -1;
    }
    int run = 0;
    // The cipher writes straight into the wire's free room, which must hold the whole body in one
    // run.
    std::uint8_t* out = RingBufferWritable(wire, &run);
    if (run < length || !RunCipher(*packet, out, payload->data, length)) {
        return -1;
    }
    RingBufferCommit(wire, length);
    return 0;
}

// Returns incomplete, with the wire untouched, until the length field and the whole body have
// arrived; a length outside the minimum and maximum is refused as soon as four bytes are there.
SshReadResult SshPacketRead(SshPacket* packet, int* type, std::string* fault) {
    if (packet == nullptr || type == nullptr) {
        return kSshReadError;
    }
    auto refuse = [fault](const char* text) {
        if (fault != nullptr) *fault = text;
        return kSshReadError;
    };
    RingBuffer* wire = packet->wire;
    if (wire->count < 4) {
        return kSshReadIncomplete;
    }
    const std::uint32_t length = PeekUint32(wire);
    char text[160];
    if (length < kSshMinimumPacketLength || length > kSshMaximumPacketLength) {
        std::snprintf(text, sizeof text, "Bad packet length %u.", length);
        return refuse(text);
    }
    const int size = static_cast<int>(length);
    if (wire->count - 4 < size) {
        return kSshReadIncomplete;
    }
    std::uint32_t run = 0;
    if (RingBufferPeek(wire, &run, 4) == nullptr || run < length) {
        RingBufferCompact(wire);  // the cipher reads one piece
    }
    RingBufferConsume(wire, 4);
    RingBuffer* payload = packet->payload;
    RingBufferReset(payload);
    if (RingBufferEnsureFree(payload, size, std::max(size + 4, kPacketGrowStep)) != 0) {
        return refuse("Out of memory for an input packet.");
    }
    const std::uint8_t* in = RingBufferPeek(wire, &run, 0);
    int room = 0;
    std::uint8_t* out = RingBufferWritable(payload, &room);
    const bool deciphered = in != nullptr && run >= length && room >= size && RunCipher(*packet, out, in, size);
    // The body is consumed even when deciphering fails, so a bad packet is never read a second
    // time.
    RingBufferConsume(wire, size);
    if (!deciphered) {
        std::snprintf(text, sizeof text, "%s encription error: len %d != buffer_len %d.",
                      packet->cipher != nullptr ? packet->cipher->name : "none", size, std::min<int>(run, room));
        return refuse(text);
    }
    RingBufferCommit(payload, size);
    // The CRC covers every byte except its own four, which sit big-endian at the end.
    const std::uint32_t expected = crypto::Crc32(payload->data, length - 4);
    const std::uint8_t* check = payload->data + length - 4;
    const std::uint32_t received = (static_cast<std::uint32_t>(check[0]) << 24) |
                                   (static_cast<std::uint32_t>(check[1]) << 16) |
                                   (static_cast<std::uint32_t>(check[2]) << 8) | check[3];
    if (expected != received) {
        return refuse("Corrupted check bytes on input.");
    }
    // With the CRC trimmed, taking the type byte leaves only the message fields in the payload.
    RingBufferTrimEnd(payload, 4);
    *type = RingBufferGetByte(payload);
    packet->type = static_cast<std::uint8_t>(*type);
    return kSshReadComplete;
}

// Reads a two-byte bit count, then the bits rounded up to whole bytes; 1024 bits read 128 bytes,
// 1025 read 129. The header is only peeked, so any failure consumes nothing.
int SshGetBignum(RingBuffer* ring, BIGNUM* value) {
    std::uint8_t header[2];
    if (ring == nullptr || value == nullptr || RingBufferCopyOut(ring, 0, header, 2) != 2) {
        ShowSshBox("rb_get_bn: input buffer too small 0 vs. 2");
        return -1;
    }
    const int bits = (header[0] << 8) | header[1];
    const int bytes = (bits + 7) / 8;
    char text[120];
    if (bytes > kSshMaximumBignumBytes) {
        std::snprintf(text, sizeof text, "buffer_get_bignum: cannot handle BN of size %d", bytes);
        ShowSshBox(text);
        return -1;
    }
    if (ring->count - 2 < bytes) {
        std::snprintf(text, sizeof text, "rb_get_bn: input buffer too small %d vs. %d", ring->count - 2, bytes);
        ShowSshBox(text);
        return -1;
    }
    RingBufferConsume(ring, 2);
    // The spare byte keeps the vector non-empty, so data() is usable even for a zero-bit number.
    std::vector<std::uint8_t> digits(static_cast<std::size_t>(bytes) + 1);
    RingBufferGet(ring, digits.data(), bytes);
    return BN_bin2bn(digits.data(), bytes, value) != nullptr ? 0 : -1;
}

int SshPutBignum(RingBuffer* ring, const BIGNUM* value) {
    if (ring == nullptr || value == nullptr) {
        return -1;
    }
    const int bits = BN_num_bits(value);
    const int bytes = (bits + 7) / 8;
    // The bit count must fit the two-byte header.
    if (bits > 0xFFFF) {
        return -1;
    }
    std::vector<std::uint8_t> digits(static_cast<std::size_t>(bytes) + 1);
    const int written = BN_bn2bin(value, digits.data());
    if (written != bytes) {
        char text[120];
        std::snprintf(text, sizeof text, "buffer_put_bignum: BN_bn2bin() failed: oi %d != bin_size %d", written,
                      bytes);
        ShowSshBox(text);
        return -1;
    }
    // A zero value writes only the header 00 00 and no digits.
    const std::uint8_t header[2] = {static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    if (RingBufferPutBlock(ring, header, 2) != 2) {
        return -1;
    }
    return bytes == 0 || RingBufferPutBlock(ring, digits.data(), bytes) == bytes ? 0 : -1;
}

// Copies printable bytes 0x21 to 0x7E as they are; every other byte, space included, becomes a
// four-character \x escape. dst needs room for four times length plus one, and the return value
// counts the characters written, without the closing zero.
int FormatBytesForTrace(const std::uint8_t* src, int length, char* dst) {
    if (dst == nullptr) {
        return 0;
    }
    int at = 0;
    for (int k = 0; src != nullptr && k < length; ++k) {
        const std::uint8_t byte = src[k];
        if (byte >= 0x21 && byte <= 0x7E) {
            dst[at++] = static_cast<char>(byte);
        } else {
            at += std::snprintf(dst + at, 5, "\\x%02x", byte);
        }
    }
    dst[at] = '\0';
    return at;
}

}  // namespace kelvara::protocols
