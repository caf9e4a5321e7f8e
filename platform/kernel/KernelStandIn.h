// The user-mode stand-in of the kernel interface: it keeps the devices,
// links, allocations and permission maps in memory, lets a test load a
// driver, send it requests as a user process would (open, control, close),
// make the next kernel call fail, and read emulated I/O ports, which
// succeeds only for ports that the process's permission map opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kernel/Kernel.h"

namespace kelvara::kernel::standin {

using DriverEntryRoutine = NtStatus (*)(DriverObject* driver, const char* registryPath);

// Forgets every device, link, process map, port value and failure switch.
// Blocks still allocated are freed.
void Reset();

// Runs the driver's entry with a fresh driver object; the entry's status.
// While loaded, requests reach it through its link.
NtStatus LoadDriver(DriverEntryRoutine entry);
// Runs the driver's unload routine and forgets the driver object.
void UnloadDriver();
bool DriverLoaded();

// Sends one request to the device named by the link, on behalf of
// process; the driver's status (kStatusObjectNameNotFound without such a
// link). The completed request is copied to completed when given.
NtStatus SendRequest(const char* linkName, Process* process, MajorFunction major, std::uint32_t controlCode = 0,
                     Request* completed = nullptr);

// Processes of the stand-in: a few fixed ones are enough for tests.
Process* ProcessNumber(int number);
// The permission map a process uses (0: none).
int AccessMapOf(Process* process);

// What exists now.
bool DeviceExists(const char* deviceName);
std::uint32_t DeviceTypeOf(const char* deviceName);
std::string LinkTarget(const char* linkName);  // empty: no such link
std::size_t HeldBlocks();                      // non-cached blocks not yet freed
int CompletedRequests();

// The next call of that kernel service fails once.
enum class Failure { CreateDevice, CreateSymbolicLink, DeleteSymbolicLink, AllocateNonCachedMemory };
void FailNext(Failure failure);

// Emulated I/O ports: the value a port reads (0xFF until set), and a read
// that succeeds only when the process's map opens the port.
void SetPortValue(std::uint16_t port, std::uint8_t value);
bool ReadPort(Process* process, std::uint16_t port, std::uint8_t& value);

}  // namespace kelvara::kernel::standin
