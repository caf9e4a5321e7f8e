#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>

#include "platform/Clock.h"

namespace kelvara::platform {
namespace {

constexpr std::uint32_t kDrainLimitMs = 1000;  // a port held by flow control stops the close this long at most
constexpr std::uint32_t kDrainPollMs = 10;
// What poll() reports for a line whose far end has gone: a pty whose other
// side closed reports these with POLLIN, and reads 0 for ever after.
constexpr short kLineGoneEvents = POLLHUP | POLLERR | POLLNVAL;

std::int32_t ErrorOfErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return kErrorAccessDenied;
    case EINVAL:
    case ENOTTY:
        return kErrorInvalidParameter;
    case EBADF:
        return kErrorInvalidHandle;
    case EIO:  // a tty whose far end closed, or whose device went away
        return kErrorDeviceNotConnected;
    default:
        return kErrorGenFailure;
    }
}

struct SpeedCode {
    std::uint32_t baud;
    speed_t code;
};
constexpr SpeedCode kSpeeds[] = {
    {110, B110},     {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},   {9600, B9600},   {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400},
};

bool SpeedOf(std::uint32_t baud, speed_t* code) {
    for (const SpeedCode& entry : kSpeeds) {
        if (entry.baud == baud) {
            *code = entry.code;
            return true;
        }
    }
    return false;
}

using SteadyClock = std::chrono::steady_clock;

// A point in time a call may wait until; "never" when there is no limit.
class Deadline {
public:
    static Deadline After(std::uint32_t ms) {
        Deadline d;
        if (ms != kWaitForever) {
            d.limited_ = true;
            d.at_ = SteadyClock::now() + std::chrono::milliseconds(ms);
        }
        return d;
    }
    bool Limited() const { return limited_; }
    // Milliseconds left for poll(): -1 without a limit, 0 once passed.
    int PollMilliseconds() const {
        if (!limited_) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - SteadyClock::now()).count();
        if (left <= 0) return 0;
        return static_cast<int>(std::min<long long>(left + 1, 1 << 30));
    }
    bool Passed() const { return limited_ && SteadyClock::now() >= at_; }
    bool Before(const Deadline& other) const {
        if (!limited_) return false;
        return !other.limited_ || at_ < other.at_;
    }

private:
    bool limited_ = false;
    SteadyClock::time_point at_{};
};

std::uint32_t TotalMs(std::uint32_t multiplier, std::uint32_t constant, int length) {
    const std::uint64_t total = static_cast<std::uint64_t>(multiplier) * static_cast<std::uint32_t>(length) + constant;
    return total >= kWaitForever ? kWaitForever - 1 : static_cast<std::uint32_t>(total);
}

int BytesQueued(int fd) {
    int queued = 0;
    return ioctl(fd, FIONREAD, &queued) == 0 ? queued : 0;
}

// The answer of a wait for `events` that found the line gone (poll()
// reported one of kLineGoneEvents): the bytes that came before the hang-up
// are still read; after them nothing more will come.
std::int32_t AnswerOfGoneLine(int fd, short events) {
    return (events & POLLIN) && BytesQueued(fd) > 0 ? kSerialOk : kErrorDeviceNotConnected;
}

// A read found nothing queued: has the line gone, or is it only quiet?
std::int32_t QuietOrGone(int fd) {
    pollfd line{fd, POLLIN, 0};
    if (poll(&line, 1, 0) <= 0 || !(line.revents & kLineGoneEvents)) return kSerialOk;
    return AnswerOfGoneLine(fd, POLLIN);
}

void SetModemLines(int fd, int lines, bool raised) {
    // A pty has no modem lines: the request fails and nothing is lost.
    (void)ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &lines);
}

class TermiosSerialDevice final : public ISerialDevice {
public:
    TermiosSerialDevice() : cancel_(std::make_unique<SerialStopToken>()) {}
    ~TermiosSerialDevice() override { Close(); }

    std::int32_t Open(const std::string& portName) override;
    bool IsOpen() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return fd_ >= 0 && !closing_;
    }
    void Close() override;
    std::int32_t GetState(SerialLineState* state) override;
    std::int32_t SetState(const SerialLineState& state) override;
    std::int32_t GetTimeouts(SerialTimeouts* timeouts) override;
    std::int32_t SetTimeouts(const SerialTimeouts& timeouts) override;
    std::int32_t SetQueueSizes(std::uint32_t, std::uint32_t) override { return WithPort([](int) { return kSerialOk; }); }
    std::int32_t Read(std::uint8_t* buffer, int length, int* count, std::uint32_t waitMs) override;
    std::int32_t Write(const std::uint8_t* data, int length, int* count, std::uint32_t waitMs) override;
    std::int32_t WaitEvent(std::uint32_t mask, std::uint32_t* events, const SerialStopToken* stop,
                           std::uint32_t waitMs) override;
    std::int32_t SetBreak(bool on) override {
        return WithPort([on](int fd) { return ioctl(fd, on ? TIOCSBRK : TIOCCBRK) == 0 ? kSerialOk : ErrorOfErrno(errno); });
    }
    std::int32_t ClearErrors(std::uint32_t* errors) override {
        if (errors) *errors = 0;
        return WithPort([](int) { return kSerialOk; });
    }

private:
    // A call that uses the descriptor holds it for its whole length: a close
    // from another thread wakes it (cancel token) and waits for it to leave.
    class Use {
    public:
        explicit Use(TermiosSerialDevice& device) : device_(device) {
            std::lock_guard<std::mutex> lock(device_.mutex_);
            if (device_.fd_ >= 0 && !device_.closing_) {
                fd_ = device_.fd_;
                ++device_.inFlight_;
            }
        }
        ~Use() {
            if (fd_ < 0) return;
            std::lock_guard<std::mutex> lock(device_.mutex_);
            --device_.inFlight_;
            device_.left_.notify_all();
        }
        int fd() const { return fd_; }

    private:
        TermiosSerialDevice& device_;
        int fd_ = -1;
    };

    template <typename Work>
    std::int32_t WithPort(Work work) {
        Use use(*this);
        if (use.fd() < 0) return kErrorInvalidHandle;
        return work(use.fd());
    }

    // Waits until `fd` is ready for `events`, the port is closed, `stop`
    // is stopped or `until` passes. 0 ready, else the error to answer.
    std::int32_t WaitReady(int fd, short events, const SerialStopToken* stop, const Deadline& until);
    void DrainThenFlush(int fd);

    mutable std::mutex mutex_;
    std::condition_variable left_;
    int fd_ = -1;
    bool closing_ = false;
    int inFlight_ = 0;
    std::unique_ptr<SerialStopToken> cancel_;
    SerialLineState state_;
    SerialTimeouts timeouts_;
};

std::int32_t TermiosSerialDevice::Open(const std::string& portName) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd_ >= 0) return kErrorAccessDenied;
    }
    const std::string path = SerialDevicePath(portName);
    if (path.empty()) return kErrorFileNotFound;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ErrorOfErrno(errno);
    // One holder per port, as a COM port allows: a second open is refused.
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const std::int32_t error = isatty(fd) ? kErrorAccessDenied : kErrorFileNotFound;
        ::close(fd);
        return error;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        const std::int32_t error = ErrorOfErrno(errno);
        ::close(fd);
        return error;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        const std::int32_t error = ErrorOfErrno(errno);
        ::close(fd);
        return error;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = fd;
    closing_ = false;
    cancel_ = std::make_unique<SerialStopToken>();
    state_ = SerialLineState{};
    timeouts_ = SerialTimeouts{};
    return kSerialOk;
}

void TermiosSerialDevice::DrainThenFlush(int fd) {
    // No descriptor event says "output sent": the queue is looked at in
    // steps of the injected clock, which tests step without waiting.
    IClock& clock = Clock();
    const std::uint64_t until = clock.MonotonicMilliseconds() + kDrainLimitMs;
    int queued = 0;
    while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && clock.MonotonicMilliseconds() < until) {
        clock.SleepMilliseconds(kDrainPollMs);
    }
    // Unread input goes. Output goes only when flow control still holds it
    // past the limit (a close would otherwise wait for it): a line that
    // reports an empty queue may still hold bytes its far end has not taken
    // (a pty keeps them for the other side), and those must arrive.
    tcflush(fd, queued > 0 ? TCIOFLUSH : TCIFLUSH);
}

void TermiosSerialDevice::Close() {
    int fd = -1;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (fd_ < 0 || closing_) return;
        closing_ = true;
        cancel_->Stop();
        left_.wait(lock, [this] { return inFlight_ == 0; });
        fd = fd_;
    }
    DrainThenFlush(fd);
    flock(fd, LOCK_UN);
    ::close(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    fd_ = -1;
    closing_ = false;
}

std::int32_t TermiosSerialDevice::GetState(SerialLineState* state) {
    return WithPort([this, state](int) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state) *state = state_;
        return kSerialOk;
    });
}

std::int32_t TermiosSerialDevice::SetState(const SerialLineState& state) {
    return WithPort([this, &state](int fd) {
        speed_t speed{};
        if (!SpeedOf(state.baudRate, &speed) || (state.byteSize != 7 && state.byteSize != 8) || state.parity > 2 ||
            (state.stopBits != 0 && state.stopBits != 2)) {
            return kErrorInvalidParameter;
        }
        termios tio{};
        if (tcgetattr(fd, &tio) != 0) return ErrorOfErrno(errno);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        tio.c_cflag |= (state.byteSize == 7 ? CS7 : CS8) | CLOCAL | CREAD;
        if (state.parity != 0) tio.c_cflag |= PARENB | (state.parity == 1 ? PARODD : 0);
        if (state.stopBits == 2) tio.c_cflag |= CSTOPB;
        if (state.outxCtsFlow) tio.c_cflag |= CRTSCTS;
        tio.c_iflag &= ~static_cast<tcflag_t>(INPCK | IXON | IXOFF | IXANY);
        if (state.parityCheck) tio.c_iflag |= INPCK;
        if (state.outX) tio.c_iflag |= IXON;
        if (state.inX) tio.c_iflag |= IXOFF;
        if (tcsetattr(fd, TCSANOW, &tio) != 0) return ErrorOfErrno(errno);
        SetModemLines(fd, TIOCM_DTR, state.dtrControl != kLineDisable);
        SetModemLines(fd, TIOCM_RTS, state.rtsControl != kLineDisable);
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = state;
        return kSerialOk;
    });
}

std::int32_t TermiosSerialDevice::GetTimeouts(SerialTimeouts* timeouts) {
    return WithPort([this, timeouts](int) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (timeouts) *timeouts = timeouts_;
        return kSerialOk;
    });
}

std::int32_t TermiosSerialDevice::SetTimeouts(const SerialTimeouts& timeouts) {
    return WithPort([this, &timeouts](int) {
        std::lock_guard<std::mutex> lock(mutex_);
        timeouts_ = timeouts;
        return kSerialOk;
    });
}

std::int32_t TermiosSerialDevice::WaitReady(int fd, short events, const SerialStopToken* stop, const Deadline& until) {
    pollfd fds[3] = {{fd, events, 0}, {cancel_->PollHandle(), POLLIN, 0}, {-1, POLLIN, 0}};
    if (stop) fds[2].fd = stop->PollHandle();
    for (;;) {
        if (cancel_->Stopped() || (stop && stop->Stopped())) return kErrorOperationAborted;
        const int ready = poll(fds, 3, until.PollMilliseconds());
        if (ready < 0) {
            if (errno == EINTR) continue;
            return ErrorOfErrno(errno);
        }
        if (cancel_->Stopped() || (stop && stop->Stopped())) return kErrorOperationAborted;
        if (ready == 0) return kErrorTimeout;
        // Looked at first: a gone line also reports POLLIN and POLLOUT.
        if (fds[0].revents & kLineGoneEvents) return AnswerOfGoneLine(fd, events);
        if (fds[0].revents & events) return kSerialOk;
    }
}

std::int32_t TermiosSerialDevice::Read(std::uint8_t* buffer, int length, int* count, std::uint32_t waitMs) {
    if (count) *count = 0;
    Use use(*this);
    if (use.fd() < 0) return kErrorInvalidHandle;
    if (!buffer || length <= 0) return kSerialOk;
    SerialTimeouts timeouts;
    GetTimeouts(&timeouts);
    const bool atOnce = timeouts.readInterval == kMaxDword && timeouts.readTotalMultiplier == 0 &&
                        timeouts.readTotalConstant == 0;
    const bool whole = timeouts.readInterval == 0 && timeouts.readTotalMultiplier == 0 && timeouts.readTotalConstant == 0;
    const Deadline portLimit =
        atOnce ? Deadline::After(0)
               : Deadline::After(whole ? kWaitForever : TotalMs(timeouts.readTotalMultiplier, timeouts.readTotalConstant, length));
    const Deadline callLimit = Deadline::After(waitMs);
    const bool callEndsFirst = callLimit.Before(portLimit);
    const Deadline& until = callEndsFirst ? callLimit : portLimit;
    int done = 0;
    // Bytes read before the line failed are answered first; the next read
    // reports the failure.
    const auto failed = [&done](std::int32_t error) { return done > 0 ? kSerialOk : error; };
    for (;;) {
        // With VMIN and VTIME 0 an empty queue reads 0, as does a gone line.
        const ssize_t got = ::read(use.fd(), buffer + done, static_cast<std::size_t>(length - done));
        if (got > 0) {
            done += static_cast<int>(got);
            if (count) *count = done;
            if (done == length) return kSerialOk;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno != EAGAIN) return failed(ErrorOfErrno(errno));
        if (atOnce) return failed(QuietOrGone(use.fd()));
        const std::int32_t waited = WaitReady(use.fd(), POLLIN, nullptr, until);
        if (waited == kErrorTimeout) return callEndsFirst ? kErrorTimeout : kSerialOk;
        if (waited == kErrorDeviceNotConnected) return failed(waited);
        if (waited != kSerialOk) return waited;
    }
}

std::int32_t TermiosSerialDevice::Write(const std::uint8_t* data, int length, int* count, std::uint32_t waitMs) {
    if (count) *count = 0;
    Use use(*this);
    if (use.fd() < 0) return kErrorInvalidHandle;
    if (!data || length <= 0) return kSerialOk;
    SerialTimeouts timeouts;
    GetTimeouts(&timeouts);
    const bool unlimited = timeouts.writeTotalMultiplier == 0 && timeouts.writeTotalConstant == 0;
    const Deadline portLimit =
        Deadline::After(unlimited ? kWaitForever : TotalMs(timeouts.writeTotalMultiplier, timeouts.writeTotalConstant, length));
    const Deadline callLimit = Deadline::After(waitMs);
    const bool callEndsFirst = callLimit.Before(portLimit);
    const Deadline& until = callEndsFirst ? callLimit : portLimit;
    int done = 0;
    while (done < length) {
        const ssize_t put = ::write(use.fd(), data + done, static_cast<std::size_t>(length - done));
        if (put > 0) {
            done += static_cast<int>(put);
            if (count) *count = done;
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN) return ErrorOfErrno(errno);
        const std::int32_t waited = WaitReady(use.fd(), POLLOUT, nullptr, until);
        if (waited == kErrorTimeout) return callEndsFirst ? kErrorTimeout : kSerialOk;
        if (waited != kSerialOk) return waited;
    }
    return kSerialOk;
}

std::int32_t TermiosSerialDevice::WaitEvent(std::uint32_t mask, std::uint32_t* events, const SerialStopToken* stop,
                                            std::uint32_t waitMs) {
    if (events) *events = 0;
    Use use(*this);
    if (use.fd() < 0) return kErrorInvalidHandle;
    // Only arriving characters are seen here; a mask without them waits for
    // the stop token or the time-out alone.
    const short wanted = (mask & kEventReceived) ? POLLIN : 0;
    const std::int32_t waited = WaitReady(use.fd(), wanted, stop, Deadline::After(waitMs));
    if (waited == kSerialOk && events) *events = kEventReceived;
    return waited;
}

}  // namespace

SerialStopToken::SerialStopToken() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SerialStopToken::~SerialStopToken() {
    if (fd_ >= 0) ::close(fd_);
}

void SerialStopToken::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(fd_, &one, sizeof one);
    }
}

bool SerialStopToken::Stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

std::string SerialDevicePath(const std::string& portName) {
    std::string name = portName;
    if (!name.empty() && name.back() == ':') name.pop_back();
    if (name.size() < 4) return {};
    for (int i = 0; i < 3; ++i) name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    if (name.compare(0, 3, "COM") != 0) return {};
    int number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])) || number > 999) return {};
        number = number * 10 + (name[i] - '0');
    }
    if (number < 1) return {};
    const std::string variable = "KELVARA_COM" + std::to_string(number);
    if (const char* mapped = std::getenv(variable.c_str()); mapped && *mapped) return mapped;
    return "/dev/ttyS" + std::to_string(number - 1);
}

std::unique_ptr<ISerialDevice> MakeTermiosSerialDevice() { return std::make_unique<TermiosSerialDevice>(); }

}  // namespace kelvara::platform
