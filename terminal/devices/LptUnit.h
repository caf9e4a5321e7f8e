// The LPT unit: "LPT1" opened as a file and written in 5-byte pieces, and
// the printer's state read from the parallel port's status register through
// LptgateApi. On this machine "LPT1" is $KELVARA_LPT1, else /dev/lp0.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "terminal/engine/road/RoadPorts.h"

namespace kelvara::devices {

// LptPrinterStatus.
enum LptPrinterStatus : int {
    kLptReady = 0,
    kLptBusySelected = 1,
    kLptBusyNotSelected = 2,
    kLptPaperOut = 3,
    kLptError = 4,
    kLptNoPortAccess = 255,
};

constexpr std::int32_t kLptHandleStatus = 136;
constexpr int kLptPieceSize = 5;
constexpr int kLptWriteTimeoutMs = 100;
constexpr std::uint32_t kLptCloseSettleMs = 10;  // before an open "LPT1" is flushed and closed

// The printer's state for one byte of the status register: 0xFF is no
// port, then paper out (0x20), the error line (0x08 clear), not busy
// (0x80), busy selected (0x10), busy not selected.
int PrinterStatusFromRegister(std::uint8_t value);

// Where "LPT1" lives on this machine.
std::string LptDevicePath();

class LptUnit {
public:
    LptUnit() = default;
    virtual ~LptUnit();
    LptUnit(const LptUnit&) = delete;
    LptUnit& operator=(const LptUnit&) = delete;

    // UNIT_OPEN, UNIT_CLOSE, UNIT_CLOSE_ALL, UNIT_STATUS; always 1.
    int Command(engine::DeviceUnitCommand command, void* data);
    // Bytes written, in pieces of at most 5; 0 while "LPT1" is not open.
    int Write(const std::uint8_t* bytes, int length);
    bool IsOpen() const;
    // LptPrinterStatus through LptgateApi; port access is asked for again
    // until it is given once.
    int ReadStatus();

protected:
    // One write of at most 5 bytes, waiting at most 100 ms for the printer:
    // the bytes taken, 0 when it took none.
    virtual int WritePiece(int fd, const std::uint8_t* bytes, int length);

private:
    void Open();
    void Close();

    mutable std::mutex lock_;  // the handle: the UI thread and the printer thread
    int fd_ = -1;
    std::mutex statusLock_;
    bool portAccess_ = false;
};

}  // namespace kelvara::devices
