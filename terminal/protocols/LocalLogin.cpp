/*
 * Runs a login prompt on the local screen before the host connection opens, when the record asks
 * for one. Start connects at once, fills user and password from the record for auto-login, or
 * echoes the prompt and waits. CollectPromptLine feeds typed bytes through EditPromptField, first
 * into the user field, then the password field, and connects when the password line ends. session_
 * holds one attempt and is reset by Begin; memory_ keeps the saved user, the retry flag and the
 * attempt count across attempts.
 */
#include "terminal/protocols/LocalLogin.h"

#include <cstring>

#include "sessionobjects/settingdata/SessionParams.h"

namespace kelvara::protocols {
namespace {

constexpr const char* kNewLine = "\n\r";
constexpr const char* kLoginPrompt = "\n\rlogin as: ";
constexpr const char* kPasswordPrompt = "Password: ";
constexpr const char* kRubOut = "\b \b";
constexpr std::uint8_t kBackspace = 8;

// Copies a record text field of `fieldSize` bytes (not always terminated)
// into a prompt field, cut to what the prompt field holds.
int CopyBoundedField(char (&to)[kLoginFieldSize], const char* from, std::size_t fieldSize) {
    // strnlen stops at fieldSize, so an unterminated record field is read no further than its own
    // size. The cut to kLoginFieldSize - 1 leaves at least one zero byte; "root" gives 4.
    std::size_t length = ::strnlen(from, fieldSize);
    if (length > kLoginFieldSize - 1) {
        length = kLoginFieldSize - 1;
    }
    std::memset(to, 0, sizeof to);
    std::memcpy(to, from, length);
    return static_cast<int>(length);
}

}  // namespace

void LocalLogin::Echo(const char* text) { host_.Echo(text, static_cast<int>(std::strlen(text))); }

void LocalLogin::SaveUser(int length) {
    // Zero-filled first so no bytes of a longer earlier name stay behind the new one.
    std::memset(memory_.savedUser, 0, sizeof memory_.savedUser);
    std::memcpy(memory_.savedUser, session_.user, static_cast<std::size_t>(length));
}

void LocalLogin::Begin(const char* host, std::int16_t port) {
    session_ = LocalLoginSession{};
    session_.host = host;
    session_.port = port;
    session_.state = kLoginConnecting;
}

int LocalLogin::Start(const char* host, std::int16_t port) {
    SessionParams& record = host_.Record();
    if ((record.FlagSpecial & kFlagLocalLoginPrompt) == 0) {
        return host_.ConnectHostSocket(host, port);
    }
    record.LocalMode = kLinkDisconnected;
    if (record.AutoLogin != 1) {
        session_.state = kLoginTypingUser;
        Echo(kLoginPrompt);
        return 0;
    }
    session_.passwordLength = CopyBoundedField(session_.password, record.UserPassword, sizeof record.UserPassword);
    session_.userLength = CopyBoundedField(session_.user, record.UserName, sizeof record.UserName);
    SaveUser(session_.userLength);
    Echo(kLoginPrompt);
    Echo(session_.user);
    Echo(kNewLine);
    Echo(kPasswordPrompt);
    // One star per password byte, never the clear text.
    for (int k = 0; k < session_.passwordLength; ++k) {
        Echo("*");
    }
    Echo(kNewLine);
    session_.state = kLoginConnecting;
    // memory_ outlives session_, so the count keeps rising across attempts and each attempt stores
    // its own number.
    session_.attempt = ++memory_.attempts;
    return host_.ConnectHostSocket(host, port);
}

void LocalLogin::TakeRetry() {
    // After a retry, the next line typed is taken as the password and the saved user is reused.
    // Clearing the flag limits this to one line per retry.
    if (memory_.retry) {
        session_.state = kLoginTypingPassword;
        memory_.retry = false;
    }
}

int LocalLogin::ConnectToRecordHost() {
    const SessionParams& record = host_.Record();
    // One byte larger than HostName and zero-filled, so a name that fills the whole field still
    // ends in a terminator.
    char host[sizeof record.HostName + 1] = {};
    std::memcpy(host, record.HostName, sizeof record.HostName);
    return host_.ConnectHostSocket(host, static_cast<std::int16_t>(record.HostPort));
}

FieldEditResult EditPromptField(char (&field)[kLoginFieldSize], int& fieldLength, const std::uint8_t* data,
                                int length, bool masked, IPromptEcho& echo) {
    for (int k = 0; k < length; ++k) {
        const std::uint8_t byte = data[k];
        if (byte == kBackspace) {
            if (fieldLength > 0) {
                --fieldLength;
                echo.Echo(kRubOut, 3);
            }
            continue;
        }
        // Checked before storing, so a chunk that would pass kLoginFieldSize bytes without a line
        // end is refused. A backspace still works on a full field.
        if (fieldLength >= kLoginFieldSize) {
            return {FieldEdit::kFieldFull, k};
        }
        field[fieldLength++] = static_cast<char>(byte);
        if (byte == '\n' || byte == '\r') {
            // The line end is stored and then overwritten by the terminator, so fieldLength counts
            // it: "abc" then Enter leaves 4.
            field[fieldLength - 1] = '\0';
            return {FieldEdit::kLineEnded, k};
        }
        const char shown = masked ? '*' : static_cast<char>(byte);
        echo.Echo(&shown, 1);
    }
    return {FieldEdit::kLineGoesOn, length};
}

int LocalLogin::CollectPromptLine(const std::uint8_t* data, int length) {
    const bool isPassword = session_.state == kLoginTypingPassword;
    char(&field)[kLoginFieldSize] = isPassword ? session_.password : session_.user;
    int& fieldLength = isPassword ? session_.passwordLength : session_.userLength;
    const FieldEditResult edit = EditPromptField(field, fieldLength, data, length, isPassword, host_);
    // -1 reports an overflowing field. A line still open consumes the whole chunk; an ended line
    // returns the index of its end byte.
    if (edit.what == FieldEdit::kFieldFull) {
        return -1;
    }
    if (edit.what == FieldEdit::kLineGoesOn) {
        return length;
    }
    Echo(kNewLine);
    if (!isPassword) {
        // fieldLength - 1 drops the terminator that EditPromptField counted.
        SaveUser(fieldLength - 1);
        session_.state = kLoginTypingPassword;
        Echo(kPasswordPrompt);
        return edit.index;
    }
    session_.state = kLoginConnecting;
    // The user field is rebuilt from savedUser before connecting, so the name sent is the one
    // typed or taken before the password.
    session_.userLength = CopyBoundedField(session_.user, memory_.savedUser, sizeof memory_.savedUser);
    ConnectToRecordHost();
    session_.attempt = ++memory_.attempts;
    return edit.index;
}

}  // namespace kelvara::protocols
