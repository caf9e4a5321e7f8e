/*
 * Carries out the kernel services in user mode for tests, over one process-wide state reached
 * through State() and guarded by g_lock. LoadDriver runs a driver's entry routine, which creates
 * devices and symbolic links here; SendRequest then follows a link to a device and its dispatch
 * routine and runs it as a chosen process; UnloadDriver calls the driver's unload routine. The
 * standin functions let a test arm one-shot failures, set port values, inspect devices, links,
 * held blocks and completed requests, and check port access through a process's permission map.
 * Reset returns all of it to the start.
 */
#include "platform/kernel/KernelStandIn.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace kelvara::kernel {

// number is the process's index in the fixed table; accessMap is the permission map it uses, 0
// meaning it has no port access.
struct Process {
    int number = 0;
    int accessMap = 0;
};

namespace {

constexpr int kProcessCount = 8;
constexpr int kAccessMapCount = 2;  // map 0 is "no access"; the driver uses map 1

// devices owns each device under its name and links maps a link name to a device name. blocks
// holds every live allocation, so a free of an unknown pointer does nothing and HeldBlocks counts
// leaks. accessMaps[0] is never filled, and a port with no entry in portValues reads as 0xFF.
struct StandInState {
    std::unique_ptr<DriverObject> driver;
    std::map<std::string, std::unique_ptr<DeviceObject>> devices;
    std::map<std::string, std::string> links;
    std::set<void*> blocks;
    std::array<Process, kProcessCount> processes{};
    std::array<std::vector<std::uint8_t>, kAccessMapCount> accessMaps;
    std::map<std::uint16_t, std::uint8_t> portValues;
    std::set<standin::Failure> failures;
    Process* current = nullptr;
    int completed = 0;
};

// Recursive because LoadDriver, UnloadDriver and SendRequest hold it while running driver code,
// which calls the Io and Mm functions that lock it again; a plain mutex would deadlock there.
std::recursive_mutex g_lock;

// A state with its processes numbered and the system process current.
void Initialise(StandInState& state) {
    for (int n = 0; n < kProcessCount; ++n) state.processes[n].number = n;
    state.current = &state.processes[0];
}

// The function-local statics are set up once, on first use, and the comma expression runs
// Initialise only that once.
StandInState& State() {
    static StandInState state;
    static const bool initialised = (Initialise(state), true);
    (void)initialised;
    return state;
}

// Erasing the entry makes an armed failure fire once, on the next call of its kind; with none
// armed the call goes on normally.
bool TakeFailure(standin::Failure failure) { return State().failures.erase(failure) != 0; }

DispatchRoutine RoutineFor(const DriverObject& driver, MajorFunction major) {
    switch (major) {
    case MajorFunction::Create: return driver.create;
    case MajorFunction::Close: return driver.close;
    case MajorFunction::DeviceControl: return driver.deviceControl;
    }
    return nullptr;
}

}  // namespace

NtStatus IoCreateDevice(DriverObject* driver, std::size_t, const char* deviceName, std::uint32_t deviceType,
                        std::uint32_t, bool, DeviceObject** device) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (driver == nullptr || deviceName == nullptr || device == nullptr) return kStatusInvalidParameter;
    if (TakeFailure(standin::Failure::CreateDevice)) return kStatusInsufficientResources;
    auto& devices = State().devices;
    // A second device of the same name is refused; the map owns each device, so *device stays
    // valid until IoDeleteDevice or Reset.
    if (devices.count(deviceName) != 0) return kStatusObjectNameCollision;
    auto made = std::make_unique<DeviceObject>();
    made->driver = driver;
    made->deviceType = deviceType;
    *device = made.get();
    // Only the driver's first device becomes its deviceObject.
    if (driver->deviceObject == nullptr) driver->deviceObject = made.get();
    devices[deviceName] = std::move(made);
    return kStatusSuccess;
}

void IoDeleteDevice(DeviceObject* device) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    auto& devices = State().devices;
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        if (it->second.get() != device) continue;
        // Clears the driver's link before erasing frees the device, so deviceObject never points
        // at freed memory; an unknown pointer is ignored.
        if (device->driver != nullptr && device->driver->deviceObject == device) device->driver->deviceObject = nullptr;
        devices.erase(it);
        return;
    }
}

NtStatus IoCreateSymbolicLink(const char* linkName, const char* deviceName) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (linkName == nullptr || deviceName == nullptr) return kStatusInvalidParameter;
    if (TakeFailure(standin::Failure::CreateSymbolicLink)) return kStatusInsufficientResources;
    if (State().links.count(linkName) != 0) return kStatusObjectNameCollision;
    State().links[linkName] = deviceName;
    return kStatusSuccess;
}

NtStatus IoDeleteSymbolicLink(const char* linkName) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (linkName == nullptr) return kStatusInvalidParameter;
    if (TakeFailure(standin::Failure::DeleteSymbolicLink)) return kStatusInsufficientResources;
    // Deleting a link that does not exist answers kStatusObjectNameNotFound.
    return State().links.erase(linkName) != 0 ? kStatusSuccess : kStatusObjectNameNotFound;
}

void IofCompleteRequest(Request* request, int) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (request != nullptr) ++State().completed;
}

void* MmAllocateNonCachedMemory(std::size_t size) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // A zero size fails like an armed failure, with null.
    if (size == 0 || TakeFailure(standin::Failure::AllocateNonCachedMemory)) return nullptr;
    // Not zeroed, as the kernel's is not: the driver must clear it.
    void* block = ::operator new(size);
    std::memset(block, 0xCD, size);
    State().blocks.insert(block);
    return block;
}

void MmFreeNonCachedMemory(void* block, std::size_t) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (State().blocks.erase(block) != 0) ::operator delete(block);
}

bool Ke386SetIoAccessMap(int mapNumber, const void* map) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // Only map 1 can be filled: map 0 means no access and kAccessMapCount is 2. Exactly
    // kIoAccessMapSize bytes are copied.
    if (mapNumber <= 0 || mapNumber >= kAccessMapCount || map == nullptr) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(map);
    State().accessMaps[mapNumber].assign(bytes, bytes + kIoAccessMapSize);
    return true;
}

bool Ke386IoSetAccessProcess(Process* process, int mapNumber) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    // Map 0 is accepted here and takes the process's access away.
    if (process == nullptr || mapNumber < 0 || mapNumber >= kAccessMapCount) return false;
    process->accessMap = mapNumber;
    return true;
}

Process* IoGetCurrentProcess() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return State().current;
}

namespace standin {

// Live blocks are freed before the state is replaced, as dropping the set alone would leak them;
// the driver's unload routine is not called.
void Reset() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    StandInState& state = State();
    for (void* block : state.blocks) ::operator delete(block);
    state = StandInState{};
    Initialise(state);
}

// Refuses a second load while a driver is loaded; the entry runs as the system process, and a
// failed entry discards the driver object.
NtStatus LoadDriver(DriverEntryRoutine entry) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (entry == nullptr || State().driver != nullptr) return kStatusInvalidParameter;
    State().current = &State().processes[0];
    State().driver = std::make_unique<DriverObject>();
    const NtStatus status = entry(State().driver.get(), "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\Lptgate");
    if (!IsSuccess(status)) State().driver.reset();
    return status;
}

void UnloadDriver() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (State().driver == nullptr) return;
    State().current = &State().processes[0];
    if (State().driver->unload != nullptr) State().driver->unload(State().driver.get());
    State().driver.reset();
}

bool DriverLoaded() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return State().driver != nullptr;
}

// Resolves link name to device name to device to routine, and answers kStatusObjectNameNotFound at
// the first step that fails. The routine runs with current set to process, so IoGetCurrentProcess
// returns it; a null process makes that call return null. Afterwards the system process is current
// again. The routine's status is returned, and the request with its status and information is
// copied to completed.
NtStatus SendRequest(const char* linkName, Process* process, MajorFunction major, std::uint32_t controlCode,
                     Request* completed) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    StandInState& state = State();
    auto link = linkName != nullptr ? state.links.find(linkName) : state.links.end();
    if (link == state.links.end()) return kStatusObjectNameNotFound;
    auto device = state.devices.find(link->second);
    if (device == state.devices.end() || device->second->driver == nullptr) return kStatusObjectNameNotFound;
    DispatchRoutine routine = RoutineFor(*device->second->driver, major);
    // A driver that left the routine for this request kind unset answers kStatusInvalidParameter.
    if (routine == nullptr) return kStatusInvalidParameter;
    Request request;
    request.major = major;
    request.controlCode = controlCode;
    state.current = process;
    const NtStatus status = routine(device->second.get(), &request);
    state.current = &state.processes[0];
    if (completed != nullptr) *completed = request;
    return status;
}

// Valid numbers are 0 to kProcessCount - 1 (7); others give null.
Process* ProcessNumber(int number) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (number < 0 || number >= kProcessCount) return nullptr;
    return &State().processes[number];
}

// Reads without the lock; a null process counts as map 0, no access.
int AccessMapOf(Process* process) { return process != nullptr ? process->accessMap : 0; }

bool DeviceExists(const char* deviceName) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return deviceName != nullptr && State().devices.count(deviceName) != 0;
}

std::uint32_t DeviceTypeOf(const char* deviceName) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    auto device = deviceName != nullptr ? State().devices.find(deviceName) : State().devices.end();
    return device != State().devices.end() ? device->second->deviceType : 0;
}

std::string LinkTarget(const char* linkName) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    auto link = linkName != nullptr ? State().links.find(linkName) : State().links.end();
    return link != State().links.end() ? link->second : std::string();
}

std::size_t HeldBlocks() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return State().blocks.size();
}

int CompletedRequests() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return State().completed;
}

void FailNext(Failure failure) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    State().failures.insert(failure);
}

void SetPortValue(std::uint16_t port, std::uint8_t value) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    State().portValues[port] = value;
}

// Succeeds only when the process uses a nonzero map that has been filled to full size and the
// port's bit is clear. Example: port 0x378 (888) is bit 888 % 8 = 0 of byte 888 / 8 = 111. An
// unset port reads 0xFF.
bool ReadPort(Process* process, std::uint16_t port, std::uint8_t& value) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (process == nullptr || process->accessMap == 0) return false;
    const std::vector<std::uint8_t>& map = State().accessMaps[process->accessMap];
    if (map.size() != kIoAccessMapSize) return false;
    if ((map[port / 8] >> (port % 8)) & 1) return false;  // a set bit closes the port
    auto known = State().portValues.find(port);
    value = known != State().portValues.end() ? known->second : 0xFF;
    return true;
}

}  // namespace standin
}  // namespace kelvara::kernel
