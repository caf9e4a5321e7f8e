// Helpers shared by the attribute, mode, report and tvi925 actions, and the
// view of the rendition bits that the area attribute change uses.
#pragma once

#include <cstdint>

#include "terminal/engine/core/TerminalCore.h"

namespace kelvara::engine {

// Sends the answerback text (AcknowledgeMessage up to its NUL, at most the
// field's 39 characters) with a preloaded reply byte, whole: unlike a
// report it is not cut at the reply buffer's 38 bytes.
void SendAnswerbackText(TerminalCore& engine);

// Sets bits 0-2 of the current attribute word (the foreground colour code).
void SetForegroundColour(TerminalCore& engine, std::uint16_t code);

// Shows or hides the cursor: the record's CursorHide and the caret.
void SetCursorVisible(TerminalCore& engine, bool visible);

// The change one rendition parameter (0, 1, 4, 5, 7, 22, 24, 25, 27) makes
// to an attribute word under the SGR table of the current emulation, as
// word := (word & keep) | set, limited to the colour and rendition bits
// (0x01FF): the protection and cell bits are always kept. Other values
// give false. The area attribute change applies these so that it means
// what SGR means.
bool RenditionMaskAndBits(TerminalCore& engine, int parameter, std::uint16_t* keep, std::uint16_t* set);

}  // namespace kelvara::engine
