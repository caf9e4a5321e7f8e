// State of the host data road (received and sent bytes, aux output, auto
// login, reconnects and the network connections it starts). RoadEngine
// holds one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>


namespace kelvara::engine {

// Auto-login progress.
enum AutoLoginState : int {
    kAutoLoginWaitLogin = 0,
    kAutoLoginWaitPassword = 1,
    kAutoLoginDone = 2,
};

constexpr int kAutoLoginTextSize = 512;       // characters collected before giving up
constexpr int kAuxOutputFlushThreshold = 512; // waiting aux bytes that force a flush

struct HostRoadState {
    // Bytes routed to an aux port or the printer, waiting to be flushed, and
    // where they go: the COM unit they were routed to, or -1 the printer
    // (OutputRouter.h).
    std::vector<std::uint8_t> auxOutput;  // its capacity at least doubles when it grows
    int auxOutputCount = 0;
    int auxOutputDestination = -1;
    int routedAuxUnit = -1;               // COM unit of the routed aux port, -1 none
    std::uint32_t forceAux = 0;           // next aux flush goes to the routed unit
    // Aux-port routing reset with every session (current port, mode flags,
    // the device in use).
    int currentAuxPort = -1;              // kNoAuxPort: none open
    std::uint32_t auxModeFlags = 0;
    int pendingAuxDevice = 0;             // the device in use, 1..4 (5: transparent mode ended)

    // Auto-login: the text collected since the connection started (512
    // characters and a NUL) exists while auto-login runs.
    int autoLoginState = kAutoLoginWaitLogin;
    std::unique_ptr<char[]> autoLoginText;
    int autoLoginFill = 0;

    // Session control.
    int reconnectCounter = 0;             // automatic reconnects in a row, 0..2
    std::uint8_t networkDataSeen = 0;     // set by the first network bytes, never cleared
    // Every network connection the engine starts gets the next generation.
    // A connection is "ending" from its start until its worker reports that
    // it has ended completely; a new connection waits for that.
    std::uint32_t networkGeneration = 0;
    bool connectionEnding = false;
    bool connectPending = false;          // a start waits for the old connection to end
};

}  // namespace kelvara::engine
