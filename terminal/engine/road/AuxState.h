// State of the aux ports and PIN pads that the engine keeps beside the host
// road: the pass-through matcher, the PIN-pad collection ring and the
// bookkeeping of the aux escape actions. The current port and the mode
// flags live in HostRoadState (currentAuxPort, auxModeFlags).
#pragma once

#include <cstdint>

namespace kelvara::engine {

struct DeviceMatchNode;

// No aux port is open: its own value, never a COM unit.
constexpr int kNoAuxPort = -1;
constexpr int kAuxPortCount = 6;   // COM units 0..5
constexpr int kAuxDeviceCount = 4; // devices 1..4

// AuxModeFlags bits.
constexpr std::uint32_t kAuxFrame80 = 0x01;     // 0x80 byte 0x81 frames
constexpr std::uint32_t kAuxCollect = 0x02;     // collect until CR or ETX
constexpr std::uint32_t kAuxEndOnCr = 0x04;     // transparent mode ends after CR or ETX went out
constexpr std::uint32_t kAuxFrameStx = 0x08;    // STX byte ETX frames
constexpr std::uint32_t kAuxCollectLength = 0x10;  // profile 11: collect to a length, then "t"

constexpr int kDeviceMatchHeldLimit = 30;
constexpr int kPinpadRingSize = 1024;

// One matcher over a constant trie (aux pass-through; the printer command
// recogniser has the same form).
struct DeviceMatchState {
    const DeviceMatchNode* node = nullptr;  // null: start again at the root
    std::uint8_t held[kDeviceMatchHeldLimit] = {};
    int heldCount = 0;
    std::uint8_t lastByte = 0;
};

// The print settings that printing redirected to an aux port replaces, kept
// until the print job that ends the redirection gives them back.
struct RedirectedPrintSettings {
    bool active = false;
    std::uint8_t printerPort = 0;
    std::uint8_t printerType = 0;
    std::uint8_t printerUseTerminalFonts = 0;
    std::uint8_t printMode = 0;
};

struct AuxState {
    DeviceMatchState matcher;
    std::uint8_t pendingRoute = 0;   // a route waits (0x7C and ESC [ / 5 1 l end it)
    std::uint8_t auxRequest = 0;     // the host asked for the aux device (profile 15)
    int lastDevice = 0;              // 1..4, 0 none yet
    int latchedLength = 0;           // profile 11 collection length, 0 none latched
    std::uint8_t savedRow = 0, savedColumn = 0;  // ESC z I
    RedirectedPrintSettings redirectedPrint;
    // PIN-pad input: the replies are collected here; when it is full the
    // oldest byte gives way.
    std::uint8_t ring[kPinpadRingSize] = {};
    int ringCount = 0;
};

}  // namespace kelvara::engine
