// One manager per user session. The first manager holds the lock
// "TessaroMutex" (a flock'd file, close-on-exec, so a terminal it starts
// never keeps it) and listens on a local socket beside the lock file. A
// second manager finds the lock taken, asks the first over that socket to
// bring its window to the front, and ends.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

#include "platform/InstanceLock.h"

class QLocalServer;
class QWidget;

namespace kelvara::manager {

class SingleInstance : public QObject {
public:
    static constexpr const char* kLockName = "TessaroMutex";

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when no other manager runs: the lock is now ours and we listen
    // for the requests of later managers. Also true when the lock folder
    // cannot be used at all.
    bool Claim();
    // The window later managers bring to the front.
    void SetWindow(QWidget* window);
    // Asks the running manager to bring its window to the front; true when
    // it confirmed within the time (ms).
    static bool AskRunningManagerToShow(int timeoutMs);

    // The socket the running manager listens on (empty without a private
    // lock folder).
    static std::string ServerPath();

private:
    void OnNewConnection();
    void BringWindowToFront();

    platform::InstanceLock lock_;
    std::unique_ptr<QLocalServer> server_;
    QPointer<QWidget> window_;
};

}  // namespace kelvara::manager
