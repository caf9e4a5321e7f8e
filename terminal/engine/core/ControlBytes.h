// The C0 and C1 control bytes the engine names, under their ASCII and
// ECMA-48 mnemonics. The one home for them: the parser, the replies, the
// printer commands, the passbook, the PIN pads and the keyboard all say ESC
// and CR with these.
#pragma once

#include <cstdint>

namespace kelvara::engine {

constexpr std::uint8_t NUL = 0x00;
constexpr std::uint8_t SOH = 0x01;
constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ETX = 0x03;
constexpr std::uint8_t BS = 0x08;
constexpr std::uint8_t LF = 0x0A;
constexpr std::uint8_t FF = 0x0C;
constexpr std::uint8_t CR = 0x0D;
constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t FS = 0x1C;
constexpr std::uint8_t GS = 0x1D;
constexpr std::uint8_t DEL = 0x7F;
constexpr std::uint8_t CSI = 0x9B;  // the 8-bit form of ESC [

}  // namespace kelvara::engine
