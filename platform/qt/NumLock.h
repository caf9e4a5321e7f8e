// The Num Lock state of an X11 display through its keyboard extension
// (XKB). Elsewhere (another window system, no display) nothing can be set
// and the calls say so.
#pragma once

namespace kelvara::platform {

// True when the program's windows are on an X11 display.
bool WindowsAreOnX11();

// Locks or unlocks Num Lock on the display (null: $DISPLAY). False when the
// display cannot be opened or has no Num Lock modifier.
bool SetX11NumLock(const char* displayName, bool on);

// 1 on, 0 off, -1 unknown (no display, no Num Lock modifier).
int X11NumLockState(const char* displayName);

}  // namespace kelvara::platform
