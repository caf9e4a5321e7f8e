// The built-in login prompt's state: what the user typed for the SSH login
// before the connection is made.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace kelvara::protocols
