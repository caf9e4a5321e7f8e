// The packet layer: the framing of a packet, reads of short, over-long and
// corrupted packets, bignum fields, and the ring buffer against a plain byte
// queue. The check bytes come from the crypto library's Crc32.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "crypto/Crc32.h"
#include "platform/MessageBox.h"
#include "terminal/protocols/SshPacket.h"

namespace kelvara::protocols {
namespace {

// Copies all count bytes of the wire ring from offset 0 into a string.
std::string WireBytes(SshPacket* packet) {
    std::string out(static_cast<std::size_t>(packet->wire->count), '\0');
    RingBufferCopyOut(packet->wire, 0, reinterpret_cast<std::uint8_t*>(&out[0]), packet->wire->count);
    return out;
}

// Most significant byte first.
std::string Be32(std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// Puts the bytes on the packet's wire ring as if they had just been received.
void AppendWire(SshPacket* packet, const std::string& bytes) {
    RingBufferPutBlock(packet->wire, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       static_cast<int>(bytes.size()));
}

// A framed packet under "none": length, type, data, CRC.
std::string Frame(int type, const std::string& data) {
    std::string body(1, static_cast<char>(type));
    body += data;
    const std::uint32_t crc =
        crypto::Crc32(reinterpret_cast<const std::uint8_t*>(body.data()), static_cast<std::uint32_t>(body.size()));
    // The length counts the type byte, the data and the 4 check bytes, and the CRC covers only the
    // type and data. Frame(14, "") gives length 5, the byte 0E, then the CRC of that one byte.
    return Be32(static_cast<std::uint32_t>(body.size() + 4)) + body + Be32(crc);
}

// Each test gets a packet and a recording sink installed for the test. scope_ is built after
// boxes, and the destructor frees the packet.
class SshPacketTest : public ::testing::Test {
protected:
    SshPacketTest() : scope_(&boxes) {}
    ~SshPacketTest() override { SshPacketFree(packet); }
    platform::RecordingMessageSink boxes;
    platform::ScopedMessageSink scope_;
    // 1024 does not cap what the packet reads: LargestPacketReadsWhole reads 262144 bytes through
    // it.
    SshPacket* packet = SshPacketNew(1024);
};

TEST_F(SshPacketTest, EmptySuccessMessageIsLengthFiveTypeAndCheck) {
    ASSERT_EQ(SshPacketStart(packet, 14), 0);
    ASSERT_EQ(SshPacketSend(packet), 0);
    // The written literal and Frame's computed CRC must agree, which ties the packet layer to
    // crypto::Crc32.
    EXPECT_EQ(WireBytes(packet), std::string("\x00\x00\x00\x05\x0E", 5) + Be32(0xE7B82D07u));
    EXPECT_EQ(Frame(14, ""), WireBytes(packet));
}

TEST_F(SshPacketTest, SentPacketReadsBack) {
    SshPacketStart(packet, 17);
    RingBufferPutUint32(packet->payload, 3);
    RingBufferPutBlock(packet->payload, reinterpret_cast<const std::uint8_t*>("abc"), 3);
    ASSERT_EQ(SshPacketSend(packet), 0);
    const std::string wire = WireBytes(packet);
    EXPECT_EQ(wire, Frame(17, Be32(3) + "abc"));

    // A reader created with 16 still reads the packet. Afterwards its payload holds the data after
    // the type, and its wire is empty.
    SshPacket* reader = SshPacketNew(16);
    AppendWire(reader, wire);
    int type = -1;
    ASSERT_EQ(SshPacketRead(reader, &type), kSshReadComplete);
    EXPECT_EQ(type, 17);
    std::uint32_t n = 0;
    ASSERT_TRUE(RingBufferGetUint32(reader->payload, &n));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(reader->payload->count, 3);
    EXPECT_EQ(reader->wire->count, 0);
    SshPacketFree(reader);
}

TEST_F(SshPacketTest, IncompletePacketsTakeNothing) {
    const std::string whole = Frame(17, Be32(1) + "x");
    // Frame(17, Be32(1) + "x") is 14 bytes. Every prefix from 0 to 13 bytes reads as incomplete,
    // leaves the wire untouched and shows no box.
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        RingBufferReset(packet->wire);
        AppendWire(packet, whole.substr(0, cut));
        int type = -1;
        ASSERT_EQ(SshPacketRead(packet, &type), kSshReadIncomplete) << cut;
        ASSERT_EQ(packet->wire->count, static_cast<int>(cut));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(SshPacketTest, TypeZeroIsACompletePacketNotAnIncompleteOne) {
    AppendWire(packet, Frame(0, ""));
    int type = -1;
    // Type 0 comes back as a complete packet, so a type of 0 does not mean "incomplete".
    EXPECT_EQ(SshPacketRead(packet, &type), kSshReadComplete);
    EXPECT_EQ(type, 0);
}

TEST_F(SshPacketTest, LengthsOutsideFiveTo262144AreRefusedAndLeftOnTheWire) {
    struct Case {
        std::uint32_t length;
        const char* box;
    };
    const Case cases[] = {
        {0, "Bad packet length 0."},           {1, "Bad packet length 1."},
        {4, "Bad packet length 4."},           {262145, "Bad packet length 262145."},
        {0xFFFFFFFFu, "Bad packet length 4294967295."},
    };
    for (const Case& c : cases) {
        boxes.Clear();
        RingBufferReset(packet->wire);
        // The 4-byte length plus 8 filler bytes put 12 bytes on the wire, and all 12 are still
        // there after the error.
        AppendWire(packet, Be32(c.length) + std::string(8, 'x'));
        int type = -1;
        std::string fault;
        // The fault comes back as text for the caller rather than as a box.
        EXPECT_EQ(SshPacketRead(packet, &type, &fault), kSshReadError) << c.length;
        EXPECT_EQ(fault, c.box);
        EXPECT_TRUE(boxes.Boxes().empty()) << "the caller shows the box once its session has ended";
        EXPECT_EQ(packet->wire->count, 12);
    }
    // Length 5 is the smallest packet: the type and the check.
    RingBufferReset(packet->wire);
    AppendWire(packet, Frame(32, ""));
    int type = -1;
    EXPECT_EQ(SshPacketRead(packet, &type), kSshReadComplete);
}

TEST_F(SshPacketTest, LargestPacketReadsWhole) {
    // 262139 data bytes plus the type byte and 4 check bytes give length 262144, exactly the upper
    // bound.
    const std::string data(262144 - 5, 'q');
    AppendWire(packet, Frame(17, data));
    int type = -1;
    ASSERT_EQ(SshPacketRead(packet, &type), kSshReadComplete);
    EXPECT_EQ(packet->payload->count, static_cast<int>(data.size()));
}

TEST_F(SshPacketTest, CorruptedCheckBytesAreReported) {
    std::string wire = Frame(17, Be32(1) + "x");
    // Flipping the low bit of the last CRC byte is enough to be caught.
    wire.back() = static_cast<char>(wire.back() ^ 1);
    AppendWire(packet, wire);
    int type = -1;
    std::string fault;
    EXPECT_EQ(SshPacketRead(packet, &type, &fault), kSshReadError);
    EXPECT_EQ(fault, "Corrupted check bytes on input.");
}

TEST_F(SshPacketTest, AesPacketWithoutContextIsNeitherSentNorRead) {
    // With AES chosen but no context set up, sending returns -1 and reading reports the cipher's
    // error.
    packet->cipher = FindCipher(kCipherAes128Cfb);
    SshPacketStart(packet, 14);
    EXPECT_EQ(SshPacketSend(packet), -1);
    AppendWire(packet, Frame(14, ""));
    int type = -1;
    std::string fault;
    EXPECT_EQ(SshPacketRead(packet, &type, &fault), kSshReadError);
    EXPECT_NE(fault.find("orda_aes128_cfb encription error"), std::string::npos);
}

TEST_F(SshPacketTest, BignumFieldsRoundTripAndRefuseCutOrHugeOnes) {
    BIGNUM* value = BN_new();
    BN_set_word(value, 0x10001);
    RingBuffer* ring = RingBufferNew(4, 4);
    // 0x10001 has 17 bits, so the field is the bit count 00 11 followed by 3 bytes 01 00 01. The
    // 4-byte ring grows to hold all 5.
    ASSERT_EQ(SshPutBignum(ring, value), 0);
    std::uint8_t bytes[5] = {};
    RingBufferCopyOut(ring, 0, bytes, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 5), std::string("\x00\x11\x01\x00\x01", 5));
    BIGNUM* back = BN_new();
    ASSERT_EQ(SshGetBignum(ring, back), 0);
    EXPECT_EQ(BN_cmp(back, value), 0);
    // Reading the field back consumes all 5 bytes.
    EXPECT_EQ(ring->count, 0);

    // 1024 bits announced, 10 bytes there: refused, nothing taken.
    const std::uint8_t cut[] = {0x04, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    RingBufferPutBlock(ring, cut, sizeof cut);
    // 0x0400 is 1024 bits, which is 128 bytes, and only 10 are present.
    EXPECT_EQ(SshGetBignum(ring, back), -1);
    EXPECT_EQ(ring->count, static_cast<int>(sizeof cut));
    EXPECT_EQ(boxes.Boxes().back().text, "rb_get_bn: input buffer too small 10 vs. 128");
    // One header byte alone.
    RingBufferReset(ring);
    RingBufferPutByte(ring, 4);
    // A single byte is not even a whole bit count.
    EXPECT_EQ(SshGetBignum(ring, back), -1);
    // The largest count a field can announce, 65535 bits, is 8192 bytes:
    // within what a field may hold, and refused here only as cut.
    RingBufferReset(ring);
    const std::uint8_t huge[] = {0xFF, 0xFF};
    RingBufferPutBlock(ring, huge, 2);
    EXPECT_EQ(SshGetBignum(ring, back), -1);
    // 65535 bits round up to 8192 bytes, and no bytes follow the count.
    EXPECT_EQ(boxes.Boxes().back().text, "rb_get_bn: input buffer too small 0 vs. 8192");
    BN_free(value);
    BN_free(back);
    RingBufferFree(ring);
}

// Space (0x20) is escaped, so "a b" becomes a, \x20, b: 6 characters. 0x80 becomes 4 characters,
// and zero bytes give 0 and an empty string.
TEST(FormatBytesForTrace, PrintablesAsTheyAreOthersAsHexEscapes) {
    char text[64];
    const std::uint8_t bytes[] = {0x61, 0x20, 0x62};
    EXPECT_EQ(FormatBytesForTrace(bytes, 3, text), 6);
    EXPECT_STREQ(text, "a\\x20b");
    const std::uint8_t high[] = {0x80};
    EXPECT_EQ(FormatBytesForTrace(high, 1, text), 4);
    EXPECT_STREQ(text, "\\x80");
    EXPECT_EQ(FormatBytesForTrace(bytes, 0, text), 0);
    EXPECT_STREQ(text, "");
}

// The cases fit capacity + max(capacity, growStep, need), capped at kRingBufferLimit and refused
// when capacity + need passes it. Worked: 16 + max(16, 4, 10) = 32, 16 + 100 = 116 and 16 + 40 =
// 56. The held byte does not count against need.
TEST(RingBuffer, GrowsGeometricallyUpToItsLimit) {
    struct Case {
        const char* what;
        int capacity;
        int growStep;
        int need;
        int grownTo;  // -1: refused, the ring unchanged
    };
    const Case cases[] = {
        {"a small shortfall doubles", 16, 4, 10, 32},
        {"a grow step larger than the ring", 16, 100, 1, 116},
        {"a need beyond doubling is met exactly", 16, 4, 40, 56},
        {"doubling stops at the limit", 12 << 20, 1024, 1, kRingBufferLimit},
        {"the last bytes up to the limit", kRingBufferLimit - 8, 1024, 8, kRingBufferLimit},
        {"a need past the limit", kRingBufferLimit - 8, 1024, 9, -1},
    };
    for (const Case& c : cases) {
        RingBuffer* ring = RingBufferNew(c.capacity, c.growStep);
        ASSERT_NE(ring, nullptr) << c.what;
        RingBufferPutByte(ring, 7);
        EXPECT_EQ(RingBufferGrow(ring, c.need), c.grownTo < 0 ? -1 : 0) << c.what;
        EXPECT_EQ(ring->capacity, c.grownTo < 0 ? c.capacity : c.grownTo) << c.what;
        EXPECT_EQ(ring->count, 1) << c.what;
        RingBufferFree(ring);
    }
}

TEST(RingBuffer, FillingByteByByteGrowsALogarithmicNumberOfTimes) {
    RingBuffer* ring = RingBufferNew(16, 4);
    int growths = 0;
    // Starting at 16 and doubling, 16 growths reach 1 << 20. The bound of 17 fails any growth that
    // adds only a fixed step.
    for (int i = 0; i < (1 << 20); ++i) {
        const int before = ring->capacity;
        ASSERT_EQ(RingBufferPutByte(ring, static_cast<std::uint8_t>(i)), 1);
        growths += ring->capacity != before;
    }
    EXPECT_EQ(ring->count, 1 << 20);
    EXPECT_LE(growths, 17);
    RingBufferFree(ring);
}

TEST(RingBuffer, ThirtyTwoBitReadReportsSuccessApartFromTheValue) {
    RingBuffer* ring = RingBufferNew(8, 8);
    std::uint32_t value = 7;
    // Three bytes are too few: the call returns false and the bytes stay held.
    RingBufferPutBlock(ring, reinterpret_cast<const std::uint8_t*>("\xFF\xFF\xFF"), 3);
    EXPECT_FALSE(RingBufferGetUint32(ring, &value));
    EXPECT_EQ(ring->count, 3);
    RingBufferPutByte(ring, 0xFF);
    // 0xFFFFFFFF is a valid value, so success has to come from the return, not from the value.
    ASSERT_TRUE(RingBufferGetUint32(ring, &value));
    EXPECT_EQ(value, 0xFFFFFFFFu);
    RingBufferFree(ring);
}

TEST(RingBuffer, OffsetAndLengthAreCheckedTogether) {
    RingBuffer* ring = RingBufferNew(8, 8);
    RingBufferPutBlock(ring, reinterpret_cast<const std::uint8_t*>("abcdef"), 6);
    std::uint8_t out[8] = {};
    // With 6 bytes held, offset 4 plus 2 fits, but 4 plus 3 and offset 7 both run past the held
    // bytes and copy nothing.
    EXPECT_EQ(RingBufferCopyOut(ring, 4, out, 2), 2);
    EXPECT_EQ(RingBufferCopyOut(ring, 4, out, 3), 0);
    EXPECT_EQ(RingBufferCopyOut(ring, 7, out, 1), 0);
    EXPECT_EQ(RingBufferCopyIn(ring, 1, out, 1), 1);
    EXPECT_EQ(RingBufferCopyIn(ring, 1, out, 2), 0);
    // Peeking at offset 7, past the 6 held bytes, gives null.
    EXPECT_EQ(RingBufferPeek(ring, nullptr, 7), nullptr);
    // Consuming or trimming 7 when 6 are held leaves the ring unchanged.
    RingBufferConsume(ring, 7);
    EXPECT_EQ(ring->count, 6);
    RingBufferTrimEnd(ring, 7);
    EXPECT_EQ(ring->count, 6);
    // Capacity 8 with 6 held leaves 2 free bytes, so committing 3 is refused.
    RingBufferCommit(ring, 3);
    EXPECT_EQ(ring->count, 6);
    RingBufferFree(ring);
}

TEST(RingBuffer, NeverGrowsPastItsLimit) {
    RingBuffer* ring = RingBufferNew(16, 16);
    // Growing a 16-byte ring by the whole limit would pass it, so the ring keeps its capacity, and
    // a ring asked to start above the limit is not created.
    EXPECT_EQ(RingBufferGrow(ring, kRingBufferLimit), -1);
    EXPECT_EQ(ring->capacity, 16);
    EXPECT_EQ(RingBufferNew(kRingBufferLimit + 1, 1), nullptr);
    RingBufferFree(ring);
}

// Random operations on a ring and on a plain queue of bytes: the ring holds
// what the queue holds after every step, across wraps, growth and
// compaction.
TEST(RingBuffer, BehavesLikeAByteQueue) {
    // A fixed seed keeps runs repeatable, and capacities of 1 to 12 with steps of 1 to 6 force
    // frequent wraps and growth.
    std::mt19937 random(1717);
    for (int trial = 0; trial < 40; ++trial) {
        RingBuffer* ring = RingBufferNew(1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 6));
        std::deque<std::uint8_t> model;
        std::uint8_t next = 0;
        for (int step = 0; step < 600; ++step) {
            // Nine operations, where 0 and 1 both put, so the ring tends to fill.
            const int op = static_cast<int>(random() % 9);
            const int n = static_cast<int>(random() % 9);
            switch (op) {
            case 0:
            case 1: {
                // n + 1 bytes, so a put is never empty; next wraps at 256 as a uint8_t.
                std::vector<std::uint8_t> block(static_cast<std::size_t>(n) + 1);
                for (auto& b : block) {
                    b = next++;
                }
                ASSERT_EQ(RingBufferPutBlock(ring, block.data(), static_cast<int>(block.size())),
                          static_cast<int>(block.size()));
                model.insert(model.end(), block.begin(), block.end());
                break;
            }
            case 2: {
                std::uint8_t out[9] = {};
                // Get takes at most what is held, and the taken bytes must match the front of the
                // model.
                const int taken = RingBufferGet(ring, out, n);
                ASSERT_EQ(taken, std::min<int>(n, static_cast<int>(model.size())));
                for (int k = 0; k < taken; ++k) {
                    ASSERT_EQ(out[k], model.front());
                    model.pop_front();
                }
                break;
            }
            case 3:
                RingBufferConsume(ring, n);
                // Consuming or trimming more than is held leaves the ring unchanged, so the model
                // changes only when n fits.
                if (n <= static_cast<int>(model.size())) {
                    model.erase(model.begin(), model.begin() + n);
                }
                break;
            case 4:
                RingBufferTrimEnd(ring, n);
                if (n <= static_cast<int>(model.size())) {
                    model.erase(model.end() - n, model.end());
                }
                break;
            case 5:
                // Compaction moves the held bytes so reading starts at offset 0.
                ASSERT_EQ(RingBufferCompact(ring), 0);
                ASSERT_EQ(ring->readOffset, 0);
                break;
            case 6: {
                // Write in place and commit, as the packet layer does.
                int run = 0;
                // Writable gives one contiguous free run; only as many bytes as the run allows (at
                // most n) are written and committed.
                std::uint8_t* at = RingBufferWritable(ring, &run);
                const int length = std::min(run, n);
                for (int k = 0; k < length; ++k) {
                    at[k] = next;
                    model.push_back(next++);
                }
                RingBufferCommit(ring, length);
                break;
            }
            case 7: {
                // As the SSH client takes the bytes off the socket: the held
                // bytes end up in one piece, moved only when the block
                // does not fit after them.
                std::vector<std::uint8_t> block(static_cast<std::size_t>(n) + 1);
                for (auto& b : block) {
                    b = next++;
                }
                // The no-move check applies only when bytes are already held and the block fits
                // between their end and the ring's end.
                const bool fitsAfterHeld = !model.empty() &&
                    ring->readOffset + ring->count + static_cast<int>(block.size()) <= ring->capacity;
                const int readOffset = ring->readOffset;
                const std::uint8_t* data = ring->data;
                ASSERT_EQ(RingBufferAppendInOnePiece(ring, block.data(), static_cast<int>(block.size())),
                          static_cast<int>(block.size()));
                model.insert(model.end(), block.begin(), block.end());
                std::uint32_t run = 0;
                // Peeking at offset 0 must report a single run covering every held byte.
                ASSERT_NE(RingBufferPeek(ring, &run, 0), nullptr);
                ASSERT_EQ(run, model.size()) << "the held bytes are one piece";
                if (fitsAfterHeld) {
                    ASSERT_EQ(ring->readOffset, readOffset) << "nothing moved";
                    ASSERT_EQ(ring->data, data);
                }
                break;
            }
            default: {
                std::uint32_t run = 0;
                // Peeks at offset min(n, held). An offset equal to the held count still returns
                // non-null, and each byte in the run must match the model from that offset.
                const std::uint8_t* at = RingBufferPeek(ring, &run, std::min<int>(n, static_cast<int>(model.size())));
                ASSERT_NE(at, nullptr);
                for (std::uint32_t k = 0; k < run; ++k) {
                    ASSERT_EQ(at[k], model[std::min<std::size_t>(n, model.size()) + k]);
                }
                break;
            }
            }
            // After every operation: the count matches the model, fits the capacity, and the write
            // offset sits count bytes past the read offset, wrapped.
            ASSERT_EQ(ring->count, static_cast<int>(model.size()));
            ASSERT_LE(ring->count, ring->capacity);
            ASSERT_EQ(ring->writeOffset, (ring->readOffset + ring->count) % ring->capacity);
            // Sized one past the model, so the buffer is never empty even when nothing is held.
            std::vector<std::uint8_t> held(model.size() + 1);
            if (!model.empty()) {
                ASSERT_EQ(RingBufferCopyOut(ring, 0, held.data(), static_cast<int>(model.size())),
                          static_cast<int>(model.size()));
                ASSERT_TRUE(std::equal(model.begin(), model.end(), held.begin()));
            }
        }
        RingBufferFree(ring);
    }
}

}  // namespace
}  // namespace kelvara::protocols
