// The four TCP units: one connection each, a receive gate, and a worker
// thread per connection that resolves, connects and watches the socket.
//
// Threads: every entry runs on the UI thread. A worker touches only its own
// slot, under the table's lock, and only while its connection is the slot's
// current one (each connect starts a new generation; a close, or a receive
// that finds the link gone, ends it at once). Only the worker closes its
// socket; the UI thread wakes it with shutdown(). Readable data and the end
// of a link the network ended are handed to the UI thread through the UI
// bridge as a blocking call, so the worker never races the view's receive;
// neither a hand-over nor an end of session runs inside another one (a
// message box shown while data is handled starts nothing underneath it).
// Output never waits on the UI thread: a connected worker runs a sender
// beside it that drains the slot's queue, whatever the gate and the
// hand-overs are doing, and drops the link when the host takes nothing for
// the send wait. The worker stops and joins its sender before it closes the
// socket. Every connection sends each write at once (TCP_NODELAY): whatever
// protocol runs on it, a host link is interactive.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "terminal/devices/SendQueue.h"
#include "terminal/engine/road/RoadPorts.h"
#include "terminal/engine/road/TcpHostBlock.h"

namespace kelvara::devices {

using engine::kMacTextSize;
using engine::kTcpConnected;
using engine::kTcpConnecting;
using engine::kTcpIdle;
using engine::kTcpUnitCount;
using engine::TcpHostBlock;
using engine::TcpUnitState;

// What the TCP units call on the UI thread. Any hook may be empty.
struct TcpUnitHooks {
    // The view's answer to a hand-over: read the unit with TcpReceive and
    // give the bytes to the engine. After the network ended a link it is
    // called once more; the receive then finds no socket.
    std::function<void(int unit)> dataArrived;
    // The end of one connection, after its last hand-over: the protocol
    // layer's end-of-session routine for the connection tagged `sessionTag`.
    std::function<void(int unit, std::uint64_t sessionTag)> sessionEnded;
    // UNIT_QUIT: end the program without asking.
    std::function<void()> quitProgram;
};

struct TcpUnitTimings {
    int pollMilliseconds = 1000;      // a worker looks at its slot at least this often
    int sendWaitMilliseconds = 5000;  // a host that takes no byte of the waiting output this long loses the link
    int busyRetryMilliseconds = 5;    // a hand-over refused while another runs is tried again after this
    // Output waiting for a host that reads slowly; more drops the link
    // (a paste of a large file, not typing, reaches it).
    std::size_t sendQueueLimitBytes = 64u * 1024 * 1024;
};

class TcpUnits {
public:
    explicit TcpUnits(TcpUnitHooks hooks = {}, TcpUnitTimings timings = {});
    ~TcpUnits();
    TcpUnits(const TcpUnits&) = delete;
    TcpUnits& operator=(const TcpUnits&) = delete;

    // UI thread, before the first connect.
    void SetHooks(TcpUnitHooks hooks);

    // The unit entry. Slot = unit modulo 4; negative units do nothing.
    // Returns 1, and 0 when a connect command is refused (no host block, or a
    // host name that is empty or not NUL-terminated within its field).
    int TcpUnitCommand(int unit, engine::DeviceUnitCommand command, void* data);

    // Never waits: what the socket does not take at once is queued for the
    // connection's sender, in order. The byte count; 0 when there is nothing
    // to send or no connection; -1 when the link failed, or the queue would
    // pass its bound, which drops the link (the worker then reports its end).
    int TcpSend(int unit, const std::uint8_t* bytes, int length);

    // The bytes received, 0 when the peer closed or there is no socket, -1 on
    // an error. A result of 0 or -1 with a socket ends the connection.
    int TcpReceive(int unit, std::uint8_t* buffer, int size);

    // The local address of the unit's connection as dotted text; null when
    // there is none or it does not fit in `size` bytes with its NUL.
    char* GetTcpLocalIp(int unit, char* buffer, unsigned size);

    // The hardware address of the interface the connection leaves by, as
    // upper-case hex pairs from the start of `buffer`, the rest zero-filled;
    // all zero where there is none (loopback, tunnels). Null when size < 12.
    char* GetTcpLocalMac(int unit, char* buffer, int size);

    // Ends every connection and joins every worker. Call it once the UI
    // bridge answers "gone" (a worker may be waiting in a hand-over).
    void Shutdown();

private:
    struct Slot {
        int socket = -1;  // owned by the worker; -1 while none
        bool hasGate = false;
        bool gateOpen = true;
        TcpHostBlock host{};
        TcpUnitState state = kTcpIdle;
        std::uint64_t generation = 0;
        SendQueue outgoing;       // filled by TcpSend, drained by the sender
        bool sendFailed = false;  // the link was dropped for its output
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    enum class LoopEnd { kNetwork, kStale, kWindowGone };

    static int SlotIndex(int unit);
    int OpenSlot(int index, const void* data);
    void RetireLocked(Slot& slot);
    bool IsCurrent(int index, std::uint64_t generation);
    void ReapFinishedWorkers();

    void TcpConnectThread(int index, std::uint64_t generation, TcpHostBlock host);
    bool ConnectSocket(int index, std::uint64_t generation, int fd, const void* address, int port);
    // Runs the connection's sender beside the select loop.
    LoopEnd WatchConnection(int index, std::uint64_t generation, int fd);
    LoopEnd TcpSelectLoop(int index, std::uint64_t generation, int fd);
    // The connection's sender: drains the slot's queue until `stop` is set
    // or the connection is no longer current.
    void TcpSendLoop(int index, std::uint64_t generation, int fd, const bool& stop);
    void DropLinkForOutputLocked(Slot& slot, int fd);
    bool WaitForGate(int index, std::uint64_t generation);
    int HandOver(int index, std::uint64_t generation);
    // Runs `work` on the UI thread, never inside another hand-over or end
    // of session (a modal box pumps the queue); its answer, or the bridge's
    // "gone" answer.
    int RunAlone(const std::function<int()>& work);
    void EndConnection(int index, std::uint64_t generation, int fd, std::uint64_t sessionTag,
                       bool windowGone);

    TcpUnitHooks hooks_;
    TcpUnitTimings timings_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Slot slots_[kTcpUnitCount];
    std::uint64_t generationCounter_ = 0;
    bool stopping_ = false;
    std::atomic<bool> delivering_{false};
    std::list<Worker> workers_;  // UI thread only
};

}  // namespace kelvara::devices
