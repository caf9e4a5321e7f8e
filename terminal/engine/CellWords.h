// Whole runs of cells handled as 64-bit words: four 6-byte cells are three
// words, so a fill or a scan over a row takes three operations per four
// cells instead of one field at a time. Both give exactly what the
// cell-by-cell loops give.
#pragma once

#include <cstdint>

#include "terminal/engine/ScreenCell.h"

namespace kelvara::engine {

// Every cell of the run gets `code` and `attribute`, beside the bits of its
// old attribute named by `keptBits` (selection marks stay as they are).
void FillCellRun(ScreenCell* cells, int count, std::uint16_t code, std::uint16_t attribute, std::uint16_t keptBits);

// Cell k of the run gets the code `set | bytes[k]` and `attribute`, beside
// the bits of its old attribute named by `keptBits` (selection marks stay).
void WriteByteCells(ScreenCell* cells, const std::uint8_t* bytes, int count, std::uint16_t set,
                    std::uint16_t attribute, std::uint16_t keptBits);

// Every cell of the run becomes `cell`, selection marks included.
void SetCellRun(ScreenCell* cells, int count, const ScreenCell& cell);

// The OR of the attributes of the run.
std::uint16_t OrOfAttributes(const ScreenCell* cells, int count);

}  // namespace kelvara::engine
