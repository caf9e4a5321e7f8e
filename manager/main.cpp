// kelvmgr: the connection manager.
#include <QApplication>

#include "manager/TessaroApp.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtMessageSink.h"
#include "platform/qt/QtTranslations.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    kelvara::platform::InstallQtChineseTranslations();
    kelvara::platform::QtMessageSink messageSink;
    kelvara::platform::ScopedMessageSink installed(&messageSink);
    // Translations and the message sink are installed before InitInstance runs and last until main
    // ends; main returns 0 whatever InitInstance does.
    kelvara::manager::CTessaroApp().InitInstance();
    return 0;
}
