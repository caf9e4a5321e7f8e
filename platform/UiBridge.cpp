/*
 * Keeps the process-wide bridge in an atomic pointer that any thread may read or replace.
 */
#include "platform/UiBridge.h"

#include <atomic>

namespace kelvara::platform {
namespace {
std::atomic<IUiBridge*> g_bridge{nullptr};
}

IUiBridge* UiBridge() { return g_bridge.load(); }
void SetUiBridge(IUiBridge* bridge) { g_bridge.store(bridge); }

}  // namespace kelvara::platform
