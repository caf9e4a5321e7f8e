/*
 * Implements the key-binding table operations over a flat array of 50 records, where key word 0
 * marks a free record. Lookups scan linearly from the front. Binding reuses the key's own record
 * before the first free one. Clearing zeroes only the key word, so old length and bytes stay in
 * the record.
 */
#include "sessionobjects/settingdata/KeyBindingTable.h"

#include <cstring>

namespace {
KeyBindingTable g_keyBindingTable{};
}

KeyBindingTable* GetKeyBindingTable() { return &g_keyBindingTable; }

FuncKeyRecord* FindKeyBinding(KeyBindingTable& table, std::uint16_t key) {
    for (FuncKeyRecord& record : table.records) {
        if (record.key == key) return &record;
    }
    return nullptr;
}

FuncKeyRecord* FindLastFreeKeyBinding(KeyBindingTable& table) {
    // Counts down from 49 to 0; the post-decrement test ends the loop without wrapping the
    // unsigned index.
    for (std::size_t i = KeyBindingTable::kRecordCount; i-- > 0;) {
        if (table.records[i].key == 0) return &table.records[i];
    }
    return nullptr;
}

FuncKeyRecord* FindKeyBinding(std::uint16_t key) { return FindKeyBinding(g_keyBindingTable, key); }

bool SetKeyBinding(KeyBindingTable& table, std::uint16_t key, std::size_t length, const void* bytes) {
    if (length == 0 || length > FuncKeyRecord::kMaxSequence || bytes == nullptr) return false;
    FuncKeyRecord* record = FindKeyBinding(table, key);
    // Looking up key word 0 yields the first free record. For key 0 itself, both lookups return
    // that same record.
    if (record == nullptr) record = FindKeyBinding(table, 0);
    if (record == nullptr) return false;
    record->key = key;
    record->length = static_cast<std::uint8_t>(length);
    std::memcpy(record->bytes, bytes, length);
    return true;
}

bool SetKeyBinding(std::uint16_t key, std::size_t length, const void* bytes) {
    return SetKeyBinding(g_keyBindingTable, key, length, bytes);
}

FuncKeyRecord* ClearKeyBinding(KeyBindingTable& table, std::uint16_t key) {
    FuncKeyRecord* record = FindKeyBinding(table, key);
    if (record != nullptr) record->key = 0;
    return record;
}

FuncKeyRecord* ClearKeyBinding(std::uint16_t key) { return ClearKeyBinding(g_keyBindingTable, key); }

void ClearFunctionKeys(KeyBindingTable& table) {
    // 20 words, 0x81 to 0x94 inclusive.
    for (std::uint16_t key = 0x81; key <= 0x94; ++key) ClearKeyBinding(table, key);
    for (std::uint16_t key = 0x481; key <= 0x485; ++key) ClearKeyBinding(table, key);
    for (std::uint16_t key = 0x95; key <= 0x9F; ++key) ClearKeyBinding(table, key);
}

void ClearFunctionKeys() { ClearFunctionKeys(g_keyBindingTable); }
