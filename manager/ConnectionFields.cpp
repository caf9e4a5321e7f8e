/*
 * Copies the connection dialog's fields between a SessionParams record and a plain
 * ConnectionFields value, in both directions. Text fields are fixed-size character arrays: reading
 * stops at the first NUL or at the array's end, and writing zero-fills the array before copying a
 * shortened text, so a stored text always ends in a NUL. Numbers are narrowed to the record's
 * widths on the way back, and the login-optimise setting is one bit of FlagSpecial.
 */
#include "manager/ConnectionFields.h"

#include <cstring>
#include <string_view>

#include "platform/Gbk.h"
#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::manager {
namespace {

template <std::size_t N>
std::string TextOfField(const char (&field)[N]) {
    // strnlen stops at N, so a field with no NUL gives all N bytes and nothing beyond them.
    return std::string(field, strnlen(field, N));
}

// Zero-fills the field and copies as much of the text as leaves room for
// the NUL, without cutting a double-byte character in two.
template <std::size_t N>
void StoreTextInField(std::string_view text, char (&field)[N]) {
    // Clearing first leaves no tail of a longer old text: "hostname" replaced by "ab" stores "ab"
    // followed only by zeros.
    std::memset(field, 0, N);
    const std::size_t length = platform::GbkCutLength(text, N - 1);
    std::memcpy(field, text.data(), length);
}

}  // namespace

ConnectionFields FieldsFromRecord(const SessionParams& record) {
    ConnectionFields fields;
    fields.commMode = record.CommunicationMode;
    fields.protocol = record.ConnectionProtocol;
    fields.host = TextOfField(record.HostName);
    fields.port = record.HostPort;
    fields.loginHint = TextOfField(record.LoginHint);
    fields.userName = TextOfField(record.UserName);
    fields.passwordHint = TextOfField(record.PasswordHint);
    fields.password = TextOfField(record.UserPassword);
    // Any nonzero byte reads as true; the store writes 1, so a stored 2 becomes 1 after a round
    // trip.
    fields.autoLogin = record.AutoLogin != 0;
    fields.additionalData = TextOfField(record.AdditionalData);
    fields.serverType = record.ServerType;
    fields.window = record.WindowNumber;
    fields.closeHotkey = record.CloseHotkey;
    fields.startHotkey = record.StartHotkey;
    fields.loginOptimise = (record.FlagSpecial & kLoginOptimiseFlag) != 0;
    return fields;
}

void StoreFieldsInRecord(const ConnectionFields& fields, SessionParams& record) {
    // The casts keep only the low bits: a port of 70000 would be stored as 4464.
    record.CommunicationMode = static_cast<std::uint8_t>(fields.commMode);
    record.ConnectionProtocol = static_cast<std::uint8_t>(fields.protocol);
    StoreTextInField(fields.host, record.HostName);
    record.HostPort = static_cast<std::uint16_t>(fields.port);
    StoreTextInField(fields.loginHint, record.LoginHint);
    StoreTextInField(fields.userName, record.UserName);
    StoreTextInField(fields.passwordHint, record.PasswordHint);
    StoreTextInField(fields.password, record.UserPassword);
    record.AutoLogin = fields.autoLogin ? 1 : 0;
    StoreTextInField(fields.additionalData, record.AdditionalData);
    // A serverType of 0x1FF is stored as 0xFF.
    record.ServerType = static_cast<std::uint8_t>(fields.serverType & 0xFF);
    record.WindowNumber = static_cast<std::uint8_t>(fields.window);
    record.CloseHotkey = fields.closeHotkey;
    record.StartHotkey = fields.startHotkey;
    // Only this bit changes: FlagSpecial 0x101 with loginOptimise off becomes 0x001.
    if (fields.loginOptimise) {
        record.FlagSpecial |= kLoginOptimiseFlag;
    } else {
        record.FlagSpecial &= ~kLoginOptimiseFlag;
    }
}

}  // namespace kelvara::manager
