// Passbook and receipt printers on an aux port (see Passbook.cpp).
#pragma once

namespace kelvara::engine {

struct RoadEngine;

// Status requests of the screen print before it goes on without an answer.
constexpr int kPassbookStatusPolls = 200;
constexpr int kPassbookGlyphModePauseMs = 3000;

// 0 once ESC r P has come from the printer's port, 1 when a read gave
// nothing first.
int PollPassbookStatus(RoadEngine& engine);
void PrintScreenPassbook(RoadEngine& engine);

}  // namespace kelvara::engine
