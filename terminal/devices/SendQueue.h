// Bytes for the host that the socket has not taken yet, oldest first. The
// TCP units fill it on the UI thread and a connection's sender drains it;
// the caller holds the lock and checks the bound before appending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kelvara::devices {

class SendQueue {
public:
    bool Empty() const { return Size() == 0; }
    std::size_t Size() const { return bytes_.size() - head_; }
    const std::uint8_t* Data() const { return bytes_.data() + head_; }

    void Append(const std::uint8_t* data, std::size_t count) { bytes_.insert(bytes_.end(), data, data + count); }

    // Drops the first `count` bytes (they went out).
    void Consume(std::size_t count) {
        head_ += count < Size() ? count : Size();
        if (head_ == bytes_.size()) {
            Clear();
        } else if (head_ >= kCompactFrom && head_ * 2 >= bytes_.size()) {
            // Moves the rest to the front once the sent part is the larger,
            // so a long drain copies each byte a bounded number of times.
            std::memmove(bytes_.data(), bytes_.data() + head_, Size());
            bytes_.resize(Size());
            head_ = 0;
        }
    }

    void Clear() {
        bytes_.clear();
        bytes_.shrink_to_fit();  // a large paste does not keep its memory for the session
        head_ = 0;
    }

private:
    static constexpr std::size_t kCompactFrom = 64 * 1024;
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;
};

}  // namespace kelvara::devices
