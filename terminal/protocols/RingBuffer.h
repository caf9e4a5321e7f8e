// A growable circular byte buffer: the SSH client keeps one for each
// packet's plain message and one for the bytes on the wire.
//
// Invariants: 0 <= count <= capacity; writeOffset = (readOffset + count) mod
// capacity. Every length and offset a caller passes is checked against
// them: a call that would reach past the held or the free bytes does
// nothing and says so. A ring never grows past kRingBufferLimit bytes, so a
// host that floods the link cannot take all memory.
#pragma once

#include <cstdint>

namespace kelvara::protocols {

constexpr int kRingBufferDefaultSize = 1024;
constexpr int kRingBufferLimit = 16 * 1024 * 1024;

struct RingBuffer {
    int capacity = 0;
    int writeOffset = 0;
    int readOffset = 0;
    int count = 0;  // bytes held
    int growStep = 0;
    std::uint8_t* data = nullptr;
};

// capacity <= 0 -> 1024, growStep <= 0 -> 1024; null when memory fails or
// the capacity is over the limit.
RingBuffer* RingBufferNew(int capacity, int growStep);
void RingBufferFree(RingBuffer* ring);  // null is fine
// Empties the ring (offsets to 0); the memory stays.
void RingBufferReset(RingBuffer* ring);
// Moves the content to offset 0 (read := 0, write := count), in place: 0,
// -1 for null.
int RingBufferCompact(RingBuffer* ring);
// Compacts, then grows by `need`, or more where the limit allows: by the
// grow step and at least to twice the capacity. 0, or -1 when memory fails
// or `need` more would pass the limit (the ring is then unchanged).
int RingBufferGrow(RingBuffer* ring, int need);
// Makes sure `length` bytes are free, growing by at least `minimumStep`.
int RingBufferEnsureFree(RingBuffer* ring, int length, int minimumStep);
int RingBufferFreeSpace(const RingBuffer* ring);

// The byte n past the read offset, null when fewer than n bytes are held;
// *run := the held bytes from there that lie in one piece.
std::uint8_t* RingBufferPeek(RingBuffer* ring, std::uint32_t* run, int n);
// Drops n bytes from the front; nothing when fewer are held.
void RingBufferConsume(RingBuffer* ring, int n);
// Copies `length` held bytes from n past the read offset without taking
// them: length, or 0 when fewer than n + length bytes are held.
int RingBufferCopyOut(const RingBuffer* ring, int n, std::uint8_t* dst, int length);
// The write position; *run := the free bytes from there in one piece.
std::uint8_t* RingBufferWritable(RingBuffer* ring, int* run);
// Counts `length` bytes written at the write position as held; nothing when
// fewer bytes are free.
void RingBufferCommit(RingBuffer* ring, int length);
// Removes the last n bytes written; nothing when fewer are held.
void RingBufferTrimEnd(RingBuffer* ring, int n);
// Copies `length` bytes to n past the write position without committing
// them: length, or 0 when fewer than n + length bytes are free.
int RingBufferCopyIn(RingBuffer* ring, int n, const std::uint8_t* src, int length);

// Appends, growing first when the free space is short: 1, 4, length; -1
// when the ring cannot grow (or, for a block, src is null or length <= 0).
// Appends so that the held bytes lie in one piece from the read offset (for
// a reader that scans them as one run): they are moved to the front only
// when the bytes after them are too few for the block, so a ring read as
// fast as it fills is not copied on every append. length, or -1 as above.
int RingBufferAppendInOnePiece(RingBuffer* ring, const std::uint8_t* src, int length);
int RingBufferPutByte(RingBuffer* ring, std::uint8_t byte);
int RingBufferPutInt32(RingBuffer* ring, std::uint32_t raw);  // the 4 bytes as they lie in memory
int RingBufferPutBlock(RingBuffer* ring, const std::uint8_t* src, int length);

// 0..255, -1 when empty.
int RingBufferGetByte(RingBuffer* ring);
// The 4 bytes as they lie in memory into *raw: true, or false (nothing
// taken) when fewer than 4 are held. A value of all ones is a value.
bool RingBufferGetInt32(RingBuffer* ring, std::uint32_t* raw);
// Takes up to `length` bytes: the count taken.
int RingBufferGet(RingBuffer* ring, std::uint8_t* dst, int length);

// Between host and network (big-endian) order, both ways.
std::uint32_t HostToNetwork32(std::uint32_t value);
std::uint16_t HostToNetwork16(std::uint16_t value);

// Network-order helpers over the raw Put/Get.
int RingBufferPutUint32(RingBuffer* ring, std::uint32_t value);
bool RingBufferGetUint32(RingBuffer* ring, std::uint32_t* value);

}  // namespace kelvara::protocols
