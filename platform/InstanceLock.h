// Named presence locks between processes of the suite (a running window name,
// the manager's single instance, the printer port). A lock file under
// $XDG_RUNTIME_DIR (else $TMPDIR or /tmp, in kelvara-<uid>, else in the
// user's ~/.cache when that name is not ours and private) is held with flock and opened
// close-on-exec, so a started child never inherits it and a killed holder
// frees it at once.
#pragma once

#include <string>
#include <string_view>

namespace kelvara::platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Joins the holders of the named lock (GBK name). Returns the number of
    // holders before this one (0: the first), or -1 when the lock file
    // cannot be made (no private lock folder among the candidates): the
    // caller cannot tell whether others hold the name.
    int Join(std::string_view name);
    // Takes the name exclusively: true when no other process holds it.
    bool TryExclusive(std::string_view name);
    void Release();
    bool Held() const { return fd_ >= 0; }

    // The folder the lock files live in: the first of the places above
    // that is (or could be made) a folder of this user that nobody else may
    // write in; empty when there is none.
    static std::string LockFolder();

private:
    int fd_ = -1;
};

}  // namespace kelvara::platform
