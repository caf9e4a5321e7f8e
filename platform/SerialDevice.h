// A serial port as the serial classes see it: open by its COM name, line
// state and time-outs in the terms of a COM port's device control block,
// reads and writes bounded by those time-outs, a wait for received data that
// its own stop token can end, and a close that never blocks for ever. Every
// call answers a Windows error code (0 success), which the serial classes
// keep as their last error.
//
// The termios device maps "COMn" (any case, an optional trailing ':') to
// $KELVARA_COMn when set, else /dev/ttyS(n-1). Tests put a recording
// device in its place (tests/support).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kelvara::platform {

// Windows error codes of the serial layer.
constexpr std::int32_t kSerialOk = 0;
constexpr std::int32_t kErrorFileNotFound = 2;
constexpr std::int32_t kErrorAccessDenied = 5;
constexpr std::int32_t kErrorInvalidHandle = 6;
constexpr std::int32_t kErrorGenFailure = 31;
constexpr std::int32_t kErrorInvalidParameter = 87;
constexpr std::int32_t kErrorOperationAborted = 995;
constexpr std::int32_t kErrorDeviceNotConnected = 1167;  // the line has gone: its far end hung up
constexpr std::int32_t kErrorAlreadyInitialized = 1247;
constexpr std::int32_t kErrorTimeout = 1460;
constexpr std::int32_t kEInvalidArg = static_cast<std::int32_t>(0x80070057u);

constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;
constexpr std::uint32_t kMaxDword = 0xFFFFFFFFu;

// Comm event bits.
constexpr std::uint32_t kEventReceived = 0x0001;   // a character arrived
constexpr std::uint32_t kEventChar = 0x0002;       // the event character arrived
constexpr std::uint32_t kEventSent = 0x0004;       // the output queue is empty
constexpr std::uint32_t kEventBreak = 0x0040;
constexpr std::uint32_t kEventLineError = 0x0080;
constexpr std::uint32_t kEventRing = 0x0100;

// DTR and RTS control.
enum SerialLineControl : std::uint8_t { kLineDisable = 0, kLineEnable = 1, kLineHandshake = 2 };

// The device control block fields the suite sets.
struct SerialLineState {
    std::uint32_t baudRate = 9600;
    std::uint8_t byteSize = 8;
    std::uint8_t parity = 0;    // 0 none, 1 odd, 2 even
    std::uint8_t stopBits = 0;  // 0 one, 2 two
    bool parityCheck = false;
    bool outxCtsFlow = false;
    bool outxDsrFlow = false;
    std::uint8_t dtrControl = kLineEnable;
    std::uint8_t rtsControl = kLineEnable;
    bool outX = false;  // XON/XOFF on output: the far end's XOFF stops us
    bool inX = false;   // XON/XOFF on input: we send XOFF when our queue fills
    char eventChar = 0;
};

// A COM port's time-outs, in milliseconds. A read with interval kMaxDword and
// both totals 0 returns at once with what is queued; with all 0 it waits for
// the whole count; otherwise it waits at most multiplier * count + constant.
// A write likewise (all 0: no limit).
struct SerialTimeouts {
    std::uint32_t readInterval = 0;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 0;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = 0;
};

// Ends one wait for received data (a listener's stop token). Thread-safe.
class SerialStopToken {
public:
    SerialStopToken();
    ~SerialStopToken();
    SerialStopToken(const SerialStopToken&) = delete;
    SerialStopToken& operator=(const SerialStopToken&) = delete;

    void Stop();
    bool Stopped() const;
    int PollHandle() const { return fd_; }  // readable once stopped; -1 if none could be made

private:
    int fd_ = -1;
    mutable std::mutex mutex_;
    bool stopped_ = false;
};

class ISerialDevice {
public:
    virtual ~ISerialDevice() = default;

    virtual std::int32_t Open(const std::string& portName) = 0;
    virtual bool IsOpen() const = 0;
    // Lets queued output drain for at most about a second (of the injected
    // clock), then throws away what is left in both directions and closes.
    // Calls blocked in another thread return kErrorOperationAborted first.
    virtual void Close() = 0;

    virtual std::int32_t GetState(SerialLineState* state) = 0;
    virtual std::int32_t SetState(const SerialLineState& state) = 0;
    virtual std::int32_t GetTimeouts(SerialTimeouts* timeouts) = 0;
    virtual std::int32_t SetTimeouts(const SerialTimeouts& timeouts) = 0;
    virtual std::int32_t SetQueueSizes(std::uint32_t inQueue, std::uint32_t outQueue) = 0;

    // `waitMs` bounds the call beyond the port's time-outs: when it ends the
    // call first, the answer is kErrorTimeout with what moved in `count`.
    // A line whose far end has gone answers kErrorDeviceNotConnected once
    // the bytes that came before are read.
    virtual std::int32_t Read(std::uint8_t* buffer, int length, int* count, std::uint32_t waitMs) = 0;
    virtual std::int32_t Write(const std::uint8_t* data, int length, int* count, std::uint32_t waitMs) = 0;

    // Waits until an event of `mask` occurs (only kEventReceived is seen on
    // this system), `stop` is stopped (kErrorOperationAborted), `waitMs`
    // passes (kErrorTimeout) or the line goes (kErrorDeviceNotConnected,
    // whatever the mask). `stop` may be null.
    virtual std::int32_t WaitEvent(std::uint32_t mask, std::uint32_t* events, const SerialStopToken* stop,
                                   std::uint32_t waitMs) = 0;
    virtual std::int32_t SetBreak(bool on) = 0;
    // Line errors since the last call (0 when the system reports none).
    virtual std::int32_t ClearErrors(std::uint32_t* errors) = 0;
};

using SerialDeviceFactory = std::function<std::unique_ptr<ISerialDevice>()>;

// The termios device.
std::unique_ptr<ISerialDevice> MakeTermiosSerialDevice();

// The device path of a COM name; empty when the name is not "COMn" (n >= 1).
std::string SerialDevicePath(const std::string& portName);

}  // namespace kelvara::platform
