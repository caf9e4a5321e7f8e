// The built-in login prompt of SSH sessions: "login as:" and "Password:"
// shown and edited by the terminal itself before the connection is made.
#include <cstring>

#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/protocols/ProtocolLayer.h"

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
    std::size_t length = ::strnlen(from, fieldSize);
    if (length > kLoginFieldSize - 1) {
        length = kLoginFieldSize - 1;
    }
    std::memset(to, 0, sizeof to);
    std::memcpy(to, from, length);
    return static_cast<int>(length);
}

}  // namespace

void ProtocolLayer::Echo(const char* text) {
    EchoToTerminal(text, static_cast<int>(std::strlen(text)));
}

void ProtocolLayer::SshSessionInit(const char* host, std::int16_t port) {
    sshStarted_ = true;
    login_ = LocalLoginSession{};
    login_.host = host;
    login_.port = port;
    login_.state = kLoginConnecting;
    sessionTag_ = NewSessionTag();
}

int ProtocolLayer::SshSessionStart(const char* host, std::int16_t port) {
    SshSessionInit(host, port);
    SessionParams& record = Record();
    if ((record.FlagSpecial & kFlagLocalLoginPrompt) == 0) {
        return ConnectHostSocket(host, port);
    }
    record.LocalMode = kLinkDisconnected;
    if (record.AutoLogin != 1) {
        login_.state = kLoginTypingUser;
        Echo(kLoginPrompt);
        return 0;
    }
    login_.passwordLength = CopyBoundedField(login_.password, record.UserPassword,
                                             sizeof record.UserPassword);
    login_.userLength = CopyBoundedField(login_.user, record.UserName, sizeof record.UserName);
    std::memset(loginMemory_.savedUser, 0, sizeof loginMemory_.savedUser);
    std::memcpy(loginMemory_.savedUser, login_.user, static_cast<std::size_t>(login_.userLength));
    Echo(kLoginPrompt);
    Echo(login_.user);
    Echo(kNewLine);
    Echo(kPasswordPrompt);
    for (int k = 0; k < login_.passwordLength; ++k) {
        Echo("*");
    }
    Echo(kNewLine);
    login_.state = kLoginConnecting;
    login_.attempt = ++loginMemory_.attempts;
    return ConnectHostSocket(host, port);
}

int ProtocolLayer::SshSend(const std::uint8_t* data, int length) {
    SessionParams& record = Record();
    if ((record.FlagSpecial & kFlagLocalLoginPrompt) == 0 || data == nullptr || length <= 0) {
        return 0;  // the SSH client's own states
    }
    char host[sizeof record.HostName + 1] = {};
    std::memcpy(host, record.HostName, sizeof record.HostName);
    const auto port = static_cast<std::int16_t>(record.HostPort);
    if (!sshStarted_) {
        SshSessionInit(host, port);
        login_.state = kLoginWaitingForEnter;
    }
    if (loginMemory_.retry) {
        login_.state = kLoginTypingPassword;
        loginMemory_.retry = false;
    }
    switch (login_.state) {
    case kLoginWaitingForEnter:
        if (data[0] == '\n' || data[0] == '\r') {
            SshSessionStart(host, port);
            loginMemory_.attempts = 0;
        }
        return 0;
    case kLoginTypingUser:
        return CollectPromptLine(data, length, false);
    case kLoginTypingPassword:
        return CollectPromptLine(data, length, true);
    default:
        return 0;  // the SSH client's own states
    }
}

// Edits the user name or the password byte by byte. Returns the index of the
// Enter that ended the line, `length` when the line goes on, and -1 when the
// field is already full (the bytes after that one are lost).
int ProtocolLayer::CollectPromptLine(const std::uint8_t* data, int length, bool isPassword) {
    char* field = isPassword ? login_.password : login_.user;
    int& fieldLength = isPassword ? login_.passwordLength : login_.userLength;
    for (int k = 0; k < length; ++k) {
        const std::uint8_t byte = data[k];
        if (byte == kBackspace) {
            if (fieldLength > 0) {
                --fieldLength;
                Echo(kRubOut);
            }
            continue;
        }
        if (fieldLength >= kLoginFieldSize) {
            return -1;
        }
        field[fieldLength++] = static_cast<char>(byte);
        if (byte != '\n' && byte != '\r') {
            const char shown[2] = {isPassword ? '*' : static_cast<char>(byte), '\0'};
            EchoToTerminal(shown, 1);
            continue;
        }
        field[fieldLength - 1] = '\0';
        Echo(kNewLine);
        if (!isPassword) {
            std::memset(loginMemory_.savedUser, 0, sizeof loginMemory_.savedUser);
            std::memcpy(loginMemory_.savedUser, login_.user, static_cast<std::size_t>(fieldLength - 1));
            login_.state = kLoginTypingPassword;
            Echo(kPasswordPrompt);
            return k;
        }
        login_.state = kLoginConnecting;
        login_.userLength = CopyBoundedField(login_.user, loginMemory_.savedUser,
                                             sizeof loginMemory_.savedUser);
        const SessionParams& record = Record();
        char host[sizeof record.HostName + 1] = {};
        std::memcpy(host, record.HostName, sizeof record.HostName);
        ConnectHostSocket(host, static_cast<std::int16_t>(record.HostPort));
        login_.attempt = ++loginMemory_.attempts;
        return k;
    }
    return length;
}

}  // namespace kelvara::protocols
