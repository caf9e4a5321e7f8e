// LptgateApi: the user-mode library through which the terminal reads the
// status register of the first parallel port (0x379). Two exports:
//
//   int EnablePPortIo(void)
//       Nonzero when the process may now read the port; 0 when there is no
//       port to read (no device, or a device that answers no status). A
//       caller tries again later; a success is kept for the process.
//   unsigned char ReadPPort(unsigned short port)
//       The register's byte; 0xFF ("no port") while access is not enabled
//       or when the read fails. Only 0x379 has a value on this machine:
//       every other port reads 0xFF.
//
// Both are safe to call from several threads. Where the bytes come from is
// a backend: by default the system's parallel-port driver for "LPT1"
// (`$KELVARA_LPT1`, else /dev/lp0: the LPGETSTATUS request of the line
// printer driver, or PPRSTATUS of a /dev/parport* device), which needs no
// root, only access to the device file. "LPT1" mapped to a regular file or
// a pipe reads as a printer that is always ready (0xD8), and so does a
// mapped file outside /dev that is not there yet in a folder that is (the
// terminal makes it at its first print). Tests, and the stand-in of the
// port-access driver, install a backend of their own.
#pragma once

#include <cstdint>

extern "C" {
int EnablePPortIo(void);
unsigned char ReadPPort(unsigned short port);
}

namespace kelvara::lptgate {

inline constexpr std::uint16_t kStatusPort = 0x379;
inline constexpr std::uint8_t kNoPort = 0xFF;

class IPortBackend {
public:
    virtual ~IPortBackend() = default;
    // Gets access to the port; false when there is none.
    virtual bool Enable() = 0;
    // The byte of port once enabled; false when it cannot be read.
    virtual bool Read(std::uint16_t port, std::uint8_t& value) = 0;
};

// Installs backend (not owned; it must outlive its use), or the system's
// parallel-port driver again for null. Access enabled before is forgotten.
void SetPortBackend(IPortBackend* backend);

}  // namespace kelvara::lptgate
