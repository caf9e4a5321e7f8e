/*
 * Enable sends Create to the Lptgate link, asks for the port grant and sends Close whether or not
 * the grant succeeded, reporting the grant's outcome. Read reads one port byte for process_ and
 * reports whether that worked.
 */
#include "driver/LptgateDeviceBackend.h"

#include "driver/Lptgate.h"

namespace lptgate {
namespace standin = kelvara::kernel::standin;
using kelvara::kernel::IsSuccess;
using kelvara::kernel::MajorFunction;

bool CLptgateDeviceBackend::Enable() {
    // Without a successful Create, no Close is sent.
    if (!IsSuccess(standin::SendRequest(kLinkName, process_, MajorFunction::Create))) return false;
    const bool granted =
        IsSuccess(standin::SendRequest(kLinkName, process_, MajorFunction::DeviceControl, kGrantPortAccess));
    standin::SendRequest(kLinkName, process_, MajorFunction::Close);
    return granted;
}

bool CLptgateDeviceBackend::Read(std::uint16_t port, std::uint8_t& value) {
    return standin::ReadPort(process_, port, value);
}

}  // namespace lptgate
