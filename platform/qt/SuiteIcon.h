// The suite's icon: a terminal window with a prompt and a cursor, drawn
// here, for the windows of both programs and, written once at build time
// beside the programs (tools/icongen), for the desktop's shortcuts.
#pragma once

#include <QIcon>
#include <QImage>

namespace kelvara::platform {

// The icon drawn in a square of size pixels, on a transparent ground.
QImage DrawSuiteIcon(int size);

// The icon at the sizes window systems ask for.
QIcon SuiteIcon();

}  // namespace kelvara::platform
