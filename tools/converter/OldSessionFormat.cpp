/*
 * Reads and writes the older installation's binary index and session files as plain byte strings.
 * ParseTaskIndex cuts the index into fixed-size records. CfgBlockWalker steps through a session
 * file's length-prefixed blocks. ReadCfgBlock and ReplaceCfgBlock both use the walker, so both
 * stop at the first truncated block. MakeCfgBlock builds each block's header, with checksums from
 * ChecksumsOf.
 */
#include "tools/converter/OldSessionFormat.h"

#include <cstring>

namespace Tessaro {
namespace {

std::uint8_t ByteAt(std::string_view bytes, std::size_t offset) { return static_cast<std::uint8_t>(bytes[offset]); }

struct CfgBlockView {
    std::uint8_t id;
    std::uint8_t sum;
    std::uint8_t exclusiveOr;
    std::string_view data;
};

struct CfgChecksums {
    std::uint8_t sum = 0;
    std::uint8_t exclusiveOr = 0;
};

// Both sums wrap modulo 256, so empty data gives 0 and 0.
CfgChecksums ChecksumsOf(std::string_view data) {
    CfgChecksums sums;
    for (char c : data) {
        sums.sum = static_cast<std::uint8_t>(sums.sum + static_cast<std::uint8_t>(c));
        sums.exclusiveOr = static_cast<std::uint8_t>(sums.exclusiveOr ^ static_cast<std::uint8_t>(c));
    }
    return sums;
}

// Walks the blocks of a file in order; a header or data that runs past the
// end ends the walk.
class CfgBlockWalker {
public:
    explicit CfgBlockWalker(std::string_view file) : file_(file) {}

    bool Next(CfgBlockView& block) {
        // offset_ never passes the file size, so the subtraction cannot wrap. A false return
        // leaves offset_ unchanged, so later calls also return false.
        if (file_.size() - offset_ < kCfgBlockHeaderSize) return false;
        // The length is little-endian: bytes 0x10 then 0x01 give 272.
        const std::size_t length = ByteAt(file_, offset_) | (static_cast<std::size_t>(ByteAt(file_, offset_ + 1)) << 8);
        block.id = ByteAt(file_, offset_ + 2);
        block.sum = ByteAt(file_, offset_ + 3);
        block.exclusiveOr = ByteAt(file_, offset_ + 4);
        const std::size_t dataStart = offset_ + kCfgBlockHeaderSize;
        // The check compares against the bytes left, never adding length to an offset.
        if (file_.size() - dataStart < length) return false;
        block.data = file_.substr(dataStart, length);
        offset_ = dataStart + length;
        return true;
    }

private:
    std::string_view file_;
    std::size_t offset_ = 0;
};

}  // namespace

std::vector<TaskIndexRecord> ParseTaskIndex(std::string_view file) {
    std::vector<TaskIndexRecord> records;
    // The loop stops once fewer than 24 bytes remain after offset.
    for (std::size_t offset = 0; file.size() - offset >= kTaskIndexRecordSize; offset += kTaskIndexRecordSize) {
        const std::uint32_t number = ByteAt(file, offset) | (static_cast<std::uint32_t>(ByteAt(file, offset + 1)) << 8) |
                                     (static_cast<std::uint32_t>(ByteAt(file, offset + 2)) << 16) |
                                     (static_cast<std::uint32_t>(ByteAt(file, offset + 3)) << 24);
        // The name field need not hold a NUL: it is read within its 20 bytes.
        const std::string_view field = file.substr(offset + 4, kTaskIndexNameSize);
        // With no NUL, end is npos, and the substr below keeps all 20 bytes.
        const std::size_t end = field.find('\0');
        // The unsigned word is reinterpreted as signed: 0xFFFFFFFF becomes -1.
        records.push_back({static_cast<std::int32_t>(number), std::string(field.substr(0, end))});
    }
    return records;
}

std::size_t ReadCfgBlock(std::string_view file, std::uint8_t id, void* buffer, std::size_t size) {
    CfgBlockWalker walker(file);
    CfgBlockView block{};
    while (walker.Next(block)) {
        if (block.id != id) continue;
        // Only the first block of id is judged; a later block with the same id is never tried.
        if (block.data.size() > size || buffer == nullptr) return 0;
        const CfgChecksums sums = ChecksumsOf(block.data);
        if (sums.sum != block.sum || sums.exclusiveOr != block.exclusiveOr) return 0;
        // An empty block copies nothing and returns 0, indistinguishable from failure.
        if (!block.data.empty()) std::memcpy(buffer, block.data.data(), block.data.size());
        return block.data.size();
    }
    return 0;
}

std::string MakeCfgBlock(std::uint8_t id, std::string_view data) {
    const CfgChecksums sums = ChecksumsOf(data);
    std::string block;
    block.reserve(kCfgBlockHeaderSize + data.size());
    // The length is truncated to 16 bits, so data longer than 0xFFFF would write a wrong length.
    block += static_cast<char>(data.size() & 0xFF);
    block += static_cast<char>((data.size() >> 8) & 0xFF);
    block += static_cast<char>(id);
    block += static_cast<char>(sums.sum);
    block += static_cast<char>(sums.exclusiveOr);
    block += '\0';
    block.append(data);
    return block;
}

std::string ReplaceCfgBlock(std::string_view file, std::uint8_t id, std::string_view data) {
    std::string kept;
    CfgBlockWalker walker(file);
    CfgBlockView block{};
    while (walker.Next(block)) {
        if (block.id == id) continue;
        // Kept as they stand, sums included: a block of another id is not
        // ours to mend.
        std::string copy = MakeCfgBlock(block.id, block.data);
        // The stored sums replace the recomputed ones, so a block with bad sums stays bad for
        // ReadCfgBlock.
        copy[3] = static_cast<char>(block.sum);
        copy[4] = static_cast<char>(block.exclusiveOr);
        kept += copy;
    }
    // The new block always goes last, after every kept block.
    kept += MakeCfgBlock(id, data);
    return kept;
}

}  // namespace Tessaro
