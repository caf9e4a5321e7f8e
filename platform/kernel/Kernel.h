// The kernel services that the port-access driver uses, as a small
// interface of our own: a device with a name and a symbolic link, one
// routine for create, close and device-control requests, non-cached memory,
// and the I/O permission maps of a process. On this machine the user-mode
// stand-in (KernelStandIn.h) carries it out, so that the driver's own code
// runs unchanged in tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvara::kernel {

using NtStatus = std::int32_t;
inline constexpr NtStatus kStatusSuccess = 0;
inline constexpr NtStatus kStatusInvalidParameter = static_cast<NtStatus>(0xC000000D);
inline constexpr NtStatus kStatusObjectNameCollision = static_cast<NtStatus>(0xC0000035);
inline constexpr NtStatus kStatusObjectNameNotFound = static_cast<NtStatus>(0xC0000034);
inline constexpr NtStatus kStatusInsufficientResources = static_cast<NtStatus>(0xC000009A);

inline constexpr bool IsSuccess(NtStatus status) { return status >= 0; }

// The request kinds a driver of ours serves.
enum class MajorFunction : std::uint8_t { Create = 0x00, Close = 0x02, DeviceControl = 0x0E };

// One request sent to a device. The driver sets status and information and
// completes it.
struct Request {
    MajorFunction major = MajorFunction::Create;
    std::uint32_t controlCode = 0;  // device control only
    NtStatus status = kStatusSuccess;
    std::size_t information = 0;
};

struct DeviceObject;
struct DriverObject;
struct Process;  // opaque: a user process as the kernel sees it

using DispatchRoutine = NtStatus (*)(DeviceObject* device, Request* request);
using UnloadRoutine = void (*)(DriverObject* driver);

struct DriverObject {
    DeviceObject* deviceObject = nullptr;  // the first device the driver made
    DispatchRoutine create = nullptr;
    DispatchRoutine close = nullptr;
    DispatchRoutine deviceControl = nullptr;
    UnloadRoutine unload = nullptr;
};

struct DeviceObject {
    DriverObject* driver = nullptr;
    std::uint32_t deviceType = 0;
};

// Control codes: device type, function, buffering method and access, packed
// as the system packs them.
inline constexpr std::uint32_t kMethodBuffered = 0;
inline constexpr std::uint32_t kFileAnyAccess = 0;
constexpr std::uint32_t ControlCode(std::uint32_t deviceType, std::uint32_t function, std::uint32_t method,
                                    std::uint32_t access) {
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

// The size of an I/O permission map: one bit per port 0..65535, a clear bit
// lets the process use the port.
inline constexpr std::size_t kIoAccessMapSize = 8192;

// Names are narrow texts here ("\Device\Lptgate").
NtStatus IoCreateDevice(DriverObject* driver, std::size_t extensionSize, const char* deviceName,
                        std::uint32_t deviceType, std::uint32_t characteristics, bool exclusive,
                        DeviceObject** device);
void IoDeleteDevice(DeviceObject* device);
NtStatus IoCreateSymbolicLink(const char* linkName, const char* deviceName);
NtStatus IoDeleteSymbolicLink(const char* linkName);
void IofCompleteRequest(Request* request, int priorityBoost);
void* MmAllocateNonCachedMemory(std::size_t size);
void MmFreeNonCachedMemory(void* block, std::size_t size);
// Copies map (kIoAccessMapSize bytes) into permission map mapNumber (1).
bool Ke386SetIoAccessMap(int mapNumber, const void* map);
// Makes process use permission map mapNumber; 0 takes its access away.
bool Ke386IoSetAccessProcess(Process* process, int mapNumber);
// The process on whose behalf the current request runs.
Process* IoGetCurrentProcess();

}  // namespace kelvara::kernel
