// Starting values of a SessionParams record: the base defaults, and the
// twenty host profiles that change some fields and preset function keys.
#pragma once

#include <cstdint>
#include <functional>

struct SessionParams;
struct KeyBindingTable;

// Zeroes all 512 bytes and sets the base defaults; nothing for null.
void SetSessionRecordDefaults(SessionParams* record);

// Writes the bindings of the session being set up (the "Function Keys"
// section of that session's file); returns false when the save failed.
using SaveKeyBindingsFn = std::function<bool()>;

// Base defaults, then profile `profile` (kept in UserVersion): frees the
// preset keys of `table` and stores the profile's bindings; the profiles
// that keep their bindings in the session file call `save` (when given).
void ApplyProfileDefaults(SessionParams* record, std::uint32_t profile, KeyBindingTable& table,
                          const SaveKeyBindingsFn& save);
// The same on the process-wide key-binding table.
void ApplyProfileDefaults(SessionParams* record, std::uint32_t profile, const SaveKeyBindingsFn& save);
