/*
 * Holds one process-wide log sink: an atomic pointer to the installed sink, with a do-nothing sink
 * used whenever that pointer is null.
 */
#include "terminal/devices/LogMsg.h"

#include <atomic>

namespace Tessaro {
namespace {

CLogNothing programSink;
std::atomic<ILogMsg*> installedSink{nullptr};

}  // namespace

ILogMsg& LogSink() {
    ILogMsg* sink = installedSink.load();
    return sink != nullptr ? *sink : programSink;
}

void InstallLogSink(ILogMsg* sink) { installedSink.store(sink); }

}  // namespace Tessaro
