#include "driver/Lptgate.h"

#include <cstring>

namespace lptgate {
namespace kernel = kelvara::kernel;
namespace {

// The process-wide permission map of the grant: null while no grant is
// active. Requests come at passive level in the caller's context, one at
// a time per the device's use, so it is not locked.
std::uint8_t* g_accessMap = nullptr;

constexpr int kDriverAccessMap = 1;
constexpr int kNoAccessMap = 0;

// Every port closed (a set bit denies), then the parallel port's three
// registers opened.
void FillParallelPortMap(std::uint8_t* map) {
    std::memset(map, 0xFF, kernel::kIoAccessMapSize);
    for (unsigned port = kFirstGrantedPort; port <= kLastGrantedPort; ++port) {
        map[port / 8] = static_cast<std::uint8_t>(map[port / 8] & ~(1u << (port % 8)));
    }
}

kernel::NtStatus GrantPortAccess() {
    if (g_accessMap == nullptr) {
        g_accessMap = static_cast<std::uint8_t*>(kernel::MmAllocateNonCachedMemory(kernel::kIoAccessMapSize));
        if (g_accessMap == nullptr) return kernel::kStatusInsufficientResources;
    }
    FillParallelPortMap(g_accessMap);
    kernel::Ke386IoSetAccessProcess(kernel::IoGetCurrentProcess(), kDriverAccessMap);
    kernel::Ke386SetIoAccessMap(kDriverAccessMap, g_accessMap);
    return kernel::kStatusSuccess;
}

// A process granted earlier may still use map 1: every port in it is
// closed before the block goes.
void CloseAndReleaseAccessMap() {
    std::memset(g_accessMap, 0xFF, kernel::kIoAccessMapSize);
    kernel::Ke386SetIoAccessMap(kDriverAccessMap, g_accessMap);
    kernel::MmFreeNonCachedMemory(g_accessMap, kernel::kIoAccessMapSize);
    g_accessMap = nullptr;
}

kernel::NtStatus RevokePortAccess() {
    if (g_accessMap == nullptr) return kernel::kStatusSuccess;
    kernel::Ke386IoSetAccessProcess(kernel::IoGetCurrentProcess(), kNoAccessMap);
    CloseAndReleaseAccessMap();
    return kernel::kStatusSuccess;
}

kernel::NtStatus DeviceControl(std::uint32_t controlCode) {
    switch (controlCode) {
    case kGrantPortAccess: return GrantPortAccess();
    case kRevokePortAccess: return RevokePortAccess();
    default: return kernel::kStatusInvalidParameter;
    }
}

}  // namespace

kernel::NtStatus DriverEntry(kernel::DriverObject* driver, const char*) {
    if (driver == nullptr) return kernel::kStatusInvalidParameter;
    kernel::DeviceObject* device = nullptr;
    kernel::NtStatus status = kernel::IoCreateDevice(driver, 0, kDeviceName, kDeviceType, 0, false, &device);
    if (!kernel::IsSuccess(status)) return status;
    driver->create = Dispatch;
    driver->close = Dispatch;
    driver->deviceControl = Dispatch;
    driver->unload = Unload;
    status = kernel::IoCreateSymbolicLink(kLinkName, kDeviceName);
    if (!kernel::IsSuccess(status)) {
        kernel::IoDeleteDevice(device);
        return status;
    }
    return kernel::kStatusSuccess;
}

kernel::NtStatus Dispatch(kernel::DeviceObject*, kernel::Request* request) {
    if (request == nullptr) return kernel::kStatusInvalidParameter;
    request->status = kernel::kStatusSuccess;
    request->information = 0;
    if (request->major == kernel::MajorFunction::DeviceControl) request->status = DeviceControl(request->controlCode);
    const kernel::NtStatus status = request->status;
    kernel::IofCompleteRequest(request, 0);
    return status;
}

void Unload(kernel::DriverObject* driver) {
    if (g_accessMap != nullptr) CloseAndReleaseAccessMap();
    if (driver == nullptr) return;
    if (kernel::IsSuccess(kernel::IoDeleteSymbolicLink(kLinkName)) && driver->deviceObject != nullptr) {
        kernel::IoDeleteDevice(driver->deviceObject);
    }
}

}  // namespace lptgate
