// The built-in login prompt of SSH sessions: "login as:" and "Password:"
// shown and edited by the terminal itself before the connection is made,
// or filled from the record with auto-login.
#pragma once

#include <cstdint>
#include <string>

struct SessionParams;

namespace kelvara::protocols {

enum LocalLoginState : int {
    kLoginWaitingForEnter = 0,
    kLoginTypingUser = 1,
    kLoginTypingPassword = 2,
    kLoginConnecting = 3,
};

// Each field holds at most 31 characters and the NUL.
constexpr int kLoginFieldSize = 32;
constexpr int kSavedUserSize = 260;

// SessionParams::FlagSpecial: the terminal shows its own login prompt.
constexpr std::int32_t kFlagLocalLoginPrompt = 0x100;

struct LocalLoginSession {
    std::string host;
    std::int16_t port = 0;
    int state = kLoginConnecting;
    char user[kLoginFieldSize] = {};
    int userLength = 0;
    char password[kLoginFieldSize] = {};
    int passwordLength = 0;
    int attempt = 0;
};

// What survives the end of a session.
struct LocalLoginMemory {
    char savedUser[kSavedUserSize] = {};
    bool retry = false;
    int attempts = 0;
};

// Where a prompt shows what it echoes.
class IPromptEcho {
public:
    virtual ~IPromptEcho() = default;
    // Shows bytes on the screen as if the host had sent them.
    virtual void Echo(const char* text, int length) = 0;
};

// One prompt field edited with typed bytes: BS (8) rubs the last character
// out ("\b \b"), LF or CR ends the line (stored as its NUL), any other byte
// is stored and shown as itself, or as '*' when `masked`. A byte that finds
// the field full (31 characters and one more) stops the edit.
enum class FieldEdit { kLineGoesOn, kLineEnded, kFieldFull };
struct FieldEditResult {
    FieldEdit what;
    int index;  // of the Enter or of the byte that found the field full
};
FieldEditResult EditPromptField(char (&field)[kLoginFieldSize], int& fieldLength, const std::uint8_t* data,
                                int length, bool masked, IPromptEcho& echo);

// What the prompt reaches outside itself.
class ILocalLoginHost : public IPromptEcho {
public:
    virtual SessionParams& Record() = 0;
    // 0 when TCP unit 0 took the connect command, -1 otherwise.
    virtual int ConnectHostSocket(const char* host, std::int16_t port) = 0;
};

class LocalLogin {
public:
    explicit LocalLogin(ILocalLoginHost& host) : host_(host) {}

    // A new session: the fields cleared, the state "connecting".
    void Begin(const char* host, std::int16_t port);
    // After Begin: without the prompt flag, connect at once; with it, show
    // the prompt, or with auto-login fill it from the record and connect.
    int Start(const char* host, std::int16_t port);
    // A refused password asked for a retry: the next key resumes at the
    // password with the saved user name.
    void TakeRetry();
    void WaitForEnter() { session_.state = kLoginWaitingForEnter; }
    void ForgetAttempts() { memory_.attempts = 0; }
    int State() const { return session_.state; }
    // Edits the user name or the password with typed bytes. Returns the
    // index of the Enter that ended the line, `length` when the line goes
    // on, and -1 when the field is already full.
    int CollectPromptLine(const std::uint8_t* data, int length);

    const LocalLoginSession& Session() const { return session_; }
    LocalLoginSession& Session() { return session_; }
    void AskPasswordAgain() { memory_.retry = true; }
    const LocalLoginMemory& Memory() const { return memory_; }

private:
    void Echo(const char* text);
    // Keeps the first `length` bytes of the user name past the session.
    void SaveUser(int length);
    int ConnectToRecordHost();

    ILocalLoginHost& host_;
    LocalLoginSession session_;
    LocalLoginMemory memory_;
};

}  // namespace kelvara::protocols
