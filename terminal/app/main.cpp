// kelv: one terminal window for one connection, started with the
// connection's key.
#include <QApplication>
#include <QPointer>
#include <QScreen>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

#include "platform/InstanceLock.h"
#include "platform/InputMethods.h"
#include "platform/MessageBox.h"
#include "platform/ime/IbusInputMethods.h"
#include "platform/qt/QtMessageSink.h"
#include "platform/qt/QtTranslations.h"
#include "platform/qt/QtUiBridge.h"
#include "sessionobjects/settingdata/GlobalConfig.h"
#include "sessionobjects/settingdata/SessionSetting.h"
#include "terminal/app/ApplicationObject.h"
#include "terminal/app/KelvEngine.h"
#include "terminal/app/MainFrame.h"
#include "terminal/app/Startup.h"
#include "terminal/engine/session/Engine.h"

namespace {

// Tests and scripts without a desktop ask for boxes on the console (they
// answer with the default button and never block).
std::unique_ptr<kelvara::platform::IMessageSink> MakeMessageSink() {
    const char* console = std::getenv("KELVARA_CONSOLE_MESSAGES");
    if (console && *console && *console != '0') return std::make_unique<kelvara::platform::ConsoleMessageSink>();
    return std::make_unique<kelvara::platform::QtMessageSink>();
}

int Run(int argc, char** argv) {
    using namespace kelvara;
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Kelvara"));
    platform::InstallQtChineseTranslations();
    auto sink = MakeMessageSink();
    platform::SetMessageSink(sink.get());
    // The host's IME selection switches the input methods of IBus.
    platform::IbusInputMethods inputMethods;
    platform::SetInputMethods(&inputMethods);

    platform::InstanceLock windowLock;
    const app::StartupResult startup = app::RunStartup(app::CommandLineKey(argc, argv), windowLock);
    if (startup.outcome == app::StartupOutcome::kSilentEnd) std::fputs(app::UsageLine().c_str(), stderr);
    if (startup.outcome != app::StartupOutcome::kRun) return 1;

    Tessaro::CApplicationObject::CreateInstance();
    auto engine = std::make_unique<app::KelvEngine>();
    app::CMainFrame::Options options;
    options.taskName = startup.taskName;
    options.loadExitHotkey = [] {
        SessionParams record{};
        return LoadCurrentSessionSettings(1, &record) ? record.CloseHotkey : 0;
    };
    if (const char* mapFile = GetConfiguredPath(G1_FILE)) options.characterMapFile = mapFile;
    auto* frame = new app::CMainFrame(engine.get(), options);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // Workers hand their work to the window's thread; once the window is
    // gone they get the "stop" answer.
    platform::QtUiBridge bridge(frame);
    platform::SetUiBridge(&bridge);
    QPointer<app::CMainFrame> window(frame);
    engine->Wire(
        frame->View(),
        [window] {
            if (window) window->View()->OpenCalculator();
        },
        [window] {
            if (window) window->Shutdown();
        });
    engine->WireSerialHandler([window](std::uint32_t wParam, int unit) {
        return window ? window->View()->SerialEventArrived(wParam, unit) : 1;
    });
    // Nothing the engine does after the window has gone may reach its view.
    QObject::connect(frame, &QObject::destroyed, [&engine] { engine->Engine().host.screen = nullptr; });
    if (!frame->Create()) return 1;
    // Without a window manager nobody honours the maximised state; start
    // with the screen's whole work area so the window looks the same there.
    if (QScreen* screen = frame->screen()) frame->setGeometry(screen->availableGeometry());
    frame->showMaximized();
    frame->View()->setFocus();

    const int result = application.exec();
    // A window the loop left behind goes now, while the engine it and its
    // destruction handler point at still exists.
    delete window.data();
    bridge.Close();
    engine->Shutdown();
    platform::SetUiBridge(nullptr);
    platform::SetMessageSink(nullptr);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (kelvara::app::AsksForUsage(argc, argv)) {
        LoadGlobalConfig();  // names the session list the key is looked up in
        std::fputs(kelvara::app::UsageLine().c_str(), stderr);
        return 1;
    }
    // A peer that closes its socket must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    const int result = Run(argc, argv);
    // Workers may still be inside library code: end without running static
    // destructors under them.
    std::fflush(nullptr);
    _exit(result);
}
