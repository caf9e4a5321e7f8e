// Top-level windows of other programs on the X11 desktop: found by their
// title (or by the process that owns them) and brought to the front. On a
// desktop that is not X11 nothing is found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::platform {

// Brings up the first top-level window whose title (UTF-8) is one of
// `titles`, or whose owner's process id is `ownerPid` (0: none). True when
// one was found and asked to come to the front.
bool BringUpTopLevelWindow(const std::vector<std::string>& titles, std::int64_t ownerPid = 0);

}  // namespace kelvara::platform
