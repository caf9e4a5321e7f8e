/*
 * Checks how FieldsFromRecord and StoreFieldsInRecord move values between a SessionParams record
 * and the ConnectionFields a connection dialog edits. Reading then storing must round-trip every
 * field. Storing must change no byte outside the dialog's own fields, and only the login-optimise
 * bit of FlagSpecial. Fixed-size text fields are read without needing a terminating NUL, and are
 * cut at a whole character when stored.
 */
#include "manager/ConnectionFields.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::manager {
namespace {

// A record whose every byte is set, so a field the dialog does not edit
// shows up as soon as the copy-back touches it.
SessionParams PatternedRecord() {
    SessionParams record;
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    // Bytes cycle through 26 values from 0x41, so no byte is zero and neighbouring fields differ;
    // a stray write of an empty or copied value then changes a byte the comparison sees.
    for (std::size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(0x41 + i % 26);
    return record;
}

TEST(ConnectionFields, StoreChangesOnlyTheEditedFields) {
    SessionParams record = PatternedRecord();
    // The untouched copy is what every byte is compared against after the store.
    const SessionParams before = record;
    ConnectionFields fields;
    fields.commMode = 1;
    fields.protocol = 1;
    fields.host = "host.example";
    fields.port = 2323;
    fields.loginHint = "login:";
    fields.userName = "user";
    fields.passwordHint = "Password:";
    fields.password = "secret";
    fields.autoLogin = true;
    fields.additionalData = "bpv:1.3;";
    fields.serverType = 4;
    fields.window = 3;
    fields.closeHotkey = 'Q';
    fields.startHotkey = 0x70;
    fields.loginOptimise = true;
    StoreFieldsInRecord(fields, record);

    // Reading back through FieldsFromRecord tests the round trip, not the record's raw layout.
    const ConnectionFields back = FieldsFromRecord(record);
    EXPECT_EQ(back.host, "host.example");
    EXPECT_EQ(back.port, 2323);
    EXPECT_EQ(back.password, "secret");
    EXPECT_EQ(back.additionalData, "bpv:1.3;");
    EXPECT_EQ(back.serverType, 4);
    EXPECT_EQ(back.window, 3);
    EXPECT_EQ(back.closeHotkey, 'Q');
    EXPECT_EQ(back.startHotkey, 0x70);
    EXPECT_TRUE(back.loginOptimise);
    // Only bit 0x100 of FlagSpecial belongs to the dialog.
    EXPECT_EQ(record.FlagSpecial & ~kLoginOptimiseFlag, before.FlagSpecial & ~kLoginOptimiseFlag);

    // Every byte outside the edited fields is as it was.
    struct Span { std::size_t offset, size; };
    // Each span is an offset and a byte count from it that the store is allowed to rewrite; every
    // byte outside all spans must match the copy.
    const Span edited[] = {
        {offsetof(SessionParams, CommunicationMode), 1}, {offsetof(SessionParams, HostName), 41},
        {offsetof(SessionParams, HostPort), 2},          {offsetof(SessionParams, WindowNumber), 1},
        {offsetof(SessionParams, AutoLogin), 1},         {offsetof(SessionParams, LoginHint), 64},
        {offsetof(SessionParams, ConnectionProtocol), 1}, {offsetof(SessionParams, ServerType), 1},
        {offsetof(SessionParams, CloseHotkey), 12},      {offsetof(SessionParams, AdditionalData), 128},
    };
    const auto* now = reinterpret_cast<const unsigned char*>(&record);
    const auto* old = reinterpret_cast<const unsigned char*>(&before);
    // The walk covers the whole record, padding included, because the pattern was written into
    // every byte.
    for (std::size_t i = 0; i < sizeof record; ++i) {
        bool inEdited = false;
        // The half-open test i < offset + size excuses the span itself, so the byte just after
        // each span is still checked.
        for (const Span& span : edited) inEdited |= i >= span.offset && i < span.offset + span.size;
        if (!inEdited) {
            EXPECT_EQ(now[i], old[i]) << "byte " << i;
        }
    }
}

TEST(ConnectionFields, ClearingLoginOptimiseKeepsOtherFlags) {
    SessionParams record{};
    // 0x101 is the login-optimise bit 0x100 plus bit 0x1, which the dialog does not own; clearing
    // loginOptimise must leave exactly 0x1.
    record.FlagSpecial = 0x101;
    ConnectionFields fields = FieldsFromRecord(record);
    EXPECT_TRUE(fields.loginOptimise);
    fields.loginOptimise = false;
    StoreFieldsInRecord(fields, record);
    EXPECT_EQ(record.FlagSpecial, 0x1);
}

TEST(ConnectionFields, TextsWithoutTheirNulAreReadWithinTheField) {
    SessionParams record{};
    // With no NUL anywhere in the field, the read has to stop at the field's own size, which the
    // expected 16 characters show.
    std::memset(record.UserName, 'u', sizeof record.UserName);
    std::memset(record.UserPassword, 'p', sizeof record.UserPassword);
    const ConnectionFields fields = FieldsFromRecord(record);
    EXPECT_EQ(fields.userName, std::string(16, 'u'));
    EXPECT_EQ(fields.password, std::string(16, 'p'));
}

TEST(ConnectionFields, TooLongTextsAreCutWholeCharactersAndEndWithNul) {
    SessionParams record{};
    ConnectionFields fields;
    // With one byte kept for the NUL, 15 bytes are free; 14 letters fit, but the two-byte
    // character would end at byte 16, so it is dropped whole rather than split.
    fields.userName = "abcdefghijklmn一";  // 16 bytes: the double-byte character cannot fit
    StoreFieldsInRecord(fields, record);
    EXPECT_STREQ(record.UserName, "abcdefghijklmn");
    // Index 15 is the field's last byte; the record starts zeroed and the text ends after 14
    // bytes, so this shows nothing of the dropped character was written there.
    EXPECT_EQ(record.UserName[15], '\0');
}

}  // namespace
}  // namespace kelvara::manager
