// Keyboard encoding: a key word from the window's keyboard translation
// becomes the bytes the host receives, by emulation type, keypad and cursor
// mode, user bindings, the serial-line shortcuts and the local hot keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvara::engine {

struct Engine;

// Loads the session's user key bindings (settings kind 2) into the key
// binding table (unless loadBindings is false: the table is kept as it is),
// sets the hot keys and builds the key map from the built-in table.
void BuildKeyMap(Engine& engine, bool loadBindings = true);

// Encodes one key word and sends it; returns the send result, 0 when nothing
// was sent.
int TranslateKeyToHost(Engine& engine, std::uint16_t key);

// Sends a user or table sequence. A leading C1 byte (0x81..0x9F) is folded
// to ESC + (byte - 0x40) unless the emulation is vt400 8-bit. The result is
// cut to the 50-byte send buffer. Returns the send result, 0 for nothing.
constexpr int kKeySendBufferSize = 50;
int SendUserKeyString(Engine& engine, const std::uint8_t* bytes, int length);

// "[s_|c_|a_]name=value" (prefix letter in either case): binds the named key
// with the modifier to value. Returns 1 when a binding was stored, else 0.
int ParseUserKeyDefinition(Engine& engine, const char* text);

// The prefix ("s_", "c_" or "a_", the first modifier set in that order) and
// the name of the key; false when the key code has no name.
bool FormatUserKeyName(std::uint16_t key, std::string& out);

// A double-byte character typed through an input method (key word with
// 0x8000, GB code) in the session's communication code. Writes up to 3 bytes;
// returns the length, or -1 for an unknown code or a character outside the
// 94 x 94 set in cnc mode.
constexpr int kWideCharMaxBytes = 3;
int EncodeWideChar(const Engine& engine, std::uint16_t key, std::uint8_t* out);

}  // namespace kelvara::engine
