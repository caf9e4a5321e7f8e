// The serial port classes of the COM units. CSerial opens, configures, reads
// and writes one port and keeps the last error (a Windows error code, 0
// success) of every operation; CSerialEx adds a listener thread that waits
// for comm events; CSerialWnd hands each event to the window, through a gate
// the UI can close.
//
// Threads: every operation runs on the caller's (UI) thread except the
// listener's wait and its hand-over. Each listener has its own stop token;
// Close stops it and joins it, except while the listener is in a hand-over
// (waiting for the UI thread, or inside its own hand-over when the close
// comes from there): joining would wait for the very thread that joins. The
// listener then leaves by itself as soon as the hand-over is answered, and
// touches nothing of the object; a stopped listener's queued hand-over does
// nothing when it runs. A hand-over goes to the UI thread as a blocking call
// of the UI bridge and is repeated while the window answers 0; a window that
// is gone ends the listener. A line that goes (its far end hung up, or the
// port failed) ends the listener after one last hand-over that says so.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/SerialDevice.h"

namespace kelvara::devices {

using platform::kErrorAlreadyInitialized;
using platform::kErrorInvalidHandle;
using platform::kErrorTimeout;
using platform::kSerialOk;
using platform::kWaitForever;

class CSerial {
public:
    enum Parity { EParNone = 0, EParOdd = 1, EParEven = 2 };
    enum StopBits { EStop1 = 0, EStop2 = 2 };
    enum Handshake { EHandshakeOff = 0, EHandshakeHardware = 1, EHandshakeSoftware = 2, EHandshakeInputOnly = 3 };
    enum ReadTimeouts { EReadTimeoutNonblocking = 0, EReadTimeoutBlocking = 1, EReadTimeoutConstant = 2 };

    // The port device comes from `factory` (the termios device when empty).
    explicit CSerial(platform::SerialDeviceFactory factory = {});
    virtual ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    virtual std::int32_t Open(const char* device, std::uint32_t inQueue = 0, std::uint32_t outQueue = 0);
    virtual std::int32_t Close();
    virtual std::int32_t Setup(std::uint32_t baudRate, int dataBits, int parity, int stopBits);
    virtual std::int32_t SetEventChar(char eventChar, bool adjustMask = true);
    virtual std::int32_t SetMask(std::uint32_t mask);
    virtual std::int32_t WaitEvent(std::uint32_t timeoutMs = kWaitForever);
    virtual std::int32_t SetupHandshaking(int mode);
    virtual std::int32_t SetupReadTimeouts(int mode, std::uint32_t milliseconds = 0);
    virtual std::int32_t GetBaudrate();
    virtual std::int32_t GetDataBits();
    virtual std::int32_t GetParity();
    virtual std::int32_t GetStopBits();
    virtual std::int32_t GetHandshaking();
    virtual std::uint32_t GetEventMask();
    virtual char GetEventChar();
    virtual std::int32_t WriteString(const char* text, std::uint32_t* written = nullptr,
                                     std::uint32_t timeoutMs = kWaitForever);
    virtual std::int32_t Write(const void* data, std::uint32_t length, std::uint32_t* written = nullptr,
                               std::uint32_t timeoutMs = kWaitForever);
    virtual std::int32_t Read(void* buffer, std::uint32_t length, std::uint32_t* read = nullptr,
                              std::uint32_t timeoutMs = kWaitForever);

    std::int32_t Break();
    // The events of the last wait; cleared by the call.
    std::uint32_t GetEventType();

    std::int32_t GetLastError() const { return lastError_.load(); }
    bool IsOpen() const;

protected:
    std::int32_t Fail(std::int32_t error) {
        lastError_.store(error);
        return error;
    }
    std::int32_t Done() { return Fail(kSerialOk); }
    platform::ISerialDevice* Device() { return device_.get(); }
    // Reads the line state into `state`; false (last error 6 or the
    // device's error) when that fails.
    bool ReadState(platform::SerialLineState* state);
    bool WriteState(const platform::SerialLineState& state);

private:
    std::unique_ptr<platform::ISerialDevice> device_;
    std::atomic<std::int32_t> lastError_{0};
    std::uint32_t eventMask_ = 0;
    std::atomic<std::uint32_t> receivedEvents_{0};
};

class CSerialEx : public CSerial {
public:
    using CSerial::CSerial;
    ~CSerialEx() override;

    using CSerial::Open;
    virtual std::int32_t Open(const char* device, std::uint32_t inQueue, std::uint32_t outQueue, bool startListener);
    std::int32_t Close() override;
    virtual std::int32_t StartListener();
    virtual std::int32_t StopListener(std::uint32_t timeoutMs = kWaitForever);
    bool ListenerRunning() const { return listener_.joinable(); }

protected:
    // What a listener shares with the hand-overs it starts: they may
    // outlive the object when it is closed from inside one of them.
    struct ListenerShared {
        platform::SerialStopToken stop;
        // Stopping and entering a hand-over exclude each other, so a stop
        // knows whether the listener can still be joined.
        std::mutex handOverMutex;
        bool inHandOver = false;
        bool stopping = false;

        // False once stopping: no hand-over starts after that.
        bool EnterHandOver();
        void LeaveHandOver();
        // Stops the listener; true when it was in a hand-over.
        bool StopDuringHandOver();
    };
    // Called on the listener thread for each event; false ends the listener.
    virtual bool OnEvent(const std::shared_ptr<ListenerShared>& shared, std::uint32_t event, std::uint32_t errors) = 0;
    // Called on the listener thread when the line has gone (`error`, a
    // Windows code): nothing more will arrive, and the listener ends after
    // the call.
    virtual void OnLineLost(const std::shared_ptr<ListenerShared>& shared, std::int32_t error);

private:
    void ListenerLoop(std::shared_ptr<ListenerShared> shared);

    std::thread listener_;
    std::shared_ptr<ListenerShared> shared_;
};

// The receive gate: while it is closed the listener waits before handing
// anything over.
class SerialGate {
public:
    void Set(bool open);
    // Waits until the gate is open (true) or `stop` is stopped (false).
    bool WaitOpen(const platform::SerialStopToken& stop);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
};

class CSerialWnd : public CSerialEx {
public:
    // The window's answer to one event, on the UI thread: wParam = event in
    // the low word, line errors in the high word; lParam as given to Open.
    // 0 asks for the same event again at once.
    using Handler = std::function<int(std::uint32_t wParam, std::int32_t lParam)>;
    // The window told, on the UI thread, that the line has gone (`error`);
    // the listener has stopped. It passes the gate: it is no data.
    using LineLostHandler = std::function<int(std::int32_t lParam, std::int32_t error)>;
    // The answer of either handler that makes a listener try the same
    // hand-over again a little later (another hand-over is running
    // underneath).
    static constexpr int kHandlerBusy = -2;

    using CSerialEx::CSerialEx;
    ~CSerialWnd() override;

    using CSerialEx::Open;
    virtual std::int32_t Open(const char* device, Handler window, LineLostHandler lineLost, std::int32_t lParam,
                              std::uint32_t inQueue = 0, std::uint32_t outQueue = 0);
    std::int32_t Close() override;
    virtual void SetGate(bool open);

protected:
    bool OnEvent(const std::shared_ptr<ListenerShared>& shared, std::uint32_t event, std::uint32_t errors) override;
    void OnLineLost(const std::shared_ptr<ListenerShared>& shared, std::int32_t error) override;

private:
    // Runs `call` on the UI thread through the bridge: its answer, or the
    // answer "gone" once the window is gone or the listener stopped. Static:
    // the object may be closed and destroyed inside the call.
    static int HandOver(const std::shared_ptr<ListenerShared>& shared, const std::function<int()>& call);
    static void PauseBeforeRetry();

    Handler window_;
    LineLostHandler lineLost_;
    std::int32_t lParam_ = 0;
    std::shared_ptr<SerialGate> gate_ = std::make_shared<SerialGate>();
};

}  // namespace kelvara::devices
