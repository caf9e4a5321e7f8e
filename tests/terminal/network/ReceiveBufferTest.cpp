// The wiring root's receive buffer: one room (received and plain bytes) for
// every hand-over of a link, and a room of its own for a hand-over that
// arrives while the first is still being read.
#include <gtest/gtest.h>

#include "terminal/app/TerminalWiring.h"

namespace kelvara::app {
namespace {

TEST(ReceiveBuffer, EveryHandOverReusesTheOneBuffer) {
    ReceiveBuffer buffer;
    std::uint8_t* first = nullptr;
    {
        ReceiveBuffer::Lease lease = buffer.Take();
        first = lease.data();
        ASSERT_NE(first, nullptr);
        first[ReceiveBuffer::kSize - 1] = 7;  // the whole size is there to write
    }
    ReceiveBuffer::Lease again = buffer.Take();
    EXPECT_EQ(again.data(), first);
}

TEST(ReceiveBuffer, ThePlainBytesKeepTheirRoomBetweenHandOvers) {
    ReceiveBuffer buffer;
    const std::uint8_t* room = nullptr;
    {
        ReceiveBuffer::Lease lease = buffer.Take();
        lease.plain().assign(4096, 'p');
        room = lease.plain().data();
    }
    ReceiveBuffer::Lease again = buffer.Take();
    EXPECT_EQ(again.plain().data(), room) << "a receive does not allocate once the room has its size";
}

TEST(ReceiveBuffer, AHandOverInsideAnotherGetsABufferOfItsOwn) {
    ReceiveBuffer buffer;
    ReceiveBuffer::Lease outer = buffer.Take();
    outer.data()[0] = 'o';
    outer.plain().assign({'o', 'u', 't'});
    std::uint8_t* shared = outer.data();
    {
        ReceiveBuffer::Lease inner = buffer.Take();
        ASSERT_NE(inner.data(), nullptr);
        EXPECT_NE(inner.data(), shared);
        EXPECT_NE(&inner.plain(), &outer.plain());
        inner.data()[0] = 'i';
        inner.plain().assign({'i', 'n'});
    }
    EXPECT_EQ(outer.data()[0], 'o');
    EXPECT_EQ(outer.plain(), (std::vector<std::uint8_t>{'o', 'u', 't'})) << "the plain bytes being read stay";
    // The nested lease's end gave nothing back that the outer one holds.
    ReceiveBuffer::Lease second = buffer.Take();
    EXPECT_NE(second.data(), shared);
}

}  // namespace
}  // namespace kelvara::app
