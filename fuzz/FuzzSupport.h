// What the protocol receive targets share: the boxes of one input recorded
// instead of shown, telnet stand-ins with the record the input sets up, and
// the chunking of the input into what the socket would deliver.
#pragma once

#include <cstddef>

#include "platform/MessageBox.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/session/EngineSession.h"
#include "tests/support/ProtocolFakes.h"

namespace kelvara::fuzzing {

// The boxes one input shows: recorded, cleared for every input, and the
// sink put back when the input is done.
class RecordedBoxes {
public:
    RecordedBoxes() : installed_(&Cleared()) {}

private:
    static platform::RecordingMessageSink& Cleared() {
        static platform::RecordingMessageSink boxes;
        boxes.Clear();
        return boxes;
    }
    platform::ScopedMessageSink installed_;
};

// A telnet session's stand-ins for one input; the input then sets up the
// record.
struct TelnetInput {
    RecordedBoxes boxes;
    testing::TelnetStandIns standIns;
    testing::RecordingProtocolEngine& engine = standIns.engine;
    testing::RecordingTcpLink& tcp = standIns.tcp;
    SessionParams& record = standIns.engine.record;
};

// The length of the chunk of this turn: 1 .. longest, drawn from a seed
// byte of the input, and never more than is left.
inline std::size_t ChunkLength(std::size_t seed, std::size_t turn, std::size_t longest, std::size_t left) {
    const std::size_t length = 1 + ((seed * 31 + turn * 17) % longest);
    return length < left ? length : left;
}

}  // namespace kelvara::fuzzing
