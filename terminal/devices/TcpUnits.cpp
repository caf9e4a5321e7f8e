/*
 * Keeps a fixed array of TCP connection slots, addressed by unit number, and runs each connection
 * on its own worker thread. Opening a slot starts a worker that resolves the host, connects
 * without blocking, and then polls the socket, handing each readiness to the UI thread through the
 * UI bridge, while a sender thread drains the slot's queued output. The UI thread reads and writes
 * the socket directly, always under the shared mutex. Each connection gets a fresh generation
 * number; retiring a slot bumps it, so the old worker sees it is stale and ends quietly. Shutdown
 * retires every live slot and joins every worker; one condition variable wakes gate waits and
 * sender waits on any change.
 */
#include "terminal/devices/TcpUnits.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/MessageBox.h"
#include "platform/UiBridge.h"
#include "terminal/devices/LocalAddress.h"

namespace kelvara::devices {
namespace {

// Answers of a hand-over (a blocking call to the UI thread).
enum HandOverAnswer : int {
    // This value is also passed to CallBlocking as the answer for a window that is gone, so a work
    // call must never return 0 unless it means exactly that.
    kWindowGone = 0,  // what the bridge answers once the window is gone
    kHandedOver = 1,
    // Returned when a close or Shutdown has replaced the connection's generation before the UI
    // thread ran the hand-over.
    kStale = 2,       // the connection is no longer the slot's current one
    // Only RunAlone sees this answer; it sleeps and retries, so no caller of RunAlone receives it.
    kBusy = 3,        // another hand-over is running on the UI thread
};

// Caption and texts of the message boxes the worker shows when the host does not resolve and when
// no socket can be created.
constexpr const char* kWorkerCaption = "Kelvara";
constexpr const char* kInvalidHostText = "无效的主机名或指定的主机不存在。";
constexpr const char* kSocketFailedText = "建立socket失败";

// The -1 that failed workers pass to EndConnection is skipped here.
void CloseDescriptor(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

// A host link is interactive: a keystroke or a telnet answer leaves at
// once, never held back until the host has acknowledged the last write
// (which a host that delays its acknowledgements makes a pause of tens of
// milliseconds). A socket that refused it would still carry every byte.
void SendEachWriteAtOnce(int fd) {
    // The setsockopt result is ignored: without the option the link still works, only with delayed
    // small writes.
    const int on = 1;
    (void)::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A host must be non-empty and NUL-terminated inside its fixed field, so resolving never reads
// past it; a field filled to the end with no terminator is rejected.
bool HostFieldIsTerminated(const TcpHostBlock& block) {
    return block.host[0] != '\0' && ::memchr(block.host, '\0', sizeof block.host) != nullptr;
}

}  // namespace

TcpUnits::TcpUnits(TcpUnitHooks hooks, TcpUnitTimings timings)
    : hooks_(std::move(hooks)), timings_(timings) {}

TcpUnits::~TcpUnits() { Shutdown(); }

void TcpUnits::SetHooks(TcpUnitHooks hooks) { hooks_ = std::move(hooks); }

// Units wrap onto slots: unit kTcpUnitCount + 1 lands on slot 1. A negative unit gives -1, which
// every caller treats as no slot.
int TcpUnits::SlotIndex(int unit) { return unit < 0 ? -1 : unit % kTcpUnitCount; }

// Every command answers 1, even for a negative unit or an unknown command; only a failed UNIT_OPEN
// answers 0.
int TcpUnits::TcpUnitCommand(int unit, engine::DeviceUnitCommand command, void* data) {
    const int index = SlotIndex(unit);
    if (index < 0) {
        return 1;
    }
    switch (command) {
    case engine::UNIT_INIT: {
        // A slot whose connection is live keeps it; only the gate is made.
        std::lock_guard<std::mutex> lock(mutex_);
        Slot& slot = slots_[index];
        // The gate is created open only once; a later init keeps a gate the UI has already closed.
        if (!slot.hasGate) {
            slot.hasGate = true;
            slot.gateOpen = true;
        }
        return 1;
    }
    case engine::UNIT_OPEN:
        return OpenSlot(index, data);
    case engine::UNIT_CLOSE:
    case engine::UNIT_CLOSE_ALL: {
        std::lock_guard<std::mutex> lock(mutex_);
        // Closing an idle slot does nothing; otherwise the worker is woken and the slot is free at
        // once.
        if (slots_[index].state != kTcpIdle) {
            RetireLocked(slots_[index]);
        }
        return 1;
    }
    case engine::UNIT_STATUS:
        if (data != nullptr) {
            std::lock_guard<std::mutex> lock(mutex_);
            *static_cast<std::int32_t*>(data) = slots_[index].state;
        }
        return 1;
    case engine::UNIT_GATE:
        if (data != nullptr) {
            std::lock_guard<std::mutex> lock(mutex_);
            Slot& slot = slots_[index];
            if (slot.hasGate) {
                // Only the low byte of the value counts, so 0x100 closes the gate; the notify
                // wakes a worker blocked in WaitForGate.
                slot.gateOpen = (*static_cast<const std::int32_t*>(data) & 0xFF) != 0;
                changed_.notify_all();
            }
        }
        return 1;
    case engine::UNIT_LOCAL_IP:
        if (data != nullptr) {
            // The address written is the machine's, not any connection's; the buffer must hold
            // INET_ADDRSTRLEN bytes.
            LocalHostDottedAddress(static_cast<char*>(data), INET_ADDRSTRLEN);
        }
        return 1;
    case engine::UNIT_QUIT:
        if (hooks_.quitProgram) {
            hooks_.quitProgram();
        }
        return 1;
    default:
        return 1;
    }
}

// Answers 0 for a missing or unterminated host block or when no thread can be started, and 1
// otherwise, including when the slot is already busy.
int TcpUnits::OpenSlot(int index, const void* data) {
    if (data == nullptr) {
        return 0;
    }
    TcpHostBlock host;
    // The worker receives its own copy of the block, so the caller's memory need not outlive the
    // call.
    std::memcpy(&host, data, sizeof host);
    if (!HostFieldIsTerminated(host)) {
        return 0;
    }
    // Finished workers are joined first so the list does not grow with every reconnect.
    ReapFinishedWorkers();
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot& slot = slots_[index];
        // stopping_ is only true while Shutdown runs, so no worker starts then.
        if (slot.state != kTcpIdle || stopping_) {
            return 1;  // a connection is under way or up: no second worker
        }
        slot.host = host;
        slot.generation = ++generationCounter_;
        slot.state = kTcpConnecting;
        slot.socket = -1;
        slot.outgoing.Clear();
        slot.sendFailed = false;
        generation = slot.generation;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([this, index, generation, host, done] {
            TcpConnectThread(index, generation, host);
            done->store(true);
        });
        workers_.push_back(Worker{std::move(thread), done});
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A close that came in the meantime has already set the slot idle with a newer generation;
        // that state is left as it is.
        if (slots_[index].generation == generation) {
            slots_[index].state = kTcpIdle;
        }
        return 0;
    }
    return 1;
}

// Caller holds mutex_. The descriptor is only shut down, not closed, so the worker's poll and the
// sender still hold a valid number until EndConnection closes it.
void TcpUnits::RetireLocked(Slot& slot) {
    if (slot.socket >= 0) {
        ::shutdown(slot.socket, SHUT_RDWR);  // wakes the worker; it closes the socket
    }
    slot.socket = -1;
    slot.state = kTcpIdle;
    // The new generation makes IsCurrent false for the old worker, so its EndConnection leaves the
    // slot alone and sends no data hand-over.
    slot.generation = ++generationCounter_;
    slot.outgoing.Clear();
    changed_.notify_all();
}

bool TcpUnits::IsCurrent(int index, std::uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    return !stopping_ && slots_[index].generation == generation;
}

void TcpUnits::ReapFinishedWorkers() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        // Only threads that have set their flag are joined, so the join returns at once.
        if (it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

// Runs from the destructor. Workers need mutex_ to finish, so they are joined outside the lock;
// stopping_ is then cleared so slots can be opened again.
void TcpUnits::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (Slot& slot : slots_) {
            if (slot.state != kTcpIdle) {
                RetireLocked(slot);
            }
        }
    }
    changed_.notify_all();
    for (Worker& worker : workers_) {
        worker.thread.join();
    }
    workers_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
}

// ---------------------------------------------------------------------------
// The worker

void TcpUnits::TcpConnectThread(int index, std::uint64_t generation, TcpHostBlock host) {
    in_addr address{};
    if (!ResolveHostIpv4(host.host, &address)) {
        // The warning is shown only for a connection that has not been closed meanwhile.
        if (IsCurrent(index, generation)) {
            platform::ShowMessageBox(kInvalidHostText, kWorkerCaption,
                                     platform::kMbOk | platform::kMbIconWarning);
        }
        EndConnection(index, generation, -1, host.sessionTag, false);
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (IsCurrent(index, generation)) {
            platform::ShowMessageBox(kSocketFailedText, kWorkerCaption,
                                     platform::kMbOk | platform::kMbIconWarning);
        }
        EndConnection(index, generation, -1, host.sessionTag, false);
        return;
    }
    SendEachWriteAtOnce(fd);
    {
        // The slot holds the socket from the start of the connect, so a close
        // command can stop a connect in progress.
        std::lock_guard<std::mutex> lock(mutex_);
        Slot& slot = slots_[index];
        // When a close came first, the slot is not given the socket and the connect loop stops at
        // its first IsCurrent check.
        if (!stopping_ && slot.generation == generation) {
            slot.socket = fd;
        }
    }
    // Stays kNetwork when the connect fails, so EndConnection still tells the view.
    LoopEnd end = LoopEnd::kNetwork;
    if (ConnectSocket(index, generation, fd, &address, host.port)) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Slot& slot = slots_[index];
            if (!stopping_ && slot.generation == generation) {
                slot.state = kTcpConnected;
            }
        }
        end = WatchConnection(index, generation, fd);
    }
    EndConnection(index, generation, fd, host.sessionTag, end == LoopEnd::kWindowGone);
}

TcpUnits::LoopEnd TcpUnits::WatchConnection(int index, std::uint64_t generation, int fd) {
    // The sender reads this stack flag by reference under mutex_; it is joined before return, so
    // the reference stays valid.
    bool stopSender = false;  // under the lock
    std::thread sender;
    try {
        sender = std::thread([this, index, generation, fd, &stopSender] {
            TcpSendLoop(index, generation, fd, stopSender);
        });
    } catch (const std::system_error&) {
        return LoopEnd::kNetwork;  // a link that cannot carry output is no link
    }
    const LoopEnd end = TcpSelectLoop(index, generation, fd);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopSender = true;
    }
    changed_.notify_all();
    ::shutdown(fd, SHUT_RDWR);  // wakes a sender waiting for room; the link ends anyway
    sender.join();
    return end;
}

bool TcpUnits::ConnectSocket(int index, std::uint64_t generation, int fd, const void* address,
                             int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The port is cut to 16 bits: 65537 connects to port 1.
    to.sin_port = htons(static_cast<std::uint16_t>(port & 0xFFFF));
    std::memcpy(&to.sin_addr, address, sizeof to.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        return true;
    }
    // A non-blocking connect that is interrupted still completes in the background, so both cases
    // wait for writability.
    if (errno != EINPROGRESS && errno != EINTR) {
        return false;
    }
    for (;;) {
        // Checked once per poll interval, so a close stops a pending connect within one
        // pollMilliseconds.
        if (!IsCurrent(index, generation)) {
            return false;
        }
        pollfd watch{fd, POLLOUT, 0};
        const int n = ::poll(&watch, 1, timings_.pollMilliseconds);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            continue;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
            return false;
        }
        // SO_ERROR 0 means connected; the slot is checked again because a close may have come
        // during the wait.
        return error == 0 && IsCurrent(index, generation);
    }
}

// Data is not read here: the dataArrived hook reads it through TcpReceive. A hangup also wakes the
// poll; the read then gets 0 or an error and retires the slot, and the next pass returns kStale.
TcpUnits::LoopEnd TcpUnits::TcpSelectLoop(int index, std::uint64_t generation, int fd) {
    for (;;) {
        if (!IsCurrent(index, generation)) {
            return LoopEnd::kStale;
        }
        pollfd watch{fd, POLLIN, 0};
        const int n = ::poll(&watch, 1, timings_.pollMilliseconds);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return LoopEnd::kNetwork;
        }
        if (n == 0) {
            continue;
        }
        if (!WaitForGate(index, generation)) {
            return LoopEnd::kStale;
        }
        // kHandedOver keeps the loop polling; readiness that was not read simply causes another
        // hand-over.
        const int answer = HandOver(index, generation);
        if (answer == kWindowGone) {
            return LoopEnd::kWindowGone;
        }
        if (answer == kStale) {
            return LoopEnd::kStale;
        }
    }
}

bool TcpUnits::WaitForGate(int index, std::uint64_t generation) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[index];
    changed_.wait(lock, [&] {
        // A slot without a gate never holds the worker back.
        return stopping_ || slot.generation != generation || !slot.hasGate || slot.gateOpen;
    });
    return !stopping_ && slot.generation == generation;
}

int TcpUnits::HandOver(int index, std::uint64_t generation) {
    return RunAlone([this, index, generation]() -> int {
        // Checked on the UI thread, so a close that arrives between the poll and the delivery
        // yields kStale instead of a notice for a dead link.
        if (!IsCurrent(index, generation)) {
            return kStale;
        }
        if (hooks_.dataArrived) {
            hooks_.dataArrived(index);
        }
        return kHandedOver;
    });
}

// delivering_ stops a second hand-over from running inside one already on the UI thread; the
// worker then sleeps busyRetryMilliseconds and retries. A missing bridge counts as a window that
// is gone.
int TcpUnits::RunAlone(const std::function<int()>& work) {
    for (;;) {
        platform::IUiBridge* bridge = platform::UiBridge();
        if (bridge == nullptr) {
            return kWindowGone;
        }
        const int answer = bridge->CallBlocking(
            [this, &work]() -> int {
                if (delivering_.exchange(true)) {
                    return kBusy;
                }
                const int done = work();
                delivering_.store(false);
                return done;
            },
            kWindowGone);
        if (answer != kBusy) {
            return answer;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(timings_.busyRetryMilliseconds));
    }
}

void TcpUnits::EndConnection(int index, std::uint64_t generation, int fd, std::uint64_t sessionTag,
                             bool windowGone) {
    // True only while the slot still holds this connection, that is, when the end was not caused
    // by a close or by Shutdown.
    bool endedByNetwork = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot& slot = slots_[index];
        if (!stopping_ && slot.generation == generation) {
            slot.socket = -1;
            slot.state = kTcpIdle;
            endedByNetwork = true;
        }
    }
    CloseDescriptor(fd);
    if (windowGone) {
        return;
    }
    // The view learns of an end it did not cause: its receive finds no socket.
    if (endedByNetwork && HandOver(index, generation) == kWindowGone) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            return;
        }
    }
    // sessionEnded follows every end, including a UI close, unless the window is gone or Shutdown
    // is running.
    RunAlone([this, index, sessionTag]() -> int {
        if (hooks_.sessionEnded) {
            hooks_.sessionEnded(index, sessionTag);
        }
        return kHandedOver;
    });
}

// Runs with mutex_ held except during the poll below and while waiting on changed_. Example: with
// a send wait of 5000 ms, output that gets only EAGAIN from its first refusal for 5000 ms drops
// the link; any send that takes bytes resets the stall.
void TcpUnits::TcpSendLoop(int index, std::uint64_t generation, int fd, const bool& stop) {
    using Clock = std::chrono::steady_clock;
    const auto sendWait = std::chrono::milliseconds(timings_.sendWaitMilliseconds);
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[index];
    const auto ended = [&] { return stop || stopping_ || slot.generation != generation; };
    // While output waits, the time the host has taken none of it.
    bool stalled = false;
    Clock::time_point stalledSince;
    for (;;) {
        changed_.wait(lock, [&] { return ended() || !slot.outgoing.Empty(); });
        if (ended()) {
            return;
        }
        // Sending under the lock keeps TcpSend from appending while the front of the queue is half
        // sent.
        const ssize_t n = ::send(fd, slot.outgoing.Data(), slot.outgoing.Size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            slot.outgoing.Consume(static_cast<std::size_t>(n));
            stalled = false;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            DropLinkForOutputLocked(slot, fd);
            return;
        }
        const Clock::time_point now = Clock::now();
        if (!stalled) {
            stalled = true;
            stalledSince = now;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stalledSince + sendWait - now);
        if (left.count() <= 0) {
            DropLinkForOutputLocked(slot, fd);
            return;
        }
        lock.unlock();
        pollfd watch{fd, POLLOUT, 0};
        ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), timings_.pollMilliseconds)));
        lock.lock();
    }
}

// The host took none of the waiting output for the send wait, or the socket
// failed: the link is dropped rather than part of the stream lost unnoticed.
// The worker wakes and the view sees the end.
void TcpUnits::DropLinkForOutputLocked(Slot& slot, int fd) {
    ::shutdown(fd, SHUT_RDWR);
    slot.outgoing.Clear();
    slot.sendFailed = true;
}

// ---------------------------------------------------------------------------
// Data path (UI thread)

int TcpUnits::TcpSend(int unit, const std::uint8_t* bytes, int length) {
    const int index = SlotIndex(unit);
    if (index < 0 || bytes == nullptr || length <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[index];
    if (slot.socket < 0 || slot.state != kTcpConnected) {
        return 0;
    }
    if (slot.sendFailed) {
        return -1;
    }
    std::size_t sent = 0;
    const std::size_t count = static_cast<std::size_t>(length);
    // Bytes go straight to the socket only when nothing is queued, so output order is kept.
    if (slot.outgoing.Empty()) {
        // Nothing waits ahead of these bytes: what the socket takes now
        // goes at once.
        ssize_t n = 0;
        do {
            n = ::send(slot.socket, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            DropLinkForOutputLocked(slot, slot.socket);
            return -1;
        }
        // EAGAIN leaves sent at 0 and everything is queued.
        sent = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (sent == count) {
        return length;
    }
    // The free room is the limit minus the queued size, floored at 0. Example: limit 65536, 60000
    // queued, 8000 left over: 8000 > 5536, so the link is dropped.
    if (count - sent > timings_.sendQueueLimitBytes - std::min(slot.outgoing.Size(), timings_.sendQueueLimitBytes)) {
        DropLinkForOutputLocked(slot, slot.socket);
        return -1;
    }
    slot.outgoing.Append(bytes + sent, count - sent);
    // Wakes the sender to drain the new bytes.
    changed_.notify_all();
    return length;
}

// Meant to be called from the dataArrived hook. Any result other than bytes retires the slot; 0
// reports an orderly close and -1 an error.
int TcpUnits::TcpReceive(int unit, std::uint8_t* buffer, int size) {
    const int index = SlotIndex(unit);
    if (index < 0 || buffer == nullptr || size <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[index];
    if (slot.socket < 0) {
        return 0;
    }
    ssize_t n = 0;
    do {
        n = ::recv(slot.socket, buffer, static_cast<std::size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        return static_cast<int>(n);
    }
    // The link is gone: the caller is told now, and the worker ends quietly.
    RetireLocked(slot);
    return n == 0 ? 0 : -1;
}

char* TcpUnits::GetTcpLocalIp(int unit, char* buffer, unsigned size) {
    const int index = SlotIndex(unit);
    if (index < 0 || buffer == nullptr) {
        return nullptr;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int fd = slots_[index].socket;
        if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            local.sin_family != AF_INET) {
            return nullptr;
        }
    }
    char text[INET_ADDRSTRLEN] = {};
    // The address is copied only when it fits with its terminator, that is, when its length is
    // below size.
    if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) == nullptr ||
        std::strlen(text) >= size) {
        return nullptr;
    }
    std::memcpy(buffer, text, std::strlen(text) + 1);
    return buffer;
}

char* TcpUnits::GetTcpLocalMac(int unit, char* buffer, int size) {
    const int index = SlotIndex(unit);
    // At least 12 characters are required; the buffer is filled and returned whether or not a
    // socket exists.
    if (index < 0 || buffer == nullptr || size < 12) {
        return nullptr;
    }
    sockaddr_in local{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        socklen_t length = sizeof local;
        const int fd = slots_[index].socket;
        if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            local = sockaddr_in{};
        }
    }
    std::uint8_t hardware[16] = {};
    std::size_t hardwareLength = 0;
    InterfaceHardwareAddress(local.sin_addr, hardware, sizeof hardware, &hardwareLength);
    WriteHexPairsZeroFilled(hardware, hardwareLength, buffer, static_cast<std::size_t>(size));
    return buffer;
}

}  // namespace kelvara::devices
