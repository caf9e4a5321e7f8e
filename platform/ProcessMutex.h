// A named lock between processes of the suite, for work that must not
// interleave across terminals (printing to one port). Its presence is an
// InstanceLock name, so a process can tell that another one holds the
// name; the lock itself is an exclusive flock on a file of the same lock
// folder, freed when its holder closes it or dies.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/InstanceLock.h"

namespace kelvara::platform {

class ProcessMutex {
public:
    // Joins the name; AlreadyExisted() tells whether another process held it.
    explicit ProcessMutex(std::string_view name);
    ~ProcessMutex();
    ProcessMutex(const ProcessMutex&) = delete;
    ProcessMutex& operator=(const ProcessMutex&) = delete;

    bool AlreadyExisted() const { return alreadyExisted_; }
    // Waits for the lock, trying every 20 ms while keepWaiting() answers
    // true (null: until it is had). True once held.
    bool Lock(const std::function<bool()>& keepWaiting = nullptr);
    void Unlock();
    bool Locked() const { return lockFd_ >= 0; }

private:
    InstanceLock presence_;
    std::string lockPath_;
    bool alreadyExisted_ = false;
    int lockFd_ = -1;
};

}  // namespace kelvara::platform
