#include "platform/stand-ins/LptgateApi.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/PrinterFile.h"

namespace kelvara::lptgate {
namespace {

// "LPT1" on this machine: $KELVARA_LPT1, else the first line printer.
std::string ParallelPortDevice() {
    const char* configured = std::getenv("KELVARA_LPT1");
    return configured != nullptr && *configured != '\0' ? configured : "/dev/lp0";
}

// "LPT1" mapped to a file or a pipe has no status register: it is a printer
// that is always ready. So is a mapped file that is not there yet in a
// folder that is: the terminal's first print makes it. Neither is opened
// here: an open pipe end would make the pipe look as if somebody read it.
bool IsFileOrPipePrinter(const std::string& device) {
    struct stat info {};
    if (::stat(device.c_str(), &info) == 0) return S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode);
    if (errno != ENOENT || !kelvara::platform::IsPrinterFilePath(device)) return false;
    const std::size_t slash = device.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : device.substr(0, slash == 0 ? 1 : slash);
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The status register through the kernel's parallel-port drivers: the line
// printer driver's LPGETSTATUS, or ppdev's PPRSTATUS after claiming the
// port. Opened without blocking, so a printer out of paper or off line
// still answers.
class SystemParallelPort : public IPortBackend {
public:
    ~SystemParallelPort() override { Close(); }

    bool Enable() override {
        Close();
        if (IsFileOrPipePrinter(ParallelPortDevice())) {
            alwaysReady_ = true;
            return true;
        }
        fd_ = ::open(ParallelPortDevice().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) fd_ = ::open(ParallelPortDevice().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return false;
        std::uint8_t status = 0;
        if (ReadStatus(status)) return true;
        claimed_ = ::ioctl(fd_, PPCLAIM) == 0;
        if (claimed_ && ReadStatus(status)) return true;
        Close();
        return false;
    }

    bool Read(std::uint16_t port, std::uint8_t& value) override {
        if (port == kStatusPort && alwaysReady_) {
            value = kReadyStatus;
            return true;
        }
        return port == kStatusPort && fd_ >= 0 && ReadStatus(value);
    }

private:
    bool ReadStatus(std::uint8_t& value) {
        if (claimed_) {
            unsigned char status = 0;
            if (::ioctl(fd_, PPRSTATUS, &status) != 0) return false;
            value = status;
            return true;
        }
        int status = 0;
        if (::ioctl(fd_, LPGETSTATUS, &status) != 0) return false;
        value = static_cast<std::uint8_t>(status);
        return true;
    }

    void Close() {
        alwaysReady_ = false;
        if (fd_ < 0) return;
        if (claimed_) ::ioctl(fd_, PPRELEASE);
        ::close(fd_);
        fd_ = -1;
        claimed_ = false;
    }

    int fd_ = -1;
    bool claimed_ = false;
    bool alwaysReady_ = false;
    // Not busy, selected, no paper end, no error.
    static constexpr std::uint8_t kReadyStatus = 0xD8;
};

std::mutex g_lock;
SystemParallelPort g_systemPort;
IPortBackend* g_backend = &g_systemPort;
bool g_enabled = false;

}  // namespace

void SetPortBackend(IPortBackend* backend) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_backend = backend != nullptr ? backend : &g_systemPort;
    g_enabled = false;
}

}  // namespace kelvara::lptgate

using namespace kelvara::lptgate;

extern "C" int EnablePPortIo(void) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_enabled) g_enabled = g_backend->Enable();
    return g_enabled ? 1 : 0;
}

extern "C" unsigned char ReadPPort(unsigned short port) {
    std::lock_guard<std::mutex> lock(g_lock);
    std::uint8_t value = kNoPort;
    if (!g_enabled || !g_backend->Read(port, value)) return kNoPort;
    return value;
}
