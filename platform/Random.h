// Random bytes for keys, IVs and padding: getrandom(), never rand().
#pragma once

#include <cstddef>

namespace kelvara::platform {

// Fills the buffer; false when the kernel could not supply the bytes.
bool RandomBytes(void* buffer, std::size_t size);

}  // namespace kelvara::platform
