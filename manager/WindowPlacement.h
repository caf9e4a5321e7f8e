// Where a window opens: centred on the window that owns it and kept inside
// the screen's available area (the screen less its panels), so that its
// buttons are never below the edge.
#pragma once

#include <QRect>
#include <QSize>

namespace kelvara::manager {

// A window of `size` centred on `owner` (on `area` when owner is null or
// empty), then no larger than `area` and moved in from every edge of it
// that it crosses.
QRect CentredInside(const QSize& size, const QRect& owner, const QRect& area);

}  // namespace kelvara::manager
