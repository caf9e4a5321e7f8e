// What the view tests share: the colours they draw with, and a real engine
// drawing through a real view.
#pragma once

#include "sessionobjects/settingdata/RecordDefaults.h"
#include "sessionobjects/settingdata/SessionParams.h"
#include "terminal/app/ChildView.h"
#include "terminal/engine/session/Engine.h"
#include "terminal/engine/core/Parser.h"
#include "terminal/engine/core/Screen.h"

namespace kelvara::app::testing {

// Grey on black in colour mode; blinking text yellow on navy.
inline void UseTestColours(SessionParams& record) {
    record.ColorMode = 1;
    record.BackgroundColor = 0x000000;
    record.ForegroundColor = 0xC0C0C0;
    record.IsAllowBlink = 1;
    record.BlinkBackColor = 0x800000;
    record.BlinkForeColor = 0x00FFFF;
}

// An engine on line in colour mode (SGR colours take effect) whose screen
// unit is `view`, started with a fresh screen and parser.
inline void DrawEngineOnView(engine::Engine& engine, CChildView& view) {
    SessionParams& live = engine::Params(engine);
    SetSessionRecordDefaults(&live);
    live.CommunicationMode = 1;
    live.ColorMode = 1;
    live.LocalMode = kLinkOnLine;
    engine.host.screen = &view;
    engine::InitScreen(engine);
    engine::ResetParser(engine);
}

}  // namespace kelvara::app::testing
