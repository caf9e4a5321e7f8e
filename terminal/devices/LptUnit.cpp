/*
 * Drives the LPT unit. Engine commands open and close a non-blocking descriptor on the LPT1 path.
 * Write sends bytes in pieces of up to kLptPieceSize through the overridable WritePiece.
 * ReadStatus maps the port's status register to an LptPrinterStatus. The descriptor is guarded by
 * lock_ and status reads by a separate statusLock_, so a status read never waits behind a write or
 * a close.
 */
#include "terminal/devices/LptUnit.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/stand-ins/LptgateApi.h"

namespace kelvara::devices {

// The order of the tests decides overlapping bits. For example, 0x98 has 0x20 clear, 0x08 set and
// 0x80 set, so it reads as ready. 0xB8 has the paper bit 0x20 set, so it reads as paper out even
// though the busy bit says ready.
int PrinterStatusFromRegister(std::uint8_t value) {
    if (value == 0xFF) return kLptNoPortAccess;
    if (value & 0x20) return kLptPaperOut;
    if (!(value & 0x08)) return kLptError;
    if (value & 0x80) return kLptReady;
    if (value & 0x10) return kLptBusySelected;
    return kLptBusyNotSelected;
}

std::string LptDevicePath() { return platform::DeviceForPort("LPT1"); }

LptUnit::~LptUnit() { Close(); }

int LptUnit::Command(engine::DeviceUnitCommand command, void* data) {
    switch (command) {
    case engine::UNIT_OPEN:
        Open();
        break;
    case engine::UNIT_CLOSE:
    case engine::UNIT_CLOSE_ALL:
        Close();
        break;
    case engine::UNIT_STATUS:
        if (data != nullptr) *static_cast<std::int32_t*>(data) = kLptHandleStatus;
        break;
    default:
        break;
    }
    return 1;
}

bool LptUnit::IsOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return fd_ >= 0;
}

void LptUnit::Open() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A second UNIT_OPEN while the unit is open changes nothing and shows no message.
        if (fd_ >= 0) return;
        // Not blocking, so a FIFO nobody reads or a printer that is off
        // fails here instead of hanging. A device must be there; a file
        // that LPT1 is mapped to is made on the first print.
        int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        if (platform::PortFileMayBeMade("LPT1")) flags |= O_CREAT;
        fd_ = ::open(LptDevicePath().c_str(), flags, 0666);
        // Only a failed open leaves this block, and the message box is shown after the lock is
        // released.
        if (fd_ >= 0) return;
    }
    platform::ShowMessageBox("打开并口失败。", "Kelvara", platform::kMbOk);
}

void LptUnit::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ < 0) return;
    // The pause happens while the lock is held, so a Write racing with the close waits for it and
    // then finds the descriptor closed.
    platform::Clock().SleepMilliseconds(kLptCloseSettleMs);
    ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
}

int LptUnit::Write(const std::uint8_t* bytes, int length) {
    std::lock_guard<std::mutex> guard(lock_);
    if (fd_ < 0 || bytes == nullptr || length <= 0) return 0;
    int total = 0;
    while (total < length) {
        // A piece that takes nothing ends the whole write, and the count already taken is
        // returned. For example, 12 bytes go out as pieces of 5, 5 and 2.
        const int n = WritePiece(fd_, bytes + total, std::min(length - total, kLptPieceSize));
        if (n <= 0) break;
        total += n;
    }
    return total;
}

int LptUnit::WritePiece(int fd, const std::uint8_t* bytes, int length) {
    int done = 0;
    bool waited = false;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, static_cast<std::size_t>(length - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        // Each piece waits for the printer at most once: an EAGAIN after one poll ends the piece
        // with whatever it took.
        if (waited) break;  // the write's time is up
        pollfd ready{fd, POLLOUT, 0};
        // A poll that times out or fails ends the piece at once.
        if (::poll(&ready, 1, kLptWriteTimeoutMs) <= 0) break;
        waited = true;
    }
    return done;
}

int LptUnit::ReadStatus() {
    std::lock_guard<std::mutex> guard(statusLock_);
    // A nonzero answer from EnablePPortIo grants access. Access is asked for on every call until
    // it is granted, and after that it is kept.
    if (!portAccess_) portAccess_ = EnablePPortIo() != 0;
    if (!portAccess_) return kLptNoPortAccess;
    return PrinterStatusFromRegister(ReadPPort(lptgate::kStatusPort));
}

}  // namespace kelvara::devices
