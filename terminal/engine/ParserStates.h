// The escape states behind ESC and CSI, the device-control strings, and the
// parameter collection they share (used inside the parser files only).
#pragma once

#include <cstdint>

#include "terminal/engine/Engine.h"

namespace kelvara::engine {

// Parameter collection: a digit into the current parameter (16-bit, wraps);
// a separator to the next one. The 20th separator abandons the sequence
// (NextParameter returns false and the state is ground).
void CollectDigit(Engine& engine, std::uint8_t byte);
bool NextParameter(Engine& engine);
// Digit or separator: collected, returns true.
bool CollectParameterByte(Engine& engine, std::uint8_t byte);

// States entered from ESC.
void EscSpaceState(Engine& engine, std::uint8_t byte);
void EscBangState(Engine& engine, std::uint8_t byte);
void EscHashState(Engine& engine, std::uint8_t byte);
void EscPercentState(Engine& engine, std::uint8_t byte);
void EscQueryState(Engine& engine, std::uint8_t byte);
void EscZState(Engine& engine, std::uint8_t byte);
void EscBracketState(Engine& engine, std::uint8_t byte);

// Device-control strings (DCS / ESC P).
void EnterDcs(Engine& engine, std::uint8_t byte);

}  // namespace kelvara::engine
