// What the protocol layer reaches outside itself: the engine (live record,
// link state, local echo, terminal names) and the TCP units. The terminal
// program wires the real engine and device units in; tests wire stand-ins.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/engine/road/RoadPorts.h"
#include "terminal/engine/road/TcpHostBlock.h"

struct SessionParams;

namespace kelvara::protocols {

class IProtocolEngine {
public:
    virtual ~IProtocolEngine() = default;
    // The engine's one live session record.
    virtual SessionParams& LiveRecord() = 0;
    // The engine's Connecting flag.
    virtual void SetConnecting(bool connecting) = 0;
    virtual void RefreshStatusLine() = 0;
    // Gives the connection up: the live record with LocalMode 2 is applied,
    // then TCP unit `tcpUnit` is closed. Returns the unit's answer.
    virtual int DropHostConnection(int tcpUnit) = 0;
    // Feeds bytes to the engine's current input router as if the host had
    // sent them, then refreshes the caret (local echo of the login prompt).
    virtual void EchoToScreen(const std::uint8_t* bytes, int length) = 0;
    // The terminal-type name of an emulation type (list 0); type 0's name when
    // the type has none.
    virtual std::string TerminalName(int emulationType) = 0;
    // The raw value of `key` in the live record's AdditionalData pairs
    // ("key:value;"); false when absent.
    virtual bool FindAdditionalValue(const char* key, std::string* value) = 0;
    // Before a connect from the local login prompt: clears the session state,
    // resets the parser, marks auto-login done and sets LinkState 0.
    virtual void PrepareLocalLoginConnect() = 0;
    // The generation of the network connection the engine asked for; the
    // protocol layer tags its session and the TCP connection with it.
    virtual std::uint32_t NetworkGeneration() = 0;
    // The connection of `generation` has ended completely (after the
    // protocol layer's own clean-up).
    virtual void NetworkSessionEnded(std::uint32_t generation) = 0;
};

// The TCP units as the protocol layer uses them.
class ITcpLink {
public:
    virtual ~ITcpLink() = default;
    virtual int TcpUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) = 0;
    virtual int TcpSend(int unit, const std::uint8_t* bytes, int length) = 0;
    virtual char* GetTcpLocalIp(int unit, char* buffer, unsigned size) = 0;
    virtual char* GetTcpLocalMac(int unit, char* buffer, int size) = 0;
};

}  // namespace kelvara::protocols
