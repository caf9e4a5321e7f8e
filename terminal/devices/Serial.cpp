/*
 * Wraps a platform serial device in three layers. CSerial opens the port with fixed line defaults,
 * changes each setting by reading the line state, editing it and writing it back, and keeps the
 * last operation's result: most methods start with Done() and pass device results through Fail.
 * CSerialEx adds a listener thread that waits for received data and passes each wake-up to
 * OnEvent. Its ListenerShared, held through a shared_ptr so it can outlive a detached thread,
 * carries the stop token and the hand-over flag. CSerialWnd hands each event to a window callback
 * on the UI thread through the UI bridge, held back by a SerialGate and retried while the handler
 * is busy.
 */
#include "terminal/devices/Serial.h"

#include <chrono>
#include <cstring>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/UiBridge.h"

namespace kelvara::devices {
namespace {

using platform::SerialLineState;
using platform::SerialTimeouts;

constexpr std::uint32_t kOpenPauseMs = 150;
constexpr std::uint32_t kBreakMs = 100;
constexpr std::uint32_t kDefaultMask = platform::kEventReceived | platform::kEventBreak | platform::kEventLineError;
constexpr std::uint32_t kBusyRetryMs = 5;
// The answer of a hand-over the window did not run (it is gone).
constexpr int kWindowGone = -1;

void ShowSerialBox(const char* text) { platform::ShowMessageBox(text, "Kelvara", platform::kMbOk); }

// The system's text for an error (the serial classes speak English).
const char* ErrorText(std::int32_t error) {
    switch (error) {
    case platform::kErrorInvalidHandle: return "The handle is invalid.";
    case platform::kErrorAccessDenied: return "Access is denied.";
    case platform::kErrorFileNotFound: return "The system cannot find the file specified.";
    case platform::kErrorInvalidParameter: return "The parameter is incorrect.";
    case platform::kErrorDeviceNotConnected: return "The device is not connected.";
    default: return "A device attached to the system is not functioning.";
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// CSerial

CSerial::CSerial(platform::SerialDeviceFactory factory)
    : device_(factory ? factory() : platform::MakeTermiosSerialDevice()) {}

// A port still open at destruction is reported in a box and then closed through the base Close.
CSerial::~CSerial() {
    if (IsOpen()) {
        ShowSerialBox("CSerial::~CSerial - Serial port not closed\n");
        CSerial::Close();
    }
}

bool CSerial::IsOpen() const { return device_ && device_->IsOpen(); }

bool CSerial::ReadState(SerialLineState* state) {
    // The comma expression records the error and then yields false, so callers only test the bool.
    if (!IsOpen()) return Fail(kErrorInvalidHandle), false;
    const std::int32_t error = device_->GetState(state);
    if (error != kSerialOk) return Fail(error), false;
    return true;
}

bool CSerial::WriteState(const SerialLineState& state) {
    // The bool is true only when SetState returned kSerialOk; the setters ignore it and hand back
    // GetLastError instead.
    return Fail(device_->SetState(state)) == kSerialOk;
}

std::int32_t CSerial::Open(const char* device, std::uint32_t inQueue, std::uint32_t outQueue) {
    Done();
    if (IsOpen()) {
        ShowSerialBox("CSerial::Open - Port already opened\n");
        return Fail(kErrorAlreadyInitialized);
    }
    // Every open waits kOpenPauseMs before it touches the device, and a null device name becomes
    // an empty one.
    platform::Clock().SleepMilliseconds(kOpenPauseMs);
    const std::int32_t opened = device_->Open(device ? device : "");
    if (opened != kSerialOk) {
        Fail(opened);
        ShowSerialBox("CSerial::Open - Unable to open port\n");
        return opened;
    }
    const std::int32_t queues = device_->SetQueueSizes(inQueue, outQueue);
    if (queues != kSerialOk) {
        ShowSerialBox("CSerial::Open - Unable to setup the COM-port\n");
        // On a queue failure the port is closed again, and the queue error is recorded afterwards
        // so that it is what the caller sees.
        Close();
        return Fail(queues);
    }
    // The defaults are 9600 baud, 8 data bits, no parity and 1 stop bit, with non-blocking reads
    // and no handshaking. The value returned is the last error those calls leave.
    SetMask(kDefaultMask);
    Setup(9600, 8, EParNone, EStop1);
    SetupReadTimeouts(EReadTimeoutNonblocking);
    SetupHandshaking(EHandshakeOff);
    return GetLastError();
}

std::int32_t CSerial::Close() {
    Done();
    if (!IsOpen()) return kSerialOk;
    device_->Close();
    // A reopened port starts with no event mask and no pending events until SetMask is called.
    eventMask_ = 0;
    receivedEvents_.store(0);
    return kSerialOk;
}

std::int32_t CSerial::Setup(std::uint32_t baudRate, int dataBits, int parity, int stopBits) {
    Done();
    SerialLineState state;
    if (!ReadState(&state)) return GetLastError();
    // The state is read before the arguments are checked, so a closed port reports an invalid
    // handle first. For example, dataBits 9 on an open port fails with kErrorInvalidParameter and
    // writes nothing.
    if (dataBits < 5 || dataBits > 8 || parity < EParNone || parity > EParEven ||
        (stopBits != EStop1 && stopBits != EStop2)) {
        return Fail(platform::kErrorInvalidParameter);
    }
    state.baudRate = baudRate;
    state.byteSize = static_cast<std::uint8_t>(dataBits);
    state.parity = static_cast<std::uint8_t>(parity);
    state.stopBits = static_cast<std::uint8_t>(stopBits);
    // Parity checking is on exactly when a parity other than none is asked for, which GetParity
    // relies on.
    state.parityCheck = parity != EParNone;
    WriteState(state);
    return GetLastError();
}

std::int32_t CSerial::SetEventChar(char eventChar, bool adjustMask) {
    Done();
    SerialLineState state;
    if (!ReadState(&state)) return GetLastError();
    // With adjustMask the event-character bit is only added; without it the mask is left as it is.
    if (adjustMask) eventMask_ |= platform::kEventChar;
    state.eventChar = eventChar;
    WriteState(state);
    return GetLastError();
}

std::int32_t CSerial::SetMask(std::uint32_t mask) {
    Done();
    if (!IsOpen()) return Fail(kErrorInvalidHandle);
    // The mask is only stored here; it takes effect at the next WaitEvent.
    eventMask_ = mask;
    return kSerialOk;
}

std::int32_t CSerial::WaitEvent(std::uint32_t timeoutMs) {
    Done();
    if (!IsOpen()) return Fail(kErrorInvalidHandle);
    std::uint32_t events = 0;
    const std::int32_t waited = device_->WaitEvent(eventMask_, &events, nullptr, timeoutMs);
    // The received events are stored even on a timeout or an error, so GetEventType always reports
    // this wait's result.
    receivedEvents_.store(events);
    // Timeouts and aborted waits pass silently. Any other error is shown in a box and is still
    // returned.
    if (waited != kSerialOk && waited != kErrorTimeout && waited != platform::kErrorOperationAborted) {
        platform::ShowMessageBox(ErrorText(waited), "Error", platform::kMbOk | platform::kMbIconInformation);
    }
    return Fail(waited);
}

std::int32_t CSerial::SetupHandshaking(int mode) {
    Done();
    SerialLineState state;
    if (!ReadState(&state)) return GetLastError();
    struct Row {
        bool ctsOut, dsrOut;
        std::uint8_t dtr, rts;
        bool xonOut, xonIn;
    };
    using platform::kLineDisable;
    using platform::kLineHandshake;
    // Rows are indexed by the handshaking mode number, 0 to 3, in the order EHandshakeOff,
    // hardware, software, then the mixed mode.
    static const Row kModes[] = {
        {false, false, kLineDisable, kLineDisable, false, false},      // off
        {true, true, kLineHandshake, kLineHandshake, false, false},    // hardware
        {false, false, kLineDisable, kLineDisable, true, true},        // software
        {false, false, kLineHandshake, kLineHandshake, false, true},   // we may send XOFF, theirs is data
    };
    // A mode outside 0 to 3 fails with kEInvalidArg before anything is written.
    if (mode < 0 || mode >= static_cast<int>(std::size(kModes))) return Fail(platform::kEInvalidArg);
    const Row& row = kModes[mode];
    state.outxCtsFlow = row.ctsOut;
    state.outxDsrFlow = row.dsrOut;
    state.dtrControl = row.dtr;
    state.rtsControl = row.rts;
    state.outX = row.xonOut;
    state.inX = row.xonIn;
    WriteState(state);
    return GetLastError();
}

std::int32_t CSerial::SetupReadTimeouts(int mode, std::uint32_t milliseconds) {
    Done();
    if (!IsOpen()) return Fail(kErrorInvalidHandle);
    SerialTimeouts timeouts;
    if (Fail(device_->GetTimeouts(&timeouts)) != kSerialOk) return GetLastError();
    // The mode chooses only the read interval and read total constant; `milliseconds` is used by
    // the constant mode alone.
    switch (mode) {
    case EReadTimeoutNonblocking:
        timeouts.readInterval = platform::kMaxDword;
        timeouts.readTotalConstant = 0;
        break;
    case EReadTimeoutBlocking:
        timeouts.readInterval = 0;
        timeouts.readTotalConstant = 0;
        break;
    case EReadTimeoutConstant:
        timeouts.readInterval = 0;
        timeouts.readTotalConstant = milliseconds;
        break;
    default:
        return Fail(platform::kEInvalidArg);
    }
    // Whatever the mode, the read multiplier is 0 and the write multiplier and write constant are
    // both 10.
    timeouts.readTotalMultiplier = 0;
    timeouts.writeTotalMultiplier = 10;
    timeouts.writeTotalConstant = 10;
    return Fail(device_->SetTimeouts(timeouts));
}

std::int32_t CSerial::GetBaudrate() {
    Done();
    SerialLineState state;
    return ReadState(&state) ? static_cast<std::int32_t>(state.baudRate) : -1;
}

std::int32_t CSerial::GetDataBits() {
    Done();
    SerialLineState state;
    return ReadState(&state) ? state.byteSize : -1;
}

std::int32_t CSerial::GetParity() {
    Done();
    SerialLineState state;
    if (!ReadState(&state)) return -1;
    // Parity reads back as none while checking is off, whatever the parity field holds.
    return state.parityCheck ? state.parity : static_cast<std::uint8_t>(EParNone);
}

std::int32_t CSerial::GetStopBits() {
    Done();
    SerialLineState state;
    return ReadState(&state) ? state.stopBits : -1;
}

std::int32_t CSerial::GetHandshaking() {
    Done();
    SerialLineState state;
    if (!ReadState(&state)) return -1;
    // Mode 3 reads back as 1: both set DTR and RTS to handshake.
    if (state.dtrControl == platform::kLineHandshake && state.rtsControl == platform::kLineHandshake) {
        return EHandshakeHardware;
    }
    if (state.outX && state.inX) return EHandshakeSoftware;
    return EHandshakeOff;
}

std::uint32_t CSerial::GetEventMask() {
    Done();
    // A closed port yields 0 and records an invalid handle.
    if (!IsOpen()) return Fail(kErrorInvalidHandle), 0;
    return eventMask_;
}

char CSerial::GetEventChar() {
    Done();
    SerialLineState state;
    return ReadState(&state) ? state.eventChar : 0;
}

std::int32_t CSerial::WriteString(const char* text, std::uint32_t* written, std::uint32_t timeoutMs) {
    // A null text writes zero bytes but still goes through Write's open check.
    return Write(text, text ? static_cast<std::uint32_t>(std::strlen(text)) : 0, written, timeoutMs);
}

std::int32_t CSerial::Write(const void* data, std::uint32_t length, std::uint32_t* written, std::uint32_t timeoutMs) {
    Done();
    if (written) *written = 0;
    if (!IsOpen()) return Fail(kErrorInvalidHandle);
    int count = 0;
    // The device takes an int count, so lengths above 0x7FFFFFFF are capped. For example,
    // 0x80000000 asks for 0x7FFFFFFF bytes.
    const int asked = length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(length);
    const std::int32_t result =
        device_->Write(static_cast<const std::uint8_t*>(data), asked, &count, timeoutMs);
    // The count is filled in even when the device reports an error, so a partial transfer is still
    // visible.
    if (written) *written = static_cast<std::uint32_t>(count);
    return Fail(result);
}

std::int32_t CSerial::Read(void* buffer, std::uint32_t length, std::uint32_t* read, std::uint32_t timeoutMs) {
    Done();
    if (read) *read = 0;
    if (!IsOpen()) return Fail(kErrorInvalidHandle);
    int count = 0;
    const int asked = length > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(length);
    const std::int32_t result = device_->Read(static_cast<std::uint8_t*>(buffer), asked, &count, timeoutMs);
    if (read) *read = static_cast<std::uint32_t>(count);
    return Fail(result);
}

std::int32_t CSerial::Break() {
    Done();
    if (!IsOpen()) return Fail(kErrorInvalidHandle);
    // If setting the break fails, no attempt is made to clear it. Otherwise the line is held in
    // break for kBreakMs and then released.
    if (Fail(device_->SetBreak(true)) != kSerialOk) return GetLastError();
    platform::Clock().SleepMilliseconds(kBreakMs);
    return Fail(device_->SetBreak(false));
}

// Reading and clearing happen in one atomic step, so each set of events is reported once.
std::uint32_t CSerial::GetEventType() { return receivedEvents_.exchange(0); }

// ---------------------------------------------------------------------------
// CSerialEx

CSerialEx::~CSerialEx() {
    // Only a running listener makes this destructor close the port. A port opened without a
    // listener is left to CSerial's destructor.
    if (listener_.joinable()) CSerialEx::Close();
}

std::int32_t CSerialEx::Open(const char* device, std::uint32_t inQueue, std::uint32_t outQueue, bool startListener) {
    const std::int32_t opened = CSerial::Open(device, inQueue, outQueue);
    // The listener starts only after a successful open, and only when one is asked for.
    if (opened != kSerialOk || !startListener) return opened;
    return StartListener();
}

std::int32_t CSerialEx::Close() {
    StopListener();
    return CSerial::Close();
}

std::int32_t CSerialEx::StartListener() {
    Done();
    if (!IsOpen()) return Fail(kErrorInvalidHandle);
    // Any earlier listener is stopped first. Each thread then gets fresh shared state, so a
    // detached old thread keeps its own.
    StopListener();
    shared_ = std::make_shared<ListenerShared>();
    try {
        listener_ = std::thread(&CSerialEx::ListenerLoop, this, shared_);
    } catch (const std::system_error&) {
        shared_.reset();
        return Fail(platform::kErrorGenFailure);
    }
    return kSerialOk;
}

bool CSerialEx::ListenerShared::EnterHandOver() {
    std::lock_guard<std::mutex> lock(handOverMutex);
    // Once stopping is set no new hand-over begins, and both flags change under the same mutex so
    // StopDuringHandOver sees inHandOver exactly.
    if (stopping) return false;
    inHandOver = true;
    return true;
}

void CSerialEx::ListenerShared::LeaveHandOver() {
    std::lock_guard<std::mutex> lock(handOverMutex);
    inHandOver = false;
}

bool CSerialEx::ListenerShared::StopDuringHandOver() {
    std::lock_guard<std::mutex> lock(handOverMutex);
    stopping = true;
    stop.Stop();
    return inHandOver;
}

std::int32_t CSerialEx::StopListener(std::uint32_t /*timeoutMs*/) {
    // With no listener this only resets the last error.
    if (!listener_.joinable()) return Done();
    if (shared_->StopDuringHandOver()) {
        // The listener waits for the UI thread, which may be this one: it
        // leaves by itself once its hand-over is answered.
        listener_.detach();
    } else {
        listener_.join();
    }
    // Only this object's reference is dropped; a detached listener still holds its own copy.
    shared_.reset();
    return Done();
}

// The base class ignores a lost line; the listener ends after this call either way.
void CSerialEx::OnLineLost(const std::shared_ptr<ListenerShared>& /*shared*/, std::int32_t /*error*/) {}

void CSerialEx::ListenerLoop(std::shared_ptr<ListenerShared> shared) {
    for (;;) {
        std::uint32_t events = 0;
        // The listener's own wait: it keeps the object's last error for the
        // UI thread's operations.
        const std::int32_t waited = Device()->WaitEvent(platform::kEventReceived, &events, &shared->stop, kWaitForever);
        // A stop or an aborted wait ends the listener quietly, without OnLineLost.
        if (shared->stop.Stopped() || waited == platform::kErrorOperationAborted) return;
        if (waited != kSerialOk) {
            // Waiting again would answer the same at once, for ever.
            OnLineLost(shared, waited);
            return;
        }
        std::uint32_t errors = 0;
        // Line errors are read on every wake and passed along with the events.
        Device()->ClearErrors(&errors);
        // OnEvent answering false ends the listener, and a wake with no events skips OnEvent.
        if (events != 0 && !OnEvent(shared, events, errors)) return;
        if (shared->stop.Stopped()) return;
    }
}

// ---------------------------------------------------------------------------
// CSerialWnd

void SerialGate::Set(bool open) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = open;
    // Every waiter is woken, and each waiter checks open_ again.
    changed_.notify_all();
}

bool SerialGate::WaitOpen(const platform::SerialStopToken& stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The stop token has no way to wake this wait: look at it often.
    while (!open_) {
        if (stop.Stopped()) return false;
        // The 20 ms slice bounds how long a stop can go unseen while the gate is shut.
        changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
    // The stop is checked once more after the gate opens, so a stopped listener never hands over.
    return !stop.Stopped();
}

CSerialWnd::~CSerialWnd() {
    if (ListenerRunning()) CSerialWnd::Close();
}

std::int32_t CSerialWnd::Open(const char* device, Handler window, LineLostHandler lineLost, std::int32_t lParam,
                              std::uint32_t inQueue, std::uint32_t outQueue) {
    // The listener is started only after the handlers are stored, because the thread reads them.
    const std::int32_t opened = CSerialEx::Open(device, inQueue, outQueue, false);
    if (opened != kSerialOk) return opened;
    window_ = std::move(window);
    lineLost_ = std::move(lineLost);
    lParam_ = lParam;
    const std::int32_t started = StartListener();
    if (started != kSerialOk) {
        // When the listener cannot start, the port and the handlers are dropped again.
        Close();
        return Fail(started);
    }
    return kSerialOk;
}

std::int32_t CSerialWnd::Close() {
    const std::int32_t result = CSerialEx::Close();  // the listener first: it reads window_
    window_ = nullptr;
    lineLost_ = nullptr;
    lParam_ = 0;
    return result;
}

void CSerialWnd::SetGate(bool open) { gate_->Set(open); }

bool CSerialWnd::OnEvent(const std::shared_ptr<ListenerShared>& shared, std::uint32_t event, std::uint32_t errors) {
    // The events go in the low 16 bits and the errors in the high 16 bits. For example, event
    // 0x0001 with errors 0x0004 gives 0x00040001.
    const std::uint32_t wParam = (event & 0xFFFFu) | ((errors & 0xFFFFu) << 16);
    // Copies: the object may be closed and destroyed inside the hand-over.
    const std::shared_ptr<SerialGate> gate = gate_;
    const Handler window = window_;
    const std::int32_t lParam = lParam_;
    // With no window handler the listener ends.
    if (!window) return false;
    for (;;) {
        if (!gate->WaitOpen(shared->stop)) return false;
        const int answer = HandOver(shared, [window, wParam, lParam] { return window(wParam, lParam); });
        // A gone window ends the listener, a busy handler is retried after a pause, and an answer
        // of 0 hands the same event over again once the gate is open.
        if (answer == kWindowGone) return false;
        if (answer == kHandlerBusy) {
            PauseBeforeRetry();
            continue;
        }
        if (answer != 0) return true;
    }
}

void CSerialWnd::OnLineLost(const std::shared_ptr<ListenerShared>& shared, std::int32_t error) {
    const LineLostHandler lineLost = lineLost_;  // a copy, as in OnEvent
    const std::int32_t lParam = lParam_;
    if (!lineLost) return;
    // The handler is retried only while it reports busy; any other answer ends the loop.
    while (HandOver(shared, [lineLost, lParam, error] { return lineLost(lParam, error); }) == kHandlerBusy) {
        PauseBeforeRetry();
    }
}

int CSerialWnd::HandOver(const std::shared_ptr<ListenerShared>& shared, const std::function<int()>& call) {
    platform::IUiBridge* bridge = platform::UiBridge();
    // With no UI bridge, or once stopping has begun, the call counts as made to a window that is
    // gone.
    if (!bridge || !shared->EnterHandOver()) return kWindowGone;
    const int answer = bridge->CallBlocking(
        [shared, call]() -> int {
            // A listener stopped while this waited in the queue.
            if (shared->stop.Stopped()) return kWindowGone;
            return call();
        },
        kWindowGone);
    // The flag is cleared only after the UI call returns. A stop during the call therefore sees
    // inHandOver and detaches the listener instead of joining it, which would block a UI thread
    // that is itself stopping.
    shared->LeaveHandOver();
    // A stop that arrived during the call overrides whatever the handler answered.
    return shared->stop.Stopped() ? kWindowGone : answer;
}

// The other hand-over runs on the UI thread for as long as its message box
// is shown; the pause is the injected clock's, so tests do not wait.
void CSerialWnd::PauseBeforeRetry() { platform::Clock().SleepMilliseconds(kBusyRetryMs); }

}  // namespace kelvara::devices
