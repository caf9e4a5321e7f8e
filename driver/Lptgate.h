// Lptgate: the driver that lets a user process read the parallel port's
// registers with plain port instructions. It makes the device
// "\Device\Lptgate" (link "\DosDevices\Lptgate") and answers two control
// codes: grant opens the ports of the first parallel port (0x378..0x37A) to
// the calling process, revoke closes them again. No other port is opened.
#pragma once

#include <cstdint>

#include "platform/kernel/Kernel.h"

namespace lptgate {

inline constexpr const char* kDeviceName = "\\Device\\Lptgate";
inline constexpr const char* kLinkName = "\\DosDevices\\Lptgate";
inline constexpr std::uint32_t kDeviceType = 0x9000;
inline constexpr std::uint32_t kGrantFunction = 0x810;
inline constexpr std::uint32_t kRevokeFunction = 0x811;
// Neither code carries an input or output buffer.
inline constexpr std::uint32_t kGrantPortAccess = kelvara::kernel::ControlCode(
    kDeviceType, kGrantFunction, kelvara::kernel::kMethodBuffered, kelvara::kernel::kFileAnyAccess);
inline constexpr std::uint32_t kRevokePortAccess = kelvara::kernel::ControlCode(
    kDeviceType, kRevokeFunction, kelvara::kernel::kMethodBuffered, kelvara::kernel::kFileAnyAccess);
static_assert(kGrantPortAccess == 0x90002040u && kRevokePortAccess == 0x90002044u, "control codes");

// The ports a grant opens: data, status and control of the first
// parallel port.
inline constexpr std::uint16_t kFirstGrantedPort = 0x378;
inline constexpr std::uint16_t kLastGrantedPort = 0x37A;

// Makes the device and its link; on a failed link the device is deleted
// again. The status of the step that failed, else success.
kelvara::kernel::NtStatus DriverEntry(kelvara::kernel::DriverObject* driver, const char* registryPath);

// Create, close and device control. Create and close succeed. Grant:
// STATUS_INSUFFICIENT_RESOURCES when the permission map cannot be had; a
// second grant reuses the map held. Revoke without a grant succeeds. Any
// other code, or a request without its parameters, fails with
// STATUS_INVALID_PARAMETER. Information is always 0.
kelvara::kernel::NtStatus Dispatch(kelvara::kernel::DeviceObject* device, kelvara::kernel::Request* request);

// Closes every port of the map held and frees it, then removes the link
// and, once the link is gone, the device.
void Unload(kelvara::kernel::DriverObject* driver);

}  // namespace lptgate
