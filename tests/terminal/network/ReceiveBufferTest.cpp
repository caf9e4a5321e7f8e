// The wiring root's receive buffer: one buffer for every hand-over of a
// link, and a buffer of its own for a hand-over that arrives while the
// first is still being read.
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

TEST(ReceiveBuffer, AHandOverInsideAnotherGetsABufferOfItsOwn) {
    ReceiveBuffer buffer;
    ReceiveBuffer::Lease outer = buffer.Take();
    outer.data()[0] = 'o';
    std::uint8_t* shared = outer.data();
    {
        ReceiveBuffer::Lease inner = buffer.Take();
        ASSERT_NE(inner.data(), nullptr);
        EXPECT_NE(inner.data(), shared);
        inner.data()[0] = 'i';
    }
    EXPECT_EQ(outer.data()[0], 'o');
    // The nested lease's end gave nothing back that the outer one holds.
    ReceiveBuffer::Lease second = buffer.Take();
    EXPECT_NE(second.data(), shared);
}

}  // namespace
}  // namespace kelvara::app
