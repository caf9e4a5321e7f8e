/*
 * Implements the growable circular byte buffer: a ring holds `count` bytes starting at
 * `readOffset` inside a heap block of `capacity` bytes, and `writeOffset` marks where the next
 * byte lands. Readers either peek, copy out or get bytes and then consume them from the front.
 * Writers either take the writable run, fill it and commit, or put whole blocks, which grow the
 * ring first when space is short. Every offset step goes through Position modulo the capacity.
 * Growing copies the held bytes to the front of a larger block, and compacting moves them there in
 * place.
 */
#include "terminal/protocols/RingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kelvara::protocols {
namespace {

// Uses nothrow new, so a failed allocation gives null for the caller to check instead of throwing.
std::uint8_t* NewBlock(int size) { return new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]; }

// Adds in long long so that an offset plus a length near the limit cannot overflow an int; needs
// capacity > 0. With capacity 1024, from 1000 and n 50, the result is 26.
int Position(const RingBuffer& ring, int from, int n) {
    return static_cast<int>((static_cast<long long>(from) + n) % ring.capacity);
}

// Copies `length` bytes out of the ring starting at `position`, across the
// end when needed.
void CopyFromRing(const RingBuffer& ring, int position, std::uint8_t* dst, int length) {
    // With capacity 8, position 6 and length 5, first is 2, so bytes 6..7 are copied and then 3
    // bytes from 0. When nothing wraps, the second memcpy copies zero bytes.
    const int first = std::min(length, ring.capacity - position);
    std::memcpy(dst, ring.data + position, static_cast<std::size_t>(first));
    std::memcpy(dst + first, ring.data, static_cast<std::size_t>(length - first));
}

// Mirror of CopyFromRing; the caller has already checked that `length` bytes are free from
// `position`.
void CopyIntoRing(RingBuffer& ring, int position, const std::uint8_t* src, int length) {
    const int first = std::min(length, ring.capacity - position);
    std::memcpy(ring.data + position, src, static_cast<std::size_t>(first));
    std::memcpy(ring.data, src + first, static_cast<std::size_t>(length - first));
}

}  // namespace

// The defaults are applied before the limit check, so 0 means 1024 and is accepted. Offsets and
// count start at 0 from the struct's member initialisers.
RingBuffer* RingBufferNew(int capacity, int growStep) {
    if (capacity <= 0) {
        capacity = kRingBufferDefaultSize;
    }
    if (growStep <= 0) {
        growStep = kRingBufferDefaultSize;
    }
    if (capacity > kRingBufferLimit) {
        return nullptr;
    }
    auto* ring = new (std::nothrow) RingBuffer;
    if (ring == nullptr) {
        return nullptr;
    }
    ring->data = NewBlock(capacity);
    // The struct is deleted when its block fails, so a null return leaves nothing allocated.
    if (ring->data == nullptr) {
        delete ring;
        return nullptr;
    }
    ring->capacity = capacity;
    ring->growStep = growStep;
    return ring;
}

void RingBufferFree(RingBuffer* ring) {
    if (ring != nullptr) {
        delete[] ring->data;
        delete ring;
    }
}

void RingBufferReset(RingBuffer* ring) {
    if (ring != nullptr) {
        ring->readOffset = ring->writeOffset = ring->count = 0;
    }
}

int RingBufferCompact(RingBuffer* ring) {
    if (ring == nullptr) {
        return -1;
    }
    // With nothing held, or data already at offset 0, only the offsets are reset below.
    if (ring->count > 0 && ring->readOffset > 0) {
        // In place: held bytes in one piece move down; held bytes across
        // the end come to the front with the whole block rotated.
        if (ring->readOffset + ring->count <= ring->capacity) {
            std::memmove(ring->data, ring->data + ring->readOffset, static_cast<std::size_t>(ring->count));
        } else {
            // Wrapped layout is [tail | free | head]; rotating left by readOffset gives [head |
            // tail | free], so the held bytes start at 0.
            std::rotate(ring->data, ring->data + ring->readOffset, ring->data + ring->capacity);
        }
    }
    ring->readOffset = 0;
    // A full ring keeps writeOffset = (0 + count) mod capacity = 0, not capacity, to hold the
    // invariant.
    ring->writeOffset = ring->count == ring->capacity ? 0 : ring->count;
    return 0;
}

int RingBufferGrow(RingBuffer* ring, int need) {
    if (ring == nullptr || need < 0) {
        return -1;
    }
    const int room = kRingBufferLimit - ring->capacity;
    if (need > room) {
        return -1;
    }
    // At least the grow step and at least double, as far as the limit
    // allows: a ring filled a little at a time is copied a logarithmic
    // number of times, not once per put.
    const int step = std::max(need, std::min(std::max(ring->growStep, ring->capacity), room));
    const int capacity = ring->capacity + step;
    std::uint8_t* block = NewBlock(capacity);
    if (block == nullptr) {
        return -1;
    }
    if (ring->count > 0) {
        // The held bytes land unwrapped at the front of the new block, so the grown ring is also
        // compacted.
        CopyFromRing(*ring, ring->readOffset, block, ring->count);
    }
    delete[] ring->data;
    ring->data = block;
    ring->capacity = capacity;
    ring->readOffset = 0;
    ring->writeOffset = ring->count;
    return 0;
}

int RingBufferFreeSpace(const RingBuffer* ring) { return ring == nullptr ? 0 : ring->capacity - ring->count; }

int RingBufferEnsureFree(RingBuffer* ring, int length, int minimumStep) {
    if (ring == nullptr || length < 0) {
        return -1;
    }
    // Capacity 1024, count 1000 and length 100 give shortfall 76, so the ring grows by max(76,
    // minimumStep).
    const int shortfall = length - RingBufferFreeSpace(ring);
    if (shortfall <= 0) {
        return 0;
    }
    return RingBufferGrow(ring, std::max(shortfall, minimumStep));
}

std::uint8_t* RingBufferPeek(RingBuffer* ring, std::uint32_t* run, int n) {
    if (ring == nullptr || n < 0 || ring->count < n) {
        return nullptr;
    }
    const int position = Position(*ring, ring->readOffset, n);
    if (run != nullptr) {
        *run = static_cast<std::uint32_t>(std::min(ring->count - n, ring->capacity - position));
    }
    // Points into the current block, so any later grow makes this pointer invalid.
    return ring->data + position;
}

void RingBufferConsume(RingBuffer* ring, int n) {
    if (ring == nullptr || n < 0 || ring->count < n) {
        return;
    }
    ring->count -= n;
    // The write offset stays put: shrinking count from the front keeps write = read + count.
    ring->readOffset = Position(*ring, ring->readOffset, n);
}

int RingBufferCopyOut(const RingBuffer* ring, int n, std::uint8_t* dst, int length) {
    // Checks count - n against length before copying, so a short ring gives 0 and nothing partial.
    if (ring == nullptr || dst == nullptr || n < 0 || length <= 0 || ring->count - n < length) {
        return 0;
    }
    CopyFromRing(*ring, Position(*ring, ring->readOffset, n), dst, length);
    return length;
}

std::uint8_t* RingBufferWritable(RingBuffer* ring, int* run) {
    if (ring == nullptr) {
        return nullptr;
    }
    if (run != nullptr) {
        *run = std::min(ring->capacity - ring->count, ring->capacity - ring->writeOffset);
    }
    return ring->data + ring->writeOffset;
}

void RingBufferCommit(RingBuffer* ring, int length) {
    if (ring == nullptr || length < 0 || ring->capacity - ring->count < length) {
        return;
    }
    ring->count += length;
    ring->writeOffset = Position(*ring, ring->writeOffset, length);
}

void RingBufferTrimEnd(RingBuffer* ring, int n) {
    if (ring == nullptr || n < 0 || ring->count < n) {
        return;
    }
    ring->count -= n;
    // Steps back by adding capacity - n instead of subtracting, so the modulo stays non-negative.
    // Capacity 8, writeOffset 1 and n 3 give 6.
    ring->writeOffset = Position(*ring, ring->writeOffset, ring->capacity - n);
}

int RingBufferCopyIn(RingBuffer* ring, int n, const std::uint8_t* src, int length) {
    if (ring == nullptr || src == nullptr || n < 0 || length <= 0 || RingBufferFreeSpace(ring) - n < length) {
        return 0;
    }
    CopyIntoRing(*ring, Position(*ring, ring->writeOffset, n), src, length);
    return length;
}

int RingBufferPutBlock(RingBuffer* ring, const std::uint8_t* src, int length) {
    if (ring == nullptr || src == nullptr || length <= 0) {
        return -1;
    }
    // Grows by at least the ring's own grow step, so small puts do not grow it a few bytes at a
    // time.
    if (RingBufferEnsureFree(ring, length, ring->growStep) != 0) {
        return -1;
    }
    CopyIntoRing(*ring, ring->writeOffset, src, length);
    RingBufferCommit(ring, length);
    return length;
}

int RingBufferAppendInOnePiece(RingBuffer* ring, const std::uint8_t* src, int length) {
    if (ring == nullptr || src == nullptr || length <= 0) {
        return -1;
    }
    // Resetting an empty ring puts the next block at offset 0, with no compaction needed.
    if (ring->count == 0) {
        RingBufferReset(ring);
    }
    // Capacity 1024, readOffset 900, count 100 and length 50 give 1050 > 1024, so the ring is
    // compacted first and the block goes at 100. A grow inside PutBlock also leaves the bytes in
    // one run.
    const long long endAfterAppend = static_cast<long long>(ring->readOffset) + ring->count + length;
    if (endAfterAppend > ring->capacity && RingBufferCompact(ring) != 0) {
        return -1;
    }
    return RingBufferPutBlock(ring, src, length);
}

int RingBufferPutByte(RingBuffer* ring, std::uint8_t byte) { return RingBufferPutBlock(ring, &byte, 1); }

int RingBufferPutInt32(RingBuffer* ring, std::uint32_t raw) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &raw, sizeof bytes);
    return RingBufferPutBlock(ring, bytes, 4);
}

// Returned as an int so that -1 for empty stays apart from any byte value 0..255.
int RingBufferGetByte(RingBuffer* ring) {
    std::uint8_t byte = 0;
    return RingBufferGet(ring, &byte, 1) == 1 ? byte : -1;
}

bool RingBufferGetInt32(RingBuffer* ring, std::uint32_t* raw) {
    std::uint8_t bytes[4];
    // Checks that 4 bytes are held before taking any, so a short ring loses nothing.
    if (raw == nullptr || ring == nullptr || ring->count < 4) {
        return false;
    }
    RingBufferGet(ring, bytes, 4);
    std::memcpy(raw, bytes, sizeof bytes);
    return true;
}

int RingBufferGet(RingBuffer* ring, std::uint8_t* dst, int length) {
    if (ring == nullptr || dst == nullptr || length <= 0) {
        return 0;
    }
    // Takes what is held when fewer than `length` bytes are there; an empty ring gives 0.
    const int taken = std::min(length, ring->count);
    if (taken > 0) {
        CopyFromRing(*ring, ring->readOffset, dst, taken);
        RingBufferConsume(ring, taken);
    }
    return taken;
}

std::uint32_t HostToNetwork32(std::uint32_t value) {
    // Puts the most significant byte first in memory: 0x01020304 lies as 01 02 03 04. A
    // little-endian host swaps and a big-endian host keeps the value, so the same call converts
    // both ways.
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                             static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    std::uint32_t out = 0;
    std::memcpy(&out, bytes, sizeof out);
    return out;
}

// The 16-bit form of the same byte layout.
std::uint16_t HostToNetwork16(std::uint16_t value) {
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    std::uint16_t out = 0;
    std::memcpy(&out, bytes, sizeof out);
    return out;
}

int RingBufferPutUint32(RingBuffer* ring, std::uint32_t value) {
    return RingBufferPutInt32(ring, HostToNetwork32(value));
}

bool RingBufferGetUint32(RingBuffer* ring, std::uint32_t* value) {
    std::uint32_t raw = 0;
    // The raw bytes are taken in wire order and converted back to host order.
    if (value == nullptr || !RingBufferGetInt32(ring, &raw)) {
        return false;
    }
    *value = HostToNetwork32(raw);
    return true;
}

}  // namespace kelvara::protocols
