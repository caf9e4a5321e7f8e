// The window speaks Chinese: Qt's own texts (the standard buttons of
// message boxes and dialogs, the edit menus) are taken from Qt's Chinese
// translations as installed on this machine.
#pragma once

class QTranslator;

namespace kelvara::platform {

// Installs Qt's Simplified Chinese translations into the application, so
// that standard buttons read 确定/取消/是/否. Returns the installed
// translator (owned by the application), or null when the translation
// files are not installed: Qt's English texts then stand.
QTranslator* InstallQtChineseTranslations();

}  // namespace kelvara::platform
