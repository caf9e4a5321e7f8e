// The binary files of the older installation that the converter reads: the
// index "taskname" and one session file per task ("<n>.cfg"). Pure byte
// work, so that the readers can be fed anything (files, tests, the fuzzer).
//
// Index: 24-byte records, read while a whole record remains:
//   offset 0  i32 little-endian  task number n (the file is "<n>.cfg")
//   offset 4  char[20]           task name, NUL-terminated when shorter
//
// Session file: blocks, each a 6-byte header and its data:
//   offset 0  u16 little-endian  data length L
//   offset 2  u8                 block id (CfgBlockId)
//   offset 3  u8                 sum of the L data bytes modulo 256
//   offset 4  u8                 XOR of the L data bytes
//   offset 5  u8                 0
// Blocks stand in any order; the first block of an id is the one read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaro {

inline constexpr std::size_t kTaskIndexRecordSize = 24;
inline constexpr std::size_t kTaskIndexNameSize = 20;
inline constexpr std::size_t kCfgBlockHeaderSize = 6;
// The task-name block holds at most 260 bytes with its NUL; stored without.
inline constexpr std::size_t kCfgTaskNameMax = 259;

enum CfgBlockId : std::uint8_t {
    kCfgTaskName = 0,     // text, no NUL
    kCfgRecord = 1,       // the first 368 bytes of SessionParams
    kCfgKeyBindings = 2,  // FuncKeyRecords, 44 bytes each
};

struct TaskIndexRecord {
    std::int32_t number;
    std::string name;  // up to its NUL, never more than 20 bytes
};

// Every whole record of an index file; a short tail is left out.
std::vector<TaskIndexRecord> ParseTaskIndex(std::string_view file);

// The first block of `id`: its data is copied into buffer and its length
// returned. 0 when there is none, when its length exceeds size or the bytes
// left in the file, or when its sums do not match (an empty block has sums
// 0 and 0, and also gives 0).
std::size_t ReadCfgBlock(std::string_view file, std::uint8_t id, void* buffer, std::size_t size);

// One block, header and data. Its length must fit 16 bits.
std::string MakeCfgBlock(std::uint8_t id, std::string_view data);

// The file with every block of `id` dropped and the new block appended;
// the other blocks keep their order. A tail too short for its block is
// dropped as well.
std::string ReplaceCfgBlock(std::string_view file, std::uint8_t id, std::string_view data);

}  // namespace Tessaro
