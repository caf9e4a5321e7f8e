// The key-binding table: for one session, the byte sequences that user
// defined keys send to the host. One flat process-wide table of fixed-size
// records that the engine, the function-key pages and the file code share.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct FuncKeyRecord {
    static constexpr std::size_t kMaxSequence = 41;
    std::uint16_t key;     // key word; 0 = free record
    std::uint8_t length;   // 0..41
    std::uint8_t bytes[kMaxSequence];  // not NUL-terminated
};

struct KeyBindingTable {
    static constexpr std::size_t kRecordCount = 50;
    FuncKeyRecord records[kRecordCount];
};
#pragma pack(pop)

static_assert(sizeof(FuncKeyRecord) == 44, "FuncKeyRecord is 44 bytes");
static_assert(sizeof(KeyBindingTable) == 2200, "KeyBindingTable is 2200 bytes");

// The process-wide table (zero at start).
KeyBindingTable* GetKeyBindingTable();

// The operations work on a given table; the forms without one use the
// process-wide table.
FuncKeyRecord* FindKeyBinding(KeyBindingTable& table, std::uint16_t key);
FuncKeyRecord* FindKeyBinding(std::uint16_t key);

// The highest-numbered free record (key word 0), or null when all 50 hold
// keys: the record the manager's key page fills for a key not yet bound.
FuncKeyRecord* FindLastFreeKeyBinding(KeyBindingTable& table);

// Binds key to the sequence: its own record is reused, else the first free
// one. Returns false, storing nothing, for a length of 0 or above 41, or
// when all 50 records hold other keys.
bool SetKeyBinding(KeyBindingTable& table, std::uint16_t key, std::size_t length, const void* bytes);
bool SetKeyBinding(std::uint16_t key, std::size_t length, const void* bytes);

// Frees the key's record; returns it, or null when the key was not bound.
FuncKeyRecord* ClearKeyBinding(KeyBindingTable& table, std::uint16_t key);
FuncKeyRecord* ClearKeyBinding(std::uint16_t key);

// Frees the preset keys: F1..F12 and the eight codes after them
// (0x81..0x94), Alt+F1..Alt+F5 and the editing and cursor keys (0x95..0x9F).
void ClearFunctionKeys(KeyBindingTable& table);
void ClearFunctionKeys();

// Read and write the "Function Keys" section of the current session file
// (defined with the session object).
bool LoadKeyBindings();
bool SaveKeyBindings();
