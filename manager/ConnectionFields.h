// The fields of one connection that the connection dialog edits, as plain
// values: filled from the edited record before the dialog runs, written back
// after OK. Kept apart from the dialog so the mapping is testable on its own.
#pragma once

#include <cstdint>
#include <string>

struct SessionParams;

namespace kelvara::manager {

// Bit of FlagSpecial that asks for the optimised login of SSH connections.
constexpr std::int32_t kLoginOptimiseFlag = 0x100;

struct ConnectionFields {
    std::string name;  // task name (not part of the record)
    int commMode = 0;  // 0 serial line, 1 network
    int protocol = 0;  // 0 telnet, 1 SSH
    std::string host;
    int port = 23;
    std::string loginHint;
    std::string userName;
    std::string passwordHint;
    std::string password;
    bool autoLogin = false;
    std::string additionalData;
    int serverType = 0;
    int window = 0;
    std::int32_t closeHotkey = 0;
    std::int32_t startHotkey = 0;
    bool loginOptimise = false;
};

// Record -> fields. Texts are read within their field (a record without a
// NUL in a field never makes us read past it).
ConnectionFields FieldsFromRecord(const SessionParams& record);

// Fields -> record: only the fields the dialog edits change; every other
// byte of the record, and the other bits of FlagSpecial, stay. Texts are
// cut to their field (never in the middle of a double-byte character).
void StoreFieldsInRecord(const ConnectionFields& fields, SessionParams& record);

// Limits of the texts, in GBK bytes: each field's size less its NUL.
constexpr int kNameMaxBytes = 19;
constexpr int kHostMaxBytes = 39;
constexpr int kLoginTextMaxBytes = 15;
constexpr int kAdditionalDataMaxBytes = 127;

}  // namespace kelvara::manager
