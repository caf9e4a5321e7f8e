// The reply buffer: every report is built here and sent whole.
#include <vector>

#include "terminal/engine/core/Actions.h"

namespace kelvara::engine {

// Writes through the host's reply sink when one is set, otherwise through the floor's sendToHost
// hook, and returns what that path returns.
int WriteReply(TerminalCore& engine, const std::uint8_t* data, int length) {
    if (engine.host.replies != nullptr) return engine.host.replies->WriteReply(data, length);
    return CallUp(engine, &FloorHooks::sendToHost, data, length);
}

// Bytes past kReplyBufferSize are dropped without notice, so an overlong report is cut short
// instead of overrunning the buffer.
void ReplyByte(TerminalCore& engine, std::uint8_t byte) {
    ReplyBuffer& reply = engine.reply;
    if (reply.length < kReplyBufferSize) reply.bytes[reply.length++] = byte;
}

void ReplyBytes(TerminalCore& engine, const char* text) {
    for (; text != nullptr && *text != '\0'; ++text) ReplyByte(engine, static_cast<std::uint8_t>(*text));
}

// Whatever is already buffered, such as a preloaded byte, goes first and data follows, all in one
// write; null or empty data sends nothing and leaves the buffer untouched.
void SendReplyWhole(TerminalCore& engine, const std::uint8_t* data, int length) {
    if (data == nullptr || length <= 0) return;
    ReplyBuffer& reply = engine.reply;
    std::vector<std::uint8_t> whole(reply.bytes, reply.bytes + reply.length);
    reply.length = 0;
    whole.insert(whole.end(), data, data + length);
    WriteReply(engine, whole.data(), static_cast<int>(whole.size()));
}

void SendReply(TerminalCore& engine) {
    ReplyBuffer& reply = engine.reply;
    const int length = reply.length;
    // The buffer is emptied before the write, so its bytes are never sent twice.
    reply.length = 0;
    if (length > 0) WriteReply(engine, reply.bytes, length);
}

}  // namespace kelvara::engine
