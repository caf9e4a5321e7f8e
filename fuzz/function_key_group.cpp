// The function-key page's own reader of a group ("加载"): any file bytes
// and any group name must load without a fault, never past the table's
// 50 records of at most 41 bytes, and only keys that have a name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "manager/FuncKeyValues.h"
#include "sessionobjects/settingdata/KeyBindingTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first line is the group name, the rest the file.
    const std::size_t lineEnd = input.find('\n');
    const std::string name = input.substr(0, lineEnd);
    std::istringstream file(lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1));
    KeyBindingTable table{};
    kelvara::manager::LoadGroupIntoTable(file, name, table);
    for (const FuncKeyRecord& record : table.records) {
        if (record.length > FuncKeyRecord::kMaxSequence) std::abort();
        if (record.key == 0 && record.length != 0) std::abort();
    }
    // The typed-value decoder on the same bytes.
    std::uint8_t bytes[FuncKeyRecord::kMaxSequence];
    const int decoded = kelvara::manager::DecodeTypedValue(input, bytes, sizeof bytes);
    if (decoded > static_cast<int>(sizeof bytes)) std::abort();
    return 0;
}
