/*
 * Calls getrandom until every requested byte has come, resuming after short reads and retrying on
 * EINTR; any other error returns false, leaving the buffer partly filled.
 */
#include "platform/Random.h"

#include <sys/random.h>

#include <cerrno>

namespace kelvara::platform {

bool RandomBytes(void* buffer, std::size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t got = getrandom(out, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace kelvara::platform
