// The way LptgateApi reaches the driver where its stand-in is loaded: the
// enable call opens the device through its link, sends the grant and closes
// it again, as a process does with the real driver; port reads then go to
// the stand-in's emulated ports under the permission map the grant set.
#pragma once

#include "platform/kernel/KernelStandIn.h"
#include "platform/stand-ins/LptgateApi.h"

namespace lptgate {

class CLptgateDeviceBackend : public kelvara::lptgate::IPortBackend {
public:
    // process: the stand-in process on whose behalf the library runs.
    explicit CLptgateDeviceBackend(kelvara::kernel::Process* process) : process_(process) {}

    bool Enable() override;
    bool Read(std::uint16_t port, std::uint8_t& value) override;

private:
    kelvara::kernel::Process* process_;
};

}  // namespace lptgate
